// AsyncOperation's script side through the real runtime: the properties scripts read and
// write, "GetRef" for a script object without its engine side, the completion event, and the
// strong handle that keeps the script object alive exactly while the task runs.
#include "Runtime/Mono/Bindings/Assets/AsyncOperationBindings.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TestOperation : public AsyncOperation
{
public:
    explicit TestOperation(MemoryLabel label, bool* deleted) : AsyncOperation(label), m_Deleted(deleted) {}
    ~TestOperation() override { *m_Deleted = true; }

    bool IsDone() const override { return done; }
    float GetProgress() const override { return 0.25f; }
    int32_t GetPriority() const override { return priority; }
    void SetPriority(int32_t value) override { priority = value; }

    bool done = false;
    int32_t priority = 7;

private:
    bool* m_Deleted;
};

// One flag per operation, kept for the run: the finalizer of an earlier test's script object
// may delete its operation during a later test, and must not mark the later one deleted.
std::deque<bool> s_DeletedFlags;
bool* s_Deleted = nullptr;
TestOperation* s_Operation = nullptr;

// The script's way to start a task: only managed frames ever hold the script object, so the
// test's own frame cannot keep it alive.
MonoObject* StartOperation()
{
    s_DeletedFlags.push_back(false);
    s_Deleted = &s_DeletedFlags.back();
    s_Operation = MORIX_NEW(TestOperation, kMemDefault, kMemDefault, s_Deleted);
    return CreateScriptAsyncOperation(s_Operation);
}

bool IsDeleted() { return s_Deleted != nullptr && *s_Deleted; }

// The runtime scans native stacks conservatively, so the test's own thread never holds the
// script object: a stale pointer left in its stack would keep the object alive.
bool IsWatchedAlive() { return *static_cast<bool*>(UnboxManagedValue(test::CallTestMethod("AsyncOperations", "IsWatchedAlive"))); }

class AsyncOperationBindings : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterInternalCall("Morix.Tests.AsyncOperations::StartOperation", reinterpret_cast<const void*>(&StartOperation));
    }
    void SetUp() override { test::CallTestMethod("AsyncOperations", "Reset"); }
    void TearDown() override
    {
        // An operation that never completed still pins its script object: let it go, so that
        // its finalizer deletes the operation.
        if (s_Operation != nullptr && !IsDeleted())
            s_Operation->ReleaseScriptObject();
        test::CallTestMethod("AsyncOperations", "Reset");
        for (int pass = 0; pass < 10 && s_Operation != nullptr && !IsDeleted(); ++pass)
            test::CallTestMethod("AsyncOperations", "IsWatchedAlive");
        s_Operation = nullptr;
    }

    test::ScopedScriptingManager m_Manager;
};

TEST_F(AsyncOperationBindings, ScriptsReadAndWriteTheOperation)
{
    test::CallTestMethod("AsyncOperations", "StartAndHold");
    ASSERT_NE(s_Operation, nullptr);
    EXPECT_EQ(test::CallForString("AsyncOperations", "DescribeHeld"), "False 0.25 7 True");
    s_Operation->done = true;
    int32_t priority = 12;
    void* arguments[] = {&priority};
    test::CallTestMethod("AsyncOperations", "SetHeldPriority", arguments);
    EXPECT_EQ(s_Operation->priority, 12);
    // The class keeps the default scene activation: writes are ignored.
    bool allow = false;
    void* allowArguments[] = {&allow};
    test::CallTestMethod("AsyncOperations", "SetHeldAllowSceneActivation", allowArguments);
    EXPECT_EQ(test::CallForString("AsyncOperations", "DescribeHeld"), "True 0.25 12 True");
}

TEST_F(AsyncOperationBindings, NegativePriorityIsLoggedAndSetToZero)
{
    test::CallTestMethod("AsyncOperations", "StartAndHold");
    int32_t priority = -5;
    void* arguments[] = {&priority};
    test::LogCapture capture;
    test::CallTestMethod("AsyncOperations", "SetHeldPriority", arguments);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Priority can't be set to negative value"});
    EXPECT_EQ(s_Operation->priority, 0);
}

TEST_F(AsyncOperationBindings, EveryBindingButInternalDestroyThrowsGetRefWithoutTheEngineSide)
{
    const std::string expected = "System.NullReferenceException|GetRef\n";
    std::string all;
    for (int i = 0; i < 6; ++i)
        all += expected;
    EXPECT_EQ(test::CallForString("AsyncOperations", "ReadUnbound"), all);
    // The negative value is refused first, then the missing operation throws.
    test::LogCapture capture;
    EXPECT_EQ(test::CallForString("AsyncOperations", "SetNegativePriorityUnbound"), expected);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Priority can't be set to negative value"});
}

TEST_F(AsyncOperationBindings, CompletionRaisesTheEventOnceAndLogsWhatAHandlerThrows)
{
    test::CallTestMethod("AsyncOperations", "StartAndHold");
    test::CallTestMethod("AsyncOperations", "SubscribeHeld");
    test::CallTestMethod("AsyncOperations", "SubscribeHeldThrowing");
    s_Operation->done = true;
    test::LogCapture capture;
    s_Operation->InvokeCompletionCallback();
    EXPECT_EQ(test::CallForString("AsyncOperations", "Completions"), "1 True 0.25 7 True");
    EXPECT_TRUE(capture.Contains("the handler failed"));
    EXPECT_EQ(s_Operation->GetScriptObject(), nullptr) << "the handle is freed after the event";
    s_Operation->InvokeCompletionCallback();
    EXPECT_EQ(test::CallForString("AsyncOperations", "Completions"), "1 True 0.25 7 True");
    // A handler added after completion runs at once.
    test::CallTestMethod("AsyncOperations", "SubscribeHeld");
    EXPECT_EQ(test::CallForString("AsyncOperations", "Completions"), "2 True 0.25 7 True");
}

// The engine pins the script object exactly while the task runs. Whether the collector then
// frees it depends on what its conservative scan of native stacks happens to find, so the
// test asks the handles, and runs the finalizer's own call for the collection.
TEST_F(AsyncOperationBindings, TheScriptObjectLivesWhileTheTaskRunsAndGoesWithTheOperationAfter)
{
    test::StrongHandleTracker handles;
    // Scripts keep only a weak reference.
    test::CallTestMethod("AsyncOperations", "StartAndWatch");
    ASSERT_NE(s_Operation, nullptr);
    const void* scriptObject = s_Operation->GetScriptObject();
    ASSERT_NE(scriptObject, nullptr);
    EXPECT_EQ(handles.LiveOf(scriptObject), 1) << "the running task pins its script object";
    EXPECT_TRUE(IsWatchedAlive());
    ASSERT_FALSE(IsDeleted());
    EXPECT_EQ(s_Operation->GetReferenceCount(), 1) << "the script object's reference";

    s_Operation->InvokeCompletionCallback();
    EXPECT_EQ(handles.LiveOf(scriptObject), 0) << "completed: nothing of the engine holds the script object";
    EXPECT_EQ(s_Operation->GetScriptObject(), nullptr);
    EXPECT_FALSE(IsDeleted()) << "the script object's reference keeps the operation";
    test::CallTestMethod("AsyncOperations", "FinalizeWatched");
    EXPECT_TRUE(IsDeleted()) << "the script object's finalizer drops the last reference";
    s_Operation = nullptr;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
