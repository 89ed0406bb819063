/*
 * Turns a camera's state into the flat culling record shared with managed code, and turns that
 * record back into the scene culler's parameters. GetCameraCullingParameters fills the scene block
 * first, then the camera's matrices and axes, and last the shadow frustum, which reads fields
 * written earlier. CopySceneCullBlock takes only the scene block back, so values changed in the
 * record reach the culler. The assertions pin both layouts, and a field that moves in either
 * struct must move in the other.
 */
#include "Runtime/Rendering/ScriptablePipeline/CameraCullingParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Foundation/Math/FrustumGeometry.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
// The layout managed code shares, byte for byte.
static_assert(offsetof(ScriptableCullingParameters, reserved0) == 0);
static_assert(offsetof(ScriptableCullingParameters, isOrthographic) == 4);
static_assert(offsetof(ScriptableCullingParameters, lodCameraPosition) == 8);
static_assert(offsetof(ScriptableCullingParameters, fieldOfView) == 20);
static_assert(offsetof(ScriptableCullingParameters, orthographicSize) == 24);
static_assert(offsetof(ScriptableCullingParameters, viewPixelHeight) == 28);
static_assert(offsetof(ScriptableCullingParameters, cullingPlanes) == 32);
static_assert(offsetof(ScriptableCullingParameters, cullingPlaneCount) == 192);
static_assert(offsetof(ScriptableCullingParameters, cullingMask) == 196);
static_assert(offsetof(ScriptableCullingParameters, sceneMask) == 200);
static_assert(offsetof(ScriptableCullingParameters, layerFarLimits) == 208);
static_assert(offsetof(ScriptableCullingParameters, layerCullMode) == 336);
static_assert(offsetof(ScriptableCullingParameters, cullingMatrix) == 340);
static_assert(offsetof(ScriptableCullingParameters, cameraPosition) == 404);
static_assert(offsetof(ScriptableCullingParameters, shadowDistance) == kSceneCullBlockSize);
// Measured to the end of the last field rather than with sizeof, so tail padding does not count as
// data.
static_assert(offsetof(ScriptableCullingParameters, stereoSeparation) + sizeof(float) == kScriptableCullingParametersDataSize);

// The scene-cull block is NodeCullParameters' head.
static_assert(offsetof(NodeCullParameters, pipelineReserved) == offsetof(ScriptableCullingParameters, reserved0));
static_assert(offsetof(NodeCullParameters, lodParameters) == offsetof(ScriptableCullingParameters, isOrthographic));
static_assert(offsetof(NodeCullParameters, cullingPlanes) == offsetof(ScriptableCullingParameters, cullingPlanes));
static_assert(offsetof(NodeCullParameters, cullingPlaneCount) == offsetof(ScriptableCullingParameters, cullingPlaneCount));
static_assert(offsetof(NodeCullParameters, sceneMask) == offsetof(ScriptableCullingParameters, sceneMask));
static_assert(offsetof(NodeCullParameters, layerCullDistances) == offsetof(ScriptableCullingParameters, layerFarLimits));
static_assert(offsetof(NodeCullParameters, layerCullMode) == offsetof(ScriptableCullingParameters, layerCullMode));
static_assert(offsetof(NodeCullParameters, worldToClipMatrix) == offsetof(ScriptableCullingParameters, cullingMatrix));
static_assert(offsetof(NodeCullParameters, sphericalCenter) == offsetof(ScriptableCullingParameters, cameraPosition));
// The LOD parameters fill the gap between two pinned offsets: they start at 4, and 4 + 28 = 32 is
// where the culling planes begin.
static_assert(sizeof(LodCameraParameters) == 28);

namespace
{
constexpr float kDegenerateLength = 0.00001f;
constexpr float kEdgeTolerance = 0.01f;

// The frustum's four side edges meet at the camera position when the projection is a plain
// one: each near corner pushed out by far / near from the camera lies on its far corner.
bool FrustumEdgesMeetAtCamera(const Matrix4x4f& inverseViewProjection, const Vector3f& position, float projectionNear, float projectionFar)
{
    // A zero near distance would divide by zero below, and such a projection has no edges that
    // could be scaled from the camera.
    if (projectionNear == 0.0f)
        return false;
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(inverseViewProjection, corners);
    // With near 1 and far 100 the scale is 100. A perspective corner 1 in front of the camera
    // lands on its far corner at 100. An orthographic corner at height 5 is pushed to height 500
    // while its far corner stays at 5, so the test fails.
    const float scale = projectionFar / projectionNear;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f miss = (nearCorner - position) * scale + position - farCorner;
        // Both sides are squared lengths, so 0.01 allows a miss of a tenth of the edge: 10 units
        // on an edge 100 long. The negated comparison also rejects NaN, which a plain greater-than
        // would let through.
        if (!(SqrMagnitude(miss) <= kEdgeTolerance * SqrMagnitude(farCorner - nearCorner)))
            return false;
    }
    return true;
}

