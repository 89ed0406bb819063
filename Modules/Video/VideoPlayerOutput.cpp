// The player's output paths: the output texture (a pooled render texture of the video's size, or
// a same-size target itself, which takes the frames without a drawing pass), the camera hook and
// the drawing onto a camera's far or near plane with the aspect-ratio placement and stereo eyes,
// the render-texture pass (cube maps from cross and strip layouts included), the material
// override of a renderer's texture property, and the setters of the output targets.
//
// Sound behaviours beyond the plain rules: an aspect-ratio value outside 0 to 5 places as fit
// horizontally (the default); a placement with no area (an empty camera rectangle) is not drawn,
// since its orthographic projection would not be finite.
#include <cmath>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlacement.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
namespace
{
// Depths of the quad: the far plane of the ortho projection (near -1, far 100) for the far-plane
// mode, just inside its near plane (1 - 17 x 2^-24) for the near-plane mode.
constexpr float kFarPlaneDepth = -100.0f;
// The view looks along negative z, so a near value of -1 puts that plane at z = 1 and a far value
// of 100 puts the other at z = -100. A quad at exactly 1 could be clipped through rounding.
constexpr float kNearPlaneDepth = 0.99999899f;
} // namespace

void VideoPlayerCameraCallback(Camera& camera, void* userData)
{
    // The pointer is the player that installed the hook, so the hook has to be removed before the
    // player is destroyed.
    auto* player = static_cast<VideoPlayer*>(userData);
    if (player == nullptr || !player->IsActiveAndEnabled())
        return;
    const Rectf rect = camera.GetTargetRect();
    player->DrawToTarget(rect.width, rect.height);
}

// ---- Output: a pooled render texture of the video's size (or the same-size target itself) and
// the material override of a renderer's texture property.

Texture* VideoPlayer::GetOutputTexture() const
{
    // The texture is held by instance ID and looked up on each call, so one that has been
    // destroyed gives null instead of a stale pointer.
    Object* object = DereferenceInstanceID(m_OutputTexture);
    return object != nullptr && object->IsDerivedFrom(Texture::GetStaticTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}

// Scripts get no texture until Update has seen the playback prepared, even if an output texture
// already exists.
Texture* VideoPlayer::GetTexture() const { return m_Playback != nullptr && m_Prepared ? GetOutputTexture() : nullptr; }

void VideoPlayer::CreateOutputTexture()
{
    // The early returns here and below leave an existing output texture in place; it is given up
    // only once the new size is known.
    if (!IsActiveAndEnabled() || m_Playback == nullptr)
        return;
    const bool usableSource =
        (m_DataSource == kVideoSourceClip && m_VideoClip.Get() != nullptr) || (m_DataSource == kVideoSourceUrl && !m_Url.empty());
    const uint32_t width = m_Playback->GetWidth();
    const uint32_t height = m_Playback->GetHeight();
    if (!usableSource || width == 0 || height == 0)
        return;
    // A target of exactly the video's size takes the frames directly: no drawing pass.
    RenderTexture* candidate = nullptr;
    if (m_RenderMode == kVideoRenderRenderTexture)
    {
        RenderTexture* target = m_TargetTexture.Get();
        if (target != nullptr && uint32_t(target->GetWidth()) == width && uint32_t(target->GetHeight()) == height)
            candidate = target;
    }
    // Must run before the flag is rewritten: the release reads the old flag to decide whether the
    // old texture goes back to the pool.
    ReleaseOutputTexture();
    m_OutputIsTargetTexture = candidate != nullptr;
    if (candidate != nullptr)
    {
        m_OutputTexture = candidate->GetInstanceID();
        return;
    }
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    if (pool == nullptr)
        return;
    RenderTexture* texture =
        pool->GetWithParameters(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 0, kTempRequestNone, 2, 1, kRTMemorylessNone);
    m_OutputTexture = texture != nullptr ? texture->GetInstanceID() : 0;
}

void VideoPlayer::ReleaseOutputTexture()
{
    if (m_OutputTexture == 0)
        return;
    Object* object = DereferenceInstanceID(m_OutputTexture);
    m_OutputTexture = 0;
    // A target used directly belongs to whoever set it, so it is only forgotten here; returning it
    // to the pool would let others draw into it.
    if (m_OutputIsTargetTexture)
    {
        m_OutputIsTargetTexture = false;
        return;
    }
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    if (pool != nullptr && object != nullptr && object->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()))
        pool->Release(static_cast<RenderTexture*>(object));
}

