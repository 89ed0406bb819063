/*
 * Copies the image a camera draws into the playable's own output each time a frame is processed,
 * using the graphics side's service functions, and returns with the output untouched when a needed
 * service, camera or target is absent.
 */
#include "Runtime/Director/CameraPlayable.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/FrameData.h"

namespace morix
{
void CameraPlayable::SetCamera(const Object* camera) { m_Camera = camera != nullptr ? camera->GetInstanceID() : 0; }

Object* CameraPlayable::GetCamera() const { return m_Camera != 0 ? DereferenceInstanceID(m_Camera) : nullptr; }

void CameraPlayable::ProcessFrame(int32_t, const FrameData&, void*)
{
    const TexturePlayableServices* services = GetTexturePlayableServices();
    // The blit is left out of this check because it is only a fallback for a refused copy.
    if (services == nullptr || services->getCameraTargetTexture == nullptr || services->getTextureSize == nullptr ||
        services->copyTexture == nullptr)
        return;
    Object* camera = GetCamera();
    Object* target = camera != nullptr ? services->getCameraTargetTexture(camera) : nullptr;
    int32_t width = 0, height = 0;
    if (target == nullptr || !services->getTextureSize(target, &width, &height))
        return;
    // The output is requested at the target's size, so the size query has to succeed first.
    Object* output = GetOutputTexture(width, height);
    if (output == nullptr)
        return;
    // A target the copy refuses (another format) is drawn across instead of leaving a stale image.
    if (!services->copyTexture(target, output) && services->blitTexture != nullptr)
        services->blitTexture(target, output);
}
} // namespace morix
