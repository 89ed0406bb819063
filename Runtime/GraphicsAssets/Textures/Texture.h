#pragma once
// Texture (class 27, abstract): the base of every texture object. It holds the sampler
// settings, the device texture id the texture was given at construction, the usage mode and
// colour space of its texels, the fallback-format options, the texel size and mip count, where
// its texels lie when they stay outside the asset file, and its pending streamed upload.
//
// The kinds implement the sizes, the dimension and the device side (upload, unload, image
// extraction). Every upload registers the ids it used in the TextureObjectIdMap so that render
// code can go from a bound id back to its texture.
//
// The process-wide state lives here too: the master texture limit (top mips skipped when 2D
// textures upload), the anisotropic filtering mode and its limits, and UploadTexture2DData
// (TextureUpload.h).
//
// Stored form: the NamedObject part, "m_ForcedFallbackFormat", "m_DownscaleFallback", then
// alignment to 4. The sampler settings are stored by the kinds ("GLTextureSettings", version
// 2; version 1 kept one "m_WrapMode" for all three).
//
// Threads: main thread, except QueueStreamedUpload (loading thread). The id map, the limit and
// the aniso state take no lock: the main thread alone writes them.

#include <cstdint>
#include <map>

#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GfxDevice/Records/AsyncUploadHooks.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"
#include "Runtime/GraphicsFormats/Formats/TextureDimension.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/BlitMode.h"

namespace morix
{
class ImageBuffer;
class TextureImageData;
class Texture;
struct AsyncUploadCommand;
enum TextureUploadFlags : uint32_t;

// From device texture ids back to their textures, ordered by id; an id keeps its first texture.
class TextureObjectIdMap
{
public:
    void Insert(TextureID id, Texture* texture) { m_Textures.try_emplace(id, texture); }
    void Erase(TextureID id) { m_Textures.erase(id); }
    Texture* Find(TextureID id) const;
    size_t Size() const { return m_Textures.size(); }

private:
    std::map<TextureID, Texture*> m_Textures;
};
// Made by the Texture class's initialisation and destroyed by its clean-up; null outside.
TextureObjectIdMap* GetTextureObjectIdMap();

// The largest width or height of any texture.
constexpr int32_t kMaxTextureExtent = 16384;

class Texture : public NamedObject
{
public:
    explicit Texture(MemoryLabel label);
    ~Texture() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object hooks.
    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;
    bool ReservedClassQuery() const override { return true; }

    // Forgets the main id (map entries, global property references) and gives it back.
    virtual void MainThreadCleanup();

    // ---- The texture's own operations, in slot order.
    virtual void ApplySettings();
    // The id bound for drawing; the main id here.
    virtual TextureID GetTextureID() const { return m_TexID; }
    virtual int32_t GetGLWidth() const { return GetDataWidth(); }
    virtual int32_t GetGLHeight() const { return GetDataHeight(); }
    virtual void GetTexelSize(float& x, float& y) const
    {
        x = m_TexelSizeX;
        y = m_TexelSizeY;
    }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthFormatTexture() const { return false; }
    virtual bool SupportsNPOT() const { return false; }
    virtual bool IsImageDataAvailable() const { return true; }
    virtual bool IsColorMemoryless() const { return false; }
    virtual bool HasDepthBuffer() const { return false; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetDataDepth() const { return 1; }
    virtual TextureDimension GetDimension() const = 0;
    virtual int32_t GetVRUsage() const { return 0; }
    virtual void FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count)
    {
        (void)command;
        (void)count;
    }
    virtual bool UploadStreamedData() { return Texture::UploadStreamedTexels(); }
    virtual bool IsReadable() const { return true; }
    virtual void UnloadFromGfxDevice(bool force) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual bool ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const = 0;

