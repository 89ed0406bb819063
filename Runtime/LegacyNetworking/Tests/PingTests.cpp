// Pings through the system's ping utility and through stand-in scripts, on the ping thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "Foundation/Threads/Thread.h"
#include "Runtime/LegacyNetworking/Ping.h"
#include "Runtime/Networking/Sockets/Tests/SocketTestPeer.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;
using Clock = std::chrono::steady_clock;

// Runs single pings to their end and checks the time they store, the text they log, how long they
// took and who frees them. RunPing starts PingThreadMain on a thread, joins it and copies the
// results into an Outcome before giving up its reference. The utility is either the system's own
// or a shell script that StandInUtility installs through the process-wide path, so such an object
// must outlive the pings meant for it. Each LogCapture is likewise set up before the ping whose
// messages it checks.
struct Outcome
{
    bool isDone;
    int32_t time;
    int64_t milliseconds;
};

// Runs one ping on a ping thread as the manager does (the thread holds the second reference),
// and waits for it to end.
Outcome RunPing(const std::string& address)
{
    Ping* ping = CreatePing(String(address.c_str()));
    // Taken before the thread starts: a quick ping could otherwise drop the only reference while
    // this function still needs the object.
    ping->Retain();
    Thread thread;
    thread.SetName("ping");
    const auto start = Clock::now();
    thread.Start(&PingThreadMain, ping);
    thread.Join(true);
    // Copied out now because the Release below may free the ping.
    Outcome outcome{ping->GetIsDone(), ping->GetTime(),
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()};
    // Two references before the start, one after the join: the thread gave up its own.
    EXPECT_EQ(ping->GetRefCount(), 1);
    ping->Release();
    return outcome;
}

TEST(Ping, LoopbackRepliesWithTheMinimumTime)
{
    if (access("/bin/ping", X_OK) != 0)
        GTEST_SKIP() << "no /bin/ping (iputils-ping)";
    LogCapture log;
    const Outcome outcome = RunPing("127.0.0.1");
    EXPECT_TRUE(outcome.isDone);
    // Loopback answers well under a millisecond: the minimum truncated is 0.
    EXPECT_EQ(outcome.time, 0);
    // The streamed text is evaluated only on failure, so Messages()[0] is not read from an empty
    // list.
    EXPECT_TRUE(log.Records().empty()) << log.Messages()[0];
}

TEST(Ping, RefusesTextsThatAreNotDottedAddresses)
{
    // An option, a shell command tail and an overlong run of digits are among the texts that must
    // never reach a command line.
    for (const std::string& text : {std::string("-f"), std::string("1.2.3.4; ls"), std::string(300, '1'), std::string("")})
    {
        LogCapture log;
        const Outcome outcome = RunPing(text);
        EXPECT_TRUE(outcome.isDone) << text;
        EXPECT_EQ(outcome.time, -1) << text;
        EXPECT_TRUE(log.Contains("is not an IPv4 address")) << text;
        EXPECT_LT(outcome.milliseconds, 400) << "refused before anything ran: " << text;
    }
}

// A stand-in for the utility, written as a shell script.
class StandInUtility
{
public:
    explicit StandInUtility(const std::string& body)
    {
        m_Path = m_Folder.Path() + "/ping";
        // The temporary stream closes at the end of this statement; Linux refuses to execute a
        // file still open for writing.
        std::ofstream(m_Path) << "#!/bin/sh\n" << body << "\n";
        chmod(m_Path.c_str(), 0755);
        SetPingUtilityPath(m_Path.c_str());
    }
    // The body runs before m_Folder is destroyed, so the path is withdrawn while the script's
    // folder still exists.
    ~StandInUtility() { SetPingUtilityPath(nullptr); }

private:
    TempFolder m_Folder;
    std::string m_Path;
};

