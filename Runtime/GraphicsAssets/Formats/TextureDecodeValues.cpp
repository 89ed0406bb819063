/*
 * Maps a usage mode, and for some modes the linear flag, to four decode constants; modes without a
 * case get 1, 1, 0, 0.
 */
#include "Runtime/GraphicsAssets/Formats/TextureDecodeValues.h"

namespace morix
{
Vector4f GetTextureDecodeValues(int32_t usageMode, int32_t linearFlag)
{
    const bool linear = linearFlag != 0;
    switch (usageMode)
    {
    case 1:
    case 7:
        // 2 ^ 2.2: the gamma-space range of 2 brought into linear space.
        return linear ? Vector4f(4.5947938f, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
    case 9:
        // 34.493244 is 5 ^ 2.2, the gamma-space range of 5 brought into linear space.
        return linear ? Vector4f(34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
} // namespace morix
