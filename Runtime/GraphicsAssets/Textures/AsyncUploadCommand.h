#pragma once
// AsyncUploadCommand: one streamed texel upload, as a texture fills it on the loading thread
// (Texture::QueueStreamedUpload and the kind's FillAsyncUploadCommand) and the upload manager
// reads, decodes and uploads it (AsyncUploadManager.h). Commands are pooled: a command keeps its
// version from one use to the next, and a handle taken under one version reports the command done
// once the version has moved on.
//
// The sampler settings travel packed in one word and the switches in one byte, as the accessors
// below lay them out:
//     sampler word: bits 0-7 mip count, 8-13 aniso level, 14-17 texture dimension, 18-21 usage
//                   mode, 22-24 filter mode, 25-26 wrap U, 27-28 wrap V, 29-30 wrap W
//     flags:        bits 0-1 colour space, 2 padded (carries the fallback images), 3 has a
//                   second texture, 4 has mips, 5 downscale fallback
//
// Threads: filled by the thread that acquired the command (the loading thread); afterwards only
// the device thread and the job that post-processes it touch it, except the version, which any
// thread may read (acquire) to compare with a handle.

#include <atomic>
#include <cstdint>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxDevice/Records/AsyncUploadHooks.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/TextureDataView.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class Texture;

// The packed sampler word's fields: {first bit, bit count}.
enum AsyncUploadSamplerField : int32_t
{
    kAsyncUploadMipCount = 0,
    kAsyncUploadAniso,
    kAsyncUploadDimension,
    kAsyncUploadUsageMode,
    kAsyncUploadFilterMode,
    kAsyncUploadWrapU,
    kAsyncUploadWrapV,
    kAsyncUploadWrapW,
    kAsyncUploadSamplerFieldCount
};
struct AsyncUploadBitRange
{
    uint32_t shift;
    uint32_t bits;
};
inline constexpr AsyncUploadBitRange kAsyncUploadSamplerBits[kAsyncUploadSamplerFieldCount] = {
    {0, 8}, {8, 6}, {14, 4}, {18, 4}, {22, 3}, {25, 2}, {27, 2}, {29, 2}};

enum AsyncUploadFlags : uint8_t
{
    kAsyncUploadColorSpaceMask = 0x03,
    kAsyncUploadPadded = 0x04,
    kAsyncUploadHasSecondTexture = 0x08,
    kAsyncUploadHasMips = 0x10,
    kAsyncUploadDownscaleFallback = 0x20,
};

// What post-processing the command's read data went through.
enum AsyncUploadJobState : uint8_t
{
    kAsyncUploadNoJob = 0,
    kAsyncUploadFallbackImagesJob = 1,
    kAsyncUploadDecrunchJob = 2,
};

struct AsyncUploadCommand : LockFreeNode
{
    TextureID textureId = 0;
    TextureID secondTextureId = 0;
    // One image with all its mips as read (3D and arrays: all bytes); the decoded size after
    // crunch decoding.
    uint64_t imageSize = 0;
    // Cube: one face after crunch decoding.
    uint64_t faceSize = 0;
    // 2D arrays and cube arrays: one element (one face of a cube array).
    uint64_t elementSize = 0;
    int32_t imageCount = 1;
    int32_t cubeCount = 0;
    int32_t uploadWidth = 0;
    int32_t uploadHeight = 0;
    // 3D depth, or the element count of an array.
    int32_t depth = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    TextureFormat format = kTexFormatNone;
    TextureFormat fallbackFormat = kTexFormatRGBA32;
    uint32_t samplerWord = 0;
    uint8_t flags = 0;
    // The command's block of the ring buffer: the main data, then the fallback images.
    uint8_t* readBuffer = nullptr;
    // Crunch-decoded texels ("TempJobAlloc", owned), or null.
    uint8_t* decodedData = nullptr;
    // The fallback images of a padded texture, in its stored format and in the decode format.
    TextureDataView storedFormatImage;
    TextureDataView primaryImage;
    Texture* owner = nullptr;
    uint64_t fileOffset = 0;
    // Starts at 1; moves on each time the command finishes. Written on the device thread only.
    std::atomic<uint32_t> version{1};
    int32_t reservedBytes = 0;
    int32_t count = 0;
    JobGroupHandle job;
    // The resource file as the read service opens it.
    String path;
    String name;
    AsyncUploadJobState jobState = kAsyncUploadNoJob;

    uint32_t GetSamplerField(AsyncUploadSamplerField field) const
    {
        const AsyncUploadBitRange range = kAsyncUploadSamplerBits[field];
        return (samplerWord >> range.shift) & ((1u << range.bits) - 1u);
    }
    // The value is cut to the field's width.
    void SetSamplerField(AsyncUploadSamplerField field, uint32_t value)
    {
        const AsyncUploadBitRange range = kAsyncUploadSamplerBits[field];
        const uint32_t mask = ((1u << range.bits) - 1u) << range.shift;
        samplerWord = (samplerWord & ~mask) | ((value << range.shift) & mask);
    }
    int32_t GetMipCount() const { return static_cast<int32_t>(GetSamplerField(kAsyncUploadMipCount)); }
    TextureDimension GetDimension() const { return static_cast<TextureDimension>(GetSamplerField(kAsyncUploadDimension)); }
    int32_t GetUsageMode() const { return static_cast<int32_t>(GetSamplerField(kAsyncUploadUsageMode)); }

    bool HasFlag(AsyncUploadFlags flag) const { return (flags & flag) != 0; }
    void SetFlag(AsyncUploadFlags flag, bool on) { flags = static_cast<uint8_t>(on ? (flags | flag) : (flags & ~flag)); }
    int32_t GetColorSpace() const { return flags & kAsyncUploadColorSpaceMask; }
    void SetColorSpace(int32_t colorSpace)
    {
        flags = static_cast<uint8_t>((flags & ~kAsyncUploadColorSpaceMask) | (colorSpace & kAsyncUploadColorSpaceMask));
    }
    bool HasFallbackImages() const { return HasFlag(kAsyncUploadPadded); }

    uint32_t GetVersion() const { return version.load(std::memory_order_acquire); }
};
} // namespace morix
