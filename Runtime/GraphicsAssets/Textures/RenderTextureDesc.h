#pragma once
// What fixes every property of a render texture's device surfaces: the colour and depth
// format numbers (the colour formats in RenderTextureFormat.h) with their byte sizes, the descriptor flags, and the twelve-field descriptor
// that render textures store and the temporary pool compares. Also the sample-count rule every
// multisampled target goes through.
//
// Pure functions and records: any thread (ValidateMSAASampleCount reads the capabilities).

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"

namespace morix
{

enum DepthBufferFormat : int32_t
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x001,
    kRTFlagGenerateMips = 0x002,
    kRTFlagSRGB = 0x004,
    kRTFlagEyeTexture = 0x008,
    kRTFlagRandomWrite = 0x010,
    kRTFlagCreatedFromScript = 0x020,
    kRTFlagDepthSurfaceOption = 0x040,
    kRTFlagVerticalFlipAllowed = 0x080,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagMultisampledDepthTexture = 0x200,
    kRTFlagDynamicScale = 0x400,
    kRTFlagBindDepthTexture = 0x800,
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessNone = 0,
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};
MORIX_ENUM_FLAGS(RenderTextureMemoryless);

// Twelve 32-bit fields in this order; compared field by field by the pool.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t bindTextureMS = 0;
    int32_t colorFormat = kRTFormatARGB32;
    int32_t depthFormat = kDepthFormat24;
    int32_t dimension = kTexDim2D;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = kRTFlagGenerateMips | kRTFlagVerticalFlipAllowed;
    uint32_t memorylessMode = kRTMemorylessNone;

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool set) { flags = set ? (flags | flag) : (flags & ~flag); }
};
static_assert(sizeof(RenderTextureDesc) == 48, "the descriptor is twelve 32-bit fields");

// Bytes per pixel of a colour format; 0 outside 0..27.
int32_t GetRenderTextureColorBytesPerPixel(int32_t format);
// 0, 2 or 4; 0 outside 0..2.
int32_t GetDepthBufferBytesPerPixel(int32_t depthFormat);
// 7 and 9 become the device's default formats; every other value stays.
int32_t ResolveRenderTextureFormat(int32_t format);

// The estimate of a render texture's surfaces without the sample factor (64-bit throughout).
int64_t CalculateRenderTextureMemorySize(const RenderTextureDesc& desc);

// Clamps to 1..32; with a depth buffer, 1 unless the device multisamples render textures of
// the dimension, otherwise lowered until the count's bit is in both the colour format's (sRGB
// or linear) and the depth format's sample-count masks.
void ValidateMSAASampleCount(int32_t& samples, bool sRGB, int32_t colorFormat, int32_t depthFormat, TextureDimension dimension);
} // namespace morix
