// A camera's cull: the guarded entries, the cull core and the parameters it fills from the
// camera (frustum planes, LOD values, layer distances).
#include "Runtime/Rendering/Camera/CameraCulling.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/FrustumGeometry.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Runtime/Rendering/Culling/LODCameraPass.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{

// Does nothing until both the renderable scene and the transform sync exist. CullCore calls it
// before it gathers the node sources, so renderers that moved since the last sync are brought up
// to date before the cull reads them.
void SyncRendererTransforms()
{
    RenderableScene* scene = GetRenderableScenePtr();
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    if (scene != nullptr && sync != nullptr)
        sync->UpdateChangedRenderers(*scene);
}
} // namespace

// Turns a cull request into the scene-culling block held in the results. The node sources are not
// filled here; AddIntermediateRenderersToCull adds them later in CullCore.
void CameraCullingParameters::Apply(CameraRenderingPath renderingPath, CullResults& results) const
{
    RenderableScene* scene = GetRenderableScenePtr();
    // Null when occlusion was not asked for, when there is no scene, or when the scene has no
    // baked data. That one pointer decides the portal states and useOcclusion below, and through
    // useOcclusion whether CullCore schedules the occlusion query jobs.
    const OcclusionBakedData* occlusionData =
        (cullFlags & kCullFlagOcclusion) != 0 && scene != nullptr ? scene->GetOcclusionData() : nullptr;
    results.PrepareStaticOutput(occlusionData);
    NodeCullParameters& parameters = results.parameters;
    // The camera's own fill comes first because it calls Init on the block; the occlusion, request
    // and path fields that follow are set on top of it.
    camera->CalculateCullingParameters(parameters);
    parameters.occlusionData = occlusionData;
    // The scene needs no check of its own: occlusionData can only be non-null when the scene was
    // found.
    parameters.portalStates = occlusionData != nullptr ? scene->GetPortalStates() : nullptr;
    parameters.pipelineReserved = extraWords[0];
    parameters.requestValue = extraWords[1];
    parameters.stereo = (cullFlags & kCullFlagStereo) != 0 ? 1 : 0;
    // Lightmap-dependent culling needs the lightmap settings, which ask for none yet.
    parameters.shadowMaskFlag = 0;
    parameters.renderingPath = renderingPath;
    parameters.sceneCullOutput = &results.sceneCullOutput;
    results.sceneCullOutput.useOcclusion = occlusionData != nullptr;
}

// Derives the planes, LOD values and per-layer distances of the camera as it stands now. Both the
// cull (through Apply) and GetCameraCullingParameters start from this block, so a change here
// reaches both. The planes come from the culling matrix, which is fetched separately from the
// view-projection matrix used elsewhere.
void Camera::CalculateCullingParameters(NodeCullParameters& out)
{
    const Matrix4x4f& cullingMatrix = GetCullingMatrix();
    out.worldToClipMatrix = cullingMatrix;
    const Vector3f position = GetPosition();
    Plane planes[6];
    float farPlaneBase = 0.0f;
    // farPlaneBase is an output of this call and is needed below to turn planar layer distances
    // into plane offsets.
    CalculateFrustumPlanes(planes, cullingMatrix, farPlaneBase, false, m_FarClip);

    LodCameraParameters lod;
    lod.isOrthographic = m_Orthographic ? 1 : 0;
    lod.cameraPosition = position;
    lod.fieldOfView = GetFieldOfView();
    lod.orthographicSize = m_OrthographicSize;
    // The cast drops the fraction, so a view 719.6 pixels high counts as 719 for LOD selection.
    lod.cameraPixelHeight = static_cast<int32_t>(GetPixelRect(false).height);
    out.Init(lod, m_CullingMask, planes, 6);

    // The two modes store different things. Spherical keeps the distances as set, zeros included,
    // and measures from the camera position; planar stores each layer's limit with the far plane
    // base already added.
    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kCameraLayerCount, out.layerCullDistances);
        out.layerCullMode = LayerCullMode::Spherical;
        out.sphericalCenter = position;
    }
    else
    {
        // A layer distance of 0 means the layer has no limit of its own and uses the far clip.
        // With a far clip of 1000 and a base of 20, a layer set to 0 gets 1020 and a layer set to
        // 50 gets 70.
        for (int layer = 0; layer < kCameraLayerCount; ++layer)
        {
            const float distance = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClip;
            out.layerCullDistances[layer] = distance + farPlaneBase;
        }
        out.layerCullMode = LayerCullMode::Planar;
    }
}

