#pragma once
// What a camera's cull and render pass along: the request for one culling pass of a camera
// (CameraCullingParameters), the camera's matrices and position as the render uses them
// (CameraRenderState).
//
// Cull flags: bit 0 cull even when the camera is disabled, bit 1 occlusion culling, bit 2
// prepare shadow-caster culling, bit 3 stereo cull for both eyes at once.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"

namespace morix
{
class Camera;
class Shader;
struct CullResults;
struct NodeCullParameters;
struct ScriptableCullingParameters;
struct ShadowCullData;

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    // Overrides the camera's own replacement shader when set.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    int32_t cullFlags = 0;
    // Copied into the results unchanged.
    int32_t extraWords[2] = {};

    // Fills the results' scene-culling parameters and the records the cull reads from the
    // camera, for the rendering path the camera draws with.
    void Apply(CameraRenderingPath renderingPath, CullResults& results) const;
};

// Fills every field but the reserved ones from the camera and returns true; false, with the
// record untouched and nothing logged, when the camera cannot render. With stereoAware the
// record holds the combined cull of both eyes when the camera renders in stereo through an XR
// device; this build drives no XR device, so the fill is always the mono one.
bool GetCameraCullingParameters(Camera& camera, bool stereoAware, ScriptableCullingParameters& out);
// The same fill for a camera that can render, from the scene-culling block that
// Camera::CalculateCullingParameters has just filled for it (the camera cull has one).
void FillCameraCullingParameters(Camera& camera, bool stereoAware, const NodeCullParameters& block, ScriptableCullingParameters& out);

// The culling key of a camera: the last three of four words laid out as the record's words
// at 1396 to 1408 (culling mask, instance ID, 0); the first word is left as it is.
void FillCameraCullKey(const Camera& camera, uint32_t out[4]);

// The camera cull's form of the shadow culling record: made ("TempJobAlloc") in the results
// when they have none and filled from the camera's culling parameters (FillShadowCullData);
// shadowDistance = min(far clip, the quality level's "shadowDistance"). Null, with nothing
// made, for a camera that cannot render.
ShadowCullData* PrepareShadowCullData(Camera& camera, CullResults& results, int32_t shadowProjection, float shadowDistance);

struct CameraRenderState
{
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
};
} // namespace morix
