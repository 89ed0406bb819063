#include "Foundation/Platform/TerminationDeadline.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};
// An alarm taken this much later than its deadline was held up with the whole process (a stalled
// machine, a stopped process): the main thread had no time either, and gets its deadline again.
constexpr int64_t kHeldUpNanoseconds = 2000000000;

// Written on the main thread before the handlers are installed, read by them.
struct sigaction s_Previous[NSIG];
unsigned s_Seconds = kTerminationDeadlineSeconds;
bool s_Installed = false;
// The signal whose deadline runs, 0 when none, and when its deadline was set.
std::atomic<int> s_Pending{0};
std::atomic<int64_t> s_ArmedAt{0};

int64_t DeadlineClockNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Arm()
{
    s_ArmedAt.store(DeadlineClockNanoseconds());
    alarm(s_Seconds);
}

void WriteText(int descriptor, const char* text)
{
    size_t count = std::strlen(text);
    while (count > 0)
    {
        const ssize_t written = write(descriptor, text, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        count -= size_t(written);
    }
}

// Decimal digits of a small number into text (room for 11 characters).
char* Decimal(char* text, unsigned value)
{
    char digits[12];
    int count = 0;
    do
    {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 11);
    while (count > 0)
        *text++ = digits[--count];
    *text = '\0';
    return text;
}

void OnDeadline(int)
{
    const int signalNumber = s_Pending.load();
    if (signalNumber == 0)
        return;
    const int64_t late = DeadlineClockNanoseconds() - s_ArmedAt.load() - int64_t(s_Seconds) * 1000000000;
    if (late > kHeldUpNanoseconds)
    {
        Arm();
        return;
    }
    char number[12], seconds[12];
    Decimal(number, unsigned(signalNumber));
    Decimal(seconds, s_Seconds);
    const int descriptor = GetLogOutputDescriptor();
    WriteText(descriptor, "The main thread did not take the termination request (signal ");
    WriteText(descriptor, number);
    WriteText(descriptor, signalNumber == SIGINT ? ", SIGINT) within " : ", SIGTERM) within ");
    WriteText(descriptor, seconds);
    WriteText(descriptor, " seconds: ending the process\n");
    // The signal's default action ends the process: whichever thread takes it, and this one
    // once it lets the signal in.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    kill(getpid(), signalNumber);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    // Not reached unless every thread keeps the signal out.
    _exit(128 + signalNumber);
}

void OnTerminationSignal(int signalNumber, siginfo_t* information, void* context);

void InstallOwnHandler(int signalNumber)
{
    struct sigaction action = {};
    action.sa_sigaction = &OnTerminationSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void OnTerminationSignal(int signalNumber, siginfo_t* information, void* context)
{
    const int savedErrno = errno;
    if (signalNumber > 0 && signalNumber < NSIG)
    {
        const struct sigaction& previous = s_Previous[signalNumber];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
            previous.sa_sigaction(signalNumber, information, context);
        else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
            previous.sa_handler(signalNumber);
        // The window layer's handler puts itself back in place of whatever ran it.
        InstallOwnHandler(signalNumber);
    }
    int idle = 0;
    if (s_Pending.compare_exchange_strong(idle, signalNumber))
        Arm();
    errno = savedErrno;
}
} // namespace

void InstallTerminationDeadline(unsigned seconds)
{
    if (s_Installed)
        return;
    s_Installed = true;
    s_Seconds = seconds == 0 ? 1 : seconds;
    struct sigaction deadline = {};
    deadline.sa_handler = &OnDeadline;
    sigfillset(&deadline.sa_mask);
    sigaction(SIGALRM, &deadline, nullptr);
    for (int signalNumber : kTerminationSignals)
    {
        struct sigaction current = {};
        if (sigaction(signalNumber, nullptr, &current) != 0)
            continue;
        const bool handled = (current.sa_flags & SA_SIGINFO) != 0 ? current.sa_sigaction != nullptr
                                                                  : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
        // A default action ends the process by itself; an ignored signal stays ignored.
        if (!handled)
            continue;
        s_Previous[signalNumber] = current;
        InstallOwnHandler(signalNumber);
    }
}

void AcknowledgeTerminationRequest()
{
    if (s_Pending.load() == 0)
        return;
    alarm(0);
    s_Pending.store(0);
}

bool IsTerminationRequestPending() { return s_Pending.load() != 0; }
} // namespace morix
