// RenderTexture: making the device surfaces from the descriptor and the capabilities, giving
// them back, and the operations on existing surfaces (mips, resolves, discards, hints, grabs).
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
// The casts would turn a negative size into a large unsigned one, so callers check that both sizes
// are at least 1 first, as CheckCreationRequest does.
bool IsPowerOfTwoSize(int32_t width, int32_t height)
{
    return IsPowerOfTwo(static_cast<uint32_t>(width)) && IsPowerOfTwo(static_cast<uint32_t>(height));
}

// Counts the grabs made while the device's frame statistics are timing, not all grabs.
int64_t s_GrabCount = 0;

// A surface marked as failed exists as a handle but has nothing behind it. CreateSurfaces uses
// this to decide between aliasing a shared surface and making a new one.
bool HasStorage(RenderSurfaceHandle surface) { return surface != nullptr && (LoadSurfaceFlags(*surface) & kSurfaceCreateFailed) == 0; }

void NotifySurfaceReleased(RenderSurfaceHandle surface, RenderTexture* owner)
{
    // The record and its member are both optional, so without cameras the release goes on
    // silently.
    if (const RenderTextureCameraHooks* cameras = GetRenderTextureCameraHooks(); cameras != nullptr && cameras->OnRenderSurfaceReleased != nullptr)
        cameras->OnRenderSurfaceReleased(surface, owner);
}
// The size the device renders to: a size it refuses is halved (never below 4) until it takes
// it, and the halved size stays stored, also when a later check fails.
bool FitSizeToDevice(RenderTextureDesc& desc, GfxDevice& device, const GraphicsCapabilities& caps, InstanceID id)
{
    // A size the device accepts leaves the descriptor untouched.
    if (device.IsRenderTargetSizeSupported(desc.width, desc.height))
        return true;
    // Sizes that are not powers of two are refused instead of halved.
    if (!IsPowerOfTwoSize(desc.width, desc.height))
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: requested size is too large.");
        return false;
    }
    // The loop below does not go under 4, so a device whose limit is smaller is refused before it
    // starts.
    if (caps.maxRenderTextureSize < 4)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize);
        return false;
    }
    // Both sides are halved together, which keeps the aspect until one reaches 4: with a limit of
    // 4096, 8192 by 2048 becomes 4096 by 1024, but 8192 by 4 becomes 4096 by 4. A side that was 1
    // or 2 is raised to 4. The loop ends at 4 by 4 at the latest.
    do
    {
        desc.width = desc.width / 2 < 4 ? 4 : desc.width / 2;
        desc.height = desc.height / 2 < 4 ? 4 : desc.height / 2;
    } while (!device.IsRenderTargetSizeSupported(desc.width, desc.height) && (desc.width > 4 || desc.height > 4));
    return true;
}

bool CheckDimensionSupport(const RenderTextureDesc& desc, const GraphicsCapabilities& caps, InstanceID id)
{
    switch (static_cast<TextureDimension>(desc.dimension))
    {
    case kTexDimCube:
        // A cube in a depth format needs the depth-cube capability on top of plain rendering to
        // cubemaps.
        if (!caps.hasRenderToCubemap || (IsDepthRenderTextureFormat(desc.colorFormat) && !caps.hasDepthCubeRenderTextures))
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: cubemap not supported.");
            return false;
        }
        return true;
    case kTexDim3D:
        // A device that cannot render to volumes still accepts one meant for random writes,
        // provided it has 3D textures at all.
        if (!caps.has3DTexture || !(caps.hasRenderTo3D || desc.HasFlag(kRTFlagRandomWrite)))
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: volume texture not supported.");
            return false;
        }
        return true;
    case kTexDim2DArray:
        if ((caps.shaderCaps & kShaderRequire2DArray) == 0)
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: 2DArray textures are not supported.");
            return false;
        }
        return true;
    case kTexDimCubeArray:
        if ((caps.shaderCaps & kShaderRequireCubeArray) == 0)
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: CubeArray textures are not supported.");
            return false;
        }
        return true;
    // The remaining dimensions need no capability of their own.
    default: return true;
    }
}

