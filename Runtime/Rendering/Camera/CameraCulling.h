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

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"

namespace morix
{
class Camera;
class Shader;
struct CullResults;
struct NodeCullParameters;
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
    void Apply(int32_t renderingPath, CullResults& results) const;
};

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
