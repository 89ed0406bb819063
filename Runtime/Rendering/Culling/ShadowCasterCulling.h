#pragma once
// Shadow-caster culling: which renderers can throw a shadow into what a camera sees.
//
// Per camera and cull one ShadowCullData is filled from the camera (PrepareShadowCullData).
// Per shadowed light the camera frustum gives up to ten caster planes: the camera planes the
// light lies in front of (for a directional light: that face away from it) and, along every
// frustum edge between a kept and a dropped plane, the silhouette plane through that edge and
// the light. A box outside any of them can cast no shadow into the frustum. The light's node
// lists are then culled in jobs with those planes (or through the occlusion runtime when the
// camera uses occlusion), the per-caster tests below, and, for directional lights with
// cascades, each caster gets the mask of the cascades it must be drawn into.
//
// Threads: the Prepare and Schedule functions run on the main thread; the jobs they schedule
// run on workers and write only their own slices; the caster lists are read after the
// shadowed light's fence. The geometry functions are pure and safe anywhere.

#include <cstdint>

#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"

namespace morix
{
class Shader;
struct CullResults;
struct RenderableSceneNode;
struct ShadowCasterCuller;
struct ScriptableCullingParameters;
struct ShadowedLightRecord;
struct VisibleLight;

// One camera's record for light and shadow-caster culling, from "TempJobAlloc", freed with the
// cull results.
struct ShadowCullData
{
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    // Inverse of cullingWorldToClip (the matrix the camera planes came from).
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    Matrix4x4f cullingWorldToClip = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    // Copied only when the cull is stereo.
    Matrix4x4f stereoMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    // Rebuilt from projectionNear, projectionFar, fieldOfView and aspect.
    Matrix4x4f projection = Matrix4x4f::identity;
    // The world-to-clip matrix of the culling parameters, which occlusion queries use.
    Matrix4x4f occlusionWorldToClip = Matrix4x4f::identity;
    uint32_t cullingMask = 0;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    uint8_t stereo = 0;
    uint8_t orthographic = 0;
    float orthographicSize = 0.0f;
    float cameraPixelHeight = 0.0f;
    // Planar layer culling tests (far normal, layer distance + this offset).
    float layerFarPlaneOffset = 0.0f;
    // A copy of shadowCullPlanes for the shadow code.
    Plane shadowPlanes[6];
    // layerFarPlaneOffset + the camera's far clip.
    float farDistanceOffset = 0.0f;
    // The camera planes (left, right, bottom, top, near, far) with the far plane at the
    // shadow distance.
    Plane shadowCullPlanes[6];
    Vector3f shadowCullCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float shadowCullRadius = 0.0f;
    float shadowCullSquareRadius = 0.0f;
    uint8_t useSphereCulling = 0;
    // min(far clip, the quality level's shadow distance).
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    // shadowDistance / projectionFar.
    float shadowFarRatio = 1.0f;
    // Per-layer shadow cull distances; 0 means no limit.
    float layerCullDistances[32] = {};
    uint8_t layerCullSpherical = 0;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    const NodeCullParameters* cullParameters = nullptr;
};

// Fills out from the camera and the cull's parameters (results.parameters: planes, LOD
// values, occlusion matrix, stereo) and replacement shader. shadowProjection is the quality
// level's "shadowProjection" (non-zero: stable fit, which enables the culling sphere).
void PrepareShadowCullData(const CameraView& camera, const CullResults& results, int32_t shadowProjection, ShadowCullData& out,
                           float shadowDistance);
// Fills out from a camera's full culling parameters (camera matrices, the shadow frustum and
// its planes, the rebuilt projection) and the cull's results (LOD values, replacement shader).
// stableFit enables the culling sphere (the quality level's "shadowProjection" 1); the far
// shadow plane lies at shadowDistance beyond the record's farPlaneBase.
void FillShadowCullData(const ScriptableCullingParameters& parameters, const CullResults& results, bool stableFit, ShadowCullData& out,
                        float shadowDistance);
// results.shadowCullData, made ("TempJobAlloc") when the results have none yet.
ShadowCullData& EnsureShadowCullData(CullResults& results);

// 0.4 for orthographic cameras, else 0.4 * clamp(1 - fov / 180, 0, 1).
float ShadowCullSphereFraction(bool orthographic, float fieldOfView);
// (fade x, y, z, w): x = 1 - strength; with fadeEnd > 0: y = far clip / shadowDistance and the
// fade runs over the last fifth of the shadow distance before fadeEnd; else (.., +inf, 0, 1).
void CalculateLightShadowFade(float cameraFarClip, Vector4f& out, float shadowStrength, float shadowDistance, float fadeEndDistance);
// centreAndFlag = (centre, 1 when the sphere is enabled else 0); cullRadius = the radius when
// enabled, else the shadow distance.
void GetShadowCullSphere(const ShadowCullData& data, Vector4f& centreAndFlag, float& shadowDistance, float& cullRadius);

// Without spherical layer culling: the box passes the single far plane (far normal,
// farDistanceOffset). With it: its centre inside the culling sphere, or the box meeting it.
bool IsBoundsInCameraRange(const ShadowCullData& data, const AABB& bounds);

// ---- Caster planes.

struct ShadowCasterCullingPlanes
{
    static constexpr int kMaxPlanes = 10;
    Plane planes[kMaxPlanes];
    int32_t count = 0;
};

struct ShadowCasterPlaneInputs
{
    bool orthographic = false;
    const Plane* cameraPlanes = nullptr; // six: left, right, bottom, top, near, far
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // Unit view direction; orthographic cameras move edge end points along it.
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    bool directional = false;
    // Directional: the light's forward direction; else its position.
    Vector3f lightVector = Vector3f(0.0f, 0.0f, 1.0f);
    float nearFactor = 1.0f;
    float farFactor = 1.0f;
    bool skip[6] = {};
};

void CalculateShadowCasterCullingPlanes(const ShadowCasterPlaneInputs& inputs, ShadowCasterCullingPlanes& out);
// The plane through the frustum edge between planes a and b (e: the clip axis along the
// edge) and the light; false when the edge and the light give no plane. The edge's end
// points have their distance along the view scaled by the near factor (near end) or the far
// factor (far end): toward the camera position for perspective cameras, along the view
// direction for orthographic ones.
bool MakeSilhouetteEdgePlane(const ShadowCasterPlaneInputs& inputs, int a, int b, int e, Plane& out);

// Copies the camera's parameters into the record, gives it its caster lists (one per node
// source) and puts the light's caster planes in place of the camera planes.
void PrepareLightShadowCullingParameters(ShadowedLightRecord& record, const VisibleLight& light, const NodeCullParameters& cameraParameters,
                                         const ShadowCullData& data);

// ---- Per-caster tests.

// What the caster tests read of one light.
struct ShadowCasterCullRecord
{
    const ShadowCullData* shadowCullData = nullptr;
    uint32_t lightCullingMask = 0xFFFFFFFFu;
    bool skipLightmapped = false;
    // CullShadowCastersInSphere.
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float sphereRadius = 0.0f;
    // CullShadowCastersInFrustum: the world planes, and projection * worldToLight whose
    // product with a renderer's world matrix gives the planes its local bounds must pass.
    Plane frustumPlanes[6];
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f worldToLight = Matrix4x4f::identity;
};

// Keeps casting nodes (mode not off; not lightmapped when asked) whose layer the light sees,
// within their layer's shadow distance when that is set.
void CullShadowCastersByLayer(const ShadowCasterCullRecord& record, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list);
void CullShadowCastersInSphere(const ShadowCasterCullRecord& record, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list);
void CullShadowCastersInFrustum(const ShadowCasterCullRecord& record, const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list);

// (the parameters' shadow-mask flag and a shadow-mask channel) or a non-zero baking class.
bool ShouldSkipLightmappedCasters(const NodeCullParameters& parameters, const VisibleLight& light);

// ---- Scheduling.

// The record of one light's list k that the range jobs share. The occlusion runtime's
// CullShadowCastersWithOcclusion gets it as its job data: it writes the candidates of range
// (indices range.start .. start+count-1 of the list's source) to output->indices + range.start
// and returns their count. It must apply the light's caster planes itself.
struct ShadowCasterCullJobData
{
    const NodeCullParameters* lightParameters = nullptr;
    ShadowCasterCuller* culler = nullptr;
    const ShadowCullData* shadowCullData = nullptr;
    const VisibleLight* light = nullptr;
    uint32_t cullingMask = 0;
    int32_t listIndex = 0;
    bool skipLightmapped = false;
    bool jobLightPath = false;
    // 0 spot, 1 directional, 2 point, 3 area.
    int32_t lightType = 1;
    // What the per-caster tests read of the light (filled when the jobs are scheduled).
    ShadowCasterCullRecord casterRecord;
    VisibleIndexList* output = nullptr;
    MinMaxAABB* boundsSlot = nullptr;
    uint32_t rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    uint32_t survivors[kMaxJobRanges] = {};
    MinMaxAABB rangeBounds[kMaxJobRanges];
};

// Schedules the caster culling of results.shadowedLights[0..recordCount-1]; returns at once.
void CullShadowCasters(int32_t recordCount, const NodeCullParameters& parameters, CullResults& results);
// For the records the light-culling job added (first..end-1): their jobs wait for the
// scene's node cull, given as the handle it had when the light-culling job was scheduled (the
// main thread clears results.nodeCullFence once it has waited for it, while the job runs);
// point and spot lights add their sphere or frustum test.
void CullShadowCastersOfJobLights(int32_t firstRecord, int32_t endRecord, CullResults& results, const JobGroupHandle& nodeCullFence);

// ---- Cascades.

struct ShadowCasterCascadeCaster
{
    const AABB* bounds = nullptr;
    uint32_t cascadeMask = 0;
};

struct ShadowCascadeInfo
{
    uint8_t enabled = 0;
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float sphereRadius = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};

// Writes each caster's cascade mask for a directional light. cascadeCount outside 1..4 is
// clamped (logged once); projectionMode 1 is stable fit.
void CullShadowCasterCascades(ShadowCasterCascadeCaster* casters, int32_t casterCount, const ShadowCascadeInfo* cascades,
                              int32_t cascadeCount, const Matrix4x4f& lightMatrix, const Vector3f& lightDirection,
                              const ShadowCullData& data, int32_t projectionMode);
} // namespace morix
