// Coroutines of Managed/Tests/TestScripts/Coroutines.cs driven frame by frame: the frame and
// the phase each yield kind resumes in (the log's marks "fixed", "update", "late" and
// "rendered" follow the passes of each phase), nested coroutines, waiting for a coroutine and
// for an operation, the four ways to stop, and the records' references.
#include "Runtime/Mono/Behaviours/Coroutine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameManagers/DelayedCallManager.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Coroutines are started by method name on one recorder behaviour, frames are run by hand, and the
// script log is compared after each step. Reading the log empties it, so a comparison covers what
// ran since the last read. The fixture holds a strong handle to each managed coroutine it starts,
// which lets tests inspect the native record behind it until teardown releases it. TestOperation
// is an operation whose completion the test controls: setting its flag only changes what it
// reports, and a waiting coroutine resumes when the completion callback is invoked.
class TestOperation final : public AsyncOperation
{
public:
    TestOperation() : AsyncOperation(kMemBaseObject) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

class CoroutineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::TakeScriptLog();
        m_Behaviour = test::AddScriptComponent(m_Objects, m_Objects.MakeGameObject(true), test::ScriptClass("CoroutineRecorder"));
        // Drops whatever adding the component logged, so the first comparison starts with the
        // test's own coroutine.
        test::TakeScriptLog();
    }

    // The managed Coroutine objects the test made hand their records back, as their
    // finalizers would.
    void TearDown() override
    {
        for (int32_t handle : m_Handles)
        {
            MonoObject* managed = GetManagedObjectFromHandle(handle);
            // The record is null when a test has already detached and released it; releasing it
            // here again would be a double release.
            if (Coroutine* record = RecordOf(managed))
            {
                // Detach first, so that the managed object no longer leads to a record that the
                // release may free.
                SetManagedObjectNativePointer(managed, nullptr);
                Coroutine::ReleaseFromManaged(record);
            }
            FreeManagedObjectHandle(handle);
        }
    }

    // Returns null when the start is refused or the coroutine ends within its first step, and then
    // no handle is taken. Otherwise the strong handle keeps the managed object from being
    // collected while the test still uses it.
    MonoObject* Start(const char* name, MonoObject* argument = nullptr)
    {
        MonoObject* managed = m_Behaviour->StartCoroutineByName(name, argument);
        if (managed != nullptr)
            m_Handles.push_back(NewManagedObjectHandle(managed, ManagedObjectHandle::kStrong));
        return managed;
    }
    static Coroutine* RecordOf(MonoObject* managed) { return static_cast<Coroutine*>(GetManagedObjectNativePointer(managed)); }

    // The log of the next frame.
    std::string Frame()
    {
        m_Frames.RunFrame();
        return test::TakeScriptLog();
    }

    // Counts only delayed calls whose callback is Coroutine::Continue, so other users of the
    // manager, such as a delayed start call, do not disturb the result.
    size_t PendingContinuations()
    {
        size_t count = 0;
        for (const auto& entry : m_Frames.Calls().GetCalls())
            if (entry.second.callback == &Coroutine::Continue)
                ++count;
        return count;
    }

    // The wrapper stores a bare pointer and takes no reference. A test must therefore clear the
    // pointer before it releases its own, last reference.
    MonoObject* ManagedOperation(TestOperation* operation)
    {
        MonoObject* managed = NewManagedObject(GetEngineClass(kEngineClassAsyncOperation));
        SetManagedObjectNativePointer(managed, operation);
        return managed;
    }

    // Members are destroyed in reverse order, so the scripting manager declared first outlives the
    // frames and the test objects.
    test::ScopedScriptingManager m_Scope;
    test::ScriptFrames m_Frames;
    test::TestObjects m_Objects;
    MonoBehaviour* m_Behaviour = nullptr;
    std::vector<int32_t> m_Handles;
};