// The world width of the view at the far clip: the left and right edges of the pixel
// rectangle unprojected through the projection to the far clip depth.
float ComputeFarPlaneWidth(Camera& camera)
{
    Matrix4x4f clipToCamera;
    if (!camera.GetProjectionMatrix().InvertFull(clipToCamera))
        return 0.0f;
    // Camera space looks down negative z, so the far clip lies at a negative depth.
    const float depth = -camera.GetFarClipPlane();
    Vector3f edges[2];
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? -1.0f : 1.0f;
        Vector3f nearPoint;
        Vector3f farPoint;
        if (!clipToCamera.PerspectiveMultiplyPoint3(Vector3f(x, 0.0f, -1.0f), nearPoint) ||
            !clipToCamera.PerspectiveMultiplyPoint3(Vector3f(x, 0.0f, 1.0f), farPoint))
            return 0.0f;
        const float span = farPoint.z - nearPoint.z;
        // The two unprojected points define the edge's line, and t finds the far clip on it, also
        // when the projection's own range differs from the clip planes. With points at -1 and -101
        // and a far clip of 51, t is (-51 + 1) / -100 = 0.5. A zero span falls back to the near
        // point.
        const float t = span != 0.0f ? (depth - nearPoint.z) / span : 0.0f;
        edges[side] = nearPoint + (farPoint - nearPoint) * t;
    }
    return Magnitude(edges[1] - edges[0]);
}

// Picks how far the shadow planes reach. A render pipeline asset that resolves keeps the given
// distance; otherwise the current quality level caps it, so 1000 against a quality distance of 150
// gives 150. A pipeline ID whose object cannot be found counts as no pipeline.
float ShadowPlaneDistance(float shadowDistance)
{
    const InstanceID pipeline = GetGraphicsSettings().GetRenderPipeline();
    if (pipeline != 0 && DereferenceInstanceID(pipeline) != nullptr)
        return shadowDistance;
    const QualitySetting* quality = GetCurrentQualityLevel();
    return quality != nullptr ? std::min(shadowDistance, quality->shadowDistance) : shadowDistance;
}

void FillCameraBlock(Camera& camera, ScriptableCullingParameters& out)
{
    // The camera computes its parameters in the culler's own struct, and the fields are then
    // copied across by name.
    NodeCullParameters block;
    camera.CalculateCullingParameters(block);
    out.isOrthographic = block.lodParameters.isOrthographic;
    out.lodCameraPosition = block.lodParameters.cameraPosition;
    out.fieldOfView = block.lodParameters.fieldOfView;
    out.orthographicSize = block.lodParameters.orthographicSize;
    out.viewPixelHeight = block.lodParameters.cameraPixelHeight;
    std::copy(block.cullingPlanes, block.cullingPlanes + kScriptableMaxCullingPlanes, out.cullingPlanes);
    // The whole plane array is copied, but only the first six entries, the frustum's sides, count
    // as used.
    out.cullingPlaneCount = 6;
    out.cullingMask = camera.GetCullingMask();
    out.sceneMask = kScriptableDefaultSceneMask;
    std::copy(block.layerCullDistances, block.layerCullDistances + kScriptableLayerCount, out.layerFarLimits);
    out.layerCullMode = static_cast<int32_t>(block.layerCullMode);
    out.cullingMatrix = block.worldToClipMatrix;
    out.cameraPosition = camera.GetPosition();
}

void FillCameraFrame(Camera& camera, ScriptableCullingParameters& out)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
    {
        out.up = out.right = out.forward = out.eulerAngles = Vector3f::zero;
    }
    else
    {
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        // Dropping the part along the view axis leaves the world's up as seen in the view plane,
        // so pitch tilts the result and roll does not. Pitched 30 degrees down, world up is about
        // (0, 0.87, -0.5) locally; 0.87 along the camera's up remains and is normalised to 1.
        localUp.z = 0.0f;
        out.up = NormalizeSafe(transform->TransformDirection(localUp));
        // The backward axis crossed with up gives right: for an unrotated transform, (0, 0, -1) x
        // (0, 1, 0) = (1, 0, 0).
        out.right = NormalizeSafe(Cross(transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f)), out.up));
        out.forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        out.eulerAngles = QuaternionToEuler(transform->GetRotation(), kOrderZXY) * kRad2Deg;
    }
    out.farPlaneWidth = ComputeFarPlaneWidth(camera);
    out.velocity = camera.GetVelocity();
}
} // namespace