// The override lives in the renderer's own property block: removing it clears only the one
// texture property, so whatever else scripts set there stays.
void VideoPlayer::ApplyMaterialOverride(VideoRenderMode renderMode)
{
    // The old override is removed first, found through the recorded IDs, so a change of renderer
    // or property does not leave the video on the previous one. An ID of -1 means there is none.
    if (m_OverriddenProperty != -1)
    {
        Object* object = DereferenceInstanceID(m_OverriddenRenderer);
        if (object != nullptr && object->IsDerivedFrom(Renderer::GetStaticTypeRecord()))
        {
            ShaderPropertyStore& block = static_cast<Renderer*>(object)->GetWritablePropertyBlock();
            block.SetTextureRaw2D(TexturePropertyIds(m_OverriddenProperty), 0, 0, 0, 0.0f, 0.0f);
            // Computed after the write so that the block's hash matches its new content; the
            // installation below does the same.
            block.ComputeHash();
        }
    }
    m_OverriddenRenderer = 0;
    m_OverriddenProperty = -1;
    Texture* texture = GetOutputTexture();
    if (texture == nullptr || renderMode != kVideoRenderMaterialOverride)
        return;
    // An explicitly set renderer wins; otherwise the one on the player's own game object is used.
    Renderer* renderer = m_TargetMaterialRenderer.Get();
    if (renderer == nullptr && m_GameObject != nullptr)
        renderer = m_GameObject->QueryComponent<Renderer>();
    if (renderer == nullptr || !m_TargetMaterialProperty.IsValid())
        return;
    float texelX = 0.0f, texelY = 0.0f;
    texture->GetTexelSize(texelX, texelY);
    ShaderPropertyStore& block = renderer->GetWritablePropertyBlock();
    const int32_t property = m_TargetMaterialProperty.GetId();
    // The block receives the texture's raw ID and sizes, not a reference that follows
    // m_OutputTexture. After the output texture is recreated the override must therefore be
    // applied again, as SetRenderMode and ApplySourceChange do.
    block.SetTextureRaw2D(TexturePropertyIds(property), static_cast<int32_t>(texture->GetTextureID()), texture->GetDataWidth(),
                          texture->GetDataHeight(), texelX, texelY);
    block.ComputeHash();
    // Recorded so that the next call can undo exactly this, even if the target renderer has been
    // changed by then.
    m_OverriddenRenderer = renderer->GetInstanceID();
    m_OverriddenProperty = property;
}

void VideoPlayer::RemoveCameraHook()
{
    if (m_HookedCamera != 0)
    {
        Object* object = DereferenceInstanceID(m_HookedCamera);
        // Removed with the stage it was added with, not one worked out afresh, because alpha or
        // the playback may have changed since.
        if (object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()))
            static_cast<Camera*>(object)->RemoveRenderStageCallback(&VideoPlayerCameraCallback, this, m_HookedCameraStage);
    }
    m_HookedCamera = 0;
    // UpdateCameraHook chooses 0, 1 or 2, so 3 stands for no installed stage.
    m_HookedCameraStage = 3;
}

// The stage is chosen here only: a later alpha change waits for the next installation.
void VideoPlayer::UpdateCameraHook()
{
    // Removing first keeps the player on one camera at most and avoids a double registration when
    // nothing has changed.
    RemoveCameraHook();
    Camera* camera = m_TargetCamera.Get();
    // The range test relies on the two camera modes being neighbouring values of the enumeration.
    if (camera == nullptr || m_RenderMode > kVideoRenderCameraNearPlane || m_RenderMode < kVideoRenderCameraFarPlane)
        return;
    int32_t stage = 0;
    if (m_RenderMode == kVideoRenderCameraNearPlane)
    {
        const int32_t alphaLayout = m_Playback != nullptr ? m_Playback->GetAlphaLayout() : 0;
        // Near-plane drawing that may let the scene show through uses stage 2, the rest stage 1:
        // alpha 0.5 gives 2, alpha 1 with layout 0 gives 1, and alpha 1 with layout 3 gives 2.
        // Far-plane drawing keeps 0.
        stage = m_TargetCameraAlpha < 1.0f || alphaLayout == 1 || alphaLayout == 3 ? 2 : 1;
    }
    camera->AddRenderStageCallback(&VideoPlayerCameraCallback, this, stage);
    m_HookedCamera = camera->GetInstanceID();
    m_HookedCameraStage = stage;
}

