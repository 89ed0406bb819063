/*
 * Binds script objects to handles, releases them and looks them up again, then checks the
 * scripting context that each thread keeps for itself. Hooks made of static functions or lambdas
 * play the scripting runtime and hand out handle numbers from 100 up. In the single-threaded test
 * they return a different address from the bound object, so a result shows whether the cache or
 * the runtime answered. The hooks struct is a local that is installed by address, so a test that
 * installs one sets the hooks back to null before it returns.
 */
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace morix
{
TEST(ManagedObjectHandle, WithoutTheRuntimeNoHandleIsMade)
{
    // With null hooks there is nothing to create a handle with, so even a real object leaves the
    // handle empty, and Release must cope with a handle that was never made.
    SetScriptingRuntimeHooks(nullptr);
    int scriptObject = 0;
    ManagedObjectHandle handle;
    ManagedObjectHandle::AcquireStrong(handle, &scriptObject);
    EXPECT_FALSE(handle.HasHandle());
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(handle.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
}

// Stands in for the runtime through static functions, which get no state argument, so the counters
// are static too. They are not reset between uses: the expected values of freed count from the
// start of the process.
struct FakeRuntime
{
    static inline int created = 0;
    static inline int freed = 0;
    static inline int lastKind = -1;
    static int32_t Create(void*, ManagedObjectHandle::Kind kind)
    {
        lastKind = kind;
        // The first handle is 100, the next 101. Target answers null for anything below 100.
        return 100 + created++;
    }
    static void Free(int32_t) { ++freed; }
    // Returns the address of created, never the bound object, so a lookup that yields it must have
    // come through this hook.
    static void* Target(int32_t handle) { return handle >= 100 ? &created : nullptr; }
};

TEST(ManagedObjectHandle, KindsCacheOnlyStrongObjects)
{
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = &FakeRuntime::Create;
    hooks.freeHandle = &FakeRuntime::Free;
    hooks.getObjectFromHandle = &FakeRuntime::Target;
    SetScriptingRuntimeHooks(&hooks);
    int scriptObject = 0;

    ManagedObjectHandle handle;
    // Binding null still records the kind as strong but makes no handle. Release then resets the
    // kind without calling freeHandle.
    ManagedObjectHandle::AcquireStrong(handle, nullptr);
    EXPECT_EQ(handle.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(handle.kind, ManagedObjectHandle::kStrong);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(handle.kind, ManagedObjectHandle::kNone);
    EXPECT_EQ(FakeRuntime::freed, 0) << "no runtime call without a handle";

    // A weak handle does not keep its object alive, so no pointer is cached and the lookup goes
    // through Target.
    ManagedObjectHandle::AcquireWeak(handle, &scriptObject);
    EXPECT_TRUE(handle.HasHandle());
    EXPECT_EQ(FakeRuntime::lastKind, ManagedObjectHandle::kWeak);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(handle), &FakeRuntime::created) << "a weak handle asks the runtime";
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(FakeRuntime::freed, 1);

    // Any kind but weak makes a strong handle and caches the object; only kind 2 is read
    // from the cache.
    ManagedObjectHandle::AcquireStrong(handle, &scriptObject);
    EXPECT_EQ(FakeRuntime::lastKind, ManagedObjectHandle::kStrong);
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(handle), &scriptObject);
    ManagedObjectHandle::Release(handle);
    // Kind 7 separates the two rules: the cache holds &scriptObject, yet the lookup returns
    // &created from Target.
    ManagedObjectHandle::Acquire(handle, &scriptObject, static_cast<ManagedObjectHandle::Kind>(7));
    EXPECT_EQ(handle.cachedScriptObject, &scriptObject);
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(handle), &FakeRuntime::created);
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(handle.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
    SetScriptingRuntimeHooks(nullptr);
}

// Threads that look up an object's script object while its owner binds and drops it (the
// wrapper lookup reads the handle without the registry lock) get the object or nothing.
TEST(ManagedObjectHandle, ReadersBesideTheOwnerSeeTheObjectOrNothing)
{
    // Static storage lets the hook lambdas use these two without a capture, so they can still
    // convert to plain function pointers.
    static int scriptObject = 0;
    static std::atomic<int32_t> nextHandle{100};
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = [](void*, ManagedObjectHandle::Kind) { return nextHandle.fetch_add(1); };
    hooks.freeHandle = [](int32_t) {};
    // Gives the same address as the cache would, so a reader may take either path and still
    // compare against one pointer.
    hooks.getObjectFromHandle = [](int32_t handle) -> void* { return handle >= 100 ? &scriptObject : nullptr; };
    SetScriptingRuntimeHooks(&hooks);

    ManagedObjectHandle handle;
    std::atomic<bool> done{false};
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> answersSeen{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            // Null is a legal answer here, since the owner may have released the handle just
            // before the read. Only a pointer that is neither null nor the object counts as wrong.
            while (!done.load())
            {
                void* seen = ManagedObjectHandle::GetScriptObject(handle);
                if (seen != nullptr && seen != &scriptObject)
                    wrongAnswers.fetch_add(1);
                if (seen != nullptr)
                    answersSeen.fetch_add(1);
            }
        });
    for (int round = 0; round < 20000; ++round)
    {
        // Even rounds bind strong and odd rounds weak, so readers meet both the cached path and
        // the runtime path, and the change between them.
        if (round % 2 == 0)
            ManagedObjectHandle::AcquireStrong(handle, &scriptObject);
        else
            ManagedObjectHandle::AcquireWeak(handle, &scriptObject);
        ManagedObjectHandle::Release(handle);
    }
    // Readers may have met nothing but null during the rounds. Keeping the handle bound until one
    // of them counts an answer ensures that the zero in wrongAnswers rests on at least one real
    // comparison.
    ManagedObjectHandle::AcquireStrong(handle, &scriptObject);
    while (answersSeen.load() == 0)
        std::this_thread::yield();
    // The readers hold references to this function's locals, so they must be stopped and joined
    // before those go out of scope.
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(handle), &scriptObject);
    ManagedObjectHandle::Release(handle);
    SetScriptingRuntimeHooks(nullptr);
}

TEST(ManagedObjectHandle, ScriptingContextBelongsToEachThread)
{
    int context = 0;
    SetScriptingContext(&context);
    // Starts out non-null, so the null expected below can only come from the other thread reading
    // its own context. That thread then sets its context to null, which must leave this thread's
    // value alone.
    void* seenElsewhere = &context;
    std::thread other([&] {
        seenElsewhere = GetScriptingContext();
        SetScriptingContext(nullptr);
    });
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(GetScriptingContext(), &context);
    SetScriptingContext(nullptr);
}
} // namespace morix
