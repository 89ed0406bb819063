#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Sphere.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/NodeCulling.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowedLightRecord.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace
{
constexpr int32_t kCasterMinimumPerRange = 4096;
constexpr float kLightOnPlaneEpsilon = 0.01f;
constexpr float kDisabledSphereRadius = 1e15f;
constexpr uint32_t kCascadeBits[4] = {1u, 2u, 4u, 8u};
constexpr uint32_t kAllCascadesMask[4] = {1u, 3u, 7u, 15u};

enum PlaneIndex : int
{
    kLeft = 0,
    kRight = 1,
    kBottom = 2,
    kTop = 3,
    kNear = 4,
    kFar = 5,
};

// The clip-space direction of each frustum plane, indexed like the planes.
const Vector3f& ClipAxis(int index)
{
    static const Vector3f kAxes[6] = {
        Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f),
        Vector3f(0.0f, 1.0f, 0.0f),  Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f),
    };
    return kAxes[index];
}

bool IsPlainPerspective(const Matrix4x4f& m)
{
    return m.Get(0, 1) == 0.0f && m.Get(0, 2) == 0.0f && m.Get(1, 0) == 0.0f && m.Get(1, 2) == 0.0f && m.Get(2, 0) == 0.0f &&
           m.Get(2, 1) == 0.0f && m.Get(3, 2) != 0.0f;
}

LightType GetVisibleLightType(const VisibleLight& light)
{
    return light.lightData != nullptr ? light.lightData->type : static_cast<LightType>(light.lightType);
}

bool PassesBoxPlane(const AABB& box, const Plane& plane)
{
    return !(Dot(plane.normal, box.m_Center) + Dot(Abs(plane.normal), box.m_Extent) + plane.distance < 0.0f);
}

// The shared rules of the caster tests.
bool PassesCasterRules(const ShadowCasterCullRecord& record, const RenderableSceneNode& node, const AABB& box)
{
    const ShadowCullData& data = *record.shadowCullData;
    if (node.GetShadowCastingMode() == kShadowCastingOff)
        return false;
    if (record.skipLightmapped && (node.renderer == nullptr || node.renderer->GetLightmapIndex(0) != -1))
        return false;
    const uint32_t layer = static_cast<uint32_t>(node.layer) & 31u;
    if ((record.lightCullingMask & (1u << layer)) == 0)
        return false;
    const float distance = data.layerCullDistances[layer];
    if (distance == 0.0f)
        return true;
    if (data.layerCullSpherical != 0)
        return SqrMagnitude(box.m_Center - data.cameraPosition) <= distance * distance;
    const Vector3f& farNormal = data.shadowCullPlanes[kFar].normal;
    return PassesBoxPlane(box, Plane(farNormal, distance + data.layerFarPlaneOffset));
}

template<class Keep>
void FilterCasters(const ShadowCasterCullRecord& record, VisibleIndexList& list, const char* what, Keep keep)
{
    if (record.shadowCullData == nullptr)
    {
        MORIX_LOG_ERROR("%s: no shadow culling record; the casters stay", what);
        return;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        list.indices[kept] = index;
        kept += keep(index) ? 1 : 0;
    }
    list.size = kept;
}

// The distance the record is filled with: 0 (logged) for a negative or non-finite one.
float CheckedShadowDistance(float shadowDistance)
{
    if (shadowDistance >= 0.0f && std::isfinite(shadowDistance))
        return shadowDistance;
    MORIX_LOG_ERROR("Shadow culling: shadow distance %f is not a finite distance; 0 is used", static_cast<double>(shadowDistance));
    return 0.0f;
}

// The culling sphere of stable-fit shadows: its centre ahead of the camera by the sphere
// fraction of the shadow distance, its radius the rest of that distance; without stable fit
// no sphere (an all-enclosing radius).
void SetShadowCullSphere(ShadowCullData& out, const Vector3f& position, const Matrix4x4f& cameraToWorld, bool orthographic,
                         float fieldOfView, bool stableFit, float shadowDistance)
{
    if (stableFit)
    {
        const float fraction = ShadowCullSphereFraction(orthographic, fieldOfView);
        out.shadowCullCenter = position - cameraToWorld.GetAxisZ() * (fraction * shadowDistance);
        out.shadowCullRadius = (1.0f - fraction) * shadowDistance;
        out.useSphereCulling = 1;
    }
    else
    {
        out.shadowCullCenter = Vector3f(0.0f, 0.0f, 0.0f);
        out.shadowCullRadius = kDisabledSphereRadius;
        out.useSphereCulling = 0;
    }
    out.shadowCullSquareRadius = out.shadowCullRadius * out.shadowCullRadius;
}
} // namespace

// ---- The camera's record.

float ShadowCullSphereFraction(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
}

