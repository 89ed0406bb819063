// The loading queue with operations that record what runs where: the order the loading
// thread takes them, the order the main thread completes them, holding back and forcing
// scene activation, the thread waiting for an integration, and stopping with work pending.
#include "Runtime/Assets/PreloadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Assets/AsyncUploadServices.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Assets/ProceduralMaterialServices.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the loading queue by giving it small fake operations and comparing what they record with
// the order, count or size expected. Perform runs on the loading thread and IntegrateMainThread on
// the main thread, so both write to one mutex-guarded log of strings such as "perform low". An
// operation is configured first, then added, then driven by single frames, by a wait for
// everything or by a stop. The fixture keeps one reference to each operation it makes, beside the
// queue's own, so results can still be read after completion. Tests outside the fixture that queue
// operations stop the thread and release them by hand.
class EventLog
{
public:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    // Returns a copy made under the lock, so a test can walk it while the loading thread goes on
    // adding events.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// The log is held by reference and written to by the destructor too, so it must outlive the last
// reference to the operation.
class RecordingOperation : public PreloadOperation
{
public:
    RecordingOperation(MemoryLabel label, EventLog& log, std::string name, int32_t priority)
        : PreloadOperation(label)
        , m_Log(log)
        , m_Name(std::move(name))
    {
        SetPriority(priority);
    }
    ~RecordingOperation() override { m_Log.Add("deleted " + m_Name); }

    void Perform() override { m_Log.Add("perform " + m_Name); }
    void IntegrateMainThread() override { m_Log.Add("integrate " + m_Name); }
    bool GetAllowSceneActivation() const override { return m_Allow.load(); }
    void SetAllowSceneActivation(bool allow) override { m_Allow.store(allow); }
    bool CanPerformNextBeforeIntegration() const override { return m_LetThreadGoOn; }
    bool MustCompleteNextFrame() const override { return m_MustComplete; }

    // Atomic because tests change it while the queue already holds the operation. The two plain
    // flags below have no such protection and are set before AddOperation.
    std::atomic<bool> m_Allow{true};
    bool m_LetThreadGoOn = true;
    bool m_MustComplete = false;

private:
    EventLog& m_Log;
    std::string m_Name;
};

// The object argument is ignored; the user data carries the log, so the callback and its cleanup
// show up among the operations' events.
void RecordCompletion(Object*, void* userData) { static_cast<EventLog*>(userData)->Add("completed"); }
void RecordCleanup(void* userData) { static_cast<EventLog*>(userData)->Add("cleanup"); }

class PreloadQueueTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The thread has to end before the references go, since it may still be working on an
        // operation. Tests that stopped the thread themselves reach this as a second stop.
        m_Queue.StopThread();
        for (RecordingOperation* operation : m_Operations)
            operation->Release();
    }

    // The reference that comes with creation stays with the fixture and is given up in TearDown,
    // so tests must not release these operations themselves.
    RecordingOperation* Make(const char* name, int32_t priority = 0)
    {
        RecordingOperation* operation = MORIX_NEW(RecordingOperation, kMemDefault, kMemDefault, m_Log, name, priority);
        m_Operations.push_back(operation);
        return operation;
    }

    // Frames until the condition holds; the loading thread needs real time to run.
    template<class Condition>
    void UpdateUntil(Condition condition)
    {
        // At 1 ms or more of sleep per frame, 5000 frames give the condition at least about five
        // seconds before the test fails.
        for (int frame = 0; frame < 5000 && !condition(); ++frame)
        {
            m_Queue.Update();
            Thread::SleepSeconds(0.001);
        }
        // A fatal assertion leaves only this helper: after a timeout the test body still runs on,
        // and its later expectations may fail as well.
        ASSERT_TRUE(condition());
    }

    // Keeps the events that start with the prefix, in log order. Since events start with the verb,
    // "c" selects "completed" and "cleanup" but not "integrate c".
    std::vector<std::string> Matching(const char* prefix)
    {
        std::vector<std::string> matching;
        for (const std::string& event : m_Log.Events())
            if (event.rfind(prefix, 0) == 0)
                matching.push_back(event);
        return matching;
    }

    EventLog m_Log;
    PreloadQueue m_Queue;
    std::vector<RecordingOperation*> m_Operations;
};

