#pragma once
// Persistent class IDs that curves and bindings name, known here without linking those classes.

#include <cstdint>

namespace morix
{
inline constexpr int32_t kTransformClassID = 4;
// Curves of the Animator's class drive controller parameters and muscles.
inline constexpr int32_t kAnimatorClassID = 95;
} // namespace morix
