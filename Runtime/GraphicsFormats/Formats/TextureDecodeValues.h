#pragma once
// The decode values shaders read beside a texture ("_HDR" of a texture property) to turn its
// stored texels back into colours. A pure function: any thread.

#include <cstdint>

#include "Foundation/Math/Vector4.h"

namespace morix
{
// usageMode: the texture's usage of its texels (0 plain, 1 and 7 RGBM-style, 2, 5 and 9
// double-LDR or RGBM with a range, 4 a signed shift, 3, 6 and 8 plain again). linearFlag:
// non-zero when the texels are decoded for linear colour space.
Vector4f GetTextureDecodeValues(int32_t usageMode, int32_t linearFlag);
// The same scaled by an intensity I, which is first taken to linear space when the project's
// active colour space is linear (activeColorSpace 1).
Vector4f GetTextureDecodeValuesWithIntensity(int32_t usageMode, int32_t linearFlag, int32_t activeColorSpace, float intensity);
} // namespace morix
