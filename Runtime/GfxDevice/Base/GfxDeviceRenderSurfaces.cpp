// Render surfaces on the base device: creation with the dynamic-resolution registration,
// clones and aliases, destruction, and render-target selection with its checks in front of
// every device's SetRenderTargetsImpl.
#include "Runtime/GfxDevice/Records/RenderSurface.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"

namespace morix
{
namespace
{
// A surface whose device object exists and that asked to be scaled; a depth surface without a
// depth buffer has nothing to scale.
bool FollowsDynamicResolution(const RenderSurfaceBase& surface)
{
    const uint32_t flags = LoadSurfaceFlags(surface);
    if ((flags & kSurfaceCreateFailed) != 0 || (flags & kSurfaceDynamicallyScaled) == 0)
        return false;
    return surface.colorSurface != 0 || (flags & kSurfaceNoDepthBuffer) == 0;
}

RenderSurfaceHandle MakeRenderSurface(GfxDevice& device, bool color, TextureID texture, int width, int height, int samples, int volumeDepth,
                                      TextureDimension dimension, uint32_t format, RenderSurfaceFlags flags)
{
    RenderSurfaceHandle surface = device.AllocRenderSurface(color);
    if (surface == nullptr)
        return nullptr;
    // Counted as a record, whether or not its platform object could be made: the record is
    // what DestroyRenderSurface releases.
    device.GetObjectCounts().NoteCreated(GfxDeviceObjectKind::RenderTarget);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->volumeDepth = volumeDepth;
    surface->samples = samples < 1 ? 1 : samples;
    surface->dimension = dimension;
    surface->flags = flags;
    surface->backBuffer = 0;
    if ((flags & kSurfaceMemoryless) != 0 && GraphicsCapabilitiesInstance().hasMemorylessRenderTargets)
    {
        surface->loadAction = kLoadActionDontCare;
        surface->storeAction = kStoreActionDontCare;
    }
    const bool created = color ? device.CreateColorSurfacePlatform(surface, format) : device.CreateDepthSurfacePlatform(surface, format);
    if (!created)
        MarkSurfaceCreateFailed(*surface);
    if (FollowsDynamicResolution(*surface))
        GetScalableBufferManager().RegisterSurface(surface);
    return surface;
}

// The two kind checks; the count is checked first so no slot past the array is read.
bool CheckRenderTargetKinds(const RenderTargetsDesc& setup)
{
    if (setup.colorCount < 0 || setup.colorCount > kMaxColorRenderTargets)
    {
        MORIX_LOG_ERROR("SetRenderTargets: Color target count %d is outside 0 to %d", setup.colorCount, kMaxColorRenderTargets);
        return false;
    }
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (setup.colors[i] != nullptr && setup.colors[i]->colorSurface == 0)
        {
            MORIX_LOG_ERROR("SetRenderTargets: Cannot set a depth surface as a color render target");
            return false;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface != 0)
    {
        MORIX_LOG_ERROR("SetRenderTargets: Cannot set a color surface as a depth render target");
        return false;
    }
    return true;
}
} // namespace

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int volumeDepth,
                                                        TextureDimension dimension, int32_t colorFormat, RenderSurfaceFlags flags)
{
    return MakeRenderSurface(*this, true, texture, width, height, samples, volumeDepth, dimension, static_cast<uint32_t>(colorFormat),
                             flags);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int volumeDepth,
                                                        TextureDimension dimension, int32_t depthFormat, RenderSurfaceFlags flags)
{
    return MakeRenderSurface(*this, false, texture, width, height, samples, volumeDepth, dimension, static_cast<uint32_t>(depthFormat),
                             flags);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle surface)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    // Jobs still drawing into the surface finish before its device object goes.
    GfxDevice* current = CurrentGfxDevice();
    (current != nullptr ? current : this)->SyncAsyncJobs();
    // Removed whatever its flags say now: a threaded client learns of a failed creation (0x40)
    // only after it registered the record, and the set must not keep a freed surface.
    if ((LoadSurfaceFlags(*surface) & kSurfaceDynamicallyScaled) != 0)
    {
        if (ScalableBufferManager* manager = GetScalableBufferManagerPtr())
            manager->UnregisterSurface(surface, false);
    }
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    GetObjectCounts().NoteReleased(GfxDeviceObjectKind::RenderTarget);
}

size_t GfxDevice::RenderSurfaceRecordBytes()
{
    const size_t size = GetRenderSurfaceRecordSize();
    return size < sizeof(RenderSurfaceBase) ? sizeof(RenderSurfaceBase) : size;
}

RenderSurfaceHandle GfxDevice::CloneRenderSurface(RenderSurfaceHandle source)
{
    if (source == nullptr)
        return nullptr;
    RenderSurfaceHandle clone = AllocRenderSurface(source->colorSurface != 0);
    if (clone != nullptr)
        CopyRenderSurfaceDesc(clone, source);
    return clone;
}

RenderSurfaceHandle GfxDevice::AliasRenderSurface(TextureID texture, RenderSurfaceHandle source)
{
    RenderSurfaceHandle alias = CloneRenderSurface(source);
    if (alias == nullptr)
        return nullptr;
    alias->textureID = texture;
    AliasRenderSurfacePlatform(alias, source->textureID);
    if (FollowsDynamicResolution(*alias))
        GetScalableBufferManager().RegisterSurface(alias);
    return alias;
}

void GfxDevice::SetRenderTargets(const RenderTargetsDesc& setup)
{
    if (!CheckRenderTargetKinds(setup))
        return;
    SetBuiltinStateDirty(true);
    SetActiveTargetSelectors(setup.cubeFace, setup.mipLevel, setup.depthSlice);
    SetRenderTargetsImpl(setup);
}
} // namespace morix
