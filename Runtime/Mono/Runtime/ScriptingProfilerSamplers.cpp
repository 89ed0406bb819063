/*
 * Holds the single definition behind the header's extern sampler.
 */
#include "Runtime/Mono/Runtime/ScriptingProfilerSamplers.h"

namespace morix
{
ProfilerSampler gGCCollectSampler("GC.Collect", 13);
} // namespace morix
