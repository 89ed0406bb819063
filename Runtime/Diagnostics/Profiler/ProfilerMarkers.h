#pragma once
// The profiler's own static samplers, and the thread-local slot through which a thread finds
// its buffer. Both are made before main; the slot is made anew by the runtime clean-up (so
// every thread reads it empty again) and deleted at process exit.

#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"

namespace morix
{
class ProfilerThreadBuffer;

extern ProfilerSampler gFrameTimeSampler;          // "FrameTime", group 20: every frame of every thread
extern ProfilerSampler gGCAllocSampler;            // "GC.Alloc", group 19
extern ProfilerSampler gCollectGlobalStatsSampler; // "Profiler.CollectGlobalStats", group 15
extern ProfilerSampler gCollectAudioStatsSampler;  // "Profiler.CollectAudioStats", group 15
extern ProfilerSampler gCollectGPUSamplesSampler;  // "CollectGPUSamples", group 15

// The calling thread's buffer, or null.
ProfilerThreadBuffer* GetCurrentThreadProfilerBuffer();
void SetCurrentThreadProfilerBuffer(ProfilerThreadBuffer* buffer);
} // namespace morix
