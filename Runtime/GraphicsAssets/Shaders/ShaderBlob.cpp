/*
 * Selects, unpacks and indexes the program blob of the running device. The device kind gives a
 * platform code through a constant table, that code gives an index into the shader's platform
 * list, and UnpackShaderBlob expands the block the caller finds under that index.
 * GetShaderBlobEntry then locates single entries in the unpacked bytes. Lengths and offsets come
 * from stored data, so they are checked before memory is allocated or read through them.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderBlob.h"

#include <iterator>

#include "Foundation/Logging/Log.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
namespace
{
struct ShaderBlobPlatformRow
{
    int32_t kind;
    uint32_t platform;
};

constexpr ShaderBlobPlatformRow kShaderBlobPlatformRows[] = {
#define MORIX_SHADER_BLOB_PLATFORM(kind, platform) {kind, platform},
#include "Runtime/GraphicsAssets/Shaders/ShaderBlobPlatforms.inc"
#undef MORIX_SHADER_BLOB_PLATFORM
};

// Proves at compile time that row i has kind i, which lets GetShaderBlobPlatformForDevice index
// the table without searching. A row added out of order stops the build.
constexpr bool ShaderBlobRowsAreByKind()
{
    for (size_t i = 0; i < std::size(kShaderBlobPlatformRows); ++i)
        if (kShaderBlobPlatformRows[i].kind != static_cast<int32_t>(i))
            return false;
    return true;
}
static_assert(ShaderBlobRowsAreByKind(), "the platform table is indexed by device kind");
static_assert(kShaderBlobPlatformRows[RendererNumber(GfxDeviceRenderer::OpenGLES20)].platform == kShaderPlatformOpenGLES20);
static_assert(kShaderBlobPlatformRows[RendererNumber(GfxDeviceRenderer::OpenGLES3x)].platform == kShaderPlatformOpenGLES3x);
static_assert(kShaderBlobPlatformRows[RendererNumber(GfxDeviceRenderer::OpenGLCore)].platform == kShaderPlatformOpenGLCore);
static_assert(kShaderBlobPlatformRows[RendererNumber(GfxDeviceRenderer::Vulkan)].platform == kShaderPlatformVulkan);

// LZ4 turns at most 255 bytes (plus a few at the end) into one: a length beyond that is not
// the length of this block.
constexpr uint64_t kShaderBlobLz4MaxExpansion = 255;
// With the slack, 10 compressed bytes may claim at most 255 x 10 + 16 = 2566 decompressed bytes.
constexpr uint64_t kShaderBlobLz4ExpansionSlack = 16;

uint32_t ReadShaderBlobUInt32(const uint8_t* bytes)
{
    // Assembling single bytes works at any alignment and on any host byte order: 01 02 00 00 reads
    // as 513.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

uint32_t GetShaderBlobPlatformForDevice(GfxDeviceRenderer renderer)
{
    const int32_t kind = RendererNumber(renderer);
    // The sign is tested before the cast, which would turn a negative kind into a huge index.
    if (kind < 0 || static_cast<size_t>(kind) >= std::size(kShaderBlobPlatformRows))
        return kShaderPlatformNone;
    return kShaderBlobPlatformRows[kind].platform;
}

int FindShaderCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    const GfxDevice* device = BackendGfxDevice();
    const GfxDeviceRenderer renderer = device != nullptr ? device->GetRenderer() : GfxDeviceRenderer::None;
    if (renderer == GfxDeviceRenderer::Null || renderer == GfxDeviceRenderer::None)
        return 0;
    const uint32_t platform = GetShaderBlobPlatformForDevice(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == platform)
            return static_cast<int>(i);
    }
    MORIX_LOG_ERROR("Desired shader compiler platform %u is not available in shader blob", platform);
    // A missing platform also gives 0, so the result is never negative and callers may convert it
    // to size_t. It can still lie outside an empty list, so they must check the range.
    return 0;
}

ShaderBlobUnpackResult UnpackShaderBlob(const Decompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                                        dynamic_array<uint8_t>& destination, uint32_t decompressedLength, uint32_t compressedLength,
                                        uint32_t offset, const char* shaderName)
{
    if (decompressedLength == 0 || compressedLength == 0)
        return ShaderBlobUnpackResult::kSkipped;
    // In 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and look valid, hence the 64-bit sum.
    if (offset >= compressedBlob.size() || uint64_t(offset) + compressedLength > compressedBlob.size())
        return ShaderBlobUnpackResult::kSkipped;
    if (decompressedLength > kMaxUnpackedShaderBlobLength ||
        decompressedLength > kShaderBlobLz4MaxExpansion * compressedLength + kShaderBlobLz4ExpansionSlack)
    {
        destination.ReleaseStorage();
        MORIX_LOG_ERROR("Shader '%s': the program blob cannot unpack %u bytes from %u compressed bytes", shaderName, decompressedLength,
                        compressedLength);
        return ShaderBlobUnpackResult::kFailed;
    }
    // The bytes are left uninitialised because decoding overwrites them. They are kept only if
    // decoding fills the whole length.
    destination.resize_uninitialized(decompressedLength, true);
    if (destination.size() != decompressedLength)
    {
        // The storage could not be had (reported by the memory system).
        destination.ReleaseStorage();
        return ShaderBlobUnpackResult::kFailed;
    }
    // Both sizes are passed by address: they go in as the limits, and the second comes back as the
    // number of bytes produced.
    uint64_t sourceSize = compressedLength;
    uint64_t producedSize = decompressedLength;
    const bool decoded = decompressor.Decompress(compressedBlob.data() + offset, &sourceSize, destination.data(), &producedSize);
    // A short result is a failure even if the decoder reports success, because the tail would hold
    // uninitialised bytes.
    if (!decoded || producedSize != decompressedLength)
    {
        destination.ReleaseStorage();
        MORIX_LOG_ERROR("Shader '%s': the program blob did not decompress to its %u bytes", shaderName, decompressedLength);
        return ShaderBlobUnpackResult::kFailed;
    }
    return ShaderBlobUnpackResult::kUnpacked;
}

bool GetShaderBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    if (blob.size() < 4)
        return false;
    const uint32_t count = ReadShaderBlobUInt32(blob.data());
    // The whole table must fit, not just the requested row. Two entries need 4 + 8 x 2 = 20 bytes.
    // The product is taken in 64 bits, so a huge count cannot wrap to a small one.
    if (index >= count || 4 + 8 * uint64_t(count) > blob.size())
        return false;
    const uint8_t* row = blob.data() + 4 + 8 * uint64_t(index);
    const uint32_t entryOffset = ReadShaderBlobUInt32(row);
    const uint32_t entryLength = ReadShaderBlobUInt32(row + 4);
    // An empty entry that starts exactly at the end of the blob passes. The pointer handed out
    // refers into the blob itself, so it is valid only while the blob's storage is neither
    // released nor resized.
    if (uint64_t(entryOffset) + entryLength > blob.size())
        return false;
    *data = blob.data() + entryOffset;
    *length = entryLength;
    return true;
}
} // namespace morix
