/*
 * Makes the engine's own small textures in code, keeps them in a slot table and hands their ids to
 * the default-texture records and to the device's built-in shader parameters.
 * InitializeBuiltinTextures drives it once: each 2D texture is produced, sized, filled pixel by
 * pixel or row by row, uploaded and stored in its slot, while cubemaps, volumes and arrays go
 * through helpers of their own. Three pieces of process-wide state are shared: the slot table, the
 * random generator behind the rotation texture and the precomputed specular terms. Order counts
 * there: the default ids are read after their textures exist, the specular terms are prepared
 * before the lookup is filled, and the shader bindings come last, when the slots are set.
 */
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/LightAttenuation.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
// Hidden, never saved, and refused to scripts that try to destroy them.
constexpr HideFlags kBuiltin2DHideFlags = static_cast<HideFlags>(kHideFlagsHiddenAndNotSaved | kHideFlagNotAllowedToDestroy);
// Lacks the not-allowed-to-destroy flag of the 2D set; used by the cubemaps, volumes, arrays and
// both dither masks.
constexpr HideFlags kBuiltinOtherHideFlags = kHideFlagsHiddenAndNotSaved;
constexpr uint32_t kAllChannels = 0xFFFFFFFFu;

// A slot stays null when its texture could not be made or the device lacks that kind, so readers
// must expect null. The table does not own the objects: clean-up forgets the pointers and deletes
// nothing.
struct BuiltinTextureTable
{
    std::array<Texture*, kBuiltinTextureSlotCount> slots{};
    bool initialized = false;
};
// Constant-initialised, so a lookup made before InitializeBuiltinTextures, even during static
// start-up, reads null slots.
constinit BuiltinTextureTable s_Builtins;
// The rotation table's generator lives as long as the process: a second initialisation
// continues the sequence.
constinit XorshiftRandom s_RotationRandom;

// The built-in shader texture properties and the slots they are bound to ("morix_SpecCube1"
// and "morix_ProbeVolumeSH" are left to reflection probes).
struct BuiltinPropertyBinding
{
    const char* name;
    BuiltinTextureSlot slot;
};
// Several names may share one slot: both spellings of grey, and the lightmap inputs, which all
// read black. The shadow mask reads white instead.
constexpr BuiltinPropertyBinding kBuiltinPropertyBindings[] = {
    {"white", kBuiltinTextureWhite},
    {"black", kBuiltinTextureBlack},
    {"red", kBuiltinTextureRed},
    {"gray", kBuiltinTextureGrey},
    {"grey", kBuiltinTextureGrey},
    {"grayscaleRamp", kBuiltinTextureGrayscaleRamp},
    {"greyscaleRamp", kBuiltinTextureGrayscaleRamp},
    {"bump", kBuiltinTextureNormalMap},
    {"blackCube", kBuiltinTextureBlackCube},
    {"lightmap", kBuiltinTextureBlack},
    {"morix_Lightmap", kBuiltinTextureBlack},
    {"morix_LightmapInd", kBuiltinTextureBlack},
    {"morix_ShadowMask", kBuiltinTextureWhite},
    {"morix_DynamicLightmap", kBuiltinTextureBlack},
    {"morix_DynamicDirectionality", kBuiltinTextureBlack},
    {"morix_DynamicNormal", kBuiltinTextureBlack},
    {"_DitherMaskLOD", kBuiltinTextureDitherMask3D},
    {"_DitherMaskLOD2D", kBuiltinTextureDitherMask2D},
    {"morix_RandomRotation16", kBuiltinTextureRandomRotation},
    {"morix_NHxRoughness", kBuiltinTextureNHxRoughness},
    {"morix_SpecCube0", kBuiltinTextureBlackCube},
};