namespace
{
// Compared against squared lengths, so 0.01 allows a miss of up to a tenth of the edge: an edge 10
// units long passes with a miss of 1 unit.
constexpr float kEdgeTolerance = 0.01f;

// The frustum's four side edges meet at the camera position when the projection is a plain
// one: each near corner pushed out by far / near from the camera lies on its far corner.
bool FrustumEdgesMeetAtCamera(const Matrix4x4f& inverseViewProjection, const Vector3f& position, float projectionNear, float projectionFar)
{
    // The scale below divides by the near distance. A zero near counts as not plain, which sends
    // the caller to the rebuilt projection.
    if (projectionNear == 0.0f)
        return false;
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(inverseViewProjection, corners);
    const float scale = projectionFar / projectionNear;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        // With near 1 and far 100, a near corner offset by (1, 1, 1) from the camera is pushed to
        // (100, 100, 100), where a plain perspective has its far corner. In an orthographic view
        // the near offset (5, 5, 1) is pushed to (500, 500, 100) while the far corner is at (5, 5,
        // 100), so the test fails.
        const Vector3f miss = (nearCorner - position) * scale + position - farCorner;
        // Written as a negated "less or equal" so that a NaN, as a degenerate matrix can give,
        // fails the test too; a plain "greater than" would let it pass.
        if (!(SqrMagnitude(miss) <= kEdgeTolerance * SqrMagnitude(farCorner - nearCorner)))
            return false;
    }
    return true;
}

// The world width of the view at the far clip: the left and right edges of the pixel
// rectangle unprojected through the projection to the far clip depth.
float ComputeFarPlaneWidth(Camera& camera)
{
    // A projection that cannot be inverted, or an edge point that cannot be divided through,
    // yields a width of 0.
    Matrix4x4f clipToCamera;
    if (!camera.InvertProjection(clipToCamera))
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
        // The projection's own far plane need not be the camera's far clip, so the point is
        // interpolated along the edge by depth. With the projection running from z -1 to -100 and
        // a far clip of 50, t is -49 / -99, about 0.495. If both points share one depth, the near
        // point is used.
        const float t = span != 0.0f ? (depth - nearPoint.z) / span : 0.0f;
        edges[side] = nearPoint + (farPoint - nearPoint) * t;
    }
    return Magnitude(edges[1] - edges[0]);
}

// A render pipeline that is set and still resolves to an object keeps the distance passed in.
// Otherwise the quality level caps it: 1000 against a quality distance of 150 gives 150. Without a
// quality level there is no cap.
float ShadowPlaneDistance(float shadowDistance)
{
    const InstanceID pipeline = GetGraphicsSettings().GetRenderPipeline();
    if (pipeline != 0 && DereferenceInstanceID(pipeline) != nullptr)
        return shadowDistance;
    const QualitySetting* quality = GetCurrentQualityLevel();
    return quality != nullptr ? std::min(shadowDistance, quality->shadowDistance) : shadowDistance;
}

// block: what Camera::CalculateCullingParameters fills for the camera now.
void FillCameraBlock(Camera& camera, const NodeCullParameters& block, ScriptableCullingParameters& out)
{
    out.isOrthographic = block.lodParameters.isOrthographic;
    out.lodCameraPosition = block.lodParameters.cameraPosition;
    out.fieldOfView = block.lodParameters.fieldOfView;
    out.orthographicSize = block.lodParameters.orthographicSize;
    out.viewPixelHeight = block.lodParameters.cameraPixelHeight;
    // Six planes; the rest as a fresh block holds them.
    std::copy(block.cullingPlanes, block.cullingPlanes + 6, out.cullingPlanes);
    std::fill(out.cullingPlanes + 6, out.cullingPlanes + kScriptableMaxCullingPlanes, Plane());
    out.cullingPlaneCount = 6;
    out.cullingMask = camera.GetCullingMask();
    out.sceneMask = kScriptableDefaultSceneMask;
    std::copy(block.layerCullDistances, block.layerCullDistances + kScriptableLayerCount, out.layerFarLimits);
    out.layerCullMode = static_cast<int32_t>(block.layerCullMode);
    out.cullingMatrix = block.worldToClipMatrix;
    out.cameraPosition = camera.GetPosition();
}

