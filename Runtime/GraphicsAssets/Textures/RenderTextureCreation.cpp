// RenderTexture: making the device surfaces from the descriptor and the capabilities, giving
// them back, and the operations on existing surfaces (mips, resolves, discards, hints, grabs).
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/PowerOfTwo.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GraphicsAssets/Image/TextureFormatSizes.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"

namespace morix
{
namespace
{
bool IsPowerOfTwoSize(int32_t width, int32_t height)
{
    return IsPowerOfTwo(static_cast<uint32_t>(width)) && IsPowerOfTwo(static_cast<uint32_t>(height));
}

int64_t s_GrabCount = 0;

bool HasStorage(RenderSurfaceHandle surface) { return surface != nullptr && (LoadSurfaceFlags(*surface) & kSurfaceCreateFailed) == 0; }

void NotifySurfaceReleased(RenderSurfaceHandle surface, RenderTexture* owner)
{
    if (const RenderTextureCameraHooks* cameras = GetRenderTextureCameraHooks(); cameras != nullptr && cameras->OnRenderSurfaceReleased != nullptr)
        cameras->OnRenderSurfaceReleased(surface, owner);
}
} // namespace

bool RenderTexture::CreateWithSurfaces(RenderSurfaceHandle sharedColor, RenderSurfaceHandle sharedDepth)
{
    // 1.
    if (IsCreated())
        return true;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    const InstanceID id = GetInstanceID();

    // 2, 3.
    if (m_Desc.width < 1 || m_Desc.height < 1)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (m_Desc.dimension == kTexDimCube && (!IsPowerOfTwoSize(m_Desc.width, m_Desc.height) || m_Desc.width != m_Desc.height))
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    // 4. The halved size stays stored, also when a later step fails.
    if (!device->IsRenderTargetSizeSupported(m_Desc.width, m_Desc.height))
    {
        if (!IsPowerOfTwoSize(m_Desc.width, m_Desc.height))
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize);
            return false;
        }
        do
        {
            m_Desc.width = m_Desc.width / 2 < 4 ? 4 : m_Desc.width / 2;
            m_Desc.height = m_Desc.height / 2 < 4 ? 4 : m_Desc.height / 2;
        } while (!device->IsRenderTargetSizeSupported(m_Desc.width, m_Desc.height) && (m_Desc.width > 4 || m_Desc.height > 4));
    }
    // 5, 6, 7.
    const int32_t format = m_Desc.colorFormat;
    const bool knownFormat = format >= 0 && format < kRTFormatCount;
    const int32_t deviceFormat = knownFormat ? ResolveRenderTextureFormat(format) : format;
    if (!knownFormat || !caps.supportsRenderTextureFormat[format])
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported - %d.", format);
        return false;
    }
    const bool randomWrite = m_Desc.HasFlag(kRTFlagRandomWrite);
    if (randomWrite && caps.checkRandomWriteFormat && !caps.supportsRandomWriteOnRenderTextureFormat[format])
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: format unsupported for random writes - %d.", format);
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwoSize(m_Desc.width, m_Desc.height);
    if (!powerOfTwo && caps.npotRenderTextureSupport == 0)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    // 8.
    const TextureDimension dimension = GetDimension();
    switch (dimension)
    {
    case kTexDimCube:
        if (!caps.hasRenderToCubemap || (IsDepthFormat() && !caps.hasDepthCubeRenderTextures))
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: cubemap not supported.");
            return false;
        }
        break;
    case kTexDim3D:
        if (!caps.has3DTexture || !(caps.hasRenderTo3D || randomWrite))
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: volume texture not supported.");
            return false;
        }
        break;
    case kTexDim2DArray:
        if ((caps.shaderCaps & kShaderRequire2DArray) == 0)
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: 2DArray textures are not supported.");
            return false;
        }
        break;
    case kTexDimCubeArray:
        if ((caps.shaderCaps & kShaderRequireCubeArray) == 0)
        {
            MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed: CubeArray textures are not supported.");
            return false;
        }
        break;
    default: break;
    }
    // 9.
    if (randomWrite && (m_Desc.memorylessMode & kRTMemorylessColor) != 0)
    {
        MORIX_LOG_WARNING_OBJECT(id, "RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                                     "excluding RenderTextureMemoryles.Color.");
        m_Desc.memorylessMode &= ~kRTMemorylessColor;
    }
    else if (!randomWrite && (m_Desc.memorylessMode & kRTMemorylessColor) != 0 && m_Desc.antiAliasing > 1)
        m_Desc.memorylessMode &= ~kRTMemorylessColor;
    if (m_Desc.antiAliasing < 2 || !caps.hasMemorylessRenderTargets)
        m_Desc.memorylessMode &= ~kRTMemorylessMSAA;
    // 10.
    const bool nativeDepth = (format == kRTFormatDepth && caps.hasNativeDepthTexture) || (format == kRTFormatShadowmap && caps.hasNativeShadowMap);
    if (nativeDepth && m_Desc.depthFormat == kDepthFormatNone)
    {
        MORIX_LOG_WARNING_OBJECT(id, "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 "
                                     "bit depth buffer.");
        m_Desc.depthFormat = kDepthFormat16;
    }
    // 11.
    bool mips = GetEffectiveUseMipMap(m_Desc.HasFlag(kRTFlagMipMap));
    if (!powerOfTwo && caps.npotRenderTextureSupport < 2)
        mips = false;
    // 13.
    const bool sRGB = GetSRGBReadWrite();
    int32_t samples = m_Desc.antiAliasing;
    ValidateMSAASampleCount(samples, sRGB, deviceFormat, m_Desc.depthFormat, dimension);
    const bool multisampled = samples > 1;
    if (multisampled)
        mips = false;
    const bool bindMS = m_Desc.bindTextureMS != 0;
    const bool deviceResolves = caps.hasMultiSampleAutoResolve && (dimension == kTexDim2D || dimension == kTexDim2DArray);
    const bool autoResolve = multisampled && (deviceResolves || bindMS);

    // 14.
    TextureID colorID = 0;
    TextureID resolveID = 0;
    TextureID depthID = 0;
    m_DepthUsesSecondaryID = false;
    if (nativeDepth)
        depthID = (!multisampled || bindMS || m_Desc.HasFlag(kRTFlagMultisampledDepthTexture)) ? m_TexID : 0;
    else
    {
        if (autoResolve || !multisampled)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
        const bool sampleableDepth = m_Desc.depthFormat != kDepthFormatNone && caps.hasSampleableDepthTextureID &&
                                     ((dimension == kTexDim2D && !multisampled) ||
                                      (dimension == kTexDim2DArray && (!multisampled || (m_Desc.vrUsage != 0 && autoResolve))));
        if (sampleableDepth)
        {
            depthID = m_SecondaryTexID;
            m_DepthUsesSecondaryID = true;
        }
        else if (m_Desc.HasFlag(kRTFlagBindDepthTexture))
            depthID = m_SecondaryTexID;
    }

    // 15.
    const bool dynamicScale = m_Desc.HasFlag(kRTFlagDynamicScale) && caps.hasDynamicResolution;
    uint32_t colorFlags = 0;
    if (m_Desc.HasFlag(kRTFlagGenerateMips))
        colorFlags |= kSurfaceGenerateMips;
    if (mips)
        colorFlags |= kSurfaceHasMips;
    if (sRGB)
        colorFlags |= kSurfaceSRGB;
    if (randomWrite)
        colorFlags |= kSurfaceRandomWrite;
    if (!m_Desc.HasFlag(kRTFlagVerticalFlipAllowed))
        colorFlags |= kSurfaceFlippedLikeBackBuffer;
    if ((m_Desc.memorylessMode & (kRTMemorylessColor | kRTMemorylessMSAA)) != 0)
        colorFlags |= kSurfaceMemoryless;
    if (dynamicScale)
        colorFlags |= kSurfaceDynamicallyScaled;
    if (nativeDepth)
        colorFlags |= kSurfaceCreateFailed;
    if (bindMS)
        colorFlags |= kSurfaceBindMultisampled;
    if (m_Desc.vrUsage != 0)
        colorFlags |= kSurfaceVRUsage;
    if (m_AllocateColorWithVRDevice)
        colorFlags |= kSurfaceVRAllocated;

    // 16, 17.
    const int32_t width = m_Desc.width;
    const int32_t height = m_Desc.height;
    const int32_t volumeDepth = m_Desc.volumeDepth;
    if (HasStorage(sharedColor))
        m_ColorHandle = device->AliasRenderSurface(colorID, sharedColor);
    else
        m_ColorHandle = device->CreateRenderColorSurface(colorID, width, height, samples, volumeDepth, dimension, deviceFormat, colorFlags);
    if (multisampled && !autoResolve && !m_Desc.HasFlag(kRTFlagNoResolvedColorSurface) && !bindMS)
        m_ResolvedColorHandle = device->CreateRenderColorSurface(resolveID, width, height, 1, volumeDepth, dimension, deviceFormat, colorFlags);
    // 18.
    if (format == kRTFormatShadowmap)
        m_Desc.shadowSamplingMode = 0;

    // 19.
    uint32_t depthFlags = 0;
    if (format == kRTFormatShadowmap)
        depthFlags |= kSurfaceShadowMap;
    if (m_Desc.HasFlag(kRTFlagDepthSurfaceOption))
        depthFlags |= kSurfaceDepthOption;
    if (!m_Desc.HasFlag(kRTFlagVerticalFlipAllowed))
        depthFlags |= kSurfaceFlippedLikeBackBuffer;
    if ((m_Desc.memorylessMode & kRTMemorylessDepth) != 0)
        depthFlags |= kSurfaceMemoryless;
    if (dynamicScale)
        depthFlags |= kSurfaceDynamicallyScaled;
    if (m_Desc.depthFormat == kDepthFormatNone)
    {
        depthFlags |= kSurfaceNoDepthBuffer;
        if (depthID == 0)
            depthFlags |= kSurfaceCreateFailed;
    }
    if (m_Desc.vrUsage != 0)
        depthFlags |= m_AllocateDepthWithVRDevice ? (kSurfaceVRUsage | kSurfaceVRAllocated) : kSurfaceVRUsage;
    m_DepthBoundMultisampled = false;
    if (bindMS || (m_Desc.HasFlag(kRTFlagBindDepthTexture) && multisampled))
    {
        depthFlags |= kSurfaceBindMultisampled;
        m_DepthBoundMultisampled = true;
    }
    // 20.
    if (HasStorage(sharedDepth))
        m_DepthHandle = device->AliasRenderSurface(depthID, sharedDepth);
    else
        m_DepthHandle = device->CreateRenderDepthSurface(depthID, width, height, samples, volumeDepth, dimension, m_Desc.depthFormat, depthFlags);

    // 21.
    if (m_ColorHandle == nullptr || m_DepthHandle == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(id, "RenderTexture.Create failed");
        ReleaseSurfaces();
        return false;
    }

    // 22.
    m_RegisteredMemorySize = static_cast<int64_t>(GetRuntimeMemorySize());
    AddToMemoryStatistic(m_RegisteredMemorySize);
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
    {
        map->Insert(m_TexID, this);
        if (m_DepthUsesSecondaryID)
            map->Insert(m_SecondaryTexID, this);
    }
    device->SetRenderSurfaceName(m_ColorHandle, GetName());
    device->SetRenderSurfaceName(m_DepthHandle, GetName());
    if (RenderTextureSurfaceMap* surfaces = RenderTextureSurfaceMap::Instance())
    {
        surfaces->Insert(m_ColorHandle, this);
        surfaces->Insert(m_DepthHandle, this);
    }
    SetColorSpaceMode(sRGB ? 1 : 0);
    m_MipCount = 1;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    if (mips)
        m_MipCount = CalculateMipCount(width, height, 1);
    ApplySettings();
    return true;
}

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
    if (m_ColorHandle != nullptr || m_DepthHandle != nullptr)
    {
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
        NotifySurfaceReleased(*handle, this);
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
        bool switchToBackBuffer = false;
        if (GetActive(0) == texture)
        {
            MORIX_LOG_WARNING_OBJECT(texture->GetInstanceID(), "Releasing render texture that is set to be RenderTexture.active!");
            switchToBackBuffer = true;
        }
        else
        {
            bool colorBound = false;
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
        if (switchToBackBuffer)
            SetActive(nullptr, 0, -1, 0, 0);
    }
    texture->ReleaseSurfaces();
}

