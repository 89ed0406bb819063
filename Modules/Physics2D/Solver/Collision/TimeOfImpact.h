#pragma once
// The first time two moving convex children come within a target distance of each other over
// their sweeps (conservative advancement on separating axes).

#include <cstdint>

#include "Modules/Physics2D/Solver/Collision/Distance.h"

namespace morix
{
struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    // The end of the interval, as a sweep fraction.
    float tMax;
};

struct b2TOIOutput
{
    enum State : int32_t
    {
        e_unknown = 0,
        e_failed = 1,
        e_overlapped = 2,
        e_touching = 3,
        e_separated = 4
    };

    State state;
    float t;
};

// e_touching: t is the first time within the target; e_separated: t = tMax; e_overlapped: t = 0;
// e_failed: t is the last safe time the iteration limits reached.
void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
} // namespace morix