// Fills the orientation vectors from the transform, not from the view matrix, so an explicit
// world-to-camera matrix does not show in them; viewDirection is the field that follows the
// matrix. Without a transform the vectors are zero, but the width and velocity are still filled.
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
        // World up is taken into local space, stripped of its part along the view and taken back.
        // The result is the direction in the view plane closest to world up, so roll drops out: a
        // camera rolled by 90 degrees still gets world up here. Looking straight up or down leaves
        // a zero vector to normalise.
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        localUp.z = 0.0f;
        out.up = NormalizeSafe(transform->TransformDirection(localUp));
        // Backward crossed with up gives right: for an unrotated transform, (0, 0, -1) x (0, 1, 0)
        // = (1, 0, 0).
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
    if (!camera.IsValidToRender())
        return false;
    // A caller with no block at hand pays for one here. CullCore passes the block Apply has filled
    // instead, so the planes are not calculated twice for one cull.
    NodeCullParameters block;
    camera.CalculateCullingParameters(block);
    FillCameraCullingParameters(camera, stereoAware, block, out);
    return true;
}

// The steps depend on their order: the block copy supplies the field of view and camera position,
// the matrices follow, and the shadow matrix and planes are built last from all of these. The
// block must belong to the camera's present state, since the other values are read from the camera
// directly.
void FillCameraCullingParameters(Camera& camera, bool stereoAware, const NodeCullParameters& block, ScriptableCullingParameters& out)
{
    // The combined cull of both eyes comes from an XR device's culling eye and matrices; no XR
    // device is driven in this build, so a stereo-aware request gets the mono fill.
    (void)stereoAware;

    FillCameraBlock(camera, block, out);
    out.shadowDistance = camera.GetFarClipPlane();
    out.probeSortMode = 0;
    // The occlusion bit reflects the camera's setting only; it is set even when the scene has no
    // baked occlusion data.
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
    // Zeros when the view is singular, as InvertFull leaves them.
    Matrix4x4f cameraToWorld;
    const bool viewInvertible = camera.InvertWorldToCamera(cameraToWorld);
    // The view looks along negative z of camera space, hence the negated axis. It is read from the
    // raw inverse, so a singular view gives the zero vector here, while cameraToWorld below falls
    // back to identity.
    out.viewDirection = NormalizeSafe(-cameraToWorld.GetAxisZ());
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.nearClipPlane = camera.GetNearClipPlane();
    out.farClipPlane = camera.GetFarClipPlane();
    out.aspect = camera.GetAspect();

    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.viewProjection = camera.GetWorldToClipMatrix();
    out.cameraToWorld = viewInvertible ? cameraToWorld : Matrix4x4f::identity;
    if (!camera.InvertWorldToClip(out.viewProjection, out.inverseViewProjection))
        out.inverseViewProjection = Matrix4x4f::identity;

    FillCameraFrame(camera, out);

    // A frustum whose edges do not meet at the camera, such as an orthographic or off-centre one,
    // gets a shadow matrix rebuilt from the clip planes, field of view and aspect. In that branch
    // inverseViewProjection is overwritten as well and becomes the inverse of the shadow matrix,
    // no longer that of viewProjection.
    if (FrustumEdgesMeetAtCamera(out.inverseViewProjection, out.cameraPosition, out.projectionNear, out.projectionFar))
        out.shadowViewProjection = out.viewProjection;
    else
    {
        Matrix4x4f projection;
        camera.CalculateProjection(projection, out.nearClipPlane, out.farClipPlane, out.fieldOfView, out.aspect);
        MultiplyMatrices4x4(projection, out.worldToCamera, out.shadowViewProjection);
        if (!out.shadowViewProjection.InvertFull(out.inverseViewProjection))
            out.inverseViewProjection = Matrix4x4f::identity;
    }
    // Uses the near and far of the projection itself, whereas the shadow projection above uses the
    // camera's clip planes. The two can differ when the projection was set explicitly.
    camera.CalculateProjection(out.rebuiltProjection, out.projectionNear, out.projectionFar, out.fieldOfView, out.aspect);

    const float shadowPlaneDistance = ShadowPlaneDistance(out.shadowDistance);
    // Of this result only the four side planes last: the near and far planes and farPlaneBase are
    // all replaced below.
    camera.CalculateFrustumPlanes(out.shadowCullingPlanes, out.shadowViewProjection, out.farPlaneBase, true, shadowPlaneDistance);
    // The near and far planes face along the view direction, which an explicit world-to-camera
    // matrix (a cube face's, a script's) sets: rebuilt from the transform alone they would face
    // the transform's way, and the casters of every other view would be culled.
    const Vector3f& forward = out.viewDirection;
    const float along = Dot(forward, out.cameraPosition);
    // Both planes face inwards. For a camera at z = 10 looking along +z with near 0.3 and a shadow
    // distance of 150, the near plane is z - 10.3 >= 0 and the far plane is 160 - z >= 0, which
    // keeps z from 10.3 to 160.
    out.shadowCullingPlanes[kFrustumPlaneNear] = Plane(forward, -along - out.nearClipPlane);
    out.shadowCullingPlanes[kFrustumPlaneFar] = Plane(-forward, along + shadowPlaneDistance);
    out.farPlaneBase = along;
    // Copied only after the near and far planes are replaced, so both arrays hold the same six
    // planes.
    std::copy(out.shadowCullingPlanes, out.shadowCullingPlanes + 6, out.shadowCullingPlanesCopy);

    const float* distances = camera.GetLayerCullDistances();
    // The distances as the camera stores them, zeros included; layerFarLimits holds the worked-out
    // limits from the block.
    std::copy(distances, distances + kScriptableLayerCount, out.cameraLayerDistances);
    out.cameraLayerSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
    // Without an XR device both eyes see what the camera sees.
    out.stereoViewProjections[0] = out.viewProjection;
    out.stereoViewProjections[1] = out.viewProjection;

    out.cameraType = camera.GetCameraType();
    // Replaces the default scene mask written earlier; a camera without a scene keeps that
    // default.
    if (const Scene* scene = camera.GetScene())
        out.sceneMask = scene->GetCullingMask();
}

