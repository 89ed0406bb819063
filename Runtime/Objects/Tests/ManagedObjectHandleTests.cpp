#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"

#include <thread>

#include <gtest/gtest.h>

namespace morix
{
TEST(ManagedObjectHandle, WithoutTheRuntimeNoHandleIsMade)
{
    SetScriptingRuntimeHooks(nullptr);
    int scriptObject = 0;
    ManagedObjectHandle handle;
    ManagedObjectHandle::AcquireStrong(handle, &scriptObject);
    EXPECT_FALSE(handle.HasHandle());
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(handle.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
}

struct FakeRuntime
{
    static inline int created = 0;
    static inline int freed = 0;
    static inline int lastKind = -1;
    static int32_t Create(void*, ManagedObjectHandle::Kind kind)
    {
        lastKind = kind;
        return 100 + created++;
    }
    static void Free(int32_t) { ++freed; }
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
    ManagedObjectHandle::AcquireStrong(handle, nullptr);
    EXPECT_EQ(handle.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(handle.kind, ManagedObjectHandle::kStrong);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(handle.kind, ManagedObjectHandle::kNone);
    EXPECT_EQ(FakeRuntime::freed, 0) << "no runtime call without a handle";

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
    ManagedObjectHandle::Acquire(handle, &scriptObject, static_cast<ManagedObjectHandle::Kind>(7));
    EXPECT_EQ(handle.cachedScriptObject, &scriptObject);
    EXPECT_EQ(ManagedObjectHandle::GetScriptObject(handle), &FakeRuntime::created);
    ManagedObjectHandle::Release(handle);
    EXPECT_EQ(handle.handle, ManagedObjectHandle::kNoHandle);
    EXPECT_EQ(handle.cachedScriptObject, nullptr);
    SetScriptingRuntimeHooks(nullptr);
}

TEST(ManagedObjectHandle, ScriptingContextBelongsToEachThread)
{
    int context = 0;
    SetScriptingContext(&context);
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
