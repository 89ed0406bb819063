/*
 * Checks the mapping between managed classes and native type records in both directions, and the
 * object lookups built on it. Class tests compare table rows with the records or classes they must
 * map to. Object tests create native objects through TestObjects, ask for managed wrappers by
 * type, component name or instance ID, and compare identities. All of them open a
 * ScopedScriptingManager before any lookup, and an unknown class, type or object gives null.
 */
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptingTestClasses.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Mono gives null for an unknown name, so a misspelt class shows up as null in the tests.
MonoClass* CoreClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", name); }
// The empty default is the global namespace, where scripts without a namespace of their own live.
MonoClass* ScriptClass(const char* name, const char* nameSpace = "")
{
    return g_ScriptingRuntime.mono_class_from_name(test::TestScriptsImage(), nameSpace, name);
}

// Collects the IDs into a set, so comparisons do not depend on the order of the listing. Equal IDs
// fall together, so a duplicate in the array would not show here.
std::set<InstanceID> InstanceIDsOf(MonoArray* array)
{
    std::set<InstanceID> ids;
    for (int32_t i = 0; i < ManagedArrayLength(array); ++i)
        ids.insert(GetInstanceIDOfManagedObject(ManagedArrayObjectElement(array, i)));
    return ids;
}

TEST(ManagedClassMapping, ManagedClassesToNativeTypes)
{
    test::ScopedScriptingManager scope;
    const TypeRecord* behaviour = MonoBehaviour::GetStaticTypeRecord();
    // Script components, ScriptableObject and classes derived from them share the one native type
    // of MonoBehaviour. Engine classes give their own type, and a class with no engine base, such
    // as PlainData or string, gives null.
    const struct
    {
        MonoClass* klass;
        const TypeRecord* type;
    } cases[] = {
        // A script named like an engine class is a script component, never the engine class.
        {ScriptClass("Camera"), behaviour},
        {ScriptClass("Player", "Game"), behaviour},
        {CoreClass("ScriptableObject"), behaviour},
        {ScriptClass("DerivedSettings"), behaviour},
        {CoreClass("MonoBehaviour"), behaviour},
        {CoreClass("Transform"), Transform::GetStaticTypeRecord()},
        {CoreClass("RectTransform"), FindTypeByName("RectTransform")},
        {ScriptClass("PlainData"), nullptr},
        {g_ScriptingRuntime.mono_get_string_class(), nullptr},
    };
    for (const auto& c : cases)
    {
        // A null class also maps to a null type, so without this check a class that was not found
        // would pass the rows that expect null.
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(FindNativeTypeForManagedClass(c.klass), c.type) << GetManagedClassName(c.klass);
    }
    EXPECT_EQ(FindNativeTypeForManagedClass(nullptr), nullptr);
}

// The core library's value types and the pseudo types, both ways; engine classes through the
// class tables.
TEST(ManagedClassMapping, PseudoTypesBothWays)
{
    test::ScopedScriptingManager scope;
    const struct
    {
        MonoClass* klass;
        const TypeRecord* type;
    } pairs[] = {
        {g_ScriptingRuntime.mono_get_int32_class(), &pseudo_types::kInt},
        {g_ScriptingRuntime.mono_get_boolean_class(), &pseudo_types::kBool},
        {g_ScriptingRuntime.mono_get_single_class(), &pseudo_types::kFloat},
        {g_ScriptingRuntime.mono_get_double_class(), &DoublePseudoType},
        {CoreClass("Transform"), Transform::GetStaticTypeRecord()},
    };
    for (const auto& pair : pairs)
    {
        // Four conversions per pair: class to type, type to class, and the same two by way of the
        // System.Type object. A mapping that works in one direction alone fails here.
        EXPECT_EQ(GetNativeTypeForManagedClass(pair.klass), pair.type) << pair.type->className;
        EXPECT_EQ(GetManagedClassForNativeType(pair.type), pair.klass) << pair.type->className;
        EXPECT_EQ(GetNativeTypeForSystemType(GetSystemTypeOfClass(pair.klass)), pair.type) << pair.type->className;
        EXPECT_EQ(GetClassFromSystemType(GetSystemTypeForNativeType(pair.type)), pair.klass) << pair.type->className;
    }
    // These have no counterpart on the other side. The answer is null in either direction, as it
    // is for null input.
    EXPECT_EQ(GetNativeTypeForManagedClass(g_ScriptingRuntime.mono_get_string_class()), nullptr);
    EXPECT_EQ(GetManagedClassForNativeType(&pseudo_types::kVector3f), nullptr);
    EXPECT_EQ(GetManagedClassForNativeType(nullptr), nullptr);
    EXPECT_EQ(GetNativeTypeForSystemType(nullptr), nullptr);
    EXPECT_EQ(GetSystemTypeForNativeType(&pseudo_types::kVoid), nullptr);
}