void PrepareShadowCullData(const CameraView& camera, const CullResults& results, int32_t shadowProjection, ShadowCullData& out,
                           float shadowDistance)
{
    const NodeCullParameters& parameters = results.parameters;
    shadowDistance = CheckedShadowDistance(shadowDistance);
    out = ShadowCullData();
    out.cameraToWorld = camera.cameraToWorld;
    out.cullingWorldToClip = camera.cullingMatrix;
    if (!camera.cullingMatrix.InvertFull(out.clipToWorld))
        out.clipToWorld = Matrix4x4f::identity;
    out.worldToClip = camera.worldToClip;
    if (parameters.stereo != 0)
    {
        out.stereoMatrices[0] = parameters.stereoMatrices[0];
        out.stereoMatrices[1] = parameters.stereoMatrices[1];
    }

    out.nearClip = camera.nearClip;
    out.farClip = camera.farClip;
    out.fieldOfView = camera.fieldOfView;
    out.aspect = camera.aspect;
    out.projectionNear = camera.nearClip;
    out.projectionFar = camera.farClip;
    if (!camera.projectionImplicit && !camera.orthographic && IsPlainPerspective(camera.projection))
    {
        const Matrix4x4f& m = camera.projection;
        const float nearLength = Magnitude(Vector3f(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2)));
        const float farLength = Magnitude(Vector3f(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2)));
        if (nearLength > 0.0f && farLength > 0.0f)
        {
            out.projectionNear = -(m.Get(2, 3) + m.Get(3, 3)) / nearLength;
            out.projectionFar = (m.Get(3, 3) - m.Get(2, 3)) / farLength;
        }
    }
    out.projection.SetPerspective(out.fieldOfView, out.aspect, out.projectionNear, out.projectionFar);
    out.occlusionWorldToClip = parameters.worldToClipMatrix;
    out.cullingMask = parameters.cullingMask;
    out.cameraPosition = camera.position;
    out.viewDirection = NormalizeSafe(-camera.cameraToWorld.GetAxisZ(), Vector3f(0.0f, 0.0f, 1.0f));
    out.viewWidth = camera.pixelWidth;
    out.viewHeight = camera.pixelHeight;
    out.stereo = parameters.stereo;
    out.orthographic = camera.orthographic ? 1 : 0;
    out.orthographicSize = parameters.lodParameters.orthographicSize;
    out.cameraPixelHeight = static_cast<float>(parameters.lodParameters.cameraPixelHeight);
    out.layerFarPlaneOffset = camera.layerFarPlaneOffset;

    const int32_t planeCount = std::min(parameters.cullingPlaneCount, 6);
    for (int i = 0; i < planeCount; ++i)
        out.shadowCullPlanes[i] = parameters.cullingPlanes[i];
    if (planeCount < 6)
    {
        // Parameters without a camera's six planes: the planes come from the culling matrix.
        ExtractFrustumPlanes(camera.cullingMatrix, out.shadowCullPlanes);
    }
    out.shadowCullPlanes[kFar].distance = camera.layerFarPlaneOffset + shadowDistance;
    std::copy(out.shadowCullPlanes, out.shadowCullPlanes + 6, out.shadowPlanes);
    out.farDistanceOffset = camera.layerFarPlaneOffset + camera.farClip;

    SetShadowCullSphere(out, camera.position, camera.cameraToWorld, camera.orthographic, camera.fieldOfView, shadowProjection != 0,
                        shadowDistance);

    out.shadowDistance = shadowDistance;
    out.shadowFarRatio = out.projectionFar > 0.0f ? shadowDistance / out.projectionFar : 1.0f;
    std::copy(camera.layerCullDistances, camera.layerCullDistances + 32, out.layerCullDistances);
    out.layerCullSpherical = camera.layerCullSpherical ? 1 : 0;
    out.replacementShader = results.replacementShader;
    out.replacementTag = results.replacementTag;
    out.cullParameters = &results.parameters;
}

void FillShadowCullData(const ScriptableCullingParameters& parameters, const CullResults& results, bool stableFit, ShadowCullData& out,
                        float shadowDistance)
{
    shadowDistance = CheckedShadowDistance(shadowDistance);
    out = ShadowCullData();
    out.cameraToWorld = parameters.cameraToWorld;
    out.clipToWorld = parameters.inverseViewProjection;
    out.cullingWorldToClip = parameters.shadowViewProjection;
    out.worldToClip = parameters.viewProjection;
    const bool stereo = (parameters.cullingFlags & kScriptableCullStereo) != 0;
    if (stereo)
    {
        out.stereoMatrices[0] = parameters.stereoViewProjections[0];
        out.stereoMatrices[1] = parameters.stereoViewProjections[1];
    }
    out.projection = parameters.rebuiltProjection;
    out.occlusionWorldToClip = parameters.cullingMatrix;
    out.cullingMask = parameters.cullingMask;
    out.cameraPosition = parameters.cameraPosition;
    out.viewDirection = NormalizeSafe(parameters.viewDirection, Vector3f(0.0f, 0.0f, 1.0f));
    out.viewWidth = parameters.pixelRect[2];
    out.viewHeight = parameters.pixelRect[3];
    out.stereo = stereo ? 1 : 0;
    out.orthographic = parameters.isOrthographic != 0 ? 1 : 0;
    out.orthographicSize = parameters.orthographicSize;
    out.cameraPixelHeight = static_cast<float>(parameters.viewPixelHeight);
    out.layerFarPlaneOffset = parameters.farPlaneBase;

    std::copy(parameters.shadowCullingPlanes, parameters.shadowCullingPlanes + 6, out.shadowCullPlanes);
    out.shadowCullPlanes[kFar].distance = parameters.farPlaneBase + shadowDistance;
    std::copy(out.shadowCullPlanes, out.shadowCullPlanes + 6, out.shadowPlanes);
    out.farDistanceOffset = parameters.farPlaneBase + parameters.farClipPlane;

    SetShadowCullSphere(out, parameters.cameraPosition, parameters.cameraToWorld, parameters.isOrthographic != 0, parameters.fieldOfView,
                        stableFit, shadowDistance);

    out.shadowDistance = shadowDistance;
    out.projectionNear = parameters.projectionNear;
    out.projectionFar = parameters.projectionFar;
    out.nearClip = parameters.nearClipPlane;
    out.farClip = parameters.farClipPlane;
    out.fieldOfView = parameters.fieldOfView;
    out.aspect = parameters.aspect;
    out.shadowFarRatio = out.projectionFar > 0.0f ? shadowDistance / out.projectionFar : 1.0f;
    std::copy(parameters.cameraLayerDistances, parameters.cameraLayerDistances + 32, out.layerCullDistances);
    out.layerCullSpherical = parameters.cameraLayerSpherical != 0 ? 1 : 0;
    out.replacementShader = results.replacementShader;
    out.replacementTag = results.replacementTag;
    out.cullParameters = &results.parameters;
}