// Called once per pixel, rows in order and x fastest, with the pixel's bytes.
using PixelFill = void (*)(uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
// Fills one whole row of width pixels at once, where that is cheaper than pixel by pixel.
using RowFill = void (*)(uint8_t* row, int32_t y, int32_t width, int32_t height);

// The cast truncates, so the added half rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128,
// and 1.0 gives 255.5, cut to 255. The clamp comes first because converting an out-of-range float
// to an integer is undefined.
uint8_t UnitToByte(float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }
uint16_t UnitToWord(float value) { return static_cast<uint16_t>(std::clamp(value, 0.0f, 1.0f) * 65535.0f + 0.5f); }

void FillRGBA(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

// Under the usual 2c - 1 decoding, 127 gives about -0.004 for x and y and 255 gives 1 for z: a
// flat normal as near as 8 bits allow, since they have no exact half.
void FillNormalMap(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t) { FillRGBA(pixel, 127, 127, 255, 255); }
void FillWhite(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t) { FillRGBA(pixel, 255, 255, 255, 255); }
// Alpha is 0 too, so a black texel is zero in all four channels. Red also carries alpha 0; only
// white and the normal map are opaque.
void FillBlack(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t) { FillRGBA(pixel, 0, 0, 0, 0); }
void FillRed(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t) { FillRGBA(pixel, 255, 0, 0, 0); }
void FillGrey(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t) { FillRGBA(pixel, 127, 127, 127, 127); }
// One step above FillGrey's 127, and the same value the default cubemap, volume and arrays are
// cleared to.
void FillDefault(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t) { FillRGBA(pixel, 128, 128, 128, 128); }
void FillGrayscaleRamp(uint8_t* pixel, int32_t x, int32_t, int32_t, int32_t)
{
    // Correct for widths up to 256, where the columns run 0 to 255; a wider ramp would wrap,
    // column 256 giving 0 again.
    const uint8_t value = static_cast<uint8_t>(x);
    FillRGBA(pixel, value, value, value, value);
}
// Stores a random 2D rotation matrix as (cos, -sin, sin, cos), each moved from -1..1 to 0..1.
// Every pixel draws once from the generator, so the contents depend on the fill order as well as
// on the starting state. Angle 0 gives the bytes 255, 128, 128, 255.
void FillRandomRotation(uint8_t* pixel, int32_t, int32_t, int32_t, int32_t)
{
    // Keeps 23 bits, and 8388608 is 2 to the 23rd, so the scaled value lies in [0, 1) and the
    // angle never reaches a full turn. A float holds 23 bits exactly.
    const uint32_t bits = s_RotationRandom.Get() & 0x7FFFFFu;
    const float angle = static_cast<float>(bits) * (1.0f / 8388608.0f) * 2.0f * std::numbers::pi_v<float>;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const uint8_t cosine = UnitToByte(c * 0.5f + 0.5f);
    FillRGBA(pixel, cosine, UnitToByte(0.5f - s * 0.5f), UnitToByte(s * 0.5f + 0.5f), cosine);
}
void FillHalo(uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height) { pixel[0] = ComputeHaloTexel(x, y, width, height); }
// ComputeHaloTexel along a row, with the row's terms worked out once.
void FillHaloRow(uint8_t* row, int32_t y, int32_t width, int32_t height)
{
    // The lower bound of 1 keeps the divisions below defined for a texture one texel wide or high.
    const int32_t halfWidth = std::max(width / 2, 1);
    const int32_t halfHeight = std::max(height / 2, 1);
    // The half moves the sample to the texel's centre and makes the disc symmetric: with a height
    // of 64, rows 31 and 32 give -0.5/32 and +0.5/32.
    const float v = (static_cast<float>(y - halfHeight) + 0.5f) / static_cast<float>(halfHeight);
    const float vSquared = v * v;
    for (int32_t x = 0; x < width; ++x)
    {
        const float u = (static_cast<float>(x - halfWidth) + 0.5f) / static_cast<float>(halfWidth);
        const float radiusSquared = u * u + vSquared;
        // Must stay the same arithmetic as ComputeHaloTexel, or the halo texture stops matching
        // what that function reports.
        row[x] = radiusSquared > 1.0f ? 0 : static_cast<uint8_t>((1.0f - radiusSquared) * 255.0f + 0.5f);
    }
}
void FillAttenuation8(uint8_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    pixel[0] = UnitToByte(ComputeAttenuationTexel(x, width));
}
void FillAttenuation16(uint8_t* pixel, int32_t x, int32_t, int32_t width, int32_t)
{
    const uint16_t value = UnitToWord(ComputeAttenuationTexel(x, width));
    // Copied as bytes because the pixel pointer is a plain byte pointer with no alignment promise
    // for 16-bit stores; the value lands in the machine's byte order.
    std::memcpy(pixel, &value, sizeof(value));
}
// Declared early because the fills above the specular code need it; the definition reads the
// precomputed terms kept further down.
float TableSpecularTexel(int32_t x, int32_t y, int32_t width, int32_t height);
void FillSpecularRow8(uint8_t* row, int32_t y, int32_t width, int32_t height);
void FillSpecular16(uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint16_t value = UnitToWord(TableSpecularTexel(x, y, width, height));
    std::memcpy(pixel, &value, sizeof(value));
}

// Returns a registered, awakened and hidden texture that has no size yet, or null. The caller must
// size it with InitTexture and delete it if that fails.
Texture2D* ProduceBuiltinTexture2D(HideFlags hideFlags)
{
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kAwakeModeDefault);
    texture->SetHideFlags(hideFlags);
    return texture;
}

// Mip 0 of image 0 leads the texels; its rows follow each other without padding. Read from the
// image data rather than an image view: views hold no 16-bit alpha pixels.
void FillTexture2DPixels(Texture2D& texture, PixelFill fill, RowFill rowFill)
{
    // Without private, allocated pixels nothing is written. The failure is not reported, and the
    // caller goes on to name and upload the texture.
    if (!texture.UnshareData() || texture.GetImageData() == nullptr || texture.GetImageData()->GetData() == nullptr)
        return;
    const TextureImageData& image = *texture.GetImageData();
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    const size_t bytesPerPixel = static_cast<size_t>(GetBytesPerPixel(image.GetFormat()));
    // Computed in 64 bits and compared with the real image size, so that the fill cannot run past
    // the block. A 1024 x 1 texture of 16-bit alpha needs 2048 bytes.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel > image.GetImageSize())
        return;
    uint8_t* pixel = image.GetData();
    for (int32_t y = 0; y < height; ++y)
    {
        // A row fill takes precedence and the pixel fill is then never called. It must write
        // exactly width pixels in the texture's format; the existing ones write one byte per
        // pixel, so they suit 8-bit formats only.
        if (rowFill != nullptr)
        {
            rowFill(pixel, y, width, height);
            pixel += size_t(width) * bytesPerPixel;
            continue;
        }
        for (int32_t x = 0; x < width; ++x, pixel += bytesPerPixel)
            fill(pixel, x, y, width, height);
    }
}

// Clamps all three axes whatever the texture's dimension, then applies the settings, so it also
// carries along settings changed earlier on the same texture.
void ClampAndApply(Texture& texture)
{
    TextureSettings& settings = texture.GetSettingsForWrite();
    settings.wrapU = settings.wrapV = settings.wrapW = kTexWrapClamp;
    texture.ApplySettings();
}

// Selects the upload call after the fill. The fill writes mip 0 only, so a texture created with a
// mip chain needs the rebuilding kind; the others have no lower levels to derive.
enum BuiltinUpload
{
    kUploadKeepMips,
    kUploadRebuildMips,
};

// Initialised by position in InitializeBuiltinTextures, so a new field belongs at the end: one
// placed in the middle would shift the arguments of every entry. The pixel fill may be left unused
// only when a row fill is given.
struct BuiltinTexture2DDesc
{
    const char* name;
    int32_t width;
    int32_t height;
    TextureFormat format;
    bool sRGB;
    PixelFill fill;
    bool clamp = false;
    Texture2DCreationFlags creationFlags = kTexture2DCreateNone;
    BuiltinUpload upload = kUploadKeepMips;
    HideFlags hideFlags = kBuiltin2DHideFlags;
    RowFill rowFill = nullptr;
};

// Returns the uploaded texture, or null when it cannot be produced or sized. Nothing is stored in
// the table here; the caller assigns the slot.
Texture2D* CreateBuiltinTexture2D(const BuiltinTexture2DDesc& desc)
{
    Texture2D* texture = ProduceBuiltinTexture2D(desc.hideFlags);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(desc.width, desc.height, desc.format, desc.creationFlags, 1, -1, 0))
    {
        // The object is already registered, so a bare return would leave a hidden, unsized texture
        // behind with nothing pointing at it.
        Object::Delete(texture);
        return nullptr;
    }
    texture->SetColorSpaceMode(desc.sRGB ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    texture->SetName(desc.name);
    texture->GetSettingsForWrite().aniso = 0;
    FillTexture2DPixels(*texture, desc.fill, desc.rowFill);
    if (desc.upload == kUploadRebuildMips)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataKeepMips();
    if (desc.clamp)
        ClampAndApply(*texture);
    return texture;
}

// A cubemap of one texel per face, all six faces in the same colour; null when it cannot be made.
Cubemap* CreateBuiltinCubemap(const char* name, const ColorRGBA32& color)
{
    Cubemap* cube = static_cast<Cubemap*>(
        ProduceObject(Cubemap::GetStaticTypeRecord(), Cubemap::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (cube == nullptr)
        return nullptr;
    cube->Reset();
    cube->AwakeFromLoad(kAwakeModeDefault);
    cube->SetHideFlags(kBuiltinOtherHideFlags);
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, kTexture2DCreateNone, 6, 1, 0))
    {
        Object::Delete(cube);
        return nullptr;
    }
    cube->SetColorSpaceMode(kTexColorSpaceSRGB);
    cube->SetName(name);
    // Each face is an image of its own, so each needs its own view. A face that yields no writable
    // image is skipped and the others are still cleared.
    for (int32_t face = 0; face < 6; ++face)
    {
        ImageBuffer image;
        if (cube->GetWritableImage(image, face, 0))
            image.Clear(color, kAllChannels);
    }
    cube->UpdateImageDataKeepMips();
    ClampAndApply(*cube);
    return cube;
}

// A texel-block texture of the kind (extents as its InitTexture takes them), hidden and named;
// null when it cannot be made.
template<class TextureType>
TextureType* ProduceBuiltinTexelBlockTexture(const char* name, int32_t width, int32_t height, int32_t depth, TextureFormat format,
                                             int32_t colorSpace)
{
    // The caller passes the same type record it casts to, which is what makes the downcast valid
    // for each texture kind.
    TextureType* texture = static_cast<TextureType*>(
        ProduceObject(TextureType::GetStaticTypeRecord(), TextureType::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kAwakeModeDefault);
    texture->SetHideFlags(kBuiltinOtherHideFlags);
    if (!texture->InitTexture(width, height, depth, format, false))
    {
        Object::Delete(texture);
        return nullptr;
    }
    texture->SetColorSpaceMode(colorSpace);
    texture->SetName(name);
    return texture;
}

// The first pixelCount RGBA32 texels grey, uploaded.
template<class TextureType>
void ClearToGreyAndApply(TextureType& texture, int32_t pixelCount)
{
    // The view lies over the texture's own memory as a column one texel wide with 4-byte rows, so
    // the clear writes the texels in place and back to back. The block must hold pixelCount x 4
    // bytes: 24 for the six faces of the cubemap array.
    ImageBuffer texels;
    texels.InitView(1, pixelCount, 4, kTexFormatRGBA32, texture.GetWritableImageData());
    texels.Clear(ColorRGBA32(128, 128, 128, 128), kAllChannels);
    texture.Apply(false);
}

// A volume of the given size with its texels from fill; null when it cannot be made.
Texture3D* CreateBuiltinTexture3D(const char* name, int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t colorSpace,
                                  void (*fill)(Texture3D& texture))
{
    Texture3D* texture = ProduceBuiltinTexelBlockTexture<Texture3D>(name, width, height, depth, format, colorSpace);
    if (texture != nullptr)
        fill(*texture);
    return texture;
}

void FillDefault3D(Texture3D& texture) { ClearToGreyAndApply(texture, 1); }

// The 3D mask holds the 2D mask's 256 bytes as 16 slices of 4 × 4.
void FillDitherMask3D(Texture3D& texture)
{
    // Pattern k starts at byte 16k, which is slice k of the volume: pattern 5 fills bytes 80 to
    // 95.
    for (int32_t pattern = 0; pattern < 16; ++pattern)
        MakeDitherPattern(pattern, texture.GetWritableImageData() + pattern * 16);
    TextureSettings& settings = texture.GetSettingsForWrite();
    // Filtering would blend neighbouring texels into values between 0 and 255 and spoil the
    // on-or-off mask.
    settings.filterMode = kTexFilterNearest;
    settings.aniso = 0;
    texture.Apply(false);
}

Texture2DArray* CreateBuiltinTexture2DArray()
{
    Texture2DArray* texture =
        ProduceBuiltinTexelBlockTexture<Texture2DArray>("MorixDefault2DArray", 1, 1, 1, kTexFormatRGBA32, kTexColorSpaceSRGB);
    if (texture != nullptr)
        ClearToGreyAndApply(*texture, 1);
    return texture;
}

CubemapArray* CreateBuiltinCubemapArray()
{
    CubemapArray* texture =
        ProduceBuiltinTexelBlockTexture<CubemapArray>("MorixDefaultCubeArray", 1, 1, 1, kTexFormatRGBA32, kTexColorSpaceSRGB);
    // The six 1 × 1 faces lie one after the other.
    if (texture != nullptr)
        ClearToGreyAndApply(*texture, 6);
    return texture;
}

bool DeviceHas3DTextures() { return GraphicsCapabilitiesInstance().has3DTexture; }

bool DeviceHas16BitAlpha() { return GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatAlpha16]; }

// Builds the 2D mask by hand rather than through CreateBuiltinTexture2D, since its texels come as
// whole 16-byte patterns. If the 2D mask cannot be made, the function leaves before the volume, so
// both slots stay null.
void CreateDitherMaskTextures()
{
    Texture2D* mask = ProduceBuiltinTexture2D(kBuiltinOtherHideFlags);
    if (mask == nullptr)
        return;
    if (!mask->InitTexture(4, 64, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0))
    {
        Object::Delete(mask);
        return;
    }
    mask->SetName("MorixDitherMask2D");
    // Pattern k fills rows 4k to 4k + 3 of the 4-wide mask: 16 bytes in a row.
    if (mask->UnshareData() && mask->GetImageData() != nullptr && mask->GetImageData()->GetImageSize() >= 256)
    {
        // The size test above covers exactly these writes: 16 patterns of 16 bytes are 256, the 4
        // x 64 image at one byte per texel.
        uint8_t* bytes = mask->GetImageData()->GetData();
        for (int32_t pattern = 0; pattern < 16; ++pattern)
            MakeDitherPattern(pattern, bytes + pattern * 16);
    }
    TextureSettings& settings = mask->GetSettingsForWrite();
    settings.filterMode = kTexFilterNearest;
    settings.aniso = 0;
    mask->UpdateImageData();
    mask->ApplySettings();
    s_Builtins.slots[kBuiltinTextureDitherMask2D] = mask;
    // Without volume textures the slot stays null, and the shader property bound to it gets
    // texture id 0.
    if (DeviceHas3DTextures())
        s_Builtins.slots[kBuiltinTextureDitherMask3D] =
            CreateBuiltinTexture3D("MorixDitherMask3D", 4, 4, 16, kTexFormatAlpha8, kTexColorSpaceLinear, &FillDitherMask3D);
}

// Gives 0 both for a slot out of range and for an empty one, so callers need no null test of their
// own.
TextureID IdOfSlot(int32_t slot)
{
    const Texture* texture = GetBuiltinTexture(slot);
    return texture != nullptr ? texture->GetTextureID() : 0;
}
} // namespace

