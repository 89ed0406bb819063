#include "Benchmarks/Support/BenchmarkProcessState.h"

#include <SDL2/SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/StackAllocator.h"
#include "Foundation/Memory/TLSAllocator.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix::bench
{
namespace
{
std::string DescribeJobQueue(bool exists, int32_t workers)
{
    if (!exists)
        return "none";
    return std::to_string(workers) + (workers == 1 ? " worker" : " workers");
}

// What the process keeps once made, by design: the scripting runtime starts once a process
// (it cannot start again after a clean-up), and its manager lives with it.
constexpr const char* kProcessServiceClasses[] = {"MonoManager"};

bool IsProcessServiceClass(const char* name)
{
    for (const char* service : kProcessServiceClasses)
        if (std::strcmp(service, name) == 0)
            return true;
    return false;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The processor time of the threads other than this one over a sleep of this one, in percent of
// a core.
double OtherThreadsBusyPercent(const timespec& window)
{
    const double otherBefore = CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD);
    const double wallBefore = MonotonicSeconds();
    nanosleep(&window, nullptr);
    const double wall = MonotonicSeconds() - wallBefore;
    const double other = CpuSeconds(RUSAGE_SELF) - CpuSeconds(RUSAGE_THREAD) - otherBefore;
    return wall > 0 ? 100.0 * other / wall : 0.0;
}

// How busy the other threads keep the process while this one idles. Pools whose idle workers
// spin a moment before they sleep (oneTBB's, the job queue's) are given that moment first, and
// a busy figure counts only when it holds after each of a few longer pauses: work a row's threads finish late
// (a collection of the managed heap) is not a thread left running.
double MeasureIdleBusyPercent()
{
    constexpr timespec kSettle{0, 2000000};
    constexpr timespec kWindow{0, 8000000};
    constexpr timespec kPause{0, 300000000};
    constexpr timespec kLongWindow{0, 30000000};
    // Under the sanitizers a late collection takes several times longer.
    constexpr int kPauses = 3;
    nanosleep(&kSettle, nullptr);
    double percent = OtherThreadsBusyPercent(kWindow);
    if (percent <= kIdleBusyPercentLimit)
        return percent;
    for (int pause = 0; pause < kPauses && percent > kIdleBusyPercentLimit; ++pause)
    {
        nanosleep(&kPause, nullptr);
        percent = OtherThreadsBusyPercent(kLongWindow);
    }
    return percent;
}

// The processors the calling thread may run on, as a list ("0-3,8").
std::string DescribeAffinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return "?";
    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (!CPU_ISSET(cpu, &set))
            continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
            ++last;
        if (!text.empty())
            text += ',';
        text += std::to_string(cpu);
        if (last != cpu)
            text += "-" + std::to_string(last);
        cpu = last;
    }
    return text;
}

template<class T>
uintptr_t Address(T* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

const char* DescribeSlot(uintptr_t address, uintptr_t other)
{
    if (address == 0)
        return "none";
    return other == 0 ? "one" : "another";
}

void AppendPart(std::string& text, const std::string& part)
{
    if (!text.empty())
        text += "; ";
    text += part;
}
} // namespace

ProcessState CaptureProcessState()
{
    ProcessState state;
    // Before anything here takes temporary memory of its own.
    if (const StackAllocator* stack = TLSAllocator::GetCurrentThreadAllocator())
        state.mainTemporaryBytes = stack->GetUsedBytes();
    // The label has its own linear allocator unless a debug allocator serves every label.
    AllocatorBase* jobTemporary = GetMemorySystem().GetAllocator(kMemTempJobAlloc);
    if (jobTemporary != nullptr && std::strcmp(jobTemporary->GetName(), "ALLOC_TEMP_JOB") == 0)
        state.jobTemporaryAllocations = static_cast<ThreadsafeLinearAllocator*>(jobTemporary)->GetLiveAllocationCount();
    state.jobQueue = JobQueueExists();
    state.jobWorkers = GetJobWorkerCount();
    // The manager the rows start the sound system through: the game manager when there is one,
    // else the process's own.
    state.soundSystem = GetAudioManager().GetFMODSystem() != nullptr;
    if (SceneManager* scenes = GetSceneManagerPtr())
        state.scenes = scenes->GetSceneCount();
    if (DirectorManager* director = GetDirectorManager())
        state.playableGraphs = static_cast<int64_t>(director->GetGraphCount());
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(Object::GetStaticTypeRecord(), objects, false);
    for (Object* object : objects)
    {
        const TypeRecord* type = object->GetTypeRecord();
        const char* name = type != nullptr ? type->className : "?";
        if (!IsProcessServiceClass(name))
            ++state.objects[name];
    }
    state.screenManager = Address(ScreenManagerInstance());
    state.consoleHook = reinterpret_cast<uintptr_t>(GetConsoleHook());
    state.logMessageHook = reinterpret_cast<uintptr_t>(GetLogMessageHook());
    state.mainDevice = Address(GetMainGfxDevice());
    state.currentDevice = Address(CurrentGfxDevice());
    state.backendDevice = Address(BackendGfxDevice());
    state.glContext = Address(SDL_GL_GetCurrentContext());
    state.affinity = DescribeAffinity();
    state.schedulerPolicy = sched_getscheduler(0);
    errno = 0;
    state.niceValue = getpriority(PRIO_PROCESS, 0);
    state.idleBusyPercent = MeasureIdleBusyPercent();
    return state;
}