ShadowCullData& EnsureShadowCullData(CullResults& results)
{
    if (results.shadowCullData == nullptr)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ShadowCullData), alignof(ShadowCullData) > 16 ? alignof(ShadowCullData) : 16);
        results.shadowCullData = new (memory) ShadowCullData();
    }
    return *results.shadowCullData;
}

void CalculateLightShadowFade(float cameraFarClip, Vector4f& out, float shadowStrength, float shadowDistance, float fadeEndDistance)
{
    out.x = 1.0f - shadowStrength;
    // A shadow distance of 0 leaves no distance to fade over: no fade, as without a fade end.
    if (!(fadeEndDistance > 0.0f) || !(shadowDistance > 0.0f))
    {
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
        return;
    }
    out.y = cameraFarClip / shadowDistance;
    const float start = fadeEndDistance - 0.2f * shadowDistance;
    out.z = 1.0f / (fadeEndDistance - start);
    out.w = -start * out.z;
}

void GetShadowCullSphere(const ShadowCullData& data, Vector4f& centreAndFlag, float& shadowDistance, float& cullRadius)
{
    centreAndFlag = Vector4f(data.shadowCullCenter, data.useSphereCulling != 0 ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    cullRadius = data.useSphereCulling != 0 ? data.shadowCullRadius : data.shadowDistance;
}

bool IsBoundsInCameraRange(const ShadowCullData& data, const AABB& bounds)
{
    if (data.layerCullSpherical == 0)
        return PassesBoxPlane(bounds, Plane(data.shadowCullPlanes[kFar].normal, data.farDistanceOffset));
    if (SqrMagnitude(bounds.m_Center - data.shadowCullCenter) < data.shadowCullSquareRadius)
        return true;
    return IntersectAABBSphere(bounds, Sphere(data.shadowCullCenter, data.shadowCullRadius));
}

// ---- Caster planes.

bool MakeSilhouetteEdgePlane(const ShadowCasterPlaneInputs& inputs, int a, int b, int e, Plane& out)
{
    const Plane* planes = inputs.cameraPlanes;
    const Vector3f outward = planes[a].normal + planes[b].normal;
    const Vector3f clip[2] = {ClipAxis(a) + ClipAxis(b) - ClipAxis(e), ClipAxis(a) + ClipAxis(b) + ClipAxis(e)};
    Vector3f points[2];
    for (int i = 0; i < 2; ++i)
    {
        const Vector4f p = inputs.clipToWorld.MultiplyVector4(Vector4f(clip[i], 1.0f));
        points[i] = std::fabs(p.w) > 1e-7f ? Vector3f(p.x / p.w, p.y / p.w, p.z / p.w) : Vector3f(0.0f, 0.0f, 0.0f);
        const float k = clip[i].z < 0.0f ? inputs.nearFactor : inputs.farFactor;
        if (!inputs.orthographic)
        {
            points[i] = inputs.cameraPosition + (points[i] - inputs.cameraPosition) * k;
        }
        else
        {
            // Parallel rays: the point slides along the view, so that a far edge at the far
            // clip comes to the shadow distance as the far plane did.
            const float depth = Dot(inputs.viewDirection, points[i] - inputs.cameraPosition);
            points[i] = points[i] + inputs.viewDirection * (depth * k - depth);
        }
    }
    Vector3f direction = points[1] - points[0];
    if (inputs.directional)
    {
        const float length = Magnitude(direction);
        direction = length > 1e-5f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f normal = Cross(direction, inputs.lightVector);
        const float normalLength = Magnitude(normal);
        if (!(normalLength >= 0.001f))
            return false;
        normal = normal / normalLength;
        if (Dot(normal, outward) < 0.0f)
            normal = -normal;
        out = Plane(normal, -Dot(normal, points[0]));
        return true;
    }
    Vector3f normal = Cross(direction, inputs.lightVector - points[0]);
    const float normalLength = Magnitude(normal);
    if (!(normalLength >= 1e-5f))
        return false;
    normal = normal / normalLength;
    out = Plane(normal, -Dot(normal, points[0]));
    if (Dot(normal, outward) < 0.0f)
        out = Plane(-out.normal, -out.distance);
    return true;
}

void CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneInputs& inputs, ShadowCasterCullingPlanes& out)
{
    out.count = 0;
    if (inputs.cameraPlanes == nullptr)
    {
        MORIX_LOG_ERROR("Shadow caster planes: no camera planes given");
        return;
    }
    bool kept[6];
    bool valid[6];
    auto emit = [&out](const Plane& plane) {
        if (out.count < ShadowCasterCullingPlanes::kMaxPlanes)
            out.planes[out.count++] = plane;
    };
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = inputs.cameraPlanes[i];
        if (inputs.directional)
        {
            kept[i] = Dot(plane.normal, inputs.lightVector) < 0.0f;
            valid[i] = true;
        }
        else
        {
            const float s = Dot(plane.normal, inputs.lightVector) + plane.distance;
            kept[i] = s > -kLightOnPlaneEpsilon;
            valid[i] = !(s > -kLightOnPlaneEpsilon && s < kLightOnPlaneEpsilon);
            if (s > -kLightOnPlaneEpsilon && s < 0.0f)
                plane.distance -= s;
        }
        if (kept[i] && !inputs.skip[i])
            emit(plane);
    }
    auto edge = [&](int a, int b, int axis) {
        if (out.count >= ShadowCasterCullingPlanes::kMaxPlanes)
            return;
        if (kept[a] == kept[b] || !valid[a] || !valid[b])
            return;
        Plane plane;
        if (MakeSilhouetteEdgePlane(inputs, a, b, axis, plane))
            emit(plane);
    };
    const int sides[4][2] = {{kLeft, kBottom}, {kBottom, kRight}, {kRight, kTop}, {kTop, kLeft}};
    for (const auto& side : sides)
    {
        if (!inputs.skip[side[0]])
            edge(side[0], side[1], kFar);
    }
    const int caps[2] = {kNear, kFar};
    const int neighbours[4][2] = {{kLeft, kBottom}, {kBottom, kRight}, {kRight, kTop}, {kTop, kLeft}};
    for (int p : caps)
    {
        if (inputs.skip[p])
            continue;
        for (const auto& neighbour : neighbours)
            edge(p, neighbour[0], neighbour[1]);
    }
}