void FillCameraCullKey(const Camera& camera, uint32_t out[4])
{
    out[1] = camera.GetCullingMask();
    out[2] = static_cast<uint32_t>(camera.GetInstanceID());
    out[3] = 0;
}

bool Camera::GetCullingParameters(bool stereoAware, ScriptableCullingParameters& out)
{
    return GetCameraCullingParameters(*this, stereoAware, out);
}

CameraView Camera::GetView()
{
    CameraView out;
    GetCameraToWorldMatrix(out.cameraToWorld);
    out.worldToClip = GetWorldToClipMatrix();
    out.cullingMatrix = GetCullingMatrix();
    out.projection = GetProjectionMatrix();
    out.projectionImplicit = IsProjectionImplicit();
    out.position = GetPosition();
    const Rectf pixels = GetPixelRect();
    out.pixelWidth = pixels.width;
    out.pixelHeight = pixels.height;
    out.nearClip = GetNearClipPlane();
    out.farClip = GetFarClipPlane();
    out.fieldOfView = GetFieldOfView();
    out.aspect = GetAspect();
    out.orthographicSize = GetOrthographicSize();
    out.orthographic = GetOrthographic();
    Plane planes[6];
    // Called for layerFarPlaneOffset alone; the planes themselves are thrown away. The layer
    // distances copied next are as set, so a reader has to apply the offset and the meaning of 0
    // itself.
    CalculateFrustumPlanes(planes, out.cullingMatrix, out.layerFarPlaneOffset, false, out.farClip);
    const float* distances = GetLayerCullDistances();
    std::copy(distances, distances + 32, out.layerCullDistances);
    out.layerCullSpherical = GetLayerCullSpherical();
    out.stereo = GetStereoEnabled();
    return out;
}

ShadowCullData* PrepareShadowCullData(Camera& camera, CullResults& results, int32_t shadowProjection, float shadowDistance)
{
    ScriptableCullingParameters parameters;
    // Asks for the mono fill. It runs before the record is made, so a failure leaves the results
    // without a new one.
    if (!camera.GetCullingParameters(false, parameters))
        return nullptr;
    ShadowCullData& data = EnsureShadowCullData(results);
    FillShadowCullData(parameters, results, shadowProjection != 0, data, shadowDistance);
    return &data;
}

