#include "Modules/Audio/Public/mixer/AudioMixerMath.h"

#include <cmath>

namespace morix
{
float SmoothingFactor(float a, float n)
{
    if (!(n > 0.0f) || !(a < 1.0f))
        return 1.0f;
    if (!(a > 0.0f))
        return 0.0f;
    // 1 - (1 - a)^(1 / n) as -expm1(log1p(-a) / n): the factor is small for long envelopes, where
    // 1 - 2^y of the fast exponent loses its digits (5 % off at a meter's 14,400 steps). It is
    // computed when an envelope is set up, not per sample.
    return static_cast<float>(-std::expm1(std::log1p(-static_cast<double>(a)) / static_cast<double>(n)));
}
} // namespace morix
