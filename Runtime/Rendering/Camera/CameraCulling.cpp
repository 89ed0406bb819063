// A camera's cull: the guarded entries, the cull core and the parameters it fills from the
// camera (frustum planes, LOD values, layer distances).
#include "Runtime/Rendering/Camera/CameraCulling.h"

#include <algorithm>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCullData.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Culling/CameraView.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/LOD/LODCameraPass.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/ScriptablePipeline/CameraCullingParameters.h"

namespace morix
{
namespace
{

void SyncRendererTransforms()
{
    RenderableScene* scene = GetRenderableScenePtr();
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    if (scene != nullptr && sync != nullptr)
        sync->UpdateChangedRenderers(*scene);
}
} // namespace

void CameraCullingParameters::Apply(int32_t renderingPath, CullResults& results) const
{
    RenderableScene* scene = GetRenderableScenePtr();
    const OcclusionBakedData* occlusionData =
        (cullFlags & kCullFlagOcclusion) != 0 && scene != nullptr ? scene->GetOcclusionData() : nullptr;
    results.PrepareStaticOutput(occlusionData);
    NodeCullParameters& parameters = results.parameters;
    camera->CalculateCullingParameters(parameters);
    parameters.occlusionData = occlusionData;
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

void Camera::CalculateCullingParameters(NodeCullParameters& out)
{
    const Matrix4x4f& cullingMatrix = GetCullingMatrix();
    out.worldToClipMatrix = cullingMatrix;
    const Vector3f position = GetPosition();
    Plane planes[6];
    float farPlaneBase = 0.0f;
    CalculateFrustumPlanes(planes, cullingMatrix, farPlaneBase, false, m_FarClip);

    LodCameraParameters lod;
    lod.isOrthographic = m_Orthographic ? 1 : 0;
    lod.cameraPosition = position;
    lod.fieldOfView = GetFieldOfView();
    lod.orthographicSize = m_OrthographicSize;
    lod.cameraPixelHeight = static_cast<int32_t>(GetPixelRect(false).height);
    out.Init(lod, m_CullingMask, planes, 6);

    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kCameraLayerCount, out.layerCullDistances);
        out.layerCullMode = LayerCullMode::Spherical;
        out.sphericalCenter = position;
    }
    else
    {
        for (int layer = 0; layer < kCameraLayerCount; ++layer)
        {
            const float distance = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClip;
            out.layerCullDistances[layer] = distance + farPlaneBase;
        }
        out.layerCullMode = LayerCullMode::Planar;
    }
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
    if (!camera.GetCullingParameters(false, parameters))
        return nullptr;
    ShadowCullData& data = EnsureShadowCullData(results);
    FillShadowCullData(parameters, results, shadowProjection != 0, data, shadowDistance);
    return &data;
}

void Camera::Cull(CullResults& results, int32_t extraFlags)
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
    parameters.cullFlags = kCullFlagEvenWhenDisabled | kCullFlagPrepareShadowCulling;
    if (m_OcclusionCulling)
        parameters.cullFlags |= kCullFlagOcclusion;
    if (shader != nullptr)
    {
        parameters.replacementShader = shader;
        parameters.replacementTag = ShaderTagToID(tag != nullptr ? tag : "");
    }
    CullWithParameters(parameters, results, true);
}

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
    const InstanceID current = manager.GetCurrentCameraID();
    void* stack = manager.GetCurrentCameraStack();
    SendScriptMessage(kOnPreCullMessage, kCameraDelegatePreCull);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy();
    if ((!GetEnabled() || !active) && (parameters.cullFlags & kCullFlagEvenWhenDisabled) == 0)
        return false;
    // A script that rendered another camera from its message leaves this one current again.
    if (manager.GetCurrentCameraID() != current)
        manager.RestoreCurrentCameraAndStack(current, stack);
    return true;
}

void Camera::AddIntermediateRenderersToCull(CullResults& results)
{
    NodeSource* sources = results.parameters.sources;
    for (int i = 0; i < kNodeSourceCount; ++i)
        sources[i] = NodeSource();
    if (const RenderableScene* scene = GetRenderableScenePtr())
        scene->GetNodeSources(sources);
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
    {
        const CameraScopedNodeList& own = cache->GetOrCreate(GetInstanceID());
        NodeSource& source = sources[static_cast<int>(NodeSourceKind::CameraIntermediate)];
        source.nodes = own.GetNodes().data();
        source.bounds = own.GetBounds().data();
        source.count = static_cast<int32_t>(own.size());
    }
    results.AllocateOutputLists(sources);
    // Culling groups evaluate their spheres against the camera here once they exist.
}

void Camera::CullCore(const CameraCullingParameters& parameters, CullResults& results)
{
    m_IsCulling = true;
    parameters.Apply(GetRenderingPath(), results);
    // The full culling parameters: their planes, LOD values and layer distances are those
    // Apply just filled in; the shadow-caster culling reads the rest.
    ScriptableCullingParameters full;
    const bool hasFullParameters = GetCameraCullingParameters(*this, false, full);
    // The full culling parameters add what the scene cull needs beyond the camera's own.
    results.parameters.cullLights = 1;
    if (results.sceneCullOutput.useOcclusion)
        ScheduleOcclusionQueryJobs(results);
    SyncRendererTransforms();
    AddIntermediateRenderersToCull(results);

    CameraCullData cullData;
    cullData.cameraInstanceID = GetInstanceID();
    PrepareCameraLODs(cullData, results);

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
        const float distance = std::min(m_FarClip, quality != nullptr ? quality->shadowDistance : 0.0f);
        FillShadowCullData(full, results, projection != 0, EnsureShadowCullData(results), distance);
    }

    CullSceneForCamera(results.parameters, cullData, results);
    results.isCulled = true;
    m_IsCulling = false;
}
} // namespace morix
