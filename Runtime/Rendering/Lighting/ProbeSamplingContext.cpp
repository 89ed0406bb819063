/*
 * Hands the caller's world bounds back as probe bounds, leaving both anchor fields at -1.
 */
#include "Runtime/Rendering/Lighting/ProbeSamplingContext.h"

namespace morix
{
ReflectionProbeChoice ChooseProbeBounds(int32_t probeAnchor, const AABB& worldAABB)
{
    (void)probeAnchor;
    ReflectionProbeChoice choice;
    choice.probeBounds = worldAABB;
    return choice;
}
} // namespace morix