bool ShouldSkipLightmappedCasters(const NodeCullParameters& parameters, const VisibleLight& light)
{
    return (parameters.shadowMaskFlag != 0 && light.occlusionMaskChannel != -1) || light.bakeModeForRendering != 0;
}

void PrepareLightShadowCullingParameters(ShadowedLightRecord& record, const VisibleLight& light, const NodeCullParameters& cameraParameters,
                                         const ShadowCullData& data)
{
    record.lightParameters = cameraParameters;
    FreeIndexLists(record.casterLists);
    AllocateIndexLists(record.lightParameters.sources, record.casterLists);

    ShadowCasterPlaneInputs inputs;
    inputs.orthographic = data.orthographic != 0;
    inputs.cameraPlanes = data.shadowCullPlanes;
    inputs.clipToWorld = data.clipToWorld;
    inputs.cameraPosition = data.cameraPosition;
    inputs.viewDirection = data.viewDirection;
    inputs.directional = GetVisibleLightType(light) == LightType::Directional;
    if (inputs.directional)
        inputs.lightVector = light.lightData != nullptr ? light.lightData->GetForward() : Vector3f(0.0f, 0.0f, 1.0f);
    else
        inputs.lightVector = light.lightData != nullptr ? light.lightData->GetPosition() : light.position;
    inputs.nearFactor = 1.0f;
    inputs.farFactor = data.shadowFarRatio;
    ShadowCasterCullingPlanes planes;
    CalculateShadowCasterCullingPlanes(inputs, planes);

    NodeCullParameters& target = record.lightParameters;
    target.worldToClipMatrix = data.occlusionWorldToClip;
    target.sphericalCenter = data.cameraPosition;
    target.lodParameters.isOrthographic = data.orthographic;
    target.lodParameters.cameraPosition = data.cameraPosition;
    target.lodParameters.fieldOfView = data.fieldOfView;
    target.lodParameters.orthographicSize = data.orthographicSize;
    target.lodParameters.cameraPixelHeight = static_cast<int32_t>(data.cameraPixelHeight);
    target.cullingMask = data.cullingMask;
    target.SetPlanes(planes.planes, planes.count);
}

// ---- Per-caster tests.

void CullShadowCastersByLayer(const ShadowCasterCullRecord& record, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list)
{
    FilterCasters(record, list, "CullShadowCastersByLayer", [&](int32_t index) { return PassesCasterRules(record, nodes[index], bounds[index]); });
}

void CullShadowCastersInSphere(const ShadowCasterCullRecord& record, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list)
{
    const Sphere sphere(record.sphereCenter, record.sphereRadius);
    FilterCasters(record, list, "CullShadowCastersInSphere", [&](int32_t index) {
        return PassesCasterRules(record, nodes[index], bounds[index]) && IntersectAABBSphere(bounds[index], sphere);
    });
}

void CullShadowCastersInFrustum(const ShadowCasterCullRecord& record, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list)
{
    const Matrix4x4f lightClip = record.projection * record.worldToLight;
    FilterCasters(record, list, "CullShadowCastersInFrustum", [&](int32_t index) {
        const RenderableSceneNode& node = nodes[index];
        if (!PassesCasterRules(record, node, bounds[index]) || !IntersectAABBPlanes(bounds[index], record.frustumPlanes, 6))
            return false;
        if (node.renderer == nullptr)
            return true;
        const RendererRenderData& renderData = node.renderer->GetRenderData();
        Plane localPlanes[6];
        ExtractFrustumPlanes(lightClip * renderData.worldMatrix, localPlanes);
        return IntersectAABBPlanes(renderData.localAABB, localPlanes, 6);
    });
}

// ---- Scheduling.

