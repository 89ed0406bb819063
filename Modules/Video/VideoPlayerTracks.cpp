// The player's output targets: each setter stores its value and re-applies only the output path
// it affects.
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Video/Playback/VideoPlayback.h"
#include "Modules/Video/VideoPlayer.h"

namespace morix
{
// A repeated mode returns early. A new one is stored first, then texture, material override and
// camera hook are updated in that order.
void VideoPlayer::SetRenderMode(VideoRenderMode mode)
{
    if (mode == m_RenderMode)
        return;
    m_RenderMode = mode;
    CreateOutputTexture();
    ApplyMaterialOverride(mode);
    UpdateCameraHook();
}

void VideoPlayer::SetTargetCamera(Camera* camera)
{
    // Wrapped in a PPtr so that it compares with the stored reference type.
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
    // The old output texture is released before the source change is applied, with the new target
    // already stored.
    ReleaseOutputTexture();
    ApplySourceChange(false);
}

void VideoPlayer::SetTargetMaterialRenderer(Renderer* renderer)
{
    const PPtr<Renderer> target(renderer);
    if (target == m_TargetMaterialRenderer)
        return;
    m_TargetMaterialRenderer = target;
    // The mode has not changed here; the stored value is cast back to the enum to re-run the
    // override on the new renderer.
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
}

void VideoPlayer::SetTargetMaterialProperty(const char* name)
{
    FastPropertyName interned;
    // SetName is never handed a null pointer.
    interned.SetName(name != nullptr ? name : "");
    // Names are compared by interned id, not by text, so setting the same name twice leaves the
    // material override alone.
    if (interned.GetId() == m_TargetMaterialProperty.GetId())
        return;
    m_TargetMaterialProperty = interned;
    ApplyMaterialOverride(static_cast<VideoRenderMode>(m_RenderMode));
}

const char* VideoPlayer::GetTargetMaterialProperty() const { return m_TargetMaterialProperty.GetName(); }
} // namespace morix
