// Texture3D's read over hostile objects. The first byte: bit 0 the byte order, bit 1 the
// tolerant read (the stored tree in its flat form comes first), bit 2 whether the device has
// volume textures. Then the object's data. What must hold: texels kept only with extents,
// format and mips that describe exactly their byte count, every upload stays inside them, and
// what the texture writes reads back into a fresh texture that writes the same bytes.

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
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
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
    void UploadTexture3D(TextureID, const GfxTextureUpload& upload) override
    {
        if (upload.data == nullptr || upload.dataSize == 0)
            return;
        volatile uint8_t sum = upload.data[0];
        sum = sum + upload.data[upload.dataSize - 1];
        (void)sum;
    }
};

Texture3D* ProduceTexture()
{
    return static_cast<Texture3D*>(
        ProduceObject(Texture3D::GetStaticTypeRecord(), Texture3D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

void CheckKeptTexels(const Texture3D& texture)
{
    if (texture.GetImageData() == nullptr)
        return;
    for (int32_t extent : {texture.GetDataWidth(), texture.GetDataHeight(), texture.GetDataDepth()})
        Check(extent >= 0 && extent <= kMaxTexture3DExtent);
    Check(IsValidTextureFormat(texture.GetTextureFormat()) && !IsCompressedTextureFormat(texture.GetTextureFormat()));
    const int32_t mipCount = texture.GetMipmapCount();
    Check(mipCount >= 1 && mipCount <= CalculateMipCount(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetDataDepth()));
    Check(texture.GetImageDataSize() == CalculateVolumeSizeWithMips(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetDataDepth(),
                                                                    texture.GetTextureFormat(), mipCount));
    // The last texel of the last mip and the pad pixel after it lie inside the buffer.
    volatile uint8_t last = texture.GetImageData()[texture.GetImageDataSize()];
    (void)last;
}

void CheckWrittenFormReadsBack(Texture3D& texture)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToVector(texture, written));
    Texture3D* again = ProduceTexture();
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
    GraphicsCapabilitiesInstance().npotSupport = 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const bool tolerant = (data[0] & 2) != 0;
    GraphicsCapabilitiesInstance().has3DTexture = (data[0] & 4) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (tolerant && !ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    Texture3D* texture = ProduceTexture();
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
    CheckKeptTexels(*texture);
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    CheckWrittenFormReadsBack(*texture);
    Object::Delete(texture);
    return 0;
}