namespace
{
struct CasterBoundsRecord
{
    MinMaxAABB lists[kNodeSourceCount];
    MinMaxAABB* target = nullptr;
};

struct CullerJobData
{
    const OcclusionCullingInterface* occlusion;
    ShadowCasterCuller* culler;
    const OcclusionVisibility* visibility;
    const NodeCullParameters* lightParameters;
    Vector3f lightForward;
    const CullResults* results;
};

struct ReceiverJobData
{
    CullResults* results;
};

void GatherReceiversJob(void* userData)
{
    ReceiverJobData* job = static_cast<ReceiverJobData*>(userData);
    CullResults& results = *job->results;
    const NodeCullParameters& parameters = results.parameters;
    // Receiver k's node i has global index (capacities of the lists before k) + i; slots past
    // a source's node count stay empty boxes.
    int32_t visible = 0;
    int32_t base = 0;
    for (int k = 1; k < kNodeSourceCount; ++k)
    {
        const VisibleIndexList& list = results.sceneCullOutput.lists[k];
        const int32_t capacity = std::max(list.capacity, 0);
        const NodeSource& source = parameters.sources[k];
        const int32_t nodeCount = std::clamp(source.count, 0, capacity);
        for (int32_t i = 0; i < list.size && i < capacity; ++i)
        {
            if (list.indices[i] >= 0 && list.indices[i] < nodeCount)
                results.shadowCasterOffsets[static_cast<size_t>(visible++)] = base + list.indices[i];
        }
        for (int32_t i = 0; i < capacity; ++i)
            results.shadowCasterBounds[static_cast<size_t>(base + i)] =
                i < nodeCount ? MinMaxAABB(source.bounds[i].GetMin(), source.bounds[i].GetMax()) : MakeEmptyMinMaxAABB();
        base += capacity;
    }
    results.shadowCasterOffsets.resize_uninitialized(static_cast<size_t>(visible));
    MORIX_DELETE(job, kMemTempJobAlloc);
}

void ComputeCullerJob(void* userData)
{
    CullerJobData* job = static_cast<CullerJobData*>(userData);
    const CullResults& results = *job->results;
    const size_t count = results.shadowCasterOffsets.size();
    MinMaxAABB* receivers = count != 0 ? static_cast<MinMaxAABB*>(MORIX_MALLOC(kMemTempJobAlloc, sizeof(MinMaxAABB) * count)) : nullptr;
    int32_t receiverCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t global = results.shadowCasterOffsets[i];
        if (global >= 0 && static_cast<size_t>(global) < results.shadowCasterBounds.size())
            receivers[receiverCount++] = results.shadowCasterBounds[static_cast<size_t>(global)];
    }
    job->occlusion->ComputeShadowCasterCuller(job->culler, job->visibility, *job->lightParameters, job->lightForward, receivers, receiverCount);
    if (receivers != nullptr)
        MORIX_FREE(kMemTempJobAlloc, receivers);
    MORIX_DELETE(job, kMemTempJobAlloc);
}

void CullCasterRangeJob(void* userData, uint32_t rangeIndex)
{
    ShadowCasterCullJobData& job = *static_cast<ShadowCasterCullJobData*>(userData);
    const JobRange& range = job.ranges[rangeIndex];
    job.survivors[rangeIndex] = 0;
    job.rangeBounds[rangeIndex] = MakeEmptyMinMaxAABB();
    const NodeCullParameters& parameters = *job.lightParameters;
    const NodeSource& source = parameters.sources[job.listIndex];
    const int32_t first = static_cast<int32_t>(range.start);
    const int32_t end = std::min(static_cast<int32_t>(range.start + range.count), std::min(source.count, job.output->capacity));
    if (end <= first)
        return;
    VisibleIndexList part{job.output->indices + first, 0, end - first};
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (!job.jobLightPath && job.culler != nullptr && occlusion != nullptr && occlusion->CullShadowCastersWithOcclusion != nullptr)
        part.size = std::clamp(occlusion->CullShadowCastersWithOcclusion(&job, range, rangeIndex), 0, part.capacity);
    else
        CullBoundsRangeByPlanes(part, parameters, source.bounds, first, end);
    CullNodesByMasksAndLayerDistance(parameters, source.nodes, source.bounds, part);
    if (job.jobLightPath && job.lightType == static_cast<int32_t>(LightType::Point))
        CullShadowCastersInSphere(job.casterRecord, source.nodes, source.bounds, part);
    else if (job.jobLightPath && job.lightType == static_cast<int32_t>(LightType::Spot))
        CullShadowCastersInFrustum(job.casterRecord, source.nodes, source.bounds, part);
    else
        CullShadowCastersByLayer(job.casterRecord, source.nodes, source.bounds, part);
    if (!job.jobLightPath && parameters.customCullFunction != nullptr)
        parameters.customCullFunction(source.nodes, source.bounds, part, parameters.customCullUserData);
    if (job.boundsSlot != nullptr)
        job.rangeBounds[rangeIndex] = ComputeListBounds(part, source.bounds);
    job.survivors[rangeIndex] = static_cast<uint32_t>(part.size);
}

void CombineCasterRangesJob(void* userData)
{
    ShadowCasterCullJobData* job = static_cast<ShadowCasterCullJobData*>(userData);
    if (job->boundsSlot != nullptr)
    {
        for (uint32_t r = 0; r < job->rangeCount; ++r)
        {
            job->boundsSlot->m_Min = Min(job->boundsSlot->m_Min, job->rangeBounds[r].m_Min);
            job->boundsSlot->m_Max = Max(job->boundsSlot->m_Max, job->rangeBounds[r].m_Max);
        }
    }
    job->output->size =
        static_cast<int32_t>(CompactRangeResults(job->output->indices, sizeof(int32_t), job->ranges, job->survivors, job->rangeCount));
    MORIX_DELETE(job, kMemTempJobAlloc);
}

void UniteCasterBoundsJob(void* userData)
{
    CasterBoundsRecord* record = static_cast<CasterBoundsRecord*>(userData);
    for (const MinMaxAABB& box : record->lists)
    {
        record->target->m_Min = Min(record->target->m_Min, box.m_Min);
        record->target->m_Max = Max(record->target->m_Max, box.m_Max);
    }
    MORIX_DELETE(record, kMemTempJobAlloc);
}