// Saving and restoring the state makes the rotation texture repeatable. Setting it affects only a
// later fill; a texture already made keeps its pixels.
XorshiftRandomState GetBuiltinRotationRandomState() { return s_RotationRandom.GetState(); }
void SetBuiltinRotationRandomState(const XorshiftRandomState& state) { s_RotationRandom.SetState(state); }

// Writes a 4 x 4 mask, row by row, of bytes that are 0 or 255. Pattern 2 turns on pixels 0 and 10;
// pattern 13 is its complement, with those two off and the other fourteen on. Coverage steps from
// 7 pixels at pattern 7 to 9 at pattern 8, so exactly half never occurs.
void MakeDitherPattern(int32_t pattern, uint8_t out[16])
{
    // The order in which pixels turn on as the pattern grows; patterns 8 to 15 are the
    // complements of 7 down to 0, so that k and 15 - k cover every pixel once.
    constexpr int32_t kOrder[7] = {0, 10, 8, 2, 5, 15, 13};
    const bool complement = pattern >= 8;
    // The clamp also keeps the index inside kOrder for patterns outside 0 to 15: a negative one
    // comes out all 0, and 16 or more all 255.
    const int32_t count = std::clamp(complement ? 15 - pattern : pattern, 0, 7);
    std::memset(out, complement ? 255 : 0, 16);
    for (int32_t i = 0; i < count; ++i)
        out[kOrder[i]] = complement ? 0 : 255;
}

