#include "Runtime/Foundation/Platform/CrashSignalHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "Runtime/Foundation/Logging/LogOutput.h"

// The address and thread sanitizers bring heaps of their own in place of glibc's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORIX_CRASH_TESTS_ON_A_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORIX_CRASH_TESTS_ON_A_SANITIZER_HEAP 1
#endif
#endif
#if defined(MORIX_CRASH_TESTS_ON_A_SANITIZER_HEAP)
// The sanitizers' common interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace morix::test
{
// A real fault in a function of its own, which the trace must name first. UBSan would end a
// plain null write with status 1 before the fault: this function is left out of its checks.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNullPointer(volatile int* target)
{
    *target = 1;
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void RaiseFromHere(int signalNumber)
{
    raise(signalNumber);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void AbortFromHere(int) { std::abort(); }

// An abort while the heap cannot serve the aborting thread, as after a fault inside malloc:
// any allocation the report made would never return.
#if defined(MORIX_CRASH_TESTS_ON_A_SANITIZER_HEAP)
// The sanitizer's allocator: every allocation stalls in its hook once this is set.
std::atomic<bool> s_HeapStalls{false};

void StallWhileArmed(const volatile void*, size_t)
{
    while (s_HeapStalls.load())
        pause();
}

void IgnoreFree(const volatile void*) {}

__attribute__((noinline)) void AbortInsideTheHeap(int)
{
    // The sanitizer takes the two hooks together or neither.
    if (__sanitizer_install_malloc_and_free_hooks(&StallWhileArmed, &IgnoreFree) == 0)
        _exit(97);
    s_HeapStalls.store(true);
    std::abort();
}
#else
// glibc's allocator: a block whose neighbour's size word is damaged, given back. glibc finds
// the damage with the thread's arena locked and aborts ("free(): invalid next size"), keeping
// the lock; with the per-thread cache off (the death test's environment) every allocation needs
// that lock.
__attribute__((noinline)) void AbortInsideTheHeap(int)
{
    // Two neighbours in the calling thread's arena.
    char* block = static_cast<char*>(std::malloc(4000));
    char* next = static_cast<char*>(std::malloc(4000));
    // The compiler loses track of both blocks (it would drop the pair it sees unused, and the
    // size word before the second one is the allocator's).
    asm volatile("" : "+r"(block), "+r"(next) : : "memory");
    reinterpret_cast<size_t*>(next)[-1] = 0;
    std::free(block);
    // Not a tail call: the frame stays in the trace.
    asm volatile("" ::: "memory");
}
#endif

namespace MORIX_TEST_LOCAL
{
volatile int* volatile s_Null = nullptr;

// The log output is the standard output; the death test reads the error output. A player
// has written to its log before anything faults (its first write sets up the stream). Kept out
// of line: the trace names it as the faulting function's caller at every optimisation level.
__attribute__((noinline)) void CrashWith(int signalNumber)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    LogPrintf("about to fault\n");
    InstallCrashSignalHandlers();
    if (signalNumber == SIGSEGV)
        WriteThroughNullPointer(s_Null);
    RaiseFromHere(signalNumber);
}

TEST(CrashSignalHandler, NullWriteNamesTheFaultingFunctionFirstAndAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CrashWith(SIGSEGV), testing::KilledBySignal(SIGABRT),
                // (A sanitizer may warn once about the report's own stack before the first line;
                // the caller sits in this file's own namespace, whose name the build chooses.)
                "about to fault\n(.*\n)?Receiving unhandled NULL exception\n"
                "#0  0x[0-9a-f]{14} in morix::test::WriteThroughNullPointer\\(int volatile\\*\\)\n"
                "#1  0x[0-9a-f]{14} in morix::test::[a-z_0-9]+::CrashWith\\(int\\)\n");
}

TEST(CrashSignalHandler, RaisedSignalsReachTheHandlerWithTheRaisingFunctionInTheTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signalNumber : {SIGBUS, SIGFPE, SIGILL})
        EXPECT_EXIT(CrashWith(signalNumber), testing::KilledBySignal(SIGABRT),
                    "Receiving unhandled NULL exception\n#0  0x[^\n]*\n(#[0-9]+ +0x[0-9a-f]+ in [^\n]*\n)*"
                    "#[0-9] +0x[0-9a-f]+ in morix::test::RaiseFromHere\\(int\\)\n")
            << signalNumber;
}

TEST(CrashSignalHandler, FrameNumbersAreLeftAlignedInThreeCharacters)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            PrintNativeStackTrace();
            std::fflush(stdout);
            _exit(0);
        },
        testing::ExitedWithCode(0), "#0  0x[0-9a-f]+ in [^\n]+\n#1  0x");
}

TEST(CrashSignalHandler, RestoredDefaultEndsTheProcessBySignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCrashSignalHandlers();
            RestoreDefaultSignalAction(SIGFPE);
            raise(SIGFPE);
        },
        testing::KilledBySignal(SIGFPE), "");
}
// How a probe thread ends the process.
enum class Fault
{
    NullWrite,
    Raise,
    Abort,
    AbortInsideTheHeap,
};

// Ends a death test's child that nothing else ends (a report without its watchdog would hang
// the test program for good): status 99 after a minute.
void StartBackstop()
{
    std::thread([] {
        sleep(60);
        _exit(99);
    }).detach();
}

