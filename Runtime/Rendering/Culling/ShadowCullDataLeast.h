#pragma once
// Stand-in for the camera's shadow culling record and the caster-culling entry points until
// shadow-caster culling joins this build (its header replaces this one: same names). Only the
// fields light culling reads are here; the caster culling entries schedule nothing.
//
// Threads: filled on the main thread before the light stage; read by the light jobs.

#include <cstdint>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"

namespace morix
{
struct CullResults;
struct NodeCullParameters;

struct ShadowCullData
{
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    // Copied only when the cull is stereo.
    Matrix4x4f stereoMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    uint32_t cullingMask = 0;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    uint8_t stereo = 0;
    // layerFarPlaneOffset + the camera's far clip.
    float farDistanceOffset = 0.0f;
    // The camera planes (left, right, bottom, top, near, far) with the far plane at the
    // shadow distance.
    Plane shadowCullPlanes[6];
    Vector3f shadowCullCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float shadowCullRadius = 0.0f;
    float shadowCullSquareRadius = 0.0f;
    uint8_t useSphereCulling = 0;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    uint8_t layerCullSpherical = 0;
    const NodeCullParameters* cullParameters = nullptr;
};

// Without spherical layer culling: the box passes the far plane (far normal, far distance
// offset). With it: its centre inside the culling sphere, or the box meeting it.
bool IsBoundsInCameraRange(const ShadowCullData& data, const AABB& bounds);
// Caster culling of the shadowed-light records: nothing to schedule in this build.
void CullShadowCasters(int32_t recordCount, const NodeCullParameters& parameters, CullResults& results);
void CullShadowCastersOfJobLights(int32_t firstRecord, int32_t endRecord, CullResults& results);
} // namespace morix
