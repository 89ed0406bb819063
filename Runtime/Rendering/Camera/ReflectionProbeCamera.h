#pragma once
// The probe camera and cube filters realtime reflection probes render and filter with,
// installed into the probes' render hooks by the camera services.
//
// Threads: main thread only.

namespace morix
{
struct ReflectionProbeRenderHooks;

const ReflectionProbeRenderHooks& GetReflectionProbeCameraHooks();
} // namespace morix