TEST_F(PreloadQueueTest, HighestPriorityIsPerformedFirstAndTiesKeepTheOrderOfAddition)
{
    // Nothing runs before the first frame, so all four wait together.
    m_Queue.AddOperation(Make("low", 0));
    m_Queue.AddOperation(Make("high", 5));
    m_Queue.AddOperation(Make("mid-a", 2));
    m_Queue.AddOperation(Make("mid-b", 2));
    EXPECT_TRUE(m_Queue.IsLoading());
    // Adding alone starts no thread, which is what makes the order below certain: the choice is
    // made among all four, not among those that happened to arrive first.
    EXPECT_FALSE(m_Queue.IsThreadRunning());
    m_Queue.WaitForAllOperations();
    EXPECT_FALSE(m_Queue.IsLoading());
    // Performs and integrations are compared separately because the thread may go on before an
    // integration, so how the two kinds interleave can differ from run to run.
    EXPECT_EQ(Matching("perform"), (std::vector<std::string>{"perform high", "perform mid-a", "perform mid-b", "perform low"}));
    EXPECT_EQ(Matching("integrate"), (std::vector<std::string>{"integrate high", "integrate mid-a", "integrate mid-b", "integrate low"}));
    for (RecordingOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone());
        // The queue's reference is gone; the test's remains.
        EXPECT_EQ(operation->GetReferenceCount(), 1);
    }
}

