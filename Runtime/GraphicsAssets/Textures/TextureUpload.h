#pragma once
// UploadTexture2DData: one 2D image with its mips to a device texture, as 2D textures, the
// procedural textures and the streamed upload hand it over. It decrunches crunched texels,
// skips the top mips the master texture limit asks for (never down to 7 pixels or less on a
// side), skips further while the image is above the device's largest texture, and uploads the
// 1 x 1 fallback texel (no message) when even the last mip does not fit.
//
// Threads: the main thread, or the device thread for the streamed upload.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class GfxDevice;

struct Texture2DUploadRequest
{
    TextureID textureId = 0;
    // Mip 0 first, mips following without gaps.
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    TextureFormat format = kTexFormatNone;
    // Carried for the device's fallback; not used here.
    TextureFormat fallbackFormat = kTexFormatRGBA32;
    uint32_t uploadFlags = 0;
    int32_t usageMode = 0;
    // The texture's colour space in a linear project, else 0.
    int32_t colorSpace = 0;
    int32_t mipSkip = 0;
    GfxDevice* device = nullptr;
    bool keepOneMoreMip = false;
    bool downscaleFallback = false;
    // The texture the upload concerns (its instance id goes with the errors); 0 for none.
    int32_t instanceID = 0;
};

// The texel uploaded when an image cannot fit the device at all: ARGB32 alpha 255, red 128,
// green 128, blue 255.
extern const uint8_t kTextureFallbackTexel[4];

// False for crunched data without texels or that cannot be decoded (with its error).
bool UploadTexture2DData(const Texture2DUploadRequest& request);
} // namespace morix
