#pragma once
// RenderTexture (class 84): a texture the device renders into. Its descriptor fixes every
// property of its surfaces; the surfaces are made lazily (Create, or the first SetActive) and
// while they exist ("created": a colour or a depth surface is held) every descriptor setter
// refuses with an error naming the property. Release gives the surfaces back; the texture may
// then be changed and is made again on its next use.
//
// SetActive makes a texture (or the back buffer, for null) the device's render target: it
// creates it when needed, resolves the multisampled target that stops being drawn into, sets
// the viewport and tells the device whether to flip the projection.
//
//     RenderTexture* target = ...;               // from the pool or the class factory
//     RenderTexture::SetActive(target);          // created here on first use
//     device.Clear(kGfxClearAll, color, 1.0f, 0);
//     RenderTexture::SetActive(nullptr);         // back buffer; a 4-sample target resolves
//
// Stored form, after the Texture part: "m_Width", "m_Height", "m_AntiAliasing",
// "m_DepthFormat", "m_ColorFormat", "m_MipMap", "m_GenerateMips", "m_SRGB",
// "m_UseDynamicScale", "m_BindMS" (then align), "m_TextureSettings", "m_Dimension",
// "m_VolumeDepth".
//
// Threads: main thread (or the thread that owns the current device). The list of all render
// textures is main-thread state; the surface map has its own lock (RenderTextureSurfaceMap.h).

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
class GfxDevice;
struct GraphicsCapabilities;
struct RenderTargetsDesc;

// SetActive's caller flags.
enum RenderTextureActivationFlags : uint32_t
{
    kActivateNone = 0,
    kActivateKeepViewport = 0x1,
    kActivateResolveStaying = 0x2,
    kActivateDontCareColor = 0x4,
    kActivateDontCareDepth = 0x8,
    kActivatePassToDevice = 0x10,
    kActivateNoResolve = 0x20,
};
MORIX_ENUM_FLAGS(RenderTextureActivationFlags);

class RenderTexture : public Texture
{
public:
    explicit RenderTexture(MemoryLabel label);
    ~RenderTexture() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Object and texture hooks.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    size_t GetRuntimeMemorySize() const override;
    void ApplySettings() override;
    int32_t GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthFormatTexture() const override { return IsDepthFormat(); }
    bool IsColorMemoryless() const override { return (m_Desc.memorylessMode & kRTMemorylessColor) != 0; }
    bool HasDepthBuffer() const override { return m_Desc.depthFormat != kDepthFormatNone; }
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetDataDepth() const override { return GetSliceCount(); }
    TextureDimension GetDimension() const override { return static_cast<TextureDimension>(m_Desc.dimension); }
    int32_t GetVRUsage() const override { return m_Desc.vrUsage; }
    bool IsBoundMultisampled() const override { return m_Desc.bindTextureMS != 0; }
    bool IsReadable() const override { return false; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageBuffer&, BlitMode, bool, int32_t) const override { return false; }
    // The device texture of the depth buffer, 0 without a sampleable one.
    virtual uint32_t GetDepthTextureID() const;
    virtual bool IsDepthTextureMultisampled() const { return m_DepthBoundMultisampled; }