// A disabled or inactive camera is not culled unless extraFlags carries kCullFlagEvenWhenDisabled;
// it still gets its pre-cull message.
void Camera::Cull(CullResults& results, CameraCullFlags extraFlags)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullFlags = extraFlags | kCullFlagPrepareShadowCulling;
    if (m_OcclusionCulling)
        parameters.cullFlags |= kCullFlagOcclusion;
    CullWithParameters(parameters, results, true);
}

void Camera::CullWithReplacement(Shader* shader, const char* tag, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    // Culls a disabled camera too, so RenderToCubemap, which comes through here, also works on a
    // camera that is switched off.
    parameters.cullFlags = kCullFlagEvenWhenDisabled | kCullFlagPrepareShadowCulling;
    if (m_OcclusionCulling)
        parameters.cullFlags |= kCullFlagOcclusion;
    // With a null shader the request carries no replacement, and CullCore falls back to the
    // camera's own replacement shader. A null tag is treated as an empty one.
    if (shader != nullptr)
    {
        parameters.replacementShader = shader;
        parameters.replacementTag = ShaderTagToID(tag != nullptr ? tag : "");
    }
    CullWithParameters(parameters, results, true);
}

// The common gate of both cull entries. When it turns a request away the results are not marked as
// culled. The enabled and active test sits inside SendPreCull, so passing sendPreCull as false
// skips that test along with the message.
void Camera::CullWithParameters(const CameraCullingParameters& parameters, CullResults& results, bool sendPreCull)
{
    if (m_IsCulling)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "%s", "Recursive culling with the same camera is not possible.");
        return;
    }
    if (!IsValidToRender())
        return;
    if (sendPreCull && !SendPreCull(parameters))
        return;
    CullCore(parameters, results);
}

bool Camera::SendPreCull(const CameraCullingParameters& parameters)
{
    CameraManager& manager = GetCameraManager();
    // Remembered before the message goes out, because a script may render another camera from it
    // and change what is current.
    const InstanceID current = manager.GetCurrentCameraID();
    void* stack = manager.GetCurrentCameraStack();
    SendScriptMessage(kOnPreCullMessage, kCameraDelegatePreCull);
    // Read after the message, so a script that disables the camera or its object in its pre-cull
    // handler stops this cull, unless the request culls disabled cameras.
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy();
    if ((!GetEnabled() || !active) && (parameters.cullFlags & kCullFlagEvenWhenDisabled) == 0)
        return false;
    // A script that rendered another camera from its message leaves this one current again.
    if (manager.GetCurrentCameraID() != current)
        manager.RestoreCurrentCameraAndStack(current, stack);
    return true;
}

// Gathers the node sources the cull will walk: the scene's own, this camera's intermediate
// renderers and the terrains' trees. Whatever adds nodes to the camera's list has to run before
// this.
void Camera::AddIntermediateRenderersToCull(CullResults& results)
{
    NodeSource* sources = results.parameters.sources;
    // Every slot is emptied first, so a source that is absent this time does not keep pointers and
    // counts from an earlier use of the results.
    for (int i = 0; i < kNodeSourceCount; ++i)
        sources[i] = NodeSource();
    if (const RenderableScene* scene = GetRenderableScenePtr())
        scene->GetNodeSources(sources);
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
    {
        const CameraScopedNodeList& own = cache->GetOrCreate(GetInstanceID());
        NodeSource& source = sources[static_cast<int>(NodeSourceKind::CameraIntermediate)];
        // The source borrows the list's arrays and does not own them. Growing or truncating the
        // camera's list before the cull has finished with them would leave these pointers or the
        // count stale.
        source.nodes = own.GetNodes().data();
        source.bounds = own.GetBounds().data();
        source.count = static_cast<int32_t>(own.size());
    }
    // The terrains' trees join as a source of their own.
    if (const TerrainModuleInterface* terrain = GetTerrainInterface(); terrain != nullptr && terrain->AddTerrainRenderersToCull != nullptr)
    {
        // Only the camera's ID is set; the other fields keep their defaults, so the terrain side
        // can rely on nothing else in this record.
        ScriptableCullingParameters camera;
        camera.cameraInstanceID = GetInstanceID();
        terrain->AddTerrainRenderersToCull(camera, results);
    }
    // Takes the finished set of sources, so it has to stay after the last one is added.
    results.AllocateOutputLists(sources);
}