// Whether the device can make the descriptor's surfaces, checked in the order the refusals are
// logged: the size (fitted to the device on the way), the format, random writes, sizes that
// are not powers of two and the dimension.
bool CheckCreationRequest(RenderTextureDesc& desc, GfxDevice& device, const GraphicsCapabilities& caps, InstanceID id)
{
    // This has to come first: the power-of-two tests, the halving and the texel size computed
    // after creation all rely on sizes of at least 1.
    if (desc.width < 1 || desc.height < 1)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    // Tested before the size is fitted. Halving equal powers of two keeps them equal powers of
    // two, so a cube that passes here stays valid after fitting.
    if (desc.dimension == kTexDimCube && (!IsPowerOfTwoSize(desc.width, desc.height) || desc.width != desc.height))
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    // May shrink the descriptor's width and height, so the checks after it see the fitted size.
    if (!FitSizeToDevice(desc, device, caps, id))
        return false;
    const int32_t format = desc.colorFormat;
    // The range test must stay ahead of the lookup, since the format indexes the capability arrays
    // here and in the random-write check.
    if (format < 0 || format >= kRTFormatCount || !caps.supportsRenderTextureFormat[format])
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported - %d.", format);
        return false;
    }
    // The per-format table for random writes is consulted where the device asks for that check;
    // elsewhere a supported format is enough.
    if (desc.HasFlag(kRTFlagRandomWrite) && caps.checkRandomWriteFormat && !caps.supportsRandomWriteOnRenderTextureFormat[format])
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported for random writes - %d.", format);
        return false;
    }
    // Support level 0 refuses such sizes here. Level 1 lets them through, and PlanSurfaces then
    // drops their mips.
    if (!IsPowerOfTwoSize(desc.width, desc.height) && caps.npotRenderTextureSupport == 0)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    return CheckDimensionSupport(desc, caps, id);
}

