#pragma once
// What a camera draws after its scene that lives above the cameras: the lens flares of an
// enabled FlareLayer (between the halo-and-flare events, with the world-to-camera matrix) and
// the GUI elements of an enabled GUILayer (after everything, unless the render skips script
// messages and GUI layers). The rendering layer installs the record at start-up; without one
// cameras draw neither.
//
// Threads: main thread.

namespace morix
{
class Camera;
class Matrix4x4f;
class ShaderPassContext;

struct CameraOverlayHooks
{
    void (*renderFlares)(Camera& camera, const Matrix4x4f& worldToCamera) = nullptr;
    void (*renderGUILayer)(Camera& camera, ShaderPassContext& context) = nullptr;
};

// The record must stay valid until replaced; null removes it.
void SetCameraOverlayHooks(const CameraOverlayHooks* hooks);
const CameraOverlayHooks* GetCameraOverlayHooks();
} // namespace morix
