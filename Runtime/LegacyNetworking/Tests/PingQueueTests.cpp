// The ping queue: pings queued together run one at a time in creation order, each with its own
// answer; the queue's references keep pings alive their scripting objects let go of, and the
// queue's end and the quit step leave nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/LegacyNetworking/Ping.h"
#include "Runtime/LegacyNetworking/PingQueue.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;
using Clock = std::chrono::steady_clock;

// A stand-in utility that notes the start and end of each run in a journal and answers a
// minimum of 10 plus the address's last number.
class JournalUtility
{
public:
    JournalUtility()
    {
        m_Journal = m_Folder.Path() + "/journal";
        m_Path = m_Folder.Path() + "/ping";
        std::ofstream(m_Path) << "#!/bin/sh\n"
                              << "echo \"start $3\" >> '" << m_Journal << "'\n"
                              << "sleep 0.2\n"
                              << "echo \"end $3\" >> '" << m_Journal << "'\n"
                              << "last=${3##*.}\n"
                              << "echo \"rtt min/avg/max/mdev = $((last + 10)).5/90/99/1 ms\"\n";
        chmod(m_Path.c_str(), 0755);
        SetPingUtilityPath(m_Path.c_str());
    }
    ~JournalUtility() { SetPingUtilityPath(nullptr); }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_Journal);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    TempFolder m_Folder;
    std::string m_Journal;
    std::string m_Path;
};

// Runs frames (the queue's frame step every 10 ms) until every ping is done or the wait ends.
bool RunFramesUntilDone(const std::vector<Ping*>& pings, void (*frame)())
{
    const auto deadline = Clock::now() + std::chrono::seconds(30) * kBuildSlowdown;
    while (Clock::now() < deadline)
    {
        bool all = true;
        for (Ping* ping : pings)
            all = all && ping->GetIsDone();
        if (all)
            return true;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(PingQueue, PingsQueuedInOneFrameRunOneAfterAnotherInCreationOrder)
{
    JournalUtility utility;
    LogCapture log;
    PingQueue& queue = GetNetworkPingQueue();
    std::vector<Ping*> pings;
    for (const char* address : {"10.0.0.3", "10.0.0.1", "10.0.0.2"})
    {
        pings.push_back(CreatePing(String(address)));
        queue.QueuePing(pings.back());
    }
    // The first started at once; the others wait, each with the queue's reference.
    EXPECT_TRUE(queue.IsPingRunning());
    EXPECT_EQ(queue.GetQueuedCount(), 2u);
    EXPECT_EQ(pings[1]->GetRefCount(), 2);
    EXPECT_EQ(pings[2]->GetRefCount(), 2);

    ASSERT_TRUE(RunFramesUntilDone(pings, &UpdateLegacyNetworkFrame));
    LegacyNetworkOnApplicationQuit();
    EXPECT_FALSE(queue.IsPingRunning());
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
    const std::vector<std::string> expected = {"start 10.0.0.3", "end 10.0.0.3",   "start 10.0.0.1",
                                               "end 10.0.0.1",   "start 10.0.0.2", "end 10.0.0.2"};
    EXPECT_EQ(utility.Lines(), expected);
    const int32_t times[] = {13, 11, 12};
    for (size_t i = 0; i < pings.size(); ++i)
    {
        EXPECT_EQ(pings[i]->GetTime(), times[i]) << i;
        // Only the scripting object's reference is left.
        EXPECT_EQ(pings[i]->GetRefCount(), 1) << i;
        pings[i]->Release();
    }
    EXPECT_TRUE(log.Records().empty()) << log.Messages()[0];
}

// A ping made after the one running ended but before the frame that starts the waiting one goes
// behind the waiting one.
TEST(PingQueue, APingMadeWhileOthersWaitGoesBehindThemThoughTheThreadIsIdle)
{
    JournalUtility utility;
    PingQueue queue;
    Ping* first = CreatePing(String("10.0.0.1"));
    Ping* second = CreatePing(String("10.0.0.2"));
    queue.QueuePing(first);
    queue.QueuePing(second);
    queue.JoinPingThread();
    ASSERT_TRUE(first->GetIsDone());
    EXPECT_FALSE(queue.IsPingRunning());
    Ping* third = CreatePing(String("10.0.0.3"));
    queue.QueuePing(third);
    EXPECT_EQ(queue.GetQueuedCount(), 2u);
    EXPECT_FALSE(queue.IsPingRunning());
    for (int frame = 0; frame < 2; ++frame)
    {
        queue.StartNextQueuedPing();
        queue.JoinPingThread();
    }
    EXPECT_EQ(utility.Lines(), (std::vector<std::string>{"start 10.0.0.1", "end 10.0.0.1", "start 10.0.0.2", "end 10.0.0.2",
                                                         "start 10.0.0.3", "end 10.0.0.3"}));
    for (Ping* ping : {first, second, third})
    {
        EXPECT_TRUE(ping->GetIsDone());
        ping->Release();
    }
}

TEST(PingQueue, PingsWhoseScriptingObjectsWentStillRunAndAreFreed)
{
    JournalUtility utility;
    const int64_t before = LiveAllocationCountOfLabel(kMemNetwork);
    {
        PingQueue queue;
        for (const char* address : {"10.0.0.1", "10.0.0.2"})
        {
            Ping* ping = CreatePing(String(address));
            queue.QueuePing(ping);
            // The scripting object goes at once: the queue's reference carries the ping.
            ping->Release();
        }
        const auto deadline = Clock::now() + std::chrono::seconds(30) * kBuildSlowdown;
        while ((queue.IsPingRunning() || queue.GetQueuedCount() != 0) && Clock::now() < deadline)
        {
            queue.StartNextQueuedPing();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(queue.GetQueuedCount(), 0u);
        queue.JoinPingThread();
    }
    EXPECT_EQ(utility.Lines(), (std::vector<std::string>{"start 10.0.0.1", "end 10.0.0.1", "start 10.0.0.2", "end 10.0.0.2"}));
    EXPECT_EQ(LiveAllocationCountOfLabel(kMemNetwork), before);
}

TEST(PingQueue, TheQueuesEndReleasesWaitingPingsWithoutRunningThem)
{
    JournalUtility utility;
    const int64_t before = LiveAllocationCountOfLabel(kMemNetwork);
    Ping* kept = CreatePing(String("10.0.0.2"));
    {
        PingQueue queue;
        Ping* running = CreatePing(String("10.0.0.1"));
        queue.QueuePing(running);
        running->Release();
        queue.QueuePing(kept);
        Ping* dropped = CreatePing(String("10.0.0.3"));
        queue.QueuePing(dropped);
        dropped->Release();
        EXPECT_EQ(queue.GetQueuedCount(), 2u);
        // No frame step runs: the queue goes with two pings waiting.
    }
    EXPECT_EQ(utility.Lines(), (std::vector<std::string>{"start 10.0.0.1", "end 10.0.0.1"}));
    // The waiting ping whose script still holds it is back to one reference and never ran.
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_FALSE(kept->GetIsDone());
    EXPECT_EQ(kept->GetTime(), -1);
    kept->Release();
    EXPECT_EQ(LiveAllocationCountOfLabel(kMemNetwork), before);
}

TEST(PingQueue, QueueingNothingLogsAndDoesNothing)
{
    PingQueue queue;
    LogCapture log;
    queue.QueuePing(nullptr);
    EXPECT_TRUE(log.Contains("QueuePing: no ping"));
    EXPECT_FALSE(queue.IsPingRunning());
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
