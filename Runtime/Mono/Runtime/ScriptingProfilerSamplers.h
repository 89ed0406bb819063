#pragma once
// The scripting runtime's static profiler sampler: the managed garbage collections.

#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"

namespace morix
{
extern ProfilerSampler gGCCollectSampler; // "GC.Collect", group 13
} // namespace morix