    // ---- What drawing code asks when it binds the texture to a shader property.
    // The id bound for data access (the same id unless a kind says otherwise).
    virtual TextureID GetActiveTextureID() const { return GetTextureID(); }
    // True while the texture must not be bound (a memoryless render texture, for one).
    virtual bool IsUnbindable() const { return IsColorMemoryless(); }
    virtual bool IsBoundMultisampled() const { return false; }
    virtual int32_t GetXRUsage() const { return GetVRUsage(); }
    virtual int32_t GetBindWidth() const { return GetGLWidth(); }
    virtual int32_t GetBindHeight() const { return GetGLHeight(); }
    virtual float GetTexelSizeX() const;
    virtual float GetTexelSizeY() const;
    // A negative vertical texel size marks an image stored upside down.
    void SetTexelSizeYSign(bool positive) { m_TexelSizeY = (positive == (m_TexelSizeY >= 0.0f)) ? m_TexelSizeY : -m_TexelSizeY; }
    virtual int32_t GetUsageMode() const { return m_LightmapFormat; }
    virtual int32_t GetColorSpaceMode() const { return m_ColorSpace; }

    // ---- Sampler settings: each setter applies only after a change.
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettingsForWrite() { return m_TextureSettings; }
    void SetFilterMode(TextureFilterMode mode);
    void SetAnisoLevel(int32_t level);
    void SetMipMapBias(float bias);
    void SetWrapModeU(TextureWrapMode mode);
    void SetWrapModeV(TextureWrapMode mode);
    void SetWrapModeW(TextureWrapMode mode);
    void SetWrapMode(TextureWrapMode mode);
    void SetUsageMode(int32_t mode);
    void SetStoredColorSpace(int32_t colorSpace);
    // Stores the colour space without applying (built-in and decoded textures).
    void SetColorSpaceMode(int32_t colorSpace) { m_ColorSpace = colorSpace; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // m_ColorSpace in a linear project, 0 in a gamma one.
    int32_t GetActiveTextureColorSpace() const;

    TextureID GetMainTextureID() const { return m_TexID; }
    TextureFormat GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    void SetForcedFallbackFormat(TextureFormat format) { m_ForcedFallbackFormat = format; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }
    void SetDownscaleFallback(bool downscale) { m_DownscaleFallback = downscale; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForWrite() { return m_StreamData; }
    const AsyncUploadHandle& GetUploadHandle() const { return m_UploadHandle; }
    intptr_t GetNativeTexturePtr() const;

    // ---- Ids.
    static Texture* FindByTextureId(TextureID id);

    // ---- Process-wide settings.
    static int32_t GetMasterTextureLimit();
    static void SetMasterTextureLimit(int32_t limit, bool reload);
    static int32_t GetAnisotropicFilteringMode();
    static void SetAnisotropicFilteringMode(int32_t mode, bool force);
    static void SetGlobalAnisotropicFilteringLimits(int32_t minimumLevel, int32_t maximumLevel);
    static void GetGlobalAnisotropicFilteringLimits(int32_t& minimumLevel, int32_t& maximumLevel);
    static void ReloadAllTextures(bool unload, bool upload, bool forceUnload);

    // ---- Streamed texels and reloading.
    void QueueStreamedUpload(TextureUploadFlags uploadFlags, int32_t count);
    bool IsLoadableFromFile() const;
    bool ReloadFromFile(const TextureImageData* imageData, bool readable);

    // ---- Render-texture usage count; the count dropping to 0 deletes the texture once.
    void IncrementUsageCount() { ++m_UsageCount; }
    void DecrementUsageCount();
    int32_t GetUsageCount() const { return m_UsageCount; }

protected:
    // The base of UploadStreamedData.
    bool UploadStreamedTexels();
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    void SetStoredMipCount(int32_t count) { m_MipCount = count; }

    TextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    TextureImageData* m_ImageData = nullptr;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_UsageCount = 0;
    TextureFormat m_ForcedFallbackFormat = kTexFormatRGBA32;
    bool m_DownscaleFallback = false;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_UploadHandle;

private:
    bool m_DeletedByUsageCount = false;
};

// Sampler settings as the kinds store them ("GLTextureSettings", version 2).
template<class TransferFunction>
void TransferTextureSettings(TransferFunction& transfer, TextureSettings& settings);

// Class 27, abstract, of the Core module; its class initialisation makes the id map and
// installs the quality settings' texture services. Main thread, before type indices are assigned.
void RegisterClass_Texture();
} // namespace morix