// Whether the texture is a depth or shadow-map target the device samples natively: it has no
// colour surface, and its depth surface is the texture.
bool IsNativeDepthTarget(const RenderTextureDesc& desc, const GraphicsCapabilities& caps)
{
    // Both the format and the matching capability are required. A depth format on a device without
    // native depth textures is therefore planned as an ordinary texture with a colour surface.
    return (desc.colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
           (desc.colorFormat == kRTFormatShadowmap && caps.hasNativeShadowMap);
}

// Drops the memoryless modes the rest of the descriptor rules out and gives a native depth
// target without a depth buffer a 16-bit one.
void SettleMemorylessAndDepth(RenderTextureDesc& desc, const GraphicsCapabilities& caps, InstanceID id)
{
    const bool randomWrite = desc.HasFlag(kRTFlagRandomWrite);
    // Memoryless colour gives way to random writes with a warning. Without random writes it is
    // dropped silently when more than one sample is requested, so it survives just for
    // single-sampled textures.
    if (randomWrite && (desc.memorylessMode & kRTMemorylessColor) != 0)
    {
        MORIX_LOG_WARNING_OBJECT(id, "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                                     "excluding RenderTextureMemoryles.Color.");
        desc.memorylessMode &= ~kRTMemorylessColor;
    }
    else if (!randomWrite && (desc.memorylessMode & kRTMemorylessColor) != 0 && desc.antiAliasing > 1)
        desc.memorylessMode &= ~kRTMemorylessColor;
    // Memoryless multisampling makes sense with at least two samples and a device that supports
    // it; otherwise the bit is cleared without a message.
    if (desc.antiAliasing < 2 || !caps.hasMemorylessRenderTargets)
        desc.memorylessMode &= ~kRTMemorylessMSAA;
    if (IsNativeDepthTarget(desc, caps) && desc.depthFormat == kDepthFormatNone)
    {
        MORIX_LOG_WARNING_OBJECT(id, "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 "
                                     "bit depth buffer.");
        // Written into the descriptor itself, so PlanSurfaces and GetDepthSurfaceFlags, which run
        // later, see a real depth format.
        desc.depthFormat = kDepthFormat16;
    }
}
} // namespace

// What a creation settles once the checks have passed: the device format, mips and samples,
// how multisampled colour is resolved, and the texture ids the surfaces are made under.
struct RenderTexture::SurfacePlan
{
    TextureDimension dimension = kTexDim2D;
    // The format after ResolveRenderTextureFormat, which is what the device is given in place of
    // the descriptor's own format.
    int32_t deviceFormat = 0;
    // When true, the colour surface is made without storage and the main texture id goes to the
    // depth surface.
    bool nativeDepth = false;
    bool randomWrite = false;
    bool dynamicScale = false;
    bool sRGB = false;
    bool mips = false;
    // The count after validation, which the surfaces are made with; it is not read again from the
    // descriptor.
    int32_t samples = 1;
    bool multisampled = false;
    bool bindMS = false;
    // True when no separate resolved colour surface is needed, either because the device resolves
    // by itself or because the multisampled surface is bound for sampling.
    bool autoResolve = false;
    // For the three ids, 0 means that the surface is made without a texture id to be sampled
    // through.
    TextureID colorID = 0;
    TextureID resolveID = 0;
    TextureID depthID = 0;
    // Copied to the texture, where it decides whether the secondary id is registered and which id
    // GetNativeDepthBufferPtr asks for.
    bool depthUsesSecondaryID = false;
};

// Reads the descriptor after SettleMemorylessAndDepth has adjusted it and changes nothing in the
// texture, so the decisions are complete before the first surface is made.
RenderTexture::SurfacePlan RenderTexture::PlanSurfaces(const GraphicsCapabilities& caps) const
{
    SurfacePlan plan;
    plan.dimension = GetDimension();
    plan.deviceFormat = ResolveRenderTextureFormat(m_Desc.colorFormat);
    plan.nativeDepth = IsNativeDepthTarget(m_Desc, caps);
    plan.randomWrite = m_Desc.HasFlag(kRTFlagRandomWrite);
    // A request for dynamic scaling is quietly ignored on devices without dynamic resolution.
    plan.dynamicScale = m_Desc.HasFlag(kRTFlagDynamicScale) && caps.hasDynamicResolution;
    plan.sRGB = GetSRGBReadWrite();

    plan.mips = GetEffectiveUseMipMap(m_Desc.HasFlag(kRTFlagMipMap));
    // Sizes that are not powers of two keep their mips at support level 2 or above; below that the
    // texture is made with one level instead of being refused.
    if (!IsPowerOfTwoSize(m_Desc.width, m_Desc.height) && caps.npotRenderTextureSupport < 2)
        plan.mips = false;
    plan.samples = m_Desc.antiAliasing;
    // The validation has to run before multisampled is derived, since that flag steers the mips,
    // the resolve and the ids below.
    ValidateMSAASampleCount(plan.samples, plan.sRGB, plan.deviceFormat, m_Desc.depthFormat, plan.dimension);
    plan.multisampled = plan.samples > 1;
    if (plan.multisampled)
        plan.mips = false;
    plan.bindMS = m_Desc.bindTextureMS != 0;
    // The device's own resolve counts for 2D textures and 2D arrays; a multisampled cube or volume
    // needs a separate resolved surface unless it is bound multisampled.
    const bool deviceResolves = caps.hasMultiSampleAutoResolve && (plan.dimension == kTexDim2D || plan.dimension == kTexDim2DArray);
    plan.autoResolve = plan.multisampled && (deviceResolves || plan.bindMS);

    // A native depth target is sampled through its depth surface; otherwise the main id goes to
    // the colour surface that is sampled (the resolved one when the device does not resolve),
    // and a sampleable depth surface takes the secondary id.
    if (plan.nativeDepth)
    {
        // A multisampled native depth target gets the main id when it is to be sampled as
        // multisampled, through either option. Otherwise depthID stays 0.
        if (!plan.multisampled || plan.bindMS || m_Desc.HasFlag(kRTFlagMultisampledDepthTexture))
            plan.depthID = m_TexID;
        // Leaves colorID and resolveID at 0, because the main id must not go to two surfaces.
        return plan;
    }
    // With 4 samples on a 2D texture, a device that resolves by itself gives the main id to the
    // colour surface; one that does not gives it to the resolved surface and leaves colorID at 0.
    if (plan.autoResolve || !plan.multisampled)
        plan.colorID = m_TexID;
    else
        plan.resolveID = m_TexID;
    // Plain 2D depth must be single-sampled to be sampleable. A 2D array may also be multisampled
    // if it is used for VR and resolved automatically.
    const bool sampleableDepth = m_Desc.depthFormat != kDepthFormatNone && caps.hasSampleableDepthTextureID &&
                                 ((plan.dimension == kTexDim2D && !plan.multisampled) ||
                                  (plan.dimension == kTexDim2DArray && (!plan.multisampled || (m_Desc.vrUsage != 0 && plan.autoResolve))));
    if (sampleableDepth)
    {
        plan.depthID = m_SecondaryTexID;
        // The bind-depth option below also takes the secondary id but leaves this false, so that
        // id is not entered in the texture id map.
        plan.depthUsesSecondaryID = true;
    }
    else if (m_Desc.HasFlag(kRTFlagBindDepthTexture))
        plan.depthID = m_SecondaryTexID;
    return plan;
}

RenderSurfaceFlags RenderTexture::GetColorSurfaceFlags(const SurfacePlan& plan) const
{
    RenderSurfaceFlags flags = kSurfaceFlagsNone;
    // Taken from the descriptor, while the has-mips flag below follows the plan and may have been
    // dropped for multisampling or size.
    if (m_Desc.HasFlag(kRTFlagGenerateMips))
        flags |= kSurfaceGenerateMips;
    if (plan.mips)
        flags |= kSurfaceHasMips;
    if (plan.sRGB)
        flags |= kSurfaceSRGB;
    if (plan.randomWrite)
        flags |= kSurfaceRandomWrite;
    // The flag is inverted: a texture that does not allow the vertical flip is marked as laid out
    // like the back buffer.
    if (!m_Desc.HasFlag(kRTFlagVerticalFlipAllowed))
        flags |= kSurfaceFlippedLikeBackBuffer;
    // Either memoryless mode is enough, since both the colour contents and the extra samples live
    // in this surface.
    if ((m_Desc.memorylessMode & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0)
        flags |= kSurfaceMemoryless;
    if (plan.dynamicScale)
        flags |= kSurfaceDynamicallyScaled;
    // A native depth target has no colour storage.
    if (plan.nativeDepth)
        flags |= kSurfaceCreateFailed;
    if (plan.bindMS)
        flags |= kSurfaceBindMultisampled;
    if (m_Desc.vrUsage != 0)
        flags |= kSurfaceVRUsage;
    if (m_AllocateColorWithVRDevice)
        flags |= kSurfaceVRAllocated;
    return flags;
}

// Reads m_DepthBoundMultisampled, so CreateSurfaces must set that member before it calls this.
RenderSurfaceFlags RenderTexture::GetDepthSurfaceFlags(const SurfacePlan& plan) const
{
    RenderSurfaceFlags flags = kSurfaceFlagsNone;
    if (m_Desc.colorFormat == kRTFormatShadowmap)
        flags |= kSurfaceShadowMap;
    if (m_Desc.HasFlag(kRTFlagDepthSurfaceOption))
        flags |= kSurfaceDepthOption;
    if (!m_Desc.HasFlag(kRTFlagVerticalFlipAllowed))
        flags |= kSurfaceFlippedLikeBackBuffer;
    if ((m_Desc.memorylessMode & kRTMemorylessDepth) != 0)
        flags |= kSurfaceMemoryless;
    if (plan.dynamicScale)
        flags |= kSurfaceDynamicallyScaled;
    // Without a depth format the surface is still made as a handle, so that creation can insist on
    // both handles being non-null. It is marked as having no storage unless a texture id is to be
    // attached.
    if (m_Desc.depthFormat == kDepthFormatNone)
    {
        flags |= kSurfaceNoDepthBuffer;
        if (plan.depthID == 0)
            flags |= kSurfaceCreateFailed;
    }
    // The VR allocation bit is added here just together with VR usage, whereas the colour surface
    // sets the two independently.
    if (m_Desc.vrUsage != 0)
        flags |= m_AllocateDepthWithVRDevice ? (kSurfaceVRUsage | kSurfaceVRAllocated) : kSurfaceVRUsage;
    if (m_DepthBoundMultisampled)
        flags |= kSurfaceBindMultisampled;
    return flags;
}

void RenderTexture::CreateSurfaces(GfxDevice& device, const SurfacePlan& plan, RenderSurfaceHandle sharedColor,
                                   RenderSurfaceHandle sharedDepth)
{
    const int32_t width = m_Desc.width;
    const int32_t height = m_Desc.height;
    const int32_t volumeDepth = m_Desc.volumeDepth;
    const RenderSurfaceFlags colorFlags = GetColorSurfaceFlags(plan);
    // A shared surface is aliased under this texture's id, and the planned size, samples, format
    // and flags are not passed on; the caller must supply one that fits. A shared surface without
    // storage is ignored and a new one is made.
    if (HasStorage(sharedColor))
        m_ColorHandle = device.AliasRenderSurface(plan.colorID, sharedColor);
    else
        m_ColorHandle = device.CreateRenderColorSurface(plan.colorID, width, height, plan.samples, volumeDepth, plan.dimension,
                                                        plan.deviceFormat, colorFlags);
    // The resolved surface matches the colour surface in size, format and flags but has one
    // sample. With 4 samples and no automatic resolve there are two colour surfaces; otherwise
    // m_ResolvedColorHandle is not set and the resolving methods have nothing to do.
    if (plan.multisampled && !plan.autoResolve && !m_Desc.HasFlag(kRTFlagNoResolvedColorSurface) && !plan.bindMS)
        m_ResolvedColorHandle =
            device.CreateRenderColorSurface(plan.resolveID, width, height, 1, volumeDepth, plan.dimension, plan.deviceFormat, colorFlags);
    // A shadow map compares in the shader, not through its sampler's mode.
    if (m_Desc.colorFormat == kRTFormatShadowmap)
        m_Desc.shadowSamplingMode = 0;

    // Must precede GetDepthSurfaceFlags below, which turns this member into the multisampled
    // binding flag.
    m_DepthBoundMultisampled = plan.bindMS || (m_Desc.HasFlag(kRTFlagBindDepthTexture) && plan.multisampled);
    if (HasStorage(sharedDepth))
        m_DepthHandle = device.AliasRenderSurface(plan.depthID, sharedDepth);
    else
        m_DepthHandle = device.CreateRenderDepthSurface(plan.depthID, width, height, plan.samples, volumeDepth, plan.dimension,
                                                        m_Desc.depthFormat, GetDepthSurfaceFlags(plan));
}

void RenderTexture::RegisterCreatedSurfaces(GfxDevice& device, const SurfacePlan& plan)
{
    // The amount is remembered so that ReleaseSurfaces takes back exactly what was added, even if
    // the descriptor gives another size by then.
    m_RegisteredMemorySize = static_cast<int64_t>(GetRuntimeMemorySize());
    AddToMemoryStatistic(m_RegisteredMemorySize);
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
    {
        // Both ids lead back to this texture, the secondary one when the depth surface is sampled
        // through it.
        map->Insert(m_TexID, this);
        if (m_DepthUsesSecondaryID)
            map->Insert(m_SecondaryTexID, this);
    }
    device.SetRenderSurfaceName(m_ColorHandle, GetName());
    device.SetRenderSurfaceName(m_DepthHandle, GetName());
    if (RenderTextureSurfaceMap* surfaces = RenderTextureSurfaceMap::Instance())
    {
        // These entries are what OwnerOfSurface relies on to get from an active device surface
        // back to its texture. ReleaseSurfaces removes them again.
        surfaces->Insert(m_ColorHandle, this);
        surfaces->Insert(m_DepthHandle, this);
    }
    SetColorSpaceMode(plan.sRGB ? 1 : 0);
    m_MipCount = 1;
    // Uses the size after fitting, not the one first requested: 512 by 256 gives 1/512 and 1/256.
    // The creation checks rule out a division by zero.
    SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    if (plan.mips)
        m_MipCount = CalculateMipCount(m_Desc.width, m_Desc.height, 1);
    ApplySettings();
}

bool RenderTexture::CreateWithSurfaces(RenderSurfaceHandle sharedColor, RenderSurfaceHandle sharedDepth)
{
    // Existing surfaces are kept and the shared ones passed in are ignored. To take new surfaces
    // or descriptor settings, the texture has to be released first.
    if (IsCreated())
        return true;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const InstanceID id = GetInstanceID();
    if (!CheckCreationRequest(m_Desc, *device, caps, id))
        return false;
    // Comes before the plan, because the plan reads the depth format this may change.
    SettleMemorylessAndDepth(m_Desc, caps, id);
    const SurfacePlan plan = PlanSurfaces(caps);
    m_DepthUsesSecondaryID = plan.depthUsesSecondaryID;
    CreateSurfaces(*device, plan, sharedColor, sharedDepth);
    // One surface may exist while the other failed. ReleaseSurfaces then gives the existing one
    // back, so a failed creation leaves no handle behind.
    if (m_ColorHandle == nullptr || m_DepthHandle == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed");
        ReleaseSurfaces();
        return false;
    }
    // Registration waits until both surfaces exist, as it names and maps both handles without
    // checking them.
    RegisterCreatedSurfaces(*device, plan);
    return true;
}

// Creates on demand and returns null on failure, so the caller can use the result without asking
// IsCreated again.
RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::ReleaseSurfaces()
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    // The statistic and the map were touched for created surfaces, so a second release skips this
    // part and subtracts nothing twice.
    if (m_ColorHandle != nullptr || m_DepthHandle != nullptr)
    {
        // The owners are removed before the surfaces are destroyed, so a lookup from the release
        // notices below no longer finds this texture.
        if (RenderTextureSurfaceMap* surfaces = RenderTextureSurfaceMap::Instance())
        {
            if (m_ColorHandle != nullptr)
                surfaces->Remove(m_ColorHandle);
            if (m_DepthHandle != nullptr)
                surfaces->Remove(m_DepthHandle);
        }
        AddToMemoryStatistic(-m_RegisteredMemorySize);
        m_RegisteredMemorySize = 0;
    }
    for (RenderSurfaceHandle* handle : {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle})
    {
        if (*handle == nullptr)
            continue;
        // The notice goes out while the handle still exists, so that cameras can match it against
        // their target buffers and drop it.
        NotifySurfaceReleased(*handle, this);
        // Without a device the handle is still cleared, so the texture counts as having no
        // surfaces afterwards.
        if (device != nullptr)
            device->DestroyRenderSurface(*handle);
        *handle = nullptr;
    }
}

void RenderTexture::Release(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr && texture->IsCreated())
    {
        // The device must not keep a surface as a target once it is destroyed. The checks below
        // look for this texture among the active targets, and one match is enough to switch away.
        bool switchToBackBuffer = false;
        // Catches the first colour target, and through GetActive's fallback also a target that is
        // bound by its depth alone.
        if (GetActive(0) == texture)
        {
            MORIX_LOG_WARNING_OBJECT(texture->GetInstanceID(), "Releasing render texture that is set to be RenderTexture.active!");
            switchToBackBuffer = true;
        }
        else
        {
            bool colorBound = false;
            // Covers the other slots as well, so a texture bound as the second of several targets
            // is found. The resolved and depth handles are compared too, as either can be bound as
            // a colour target.
            for (int i = 0; i < kMaxColorRenderTargets && !colorBound; ++i)
            {
                RenderSurfaceHandle active = device->GetActiveRenderColorSurface(i);
                colorBound = active != nullptr && (active == texture->m_ColorHandle || active == texture->m_ResolvedColorHandle ||
                                                   active == texture->m_DepthHandle);
            }
            if (colorBound)
            {
                MORIX_LOG_WARNING_OBJECT(texture->GetInstanceID(), "Releasing render texture that has a target bound as an active color surface!");
                switchToBackBuffer = true;
            }
            else if (texture->m_DepthHandle != nullptr && device->GetActiveRenderDepthSurface() == texture->m_DepthHandle)
            {
                MORIX_LOG_WARNING_OBJECT(texture->GetInstanceID(), "Releasing render texture that has a target bound as an active depth surface!");
                switchToBackBuffer = true;
            }
        }
        // Done while the surfaces are still alive, because this activation may resolve the
        // texture's multisampled colour as it stops being a target.
        if (switchToBackBuffer)
            SetActive(nullptr, 0, -1, 0, kActivateNone);
    }
    // Also reached without a current device or with no complete set of surfaces; ReleaseSurfaces
    // copes with both.
    texture->ReleaseSurfaces();
}