void RenderTexture::GenerateMips()
{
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
    if (device != nullptr && m_ColorHandle != nullptr && m_ResolvedColorHandle != nullptr)
        device->ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

void RenderTexture::ResolveAntiAliasedSurfaceTo(RenderTexture* target)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr && target != nullptr && m_ColorHandle != nullptr && target->m_ColorHandle != nullptr)
        device->ResolveColorSurface(m_ColorHandle, target->m_ColorHandle);
}

void RenderTexture::DiscardContents() { DiscardContentsOf(true, true); }

void RenderTexture::DiscardContentsOf(bool color, bool depth)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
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
    for (RenderSurfaceHandle surface : {m_ColorHandle, m_DepthHandle, m_ResolvedColorHandle})
        if (surface != nullptr)
            device->MarkSurfaceRestored(surface);
}

void RenderTexture::SetSurfacesInUse(bool inUse)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || !IsCreated())
        return;
    if (m_ColorHandle != nullptr)
        device->SetColorSurfaceInUse(m_ColorHandle, inUse);
    if (m_ResolvedColorHandle != nullptr)
        device->SetColorSurfaceInUse(m_ResolvedColorHandle, inUse);
    if (m_DepthHandle != nullptr)
        device->SetDepthSurfaceInUse(m_DepthHandle, inUse);
}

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
    if (device == nullptr || !Create())
        return;
    RenderSurfaceHandle target = m_Desc.antiAliasing < 2 ? m_ColorHandle : m_ResolvedColorHandle;
    if (target == nullptr)
        return;
    ClampRectToSize(x, y, width, height);
    device->GrabIntoRenderSurface(target, RectInt(x, y, width, height));
    if (device->GetFrameStats().timing)
        ++s_GrabCount;
}

int64_t RenderTexture::GetGrabCount() { return s_GrabCount; }

void RenderTexture::SetGlobalShaderProperty(const char* propertyName)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (context == nullptr || propertyName == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    context->properties.SetTextureWithScaleOffset(TexturePropertyIds(FastPropertyName(propertyName).GetId()), this, scale, offset);
}

bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    if (texture != nullptr)
        return texture->m_Desc.depthFormat == kDepthFormat24;
    GfxDevice* device = CurrentGfxDevice();
    RenderSurfaceHandle depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    // The back buffer's depth surface is made with the screen's depth format.
    return device != nullptr && device->GetFrameStats().screenBytesPerPixel[1] > 2 && depth != nullptr;
}

intptr_t RenderTexture::GetNativeDepthBufferPtr() const
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return 0;
    return device->GetNativeTexturePointer(m_DepthUsesSecondaryID ? m_SecondaryTexID : m_TexID);
}
} // namespace morix