TEST_F(CoroutineTest, EachYieldResumesInItsPhase)
{
    struct Case
    {
        const char* method;
        const char* started;
        const char* nextFrame;
    };
    // A mark closes its phase, so the position tells when a step ran: "null:1" between "fixed" and
    // "update" belongs to the update phase, "end:1" between "late" and "rendered" to the end of
    // the frame. In "Outer" the inner coroutine finishes and its waiter goes on in the same pass;
    // in "OuterOfImmediate" the inner one ends during the start, yet the outer one still resumes a
    // frame later.
    const Case cases[] = {
        {"YieldNull", "null:0", "fixed null:1 update late rendered"},
        {"WaitFixed", "fixed:0", "fixed:1 fixed update late rendered"},
        {"WaitEnd", "end:0", "fixed update late end:1 rendered"},
        {"YieldsValue", "value:0", "fixed value:1 update late rendered"},
        {"Outer", "outer:0 inner:0", "fixed inner:1 outer:1 update late rendered"},
        {"OuterOfImmediate", "outer:0 immediate", "fixed outer:1 update late rendered"},
    };
    for (const Case& c : cases)
    {
        Start(c.method);
        EXPECT_EQ(test::TakeScriptLog(), c.started) << c.method;
        EXPECT_EQ(Frame(), c.nextFrame) << c.method;
        // The cases share one behaviour, so each must leave neither a record nor a scheduled
        // continuation to the next.
        EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty()) << c.method;
        EXPECT_EQ(PendingContinuations(), 0u) << c.method;
    }
}

// WaitForSeconds resumes after Update in the first frame whose time has passed the wait.
TEST_F(CoroutineTest, WaitForSecondsCountsFromTheYield)
{
    // The default frame length has to pass 0.05 seconds in the third frame, not the second;
    // changing either value moves the frame in which "seconds:1" is expected.
    float wait = 0.05f;
    MonoObject* seconds = BoxManagedValue(GetCorlibClassTable()->singleClass, &wait);
    Start("WaitSeconds", seconds);
    EXPECT_EQ(test::TakeScriptLog(), "seconds:0");
    EXPECT_EQ(Frame(), "fixed update late rendered");
    EXPECT_EQ(Frame(), "fixed update late rendered");
    EXPECT_EQ(Frame(), "fixed seconds:1 update late rendered");
}

TEST_F(CoroutineTest, FinishedAtOnceLeavesNoRecordAndThrowingFailsTheStart)
{
    EXPECT_EQ(Start("Finishes"), nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "finishes");
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());

    MonoException* exception = nullptr;
    // Calling the method only creates the enumerator. The exception comes from its first step,
    // inside StartCoroutineManaged, which is why the capture begins after this call.
    MonoObject* enumerator = InvokeWithoutArguments(*m_Behaviour, m_Behaviour->FindMethod("Throws"), &exception);
    ASSERT_NE(enumerator, nullptr);
    test::LogCapture capture;
    Coroutine* record = nullptr;
    EXPECT_FALSE(StartCoroutineManaged(*m_Behaviour, enumerator, nullptr, &record));
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].type, kLogTypeException);
    EXPECT_EQ(capture.Records()[0].instanceID, m_Behaviour->GetInstanceID());
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, WaitingForACoroutineResumesWhenItFinishes)
{
    // The waiter has no continuation of its own to wait for: when "null:1" ends the first
    // coroutine, the waiter is resumed directly, in the same frame.
    MonoObject* first = Start("YieldNull");
    Start("WaitForCoroutine", first);
    EXPECT_EQ(test::TakeScriptLog(), "null:0 waiter:0");
    EXPECT_EQ(Frame(), "fixed null:1 waiter:1 update late rendered");

    // A finished coroutine kept by its managed object: the wait ends at once, in the same step.
    EXPECT_TRUE(RecordOf(first)->IsDone());
    Start("WaitForCoroutine", first);
    EXPECT_EQ(test::TakeScriptLog(), "waiter:0 waiter:1");
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    MonoObject* forever = Start("Forever");
    Start("WaitForCoroutine", forever);
    test::LogCapture capture;
    // The second waiter is refused with a plain log message, not an exception, and the first one
    // keeps its place.
    Start("WaitForCoroutine", forever);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                                           "coroutine can wait for another coroutine!"});
    EXPECT_EQ(capture.Records().at(0).type, kLogTypeLog);
    test::TakeScriptLog();
    EXPECT_EQ(Frame(), "fixed forever update late rendered") << "neither waiter resumes while it runs";
    m_Behaviour->StopAllCoroutines();
}

