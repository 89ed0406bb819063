#pragma once

// The raw Vulkan program drawing the sample game's frame ("SampleVulkanFrame/Peer", defined in
// SampleVulkanFrameBenchmarks.cpp), registered beside the game's own row so that the two run
// back to back. The row runs the benchmark program again for each run, with the option below
// and a file for the figure, as the game's row starts the game. Benchmark thread only.

namespace benchmark
{
class State;
}

namespace morix::benchmarks
{
inline constexpr const char* kRawSampleVulkanFrameOption = "--raw-sample-vulkan-frame";
void RunRawSampleVulkanFrame(benchmark::State& state);
// The program's whole work under that option: one run of the raw frames, its figure written to
// the file. The process's exit status.
int RunRawSampleVulkanFrameProcess(const char* file);
}
