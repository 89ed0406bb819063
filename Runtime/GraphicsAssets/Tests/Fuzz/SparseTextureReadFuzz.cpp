// SparseTexture's read over hostile objects. The first byte: bit 0 the byte order, bit 1 the
// tolerant read (the stored tree in its flat form comes first). Then the object's data. What
// must hold: a read texture is never created, refuses tile uploads whatever its fields say,
// and what it writes reads back into a fresh texture that writes the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/SparseTexture.h"

namespace
{
using namespace morix;
using fuzz::CheckOrAbort;

constexpr size_t kMaxInputSize = 1 << 14;

// Any tile that reaches the device is a failure: a read texture is never created.
class TileRefusingGfxDevice final : public NullGfxDevice
{
public:
    TileRefusingGfxDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    void UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) override { std::abort(); }
};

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
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    SparseTexture* texture = fuzz::ProduceFuzzObject<SparseTexture>();
    input.ReadInto(*texture);
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    CheckOrAbort(!texture->IsCreated());
    const uint8_t tile[4] = {1, 2, 3, 4};
    texture->UpdateTileRaw(0, 0, 0, tile, 4);
    texture->UpdateTileRaw(0, 0, 0, nullptr, 0);
    Object::Delete(fuzz::CheckWrittenFormReadsBack(*texture, true));
    Object::Delete(texture);
    return 0;
}