// Runs one cull in a fixed order: parameters, terrains, occlusion jobs and culling groups,
// transform sync, node sources, LODs and sorting groups, replacement shader, shadow record, then
// the scene cull. Each step reads what earlier ones left in the results, so moving one can feed
// the cull stale or empty data.
void Camera::CullCore(const CameraCullingParameters& parameters, CullResults& results)
{
    // Makes CullWithParameters refuse a nested cull of this camera. There is no return before the
    // flag is cleared at the end; one added in between would have to clear it, or every later cull
    // of the camera would be refused.
    m_IsCulling = true;
    parameters.Apply(GetRenderingPath(), results);
    // The full culling parameters: their planes, LOD values and layer distances are those
    // Apply just filled in; the shadow-caster culling reads the rest.
    // Apply has just filled the scene-culling block the full parameters start from.
    ScriptableCullingParameters full;
    // Checked again because the pre-cull message ran scripts after the first check. If the camera
    // can no longer render, the full record stays at its defaults, and the terrain and shadow
    // steps that read it are skipped.
    const bool hasFullParameters = IsValidToRender();
    if (hasFullParameters)
        FillCameraCullingParameters(*this, false, results.parameters, full);
    // The full culling parameters add what the scene cull needs beyond the camera's own.
    results.parameters.cullLights = 1;
    // Terrains submit their patches, details and trees to the camera's own list before it
    // joins the node sources.
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    // A culling mask of 0 selects no layer, so the terrains are not asked for anything.
    if (hasFullParameters && terrain != nullptr && terrain->CullTerrains != nullptr && results.parameters.cullingMask != 0)
        terrain->CullTerrains(full, results.parameters);
    if (results.sceneCullOutput.useOcclusion)
        ScheduleOcclusionQueryJobs(results);
    if (CullingGroupManager* groups = GetCullingGroupManagerPtr())
        groups->UpdateForCamera(results.parameters, GetInstanceID(), results.sceneCullOutput, results);
    SyncRendererTransforms();
    AddIntermediateRenderersToCull(results);

    CameraCullData cullData;
    cullData.cameraInstanceID = GetInstanceID();
    // The renderer types that build geometry per view (lines, trails) face this matrix.
    Matrix4x4f worldToCamera = GetWorldToCameraMatrix();
    // Points at a local of this function, so cullData must not be kept beyond this call.
    cullData.secondaryData = &worldToCamera;
    PrepareCameraLODs(cullData, results);
    // Without a manager the records are cleared, so reused results do not carry sorting groups
    // from an earlier cull.
    if (const SortingGroupManager* sortingGroups = GetSortingGroupManagerPtr())
        sortingGroups->CopyRecords(results.sortingGroups);
    else
        results.sortingGroups.clear();

    // The request's shader wins over the camera's own. The camera's is held as a plain Object, so
    // its type is checked before the cast.
    if (parameters.replacementShader != nullptr)
    {
        results.replacementShader = parameters.replacementShader;
        results.replacementTag = parameters.replacementTag;
    }
    else if (Object* own = GetReplacementShader(); own != nullptr && own->IsDerivedFrom(Shader::GetStaticTypeRecord()))
    {
        results.replacementShader = static_cast<Shader*>(own);
        results.replacementTag = ShaderTagToID(m_ReplacementTag.c_str());
    }

    // Shadow-caster culling prepares its record from what the results hold now.
    if ((parameters.cullFlags & kCullFlagPrepareShadowCulling) != 0 && hasFullParameters)
    {
        const QualitySetting* quality = GetCurrentQualityLevel();
        const int32_t projection = quality != nullptr ? quality->shadowProjection : 0;
        // The nearer of far clip and quality distance: 1000 and 150 give 150, 50 and 150 give 50.
        // Without a quality level the distance is 0.
        const float distance = std::min(m_FarClip, quality != nullptr ? quality->shadowDistance : 0.0f);
        FillShadowCullData(full, results, projection != 0, EnsureShadowCullData(results), distance);
    }

    // Comes last, once the sources, output lists, LODs and shadow record are in place; only after
    // it are the results marked as culled.
    CullSceneForCamera(results.parameters, cullData, results);
    results.isCulled = true;
    m_IsCulling = false;
}
} // namespace morix
