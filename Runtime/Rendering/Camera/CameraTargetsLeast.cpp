// The camera's targets in the least form its render needs until target textures and target
// buffers are set on cameras: the active target texture (null: the back buffer) is bound, and
// the camera draws into its pixel rectangle.
#include "Runtime/Rendering/Camera/Camera.h"

#include "Runtime/Foundation/Math/CameraProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

namespace morix
{
bool Camera::ActivateTargets()
{
    RenderTexture::SetActive(m_CurrentTargetTexture);
    return m_CurrentTargetTexture == nullptr;
}

void Camera::ApplyTargetAndViewport()
{
    const bool backBuffer = ActivateTargets();
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->SetViewport(RectRoundToInt(backBuffer ? GetPixelRect(true) : GetTargetRect()));
}

Rectf Camera::GetTargetRect() const { return GetPixelRect(true); }
} // namespace morix
