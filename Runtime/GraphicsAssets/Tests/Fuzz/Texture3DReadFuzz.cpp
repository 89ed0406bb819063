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
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"

namespace
{
using namespace morix;
using fuzz::CheckOrAbort;

constexpr size_t kMaxInputSize = 1 << 16;

// Touches the first and last byte of every upload, so a range past the texels shows.
class TouchingGfxDevice final : public NullGfxDevice
{
public:
    TouchingGfxDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    void UploadTexture3D(TextureID, const GfxTextureUpload& upload) override { fuzz::TouchUploadedBytes(upload); }
};

void CheckKeptTexels(const Texture3D& texture)
{
    if (texture.GetImageData() == nullptr)
        return;
    for (int32_t extent : {texture.GetDataWidth(), texture.GetDataHeight(), texture.GetDataDepth()})
        CheckOrAbort(extent >= 0 && extent <= kMaxTexture3DExtent);
    CheckOrAbort(IsValidTextureFormat(texture.GetTextureFormat()) && !IsCompressedTextureFormat(texture.GetTextureFormat()));
    const int32_t mipCount = texture.GetMipmapCount();
    CheckOrAbort(mipCount >= 1 && mipCount <= CalculateMipCount(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetDataDepth()));
    CheckOrAbort(texture.GetImageDataSize() == CalculateVolumeSizeWithMips(texture.GetDataWidth(), texture.GetDataHeight(),
                                                                           texture.GetDataDepth(), texture.GetTextureFormat(), mipCount));
    // The last texel of the last mip and the pad pixel after it lie inside the buffer.
    volatile uint8_t last = texture.GetImageData()[texture.GetImageDataSize()];
    (void)last;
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
    GraphicsCapabilitiesInstance().has3DTexture = (data[0] & 4) != 0;
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    Texture3D* texture = fuzz::ProduceFuzzObject<Texture3D>();
    input.ReadInto(*texture);
    CheckKeptTexels(*texture);
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    Object::Delete(fuzz::CheckWrittenFormReadsBack(*texture, true));
    Object::Delete(texture);
    return 0;
}
