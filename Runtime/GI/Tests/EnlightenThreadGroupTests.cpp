// The engine's thread group for the GI kit on real threads: the workers' names and set-up lines,
// phases drained through the kit's task step (each task once, task pointers cleared), the quit
// path that never signals done, restarts, and a failing semaphore wait that is logged and does
// not lose the phase.
#include "Runtime/GI/Enlighten/EnlightenThreadGroup.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// How many threads of this process carry the name.
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    DIR* folder = opendir("/proc/self/task");
    if (folder == nullptr)
        return -1;
    while (dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    closedir(folder);
    return count;
}

// A source of plain tasks for the kit's task step: a kit update manager whose own command
// thread stays idle, and whose worker's phase the test fills.
class TaskSource
{
public:
    TaskSource() : m_Manager(Enlighten::UpdateManagerProperties(), nullptr) {}

    // A phase of count tasks, each counting its runs.
    void Begin(int32_t count)
    {
        m_Runs = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            m_Runs[i].store(0);
        m_Manager.GetWorker()->BeginPlainPhase(count, &Run, this);
    }
    std::vector<Enlighten::TaskProcessor> Processors(int32_t threads)
    {
        std::vector<Enlighten::TaskProcessor> processors;
        for (int32_t i = 0; i < threads; ++i)
            processors.push_back({m_Manager.GetWorker(), nullptr, i});
        return processors;
    }
    int RunsOf(int32_t task) const { return m_Runs[task].load(); }

private:
    static void Run(int32_t index, void* user) { static_cast<TaskSource*>(user)->m_Runs[index].fetch_add(1); }

    Enlighten::MultithreadCpuUpdateManager m_Manager;
    std::unique_ptr<std::atomic<int>[]> m_Runs;
};

struct GroupDeleter
{
    void operator()(EnlightenThreadGroup* group) const { group->Release(); }
};
using GroupPointer = std::unique_ptr<EnlightenThreadGroup, GroupDeleter>;

std::string HexId(const Thread* thread)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(thread->GetPlatformThread().handle));
    return text;
}

TEST(EnlightenThreadGroup, AGroupOfOneStartsOneNamedWorkerAndLogsBothLines)
{
    test::ConsoleCapture console(true);
    GroupPointer group(CreateEnlightenThreadGroup(1));
    EXPECT_EQ(group->GetNumThreads(), 1);
    EXPECT_TRUE(group->GetThreads().empty()) << "no thread before Start";
    group->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return console.Text().find("priority") != std::string::npos; }));
    ASSERT_EQ(group->GetThreads().size(), 1u);
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 1);
    EXPECT_EQ(console.Text(),
              "Setting up 1 worker threads for Enlighten.\n  Thread -> id: " + HexId(group->GetThreads()[0]) + " -> priority: 1 \n");
    group->Stop();
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 0);
}

TEST(EnlightenThreadGroup, EveryTaskOfEachPhaseRunsOnceAndTheTaskPointersAreClearedAfter)
{
    test::ConsoleCapture console(true);
    TaskSource source;
    GroupPointer group(CreateEnlightenThreadGroup(4));
    group->Start();
    std::vector<Enlighten::TaskProcessor> processors = source.Processors(4);
    // Several phases in a row: the start semaphores are reset between them, and a phase with
    // no task still has every worker answer once.
    for (int32_t count : {100, 0, 7, 100})
    {
        source.Begin(count);
        group->Execute(processors.data(), "phase");
        for (int32_t task = 0; task < count; ++task)
            ASSERT_EQ(source.RunsOf(task), 1) << count << " tasks, task " << task;
        for (const EnlightenWorkerData* worker : group->GetWorkers())
            EXPECT_EQ(worker->task, nullptr);
    }
    group->Stop();
}

