#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_Calls;
// The module functions take no parameters, so they find the lists here. It points at a local of
// the running test and is cleared before that local goes away.
ModuleCallbackLists* s_Lists = nullptr;

void RecordCall(const char* name) { s_Calls.emplace_back(name); }

const CoreBindingRegistrar kRecordingCore[] = {
    {[] { RecordCall("core 1"); }, "first"},
    {[] { RecordCall("core 2"); }, "second"},
    {[] { RecordCall("core 3"); }, "third"},
};

// Two modules, each registering its bindings callback when it registers.
void RegisterModuleA()
{
    RecordCall("register module A");
    s_Lists->moduleRegisterBindings.Register([] { RecordCall("bindings A"); });
}
void RegisterModuleB()
{
    RecordCall("register module B");
    // The logged text travels as user data, so it appears in the log only if the pointer given at
    // registration comes back to the callback. The const_cast is needed because user data is a
    // plain void*; the callback only reads it.
    s_Lists->moduleRegisterBindings.Register([](void* userData) { RecordCall(static_cast<const char*>(userData)); },
                                             const_cast<char*>("bindings B with its data"));
}
const ModuleRegistrationFunction kModules[] = {&RegisterModuleA, &RegisterModuleB};
const ModuleRegistrationTable kModuleTable = {kModules, 2};

int32_t FirstBinding() { return 31; }
int32_t SecondBinding() { return 32; }

// The core registrars in table order, then the module registration once, then the modules'
// registrars in the order the modules registered them.
TEST(BindingRegistration, CoreRegistrarsThenModulesInRegistrationOrder)
{
    ModuleCallbackLists lists;
    s_Lists = &lists;
    s_Calls.clear();
    // Installed before RegisterBindings runs, because the two "register module" entries in the
    // expected log can come only from this table.
    SetModuleRegistrationTable(&kModuleTable);
    RegisterBindings(kRecordingCore, 3, lists);
    const std::vector<std::string> expected = {
        "core 1", "core 2", "core 3", "register module A", "register module B", "bindings A", "bindings B with its data"};
    EXPECT_EQ(s_Calls, expected);
    EXPECT_TRUE(lists.modulesInitialized);

    // The module registration does its work once.
    s_Calls.clear();
    // A second run that repeated the work would log both modules again and raise the callback
    // count from 2 to 4.
    RunModuleInitializers(lists);
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(lists.moduleRegisterBindings.GetCount(), 2u);
    SetModuleRegistrationTable(nullptr);
    s_Lists = nullptr;
}

TEST(BindingRegistration, CoreTableHoldsTheRegistrarsInOrder)
{
    // An ASSERT, because the fixed indices below reach 93 and would read past the end of a shorter
    // table.
    ASSERT_EQ(GetCoreBindingRegistrarCount(), 94u);
    const CoreBindingRegistrar* registrars = GetCoreBindingRegistrars();
    EXPECT_STREQ(registrars[0].classes, "Coroutine, ScriptableObject, SystemInfo");
    EXPECT_EQ(registrars[0].function, &RegisterCoroutineBindings);
    EXPECT_STREQ(registrars[26].classes, "Object");
    EXPECT_STREQ(registrars[93].classes, "Experimental.Rendering.ScriptableRenderContext");
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        EXPECT_NE(registrars[i].function, nullptr) << i;
}

// A registrar of the table shape stops at the first null name.
TEST(BindingRegistration, TableRegistrarStopsAtItsNullName)
{
    const char* names[] = {"Morix.Tests.Bindings::First", nullptr, "Morix.Tests.Bindings::Second"};
    const void* functions[] = {reinterpret_cast<const void*>(&FirstBinding), nullptr, reinterpret_cast<const void*>(&SecondBinding)};
    // Counts calls through the runtime's mono_add_internal_call slot. Of the three entries only
    // the first stands before the null name, so one call is expected.
    test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_add_internal_call> registrations;
    RegisterInternalCallTable(names, functions);
    EXPECT_EQ(registrations.Calls(), 1);
    const MonoObject* result = test::CallTestMethod("Bindings", "CallFirst");
    ASSERT_NE(result, nullptr);
    // A boxed value follows the object header, which is two pointers or 16 bytes on a 64-bit Mono.
    // The 31 there is what FirstBinding returns.
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(result) + 16), 31);
}

// Across the whole core table no name is registered twice.
TEST(BindingRegistration, NoNameIsRegisteredTwice)
{
    const std::vector<std::string> names = test::RecordCoreBindingNames();
    std::set<std::string> seen;
    for (const std::string& name : names)
        EXPECT_TRUE(seen.insert(name).second) << name << " is registered twice";
    // Keeps the test from passing on an empty list, over which the loop would check nothing.
    EXPECT_FALSE(names.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
