#pragma once
// What a benchmark row may change only while it runs: the main job queue and its workers, the
// sound system, the listed scenes, the director's playable graphs, the temporary memory held, the
// live engine objects by class and threads kept busy while the main thread sleeps. The program takes this
// state before the first row and again after each, and names every row that left it changed
// (a job queue left with eight workers slows every later row that schedules jobs; renderers
// left behind are culled and drawn by every later camera row), so that a row's figure does not
// depend on the rows run before it. Main thread only, between rows.

#include <cstdint>
#include <map>
#include <string>

namespace morix::bench
{
struct ProcessState
{
    bool jobQueue = false;
    int32_t jobWorkers = 0;
    bool soundSystem = false;
    int32_t scenes = 0;
    // Playable graphs of the director, which every later director pass walks.
    int64_t playableGraphs = 0;
    // Temporary memory still held: on the main thread's stack (what a row leaves there sends
    // later rows' temporary requests to the overflow allocator, at another cost) and in the job
    // temporary allocator, where one live allocation pins a whole block.
    uint64_t mainTemporaryBytes = 0;
    uint32_t jobTemporaryAllocations = 0;
    // Live objects by class name.
    std::map<std::string, int64_t> objects;
    // The share of a core the process's other threads kept busy while the main thread slept a
    // moment, in percent: a thread a row left spinning (a worker pool, a render thread) takes
    // its cores from every later row.
    double idleBusyPercent = 0;
    // What the engine reads through globals on every call: the screen (a camera's pixel rect),
    // the console and log hooks (every message), the device slots and the GL context current on
    // this thread.
    uintptr_t screenManager = 0;
    uintptr_t consoleHook = 0;
    uintptr_t logMessageHook = 0;
    uintptr_t mainDevice = 0;
    uintptr_t currentDevice = 0;
    uintptr_t backendDevice = 0;
    uintptr_t glContext = 0;
    // The main thread's processors, scheduling policy and nice value.
    std::string affinity;
    int schedulerPolicy = 0;
    int niceValue = 0;
};

ProcessState CaptureProcessState();

// Threads kept busy while the process idles above this share of a core count as left running.
constexpr double kIdleBusyPercentLimit = 15.0;

// Empty when the two agree; else one line naming each difference ("the main job queue: none
// before, 8 workers after; 20 more SkinnedMeshRenderer").
std::string DescribeProcessStateChange(const ProcessState& before, const ProcessState& after);
} // namespace morix::bench