TEST_F(CoroutineTest, OperationResumesItsCoroutineWhenItCompletes)
{
    TestOperation* operation = MORIX_NEW(TestOperation, kMemBaseObject);
    MonoObject* managed = ManagedOperation(operation);
    Start("WaitForOperation", managed);
    EXPECT_EQ(test::TakeScriptLog(), "operation:0");
    EXPECT_TRUE(operation->HasCompletionCallback());
    // One reference is the test's from creation, the other the waiting coroutine's; the managed
    // wrapper adds none.
    EXPECT_EQ(operation->GetReferenceCount(), 2) << "the coroutine holds the operation";
    EXPECT_EQ(Frame(), "fixed update late rendered");

    // A second coroutine yielding the same operation resumes in the next frame instead.
    test::LogCapture capture;
    Start("WaitForOperation", managed);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{"This asynchronous operation is already being yielded from another coroutine. "
                                                           "An asynchronous operation can only be yielded once."});
    // The log was not read after the second start, so its "operation:0" stands before this frame's
    // marks.
    EXPECT_EQ(Frame(), "operation:0 fixed operation:1 update late rendered");

    operation->done = true;
    // The callback resumes the coroutine synchronously: "operation:1" is in the log without
    // another frame being run.
    operation->InvokeCompletionCallback();
    EXPECT_EQ(test::TakeScriptLog(), "operation:1");
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
    EXPECT_EQ(operation->GetReferenceCount(), 1) << "the finished coroutine let go of it";

    // A done operation: next frame.
    Start("WaitForOperation", managed);
    EXPECT_EQ(Frame(), "operation:0 fixed operation:1 update late rendered");
    SetManagedObjectNativePointer(managed, nullptr);
    operation->Release();
}

TEST_F(CoroutineTest, StopByNameEndsEveryTimeWaitOfThatMethod)
{
    Start("YieldNull");
    Start("YieldNull");
    Start("Forever");
    test::TakeScriptLog();
    // Both "YieldNull" coroutines go with one call, while "Forever" stays as the single remaining
    // entry.
    m_Behaviour->StopCoroutineByName("YieldNull");
    EXPECT_EQ(Frame(), "fixed forever update late rendered");
    EXPECT_EQ(m_Behaviour->GetCoroutines().CountEntries(), 1u);
}

TEST_F(CoroutineTest, StopByEnumeratorAndByRecordTakeTheNestedOnesAlong)
{
    MonoObject* outer = Start("Outer");
    test::TakeScriptLog();
    // The pending continuation belongs to the inner coroutine, not to the outer one being stopped,
    // so it has to be removed through the nesting.
    m_Behaviour->StopCoroutineByRecord(RecordOf(outer));
    EXPECT_EQ(Frame(), "fixed update late rendered") << "the nested coroutine's continuation went with its waiter";
    EXPECT_EQ(PendingContinuations(), 0u);

    MonoObject* forever = Start("Forever");
    test::TakeScriptLog();
    m_Behaviour->StopCoroutineByEnumerator(RecordOf(forever)->GetEnumerator());
    EXPECT_EQ(Frame(), "fixed update late rendered");
    EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
}

