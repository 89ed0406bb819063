#pragma once
// Drawing a sky material for a camera's view: centred on the camera, scaled far out and with a
// projection whose depth never reaches the far clip, lit by the scene's sun alone. A material
// of exactly six passes (whose shader has no lit pass) draws one cube face per pass; any other
// draws the unit sphere once per drawable pass. The two meshes are device buffers made on the
// first sky drawn and released at engine shut-down.
//
// Threads: main thread only, on the current device.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class GfxDevice;
class Material;
struct CameraView;

struct SkyboxMatrices
{
    Matrix4x4f world;
    Matrix4x4f projection;
    // The world scale and the near clip distance the projection was built with.
    float scale = 0.0f;
    float reducedNear = 0.0f;
};

// The non-stereo set-up: world = scale 10 x far about the camera's position; a perspective
// camera's projection with a hundredth of its near clip (an orthographic one: identity), its
// depth rows set so that depth stays inside the far clip.
SkyboxMatrices ComputeSkyboxMatrices(const Vector3f& cameraPosition, bool orthographic, float fieldOfView, float aspect, float nearClip,
                                     float farClip, float projectionEpsilonFactor = 1.0f);

// The sun (or nothing) as the one main light, no vertex lights, no ambient probe. While a
// reflection probe renders (ReflectionProbeRenderDepth not 0) the sun gives no colour.
void SetupSkyboxLighting(GfxDevice& device);

// Whether the material draws as six faces.
bool SkyboxDrawsFaces(const Material& material);
// Draw with the current matrices (cube-map captures set their own).
void DrawSkyboxFace(Material* material, int face);
void DrawSkyboxSphere(Material* material);
// Nothing for a null material; the device's matrices are restored afterwards.
void RenderSkybox(Material* material, const CameraView& camera);

// Releases both sky meshes (engine shut-down, while the device exists).
void ReleaseSkyboxBuffers();
} // namespace morix