// Falls off as one minus the squared distance from the centre, and is 0 outside the unit circle.
// At 64 x 64, texel (32, 32) gives 255, texel (0, 32) gives 8 and the corner, with a squared
// radius near 1.94, gives 0.
uint8_t ComputeHaloTexel(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t halfWidth = std::max(width / 2, 1);
    const int32_t halfHeight = std::max(height / 2, 1);
    const float u = (static_cast<float>(x - halfWidth) + 0.5f) / static_cast<float>(halfWidth);
    const float v = (static_cast<float>(y - halfHeight) + 0.5f) / static_cast<float>(halfHeight);
    const float radiusSquared = u * u + v * v;
    if (radiusSquared > 1.0f)
        return 0;
    return static_cast<uint8_t>((1.0f - radiusSquared) * 255.0f + 0.5f);
}

float ComputeAttenuationTexel(int32_t x, int32_t width)
{
    // The last texel is forced to 0 so that, with the texture clamped, lookups past the end of the
    // range read no light instead of a small remainder. A width of 1 gives just this 0.
    if (x >= width - 1)
        return 0.0f;
    return LightAttenuation(static_cast<float>(x) / static_cast<float>(width));
}

namespace
{
// The specular lookup, texel (x, y): gamma(clamp(n(y) * base(x)^p(y) / 445.72195)), with
// base(x) = (x / (w - 1))^0.25. The reference form below takes two powers per texel; the table
// form works in base-2 logarithms, L = log2(n / 445.72195) + p * log2(base), so that a texel
// costs one exp2 (the gamma curve's power folds into it) and a column one log2. Over the
// built-in 256 x 64 table both forms give the same 8-bit and 16-bit texels.
float SpecularBase(int32_t x, int32_t width) { return std::pow(static_cast<float>(x) / static_cast<float>(std::max(width - 1, 1)), 0.25f); }

// The terms that depend on the row alone. The reference form reads power and normalization, the
// table form reads power and logScale, and both need roughness for the edge fade.
struct SpecularRow
{
    float roughness;
    float power;
    float normalization;
    // log2(normalization / 445.72195).
    double logScale;
};

constexpr float kSpecularScale = 445.72195f;
// 1 / 2.4 rounded: the power of the sRGB curve, whose linear part ends at the value below.
constexpr float kGammaExponent = 0.4166667f;
constexpr float kGammaLinearEnd = 0.0031308f;

SpecularRow MakeSpecularRow(int32_t y, int32_t height)
{
    SpecularRow row;
    // Dividing by height - 0.5 keeps roughness under 1: the last of 64 rows gets 63 / 63.5, about
    // 0.992.
    row.roughness = static_cast<float>(y) / (static_cast<float>(height) - 0.5f);
    // The argument stays between 0.03 and 0.998, so the logarithm is finite and below zero and the
    // division after it is defined. Squaring the ratio drops the sign. The power runs from about 3
    // million in row 0 to about 1.12 in row 63.
    const float logarithm = std::log2((1.0f - row.roughness) * 0.968f + 0.03f);
    const float ratio = 10.0f / logarithm;
    row.power = ratio * ratio * 0.25f;
    row.normalization = (row.power + 2.0f) / (2.0f * std::numbers::pi_v<float>);
    // Kept in double because it is added to a product of the power, which reaches millions, and a
    // column logarithm; float rounding there could change texels.
    row.logScale = std::log2(static_cast<double>(row.normalization) / static_cast<double>(kSpecularScale));
    return row;
}

// Darkens the last column of the smoothest rows, where the base is 1 and the lobe at its sharpest.
// In the 64-row table this touches rows 0 to 3: row 0 becomes 0, row 1 is scaled by about 0.31 and
// row 3 by about 0.94.
float FadeSpecularEdge(float value, const SpecularRow& row, bool lastColumn)
{
    if (row.roughness <= 0.05f && lastColumn)
        value *= row.roughness / 0.05f;
    return value;
}

// The reference form. The clamp comes before the gamma curve and the edge fade after it, an order
// SpecularTexelFromLogs has to follow to give the same texels.
float SpecularTexel(float base, const SpecularRow& row, bool lastColumn)
{
    const float value = row.normalization * std::pow(base, row.power) / kSpecularScale;
    return FadeSpecularEdge(LinearToGammaSpace(std::clamp(value, 0.0f, 1.0f)), row, lastColumn);
}

// logBase = log2(base(x)), -infinity for column 0; logLinearEnd = log2 of the end of the gamma
// curve's linear part, so that the linear test needs no power of its own.
float SpecularTexelFromLogs(double logBase, const SpecularRow& row, bool lastColumn, double logLinearEnd)
{
    const double logValue = row.logScale + static_cast<double>(row.power) * logBase;
    // The clamp and both parts of the gamma curve are chosen from the logarithm alone. A value of
    // 1 or more has a logarithm of at least 0 and saturates; column 0 has minus infinity, takes
    // the linear branch and yields exactly 0, because exp2 of minus infinity is 0.
    float gamma;
    if (!(logValue < 0.0))
        gamma = 1.0f;
    else if (logValue <= logLinearEnd)
        gamma = static_cast<float>(std::exp2(logValue)) * 12.92f;
    else
        gamma = static_cast<float>(1.055 * std::exp2(static_cast<double>(kGammaExponent) * logValue) - 0.055);
    return FadeSpecularEdge(gamma, row, lastColumn);
}

// The table's column and row terms, made before its fill and read by the per-pixel callback.
struct SpecularTable
{
    // The array sizes are the largest table the log form can serve; larger requests fall back to
    // the reference form.
    std::array<double, 256> logBases{};
    std::array<SpecularRow, 64> rows{};
    int32_t width = 0;
    int32_t height = 0;
    double logLinearEnd = 0.0;
};
// Width and height start at 0, so a texel asked for before PrepareSpecularTable is simply worked
// out by the reference form.
SpecularTable s_SpecularTable;

void PrepareSpecularTable(int32_t width, int32_t height)
{
    // The stored size is cut to the arrays while the terms below use the requested size. A
    // 512-wide request stores 256, which then never matches 512, so the prepared terms are not
    // used for it.
    s_SpecularTable.width = std::min<int32_t>(width, int32_t(s_SpecularTable.logBases.size()));
    s_SpecularTable.height = std::min<int32_t>(height, int32_t(s_SpecularTable.rows.size()));
    // Column 0 has base 0 and stores minus infinity, which the log form relies on.
    for (int32_t x = 0; x < s_SpecularTable.width; ++x)
        s_SpecularTable.logBases[x] = std::log2(static_cast<double>(SpecularBase(x, width)));
    for (int32_t y = 0; y < s_SpecularTable.height; ++y)
        s_SpecularTable.rows[y] = MakeSpecularRow(y, height);
    s_SpecularTable.logLinearEnd = std::log2(static_cast<double>(kGammaLinearEnd));
}

// Uses the prepared terms only when the asked size equals the prepared one, since each term
// depends on the full width or height; otherwise it computes the texel directly.
float TableSpecularTexel(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x >= s_SpecularTable.width || y >= s_SpecularTable.height || width != s_SpecularTable.width || height != s_SpecularTable.height)
        return ComputeSpecularLookupTexel(x, y, width, height);
    return SpecularTexelFromLogs(s_SpecularTable.logBases[x], s_SpecularTable.rows[y], x == width - 1, s_SpecularTable.logLinearEnd);
}