TEST(Ping, StandInUtilitiesEndEveryWay)
{
    const struct
    {
        const char* name;
        // The arguments row exits with 1 because a failing run's output is logged, which lets the
        // test read what the script was given.
        const char* script;
        // The minimum is truncated, not rounded: 12.875 gives 12. Every failure gives -1.
        int32_t time;
        // Start of the one message expected; null means that nothing may be logged.
        const char* logged;
        int64_t atLeastMs;
        // For the silent row this is 7000 ms when kBuildSlowdown is 1, and the lower bound of 5500
        // shows that the ping did wait.
        int64_t atMostMs;
    } rows[] = {
        {"a summary", "echo 'rtt min/avg/max/mdev = 12.875/20.1/30.0/1.0 ms'", 12, nullptr, 0, 2000},
        {"no number after the sign", "echo 'rtt min/avg/max/mdev = abc'", -1, "Error parsing ping output!\nrtt min/avg/max/mdev = abc", 0,
         2000},
        {"no sign", "echo 'PING'", -1, "Error parsing ping output!\nPING", 0, 2000},
        {"arguments", "echo \"args = $1 $2 $3 $#\"; exit 1", -1, "args = -qnc 1 10.0.0.1 3", 0, 2000},
        {"exit 1", "echo 'unreachable'; exit 1", -1, "unreachable", 0, 2000},
        {"silent for 7 s", "sleep 7", -1, "Ping: '10.0.0.1' gave no answer", 5500, 6500 + 500 * kBuildSlowdown},
    };
    for (const auto& row : rows)
    {
        StandInUtility utility(row.script);
        LogCapture log;
        const Outcome outcome = RunPing("10.0.0.1");
        EXPECT_TRUE(outcome.isDone) << row.name;
        EXPECT_EQ(outcome.time, row.time) << row.name;
        EXPECT_GE(outcome.milliseconds, row.atLeastMs) << row.name;
        EXPECT_LE(outcome.milliseconds, row.atMostMs) << row.name;
        const std::vector<std::string> messages = log.Messages();
        if (row.logged == nullptr)
            EXPECT_TRUE(messages.empty()) << row.name;
        else
        {
            // Stops the test here, since the next line indexes the first message.
            ASSERT_EQ(messages.size(), 1u) << row.name;
            EXPECT_EQ(messages[0].rfind(row.logged, 0), 0u) << row.name << ": " << messages[0];
        }
    }
    // A descriptor the player holds open (no close-on-exec) must not reach the utility.
    const int held = dup(0);
    {
        // $$ is the script's own process, so the test looks for the descriptor's number among
        // those the script inherited.
        StandInUtility leak("test -e /proc/$$/fd/" + std::to_string(held) + " && echo leaked || echo closed; exit 1");
        LogCapture log;
        EXPECT_EQ(RunPing("10.0.0.1").time, -1);
        EXPECT_TRUE(log.Contains("closed")) << log.Messages()[0];
    }
    close(held);
    // Its script never runs, as the next line replaces the path; the object is here for its
    // destructor, which resets the path at the end.
    StandInUtility missing("exit 0");
    SetPingUtilityPath("/nonexistent/ping");
    LogCapture log;
    EXPECT_EQ(RunPing("10.0.0.1").time, -1);
    EXPECT_TRUE(log.Contains("Error spawning child process '/nonexistent/ping'! (No such file or directory, 2)"));
}

TEST(Ping, SilentAddressEndsWithinTheBound)
{
    if (access("/bin/ping", X_OK) != 0)
        GTEST_SKIP() << "no /bin/ping (iputils-ping)";
    // A namespace whose kernel ignores echo requests: the utility waits and is killed.
    const std::string answer = RunInNetworkNamespace([]() {
        std::ofstream ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
        ignore << "1\n";
        ignore.close();
        // The stream is checked after close, when a buffered write that failed has shown up.
        if (!RunCommand("ip link set lo up") || !ignore)
            return std::string("skip: cannot make loopback ignore echo requests");
        LogCapture log;
        const Outcome outcome = RunPing("127.0.0.1");
        return std::to_string(outcome.isDone) + " " + std::to_string(outcome.time) + " " +
               std::to_string(outcome.milliseconds <= 6500 + 500 * kBuildSlowdown) + " " +
               std::to_string(log.Records().size() == 1 && log.Contains("127.0.0.1"));
    });
    if (answer.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << answer;
    // Done, no time, within the time bound, and exactly one log record, which names the address.
    EXPECT_EQ(answer, "1 -1 1 1");
}

TEST(Ping, ScriptReferenceReleasedWhileRunningIsFreedByTheThread)
{
    StandInUtility utility("sleep 1; echo 'rtt min/avg/max/mdev = 3.5/4/5/0 ms'");
    // Counted before the ping is created, so an equal count at the end means it was freed.
    const int64_t before = LiveAllocationCountOfLabel(kMemNetwork);
    Ping* ping = CreatePing(String("10.0.0.1"));
    ping->Retain();
    Thread thread;
    thread.Start(&PingThreadMain, ping);
    // The scripting object goes while the utility runs.
    ping->Release();
    // From here the ping may be gone, so only the allocation count is examined.
    thread.Join(true);
    EXPECT_EQ(LiveAllocationCountOfLabel(kMemNetwork), before);
}
} // namespace MORIX_TEST_LOCAL
