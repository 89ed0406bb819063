#pragma once

// The raw Vulkan program drawing the sample game's frame ("SampleVulkanFrame/Peer", defined in
// SampleVulkanFrameBenchmarks.cpp), registered beside the game's own row so that the two run
// back to back. Benchmark thread only.

namespace benchmark
{
class State;
}

namespace morix::benchmarks
{
void RunRawSampleVulkanFrame(benchmark::State& state);
}