    // ---- Descriptor.
    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    int32_t GetWidth() const { return m_Desc.width; }
    int32_t GetHeight() const { return m_Desc.height; }
    int32_t GetAntiAliasing() const { return m_Desc.antiAliasing; }
    int32_t GetVolumeDepth() const { return m_Desc.volumeDepth; }
    int32_t GetColorFormat() const { return m_Desc.colorFormat; }
    int32_t GetDepthFormat() const { return m_Desc.depthFormat; }
    uint32_t GetFlags() const { return m_Desc.flags; }
    uint32_t GetMemorylessMode() const { return m_Desc.memorylessMode; }
    bool GetBindTextureMS() const { return m_Desc.bindTextureMS != 0; }
    bool GetUseMipMap() const { return m_Desc.HasFlag(kRTFlagMipMap); }
    int32_t GetSliceCount() const;
    bool IsDepthFormat() const { return IsDepthRenderTextureFormat(m_Desc.colorFormat); }

    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetAntiAliasing(int32_t samples);
    void SetVolumeDepth(int32_t depth);
    void SetBindTextureMS(bool bind);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetDimension(TextureDimension dimension);
    void SetUseMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetRandomWrite(bool randomWrite);
    void SetUseDynamicScale(bool dynamicScale);
    void SetIsEyeTexture(bool eyeTexture);
    void SetVRUsage(int32_t usage);
    void SetMemorylessMode(RenderTextureMemoryless mode);
    void SetAllocateWithVRDevice(bool color, bool depth);
    void SetShadowSamplingMode(int32_t mode);
    void SetCreatedFromScript(bool fromScript) { m_Desc.SetFlag(kRTFlagCreatedFromScript, fromScript); }
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);

    // ---- Derived queries.
    bool GetSRGBReadWrite() const;
    bool GetEffectiveUseMipMap(bool requested) const;
    int32_t GetScaledWidth() const;
    int32_t GetScaledHeight() const;
    bool NeedsVerticalFlip() const;
    void SetTexelHeightSign(bool upright);
    void CorrectVerticalTexelSize(bool upright) { SetTexelHeightSign(upright); }
    void ClampRectToSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    void UpdateTexelSizeAndMipCount();

    // ---- Surfaces (creation and release).
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    bool Create() { return CreateWithSurfaces(nullptr, nullptr); }
    bool CreateWithSurfaces(RenderSurfaceHandle sharedColor, RenderSurfaceHandle sharedDepth);
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    static void Release(RenderTexture* texture);
    void Release() { Release(this); }
    void GenerateMips();
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceTo(RenderTexture* target);
    void DiscardContents();
    void DiscardContentsOf(bool color, bool depth);
    void ExpectRestore();
    void SetSurfacesInUse(bool inUse);
    // Surface bits: 0x2 colour, 0x4 resolve, 0x8 depth, 0x10 stencil.
    void ConfigureSurfaces(uint32_t surfaceBits, int32_t first, int32_t second, int32_t third, float value);
    void GrabFromActiveTarget(int32_t x, int32_t y, int32_t width, int32_t height);
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height) { GrabFromActiveTarget(x, y, width, height); }
    // Grabs made while the device's statistics were on.
    static int64_t GetGrabCount();
    void SetGlobalShaderProperty(const char* propertyName);
    // The same for an interned property name; a negative id does nothing.
    void SetGlobalShaderProperty(int32_t propertyId);
    static bool SupportsStencil(const RenderTexture* texture);
    intptr_t GetNativeDepthBufferPtr() const;
    static void ReleaseAll();

    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetResolvedColorSurfaceHandle() const { return m_ResolvedColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool IsDepthUsingSecondaryID() const { return m_DepthUsesSecondaryID; }
    int64_t GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }

    // ---- Activation.
    static void SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1, int32_t depthSlice = 0,
                          RenderTextureActivationFlags flags = kActivateNone);
    static void SetActiveMultiple(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mipLevel,
                                  int32_t cubeFace, int32_t depthSlice, RenderTextureActivationFlags flags, RenderTexture* const* textures);
    static RenderTexture* GetActive(int32_t index = 0);
    static void ClearContents(RenderTexture* texture);
    static void ActivateRenderTargets(const RenderTargetsDesc& setup, RenderTexture* const* textures, RenderTextureActivationFlags flags);

    // ---- The list of every render texture.
    static int32_t CountAll();
    static int32_t CountCreated();
    static int64_t GetCreatedMemorySize();
    // The render-texture bytes of created textures, as creation and release account them.
    static int64_t GetRenderTextureMemoryStatistic();

private:
    struct ListNode
    {
        ListNode* previous = nullptr;
        ListNode* next = nullptr;
        RenderTexture* owner = nullptr;
    };
    static ListNode& ListHead();
    static void AddToMemoryStatistic(int64_t bytes);
    void LinkFirst();
    void Unlink();

    bool RefuseWhenCreated(const char* message) const;
    void TakeColorFormat(int32_t format);
    void TakeMipMap(bool mipMap);
    void ReleaseSurfaces();

    // The steps of CreateWithSurfaces once the descriptor has passed its checks.
    struct SurfacePlan;
    SurfacePlan PlanSurfaces(const GraphicsCapabilities& caps) const;
    RenderSurfaceFlags GetColorSurfaceFlags(const SurfacePlan& plan) const;
    RenderSurfaceFlags GetDepthSurfaceFlags(const SurfacePlan& plan) const;
    void CreateSurfaces(GfxDevice& device, const SurfacePlan& plan, RenderSurfaceHandle sharedColor, RenderSurfaceHandle sharedDepth);
    void RegisterCreatedSurfaces(GfxDevice& device, const SurfacePlan& plan);

    RenderTextureDesc m_Desc;
    TextureID m_SecondaryTexID = 0;
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_ResolvedColorHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    int64_t m_RegisteredMemorySize = 0;
    ListNode m_ListNode;
    bool m_DepthBoundMultisampled = false;
    bool m_DepthUsesSecondaryID = false;
    bool m_AllocateColorWithVRDevice = false;
    bool m_AllocateDepthWithVRDevice = false;
};

// Colour (0, 0, 0, 0), depth 1.0 and stencil 0 into the texture (made first when needed), the
// targets bound before put back; nothing for null or without a device.
void ClearRenderTexture(RenderTexture* texture);

// Class 84 of the Core module; its class initialisation installs what the device and window
// layers ask of render textures. Main thread, before type indices are assigned.
void RegisterClass_RenderTexture();
} // namespace morix
