// RenderTexture: making textures, surfaces or the back buffer the device's render targets, with
// the resolve of the multisampled target that stops being drawn into, the viewport and the
// projection flip; the active-texture query and clearing a texture's contents.
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

#include <cmath>

#include "Foundation/Math/Color.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
// A null result covers a null surface, a map that has no instance and a surface without an owner,
// so callers need a single check. RegisterCreatedSurfaces enters a texture's colour and depth
// surfaces but not its resolved one, so look a texture up by one of those two.
RenderTexture* OwnerOfSurface(RenderSurfaceHandle surface)
{
    RenderTextureSurfaceMap* map = RenderTextureSurfaceMap::Instance();
    return map != nullptr && surface != nullptr ? map->Find(surface) : nullptr;
}

// The caller's flags as the render-target setup takes them.
uint32_t TranslateActivationFlags(RenderTextureActivationFlags flags)
{
    // The don't-care and resolve-staying bits are renumbered; for example, don't care for both
    // colour and depth gives 0x3, and adding resolve-staying gives 0xB.
    uint32_t setup = 0;
    if ((flags & kActivateDontCareColor) != 0)
        setup |= 0x1;
    if ((flags & kActivateDontCareDepth) != 0)
        setup |= 0x2;
    if ((flags & kActivateResolveStaying) != 0)
        setup |= 0x8;
    // These two bits keep their values, so the caller's flags and the setup's flags must agree on
    // them. The keep-viewport flag is not carried over, because ActivateRenderTargets handles it
    // itself.
    setup |= flags & (kActivatePassToDevice | kActivateNoResolve);
    return setup;
}

