/*
 * Eases a float or a vector towards a target and computes one child's weight in a 1D blend.
 */
#include "Modules/Animation/Evaluation/ParameterDamping.h"

#include <cmath>

namespace morix
{
void DampedFloat::Update(float target, float deltaTime)
{
    const float step = std::fabs(deltaTime);
    // With damp time 0.1 and step 0.1 the factor is 0.5, so value 0 with target 10 becomes 5. A
    // positive damp time also keeps the divisor above zero.
    if (m_DampTime > 0.0f)
        m_Value += (target - m_Value) * step / (m_DampTime + step);
    else
        m_Value = target;
}

void DampedVector::Update(const float4& target, float deltaTime)
{
    if (!(m_DampTime > 0.0f))
    {
        m_Value = target;
        return;
    }
    const float step = std::fabs(deltaTime);
    const float factor = step / (m_DampTime + step);
    m_Value = float4(m_Value.x + (target.x - m_Value.x) * factor, m_Value.y + (target.y - m_Value.y) * factor,
                     m_Value.z + (target.z - m_Value.z) * factor, m_Value.w + (target.w - m_Value.w) * factor);
}

float BlendWeight1DChild(const float* thresholds, uint32_t count, uint32_t index, float x)
{
    if (thresholds == nullptr || index >= count)
        return 0.0f;
    const float t = thresholds[index];
    if (x >= t)
    {
        if (index + 1 == count)
            return 1.0f;
        const float u = thresholds[index + 1];
        // Thresholds 0, 1, 3 at x = 2: child 1 gets (2 - 3) / (1 - 3) = 0.5, and child 2, through
        // the lower-neighbour branch, (2 - 1) / (3 - 1) = 0.5. Equal neighbours bypass a division
        // by zero.
        return x > u ? 0.0f : (t == u ? 1.0f : (x - u) / (t - u));
    }
    if (index == 0)
        return 1.0f;
    const float u = thresholds[index - 1];
    return x < u ? 0.0f : (t == u ? 1.0f : (x - u) / (t - u));
}
} // namespace morix
