#pragma once
// ScriptableCullingParameters: everything one cull of a camera needs, in the fixed byte
// layout that managed code shares (it passes the record by reference and edits it before
// culling). GetCameraCullingParameters (Camera/CameraCulling.h) fills it from a camera; the
// camera's own cull, its shadow-caster culling and the scriptable pipeline all start from it.
//
// The first 416 bytes (up to and including cameraPosition) are the scene-cull block, laid out
// as NodeCullParameters begins; CopySceneCullBlock moves it into a cull's parameters. Reserved
// words are never written by the fill: managed code may keep its own values there.
//
//     ScriptableCullingParameters parameters;
//     if (GetCameraCullingParameters(camera, false, parameters))
//         ...                                        // cull with it
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
struct NodeCullParameters;

enum ScriptableCullingFlags : int32_t
{
    kScriptableCullOcclusion = 1 << 1,
    kScriptableCullShadowCasters = 1 << 2,
    kScriptableCullStereo = 1 << 3,
};

// Values of layerCullMode.
enum ScriptableLayerCullMode : int32_t
{
    kScriptableLayerCullNone = 0,
    kScriptableLayerCullPlanar = 1,
    kScriptableLayerCullSpherical = 2,
};

constexpr uint64_t kScriptableDefaultSceneMask = 0x8000000000000000ull;
constexpr int kScriptableMaxCullingPlanes = 10;
constexpr int kScriptableLayerCount = 32;
// The bytes of the record that carry data (sizeof adds the tail padding of its 8-byte
// alignment).
constexpr size_t kScriptableCullingParametersDataSize = 1548;
constexpr size_t kSceneCullBlockSize = 416;

struct ScriptableCullingParameters
{
    int32_t reserved0 = 0;
    int32_t isOrthographic = 0;
    Vector3f lodCameraPosition;
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    int32_t viewPixelHeight = 0;
    Plane cullingPlanes[kScriptableMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneMask = kScriptableDefaultSceneMask;
    float layerFarLimits[kScriptableLayerCount] = {};
    int32_t layerCullMode = kScriptableLayerCullNone;
    Matrix4x4f cullingMatrix;
    Vector3f cameraPosition;
    // End of the scene-cull block.
    float shadowDistance = 0.0f;
    int32_t cullingFlags = 0;
    int32_t probeSortMode = 0;
    // x, y, width, height.
    float pixelRect[4] = {};
    Vector3f viewDirection;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClipPlane = 0.0f;
    float farClipPlane = 0.0f;
    float aspect = 0.0f;
    Matrix4x4f cameraToWorld;
    Matrix4x4f viewProjection;
    Matrix4x4f inverseViewProjection;
    Matrix4x4f shadowViewProjection;
    Matrix4x4f rebuiltProjection;
    Matrix4x4f stereoViewProjections[2];
    Matrix4x4f worldToCamera;
    Vector3f up;
    Vector3f right;
    Vector3f forward;
    // Degrees.
    Vector3f eulerAngles;
    Vector3f velocity;
    float farPlaneWidth = 0.0f;
    uint8_t reserved1[4] = {};
    // Left, right, bottom, top, near, far.
    Plane shadowCullingPlanes[6];
    Plane shadowCullingPlanesCopy[6];
    float farPlaneBase = 0.0f;
    uint8_t reserved2[12] = {};
    float cameraLayerDistances[kScriptableLayerCount] = {};
    int32_t cameraLayerSpherical = 0;
    int32_t reserved3 = 0;
    uint32_t cameraCullingMask = 0;
    int32_t cameraInstanceID = 0;
    int32_t intermediateRenderersOnly = 0;
    int32_t cameraType = 0;
    Matrix4x4f stereoView;
    Matrix4x4f stereoProjection;
    float stereoSeparation = 0.0f;
};

// Copies the scene-cull block into a cull's parameters (the fields NodeCullParameters begins
// with; nothing after them changes).
void CopySceneCullBlock(const ScriptableCullingParameters& parameters, NodeCullParameters& out);

} // namespace morix
