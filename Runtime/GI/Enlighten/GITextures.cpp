/*
 * Makes the GI's textures from a table of per-kind settings, and the two kit objects that describe
 * where an output is written. BuildSystemTexture picks the row of its type and applies it to a new
 * texture. On the kit side an updater is made first and handed to a texture, which owns it from
 * then on, so releasing the texture releases both. These two live in kit memory: they are built
 * with placement new and end through Release.
 */
#include "Runtime/GI/Enlighten/GITextures.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
namespace
{
constexpr const char* kGITexturesSource = "Runtime/GI/Enlighten/GITextures";

// One row of settings: the suffix ends the texture's name, lightmapFormat goes to SetUsageMode and
// colorSpace to SetColorSpaceMode. Without pointFilter the filter mode is left as the texture has
// it.
struct GITextureKind
{
    GITextureType type;
    const char* suffix;
    TextureFormat format;
    int32_t lightmapFormat;
    int32_t colorSpace;
    bool pointFilter;
};

// Irradiance (type 3) is chosen by the device's RGB9e5 support and is not in the table.
constexpr GITextureKind kKinds[] = {
    {GITextureType::Charting, " Charting", kTexFormatRGBA32, 0, 1, true},
    {GITextureType::Albedo, " Albedo", kTexFormatRGBA32, 0, 1, true},
    {GITextureType::Emissive, " Emissive fp16", kTexFormatRGBAHalf, 0, 0, true},
    {GITextureType::Directionality, " Realtime Directionality", kTexFormatRGBA32, 0, 0, false},
    {GITextureType::Baked, " Baked", kTexFormatRGBA32, 2, 1, false},
    {GITextureType::BakedDirectionality, " Baked Dir", kTexFormatRGBA32, 0, 1, false},
    {GITextureType::InputWorkspace, " Input Workspace", kTexFormatRGBA32, 0, 1, true},
    {GITextureType::BakedAlbedo, " Baked Albedo", kTexFormatARGB32, 0, 1, true},
    {GITextureType::BakedEmissive, " Baked Emissive fp16", kTexFormatRGBAHalf, 0, 0, true},
    {GITextureType::BakedCharting, " Baked Charting", kTexFormatRGBA32, 0, 1, true},
    {GITextureType::BakedTexelValidity, " Baked Texel Validity", kTexFormatRGBA32, 0, 1, true},
};
constexpr GITextureKind kIrradianceRGB9e5 = {GITextureType::Irradiance, " Irradiance RGB9e5", kTexFormatRGB9E5, 0, 0, false};
constexpr GITextureKind kIrradianceRGBM = {GITextureType::Irradiance, " Irradiance RGBM", kTexFormatRGBA32, 9, 0, false};
constexpr GITextureKind kOtherKind = {GITextureType::Charting, "", kTexFormatRGBA32, 0, 1, false};

// The returned reference is to a constant with static lifetime, so callers may keep it. Irradiance
// is answered before the search because no row of the table matches it.
const GITextureKind& KindOf(GITextureType type)
{
    if (type == GITextureType::Irradiance)
        return GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] ? kIrradianceRGB9e5 : kIrradianceRGBM;
    for (const GITextureKind& kind : kKinds)
        if (kind.type == type)
            return kind;
    // Reached by a value without a row, such as 8, which the enum skips: it is logged and still
    // gets a plain RGBA32 texture with no suffix.
    MORIX_LOG_ERROR("Explicitly handle all the GI texture types in BuildSystemTexture.");
    return kOtherKind;
}
} // namespace

Texture2D* BuildSystemTexture(int32_t width, int32_t height, GITextureType type)
{
    const GITextureKind& kind = KindOf(type);
    // A 512 x 256 albedo texture is named "Morix GI (512x256) Albedo"; the suffixes bring their
    // own leading space.
    String name = FormatString("Morix GI (%dx%d)", width, height);
    name += kind.suffix;
    Texture2D* texture = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kAwakeModeClone);
    texture->SetHideFlags(kHideFlagsHiddenAndNotSaved);
    // The object is already registered at this point, so a failure has to delete it rather than
    // just drop the pointer.
    if (!texture->InitTexture(width, height, kind.format, kTexture2DCreateNone, 1, -1, 0))
    {
        Object::Delete(texture);
        return nullptr;
    }
    texture->SetName(name.c_str());
    texture->SetUsageMode(kind.lightmapFormat);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetColorSpaceMode(kind.colorSpace);
    // The pixels are made this texture's own before they are cleared, and cleared before
    // UploadTexture, so that the upload carries zeros and not whatever the new image held.
    if (texture->UnshareData() && texture->GetImageData() != nullptr && texture->GetImageData()->GetData() != nullptr)
        memset(texture->GetImageData()->GetData(), 0, size_t(texture->GetImageData()->GetDataSize()));
    texture->UploadTexture(false);
    if (kind.pointFilter)
        texture->SetFilterMode(kTexFilterNearest);
    return texture;
}

MorixGPUTextureUpdater::MorixGPUTextureUpdater(GIOutputTextureCode code, int32_t pitch, void* destination, int32_t width, int32_t height,
                                               int32_t colorSpace, int32_t outputIndex)
    : m_Code(code)
    , m_Pitch(pitch)
    , m_Width(width)
    , m_Height(height)
    , m_Destination(destination)
    , m_ColorSpace(colorSpace)
    , m_OutputIndex(outputIndex)
{
}

MorixGPUTextureUpdater* MorixGPUTextureUpdater::Create(GIOutputTextureCode code, int32_t pitch, void* destination, int32_t width,
                                                       int32_t height, int32_t colorSpace, int32_t outputIndex)
{
    void* memory = Geo::GeoAlloc(sizeof(MorixGPUTextureUpdater), 8, kGITexturesSource, __LINE__, "MorixGPUTextureUpdater");
    return memory != nullptr ? new (memory) MorixGPUTextureUpdater(code, pitch, destination, width, height, colorSpace, outputIndex)
                             : nullptr;
}

// The destructor is private, so this is the way an updater ends. The memory came from GeoAlloc and
// must go back through GeoFree, not delete; the pointer is dead afterwards. The destination is not
// freed, as the updater does not own it.
void MorixGPUTextureUpdater::Release()
{
    MorixGPUTextureUpdater* updater = this;
    updater->~MorixGPUTextureUpdater();
    Geo::GeoFree(updater, kGITexturesSource, __LINE__, "MorixGPUTextureUpdater");
}

// Takes the updater over as soon as it is called: when the texture's own allocation fails the
// updater is released here, so a caller that gets null must not release it again.
MorixGPUTexture* MorixGPUTexture::Create(MorixGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* memory = Geo::GeoAlloc(sizeof(MorixGPUTexture), 8, kGITexturesSource, __LINE__, "MorixGPUTexture");
    if (memory == nullptr)
    {
        updater->Release();
        return nullptr;
    }
    return new (memory) MorixGPUTexture(updater);
}

// The updater goes first, while the member that names it is still alive; the destructor itself
// releases nothing.
void MorixGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    MorixGPUTexture* texture = this;
    texture->~MorixGPUTexture();
    Geo::GeoFree(texture, kGITexturesSource, __LINE__, "MorixGPUTexture");
}
} // namespace morix
// Both Create functions pass 8 to GeoAlloc as a literal; a new member with a stricter alignment
// stops the build here.
static_assert(alignof(morix::MorixGPUTextureUpdater) <= 8 && alignof(morix::MorixGPUTexture) <= 8, "kit allocations are 8-aligned");