ShadowCasterCullRecord MakeCasterRecord(const ShadowCullData& data, const VisibleLight& light, uint32_t mask, bool skipLightmapped,
                                        bool jobLightPath)
{
    ShadowCasterCullRecord record;
    record.shadowCullData = &data;
    record.lightCullingMask = mask;
    record.skipLightmapped = skipLightmapped;
    if (!jobLightPath)
        return record;
    const LightRenderData* lightData = light.lightData;
    const Vector3f position = lightData != nullptr ? lightData->GetPosition() : light.position;
    const float range = lightData != nullptr ? lightData->range : light.range;
    record.sphereCenter = position;
    record.sphereRadius = range;
    if (GetVisibleLightType(light) == LightType::Spot && lightData != nullptr)
    {
        Matrix4x4f projection;
        projection.SetPerspective(lightData->spotAngle, 1.0f, 0.0001f, std::max(range, 0.0002f));
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        record.projection = projection * flip;
        record.worldToLight = lightData->worldToLocal;
        ExtractFrustumPlanes(record.projection * record.worldToLight, record.frustumPlanes);
    }
    return record;
}

// Steps 5 to 8 for one prepared record.
void ScheduleLightCasterJobs(ShadowedLightRecord& record, const VisibleLight& light, CullResults& results, const JobGroupHandle& dependency,
                             bool jobLightPath)
{
    const ShadowCullData& data = *results.shadowCullData;
    NodeCullParameters& parameters = record.lightParameters;
    if (CountNonEmptySceneLists(parameters.sources) == 0)
    {
        record.fence = dependency;
        return;
    }
    const bool inlineJobs = GetJobQueue() == nullptr;
    CasterBoundsRecord* bounds = nullptr;
    if (parameters.scriptablePipeline != 0)
    {
        bounds = MORIX_NEW(CasterBoundsRecord, kMemTempJobAlloc);
        for (MinMaxAABB& box : bounds->lists)
            box = MakeEmptyMinMaxAABB();
        bounds->target = &record.casterBounds;
    }
    JobGroupHandle boundsFence;
    JobGroupHandle& batchFence = bounds != nullptr ? boundsFence : record.fence;
    const uint32_t mask = static_cast<uint32_t>(light.cullingMask) & (jobLightPath ? data.cullingMask : parameters.cullingMask);
    const bool skipLightmapped = ShouldSkipLightmappedCasters(parameters, light);
    if (!inlineJobs)
        batchFence.BeginCombined(static_cast<uint32_t>(CountNonEmptySceneLists(parameters.sources)));
    for (int k = 0; k < kNodeSourceCount; ++k)
    {
        const NodeSource& source = parameters.sources[k];
        record.casterLists[k].size = 0;
        if (source.count <= 0)
            continue;
        ShadowCasterCullJobData* job = MORIX_NEW(ShadowCasterCullJobData, kMemTempJobAlloc);
        job->lightParameters = &parameters;
        job->culler = record.culler;
        job->shadowCullData = &data;
        job->light = &light;
        job->cullingMask = mask;
        job->listIndex = k;
        job->skipLightmapped = skipLightmapped;
        job->jobLightPath = jobLightPath;
        job->lightType = static_cast<int32_t>(GetVisibleLightType(light));
        job->casterRecord = MakeCasterRecord(data, light, mask, skipLightmapped, jobLightPath);
        job->output = &record.casterLists[k];
        job->boundsSlot = bounds != nullptr ? &bounds->lists[k] : nullptr;
        job->rangeCount = SplitWorkIntoJobRanges(job->ranges, source.count, kCasterMinimumPerRange);
        if (inlineJobs)
        {
            for (uint32_t r = 0; r < job->rangeCount; ++r)
                CullCasterRangeJob(job, r);
            CombineCasterRangesJob(job);
            continue;
        }
        batchFence.AddIterationsToCombinedOrRunHere(&CullCasterRangeJob, job, job->rangeCount, dependency, &CombineCasterRangesJob,
                                                    kJobFlagStartAtOnce);
    }
    if (!inlineJobs)
        batchFence.EndCombined(kJobFlagStartAtOnce);
    if (bounds == nullptr)
        return;
    if (inlineJobs)
        UniteCasterBoundsJob(bounds);
    else
        record.fence.SubmitAfterOrRunHere(&UniteCasterBoundsJob, bounds, boundsFence, kJobFlagStartAtOnce);
}

bool CanUseOcclusionForCasters(const CullResults& results, const OcclusionCullingInterface* occlusion)
{
    return results.sceneCullOutput.useOcclusion && occlusion != nullptr && occlusion->CreateShadowCasterCuller != nullptr &&
           occlusion->ComputeShadowCasterCuller != nullptr && occlusion->CullShadowCastersWithOcclusion != nullptr;
}

const VisibleLight* FindRecordLight(const CullResults& results, const ShadowedLightRecord& record)
{
    if (record.lightIndex < 0 || static_cast<size_t>(record.lightIndex) >= results.visibleLights.entries.size())
    {
        MORIX_LOG_ERROR("Shadow caster culling: shadowed light %d is not a visible light; it casts nothing", record.lightIndex);
        return nullptr;
    }
    return &results.visibleLights.entries[static_cast<size_t>(record.lightIndex)];
}
} // namespace