bool GetCameraCullingParameters(Camera& camera, bool stereoAware, ScriptableCullingParameters& out)
{
    // A camera that cannot render leaves the record untouched, so callers must check the result
    // before reading it.
    if (!camera.IsValidToRender())
        return false;
    // The combined cull of both eyes comes from an XR device's culling eye and matrices; no XR
    // device is driven in this build, so a stereo-aware request gets the mono fill.
    (void)stereoAware;

    // Must run before the shadow part below, which reads the camera position and field of view it
    // writes.
    FillCameraBlock(camera, out);
    out.shadowDistance = camera.GetFarClipPlane();
    out.probeSortMode = 0;
    out.cullingFlags = kScriptableCullShadowCasters | (camera.GetUseOcclusionCulling() ? kScriptableCullOcclusion : 0);
    out.cameraCullingMask = camera.GetCullingMask();
    out.cameraInstanceID = camera.GetInstanceID();
    out.intermediateRenderersOnly = 0;
    out.cullingMask = camera.GetCullingMask();
    out.sceneMask = kScriptableDefaultSceneMask;

    const Rectf pixelRect = camera.GetPixelRect(false);
    out.pixelRect[0] = pixelRect.x;
    out.pixelRect[1] = pixelRect.y;
    out.pixelRect[2] = pixelRect.width;
    out.pixelRect[3] = pixelRect.height;
    Matrix4x4f cameraToWorld;
    camera.GetCameraToWorldMatrix(cameraToWorld);
    // The camera looks down its negative z axis, hence the sign.
    out.viewDirection = NormalizeSafe(-cameraToWorld.GetAxisZ());
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.nearClipPlane = camera.GetNearClipPlane();
    out.farClipPlane = camera.GetFarClipPlane();
    out.aspect = camera.GetAspect();

    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.viewProjection = camera.GetWorldToClipMatrix();
    // A matrix without an inverse gives the identity here and below, so the record never keeps a
    // failed result.
    if (!out.worldToCamera.InvertFull(out.cameraToWorld))
        out.cameraToWorld = Matrix4x4f::identity;
    if (!out.viewProjection.InvertFull(out.inverseViewProjection))
        out.inverseViewProjection = Matrix4x4f::identity;

    FillCameraFrame(camera, out);

    if (FrustumEdgesMeetAtCamera(out.inverseViewProjection, out.cameraPosition, out.projectionNear, out.projectionFar))
        out.shadowViewProjection = out.viewProjection;
    else
    {
        // The camera's matrix is no plain perspective from its position, so the shadow frustum is
        // rebuilt from clip planes, field of view and aspect. The inverse is replaced along with
        // it: from here on inverseViewProjection belongs to shadowViewProjection, not to
        // viewProjection.
        Matrix4x4f projection;
        camera.CalculateProjection(projection, out.nearClipPlane, out.farClipPlane, out.fieldOfView, out.aspect);
        MultiplyMatrices4x4(projection, out.worldToCamera, out.shadowViewProjection);
        if (!out.shadowViewProjection.InvertFull(out.inverseViewProjection))
            out.inverseViewProjection = Matrix4x4f::identity;
    }
    // Uses the projection's near and far, whereas the shadow rebuild above uses the clip planes.
    camera.CalculateProjection(out.rebuiltProjection, out.projectionNear, out.projectionFar, out.fieldOfView, out.aspect);

    // Only the planes get the capped distance. With a far clip of 1000 and a quality distance of
    // 150, shadowDistance in the record stays 1000.
    camera.CalculateFrustumPlanes(out.shadowCullingPlanes, out.shadowViewProjection, out.farPlaneBase, true,
                                  ShadowPlaneDistance(out.shadowDistance));
    std::copy(out.shadowCullingPlanes, out.shadowCullingPlanes + 6, out.shadowCullingPlanesCopy);

    const float* distances = camera.GetLayerCullDistances();
    std::copy(distances, distances + kScriptableLayerCount, out.cameraLayerDistances);
    out.cameraLayerSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
    // Without an XR device both eyes see what the camera sees.
    out.stereoViewProjections[0] = out.viewProjection;
    out.stereoViewProjections[1] = out.viewProjection;

    out.cameraType = camera.GetCameraType();
    // Has to follow the default masks written earlier, or they would overwrite the scene's own
    // mask.
    if (const Scene* scene = camera.GetScene())
        out.sceneMask = scene->GetCullingMask();
    return true;
}

// The inverse of FillCameraBlock, except that the plane count and scene mask pass through as the
// record holds them instead of being set to fixed values. Fields of the output outside this block
// keep what the caller put there.
void CopySceneCullBlock(const ScriptableCullingParameters& parameters, NodeCullParameters& out)
{
    out.pipelineReserved = parameters.reserved0;
    out.lodParameters.isOrthographic = parameters.isOrthographic;
    out.lodParameters.cameraPosition = parameters.lodCameraPosition;
    out.lodParameters.fieldOfView = parameters.fieldOfView;
    out.lodParameters.orthographicSize = parameters.orthographicSize;
    out.lodParameters.cameraPixelHeight = parameters.viewPixelHeight;
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + kScriptableMaxCullingPlanes, out.cullingPlanes);
    out.cullingPlaneCount = parameters.cullingPlaneCount;
    out.cullingMask = parameters.cullingMask;
    out.sceneMask = parameters.sceneMask;
    std::copy(parameters.layerFarLimits, parameters.layerFarLimits + kScriptableLayerCount, out.layerCullDistances);
    out.layerCullMode = static_cast<LayerCullMode>(parameters.layerCullMode);
    out.worldToClipMatrix = parameters.cullingMatrix;
    out.sphericalCenter = parameters.cameraPosition;
}

void FillCameraCullKey(const Camera& camera, uint32_t out[4])
{
    // Slot 0 is not written here and stays the caller's to fill.
    out[1] = camera.GetCullingMask();
    out[2] = static_cast<uint32_t>(camera.GetInstanceID());
    out[3] = 0;
}
} // namespace morix
