#pragma once
// How transparent items are ordered: the project's default (GraphicsSettings) and a camera's
// own choice, resolved by the loops.

#include <cstdint>

namespace morix
{
enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};
} // namespace morix