void CullShadowCasters(int32_t recordCount, const NodeCullParameters& parameters, CullResults& results)
{
    if (recordCount <= 0 || parameters.renderingPath == kCameraRenderingPathVertexLit || CountNonEmptySceneLists(parameters.sources) == 0)
        return;
    if (results.shadowCullData == nullptr)
    {
        MORIX_LOG_ERROR("Shadow caster culling needs the camera's shadow culling record; no casters are culled");
        return;
    }
    recordCount = std::min(recordCount, static_cast<int32_t>(results.shadowedLights.size()));
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    const bool useOcclusion = CanUseOcclusionForCasters(results, occlusion);
    const bool inlineJobs = GetJobQueue() == nullptr;
    if (useOcclusion)
    {
        size_t visibleCapacity = 0;
        for (int k = 1; k < kNodeSourceCount; ++k)
            visibleCapacity += static_cast<size_t>(std::max(results.sceneCullOutput.lists[k].capacity, 0));
        results.shadowCasterOffsets.resize_uninitialized(visibleCapacity);
        results.shadowCasterBounds.resize_uninitialized(visibleCapacity);
        ReceiverJobData* receivers = MORIX_NEW(ReceiverJobData, kMemTempJobAlloc);
        receivers->results = &results;
        if (inlineJobs)
            GatherReceiversJob(receivers);
        else
            results.shadowCasterFence.SubmitAfterOrRunHere(&GatherReceiversJob, receivers, results.nodeCullFence, kJobFlagStartAtOnce);
    }
    for (int32_t i = 0; i < recordCount; ++i)
    {
        ShadowedLightRecord& record = results.shadowedLights[static_cast<size_t>(i)];
        const VisibleLight* light = FindRecordLight(results, record);
        if (light == nullptr)
            continue;
        PrepareLightShadowCullingParameters(record, *light, parameters, *results.shadowCullData);
        JobGroupHandle cullerFence;
        if (useOcclusion)
        {
            record.culler = occlusion->CreateShadowCasterCuller();
            if (record.culler != nullptr)
            {
                CullerJobData* culler = MORIX_NEW(CullerJobData, kMemTempJobAlloc);
                culler->occlusion = occlusion;
                culler->culler = record.culler;
                culler->visibility = results.sceneCullOutput.occlusionVisibility;
                culler->lightParameters = &record.lightParameters;
                culler->lightForward = light->lightData != nullptr ? light->lightData->GetForward() : Vector3f(0.0f, 0.0f, 1.0f);
                culler->results = &results;
                if (inlineJobs)
                    ComputeCullerJob(culler);
                else
                    cullerFence.SubmitAfterOrRunHere(&ComputeCullerJob, culler, results.shadowCasterFence, kJobFlagStartAtOnce);
            }
        }
        ScheduleLightCasterJobs(record, *light, results, cullerFence, false);
    }
}

void CullShadowCastersOfJobLights(int32_t firstRecord, int32_t endRecord, CullResults& results, const JobGroupHandle& nodeCullFence)
{
    if (results.shadowCullData == nullptr)
    {
        MORIX_LOG_ERROR("Shadow caster culling needs the camera's shadow culling record; no casters are culled");
        return;
    }
    const NodeCullParameters& parameters = results.parameters;
    firstRecord = std::max(firstRecord, 0);
    endRecord = std::min(endRecord, static_cast<int32_t>(results.shadowedLights.size()));
    for (int32_t i = firstRecord; i < endRecord; ++i)
    {
        ShadowedLightRecord& record = results.shadowedLights[static_cast<size_t>(i)];
        const VisibleLight* light = FindRecordLight(results, record);
        if (light == nullptr)
            continue;
        PrepareLightShadowCullingParameters(record, *light, parameters, *results.shadowCullData);
        ScheduleLightCasterJobs(record, *light, results, nodeCullFence, true);
    }
}

// ---- Cascades.

namespace
{
// The planes between a cascade and its neighbours (none for a single cascade): the camera's
// shadow planes moved to the cascade's near and far distance, the first cascade without a near
// plane and the last without a far one.
void CalculateCascadeCullingPlanes(const ShadowCascadeInfo& cascade, int32_t index, int32_t cascadeCount, const Vector3f& lightDirection,
                                   const ShadowCullData& data, ShadowCasterCullingPlanes& out)
{
    Plane planes[6];
    std::copy(data.shadowCullPlanes, data.shadowCullPlanes + 6, planes);
    planes[kNear].distance += cascade.nearDistance - data.nearClip;
    planes[kFar].distance += cascade.farDistance - data.shadowDistance;
    ShadowCasterPlaneInputs inputs;
    inputs.orthographic = data.orthographic != 0;
    inputs.cameraPlanes = planes;
    inputs.clipToWorld = data.clipToWorld;
    inputs.cameraPosition = data.cameraPosition;
    inputs.viewDirection = data.viewDirection;
    inputs.directional = true;
    inputs.lightVector = lightDirection;
    inputs.nearFactor = data.projectionNear != 0.0f ? cascade.nearDistance / data.projectionNear : 1.0f;
    inputs.farFactor = data.projectionFar != 0.0f ? cascade.farDistance / data.projectionFar : 1.0f;
    for (int side = kLeft; side <= kTop; ++side)
        inputs.skip[side] = true;
    inputs.skip[kNear] = index == 0;
    inputs.skip[kFar] = index == cascadeCount - 1;
    CalculateShadowCasterCullingPlanes(inputs, out);
}

// The planes a ray along the light can leave the view through, with the reciprocal of their
// facing: the same for every caster.
struct LightExitPlanes
{
    Plane planes[6];
    float scale[6];
    int count = 0;
};

LightExitPlanes MakeLightExitPlanes(const ShadowCullData& data, const Vector3f& lightDirection)
{
    LightExitPlanes exits;
    for (int j = 0; j < 6; ++j)
    {
        const float facing = Dot(data.shadowCullPlanes[j].normal, lightDirection);
        if (!(facing < 0.0f) || !(std::fabs(facing) > 1e-6f))
            continue;
        exits.planes[exits.count] = data.shadowCullPlanes[j];
        exits.scale[exits.count++] = -1.0f / facing;
    }
    return exits;
}

// The end of a caster (centre, radius r) swept along the light until it leaves the view.
Vector3f SweptCasterEnd(const LightExitPlanes& exits, const Vector3f& centre, float r, const Vector3f& lightDirection)
{
    float nearest = std::numeric_limits<float>::infinity();
    float nearestValue = 0.0f;
    for (int j = 0; j < exits.count; ++j)
    {
        const float value = Dot(exits.planes[j].normal, centre) + exits.planes[j].distance;
        const float t = value * exits.scale[j];
        if (t > 0.0f && t < nearest)
        {
            nearest = t;
            nearestValue = value;
        }
    }
    float length = 0.0f;
    if (nearest < std::numeric_limits<float>::infinity())
    {
        float s = std::fabs(nearestValue) / (1e-4f + nearest);
        // Directions that are not unit length can push s to 1 and past it.
        s = std::min(s, 0.9999f);
        length = r / (s / std::sqrt(1.0f - s * s) + 1e-4f) + nearest;
    }
    return centre + lightDirection * length;
}

// Stable fit: the cascades whose spheres the caster's light-space cylinder reaches, up to the
// first one that holds the caster and its swept end whole.
uint32_t StableFitCascadeMask(const AABB& box, const Vector3f (&axes)[3], const Vector3f* lightCentres, const ShadowCascadeInfo* cascades,
                              int32_t cascadeCount, const LightExitPlanes& exits, const Vector3f& lightDirection)
{
    uint32_t mask = 0;
    const Vector3f centre = box.m_Center;
    const float r = Magnitude(box.m_Extent);
    const Vector3f p(Dot(centre, axes[0]), Dot(centre, axes[1]), Dot(centre, axes[2]));
    // The end of the swept caster is needed only once it lies in a cascade's sphere.
    bool haveEnd = false;
    Vector3f end = centre;
    for (int32_t i = 0; i < cascadeCount; ++i)
    {
        const ShadowCascadeInfo& cascade = cascades[i];
        if (cascade.enabled == 0)
            continue;
        const Vector3f& q = lightCentres[i];
        const float reach = (r + cascade.sphereRadius) * (r + cascade.sphereRadius);
        const float across = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
        if (reach >= across && p.z <= q.z + std::sqrt(reach - across))
        {
            mask |= kCascadeBits[i];
            const float inside = cascade.sphereRadius * cascade.sphereRadius;
            if (!(SqrMagnitude(cascade.sphereCenter - centre) + r * r < inside))
                continue;
            if (!haveEnd)
            {
                end = SweptCasterEnd(exits, centre, r, lightDirection);
                haveEnd = true;
            }
            if (SqrMagnitude(cascade.sphereCenter - end) + r * r < inside)
                break;
        }
    }
    return mask;
}
} // namespace

