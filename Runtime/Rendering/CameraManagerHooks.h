#pragma once
// What the player's frame asks of the camera manager: the render step's cameras, the frame
// pacing's motion vectors, the scene's preparation for culling and the batch-mode frame end. The record belongs to the cameras' layer, which fills it with the
// camera manager it builds; the player above only calls it (see
// Runtime/Foundation/Callbacks/UpCallSlot.h). A missing record or member means no camera runs
// and the step is skipped.
//
// Threads: installed on the main thread; called from the player loop (main thread).

namespace morix
{
struct CameraManagerHooks
{
    // The frame render step: the cameras that render into textures, then those of one display.
    void (*RenderOffscreenCameras)() = nullptr;
    void (*RenderDisplay)(int displayIndex) = nullptr;
    // Frame pacing: whether an active camera renders motion vectors, and every camera's copy of
    // its view and projection into its previous-frame matrices.
    bool (*AnyCameraNeedsMotionVectors)() = nullptr;
    void (*StorePreviousMatrices)() = nullptr;
    // Before any camera culls: the scene's moved renderers, lights and volumes brought up to date.
    void (*PrepareSceneForCulling)() = nullptr;
    // The end of a frame rendered in batch mode: the cameras' one-frame draws are dropped.
    void (*EndFrame)() = nullptr;
    // Once per frame while rendering is enabled: the renderable scene's became-invisible pass,
    // and the release of the one-frame renderers every camera culls.
    void (*UpdateRendererVisibility)() = nullptr;
    void (*ClearFrameRenderNodes)() = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetCameraManagerHooks(const CameraManagerHooks* hooks);
const CameraManagerHooks* GetCameraManagerHooks();
} // namespace morix
