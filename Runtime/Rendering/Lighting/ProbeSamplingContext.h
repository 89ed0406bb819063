#pragma once
// What node building needs of light probes and reflection probes. No probes exist yet: the
// context carries nothing, no node finds a probe, and probe bounds are the world bounds.
//
// Threads: Init on the main thread; the queries on any thread while nothing changes.

#include <cstdint>

#include "Runtime/Foundation/Math/AABB.h"

namespace morix
{
struct ProbeSamplingContext
{
    bool hasLightProbes = false;

    void Init() { hasLightProbes = false; }
};

struct ReflectionProbeChoice
{
    AABB probeBounds;
    int16_t anchorProbe = -1;
    int16_t anchorImportance = -1;
};

// The bounds used to choose reflection probes and the probe the anchor carries (none).
ReflectionProbeChoice ChooseProbeBounds(int32_t probeAnchor, const AABB& worldAABB);
} // namespace morix