void CullShadowCasterCascades(ShadowCasterCascadeCaster* casters, int32_t casterCount, const ShadowCascadeInfo* cascades,
                              int32_t cascadeCount, const Matrix4x4f& lightMatrix, const Vector3f& lightDirection,
                              const ShadowCullData& data, int32_t projectionMode)
{
    if (cascadeCount < 1 || cascadeCount > 4)
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            MORIX_LOG_ERROR("Shadow cascades: a cascade count of %d is outside 1 to 4; it is clamped", cascadeCount);
        cascadeCount = std::clamp(cascadeCount, 1, 4);
    }
    if (cascadeCount == 1 && projectionMode == 0)
        return;
    if (casterCount <= 0)
        return;
    if (casters == nullptr || cascades == nullptr)
    {
        MORIX_LOG_ERROR("Shadow cascades: %d casters given without their arrays", casterCount);
        return;
    }
    const bool stableFit = projectionMode == 1;
    const Vector3f axes[3] = {lightMatrix.GetAxisX(), lightMatrix.GetAxisY(), lightMatrix.GetAxisZ()};

    Vector3f lightCentres[4];
    ShadowCasterCullingPlanes cascadePlanes[4];
    constexpr int kPlaneBlocks = GetPlanesSoABlockCount(ShadowCasterCullingPlanes::kMaxPlanes);
    PlanesSoA cascadeBlocks[4][kPlaneBlocks];
    for (int32_t i = 0; i < cascadeCount; ++i)
    {
        const ShadowCascadeInfo& cascade = cascades[i];
        cascadePlanes[i].count = 0;
        if (cascade.enabled == 0)
            continue;
        if (stableFit)
        {
            const Vector3f& c = cascade.sphereCenter;
            lightCentres[i] = Vector3f(Dot(c, axes[0]), Dot(c, axes[1]), Dot(c, axes[2]));
        }
        if (cascadeCount == 1)
            continue;
        CalculateCascadeCullingPlanes(cascade, i, cascadeCount, lightDirection, data, cascadePlanes[i]);
        if (cascadePlanes[i].count > 0)
            PlanesToSoA(cascadePlanes[i].planes, cascadePlanes[i].count, cascadeBlocks[i]);
    }
    const LightExitPlanes exits = MakeLightExitPlanes(data, lightDirection);

    const uint32_t allCascades = kAllCascadesMask[cascadeCount - 1];
    for (int32_t c = 0; c < casterCount; ++c)
    {
        ShadowCasterCascadeCaster& caster = casters[c];
        if (caster.bounds == nullptr)
            continue;
        const AABB& box = *caster.bounds;
        uint32_t mask =
            stableFit ? StableFitCascadeMask(box, axes, lightCentres, cascades, cascadeCount, exits, lightDirection) : allCascades;
        if (cascadeCount > 1)
        {
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                if (cascades[i].enabled == 0 || (mask & kCascadeBits[i]) == 0)
                    continue;
                if (cascadePlanes[i].count > 0 && !IntersectAABBPlanesSoA(box, cascadeBlocks[i], cascadePlanes[i].count))
                    mask &= ~kCascadeBits[i];
            }
        }
        caster.cascadeMask = mask;
    }
}
} // namespace morix