// Along a row the 8-bit texels never decrease with x (every step of the formula keeps the
// order), so a run whose two ends agree holds that value throughout: the row is bisected until
// its runs are found, a few evaluations per distinct value instead of one per texel. The last
// column fades on its own and is worked out alone.
struct SpecularRowBisection
{
    uint8_t* row;
    int32_t y;
    int32_t width;
    int32_t height;
    uint8_t At(int32_t x) const { return UnitToByte(TableSpecularTexel(x, y, width, height)); }
    // Fills the inclusive range low to high, whose end values the caller has already worked out,
    // so no end is evaluated twice. The left half recurses and the right half loops, which keeps
    // the depth near log2 of the width, about 8 for 256 columns.
    void Fill(int32_t low, int32_t high, uint8_t lowValue, uint8_t highValue) const
    {
        while (true)
        {
            // Also the end of a range of one texel, where low equals high, as in a row two texels
            // wide.
            if (lowValue == highValue)
            {
                std::memset(row + low, lowValue, size_t(high - low + 1));
                return;
            }
            if (high - low <= 1)
            {
                row[low] = lowValue;
                row[high] = highValue;
                return;
            }
            // At this point high - low is at least 2, so the middle lies strictly between the ends
            // and both halves shrink. The two halves share the middle texel and write the same
            // value to it.
            const int32_t middle = low + (high - low) / 2;
            const uint8_t middleValue = At(middle);
            Fill(low, middle, lowValue, middleValue);
            low = middle;
            lowValue = middleValue;
        }
    }
};

