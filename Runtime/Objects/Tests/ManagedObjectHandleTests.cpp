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