// Module classes: the first of the namespaces that holds the class.
TEST(ManagedClassMapping, ModuleClassesByNamespaceOrder)
{
    test::ScopedScriptingManager scope;
    MonoImage* module = test::BootManager().GetAssemblyImage(test::kTestModuleSlot);
    // The class exists only under MorixEngine.Audio, so the search has to go on past the plain
    // MorixEngine namespace.
    EXPECT_EQ(FindModuleClass("AudioOnlyThing", "Test"),
              g_ScriptingRuntime.mono_class_from_name(module, "MorixEngine.Audio", "AudioOnlyThing"));
    // Both namespaces hold this name, and the one in MorixEngine wins.
    EXPECT_EQ(FindModuleClass("TwiceListed", "Test"), g_ScriptingRuntime.mono_class_from_name(module, "MorixEngine", "TwiceListed"));
    // The module name limits the search: Transform is found in Core but not in Test, and the
    // Physics lookup gives null.
    EXPECT_EQ(FindModuleClass("Transform", "Core"), CoreClass("Transform"));
    EXPECT_EQ(FindModuleClass("Transform", "Test"), nullptr);
    EXPECT_EQ(FindModuleClass("Collision", "Physics"), nullptr);
    MonoClass* object = CoreClass("Object");
    // Neither test type has a managed class of its own, so the search climbs the native base types
    // and ends at Behaviour. The second argument is the class that the result must derive from.
    EXPECT_EQ(FindModuleClassForType(test::UnmappedTestThing::GetStaticTypeRecord(), object), CoreClass("Behaviour"));
    EXPECT_EQ(FindModuleClassForType(test::UnrelatedTestThing::GetStaticTypeRecord(), object), CoreClass("Behaviour"));
    EXPECT_EQ(FindModuleClassForType(Transform::GetStaticTypeRecord(), CoreClass("Behaviour")), nullptr)
        << "no class up to Object derives from Behaviour";
}

// The three listing modes over active, inactive, persistent, hidden and detached objects; the
// array holds wrappers only, and is empty, not null, when nothing qualifies.
TEST(ManagedClassMapping, FindAllObjectsOfTypePerMode)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* active = objects.MakeGameObject(true);
    GameObject* inactive = objects.MakeGameObject(false);
    const InstanceID onActive = objects.MakeComponent<test::CoreTestCamera>(active)->GetInstanceID();
    const InstanceID onInactive = objects.MakeComponent<test::CoreTestCamera>(inactive)->GetInstanceID();
    const InstanceID detached = objects.MakeComponent<test::CoreTestCamera>(nullptr)->GetInstanceID();
    // This camera and the hidden one sit on the active game object, so it is their own mark, and
    // not an inactive owner, that keeps them out of the scene listing.
    test::CoreTestCamera* persistent = objects.MakeComponent<test::CoreTestCamera>(active);
    persistent->SetPersistent(true);
    test::CoreTestCamera* hidden = objects.MakeComponent<test::CoreTestCamera>(active);
    hidden->SetHideFlags(kHideFlagDontUnloadWithScene);
    const InstanceID stored = persistent->GetInstanceID();
    const InstanceID hiddenID = hidden->GetInstanceID();

    MonoReflectionType* behaviours = GetSystemTypeOfClass(CoreClass("Behaviour"));
    // The scene mode drops the inactive, detached, persistent and hidden cameras and leaves one.
    // The mode with assets drops just the hidden one, and the last mode lists all five.
    const struct
    {
        FindObjectsMode mode;
        std::set<InstanceID> expected;
    } cases[] = {
        {kFindObjectsIncludingAssets, {onActive, onInactive, detached, stored}},
        {kFindSceneObjects, {onActive}},
        {kFindAllObjects, {onActive, onInactive, detached, stored, hiddenID}},
    };
    for (const auto& c : cases)
    {
        // Counts the calls through this slot of the function table. It is made anew for each mode,
        // before the listing, so the count covers that one array: five objects in the last mode
        // must give five barrier stores.
        test::SlotCounter<&ScriptingRuntimeFunctionTable::mono_gc_wbarrier_generic_store> barriers;
        MonoArray* found = FindAllObjectsOfType(behaviours, c.mode);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(InstanceIDsOf(found), c.expected) << "mode " << c.mode;
        EXPECT_EQ(barriers.Calls(), ManagedArrayLength(found)) << "every store through the write barrier";
        // The array is typed by the class asked for, Behaviour, although the objects in it are
        // cameras.
        EXPECT_EQ(GetElementClassOfType(GetManagedClassType(GetClassOfManagedObject(found))), CoreClass("Behaviour"));
    }
    persistent->SetPersistent(false);

    // No RectTransform was created, which makes this the valid type with no objects; a refused
    // type gives null instead.
    MonoArray* none = FindAllObjectsOfType(GetSystemTypeOfClass(CoreClass("RectTransform")), kFindAllObjects);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ManagedArrayLength(none), 0);
    // Game objects: only active ones in the scene mode.
    EXPECT_EQ(InstanceIDsOf(FindAllObjectsOfType(GetSystemTypeOfClass(CoreClass("GameObject")), kFindSceneObjects)),
              std::set<InstanceID>{active->GetInstanceID()});
}