void FillSpecularRow8(uint8_t* row, int32_t y, int32_t width, int32_t height)
{
    const SpecularRowBisection bisection{row, y, width, height};
    // Stops one short of the last column, whose fade would break the rising order the bisection
    // depends on. A row of one texel has only that last column.
    if (width >= 2)
        bisection.Fill(0, width - 2, bisection.At(0), bisection.At(width - 2));
    if (width >= 1)
        row[width - 1] = bisection.At(width - 1);
}
} // namespace

// Works out every term for a single texel, with no need for the prepared table.
float ComputeSpecularLookupTexel(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return SpecularTexel(SpecularBase(x, width), MakeSpecularRow(y, height), x == width - 1);
}

void InitializeBuiltinTextures()
{
    if (s_Builtins.initialized)
        return;
    // Set before the work begins, so a call arriving while the textures are being made returns at
    // once instead of starting over. A texture that fails is not tried again until
    // CleanupBuiltinTextures clears the flag.
    s_Builtins.initialized = true;
    auto& slots = s_Builtins.slots;
    // Decided once for both lookup tables, so that the format and the fill chosen with it agree: a
    // 16-bit fill writes two bytes per texel.
    const bool alpha16 = DeviceHas16BitAlpha();

    slots[kBuiltinTextureNormalMap] = CreateBuiltinTexture2D({"MorixNormalMap", 4, 4, kTexFormatRGBA32, false, &FillNormalMap});
    slots[kBuiltinTextureWhite] = CreateBuiltinTexture2D({"MorixWhite", 4, 4, kTexFormatRGBA32, true, &FillWhite});
    slots[kBuiltinTextureBlack] = CreateBuiltinTexture2D({"MorixBlack", 4, 4, kTexFormatRGBA32, true, &FillBlack});
    slots[kBuiltinTextureRandomRotation] =
        CreateBuiltinTexture2D({"MorixRandomRotation", 16, 16, kTexFormatRGBA32, false, &FillRandomRotation});
    // The one 2D texture made here with a mip chain, hence the rebuilding upload.
    slots[kBuiltinTextureRed] =
        CreateBuiltinTexture2D({"MorixRed", 4, 4, kTexFormatRGBA32, true, &FillRed, false, kTexture2DCreateMipmaps, kUploadRebuildMips});
    slots[kBuiltinTextureGrey] = CreateBuiltinTexture2D({"MorixGrey", 4, 4, kTexFormatRGBA32, true, &FillGrey});
    // 256 columns, so that each byte value appears exactly once along the ramp.
    slots[kBuiltinTextureGrayscaleRamp] =
        CreateBuiltinTexture2D({"MorixGrayscaleRamp", 256, 2, kTexFormatRGBA32, false, &FillGrayscaleRamp, true});
    slots[kBuiltinTextureHalo] = CreateBuiltinTexture2D({"MorixHalo", 64, 64, kTexFormatAlpha8, false, &FillHalo, true,
                                                         kTexture2DCreateNone, kUploadKeepMips, kBuiltin2DHideFlags, &FillHaloRow});
    slots[kBuiltinTextureAttenuation] = CreateBuiltinTexture2D({"MorixAttenuation", 1024, 1, alpha16 ? kTexFormatAlpha16 : kTexFormatAlpha8,
                                                                false, alpha16 ? &FillAttenuation16 : &FillAttenuation8, true});

    slots[kBuiltinTextureBlackCube] = CreateBuiltinCubemap("MorixBlackCube", ColorRGBA32(0, 0, 0, 0));
    slots[kBuiltinTextureDefault2D] = CreateBuiltinTexture2D({"MorixDefault2D", 16, 16, kTexFormatRGBA32, true, &FillDefault});
    if (DeviceHas3DTextures())
        slots[kBuiltinTextureDefault3D] =
            CreateBuiltinTexture3D("MorixDefault3D", 1, 1, 1, kTexFormatRGBA32, kTexColorSpaceSRGB, &FillDefault3D);
    if (DeviceSupports2DArrayTextures())
        slots[kBuiltinTextureDefault2DArray] = CreateBuiltinTexture2DArray();
    if (DeviceSupportsCubeArrayTextures())
        slots[kBuiltinTextureDefaultCubeArray] = CreateBuiltinCubemapArray();
    slots[kBuiltinTextureDefaultCube] = CreateBuiltinCubemap("MorixDefaultCube", ColorRGBA32(128, 128, 128, 128));

    // Slot numbers below kTexDimCount double as TextureDimension values, here and in
    // GetDefaultTextureIDForDimension, so the two enumerations must stay aligned. A slot still
    // empty at this point is recorded as 0.
    int32_t defaultIds[kTexDimCount];
    for (int32_t dimension = 0; dimension < kTexDimCount; ++dimension)
        defaultIds[dimension] = static_cast<int32_t>(IdOfSlot(dimension));
    AssignDefaultTextureRecords(defaultIds);

    CreateDitherMaskTextures();
    // The size must equal that of the texture created next; a different one would bypass the
    // prepared terms and cost two powers per texel.
    PrepareSpecularTable(256, 64);
    // In 8-bit form the row fill replaces FillSpecular16, which writes two bytes per texel and
    // would not fit one-byte texels. In 16-bit form the row fill is null and the pixel fill runs.
    slots[kBuiltinTextureNHxRoughness] =
        CreateBuiltinTexture2D({"MorixNHxRoughness", 256, 64, alpha16 ? kTexFormatAlpha16 : kTexFormatAlpha8, false, &FillSpecular16, true,
                                kTexture2DCreateNone, kUploadKeepMips, kBuiltin2DHideFlags, alpha16 ? nullptr : &FillSpecularRow8});
    // Shares the 2D default's object instead of making another, so the two slots always have the
    // same id.
    slots[kBuiltinTextureAny] = slots[kBuiltinTextureDefault2D];
    SetBuiltinShaderTextures();
}