// The handlers installed, then the fault on a thread named "CrashProbe" (the main thread only
// waits for it).
__attribute__((noinline)) void FaultOnProbeThread(Fault fault, int signalNumber)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    LogPrintf("about to fault\n");
    InstallCrashSignalHandlers();
    StartBackstop();
    std::thread([fault, signalNumber] {
        pthread_setname_np(pthread_self(), "CrashProbe");
        switch (fault)
        {
            case Fault::NullWrite: WriteThroughNullPointer(s_Null); break;
            case Fault::Raise: RaiseFromHere(signalNumber); break;
            case Fault::Abort: AbortFromHere(signalNumber); break;
            case Fault::AbortInsideTheHeap: AbortInsideTheHeap(signalNumber); break;
        }
    }).join();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A matcher of the whole report (after what the C library may say first): the signal line
// naming the signal and the probe thread, the heading, frames from #0 with the given function
// among them and the thread's start beyond it (at least the C++ runtime's thread entry and the
// C library's), one report and no watchdog.
testing::Matcher<const std::string&> OneWholeReport(const std::string& signalLine, const std::string& frame)
{
    return testing::AllOf(
        testing::ContainsRegex("about to fault\n(.*\n)?" + signalLine +
                               " on thread \"CrashProbe\" \\([0-9]+\\)\n(.*\n)?"
                               "Receiving unhandled NULL exception\n#0  0x[0-9a-f]{14} in ([^\n]*\n#[0-9]+ +0x[0-9a-f]+ in )*" +
                               frame + "\n(#[0-9]+ +0x[0-9a-f]+ in [^\n]*\n){2,}"),
        testing::Truly([](const std::string& text) { return CountOf(text, "Receiving unhandled NULL exception") == 1; }),
        testing::Not(testing::HasSubstr("did not end")));
}

// Every fatal signal, on a thread that is not the main one, gives one whole report that names
// the signal and the thread, then ends the process by SIGABRT. The addresses of kernel-sent
// faults are named; raised signals have none.
TEST(CrashSignalHandler, EveryFatalSignalOnAnyThreadGivesOneWholeReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        Fault fault;
        int signalNumber;
        const char* signalLine;
        const char* frame;
    };
    const Case cases[] = {
        {Fault::NullWrite, SIGSEGV, "Fatal signal 11 \\(SIGSEGV\\) at address 0x0",
         "morix::test::WriteThroughNullPointer\\(int volatile\\*\\)"},
        {Fault::Raise, SIGBUS, "Fatal signal 7 \\(SIGBUS\\)", "morix::test::RaiseFromHere\\(int\\)"},
        {Fault::Raise, SIGFPE, "Fatal signal 8 \\(SIGFPE\\)", "morix::test::RaiseFromHere\\(int\\)"},
        {Fault::Raise, SIGILL, "Fatal signal 4 \\(SIGILL\\)", "morix::test::RaiseFromHere\\(int\\)"},
        {Fault::Raise, SIGABRT, "Fatal signal 6 \\(SIGABRT\\)", "morix::test::RaiseFromHere\\(int\\)"},
        {Fault::Abort, SIGABRT, "Fatal signal 6 \\(SIGABRT\\)", "morix::test::AbortFromHere\\(int\\)"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(FaultOnProbeThread(c.fault, c.signalNumber), testing::KilledBySignal(SIGABRT), OneWholeReport(c.signalLine, c.frame))
            << c.signalLine;
}

// An abort while the heap cannot serve the aborting thread still gets its whole report, frame
// names demangled: the report allocates nothing.
TEST(CrashSignalHandler, AnAbortWithTheHeapUnusableStillGetsItsWholeReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* saved = std::getenv("GLIBC_TUNABLES");
    const std::string savedText = saved != nullptr ? saved : "";
    setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);
    EXPECT_EXIT(FaultOnProbeThread(Fault::AbortInsideTheHeap, SIGABRT), testing::KilledBySignal(SIGABRT),
                OneWholeReport("Fatal signal 6 \\(SIGABRT\\)", "morix::test::AbortInsideTheHeap\\(int\\)"));
    if (saved != nullptr)
        setenv("GLIBC_TUNABLES", savedText.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

// Two threads that fault at once: one report, one end.
TEST(CrashSignalHandler, ThreadsFaultingTogetherGiveOneReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            InstallCrashSignalHandlers();
            std::atomic<int> ready{0};
            auto fault = [&ready] {
                ready.fetch_add(1);
                while (ready.load() < 2)
                {
                }
                WriteThroughNullPointer(s_Null);
            };
            std::thread first(fault);
            std::thread second(fault);
            first.join();
            second.join();
        },
        testing::KilledBySignal(SIGABRT),
        testing::AllOf(testing::Truly([](const std::string& text) { return CountOf(text, "Fatal signal 11 (SIGSEGV)") == 1; }),
                       testing::Truly([](const std::string& text) { return CountOf(text, "Receiving unhandled NULL exception") == 1; }),
                       testing::HasSubstr("in morix::test::WriteThroughNullPointer(int volatile*)\n")));
}

std::atomic<bool> s_HoldingLoaderLock{false};

int HoldTheLoaderLock(dl_phdr_info*, size_t, void*)
{
    s_HoldingLoaderLock.store(true);
    for (;;)
        pause();
}

// A report that cannot go on (here its walk waits for the dynamic loader's lock, which another
// thread holds for ever) still ends the process, by its watchdog, within seconds.
TEST(CrashSignalHandler, AReportThatHangsStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            InstallCrashSignalHandlers();
            StartBackstop();
            std::thread([] { dl_iterate_phdr(&HoldTheLoaderLock, nullptr); }).detach();
            while (!s_HoldingLoaderLock.load())
                std::this_thread::yield();
            RaiseFromHere(SIGABRT);
        },
        testing::KilledBySignal(SIGABRT),
        testing::ContainsRegex("Fatal signal 6 \\(SIGABRT\\) on thread \"[^\"]+\" \\([0-9]+\\)\n(.*\n)?Receiving unhandled NULL exception\n"
                               "(.*\n)?The crash report did not end within 4 seconds: ending the process\n"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
