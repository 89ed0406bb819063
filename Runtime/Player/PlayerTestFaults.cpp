/*
 * With MORIX_TEST_FAULTS set, reads environment variables and brings about the failures they name;
 * otherwise both entry points are empty. One entry point holds the calling thread for good or
 * requests an abort on another thread, the other plants faults from a comma-separated list. A
 * request is logged before it is acted on, because the process may not get to write anything
 * afterwards.
 */
#include "Runtime/Player/PlayerTestFaults.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/Foundation/Jobs/JobSystem.h"
#include "Runtime/Foundation/Jobs/JobWorkerQueue.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Foundation/Utilities/TestFaults.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
#if MORIX_TEST_FAULTS
namespace
{
constexpr char kAbortThreadVariable[] = "MORIX_TEST_ABORT_THREAD";
constexpr char kEngineFaultsVariable[] = "MORIX_TEST_ENGINE_FAULTS";
constexpr char kBusyMainThreadVariable[] = "MORIX_TEST_BUSY_MAIN_THREAD";

__attribute__((noinline)) void AbortOnTheRenderThread(int) { std::abort(); }

__attribute__((noinline)) void AbortOnAJobWorker(void*)
{
    // The main thread may run queued jobs while it waits for others: the job goes back to the
    // queue until a worker takes it.
    if (CurrentThreadIsMainThread())
    {
        GetJobQueue()->ScheduleJob(&AbortOnAJobWorker, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
        return;
    }
    std::abort();
}

} // namespace

void PlantRequestedTestFault()
{
    // Any value counts, even an empty one. The loop has no exit, so the abort variable below is
    // not read when this one is set. Sleeping in short steps holds the thread without using up a
    // core.
    if (std::getenv(kBusyMainThreadVariable) != nullptr)
    {
        LogPrintf("Keeping the main thread busy, as %s asks\n", kBusyMainThreadVariable);
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char* thread = std::getenv(kAbortThreadVariable);
    if (thread == nullptr)
        return;
    // Each target must exist as well as be named: "render" without a graphics device reaches the
    // last branch and is logged like an unknown name.
    if (std::strcmp(thread, "render") == 0 && GetMainGfxDevice() != nullptr)
    {
        LogPrintf("Aborting on the render thread, as %s asks\n", kAbortThreadVariable);
        GetMainGfxDevice()->IssuePluginEventWithCallback(&AbortOnTheRenderThread, 0);
    }
    else if (std::strcmp(thread, "job-worker") == 0 && GetJobQueue() != nullptr)
    {
        LogPrintf("Aborting on a job worker, as %s asks\n", kAbortThreadVariable);
        GetJobQueue()->ScheduleJob(&AbortOnAJobWorker, nullptr, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
    }
    else
        LogPrintf("%s=%s names no thread this player can abort on\n", kAbortThreadVariable, thread);
}

void PlantRequestedEngineFaults()
{
    const char* list = std::getenv(kEngineFaultsVariable);
    if (list == nullptr)
        return;
    // Walks the list in place. For "a,,b" it takes "a", steps over the comma, finds an item of
    // length 0, which is passed over without a log line, and then takes "b". Spaces are not
    // trimmed, so they count as part of a name.
    for (const char* name = list; *name != '\0';)
    {
        const char* end = std::strchr(name, ',');
        const size_t length = end != nullptr ? size_t(end - name) : std::strlen(name);
        bool known = false;
        for (const TestFaultName& entry : kTestFaultNames)
        {
            // An item ends at a comma, not at a null, so the lengths are compared first. With
            // strncmp alone the item "ab" would also match an entry "abc".
            if (std::strlen(entry.name) == length && std::strncmp(entry.name, name, length) == 0)
            {
                LogPrintf("Planting the test fault %s, as %s asks\n", entry.name, kEngineFaultsVariable);
                PlantTestFaults(entry.fault);
                known = true;
            }
        }
        if (!known && length > 0)
            LogPrintf("%s names no test fault \"%.*s\"\n", kEngineFaultsVariable, int(length), name);
        name += length;
        if (*name == ',')
            ++name;
    }
}
#else
void PlantRequestedTestFault() {}
void PlantRequestedEngineFaults() {}
#endif
} // namespace morix