// A surface's stored actions for this activation; they are used once unless the surface is
// memoryless.
void TakeStoredActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store, bool dontCare)
{
    // Without a surface, load and store keep the values the caller's descriptor started with.
    if (surface == nullptr)
        return;
    // Don't care replaces the load action alone; the store action still comes from the surface.
    load = dontCare ? uint8_t(kLoadActionDontCare) : surface->loadAction;
    store = surface->storeAction;
    if ((LoadSurfaceFlags(*surface) & kSurfaceMemoryless) == 0)
    {
        // Reading consumes the actions: the next activation finds 0 unless new ones were set in
        // between. A memoryless surface skips this and brings the same actions to each activation.
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
}

// Keeps the level inside the surface's mip chain. With a chain of 5 levels, a request for 7
// becomes 4 and -1 becomes 0. No colour surface, or the back buffer, counts as a chain of one
// level, so the result is 0.
int32_t ClampMipLevel(int32_t mipLevel, RenderSurfaceHandle color)
{
    const int32_t chain = color == nullptr || color->backBuffer != 0 ? 1 : CalculateMipCount(color->width, color->height, 1);
    const int32_t last = chain < 1 ? 0 : chain - 1;
    return mipLevel < 0 ? 0 : mipLevel > last ? last : mipLevel;
}

// Rounds up, so a positive size with a positive factor does not reach 0: 1001 at 0.5 is 500.5 and
// gives 501.
int32_t ScaledSize(int32_t size, float factor) { return static_cast<int32_t>(std::ceil(double(size) * double(factor))); }

// Compares handles, not owners, and looks at the first colorCount slots without passing the end of
// the array.
bool IsAmongColors(RenderSurfaceHandle surface, const RenderTargetsDesc& setup)
{
    for (int i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        if (setup.colors[i] == surface)
            return true;
    return false;
}
} // namespace

void RenderTexture::ActivateRenderTargets(const RenderTargetsDesc& setup, RenderTexture* const* textures,
                                          RenderTextureActivationFlags flags)
{
    // The order below matters: the resolves ask the device for its active targets, so they must
    // run before SetRenderTargets replaces them. Of the textures array, which may be null, entry 0
    // is the one read, for the projection flip.
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;

    // 1. The multisampled textures that stop being targets are resolved into their textures.
    if ((flags & kActivateNoResolve) == 0)
    {
        const int activeCount = device->GetActiveRenderTargetCount();
        for (int i = 0; i < activeCount && i < kMaxColorRenderTargets; ++i)
        {
            RenderSurfaceHandle active = device->GetActiveRenderColorSurface(i);
            // A target that is also in the new setup goes on being drawn into, so its resolve can
            // wait, unless the caller asks for staying targets to be resolved too.
            if (active != nullptr && IsAmongColors(active, setup) && (flags & kActivateResolveStaying) == 0)
                continue;
            // A slot without a colour surface falls back to the active depth surface, so that a
            // texture bound by its depth alone still finds its owner.
            RenderTexture* owner = OwnerOfSurface(active != nullptr ? active : device->GetActiveRenderDepthSurface());
            if (owner == nullptr || owner->m_ColorHandle == nullptr || owner->m_ResolvedColorHandle == nullptr)
                continue;
            // A resolve needs a multisampled source and a separate resolved surface. Textures that
            // sample their multisampled surface directly, or opted out of a resolved one, are left
            // as they are.
            if (owner->m_ColorHandle->samples > 1 && !owner->m_Desc.HasFlag(kRTFlagNoResolvedColorSurface) && owner->m_Desc.bindTextureMS == 0)
                device->ResolveColorSurface(owner->m_ColorHandle, owner->m_ResolvedColorHandle);
        }
    }

    // 2.
    device->SetRenderTargets(setup);

    RenderSurfaceHandle color = setup.colorCount > 0 ? setup.colors[0] : nullptr;
    RenderTexture* texture = textures != nullptr ? textures[0] : nullptr;
    // No colour surface is treated like the back buffer here, which affects both the viewport
    // choice and the flip.
    const bool backBuffer = color == nullptr || color->backBuffer != 0;

    // 3. The viewport.
    if ((flags & kActivateKeepViewport) == 0)
    {
        RenderSurfaceHandle sized = color != nullptr ? color : setup.depth;
        // The size is that of the chosen mip level: a width of 256 at level 3 gives 32, while a
        // height of 4 at level 3 shifts down to 0 and is raised to 1 below.
        int32_t width = sized != nullptr ? sized->width >> setup.mipLevel : 1;
        int32_t height = sized != nullptr ? sized->height >> setup.mipLevel : 1;
        width = width < 1 ? 1 : width;
        height = height < 1 ? 1 : height;
        // Dynamic scaling is applied after the mip shift and the minimum of 1. Without a buffer
        // manager the unscaled size stays.
        if (sized != nullptr && (LoadSurfaceFlags(*sized) & kSurfaceDynamicallyScaled) != 0)
        {
            if (const ScalableBufferManager* manager = GetScalableBufferManagerPtr())
            {
                width = ScaledSize(width, manager->GetWidthScale());
                height = ScaledSize(height, manager->GetHeightScale());
            }
        }
        const TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
        const int32_t vrUsage = pool != nullptr ? pool->GetActiveVRUsage() : 0;
        const RenderTextureCameraHooks* cameras = GetRenderTextureCameraHooks();
        RectInt viewport(0, 0, width, height);
        if (backBuffer)
        {
            RectInt pixels;
            // Both the record and its member may be missing, and the call itself may report no
            // current camera; each case falls back to the whole back buffer.
            if (cameras != nullptr && cameras->GetCurrentCameraPixelRect != nullptr && cameras->GetCurrentCameraPixelRect(pixels))
                viewport = pixels;
            else
                viewport = RectInt(0, 0, device->GetBackBufferWidth(), device->GetBackBufferHeight());
        }
        else if (vrUsage != 0)
        {
            // The camera's rectangle is in fractions of the target and is truncated to whole
            // pixels: x 0.5, y 0, width 0.5, height 1 on a 1000 by 600 target gives (500, 0, 500,
            // 600). If no camera answers, the viewport stays the full target.
            Rectf normalized;
            if (cameras != nullptr && cameras->GetCurrentCameraViewportForTarget != nullptr && cameras->GetCurrentCameraViewportForTarget(normalized))
                viewport = RectInt(int32_t(normalized.x * float(width)), int32_t(normalized.y * float(height)), int32_t(normalized.width * float(width)),
                                   int32_t(normalized.height * float(height)));
        }
        device->SetViewport(viewport);
    }

    // 4. The projection flip: on a device whose texture rows start at the top, a texture that
    // allows it is drawn flipped, so that it holds its picture bottom row first as textures
    // sample everywhere.
    const bool flip = !backBuffer && texture != nullptr && texture->NeedsVerticalFlip();
    // Set on each activation, also when false, so that the flip of the previous target does not
    // carry over to this one.
    device->SetInvertProjectionMatrix(flip);
}

void RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                              RenderTextureActivationFlags flags)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // 1. Lazily created; a texture that cannot be made leaves the back buffer in its place.
    if (texture != nullptr)
    {
        // Create has to come before the handles are read below, since a texture not yet used has
        // none.
        texture->Create();
        if (!texture->IsCreated())
            texture = nullptr;
    }
    // 2.
    RenderTargetsDesc setup;
    setup.colorCount = 1;
    // The null texture stands for the back buffer from here on, whether the caller passed null or
    // the creation failed.
    setup.colors[0] = texture != nullptr ? texture->m_ColorHandle : device->GetBackBufferColorSurface();
    setup.depth = texture != nullptr ? texture->m_DepthHandle : device->GetBackBufferDepthSurface();
    // 3.
    setup.mipLevel = ClampMipLevel(texture != nullptr && texture->HasMipMap() ? mipLevel : 0, setup.colors[0]);
    // 4.
    TakeStoredActions(setup.colors[0], setup.colorLoadActions[0], setup.colorStoreActions[0], (flags & kActivateDontCareColor) != 0);
    // Colour and depth take their actions separately, so a caller can drop the old contents of one
    // and keep those of the other.
    TakeStoredActions(setup.depth, setup.depthLoadAction, setup.depthStoreAction, (flags & kActivateDontCareDepth) != 0);
    // 5.
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = TranslateActivationFlags(flags);
    // 6.
    ActivateRenderTargets(setup, &texture, flags);
}

