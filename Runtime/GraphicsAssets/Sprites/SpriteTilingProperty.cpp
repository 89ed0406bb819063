/*
 * Tells whether two sprite layouts count as different: one differing field is enough, and the
 * chain of tests stops at the first one found.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteTilingProperty.h"

#include <cmath>

namespace morix
{
bool SpriteTilingProperty::IsDifferent(const SpriteTilingProperty& other) const
{
    // Compared component by component, so 0.0 and -0.0 are the same border.
    const bool sameBorder =
        border.x == other.border.x && border.y == other.border.y && border.z == other.border.z && border.w == other.border.w;
    return !sameBorder || pivot != other.pivot || oldSize != other.oldSize || newSize != other.newSize || drawMode != other.drawMode ||
           adaptiveTiling != other.adaptiveTiling || std::fabs(adaptiveTilingThreshold - other.adaptiveTilingThreshold) > 0.000001f;
}
} // namespace morix
