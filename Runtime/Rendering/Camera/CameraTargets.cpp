// Camera: where it draws. A target texture, colour and depth surfaces a script set (up to eight
// colour surfaces), or the back buffer; their checks, their binding before drawing, the
// rectangle drawn into, and the clean-up when the render textures behind them go.
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraStack.h"

namespace morix
{
namespace
{
RenderSurfaceHandle CameraBackBufferColor()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
}

RenderSurfaceHandle CameraBackBufferDepth()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
}

// A null surface counts as the back buffer, which is why ActivateTargets can ask this of a slot
// that was never filled.
bool IsCameraBackBufferSurface(RenderSurfaceHandle surface)
{
    return surface == nullptr || surface->backBuffer != 0 || surface == CameraBackBufferColor();
}

// The render texture that owns a buffer given by a script: the one it names, else the one the
// surface map knows.
RenderTexture* OwnerOfTargetBuffer(const CameraTargetBuffer& buffer)
{
    // With neither a texture nor a surface the answer is null, which SetTargetBuffers reads as a
    // buffer of the screen.
    if (buffer.texture != nullptr || buffer.surface == nullptr)
        return buffer.texture;
    const RenderTextureSurfaceMap* map = RenderTextureSurfaceMap::Instance();
    return map != nullptr ? map->Find(buffer.surface) : nullptr;
}

bool SameTargetBufferSize(RenderSurfaceHandle a, RenderSurfaceHandle b)
{
    // A surface the device could not make has no size to compare.
    if (a == nullptr || b == nullptr)
        return true;
    return a->width == b->width && a->height == b->height;
}

constexpr const char* kMixedColorBuffers = "You're trying to mix color buffers from RenderTexture and from screen.";
constexpr const char* kMixedColorAndDepth = "You're trying to mix color and depth buffers from RenderTexture and from screen.";
constexpr const char* kDifferentSizes = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
} // namespace

RenderSurfaceHandle Camera::GetTargetColorBuffer(int index) const
{
    return index >= 0 && index < kMaxCameraColorTargets ? m_TargetColorBuffers[index] : nullptr;
}

RenderTexture* Camera::GetTargetColorTexture(int index) const
{
    return index >= 0 && index < kMaxCameraColorTargets ? m_TargetColorTextures[index] : nullptr;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // Create runs before the surface handles are read below, as they belong to the created
    // texture.
    if (texture != nullptr)
        texture->Create();
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurfaceHandle() : CameraBackBufferColor();
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurfaceHandle() : CameraBackBufferDepth();
    // The texture is also passed as the owner of colour slot 0, so m_TargetColorTextures[0] and
    // m_TargetTexture name the same texture; for null both are empty and the surfaces are the back
    // buffer's.
    SetTargetBuffersInternal(texture, 1, &color, depth, &texture);
    // With the flag cleared, ActivateTargets takes the depth surface from the texture itself and
    // not from the stored handle.
    m_TargetBuffersSetExplicitly = false;
}

// Has the same effect as SetTargetTexture with null: one colour slot holding the back buffer, with
// no owning texture.
void Camera::ResetTargetBuffers()
{
    RenderSurfaceHandle color = CameraBackBufferColor();
    RenderTexture* none = nullptr;
    SetTargetBuffersInternal(nullptr, 1, &color, CameraBackBufferDepth(), &none);
    m_TargetBuffersSetExplicitly = false;
}

// Resolves all buffers into local arrays and checks them there, so a refused call returns false
// with the camera's targets untouched. The owners found here serve both for the screen-or-texture
// checks and as the slot textures that are stored.
bool Camera::SetTargetBuffers(int32_t count, const CameraTargetBuffer* colorBuffers, const CameraTargetBuffer& depthBuffer)
{
    if (count < 1 || count > kMaxCameraColorTargets || colorBuffers == nullptr)
    {
        MORIX_LOG_ERROR("Camera.SetTargetBuffers takes 1 to %d color buffers (got %d).", kMaxCameraColorTargets,
                        colorBuffers == nullptr ? 0 : count);
        return false;
    }
    // 1. Null surfaces stand for the screen's.
    RenderSurfaceHandle colors[kMaxCameraColorTargets] = {};
    RenderTexture* textures[kMaxCameraColorTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        colors[i] = colorBuffers[i].surface != nullptr ? colorBuffers[i].surface : CameraBackBufferColor();
        textures[i] = OwnerOfTargetBuffer(colorBuffers[i]);
    }
    RenderSurfaceHandle depth = depthBuffer.surface != nullptr ? depthBuffer.surface : CameraBackBufferDepth();
    const RenderTexture* depthTexture = OwnerOfTargetBuffer(depthBuffer);

    // 2, 3.
    for (int32_t i = 1; i < count; ++i)
    {
        // Each slot is compared with slot 0 on whether it has an owner, so either all colours come
        // from render textures or none does. Two different textures pass; a texture beside a
        // screen buffer does not.
        if ((textures[i] != nullptr) != (textures[0] != nullptr))
        {
            MORIX_LOG_ERROR("%s", kMixedColorBuffers);
            return false;
        }
    }
    if ((textures[0] != nullptr) != (depthTexture != nullptr))
    {
        MORIX_LOG_ERROR("%s", kMixedColorAndDepth);
        return false;
    }
    // 4, 5.
    for (int32_t i = 1; i < count; ++i)
    {
        if (!SameTargetBufferSize(colors[0], colors[i]))
        {
            MORIX_LOG_ERROR("%s", kDifferentSizes);
            return false;
        }
    }
    // Depth must match as well: 512x512 colours with a 256x256 depth surface are refused.
    if (!SameTargetBufferSize(colors[0], depth))
    {
        MORIX_LOG_ERROR("%s", kDifferentSizes);
        return false;
    }
    // The texture argument is null even if the buffers belong to one, so m_TargetTexture becomes 0
    // and the owners are known only through the colour slots.
    SetTargetBuffersInternal(nullptr, count, colors, depth, textures);
    m_TargetBuffersSetExplicitly = true;
    return true;
}

