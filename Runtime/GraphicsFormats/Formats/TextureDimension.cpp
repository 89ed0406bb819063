/*
 * Bounds-checks the value before indexing the name table, so kTexDimUnknown (-1) and anything from
 * 7 up give null.
 */
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{
const char* GetTextureDimensionName(TextureDimension dimension)
{
    static constexpr const char* kNames[kTexDimCount] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return dimension >= 0 && dimension < kTexDimCount ? kNames[dimension] : nullptr;
}
} // namespace morix
