#include "Foundation/Platform/CrashSignalHandler.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Tests/Fixtures/CLibraryBacktrace.h"
#include "Foundation/Tests/Fixtures/SoftwareVulkanDriver.h"
#include "Tools/TestSupport/ChildProgram.h"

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
                "#0  0x[0-9a-f]{14} in morix::test::WriteThroughNullPointer\\(int volatile\\*\\)\\+0x[0-9a-f]+\n"
                "#1  0x[0-9a-f]{14} in morix::test::[a-z_0-9]+::CrashWith\\(int\\)\\+0x[0-9a-f]+\n");
}

TEST(CrashSignalHandler, RaisedSignalsReachTheHandlerWithTheRaisingFunctionInTheTrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signalNumber : {SIGBUS, SIGFPE, SIGILL})
        EXPECT_EXIT(CrashWith(signalNumber), testing::KilledBySignal(SIGABRT),
                    "Receiving unhandled NULL exception\n#0  0x[^\n]*\n(#[0-9]+ +0x[0-9a-f]+ in [^\n]*\n)*"
                    "#[0-9] +0x[0-9a-f]+ in morix::test::RaiseFromHere\\(int\\)\\+0x[0-9a-f]+\n")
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
                               frame + "\\+0x[0-9a-f]+\n(#[0-9]+ +0x[0-9a-f]+ in [^\n]*\n){2,}"),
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

// The callers of the driver's first allocation on a thread of its own: the driver's frames,
// this program's, the C++ runtime's thread start and the C library's.
std::vector<void*> s_CallersOfTheDriversAllocation;

void* RecordCallersOfTheDriversAllocation(void*, size_t, size_t, VkSystemAllocationScope)
{
    void* frames[64];
    const int count = test::CLibraryBacktrace(frames, 64);
    s_CallersOfTheDriversAllocation.assign(frames + 1, frames + count);
    return nullptr;
}

__attribute__((noinline)) void* FaultInTheDriversAllocation(void*, size_t, size_t, VkSystemAllocationScope)
{
    WriteThroughNullPointer(s_Null);
    asm volatile("" ::: "memory");
    return nullptr;
}

// The report's lines of the callers that no exported symbol holds (as the dynamic loader's own
// lookup finds), in the driver and the C library: "in <library>+0x<offset into it>".
std::vector<std::string> ExpectedLinesOfUnnamedLibraryCallers(int& driverLines, int& cLibraryLines)
{
    std::thread([] {
        const VkResult result = test::CreateInstanceAllocatingThrough(&RecordCallersOfTheDriversAllocation);
        EXPECT_EQ(result, VK_ERROR_OUT_OF_HOST_MEMORY);
    }).join();
    std::vector<std::string> lines;
    driverLines = 0;
    cLibraryLines = 0;
    for (void* frame : s_CallersOfTheDriversAllocation)
    {
        Dl_info placed = {};
        link_map* module = nullptr;
        if (dladdr1(static_cast<char*>(frame) - 1, &placed, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
            placed.dli_sname != nullptr || module == nullptr || module->l_name == nullptr || module->l_name[0] == '\0')
            continue;
        // Only the driver's and the C library's frames: other libraries on the way (the C++
        // runtime, a sanitizer's thread start) may ship a full symbol table that names them.
        const std::string name = module->l_name;
        const bool driver = name.ends_with("/libvulkan_lvp.so");
        const bool cLibrary = name.ends_with("/libc.so.6");
        if (!driver && !cLibrary)
            continue;
        char line[4200];
        std::snprintf(line, sizeof line, " in %s+0x%" PRIxPTR "\n", module->l_name,
                      reinterpret_cast<uintptr_t>(frame) - static_cast<uintptr_t>(module->l_addr));
        lines.emplace_back(line);
        driverLines += driver ? 1 : 0;
        cLibraryLines += cLibrary ? 1 : 0;
    }
    return lines;
}

// Whether the report's first frame is the faulting function named with its offset, which is the
// frame's address less the function's that the child printed first.
bool FirstFrameIsTheProbeAtItsOffset(const std::string& text)
{
    std::smatch probe;
    std::smatch frame;
    if (!std::regex_search(text, probe, std::regex("probe at 0x([0-9a-f]+)\n")) ||
        !std::regex_search(
            text, frame,
            std::regex("\n#0  0x([0-9a-f]{14,}) in morix::test::WriteThroughNullPointer\\(int volatile\\*\\)\\+0x([0-9a-f]+)\n")))
        return false;
    const uint64_t function = std::stoull(probe[1].str(), nullptr, 16);
    const uint64_t address = std::stoull(frame[1].str(), nullptr, 16);
    return address >= function && address - function == std::stoull(frame[2].str(), nullptr, 16);
}

// A thread that faults in a callback of Mesa's Vulkan driver: the report names the faulting
// function with its offset, and each frame of the driver, the C library's thread start and any
// other library code outside every exported symbol by its library and the offset into it, as
// the dynamic loader places them, never by the nearest exported symbol below.
TEST(CrashSignalHandler, FramesOutsideEverySymbolAreNamedByTheirModuleAndOffset)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(test::OpenSoftwareVulkanDriver().createInstance, nullptr) << dlerror();
    int driverLines = 0;
    int cLibraryLines = 0;
    const std::vector<std::string> expected = ExpectedLinesOfUnnamedLibraryCallers(driverLines, cLibraryLines);
    ASSERT_GE(driverLines, 1) << testing::PrintToString(expected);
    ASSERT_GE(cLibraryLines, 1) << testing::PrintToString(expected);
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            LogPrintf("probe at 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(&WriteThroughNullPointer));
            InstallCrashSignalHandlers();
            StartBackstop();
            std::thread([] {
                pthread_setname_np(pthread_self(), "CrashProbe");
                test::CreateInstanceAllocatingThrough(&FaultInTheDriversAllocation);
            }).join();
        },
        testing::KilledBySignal(SIGABRT),
        testing::AllOf(testing::HasSubstr("Fatal signal 11 (SIGSEGV) at address 0x0 on thread \"CrashProbe\""),
                       testing::Truly(&FirstFrameIsTheProbeAtItsOffset),
                       testing::Truly([&expected](const std::string& text) { return test::HasLinesInOrder(text, expected); })))
        << testing::PrintToString(expected);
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
                       testing::HasSubstr("in morix::test::WriteThroughNullPointer(int volatile*)+0x")));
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
