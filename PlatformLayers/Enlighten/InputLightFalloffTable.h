#pragma once
// The attenuation curve a point or spot light carries: its intensity at 16 fixed normalised
// distances (distance / range), from 1 down to 0. Between two sample distances the solver
// interpolates linearly; at or beyond the range the light gives nothing.

namespace Enlighten
{
class InputLightFalloffTable
{
public:
    static constexpr int kNumSamples = 16;
    static const float g_TableSampleIndices[kNumSamples];

    // The default curve: a linear fade from 1 at the light to 0 at its range.
    InputLightFalloffTable();

    float m_Values[kNumSamples];

    // Intensity at the normalised distance t (clamped to [0, 1]).
    float Evaluate(float t) const;
};
static_assert(sizeof(InputLightFalloffTable) == 64);
} // namespace Enlighten