void RenderTexture::GenerateMips()
{
    // The texture is not created on demand here: without rendered contents there would be nothing
    // to build mips from.
    if (m_ColorHandle == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.");
        return;
    }
    if (!m_Desc.HasFlag(kRTFlagMipMap))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).");
        return;
    }
    // Textures with automatic mips are refused, so a manual call does not compete with the
    // automatic generation.
    if (m_Desc.HasFlag(kRTFlagGenerateMips))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically "
                                                "(set autoGenerateMips to false to disable that behavior).");
        return;
    }
    if (GfxDevice* device = CurrentGfxDevice())
        device->GenerateRenderSurfaceMips(m_ColorHandle);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    GfxDevice* device = CurrentGfxDevice();
    // Without a separate resolved surface, as with a single sample or an automatic resolve, this
    // does nothing.
    if (device != nullptr && m_ColorHandle != nullptr && m_ResolvedColorHandle != nullptr)
        device->ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

void RenderTexture::ResolveAntiAliasedSurfaceTo(RenderTexture* target)
{
    GfxDevice* device = CurrentGfxDevice();
    // Writes into the target's colour surface, not its resolved one. Neither texture is created
    // here, so if either has no colour surface nothing happens.
    if (device != nullptr && target != nullptr && m_ColorHandle != nullptr && target->m_ColorHandle != nullptr)
        device->ResolveColorSurface(m_ColorHandle, target->m_ColorHandle);
}