void RenderTexture::SetActiveMultiple(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mipLevel,
                                      int32_t cubeFace, int32_t depthSlice, RenderTextureActivationFlags flags,
                                      RenderTexture* const* textures)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The count is brought into the range 0 to kMaxColorRenderTargets before it indexes the
    // descriptor's fixed arrays.
    count = count < 0 ? 0 : count > kMaxColorRenderTargets ? kMaxColorRenderTargets : count;
    RenderTargetsDesc setup;
    setup.colorCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        // A missing entry is filled with the back buffer's colour surface, so the slots below
        // count are not left at their defaults through a null from the caller.
        setup.colors[i] = colors != nullptr && colors[i] != nullptr ? colors[i] : device->GetBackBufferColorSurface();
        TakeStoredActions(setup.colors[i], setup.colorLoadActions[i], setup.colorStoreActions[i], (flags & kActivateDontCareColor) != 0);
    }
    setup.depth = depth != nullptr ? depth : device->GetBackBufferDepthSurface();
    TakeStoredActions(setup.depth, setup.depthLoadAction, setup.depthStoreAction, (flags & kActivateDontCareDepth) != 0);
    RenderTexture* first = textures != nullptr ? textures[0] : nullptr;
    // The level applies to all targets but is checked against the first one alone. Without
    // textures, or with a first texture that has no mips, level 0 is used.
    setup.mipLevel = ClampMipLevel(first != nullptr && first->HasMipMap() ? mipLevel : 0, count > 0 ? setup.colors[0] : nullptr);
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = TranslateActivationFlags(flags);
    // Gives ActivateRenderTargets a valid one-entry array when the caller has no textures; its
    // null entry means no projection flip.
    RenderTexture* none = nullptr;
    ActivateRenderTargets(setup, textures != nullptr ? textures : &none, flags);
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return nullptr;
    RenderSurfaceHandle surface = device->GetActiveRenderColorSurface(index);
    // A slot without a colour surface answers with the owner of the depth surface, whatever the
    // index, so a depth-only target is still reported as active.
    if (surface == nullptr)
        surface = device->GetActiveRenderDepthSurface();
    if (surface == nullptr)
        return nullptr;
    return OwnerOfSurface(surface);
}

void RenderTexture::ClearContents(RenderTexture* texture)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || texture == nullptr)
        return;
    const ColorRGBA clear(0.0f, 0.0f, 0.0f, 0.0f);
    const bool array = texture->m_Desc.dimension == kTexDim2DArray;
    // If the texture's colour surface is already a target, it is cleared in place and the device
    // keeps its targets and viewport.
    for (int i = 0; i < device->GetActiveRenderTargetCount() && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceHandle active = device->GetActiveRenderColorSurface(i);
        if (active != nullptr && active == texture->m_ColorHandle)
        {
            device->Clear(kGfxClearAll, clear, 1.0f, array ? 0xFFFFFFFFu : 0u);
            return;
        }
    }
    // Saved, cleared through a short activation, and put back.
    RenderTargetsDesc saved;
    // The device's state has to be read before SetActive below replaces it. The count is clamped
    // because it bounds writes into two fixed arrays.
    saved.colorCount = device->GetActiveRenderTargetCount();
    saved.colorCount = saved.colorCount < 0 ? 0 : saved.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : saved.colorCount;
    RenderTexture* savedTextures[kMaxColorRenderTargets] = {};
    for (int i = 0; i < saved.colorCount; ++i)
    {
        saved.colors[i] = device->GetActiveRenderColorSurface(i);
        // The owners are kept with the surfaces because the restoring activation needs the first
        // texture to work out the projection flip again.
        savedTextures[i] = OwnerOfSurface(saved.colors[i]);
    }
    saved.depth = device->GetActiveRenderDepthSurface();
    saved.mipLevel = device->GetActiveMipLevel();
    saved.cubeFace = device->GetActiveCubeFace();
    saved.depthSlice = device->GetActiveDepthSlice();
    const RectInt viewport = device->GetViewport();

    // No flags are passed, so multisampled targets that stop being drawn into here get their usual
    // resolve.
    SetActive(texture, 0, -1, array ? -1 : 0, kActivateNone);
    device->Clear(kGfxClearAll, clear, 1.0f, 0);

    // An array target is put back with slice -1, the same value SetActive is given for arrays
    // above, in place of the slice read from the device.
    if (savedTextures[0] != nullptr && savedTextures[0]->m_Desc.dimension == kTexDim2DArray)
        saved.depthSlice = -1;
    // The viewport step is skipped because the saved viewport is set right after, and no resolve
    // is run for the target that was just cleared.
    ActivateRenderTargets(saved, savedTextures, kActivateKeepViewport | kActivateNoResolve);
    device->SetViewport(viewport);
}

void ClearRenderTexture(RenderTexture* texture) { RenderTexture::ClearContents(texture); }
} // namespace morix
