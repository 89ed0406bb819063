#pragma once
// What a camera draws after its scene, defined by the code of each overlay: the lens flares of
// an enabled FlareLayer (between the halo-and-flare events, with the world-to-camera matrix)
// and the GUI elements of an enabled GUILayer (after everything, unless the render skips
// script messages and GUI layers). Each does nothing without its component on the camera's
// game object.
//
// Threads: main thread.

namespace morix
{
class Camera;
class Matrix4x4f;
class ShaderPassContext;

void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera);
void RenderCameraGUILayer(Camera& camera, ShaderPassContext& context);
} // namespace morix