void RenderTexture::DiscardContents() { DiscardContentsOf(true, true); }

void RenderTexture::DiscardContentsOf(bool color, bool depth)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
    // The colour part covers the multisampled surface and its resolved copy, so neither keeps
    // contents that the caller has given up.
    if (color)
    {
        if (m_ColorHandle != nullptr)
            device->DiscardContents(m_ColorHandle);
        if (m_ResolvedColorHandle != nullptr)
            device->DiscardContents(m_ResolvedColorHandle);
    }
    if (depth && m_DepthHandle != nullptr)
        device->DiscardContents(m_DepthHandle);
}

void RenderTexture::ExpectRestore()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
    // Marks whichever of the three surfaces exist, so that drawing over the old contents is
    // announced for colour, depth and resolve together.
    for (RenderSurfaceHandle surface : {m_ColorHandle, m_DepthHandle, m_ResolvedColorHandle})
        if (surface != nullptr)
            device->MarkSurfaceRestored(surface);
}

void RenderTexture::SetSurfacesInUse(bool inUse)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
    // Colour and resolved surfaces go through the colour call, and depth through its own.
    if (m_ColorHandle != nullptr)
        device->SetColorSurfaceInUse(m_ColorHandle, inUse);
    if (m_ResolvedColorHandle != nullptr)
        device->SetColorSurfaceInUse(m_ResolvedColorHandle, inUse);
    if (m_DepthHandle != nullptr)
        device->SetDepthSurfaceInUse(m_DepthHandle, inUse);
}

