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
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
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
    void UploadTexture2DArray(TextureID, const GfxTextureUpload& upload) override { fuzz::TouchUploadedBytes(upload); }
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
        CheckOrAbort(texture.GetElementSize() * uint64_t(texture.GetDataDepth()) <= texture.GetImageDataSize());
        return;
    }
    const uint64_t elementSize =
        CalculateImageSizeWithMips(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(), texture.GetMipmapCount());
    CheckOrAbort(texture.GetImageDataSize() == elementSize * uint64_t(texture.GetDataDepth()));
    CheckOrAbort(texture.GetElementSize() == 0 || texture.GetElementSize() == elementSize);
    CheckOrAbort(texture.GetMipmapCount() >= 1 &&
                 texture.GetMipmapCount() <= CalculateMipCount(texture.GetDataWidth(), texture.GetDataHeight(), 1));
}

void CheckKeptTexels(const CubemapArray& texture)
{
    if (texture.GetImageData() == nullptr)
        return;
    if (IsCrunchedTextureFormat(texture.GetTextureFormat()))
    {
        CheckOrAbort(texture.GetFaceByteSize() * 6 * uint64_t(texture.GetCubemapCount()) <= texture.GetImageDataSize());
        return;
    }
    const uint64_t faceSize =
        CalculateImageSizeWithMips(texture.GetDataWidth(), texture.GetDataWidth(), texture.GetTextureFormat(), texture.GetMipmapCount());
    CheckOrAbort(texture.GetImageDataSize() == faceSize * 6 * uint64_t(texture.GetCubemapCount()));
    CheckOrAbort(texture.GetFaceByteSize() == 0 || texture.GetFaceByteSize() == faceSize);
}

template<class ArrayType>
void CheckLoadedArray(ArrayType& texture)
{
    CheckKeptTexels(texture);
    texture.AwakeFromLoad(kAwakeModeLoadedFromFile);
    Object::Delete(fuzz::CheckWrittenFormReadsBack(texture, true));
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
    const bool cubes = (data[0] & 8) != 0;
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const uint32_t arrayBits = kShaderRequire2DArray | kShaderRequireCubeArray;
    caps.shaderCaps = (data[0] & 4) != 0 ? caps.shaderCaps | arrayBits : caps.shaderCaps & ~arrayBits;
    fuzz::ObjectReadInput input;
    if (!input.Split(data, size))
        return 0;
    Texture* texture = ProduceArray(cubes);
    input.ReadInto(*texture);
    if (cubes)
        CheckLoadedArray(static_cast<CubemapArray&>(*texture));
    else
        CheckLoadedArray(static_cast<Texture2DArray&>(*texture));
    Object::Delete(texture);
    return 0;
}