// The single place where a new target is stored. In order, it leaves if nothing changes, notes the
// old state, overwrites the fields, resets the aspect, and then brings the stack or the manager
// into line.
void Camera::SetTargetBuffersInternal(RenderTexture* texture, int32_t count, const RenderSurfaceHandle* colorSurfaces,
                                      RenderSurfaceHandle depthSurface, RenderTexture* const* colorTextures)
{
    // The count is clamped to the slot array, so 0 becomes 1 and 9 becomes 8.
    count = count < 1 ? 1 : count > kMaxCameraColorTargets ? kMaxCameraColorTargets : count;
    // 1.
    if (texture != nullptr && texture->GetInstanceID() == m_TargetTexture)
        return;
    // Without a texture the target is the same only if count, depth and the used colour handles
    // all match. Leaving here spares the aspect reset and the move in the manager.
    if (texture == nullptr && m_TargetTexture == 0 && count == m_TargetColorBufferCount && depthSurface == m_TargetDepthBuffer &&
        std::memcmp(colorSurfaces, m_TargetColorBuffers, sizeof(RenderSurfaceHandle) * static_cast<size_t>(count)) == 0)
        return;

    // 2.
    const bool added = IsAddedToManager();
    CameraManager* manager = GetCameraManagerPtr();
    const bool wasCurrent = added && manager != nullptr && manager->GetCurrentCameraID() == GetInstanceID();
    // Must be read before the fields are overwritten below, since it asks whether the old target
    // was a texture.
    const bool hadTarget = GetTargetTexture() != nullptr || m_TargetColorTextures[0] != nullptr;

    // 3.
    m_TargetTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    m_CurrentTargetTexture = texture;
    for (int i = 0; i < kMaxCameraColorTargets; ++i)
    {
        // Slots from count upward are cleared, so a change from four buffers to one leaves no old
        // handles in slots 1 to 3.
        m_TargetColorBuffers[i] = i < count ? colorSurfaces[i] : nullptr;
        m_TargetColorTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depthSurface;

    // 4.
    ResetAspect();

    // 5.
    if (!added || manager == nullptr)
        return;
    const bool getsTarget = texture != nullptr || m_TargetColorTextures[0] != nullptr;
    // A switch from one texture to another while this camera is rendering only redirects the
    // running stack, and the camera keeps its place in the manager. A switch to or from the screen
    // takes the path below even while rendering.
    if (m_IsRendering && wasCurrent && hadTarget && getsTarget)
    {
        if (CameraStackRenderingState* stack = GetCurrentCameraStackState())
            stack->SetTargetTexture(texture);
        return;
    }
    // Removed and added again only after the new targets are stored, so the manager takes the
    // camera in with its new state.
    manager->RemoveCamera(this);
    manager->AddCamera(*this);
}

// Binds the current target texture if there is one, else the stored colour and depth slots. The
// result tells ApplyTargetAndViewport whether colour 0 is the back buffer, which decides the
// rectangle to use.
bool Camera::ActivateTargets()
{
    RenderSurfaceHandle colors[kMaxCameraColorTargets] = {};
    RenderTexture* textures[kMaxCameraColorTargets] = {};
    RenderSurfaceHandle depth = nullptr;
    int32_t count = 1;
    // 1, 2.
    if (m_CurrentTargetTexture != nullptr)
    {
        colors[0] = m_CurrentTargetTexture->GetColorSurfaceHandle();
        textures[0] = m_CurrentTargetTexture;
        depth = m_TargetBuffersSetExplicitly ? m_TargetDepthBuffer : m_CurrentTargetTexture->GetDepthSurfaceHandle();
    }
    else
    {
        count = m_TargetColorBufferCount;
        for (int32_t i = 0; i < count; ++i)
        {
            colors[i] = m_TargetColorBuffers[i];
            textures[i] = m_TargetColorTextures[i];
        }
        // Only colour 0 and depth fall back to the back buffer; that covers the cleared state
        // OnRenderSurfacesReleased leaves, with count 1 and null handles.
        if (colors[0] == nullptr)
            colors[0] = CameraBackBufferColor();
        depth = m_TargetDepthBuffer != nullptr ? m_TargetDepthBuffer : CameraBackBufferDepth();
        // Slot 0's owner becomes the current texture, so GetTargetRect and the next activation see
        // it. For explicitly set buffers it stays null and this branch is taken again next time.
        if (!m_TargetBuffersSetExplicitly)
            m_CurrentTargetTexture = m_TargetColorTextures[0];
    }
    // 3.
    RenderTexture::SetActiveMultiple(count, colors, depth, 0, -1, 0, kActivateNone, textures);
    return IsCameraBackBufferSurface(colors[0]);
}

void Camera::ApplyTargetAndViewport()
{
    // A texture whose surfaces were released is made again; one that cannot be made leaves
    // the back buffer in its place.
    if (m_CurrentTargetTexture != nullptr)
        m_CurrentTargetTexture = RenderTexture::EnsureCreated(m_CurrentTargetTexture);
    // Activation comes before the viewport because it may set m_CurrentTargetTexture, which
    // GetTargetRect reads.
    const bool backBuffer = ActivateTargets();
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewport(RectRoundToInt(backBuffer ? GetPixelRect(true) : GetTargetRect()));
}

Rectf Camera::GetTargetRect() const
{
    const RenderTexture* active = m_CurrentTargetTexture;
    if (active == nullptr)
        return GetPixelRect(true);
    // A rendering-extension plug-in answering 0 keeps a stereo texture at the camera's own rectangle.
    const uint32_t answer = QueryRenderingExtensions(kRenderingExtQueryStereoTargetRect, kRenderingExtQueryModeOr);
    if (answer == 0 && m_IsRenderingStereo && active->GetVRUsage() != 0)
        return GetPixelRect(true);
    // The bound texture is an intermediate if it is neither the camera's target nor the owner of
    // colour 0. It is then filled from its origin: one scaled to 960x540 gives (0, 0, 960, 540),
    // whatever the camera's own rectangle.
    const bool intermediate = active->GetInstanceID() != m_TargetTexture && active != m_TargetColorTextures[0];
    if (intermediate)
        return Rectf(0.0f, 0.0f, static_cast<float>(active->GetScaledWidth()), static_cast<float>(active->GetScaledHeight()));
    return GetPixelRect(true);
}

// Handles cameras that hold the texture as their target texture; buffers set by handle have
// m_TargetTexture 0 and are matched in OnRenderSurfacesReleased.
void Camera::OnRenderTextureReleased(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const InstanceID id = texture->GetInstanceID();
    // Resetting a camera may move it in the manager but never changes the list of all cameras.
    for (Camera* camera : GetAllCameras())
    {
        if (camera->m_TargetTexture != id)
            continue;
        // The reset is done for disabled cameras too; only the error is kept to enabled ones.
        camera->ResetTargetBuffers();
        if (camera->GetEnabled())
            MORIX_LOG_ERROR_OBJECT(camera->GetInstanceID(), "%s", "Releasing render texture that is set as Camera.targetTexture!");
    }
}

void Camera::OnRenderSurfacesReleased(RenderSurfaceHandle surface, RenderTexture* texture)
{
    const InstanceID textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    for (Camera* camera : GetAllCameras())
    {
        // The null test is needed because cleared slots are null as well, and a null surface would
        // otherwise match them.
        bool isBuffer = surface != nullptr && surface == camera->m_TargetDepthBuffer;
        for (int32_t i = 0; i < camera->m_TargetColorBufferCount && !isBuffer; ++i)
            isBuffer = surface != nullptr && camera->m_TargetColorBuffers[i] == surface;
        if (isBuffer || (textureID != 0 && textureID == camera->m_TargetTexture))
        {
            // Every slot goes, so no handle of a destroyed surface stays behind.
            for (int i = 0; i < kMaxCameraColorTargets; ++i)
            {
                camera->m_TargetColorBuffers[i] = nullptr;
                camera->m_TargetColorTextures[i] = nullptr;
            }
            camera->m_TargetDepthBuffer = nullptr;
            // One slot with a null handle is the state ActivateTargets turns into the back buffer.
            // m_TargetTexture is left as it is.
            camera->m_TargetColorBufferCount = 1;
        }
        // Checked apart from the slots, since the current texture may be an intermediate that no
        // slot names.
        if (texture != nullptr && texture == camera->m_CurrentTargetTexture)
            camera->m_CurrentTargetTexture = nullptr;
        // A camera with a target texture is left out here, so the message concerns only buffers
        // set without one.
        if (camera->m_TargetTexture == 0 && isBuffer && camera->GetEnabled())
            MORIX_LOG_ERROR_OBJECT(
                camera->GetInstanceID(), "%s",
                "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!");
    }
}
} // namespace morix