// The bits are independent: 0x2 is the colour surface, 0x4 the resolved one, and 0x8 and 0x10 are
// two variants for depth that differ in the boolean argument. For example, 0x12 prepares the
// colour surface and the second depth variant, while 0x18 calls the device twice for depth. The
// third integer is reduced to zero or non-zero.
void RenderTexture::ConfigureSurfaces(uint32_t surfaceBits, int32_t first, int32_t second, int32_t third, float value)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
    // The device's surface preparation hints take the three integers and the value as given.
    if ((surfaceBits & 0x2) != 0 && m_ColorHandle != nullptr)
        device->PrepareColorSurface(m_ColorHandle, uint32_t(first), uint32_t(second), third != 0, value);
    if ((surfaceBits & 0x4) != 0 && m_ResolvedColorHandle != nullptr)
        device->PrepareColorSurface(m_ResolvedColorHandle, uint32_t(first), uint32_t(second), third != 0, value);
    if (m_DepthHandle != nullptr)
    {
        if ((surfaceBits & 0x8) != 0)
            device->PrepareDepthSurface(m_DepthHandle, false, uint32_t(first), uint32_t(second), third != 0, value);
        if ((surfaceBits & 0x10) != 0)
            device->PrepareDepthSurface(m_DepthHandle, true, uint32_t(first), uint32_t(second), third != 0, value);
    }
}