// Empties the slots and clears the flag, so a later InitializeBuiltinTextures makes a new set. The
// texture objects are not deleted here, and the rotation generator keeps its state.
void CleanupBuiltinTextures()
{
    s_Builtins.slots.fill(nullptr);
    ResetDefaultTextureRecords();
    s_Builtins.initialized = false;
}

bool AreBuiltinTexturesInitialized() { return s_Builtins.initialized; }

Texture* GetBuiltinTexture(int32_t slot)
{
    if (slot < 0 || slot >= kBuiltinTextureSlotCount)
        return nullptr;
    return s_Builtins.slots[slot];
}

// These casts are unchecked and rely on InitializeBuiltinTextures storing the matching type in
// each slot. They give null before initialisation and after clean-up.
Texture2D* BuiltinWhiteTexture() { return static_cast<Texture2D*>(s_Builtins.slots[kBuiltinTextureWhite]); }
Texture2D* BuiltinBlackTexture() { return static_cast<Texture2D*>(s_Builtins.slots[kBuiltinTextureBlack]); }
Cubemap* BuiltinBlackCubeTexture() { return static_cast<Cubemap*>(s_Builtins.slots[kBuiltinTextureBlackCube]); }
Texture2D* BuiltinHaloTexture() { return static_cast<Texture2D*>(s_Builtins.slots[kBuiltinTextureHalo]); }
Texture2D* BuiltinAttenuationTexture() { return static_cast<Texture2D*>(s_Builtins.slots[kBuiltinTextureAttenuation]); }
Texture2D* BuiltinDitherMask2DTexture() { return static_cast<Texture2D*>(s_Builtins.slots[kBuiltinTextureDitherMask2D]); }
Texture* BuiltinDitherMask3DTexture() { return s_Builtins.slots[kBuiltinTextureDitherMask3D]; }
TextureID GetBlackTextureID() { return IdOfSlot(kBuiltinTextureBlack); }
TextureID GetBlackCubeTextureID() { return IdOfSlot(kBuiltinTextureBlackCube); }

