#pragma once
// What a benchmark row may change only while it runs: the main job queue and its workers, the
// sound system, the listed scenes, the director's playable graphs and the live engine objects by
// class. The program takes this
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
    // Live objects by class name.
    std::map<std::string, int64_t> objects;
};

ProcessState CaptureProcessState();

// Empty when the two agree; else one line naming each difference ("the main job queue: none
// before, 8 workers after; 20 more SkinnedMeshRenderer").
std::string DescribeProcessStateChange(const ProcessState& before, const ProcessState& after);
} // namespace morix::bench
