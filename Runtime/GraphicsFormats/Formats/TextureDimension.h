#pragma once
// The dimension of a texture or of what a texture property accepts, as shaders and devices
// number it. Only the seven values from none to cube array are valid; unknown marks a dimension
// not yet known.

#include <cstdint>

namespace morix
{
enum TextureDimension : int32_t
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
    kTexDimCount = 7,
};

// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; null outside 0 to 6.
const char* GetTextureDimensionName(TextureDimension dimension);
} // namespace morix
