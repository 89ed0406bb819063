#pragma once
// Parameters that follow a target smoothly over successive updates instead of jumping to it,
// and the weight of one child of a 1D blend (the rule the 1D blend applies to all its children
// at once, without clamping the parameter).
//
// The animator puts a float parameter's damp time and current value into a DampedFloat, updates
// it towards the requested value with the frame's delta time and stores the new value.
//
// Threads: pure arithmetic on the record given.

#include <cstdint>

#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct DampedFloat
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;

    // Moves the value towards the target by |deltaTime| / (damp time + |deltaTime|), never past
    // it; a damp time of 0 or less (or NaN) jumps to the target.
    void Update(float target, float deltaTime);
};

struct DampedVector
{
    float m_DampTime = 0.0f;
    float4 m_Value = float4(0.0f, 0.0f, 0.0f, 0.0f);

    // The same on all four components with one factor.
    void Update(const float4& target, float deltaTime);
};

// The weight of child index of a 1D blend over count ascending thresholds at parameter x.
float BlendWeight1DChild(const float* thresholds, uint32_t count, uint32_t index, float x);
} // namespace morix
