#pragma once
// What the device layer and the window layer ask of the render textures, which sit above both
// (see Foundation/Callbacks/UpCallSlot.h): the render textures install the record when
// they start and remove it when they stop. A missing record or member skips the step.
//
// Threads: installed on the main thread; called on the main thread.

namespace morix
{
struct RenderTextureHooks
{
    // The back buffer becomes the active render target (RenderTexture::SetActive with none).
    void (*SetActiveBackBuffer)() = nullptr;
    // Releases every render texture; each is made again on use.
    void (*ReleaseAll)() = nullptr;
};
void SetRenderTextureHooks(const RenderTextureHooks* hooks);
const RenderTextureHooks* GetRenderTextureHooks();
} // namespace morix
