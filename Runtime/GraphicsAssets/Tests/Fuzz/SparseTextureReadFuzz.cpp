// SparseTexture's read over hostile objects. The first byte: bit 0 the byte order, bit 1 the
// tolerant read (the stored tree in its flat form comes first). Then the object's data. What
// must hold: a read texture is never created, refuses tile uploads whatever its fields say,
// and what it writes reads back into a fresh texture that writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 14;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Any tile that reaches the device is a failure: a read texture is never created.
class TileRefusingGfxDevice final : public NullGfxDevice
{
public:
    TileRefusingGfxDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    void UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) override { std::abort(); }
};

SparseTexture* ProduceTexture()
{
    return static_cast<SparseTexture*>(
        ProduceObject(SparseTexture::GetStaticTypeRecord(), SparseTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    morix::RegisterTypeConversions();
    static TileRefusingGfxDevice s_Device;
    SetMainGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    GraphicsCapabilitiesInstance().sparseTextureSupport = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const bool swapBytes = (data[0] & 1) != 0;
    const bool tolerant = (data[0] & 2) != 0;
    const uint8_t* position = data + 1;
    const uint8_t* const end = data + size;
    TypeTree tree;
    if (tolerant && !ReadTypeTree(tree, position, end, 17, swapBytes))
        return 0;
    const dynamic_array<uint8_t> bytes(position, end, kMemTempAlloc);
    SparseTexture* texture = ProduceTexture();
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
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    Check(!texture->IsCreated());
    const uint8_t tile[4] = {1, 2, 3, 4};
    texture->UpdateTileRaw(0, 0, 0, tile, 4);
    texture->UpdateTileRaw(0, 0, 0, nullptr, 0);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    Check(WriteObjectToVector(*texture, written));
    SparseTexture* again = ProduceTexture();
    Check(ReadObjectFromVector(*again, written));
    dynamic_array<uint8_t> rewritten(kMemTempAlloc);
    Check(WriteObjectToVector(*again, rewritten));
    Check(written.size() == rewritten.size() && std::memcmp(written.data(), rewritten.data(), written.size()) == 0);
    Object::Delete(again);
    Object::Delete(texture);
    return 0;
}