TEST_F(PreloadQueueTest, AHeldBackOperationKeepsLaterOnesFromCompletingUntilActivationIsAllowed)
{
    // Both operations have priority 0, so the held one stays ahead of the later one.
    RecordingOperation* held = Make("held");
    RecordingOperation* later = Make("later");
    held->SetAllowSceneActivation(false);
    // A real registered object serves as the callback's target, and it is deleted only after the
    // callback has run.
    Object* target = ProduceObject(nullptr, GameObject::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    later->SetCompletionCallback(&RecordCompletion, target, &m_Log, &RecordCleanup);
    m_Queue.AddOperation(held);
    m_Queue.AddOperation(later);
    UpdateUntil([&] { return later->GetState() == PreloadOperation::kStatePerformed; });
    // Both are performed by now, so these extra frames have work they could integrate; only the
    // hold at the head keeps them from it.
    for (int frame = 0; frame < 5; ++frame)
        m_Queue.Update();
    EXPECT_FALSE(held->IsDone());
    EXPECT_FALSE(later->IsDone());
    EXPECT_TRUE(Matching("integrate").empty());

    held->SetAllowSceneActivation(true);
    UpdateUntil([&] { return later->IsDone(); });
    EXPECT_EQ(Matching("integrate"), (std::vector<std::string>{"integrate held", "integrate later"}));
    // The completion callback runs before the cleanup, so the user data is still usable while the
    // callback runs.
    EXPECT_EQ(Matching("c"), (std::vector<std::string>{"completed", "cleanup"}));
    Object::Delete(target);
}

TEST_F(PreloadQueueTest, WaitingForAllOperationsCompletesHeldBackActivationsToo)
{
    RecordingOperation* held = Make("held");
    held->SetAllowSceneActivation(false);
    m_Queue.AddOperation(held);
    m_Queue.WaitForAllOperations();
    EXPECT_TRUE(held->IsDone());
    // Being done does not raise the progress by itself: this operation reports none, so it still
    // reads 0.
    EXPECT_FLOAT_EQ(held->GetProgress(), 0.0f);
}

// The urgent operation stands second, behind one that is held back. Completing it in order
// therefore means forcing the first through as well.
TEST_F(PreloadQueueTest, AnOperationThatMustCompleteNextFrameMakesTheFrameWaitForEverything)
{
    RecordingOperation* first = Make("first");
    RecordingOperation* urgent = Make("urgent");
    first->SetAllowSceneActivation(false);
    urgent->m_MustComplete = true;
    m_Queue.AddOperation(first);
    m_Queue.AddOperation(urgent);
    // One frame and no retry loop: Update itself has to wait for the loading thread here.
    m_Queue.Update();
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_FALSE(m_Queue.IsLoading());
}

TEST_F(PreloadQueueTest, TheThreadWaitsForTheIntegrationOfAnOperationThatAsksForIt)
{
    RecordingOperation* barrier = Make("barrier");
    RecordingOperation* next = Make("next");
    barrier->m_LetThreadGoOn = false;
    m_Queue.AddOperation(barrier);
    m_Queue.AddOperation(next);
    m_Queue.WaitForAllOperations();
    // Nothing is performed between the barrier's perform and its integration.
    const std::vector<std::string> events = m_Log.Events();
    // The whole log can be compared, across both threads, because the barrier leaves just one
    // possible order.
    const std::vector<std::string> expected = {"perform barrier", "integrate barrier", "perform next", "integrate next"};
    EXPECT_EQ(events, expected);
}

TEST_F(PreloadQueueTest, StoppingLeavesNeverTakenOperationsIncompleteAndRunsOnlyTheirCleanups)
{
    // The first operation keeps the thread waiting for its integration, which the frames
    // refuse, so the second is never taken.
    RecordingOperation* running = Make("running");
    RecordingOperation* pending = Make("pending");
    running->m_LetThreadGoOn = false;
    running->SetAllowSceneActivation(false);
    // The cleanup has to run even though the operation never completes; otherwise whatever the
    // user data owns would leak.
    pending->SetCompletionCallback(&RecordCompletion, nullptr, &m_Log, &RecordCleanup);
    m_Queue.AddOperation(running);
    m_Queue.AddOperation(pending);
    UpdateUntil([&] { return running->GetState() == PreloadOperation::kStatePerformed; });

    m_Queue.StopThread();
    EXPECT_FALSE(m_Queue.IsThreadRunning());
    // Stopping integrates what the thread waits for, held back or not.
    EXPECT_TRUE(running->IsDone());
    EXPECT_FALSE(pending->IsDone());
    // The queue gives up its reference to an operation it never took, leaving only the fixture's.
    EXPECT_EQ(pending->GetReferenceCount(), 1);
    EXPECT_EQ(Matching("perform"), (std::vector<std::string>{"perform running"}));
    EXPECT_EQ(Matching("c"), (std::vector<std::string>{"cleanup"}));
    EXPECT_FALSE(m_Queue.IsLoading());
}

// Stands for a batch load of the object store: it goes on until the store is told to abort,
// checking between objects. The bound only keeps a broken stop from hanging the test.
class LoadUntilAbortOperation : public PreloadOperation
{
public:
    explicit LoadUntilAbortOperation(MemoryLabel label) : PreloadOperation(label) {}

    void Perform() override
    {
        // Tells the test that the thread is inside Perform, so that the stop hits a load in flight
        // and not one still waiting in the queue.
        entered.store(true);
        const ObjectStore& store = GetObjectStore();
        // The bound comes to at least 20 seconds of sleeping.
        for (int check = 0; check < 20000 && !store.IsAborting(); ++check)
            Thread::SleepSeconds(0.001);
        // Reads the flag again after the loop: it is false if the bound ran out, and the abort
        // must stay in force until the load has seen it.
        sawAbort.store(store.IsAborting());
    }
    void IntegrateMainThread() override {}

    std::atomic<bool> entered{false};
    std::atomic<bool> sawAbort{false};
};

TEST_F(PreloadQueueTest, StoppingAbortsTheLoadInFlightAndReturnsOnceTheThreadHasEnded)
{
    // The store must exist before the operation is added, since Perform asks for it on the loading
    // thread.
    CreateObjectStore();
    // Not made through Make, so TearDown does not know it and the test releases it at its end.
    LoadUntilAbortOperation* loading = MORIX_NEW(LoadUntilAbortOperation, kMemDefault, kMemDefault);
    m_Queue.AddOperation(loading);
    UpdateUntil([&] { return loading->entered.load(); });

    m_Queue.StopThread();
    EXPECT_TRUE(loading->sawAbort.load()) << "the stop waited for the whole load";
    EXPECT_FALSE(m_Queue.IsThreadRunning());
    EXPECT_TRUE(loading->IsDone()) << "performed, so integrated on the way out";
    EXPECT_FALSE(GetObjectStore().IsAborting()) << "a later load runs in full";

    // Started again, the thread parks on an empty queue; stopping it wakes it and returns.
    RecordingOperation* later = Make("later");
    m_Queue.AddOperation(later);
    UpdateUntil([&] { return later->IsDone(); });
    // The thread outlives its last operation; running out of work does not end it.
    EXPECT_TRUE(m_Queue.IsThreadRunning());
    // The store is destroyed below, before TearDown runs, so the thread is stopped here and not
    // left to the fixture.
    m_Queue.StopThread();
    EXPECT_FALSE(m_Queue.IsThreadRunning());
    loading->Release();
    DestroyObjectStore();
}

// A clock the test moves: each completed operation takes 1.5 ms of it.
struct TestClock
{
    std::atomic<uint64_t> microseconds{1000000};
    // Static with a void pointer so it can be passed as a plain function, with the clock itself as
    // the user data.
    static uint64_t Read(void* userData) { return static_cast<TestClock*>(userData)->microseconds.load(); }
};

class ClockedOperation : public PreloadOperation
{
public:
    ClockedOperation(MemoryLabel label, TestClock& clock) : PreloadOperation(label), m_Clock(clock) {}
    void Perform() override {}
    // Only integration moves the clock. Performing costs nothing, so the time a frame measures
    // depends on its completions alone.
    void IntegrateMainThread() override { m_Clock.microseconds += 1500; }
    bool GetAllowSceneActivation() const override { return allow.load(); }
    std::atomic<bool> allow{false};

private:
    TestClock& m_Clock;
};

TEST(PreloadQueue, OneFrameCompletesOperationsUntilTheWholeMillisecondsSpentReachTheBudget)
{
    // With 1.5 ms each, the whole milliseconds spent after k operations are floor(1.5 k); the
    // frame stops once the budget less those is 0 or below (rounding to the nearest would
    // stop the 2 ms budget after one).
    const struct
    {
        int32_t priorityClass;
        // Class 0 has a budget of 2 ms: after one operation 1 whole ms is spent and 1 is left,
        // after two 3 are spent and the frame stops. Class 4 has 50 ms: 33 operations spend 49,
        // the 34th brings it to 51.
        int completed;
    } cases[] = {{0, 2}, {1, 3}, {2, 7}, {4, 34}, {-1, 3}, {3, 3}};
    for (const auto& c : cases)
    {
        // Declared before the queue and so destroyed after it, because the queue reads the clock
        // through this pointer.
        TestClock clock;
        PreloadQueue queue;
        queue.SetClock(&TestClock::Read, &clock);
        std::vector<ClockedOperation*> operations;
        // Forty is more than the largest expected count, 34, so the budget ends the frame and not
        // a lack of operations.
        for (int i = 0; i < 40; ++i)
        {
            operations.push_back(MORIX_NEW(ClockedOperation, kMemDefault, kMemDefault, clock));
            queue.AddOperation(operations.back());
        }
        // All performed first, held back by the one at the head.
        for (int frame = 0; frame < 5000 && operations.back()->GetState() != PreloadOperation::kStatePerformed; ++frame)
        {
            queue.Update();
            Thread::SleepSeconds(0.001);
        }
        ASSERT_EQ(operations.back()->GetState(), PreloadOperation::kStatePerformed);
        queue.SetBackgroundLoadingPriority(static_cast<Thread::PriorityClass>(c.priorityClass));
        // Released only once all are performed, so the single frame below is never short of
        // finished work.
        for (ClockedOperation* operation : operations)
            operation->allow = true;
        queue.Update();
        int completed = 0;
        for (ClockedOperation* operation : operations)
            completed += operation->IsDone() ? 1 : 0;
        EXPECT_EQ(completed, c.completed) << "priority class " << c.priorityClass;
        queue.SetBackgroundLoadingPriority(Thread::kBelowNormalPriority);
        // Completes what the budget left over, 38 of the 40 in the first case.
        queue.WaitForAllOperations();
        queue.StopThread();
        for (ClockedOperation* operation : operations)
            operation->Release();
    }
}

// Each integration pass runs the frame's texture uploads and, when it has work, the
// procedural-material system's main-thread step, told whether threads may be started.
std::vector<std::string> s_ServiceCalls;
// The lambdas capture nothing and reach the call list through static storage, which is why the
// list is shared and cleared at the start of the test.
const AsyncUploadServices kRecordingUploads = {[] { s_ServiceCalls.push_back("upload step"); }, nullptr, nullptr};
bool s_ProceduralWork = false;
const ProceduralMaterialServices kRecordingProcedural = {
    [] { return s_ProceduralWork; },
    [](bool forbidThreads) { s_ServiceCalls.push_back(forbidThreads ? "procedural step without threads" : "procedural step"); },
    nullptr,
};

TEST(PreloadQueue, IntegrationPassesRunTheUploadAndProceduralSteps)
{
    SetAsyncUploadServices(&kRecordingUploads);
    SetProceduralMaterialServices(&kRecordingProcedural);
    s_ServiceCalls.clear();
    PreloadQueue queue;
    s_ProceduralWork = false;
    // No procedural work yet, so this pass adds only the upload step. The second adds both steps,
    // and the third passes the thread ban on to the procedural step.
    queue.UpdateIntegration(PreloadQueue::kIntegrateNone, 4);
    s_ProceduralWork = true;
    queue.UpdateIntegration(PreloadQueue::kIntegrateNone, 4);
    queue.UpdateIntegration(PreloadQueue::kIntegrateDoNotStartThread, 4);
    EXPECT_EQ(s_ServiceCalls, (std::vector<std::string>{"upload step", "upload step", "procedural step", "upload step",
                                                        "procedural step without threads"}));
    // The tables are installed globally; left in place, they would go on recording calls made by
    // later tests.
    SetAsyncUploadServices(nullptr);
    SetProceduralMaterialServices(nullptr);
}

// Grows the loading thread's temporary stack, then reads the size the next operation finds.
class TemporaryStackOperation : public PreloadOperation
{
public:
    TemporaryStackOperation(MemoryLabel label, bool request) : PreloadOperation(label), m_Request(request) {}
    void Perform() override
    {
        if (m_Request)
            GetMemorySystem().SetTempAllocatorRequestedSize(2 * 1024 * 1024);
        // Read within the same Perform as the request, so a requesting operation sees the grown
        // size at once.
        sizeSeen = GetMemorySystem().GetTempAllocatorSize();
    }
    size_t sizeSeen = 0;

private:
    bool m_Request;
};

TEST(PreloadQueue, TheLoadingThreadGivesBackItsTemporaryStackAfterEachOperation)
{
    PreloadQueue queue;
    TemporaryStackOperation* first = MORIX_NEW(TemporaryStackOperation, kMemDefault, kMemDefault, true);
    TemporaryStackOperation* second = MORIX_NEW(TemporaryStackOperation, kMemDefault, kMemDefault, false);
    queue.AddOperation(first);
    // Neither operation sets a priority, so the tie keeps the requesting one first; the other way
    // round, the second size would prove nothing.
    queue.AddOperation(second);
    queue.WaitForAllOperations();
    EXPECT_EQ(first->sizeSeen, 2u * 1024u * 1024u);
    EXPECT_EQ(second->sizeSeen, PreloadQueue::kLoadingThreadTemporaryAllocatorSize);
    queue.StopThread();
    first->Release();
    second->Release();
}

TEST(PreloadQueue, BudgetFollowsTheLoadingPriority)
{
    // Classes 0, 1, 2 and 4 have their entries, while 3 and the out-of-range -1 and 7 get 4 ms,
    // the same as class 1.
    const int32_t budgets[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {-1, 4}, {7, 4}};
    for (const auto& entry : budgets)
        EXPECT_EQ(PreloadQueue::GetIntegrationBudget(entry[0]), entry[1]) << entry[0];
}

TEST(PreloadOperation, NegativePriorityIsRefusedWithItsErrorAndStoredAsZero)
{
    test::ExpectedLogRecords expected({"Priority can't be set to negative value"});
    EventLog log;
    // Starts at 3, so the 0 read later shows that a refused value replaces the old priority
    // instead of leaving it unchanged.
    RecordingOperation* operation = MORIX_NEW(RecordingOperation, kMemDefault, kMemDefault, log, "op", 3);
    EXPECT_EQ(operation->GetPriority(), 3);
    {
        test::LogCapture capture;
        operation->SetPriority(-5);
        EXPECT_TRUE(capture.Contains("Priority can't be set to negative value"));
    }
    EXPECT_EQ(operation->GetPriority(), 0);
    operation->Release();
    // Never queued, the operation has a single reference, so Release deletes it at once and the
    // log holds nothing but the deletion.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"deleted op"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
