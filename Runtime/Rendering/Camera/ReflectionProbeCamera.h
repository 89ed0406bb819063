#pragma once
// The probe camera and cube filters realtime reflection probes render and filter with, which
// the camera manager hands to the probes' per-frame update.
//
// Threads: main thread only.

namespace morix
{
struct ReflectionProbeRenderFunctions;

const ReflectionProbeRenderFunctions& GetReflectionProbeCameraFunctions();
} // namespace morix
