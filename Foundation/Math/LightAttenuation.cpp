/*
 * Cuts off out-of-range fractions, then evaluates one reciprocal curve and scales only its tail.
 */
#include "Foundation/Math/LightAttenuation.h"

namespace morix
{
namespace
{
constexpr float kQuadraticFactor = 25.0f;
constexpr float kFadeStart = 0.64f;
} // namespace

float LightAttenuation(float distanceFraction)
{
    if (!(distanceFraction <= 1.0f))
        return 0.0f;
    const float attenuation = 1.0f / (1.0f + kQuadraticFactor * distanceFraction);
    if (distanceFraction < kFadeStart)
        return attenuation;
    // The ramp starts at 1, so the branches join without a step; at 0.82 it halves 1 / 21.5 to
    // about 0.023.
    return attenuation * (1.0f - (distanceFraction - kFadeStart) / (1.0f - kFadeStart));
}
} // namespace morix
