// The module's registration (the class under the module "Wind", the three callbacks, the
// twelve calls in their order) and MorixEngine.WindZone from C# scripts
// (Managed/Tests/WindTestScripts) through the module's assembly: every property read and written,
// stored as given, and every call on a destroyed zone throwing NullReferenceException.
#include "Modules/Wind/WindModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZone.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A plain function pointer can't carry a capture, so the recorder reaches the test's vector
// through this pointer; it is null except while the registration test runs.
std::vector<std::string>* s_Registered = nullptr;
// Stands in for mono_add_internal_call: it keeps the name and drops the function address. It
// writes through s_Registered unchecked, so the pointer must be set before any call is registered.
void RecordInternalCall(const char* name, const void*) { s_Registered->emplace_back(name); }

TEST(WindModule, TheClassAndTheThreeCallbacksRegisterWithTheTwelveCallsInOrder)
{
    const TypeRecord* type = FindTypeByName("WindZone");
    ASSERT_NE(type, nullptr);
    // The lookup by name and the class's own accessor must lead to the same record, not to two
    // equal ones.
    EXPECT_EQ(type, WindZone::GetStaticTypeRecord());
    EXPECT_EQ(type->classID, 182);
    EXPECT_STREQ(type->module, "Wind");
    EXPECT_TRUE(type->IsDerivedFrom(Behaviour::GetStaticTypeRecord()));
    EXPECT_EQ(type->isAbstract, 0);

    std::vector<std::string> registered;
    s_Registered = &registered;
    // The function table is global, so the real entry is kept to be put back at the end.
    const auto saved = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = &RecordInternalCall;
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // A count taken before registration is also the index of the entry about to be appended: with
    // 5 entries before, the count becomes 6 and the new entry is read at index 5.
    const uint32_t bindings = lists.moduleRegisterBindings.GetCount();
    const uint32_t initializers = lists.moduleInitialize.GetCount();
    const uint32_t cleanups = lists.moduleCleanup.GetCount();
    RegisterWindModule();
    ASSERT_EQ(lists.moduleRegisterBindings.GetCount(), bindings + 1);
    ASSERT_EQ(lists.moduleInitialize.GetCount(), initializers + 1);
    ASSERT_EQ(lists.moduleCleanup.GetCount(), cleanups + 1);
    CallbackListBase::Entry hook, initialize, cleanup;
    ASSERT_TRUE(lists.moduleRegisterBindings.ReadEntry(bindings, hook));
    ASSERT_TRUE(lists.moduleInitialize.ReadEntry(initializers, initialize));
    ASSERT_TRUE(lists.moduleCleanup.ReadEntry(cleanups, cleanup));
    // Running the bindings callback by hand is what fills registered, through the recorder. The
    // cast gives the stored entry the signature of the module's callbacks: no arguments, no
    // result.
    reinterpret_cast<void (*)()>(hook.function)();
    const size_t zones = WindManager::GetInstance().Count();
    // The initialise and shutdown hooks do nothing: the wind list stays as it is.
    reinterpret_cast<void (*)()>(initialize.function)();
    reinterpret_cast<void (*)()>(cleanup.function)();
    EXPECT_EQ(WindManager::GetInstance().Count(), zones);
    // The lists are shared by the whole process, so the callbacks registered above are taken out
    // again, found by the addresses read from their entries.
    lists.moduleRegisterBindings.Unregister(reinterpret_cast<void (*)()>(hook.function));
    lists.moduleInitialize.Unregister(reinterpret_cast<void (*)()>(initialize.function));
    lists.moduleCleanup.Unregister(reinterpret_cast<void (*)()>(cleanup.function));
    g_ScriptingRuntime.mono_add_internal_call = saved;
    // The vector is local to this test, and the pointer would dangle after it returns.
    s_Registered = nullptr;

    // Property outside, accessor inside: get_mode, set_mode, get_radius and so on, 6 x 2 = 12
    // names. Comparing whole vectors checks number, spelling and order at once.
    std::vector<std::string> expected;
    for (const char* property : {"mode", "radius", "windMain", "windTurbulence", "windPulseMagnitude", "windPulseFrequency"})
        for (const char* accessor : {"get_", "set_"})
            expected.push_back(std::string("MorixEngine.WindZone::") + accessor + property);
    EXPECT_EQ(registered, expected);
}

// Arguments follow Mono's invoke convention: an object is passed as its own pointer, a number as
// the address of its value, so those variables must outlive the call.
std::string ZoneScript(const char* method, std::vector<void*> arguments)
{
    return test::ResultText(test::CallScriptMethod(test::kWindTestScriptsSlot, "", "WindZoneScripts", method, std::move(arguments)));
}

TEST(WindZoneScripts, AZoneIsReadAndWrittenThroughItsPropertiesAndADestroyedOneThrows)
{
    test::ScopedScriptingManager manager;
    GameObject* gameObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
    WindZone& zone = *gameObject->QueryComponent<WindZone>();
    MonoObject* managed = GetOrCreateManagedObject(&zone);
    // The constructor's defaults in property order: mode, radius, main, turbulence, pulse
    // magnitude, pulse frequency.
    EXPECT_EQ(ZoneScript("Read", {managed}), "0 20 1 1 0.5 0.01");

    // Setters store what they are given, unchecked: a mode no enumeration value names, a
    // negative radius.
    int32_t mode = 7;
    // Each value is an exact binary fraction (0.0625 is 1/16), so the text and the float
    // comparisons below need no tolerance.
    float radius = -3.5f, main = 2.25f, turbulence = 0.125f, magnitude = 4.0f, frequency = 0.0625f;
    EXPECT_EQ(ZoneScript("Write", {managed, &mode, &radius, &main, &turbulence, &magnitude, &frequency}), "7 -3.5 2.25 0.125 4 0.0625");
    EXPECT_EQ(zone.m_Mode, 7);
    EXPECT_EQ(zone.m_Radius, -3.5f);
    EXPECT_EQ(zone.m_WindMain, 2.25f);
    EXPECT_EQ(zone.m_WindTurbulence, 0.125f);
    EXPECT_EQ(zone.m_WindPulseMagnitude, 4.0f);
    EXPECT_EQ(zone.m_WindPulseFrequency, 0.0625f);
    EXPECT_TRUE(zone.IsInWindList()) << "a setter does nothing else";
    // Written from the native side, past the setters; only the third number of the text may
    // change.
    zone.m_WindMain = 9.5f;
    EXPECT_EQ(ZoneScript("Read", {managed}), "7 -3.5 9.5 0.125 4 0.0625") << "getters read the field";

    // From here on gameObject and zone dangle; only the managed object may still be used.
    DestroyObjectImmediate(gameObject);
    std::string expected;
    for (int i = 0; i < 12; ++i)
        expected += "System.NullReferenceException|\n";
    // One line for each of the twelve accessors, so a getter or setter that skipped the check for
    // a dead zone would show.
    EXPECT_EQ(ZoneScript("Each", {managed}), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
