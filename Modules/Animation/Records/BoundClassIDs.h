#pragma once
// Persistent class IDs that curves and bindings name, known here without linking those classes,
// and the attributes of a Transform's bindings.

#include <cstdint>

namespace morix
{
inline constexpr int32_t kTransformClassID = 4;
// Curves of the Animator's class drive controller parameters and muscles.
inline constexpr int32_t kAnimatorClassID = 95;

// The attribute of a generic binding whose class is Transform.
enum TransformPropertyKind : uint32_t
{
    kTransformPropertyPosition = 1,
    kTransformPropertyRotation = 2,
    kTransformPropertyScale = 3,
    kTransformPropertyEulerAngles = 4,
};
} // namespace morix
