// The termination deadline in child processes (death tests): a stand-in for the window layer's
// handler that, like SDL's, puts itself back with signal() and only records the request; the
// child's main thread then never takes it, or takes it at once.
#include "Foundation/Platform/TerminationDeadline.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace morix
{
namespace
{
std::atomic<int> s_Requests{0};

void RecordQuitRequest(int signalNumber)
{
    signal(signalNumber, &RecordQuitRequest);
    static constexpr char kText[] = "quit requested\n";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    s_Requests.fetch_add(1);
}

[[noreturn]] void StayBusy()
{
    for (;;)
    {
        const timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// The child's log output is the standard error, where the death test looks.
void StartChild()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    signal(SIGTERM, &RecordQuitRequest);
    signal(SIGINT, &RecordQuitRequest);
    InstallTerminationDeadline(1);
}
} // namespace

// The request still reaches the handler installed before, and a main thread that never takes it
// ends by the signal one second later, with the line said.
TEST(TerminationDeadline, ABusyMainThreadEndsByTheSignalAfterTheDeadline)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signalNumber : {SIGTERM, SIGINT})
    {
        const char* expected =
            signalNumber == SIGTERM
                ? "quit requested\nThe main thread did not take the termination request \\(signal 15, SIGTERM\\) within 1 seconds: ending "
                  "the process\n"
                : "quit requested\nThe main thread did not take the termination request \\(signal 2, SIGINT\\) within 1 seconds: ending "
                  "the process\n";
        EXPECT_EXIT(
            {
                StartChild();
                kill(getpid(), signalNumber);
                StayBusy();
            },
            testing::KilledBySignal(signalNumber), expected);
    }
}

// A request the main loop takes cancels the deadline, also after the handler before put itself
// back; the next request has a deadline of its own.
TEST(TerminationDeadline, ATakenRequestCancelsItsDeadlineAndTheNextOneHasItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartChild();
            for (int i = 0; i < 3; ++i)
            {
                kill(getpid(), SIGTERM);
                while (s_Requests.load() <= i)
                    ;
                if (!IsTerminationRequestPending())
                    _exit(3);
                AcknowledgeTerminationRequest();
            }
            sleep(2);
            if (s_Requests.load() != 3 || IsTerminationRequestPending())
                _exit(4);
            kill(getpid(), SIGTERM);
            StayBusy();
        },
        testing::KilledBySignal(SIGTERM), "(quit requested\n){4}The main thread did not take the termination request");
}

// The alarm held up past its deadline with the whole process (here: kept out for 4 seconds, 3
// past the deadline of 1) gives the main thread its deadline again, in which it takes the
// request; a held-up alarm without a taken request ends the process a deadline later.
TEST(TerminationDeadline, AnAlarmHeldUpWithTheProcessStartsTheDeadlineAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto holdUpTheAlarm = [] {
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
        StartChild();
        kill(getpid(), SIGTERM);
        sleep(4);
        pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    };
    EXPECT_EXIT(
        {
            holdUpTheAlarm();
            if (!IsTerminationRequestPending())
                _exit(3);
            AcknowledgeTerminationRequest();
            sleep(2);
            _exit(0);
        },
        testing::ExitedWithCode(0), "^quit requested\n$");
    EXPECT_EXIT(
        {
            holdUpTheAlarm();
            StayBusy();
        },
        testing::KilledBySignal(SIGTERM), "^quit requested\nThe main thread did not take the termination request");
}

// Without a handler of the window layer the signals keep their own actions.
TEST(TerminationDeadline, ASignalWithoutAHandlerKeepsItsAction)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_IGN);
            InstallTerminationDeadline(1);
            kill(getpid(), SIGINT);
            sleep(2);
            kill(getpid(), SIGTERM);
            StayBusy();
        },
        testing::KilledBySignal(SIGTERM), "^$");
}
} // namespace morix