TEST(ManagedClassMapping, FindAllObjectsOfTypeRefusals)
{
    test::ScopedScriptingManager scope;
    test::LogCapture capture;
    // Both refusals return null and log one error each, so a caller can tell them from an empty
    // result.
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindAllObjects), nullptr);
    EXPECT_EQ(FindAllObjectsOfType(GetSystemTypeOfClass(ScriptClass("PlainData")), kFindAllObjects), nullptr);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"FindAllObjectsOfType: Invalid Type",
                                                            "FindAllObjectsOfType: The type has to be derived from MorixEngine.Object. "
                                                            "Type is PlainData."}));
    for (const test::CapturedRecord& record : capture.Records())
        EXPECT_EQ(record.type, kLogTypeError);
}

// More objects than the stack scratch holds.
TEST(ManagedClassMapping, FindAllObjectsOfTypeBeyondTheStackScratch)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    std::set<InstanceID> made;
    // The objects have no game object, and the listing mode used below includes such detached
    // ones.
    for (int i = 0; i < 300; ++i)
        made.insert(objects.MakeComponent<test::UnmappedTestThing>(nullptr)->GetInstanceID());
    // Asks by the base class Behaviour, which is also the managed class the test type falls back
    // to.
    MonoArray* found = FindAllObjectsOfType(GetSystemTypeOfClass(CoreClass("Behaviour")), kFindObjectsIncludingAssets);
    // All 300 IDs have to match, so an object lost or replaced when the list outgrows the scratch
    // would show.
    EXPECT_EQ(InstanceIDsOf(found), made);
}

// A native component type name gives that component; otherwise a script class name matched
// against the script components' classes.
TEST(ManagedClassMapping, ComponentByName)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    test::CoreTestCamera* camera = objects.MakeComponent<test::CoreTestCamera>(gameObject);
    // The test camera answers to the native type name Camera, and the result is the same wrapper
    // object that a direct request for the camera gives.
    EXPECT_EQ(FindManagedComponentByName(*gameObject, String("Camera")), GetOrCreateManagedObject(camera));
    // The name is a known native type, but this game object was given no such component, so the
    // answer is null. An unknown script name and an empty one end the same way.
    EXPECT_EQ(FindManagedComponentByName(*gameObject, String("Transform")), nullptr);
    EXPECT_EQ(FindManagedComponentByName(*gameObject, String("NoSuchScript")), nullptr);
    EXPECT_EQ(FindManagedComponentByName(*gameObject, String("")), nullptr);
}

TEST(ManagedClassMapping, InstanceIDsLoadAndWrap)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    // Zero stands for no object and gives null.
    EXPECT_EQ(ManagedObjectFromInstanceIDLoading(0), nullptr);
    // Whichever side runs first may create the wrapper; the other has to find that same one,
    // because the pointers are compared.
    EXPECT_EQ(ManagedObjectFromInstanceIDLoading(gameObject->GetInstanceID()), GetOrCreateManagedObject(gameObject));
    // An ID that belongs to no object gives null after the attempt to load it.
    EXPECT_EQ(ManagedObjectFromInstanceIDLoading(-12345), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
