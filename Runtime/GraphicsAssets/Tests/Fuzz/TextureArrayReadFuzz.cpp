// Texture2DArray's and CubemapArray's reads over hostile objects. The first byte: bit 0 the
// byte order, bit 1 the tolerant read (the stored tree in its flat form comes first), bit 2
// whether the device has array textures, bit 3 a CubemapArray (class 188) in place of the
// Texture2DArray. Then the object's data. What must hold: texels kept only with extents,
// format and mips that describe exactly their byte count, every upload stays inside them, and
// what the array writes reads back into a fresh array that writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/GfxTextureUpload.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Image/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Touches the first and last byte of every upload, so a range past the texels shows.
class TouchingGfxDevice final : public NullGfxDevice
{
public:
    TouchingGfxDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    void UploadTexture2DArray(TextureID, const GfxTextureUpload& upload) override
    {
        if (upload.data == nullptr || upload.dataSize == 0)
            return;
        volatile uint8_t sum = upload.data[0];
        sum = sum + upload.data[upload.dataSize - 1];
        (void)sum;
    }
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override { UploadTexture2DArray(texture, upload); }
};

Texture* ProduceArray(bool cubes)
{
    const TypeRecord* type = cubes ? CubemapArray::GetStaticTypeRecord() : Texture2DArray::GetStaticTypeRecord();
    return static_cast<Texture*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
}

void CheckKeptTexels(const Texture2DArray& texture)
{
    if (texture.GetImageData() == nullptr)
        return;
    // Crunched texels have no size the extents describe: what is uploaded stays inside them.
    if (IsCrunchedTextureFormat(texture.GetTextureFormat()))
    {
        Check(texture.GetElementSize() * uint64_t(texture.GetDataDepth()) <= texture.GetImageDataSize());
        return;
    }
    const uint64_t elementSize = CalculateImageSizeWithMips(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(),
                                                            texture.GetMipmapCount());
    Check(texture.GetImageDataSize() == elementSize * uint64_t(texture.GetDataDepth()));
    Check(texture.GetElementSize() == 0 || texture.GetElementSize() == elementSize);
    Check(texture.GetMipmapCount() >= 1 && texture.GetMipmapCount() <= CalculateMipCount(texture.GetDataWidth(), texture.GetDataHeight(), 1));
}

void CheckKeptTexels(const CubemapArray& texture)
{
    if (texture.GetImageData() == nullptr)
        return;
    if (IsCrunchedTextureFormat(texture.GetTextureFormat()))
    {
        Check(texture.GetFaceByteSize() * 6 * uint64_t(texture.GetCubemapCount()) <= texture.GetImageDataSize());
        return;
    }
    const uint64_t faceSize = CalculateImageSizeWithMips(texture.GetDataWidth(), texture.GetDataWidth(), texture.GetTextureFormat(),
                                                         texture.GetMipmapCount());
    Check(texture.GetImageDataSize() == faceSize * 6 * uint64_t(texture.GetCubemapCount()));
    Check(texture.GetFaceByteSize() == 0 || texture.GetFaceByteSize() == faceSize);
}

void CheckWrittenFormReadsBack(Texture& texture, bool cubes)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToVector(texture, written));
    Texture* again = ProduceArray(cubes);
    Check(ReadObjectFromVector(*again, written));
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    Check(WriteObjectToVector(*again, rewritten));
    Check(written.size() == rewritten.size() && std::memcmp(written.data(), rewritten.data(), written.size()) == 0);
    Object::Delete(again);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    morix::RegisterTypeConversions();
    static TouchingGfxDevice s_Device;
    SetMainGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    GraphicsCapabilitiesInstance().maxTextureSize = 16384;
    GraphicsCapabilitiesInstance().maxTextureArraySlices = 2048;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const bool tolerant = (data[0] & 2) != 0;
    const bool cubes = (data[0] & 8) != 0;
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const uint32_t arrayBits = kShaderRequire2DArray | kShaderRequireCubeArray;
    caps.shaderCaps = (data[0] & 4) != 0 ? caps.shaderCaps | arrayBits : caps.shaderCaps & ~arrayBits;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (tolerant && !ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    Texture* texture = ProduceArray(cubes);
    if (tolerant)
    {
        MemoryStreamCacheReader cache(bytes);
        ReadObjectWithTypeTree(*texture, cache, 0, bytes.size(), tree.Root(),
                               swapBytes ? kTransferOptionSwapEndianess : kTransferOptionNone);
    }
    else
    {
        const uint64_t consumed = swapBytes ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, *texture)
                                            : test::ReadObjectBytes<BinaryReadTransfer>(bytes, *texture);
        Check(consumed <= bytes.size() + 3);
    }
    if (cubes)
        CheckKeptTexels(static_cast<const CubemapArray&>(*texture));
    else
        CheckKeptTexels(static_cast<const Texture2DArray&>(*texture));
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    CheckWrittenFormReadsBack(*texture, cubes);
    Object::Delete(texture);
    return 0;
}
