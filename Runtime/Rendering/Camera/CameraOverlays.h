#pragma once
// What a camera draws after its scene, drawn by the code of each overlay on the floors above the
// cameras through the record the frame's entry installs at the rendering layer's start-up
// (Frame/FrameEntry.h): the lens flares of an enabled FlareLayer (between the halo-and-flare
// events, with the world-to-camera matrix) and the GUI elements of an enabled GUILayer (after
// everything, unless the render skips script messages and GUI layers). Each does nothing
// without its component on the camera's game object; without the record, or a member, the
// camera draws no such overlay.
//
// Threads: main thread.

namespace morix
{
class Camera;
class Matrix4x4f;
class ShaderPassContext;

struct CameraOverlays
{
    void (*renderFlares)(Camera& camera, const Matrix4x4f& worldToCamera) = nullptr;
    void (*renderGUILayer)(Camera& camera, ShaderPassContext& context) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetCameraOverlays(const CameraOverlays* overlays);
const CameraOverlays* GetCameraOverlays();
} // namespace morix
