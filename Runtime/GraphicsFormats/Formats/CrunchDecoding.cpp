/*
 * Turns one crunched file into a single zero-filled buffer holding the full mip chain of each
 * face. One kit is fetched per call and drives it in a fixed order: begin a context, read the
 * texture info, size and allocate the buffer, unpack level by level, end the context. The kit's
 * format code decides both the reported texture format and the bytes per block of the row pitch.
 */
#include "Runtime/GraphicsFormats/Formats/CrunchDecoding.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Formats/CrunchKit.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
constexpr const char* kCrunchInfoFailed = "Failed getting crunch texture info.";
constexpr const char* kCrunchOlderVersion =
    "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when loading "
    "AssetBundles containing Crunch-compressed textures built with Morix version prior to 2017.3";
constexpr const char* kCrunchLevelFailed = "Failed unpacking crunch mip level.";
constexpr const char* kCrunchEndFailed = "Failed crunch end.";

// Leaves format untouched when it answers false, so a caller that ignores the result keeps the
// value it passed in.
bool ReportedFormatOfKitCode(uint32_t kitFormat, TextureFormat& format)
{
    switch (kitFormat)
    {
        case 0: format = kTexFormatDXT1; return true;
        case 1: format = kTexFormatDXT3; return true;
        case 2: format = kTexFormatDXT5; return true;
        case 10: format = kTexFormatETC1RGB; return true;
        case 12: format = kTexFormatETC2RGBA; return true;
        default: return false;
    }
}

// Ends a context the kit still knows; a failure path does not report what ending says.
void EndCrunchContext(const CrunchKit& kit, void* context)
{
    if (context != nullptr && kit.isValidContext(context))
        kit.endUnpack(context);
}
} // namespace

void* UnpackCrunchTexture(const void* data, uint64_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height,
                          int32_t faceCount, MemoryLabel label)
{
    // Held for the whole call, because a context begun by one kit must go back to that same kit
    // even if another is set meanwhile.
    const CrunchKit& kit = *GetCrunchKit();
    // The kit counts bytes in 32 bits.
    const uint32_t dataSize = size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
    // A null context is not reported here: the first level to unpack, or the ending step when
    // there are no levels, turns it into a failure.
    void* context = dataSize > 0 ? kit.beginUnpack(data, dataSize) : nullptr;

    CrunchTextureInfo info{};
    // Must be set before the call, since the default kit refuses an info whose structSize differs
    // from its own.
    info.structSize = sizeof(CrunchTextureInfo);
    if (dataSize == 0 || !kit.getTextureInfo(data, dataSize, &info))
    {
        MORIX_LOG_ERROR("%s", kCrunchInfoFailed);
        EndCrunchContext(kit, context);
        return nullptr;
    }
    if (info.userData0 != 1)
    {
        MORIX_LOG_ERROR("%s", kCrunchOlderVersion);
        EndCrunchContext(kit, context);
        return nullptr;
    }

    // The result is dropped on purpose of the in/out format: for an unmapped code the chain is
    // sized with the caller's format.
    ReportedFormatOfKitCode(info.format, format);
    const uint64_t chainBytes = CalculateFullMipChainSize(width, height, format);
    uint64_t totalBytes = 0;
    // Extents or a format that size nothing, or a face count past the six prepared faces, give
    // nothing to unpack into.
    if (chainBytes == 0 || faceCount < 1 || faceCount > static_cast<int32_t>(kCrunchMaxFaces) ||
        __builtin_mul_overflow(chainBytes, static_cast<uint64_t>(faceCount), &totalBytes))
    {
        MORIX_LOG_ERROR("%s", kCrunchInfoFailed);
        EndCrunchContext(kit, context);
        return nullptr;
    }
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(label, totalBytes, 16));
    if (buffer == nullptr)
    {
        MORIX_LOG_ERROR("%s", kCrunchLevelFailed);
        EndCrunchContext(kit, context);
        return nullptr;
    }
    // A mip count of 0 hands back the buffer as it is: no byte of it is left unwritten.
    std::memset(buffer, 0, totalBytes);
    // From here on size no longer means the input length; dataSize has kept that.
    size = totalBytes;

    const uint32_t bytesPerBlock = GetCrunchBytesPerBlock(info.format);
    int32_t levelWidth = width, levelHeight = height;
    uint64_t levelOffset = 0;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        // With 8 x 8 DXT1 a chain is 32 + 8 + 8 + 8 = 56 bytes, so level 1 of face 2 starts at 2 x
        // 56 + 32 = 144.
        void* faces[kCrunchMaxFaces] = {};
        for (int32_t face = 0; face < faceCount; ++face)
            faces[face] = buffer + static_cast<uint64_t>(face) * chainBytes + levelOffset;
        // Partial blocks count as whole ones: a width of 10 gives (10 + 3) / 4 = 3 blocks, 24
        // bytes at 8 bytes per block.
        const uint64_t rowPitch = static_cast<uint64_t>(bytesPerBlock) * ((static_cast<uint32_t>(levelWidth) + 3) / 4);
        // The kit may write what is left of the face's chain, no more.
        const uint64_t bytesLeft = levelOffset < chainBytes ? chainBytes - levelOffset : 0;
        // The tests run left to right, so the kit is called only with a context it knows, a level
        // within its limit and a pitch that survives the cast to 32 bits.
        const bool unpacked = context != nullptr && kit.isValidContext(context) && level < static_cast<int32_t>(kCrunchMaxLevels) &&
                              rowPitch <= UINT32_MAX &&
                              kit.unpackLevel(context, faces, static_cast<uint32_t>(faceCount), bytesLeft, static_cast<uint32_t>(rowPitch),
                                              static_cast<uint32_t>(level));
        if (!unpacked)
        {
            MORIX_FREE(label, buffer);
            MORIX_LOG_ERROR("%s", kCrunchLevelFailed);
            EndCrunchContext(kit, context);
            return nullptr;
        }
        // The offset has to advance before the extents are halved, as it is this level's size that
        // is skipped. Extents stop at 1: 8 x 2 goes to 4 x 1, then 2 x 1.
        levelOffset += GetImageByteSize(levelWidth, levelHeight, format);
        levelWidth = levelWidth > 1 ? levelWidth / 2 : 1;
        levelHeight = levelHeight > 1 ? levelHeight / 2 : 1;
    }

    // Ending is part of success: if the kit refuses it, the unpacked buffer is discarded too.
    if (context == nullptr || !kit.isValidContext(context) || !kit.endUnpack(context))
    {
        MORIX_FREE(label, buffer);
        MORIX_LOG_ERROR("%s", kCrunchEndFailed);
        return nullptr;
    }
    return buffer;
}

void* DecrunchTextureData(const void* data, uint64_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height,
                          int32_t imageCount, MemoryLabel label)
{
    return UnpackCrunchTexture(data, size, format, mipCount, width, height, imageCount, label);
}
} // namespace morix
