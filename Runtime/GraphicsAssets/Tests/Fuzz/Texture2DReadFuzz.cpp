// Texture2D's and Cubemap's reads over hostile objects. The first byte: bit 0 the byte order,
// bit 1 the tolerant read (the stored tree in its flat form comes first), bit 2 whether the
// device can use non-power-of-two sizes, bit 3 a Cubemap (class 89) in place of the Texture2D.
// Then the object's data. What must hold: texels kept only with sizes that describe them
// (extents, format, mips, one image or six faces, the byte size of the chain),
// every upload of them stays inside them, and what the texture writes reads back into a fresh
// texture that writes the same bytes.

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
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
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
    void UploadTexture2D(TextureID, const GfxTextureUpload& upload) override { fuzz::TouchUploadedBytes(upload); }
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override { UploadTexture2D(texture, upload); }
};

Texture2D* ProduceTexture(bool cube)
{
    const TypeRecord* type = cube ? Cubemap::GetStaticTypeRecord() : Texture2D::GetStaticTypeRecord();
    return static_cast<Texture2D*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
}

// By class: a Texture2D's stored dimension field may say anything.
bool IsCube(const Texture2D& texture) { return texture.IsDerivedFrom(Cubemap::GetStaticTypeRecord()); }

void CheckKeptTexels(const Texture2D& texture)
{
    const TextureImageData* image = texture.GetImageData();
    if (image == nullptr)
        return;
    CheckOrAbort(image->GetWidth() > 0 && image->GetWidth() <= kMaxTextureExtent);
    CheckOrAbort(image->GetHeight() > 0 && image->GetHeight() <= kMaxTextureExtent);
    CheckOrAbort(IsValidTextureFormat(image->GetFormat()));
    CheckOrAbort(image->GetImageCount() == (IsCube(texture) ? 6 : 1));
    CheckOrAbort(image->GetMipCount() >= 1 && image->GetMipCount() <= CalculateMipCount(image->GetWidth(), image->GetHeight(), 1));
    if (!IsCrunchedTextureFormat(image->GetFormat()))
        CheckOrAbort(image->GetImageSize() ==
                     CalculateImageSizeWithMips(image->GetWidth(), image->GetHeight(), image->GetFormat(), image->GetMipCount()));
    CheckOrAbort(image->GetDataSize() >= image->GetImageSize());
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    GraphicsCapabilitiesInstance().npotSupport = (data[0] & 4) != 0 ? 2 : 0;
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    Texture2D* texture = ProduceTexture((data[0] & 8) != 0);
    input.ReadInto(*texture);
    CheckKeptTexels(*texture);
    // Loading uploads what was kept, padded where the device needs it.
    texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
    if (IsCube(*texture))
        Object::Delete(fuzz::CheckWrittenFormReadsBack(static_cast<Cubemap&>(*texture), true));
    else
        Object::Delete(fuzz::CheckWrittenFormReadsBack(*texture, true));
    Object::Delete(texture);
    return 0;
}