void RenderTexture::GrabFromActiveTarget(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GfxDevice* device = CurrentGfxDevice();
    // A grab may be the first use of the texture, so it is created here if needed.
    if (device == nullptr || !Create())
        return;
    // The copy goes into a single-sampled surface: the colour surface below 2 samples, otherwise
    // the resolved one. If a multisampled texture has no resolved surface, nothing is copied.
    RenderSurfaceHandle target = m_Desc.antiAliasing < 2 ? m_ColorHandle : m_ResolvedColorHandle;
    if (target == nullptr)
        return;
    // Clamped before the rectangle is built from the same variables, so the device gets the
    // adjusted values.
    ClampRectToSize(x, y, width, height);
    device->GrabIntoRenderSurface(target, RectInt(x, y, width, height));
    if (device->GetFrameStats().timing)
        ++s_GrabCount;
}

int64_t RenderTexture::GetGrabCount() { return s_GrabCount; }

void RenderTexture::SetGlobalShaderProperty(const char* propertyName)
{
    // A null name is ignored; otherwise the name is turned into its id and the overload below does
    // the work.
    if (propertyName != nullptr)
        SetGlobalShaderProperty(FastPropertyName(propertyName).GetId());
}

void RenderTexture::SetGlobalShaderProperty(int32_t propertyId)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    // A negative id is treated as no property and leaves the global properties unchanged.
    if (context == nullptr || propertyId < 0)
        return;
    // Scale 1 and offset 0 map the texture coordinates unchanged, so a scale or offset from an
    // earlier texture under this property does not linger.
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    context->properties.SetTextureWithScaleOffset(TexturePropertyIds(propertyId), this, scale, offset);
}

bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    // For a texture the descriptor decides, whether or not its surfaces exist: the 24-bit format
    // has stencil, the 16-bit one and no depth do not.
    if (texture != nullptr)
        return texture->m_Desc.depthFormat == kDepthFormat24;
    GfxDevice* device = CurrentGfxDevice();
    // A null texture asks about the back buffer. More than 2 bytes per depth pixel counts as
    // having stencil, so 4 bytes pass and 2 do not, and a depth surface must exist.
    RenderSurfaceHandle depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    // The back buffer's depth surface is made with the screen's depth format.
    return device != nullptr && device->GetFrameStats().screenBytesPerPixel[1] > 2 && depth != nullptr;
}

intptr_t RenderTexture::GetNativeDepthBufferPtr() const
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return 0;
    // The secondary id is used when the plan gave it to a sampleable depth surface. Otherwise the
    // main id is asked for, which for a native depth target belongs to the depth surface itself.
    return device->GetNativeTexturePointer(m_DepthUsesSecondaryID ? m_SecondaryTexID : m_TexID);
}
} // namespace morix