std::string DescribeProcessStateChange(const ProcessState& before, const ProcessState& after)
{
    std::string text;
    if (before.jobQueue != after.jobQueue || before.jobWorkers != after.jobWorkers)
        AppendPart(text, "the main job queue: " + DescribeJobQueue(before.jobQueue, before.jobWorkers) + " before, " +
                             DescribeJobQueue(after.jobQueue, after.jobWorkers) + " after");
    if (before.soundSystem != after.soundSystem)
        AppendPart(text, std::string("the sound system ") + (after.soundSystem ? "left running" : "stopped"));
    if (before.scenes != after.scenes)
        AppendPart(text, "scenes: " + std::to_string(before.scenes) + " before, " + std::to_string(after.scenes) + " after");
    if (before.playableGraphs != after.playableGraphs)
        AppendPart(text, "playable graphs: " + std::to_string(before.playableGraphs) + " before, " + std::to_string(after.playableGraphs) +
                             " after");
    if (before.mainTemporaryBytes != after.mainTemporaryBytes)
        AppendPart(text, "the main thread's temporary memory: " + std::to_string(before.mainTemporaryBytes) + " bytes held before, " +
                             std::to_string(after.mainTemporaryBytes) + " after");
    if (before.jobTemporaryAllocations != after.jobTemporaryAllocations)
        AppendPart(text, "job temporary memory: " + std::to_string(before.jobTemporaryAllocations) + " allocations live before, " +
                             std::to_string(after.jobTemporaryAllocations) + " after");
    const struct
    {
        const char* name;
        uintptr_t before;
        uintptr_t after;
    } slots[] = {
        {"the screen manager", before.screenManager, after.screenManager},
        {"the console hook", before.consoleHook, after.consoleHook},
        {"the log message hook", before.logMessageHook, after.logMessageHook},
        {"the main graphics device", before.mainDevice, after.mainDevice},
        {"the current graphics device", before.currentDevice, after.currentDevice},
        {"the back-end graphics device", before.backendDevice, after.backendDevice},
        {"the current GL context", before.glContext, after.glContext},
    };
    for (const auto& slot : slots)
        if (slot.before != slot.after)
            AppendPart(text, std::string(slot.name) + ": " + DescribeSlot(slot.before, 0) + " before, " +
                                 DescribeSlot(slot.after, slot.before) + " after");
    if (before.affinity != after.affinity)
        AppendPart(text, "the main thread's processors: " + before.affinity + " before, " + after.affinity + " after");
    if (before.schedulerPolicy != after.schedulerPolicy || before.niceValue != after.niceValue)
        AppendPart(text, "the main thread's scheduling: policy " + std::to_string(before.schedulerPolicy) + " nice " +
                             std::to_string(before.niceValue) + " before, policy " + std::to_string(after.schedulerPolicy) + " nice " +
                             std::to_string(after.niceValue) + " after");
    // A busy process before the row is the earlier row's doing, named there.
    if (after.idleBusyPercent > kIdleBusyPercentLimit && before.idleBusyPercent <= kIdleBusyPercentLimit)
    {
        char part[160];
        std::snprintf(part, sizeof(part), "threads left running: %.0f%% of a core busy while the program slept", after.idleBusyPercent);
        AppendPart(text, part);
    }
    std::map<std::string, int64_t> difference;
    for (const auto& [name, count] : after.objects)
        difference[name] += count;
    for (const auto& [name, count] : before.objects)
        difference[name] -= count;
    for (const auto& [name, change] : difference)
    {
        if (change == 0)
            continue;
        char part[160];
        std::snprintf(part, sizeof(part), "%lld %s %s", static_cast<long long>(change > 0 ? change : -change),
                      change > 0 ? "more" : "fewer", name.c_str());
        AppendPart(text, part);
    }
    return text;
}
} // namespace morix::bench
