#pragma once
// The flare registry's records for the layers below it: the lights' flare entries and the
// cameras' flare drawing. Installed at the rendering layer's start-up, removed at its end.
//
// Threads: main thread.

namespace morix
{
class Camera;
class Matrix4x4f;

void InstallFlareServices();
void RemoveFlareServices();

// A camera's flares: drawn when an enabled FlareLayer is on its game object.
void RenderCameraFlares(Camera& camera, const Matrix4x4f& worldToCamera);
} // namespace morix
