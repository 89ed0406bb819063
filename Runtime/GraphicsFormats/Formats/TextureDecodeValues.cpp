/*
 * Maps a usage mode to the four-component vector used to decode a texture, either fixed or scaled
 * by an intensity. Modes that share a decoding share a case, and unlisted modes get the neutral
 * (1, 1, 0, 0). The two switches are separate, so a change to a mode's constants has to be made in
 * both.
 */
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"

#include "Foundation/Math/ColorSpace.h"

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
        return linear ? Vector4f(34.493244f, 2.2f, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f GetTextureDecodeValuesWithIntensity(int32_t usageMode, int32_t linearFlag, int32_t activeColorSpace, float intensity)
{
    constexpr float kFivePow22 = 34.493244f;
    const bool decodeToLinear = linearFlag != 0;
    // Used only by mode 0 and by the unflagged branch of modes 2, 5 and 9.
    const float adjusted = activeColorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    switch (usageMode)
    {
        case 0: return Vector4f(adjusted, 1.0f, 0.0f, 0.0f);
        case 1:
        // Doubling comes before the conversion because the curve isn't linear: 0.25 becomes 0.5,
        // then about 0.214. The active colour space plays no part here.
        case 7: return Vector4f(decodeToLinear ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
        case 2:
        case 5:
        case 9:
            // With the flag set, intensity is converted whatever the active colour space: 0.5
            // gives 34.493244 * 0.214, about 7.38.
            return decodeToLinear ? Vector4f(kFivePow22 * GammaToLinearSpace(intensity), 2.2f, 0.0f, 1.0f)
                                  : Vector4f(5.0f * adjusted, 1.0f, 0.0f, 1.0f);
        case 4: return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
        default: return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}
} // namespace morix
