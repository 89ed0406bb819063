/*
 * Checks the link between a native object and its one managed wrapper, from creation to the
 * object's destruction. GetOrCreateManagedObject returns the wrapper already bound to the object,
 * or makes one of the managed class found by walking up the native types. The wrapper stores the
 * native pointer, and its instance ID is read back through that pointer. Each test creates its
 * scripting manager first; test objects are declared after it, so they are destroyed before it.
 */
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TagManager.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptingTestClasses.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Looks the class up by name in the module image, so the expected value does not come from the
// mapping under test.
MonoClass* CoreClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", name); }

// One wrapper per object, of its own class's twin or its nearest ancestor's; none for a script
// component without an instance.
TEST(ManagedWrappers, OneWrapperOfTheNearestMappedClass)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    MonoObject* wrapper = GetOrCreateManagedObject(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetOrCreateManagedObject(gameObject), wrapper);
    EXPECT_EQ(GetClassOfManagedObject(wrapper), CoreClass("GameObject"));
    EXPECT_EQ(GetManagedObjectNativePointer(wrapper), gameObject);
    EXPECT_EQ(GetInstanceIDOfManagedObject(wrapper), gameObject->GetInstanceID());

    // This type has no managed class of its own, so the walk ends at Behaviour; TagManager below
    // has one and gets it.
    test::UnmappedTestThing* unmapped = objects.MakeComponent<test::UnmappedTestThing>(gameObject);
    EXPECT_EQ(GetClassOfManagedObject(GetOrCreateManagedObject(unmapped)), CoreClass("Behaviour"));
    TagManager* tags = objects.Make<TagManager>();
    EXPECT_EQ(GetClassOfManagedObject(GetOrCreateManagedObject(tags)), CoreClass("TagManager"));

    MonoBehaviour* script = objects.MakeComponent<MonoBehaviour>(gameObject);
    // No wrapper of an ancestor's class is made in place of the missing script instance.
    EXPECT_EQ(GetOrCreateManagedObject(script), nullptr);
    EXPECT_EQ(GetOrCreateManagedObject(nullptr), nullptr);
    EXPECT_EQ(GetInstanceIDOfManagedObject(nullptr), 0);
}

// The class walk stops below the root: a type whose slots up to Object are all null has no
// wrapper, even though Object's own slot holds the engine's Object class.
TEST(ManagedWrappers, ClassWalkNeverTakesTheRootSlot)
{
    test::ScopedScriptingManager scope;
    // Shows that the root's slot is filled, so the null from the next call comes from where the
    // walk stops and not from a missing mapping.
    EXPECT_NE(GetManagedClassForTypeIndex(Object::GetStaticTypeRecord()->typeIndex), nullptr);
    EXPECT_EQ(FindManagedClassForNativeType(Object::GetStaticTypeRecord()), nullptr);
    EXPECT_EQ(FindManagedClassForNativeType(nullptr), nullptr);
    EXPECT_EQ(FindManagedClassForNativeType(test::UnmappedTestThing::GetStaticTypeRecord()), CoreClass("Behaviour"));
}

// A wrapper already bound wins; the new object stays unbound.
TEST(ManagedWrappers, BindingKeepsTheFirstWrapper)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    // Both objects are only allocated here, with no native object behind either.
    MonoObject* first = NewManagedObject(CoreClass("GameObject"));
    MonoObject* second = NewManagedObject(CoreClass("GameObject"));
    EXPECT_EQ(BindManagedWrapper(first, gameObject), first);
    // The return value is the wrapper to use, which need not be the one passed in.
    EXPECT_EQ(BindManagedWrapper(second, gameObject), first);
    EXPECT_EQ(GetManagedObjectNativePointer(second), nullptr);
    EXPECT_EQ(GetOrCreateManagedObject(gameObject), first);
}

// A destroyed object leaves its wrapper with no native object: instance ID 0.
TEST(ManagedWrappers, WrapperOfDestroyedObjectHasInstanceIDZero)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    MonoObject* wrapper = GetOrCreateManagedObject(gameObject);
    // Copied now because the object that owns the handle is about to be deleted.
    const uint32_t handle = static_cast<uint32_t>(gameObject->GetScriptObjectHandle().handle);
    ASSERT_NE(GetInstanceIDOfManagedObject(wrapper), 0);
    objects.Delete(gameObject);
    EXPECT_EQ(GetInstanceIDOfManagedObject(wrapper), 0);
    EXPECT_EQ(g_ScriptingRuntime.mono_gchandle_get_target(handle), nullptr) << "the strong handle was released";
}

// Two threads asking for one object's wrapper at once both get the one that was bound.
TEST(ManagedWrappers, RacingThreadsShareOneWrapper)
{
    test::ScopedScriptingManager scope;
    // Fetched on the test's thread, which is already attached; the workers need the domain in
    // order to attach themselves.
    MonoDomain* domain = GetCurrentManagedDomain();
    // Each round makes a new object, because the race exists only while no wrapper is bound.
    // Repeating it gives the threads more chances to collide.
    for (int round = 0; round < 50; ++round)
    {
        test::TestObjects objects;
        GameObject* gameObject = objects.MakeGameObject(true);
        std::atomic<int> ready{0};
        MonoObject* results[2] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                // Attaching comes before the wait, so its cost does not spread the two requests
                // apart.
                AttachThreadToScripting(domain);
                // Each thread reports in and spins until the count is 2, so both ask for the
                // wrapper at nearly the same moment.
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                // Each thread writes only its own element, and the elements are read after the
                // joins, so the array needs no lock.
                results[i] = GetOrCreateManagedObject(gameObject);
                DetachThreadFromScripting();
            });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(results[0], nullptr);
        ASSERT_EQ(results[0], results[1]) << "round " << round;
        // The object's handle must hold the wrapper that both threads received, not a second one
        // made in the race.
        EXPECT_EQ(ManagedObjectHandle::GetScriptObject(gameObject->GetScriptObjectHandle()), results[0]);
    }
}

TEST(ManagedWrappers, InstanceIDLookupsWithAndWithoutTheLockedFlag)
{
    test::ScopedScriptingManager scope;
    test::TestObjects objects;
    GameObject* gameObject = objects.MakeGameObject(true);
    // The flag must not change any answer on this thread: ID 0 and an ID that belongs to no object
    // give null, and the real ID gives the object's wrapper.
    for (const TransferOptionFlags options : {kTransferOptionNone, kTransferOptionLockedReferenceLookup})
    {
        EXPECT_EQ(ManagedObjectFromInstanceID(0, options), nullptr);
        EXPECT_EQ(ManagedObjectFromInstanceID(gameObject->GetInstanceID(), options), GetOrCreateManagedObject(gameObject));
        EXPECT_EQ(ManagedObjectFromInstanceID(-999999, options), nullptr);
    }
    MonoObject* fromWorker = nullptr;
    MonoDomain* domain = GetCurrentManagedDomain();
    // The worker attaches before it touches managed objects and detaches before it ends. The loop
    // above has already bound the wrapper, so the locked lookup has to return that same one.
    std::thread worker([&] {
        AttachThreadToScripting(domain);
        fromWorker = ManagedObjectFromInstanceID(gameObject->GetInstanceID(), kTransferOptionLockedReferenceLookup);
        DetachThreadFromScripting();
    });
    // The worker's result may only be read once it has finished.
    worker.join();
    EXPECT_EQ(fromWorker, GetOrCreateManagedObject(gameObject));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