TEST(EnlightenThreadGroup, StopWakesTheWaitingWorkersJoinsThemAndKeepsTheSlots)
{
    test::ConsoleCapture console(true);
    GroupPointer group(CreateEnlightenThreadGroup(3));
    group->Stop(); // never started: nothing
    EXPECT_TRUE(group->GetThreads().empty());
    group->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return ThreadsNamed("EnlightenWorker") == 3; }));
    group->Stop();
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 0);
    ASSERT_EQ(group->GetThreads().size(), 3u);
    ASSERT_EQ(group->GetWorkers().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(group->GetThreads()[i], nullptr);
        EXPECT_EQ(group->GetWorkers()[i], nullptr);
    }
}

TEST(EnlightenThreadGroup, AQuittingWorkerReturnsWithoutSignallingDone)
{
    test::ConsoleCapture console(true);
    Thread thread;
    EnlightenWorkerData worker;
    worker.thread = &thread;
    // As the group starts its workers: the class set by the owner first.
    thread.ChangePriority(Thread::kBelowNormalPriority);
    thread.Start(&EnlightenWorkerMain, &worker);
    ASSERT_TRUE(test::WaitUntil([&] { return console.Text().find("priority") != std::string::npos; }));
    thread.RequestQuit();
    worker.start.Signal();
    thread.Join();
    EXPECT_EQ(thread.GetResult(), nullptr);
    EXPECT_FALSE(worker.done.WaitForSignalWithin(0.0));
}

TEST(EnlightenThreadGroup, StartingTwiceJoinsTheFirstWorkersBeforeMakingNewOnes)
{
    test::ConsoleCapture console(true);
    TaskSource source;
    GroupPointer group(CreateEnlightenThreadGroup(2));
    group->Start();
    group->Start();
    ASSERT_TRUE(test::WaitUntil([&] { return ThreadsNamed("EnlightenWorker") == 2; }));
    std::vector<Enlighten::TaskProcessor> processors = source.Processors(2);
    source.Begin(20);
    group->Execute(processors.data(), "phase");
    for (int32_t task = 0; task < 20; ++task)
        EXPECT_EQ(source.RunsOf(task), 1) << task;
    group->Stop();
    const std::string text = console.Text();
    const std::string line = "Setting up 2 worker threads for Enlighten.\n";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(line, first + 1), std::string::npos);
    EXPECT_EQ(ThreadsNamed("EnlightenWorker"), 0);
}

// The wait fails once, and only on the thread that runs Execute.
std::atomic<int> s_FailuresLeft{0};
pthread_t s_FailingThread;

int FailOnceOnTheCallingThread(sem_t* semaphore)
{
    if (pthread_equal(pthread_self(), s_FailingThread) && s_FailuresLeft.fetch_sub(1) > 0)
    {
        errno = EINVAL;
        return -1;
    }
    return sem_wait(semaphore);
}

TEST(EnlightenThreadGroup, AFailedWaitForAWorkerIsLoggedAndThePhaseStillRunsWhole)
{
    test::ConsoleCapture console(true);
    test::LogCapture log;
    TaskSource source;
    GroupPointer group(CreateEnlightenThreadGroup(2));
    group->Start();
    std::vector<Enlighten::TaskProcessor> processors = source.Processors(2);
    source.Begin(50);
    s_FailingThread = pthread_self();
    s_FailuresLeft.store(1);
    SetSemaphoreWaitFunctionForTesting(&FailOnceOnTheCallingThread);
    group->Execute(processors.data(), "phase");
    SetSemaphoreWaitFunctionForTesting(nullptr);
    EXPECT_TRUE(log.Contains("Failed to wait on a semaphore ("));
    // Execute moved on past the failed wait (the first worker's); that worker still drains the
    // phase with the other and then answers, which the test waits for itself.
    group->GetWorkers()[0]->done.WaitForSignal();
    for (int32_t task = 0; task < 50; ++task)
        EXPECT_EQ(source.RunsOf(task), 1) << task;
    for (const EnlightenWorkerData* worker : group->GetWorkers())
        EXPECT_EQ(worker->task, nullptr);
    group->Stop();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