TEST_F(CoroutineTest, StopAllAndDeactivationLeaveNothingPending)
{
    TestOperation* operation = MORIX_NEW(TestOperation, kMemBaseObject);
    MonoObject* managed = ManagedOperation(operation);
    // The first pass stops all coroutines, the second deactivates the behaviour. Both use the same
    // operation, so the second pass can wait for it only if the first one removed the completion
    // callback.
    for (int pass = 0; pass < 2; ++pass)
    {
        Start("YieldNull");
        Start("WaitEnd");
        Start("Outer");
        Start("WaitForOperation", managed);
        // The inner Start is evaluated first, so "Forever" is already running when the waiter
        // yields it.
        Start("WaitForCoroutine", Start("Forever"));
        test::TakeScriptLog();
        if (pass == 0)
            m_Behaviour->StopAllCoroutines();
        else
            m_Behaviour->Deactivate(kDeactivateNormal);
        EXPECT_TRUE(m_Behaviour->GetCoroutines().IsEmpty());
        EXPECT_EQ(PendingContinuations(), 0u);
        EXPECT_FALSE(operation->HasCompletionCallback());
        EXPECT_EQ(operation->GetReferenceCount(), 1);
        EXPECT_EQ(Frame(), "fixed update late rendered");
    }
    SetManagedObjectNativePointer(managed, nullptr);
    operation->Release();
}

// The managed Coroutine object keeps a finished record until its release.
TEST_F(CoroutineTest, ManagedCoroutineKeepsItsRecordUntilReleased)
{
    MonoObject* managed = Start("YieldNull");
    Coroutine* record = RecordOf(managed);
    EXPECT_TRUE(record->HasManagedReference());
    Frame();
    EXPECT_TRUE(record->IsDone());
    // The reference count and the managed reference are separate: with the count at 0, the managed
    // reference alone keeps the record readable.
    EXPECT_EQ(record->GetReferenceCount(), 0) << "over, and still there to be read";
    // Clearing the pointer also makes teardown find no record here and skip its own release.
    SetManagedObjectNativePointer(managed, nullptr);
    Coroutine::ReleaseFromManaged(record);
}

TEST_F(CoroutineTest, StartsAreRefusedOnInactiveObjectsAndUnknownMethods)
{
    GameObject* sleeper = m_Objects.MakeGameObject(false);
    sleeper->SetName("Sleeper");
    MonoBehaviour* asleep = test::AddScriptComponent(m_Objects, sleeper, test::ScriptClass("CoroutineRecorder"));
    test::LogCapture capture;
    EXPECT_EQ(Start("Nope"), nullptr);
    EXPECT_EQ(asleep->StartCoroutineByName("YieldNull", nullptr), nullptr);
    // Even with a null enumerator the message is about the inactive object, so that check comes
    // first.
    EXPECT_EQ(asleep->StartCoroutineAuto(nullptr), nullptr);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{
                                      "Coroutine 'Nope' couldn't be started!",
                                      "Coroutine 'YieldNull' couldn't be started because the the game object 'Sleeper' is inactive!",
                                      "Coroutine couldn't be started because the the game object 'Sleeper' is inactive!",
                                  }));
}

// A step that destroys the coroutine's owner ends the coroutine: it is never resumed.
TEST_F(CoroutineTest, OwnerDestroyedInAStepEndsTheCoroutine)
{
    test::RegisterScriptHooks();
    // The ID is saved beforehand because m_Behaviour dangles once the first step has destroyed its
    // owner.
    const InstanceID owner = m_Behaviour->GetInstanceID();
    EXPECT_EQ(Start("DestroysOwner"), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(owner, false), nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "destroys:0");
    EXPECT_EQ(PendingContinuations(), 0u);
    EXPECT_EQ(Frame(), "fixed update late rendered");
}

// Start may itself be a coroutine; it runs from the delayed start call.
TEST_F(CoroutineTest, EnumeratorStartRunsAsACoroutine)
{
    test::AddScriptComponent(m_Objects, m_Objects.MakeGameObject(true), test::ScriptClass("StartCoroutineScript"));
    EXPECT_EQ(Frame(), "start:0 fixed update late rendered");
    // "start:1" falls where "null:1" does for a started coroutine, between "fixed" and "update".
    EXPECT_EQ(Frame(), "fixed start:1 update late rendered");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
