#pragma once
// What a texel upload hands the device: the texels of every mip of one texture with their
// layout, and the reference through which the uploader keeps them alive.
//
// With kUploadTextureDataStaysValid the texels stay valid after the call, until the uploader's
// reference (TextureUploadData) comes back through GfxDevice::ReleaseTextureUploadData: a device
// that consumes the texels in the call gives it back at once, a threaded one once the render
// thread has uploaded them. Without the flag the texels are valid during the call only.
//
// Threads: filled on the thread that uploads; read by the device that receives it.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
enum TextureUploadFlags : uint32_t
{
    kUploadTextureNone = 0,
    // The texels stay valid after the call (the texture's own image data).
    kUploadTextureDataStaysValid = 0x1,
    // The texture keeps a readable CPU copy of the texels.
    kUploadTextureKeepsReadableCopy = 0x2,
};

// A counted hold on uploaded texels; the device gives it back once it is done with them.
struct TextureUploadData
{
    virtual void ReleaseUploadReference() = 0;

protected:
    ~TextureUploadData() = default;
};

struct GfxTextureUpload
{
    TextureDimension dimension = kTexDim2D;
    // Mip 0 first, the others following without gaps (faces back to back for a cube).
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    GraphicsFormat format = static_cast<GraphicsFormat>(0);
    // Levels in data; the device reads no more of them than dataSize holds.
    int32_t mipCount = 1;
    uint32_t uploadFlags = kUploadTextureNone;
    // The texture's usage mode of its texels, passed through.
    int32_t usageMode = 0;
    // Bytes of one face (cube) or element (arrays); dataSize for the rest.
    uint64_t imageSize = 0;
};
} // namespace morix