TextureID GetDefaultTextureIDForDimension(TextureDimension dimension)
{
    if (dimension < 0 || dimension >= kTexDimCount)
        return 0;
    return IdOfSlot(dimension);
}

// Writes the current slots into the device's parameter values. It asks for the device on each call
// and keeps nothing between calls, so it can be run again for another device; without a device it
// does nothing.
void SetBuiltinShaderTextures()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    values.changed = true;
    for (const BuiltinPropertyBinding& binding : kBuiltinPropertyBindings)
    {
        int32_t index = -1;
        // Names that are not built-in texture parameters are skipped, and the range test protects
        // the index into the texture records.
        if (!FindBuiltinTextureParam(binding.name, &index) || index < 0 || index >= kBuiltinShaderTextureCount)
            continue;
        const Texture* texture = GetBuiltinTexture(binding.slot);
        // An empty slot is still passed on, as id 0 with no dimension, rather than skipped, so a
        // missing texture is stated explicitly to the binding.
        const int32_t textureId = texture != nullptr ? static_cast<int32_t>(texture->GetTextureID()) : 0;
        const int32_t dimension = texture != nullptr ? static_cast<int32_t>(texture->GetDimension()) : kTexDimNone;
        BuiltinTextureBinding& record = values.textures[index];
        AssignTextureToBinding(record.textureId, record.dimension, record.acceptedDimension, record.xrUsage, record.multisampled, textureId,
                               dimension, binding.name);
    }
}
} // namespace morix