void VideoPlayer::DrawToTarget(float width, float height)
{
    // Until a first frame has been presented, the output texture holds no picture of this video,
    // so nothing is drawn.
    if (m_Playback == nullptr || !m_Playback->IsActive() || !m_FirstFramePresented)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const bool toTexture = m_RenderMode == kVideoRenderRenderTexture;
    RenderTexture* target = toTexture ? m_TargetTexture.Get() : nullptr;
    // The target's own size replaces the size passed in.
    if (target != nullptr)
    {
        width = static_cast<float>(target->GetWidth());
        height = static_cast<float>(target->GetHeight());
    }
    float videoWidth = static_cast<float>(m_Playback->GetWidth());
    const uint32_t denominator = m_Playback->GetPixelAspectRatioDenominator();
    // Non-square pixels widen or narrow the picture on a camera: 720 pixels at 16:15 count as 768.
    // A target texture receives the stored pixels without this correction, and a denominator of 0
    // leaves the width alone.
    if (!toTexture && denominator != 0)
        videoWidth *= static_cast<float>(m_Playback->GetPixelAspectRatioNumerator()) / static_cast<float>(denominator);
    const float videoHeight = static_cast<float>(m_Playback->GetHeight());

    // Every eye's placement first: one without area skips the whole draw.
    Object* hooked = DereferenceInstanceID(m_HookedCamera);
    Camera* camera = hooked != nullptr && hooked->IsDerivedFrom(Camera::GetStaticTypeRecord()) ? static_cast<Camera*>(hooked) : nullptr;
    const bool stereo = !toTexture && camera != nullptr && camera->GetStereoEnabled();
    const int eyes = stereo ? 2 : 1;
    Matrix4x4f projections[2];
    for (int eye = 0; eye < eyes; ++eye)
    {
        float offset = 0.0f;
        if (!toTexture && camera != nullptr)
        {
            const StereoscopicEye which = stereo ? static_cast<StereoscopicEye>(eye) : device->GetStereoActiveEye();
            // Sends a point on the eye's axis through its projection; x divided by w is how far
            // that eye's centre lies from the middle. A symmetric projection gives 0. With 0.1 in
            // the x row and -1 in the w row of the third column, and zeros in the fourth, the
            // offset is -0.1. A w near zero is not divided by.
            const Vector4f clip = camera->GetStereoProjectionMatrix(which) * Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
            offset = std::fabs(clip.w) > 1e-7f ? clip.x / clip.w : 0.0f;
        }
        // x0 and sx are the start and size of the picture as fractions of the target. With x0 =
        // 0.1 and sx = 0.8 the projection spans -0.125 to 1.125, so the quad's edges 0 and 1 land
        // at 0.125 / 1.25 = 0.1 and 1.125 / 1.25 = 0.9.
        VideoPlacementRect rect;
        // Leaving here needs no clean-up, because neither the active target nor the device
        // matrices have been changed yet.
        if (!ComputeVideoPlacement(m_AspectRatio, width, height, videoWidth, videoHeight, offset, rect))
            return;
        // The unit square lands on the placement rectangle.
        projections[eye].SetOrtho(-rect.x0 / rect.sx, (1.0f - rect.x0) / rect.sx, -rect.y0 / rect.sy, (1.0f - rect.y0) / rect.sy, -1.0f,
                                  100.0f);
    }

    RenderTexture* previous = RenderTexture::GetActive();
    if (target != nullptr)
        RenderTexture::SetActive(target, 0, -1, 0);
    // No return may be added between this save and the restore at the end, or the caller would go
    // on with the video's matrices.
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    if (stereo)
    {
        for (int eye = 0; eye < eyes; ++eye)
        {
            const auto which = static_cast<StereoscopicEye>(eye);
            device->SetStereoMatrix(which, kStereoMatrixProjection, projections[eye]);
            device->SetStereoMatrix(which, kStereoMatrixView, Matrix4x4f::Identity());
            // The view is the identity, so the combined matrix equals the projection.
            device->SetStereoMatrix(which, kStereoMatrixViewProjection, projections[eye]);
        }
    }
    else
    {
        device->SetProjectionMatrix(projections[0]);
        device->SetViewMatrix(Matrix4x4f::Identity());
    }
    if (Texture* texture = GetTexture())
    {
        // The placement may not cover the whole target, so the rest is cleared to transparent
        // black. On a camera the scene stays behind the video.
        if (target != nullptr)
            device->Clear(kGfxClearAll, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        int32_t layout = m_TargetCamera3DLayout;
        float alpha = m_TargetCameraAlpha;
        float depth = m_RenderMode == kVideoRenderCameraFarPlane ? kFarPlaneDepth : kNearPlaneDepth;
        // The camera's 3D layout and alpha do not apply to a texture; depth 0 lies between the
        // projection's planes.
        if (toTexture)
        {
            layout = 0;
            alpha = 1.0f;
            depth = 0.0f;
        }
        VideoDecodeDrawComposite(texture, layout, 0.0f, 0.0f, 1.0f, 1.0f, depth, 0.0f, 0.0f, 1.0f, 1.0f, alpha);
    }
    if (target != nullptr)
        RenderTexture::SetActive(previous, 0, -1, 0);
    matrices.Restore();
}

void VideoPlayer::RenderToTargetTexture()
{
    RenderTexture* target = m_TargetTexture.Get();
    // If the output is the target itself, it already holds the frame, and a pass would read and
    // write the same texture.
    if (m_RenderMode != kVideoRenderRenderTexture || m_OutputIsTargetTexture || target == nullptr)
        return;
    if (target->GetDimension() != kTexDimCube)
    {
        DrawToTarget(static_cast<float>(target->GetWidth()), static_cast<float>(target->GetHeight()));
        return;
    }
    Texture* texture = GetTexture();
    GfxDevice* device = CurrentGfxDevice();
    // A video of height 0 has no output texture, so the ratio is never a division by zero.
    if (texture == nullptr || device == nullptr || texture->GetDataHeight() == 0)
        return;
    const float ratio = static_cast<float>(texture->GetDataWidth()) / static_cast<float>(texture->GetDataHeight());
    const VideoCubeLayout layout = ChooseVideoCubeLayout(ratio);
    int columns = 1, rows = 1;
    GetVideoCubeLayoutGrid(layout, columns, rows);
    RenderTexture* previous = RenderTexture::GetActive();
    GfxDeviceMatrixBackup matrices;
    matrices.Save(*device);
    // The unit square fills the whole face, so aspect-ratio placement plays no part for cube maps.
    LoadUnitOrthoProjection(*device, -1.0f, 100.0f);
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::SetActive(target, 0, face, 0);
        const VideoCubeCell cell = GetVideoCubeFaceCell(layout, face);
        const bool horizontal = IsVideoCubeFaceFlippedHorizontally(layout, face);
        // Exactly one axis runs backwards for a face: y from 1 to 0 normally, or x from 1 to 0 for
        // a face flipped horizontally, whose y then runs from 0 to 1.
        const float x0 = horizontal ? 1.0f : 0.0f, y0 = horizontal ? 0.0f : 1.0f;
        const float x1 = horizontal ? 0.0f : 1.0f, y1 = horizontal ? 1.0f : 0.0f;
        // The face's cell as fractions of the video: in a grid of 4 columns and 3 rows, column 1
        // and row 2 give s from 0.25 to 0.5 and t from 2/3 to 1.
        const float s0 = static_cast<float>(cell.column) / static_cast<float>(columns);
        const float t0 = static_cast<float>(cell.row) / static_cast<float>(rows);
        const float s1 = static_cast<float>(cell.column + 1) / static_cast<float>(columns);
        const float t1 = static_cast<float>(cell.row + 1) / static_cast<float>(rows);
        VideoDecodeDrawComposite(texture, 0, x0, y0, x1, y1, 0.0f, s0, t0, s1, t1, 1.0f);
    }
    RenderTexture::SetActive(previous, 0, -1, 0);
    matrices.Restore();
}

