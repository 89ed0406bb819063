/*
 * Evaluates a light's falloff curve by finding the two fixed sample distances around t and
 * blending the values stored for them.
 */
#include "PlatformLayers/Enlighten/InputLightFalloffTable.h"

namespace Enlighten
{
const float InputLightFalloffTable::g_TableSampleIndices[kNumSamples] = {
    1.0f,  1.0f,       0.68138516f, 0.5345225f, 0.44320264f, 0.37796447f,  0.32732683f,  0.2857143f,
    0.25f, 0.2182179f, 0.18898223f, 0.1611646f, 0.13363062f, 0.104828484f, 0.071428575f, 0.0f};

InputLightFalloffTable::InputLightFalloffTable()
{
    for (int i = 0; i < kNumSamples; ++i)
        m_Values[i] = 1.0f - g_TableSampleIndices[i];
}

float InputLightFalloffTable::Evaluate(float t) const
{
    // Written as a negation so that NaN also gets the value at the range.
    if (!(t < 1.0f))
        return m_Values[0];
    if (t <= 0.0f)
        return m_Values[kNumSamples - 1];
    // Sample distances fall from index 1 (1.0) to index 15 (0.0).
    for (int i = 1; i < kNumSamples - 1; ++i)
    {
        float far = g_TableSampleIndices[i], near = g_TableSampleIndices[i + 1];
        if (t <= far && t >= near)
        {
            float span = far - near;
            // For t = 0.6, between 0.6814 and 0.5345, w is about 0.554 and the default curve gives
            // 0.4.
            float w = span > 0.0f ? (far - t) / span : 0.0f;
            return m_Values[i] + (m_Values[i + 1] - m_Values[i]) * w;
        }
    }
    return m_Values[kNumSamples - 1];
}
} // namespace Enlighten