void VideoPlayer::SetRenderMode(VideoRenderMode mode)
{
    if (mode == m_RenderMode)
        return;
    // Stored first because the texture and the hook are chosen from the member. The override
    // follows the texture because it copies that texture's ID.
    m_RenderMode = mode;
    CreateOutputTexture();
    ApplyMaterialOverride(mode);
    UpdateCameraHook();
}

void VideoPlayer::SetTargetCamera(Camera* camera)
{
    const PPtr<Camera> target(camera);
    if (target == m_TargetCamera)
        return;
    m_TargetCamera = target;
    UpdateCameraHook();
}

void VideoPlayer::SetTargetTexture(RenderTexture* texture)
{
    const PPtr<RenderTexture> target(texture);
    if (target == m_TargetTexture)
        return;
    m_TargetTexture = target;
    // Released here as well because CreateOutputTexture can return early, which would leave the
    // former target in use as the output.
    ReleaseOutputTexture();
    ApplySourceChange(false);
}

void VideoPlayer::SetTargetMaterialRenderer(Renderer* renderer)
{
    const PPtr<Renderer> target(renderer);
    if (target == m_TargetMaterialRenderer)
        return;
    m_TargetMaterialRenderer = target;
    // The earlier renderer is cleaned through its recorded ID, so replacing the target first does
    // no harm.
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
}

void VideoPlayer::SetTargetMaterialProperty(const char* name)
{
    FastPropertyName interned;
    interned.SetName(name != nullptr ? name : "");
    // Names are compared by interned ID, so setting the same name again does not rewrite the
    // property block.
    if (interned.GetId() == m_TargetMaterialProperty.GetId())
        return;
    m_TargetMaterialProperty = interned;
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
}

const char* VideoPlayer::GetTargetMaterialProperty() const { return m_TargetMaterialProperty.GetName(); }
} // namespace morix
