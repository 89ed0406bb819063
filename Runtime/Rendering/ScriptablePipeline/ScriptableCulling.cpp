// The scriptable cull: the record's refusals, then the camera cull's stages in a fixed order,
// with the record in place of the camera.
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Runtime/Rendering/Culling/LODCameraPass.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Renderers/SortingGroupManager.h"

namespace morix
{
namespace
{
// The results ScriptableCull made and ReleaseCullResults has not freed yet. The main thread
// owns them; the lock only guards against a finalizer thread asking.
std::mutex s_LiveResultsMutex;
// Callers must hold s_LiveResultsMutex for as long as they use the returned reference, because the
// array itself has no protection of its own.
dynamic_array<const CullResults*>& LiveResults()
{
    // Built on the first call rather than at program start, so the kMemRenderer allocation waits
    // until a cull is registered or looked up.
    static dynamic_array<const CullResults*> live(kMemRenderer);
    return live;
}

// Needs both the lightmap settings and a current quality level; if either is missing the answer is
// false and the cull runs with shadowMaskFlag 0.
bool UsesShadowmask()
{
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const QualitySetting* quality = GetCurrentQualityLevel();
    return lightmaps != nullptr && lightmaps->GetUseShadowmask() && quality != nullptr && quality->shadowmaskMode == 0;
}

void FillSceneCullParameters(const ScriptableCullCallback& callback, const ScriptableCullingParameters& parameters,
                             const OcclusionBakedData* occlusionData, CullResults& results)
{
    NodeCullParameters& out = results.parameters;
    // Runs before the assignments below, so they have the last word on any field that both write.
    CopySceneCullBlock(parameters, out);
    out.shadowMaskFlag = UsesShadowmask() ? 1 : 0;
    out.cullLights = (parameters.cullingFlags & kScriptableCullShadowCasters) != 0 ? 1 : 0;
    out.stereo = (parameters.cullingFlags & kScriptableCullStereo) != 0 ? 1 : 0;
    out.scriptablePipeline = 1;
    out.renderingPath = kCameraRenderingPathForward;
    // The separation and matrices are taken from the record only for a stereo cull, so readers
    // must test out.stereo before using them.
    if (out.stereo != 0)
    {
        out.stereoValue = parameters.stereoSeparation;
        out.stereoMatrices[0] = parameters.stereoProjection;
        out.stereoMatrices[1] = parameters.stereoView;
    }
    // Points into the same CullResults object, so the object must stay at its address for as long
    // as its parameters are in use.
    out.sceneCullOutput = &results.sceneCullOutput;
    out.occlusionData = occlusionData;
    const RenderableScene* scene = GetRenderableScenePtr();
    // Portal states are handed over only together with occlusion data; with the occlusion flag
    // off, no scene or nothing baked, both pointers are null.
    out.portalStates = occlusionData != nullptr && scene != nullptr ? scene->GetPortalStates() : nullptr;
    out.occlusionQueryOverride = nullptr;
    out.requestValue = 0;
    // The function runs inside the node-cull jobs, so whatever userData points to must stay valid
    // until those jobs have finished.
    out.customCullFunction = callback.function;
    out.customCullUserData = callback.userData;
    results.sceneCullOutput.useOcclusion = occlusionData != nullptr;
}

// Fills the node sources in the results' parameters from up to three places: the scene, the
// camera's own intermediate list and the terrain module. With intermediateRenderersOnly set, only
// the camera's list is gathered.
void AddRenderersToCull(const ScriptableCullingParameters& parameters, const TerrainModuleInterface* terrain, CullResults& results)
{
    // An alias of the array inside results, so what is written here is what the later cull stages
    // read.
    NodeSource* sources = results.parameters.sources;
    // Every slot is reset first, so a kind that nothing below fills stays at its default instead
    // of holding stale pointers.
    for (int i = 0; i < kNodeSourceCount; ++i)
        sources[i] = NodeSource();
    if (parameters.intermediateRenderersOnly == 0)
    {
        if (const RenderableScene* scene = GetRenderableScenePtr())
            scene->GetNodeSources(sources);
    }
    // The record's camera ID comes from script memory: an ID without a list makes none.
    CameraScopedSceneCache* cache = GetCameraScopedSceneCache();
    if (const CameraScopedNodeList* own = cache != nullptr ? cache->Find(parameters.cameraInstanceID) : nullptr)
    {
        // The slot borrows the cache's arrays, so the camera's list must not be changed or freed
        // while a cull still reads them.
        NodeSource& source = sources[static_cast<int>(NodeSourceKind::CameraIntermediate)];
        source.nodes = own->GetNodes().data();
        source.bounds = own->GetBounds().data();
        source.count = static_cast<int32_t>(own->size());
    }
    if (parameters.intermediateRenderersOnly == 0 && terrain != nullptr && terrain->AddTerrainRenderersToCull != nullptr)
        terrain->AddTerrainRenderersToCull(parameters, results);
    // Comes last because the output lists are allocated from the sources, which the terrain hook
    // above may still have been extending.
    results.AllocateOutputLists(sources);
}
} // namespace

// Refuses a bad record, then builds the parameters, gathers the renderers, prepares LOD and shadow
// data, runs the node cull and registers the result. The caller owns what it gets and frees it
// through ReleaseCullResults.
CullResults* ScriptableCull(const ScriptableCullCallback& callback, const ScriptableCullingParameters& parameters)
{
    // A count of 0 or 11 is refused, while 1 and 10 pass. Both refusals come before the
    // allocation, so returning null leaves nothing to clean up.
    if (parameters.cullingPlaneCount < 1 || parameters.cullingPlaneCount > kScriptableMaxCullingPlanes)
    {
        MORIX_LOG_ERROR("%s", "Culling parameters has no valid culling planes");
        return nullptr;
    }
    if (parameters.cameraInstanceID == 0)
    {
        MORIX_LOG_ERROR("%s", "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade");
        return nullptr;
    }

    // Built by placement new in aligned job memory, so it can't be freed with a plain delete:
    // ReleaseCullResults calls the destructor and then frees with the same memory label.
    void* memory = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CullResults), 16);
    CullResults* results = new (memory) CullResults();

    RenderableScene* scene = GetRenderableScenePtr();
    // Stays null unless the record asks for occlusion and a scene exists; useOcclusion and the
    // portal states follow from this pointer.
    const OcclusionBakedData* occlusionData =
        (parameters.cullingFlags & kScriptableCullOcclusion) != 0 && scene != nullptr ? scene->GetOcclusionData() : nullptr;
    results->PrepareStaticOutput(occlusionData);
    FillSceneCullParameters(callback, parameters, occlusionData, *results);

    const TerrainModuleInterface* terrain = GetTerrainInterface();
    // An empty culling mask or an intermediate-only cull skips terrain culling, and a module
    // without this hook is passed over.
    if (terrain != nullptr && terrain->CullTerrains != nullptr && parameters.intermediateRenderersOnly == 0 && parameters.cullingMask != 0)
        terrain->CullTerrains(parameters, results->parameters);

    if (parameters.intermediateRenderersOnly == 0)
    {
        // The occlusion query is scheduled before the culling groups are updated, since they are
        // handed the same scene cull output.
        if (results->sceneCullOutput.useOcclusion)
            ScheduleOcclusionQueryJobs(*results);
        if (CullingGroupManager* groups = GetCullingGroupManagerPtr())
            groups->UpdateForCamera(results->parameters, parameters.cameraInstanceID, results->sceneCullOutput, *results);
    }

    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    // Changed transforms are pushed into the scene before AddRenderersToCull takes its node
    // sources; in the other order this cull could work with outdated bounds.
    if (scene != nullptr && sync != nullptr)
        sync->UpdateChangedRenderers(*scene);
    AddRenderersToCull(parameters, terrain, *results);

    // The camera's LOD decisions: nodes of LOD groups count as hidden without them.
    CameraCullData cullData;
    cullData.cameraInstanceID = parameters.cameraInstanceID;
    // The renderer types that build geometry per view (lines, trails) face this matrix.
    Matrix4x4f worldToCamera = parameters.worldToCamera;
    cullData.secondaryData = &worldToCamera;
    PrepareCameraLODs(cullData, *results);

    // Shadow data is made only on request, and before the node cull starts.
    if ((parameters.cullingFlags & kScriptableCullShadowCasters) != 0)
        FillShadowCullData(parameters, *results, true, EnsureShadowCullData(*results), parameters.shadowDistance);

    if (const SortingGroupManager* sortingGroups = GetSortingGroupManagerPtr())
        sortingGroups->CopyRecords(results->sortingGroups);
    CullSceneForCamera(results->parameters, cullData, *results);
    results->isCulled = true;
    results->PrepareRenderData();

    // Registered as the last step, so IsLiveScriptableCullResults can't say yes to results that
    // are still being built.
    std::lock_guard<std::mutex> lock(s_LiveResultsMutex);
    LiveResults().push_back(results);
    return results;
}

// Unregisters the pointer first and destroys the object second, so a lookup made during the
// teardown already gets false.
void ReleaseCullResults(CullResults* results)
{
    if (results == nullptr)
        return;
    {
        // The lock covers only the list. It is dropped before the destructor, which waits for the
        // cull's jobs and would otherwise hold up other threads asking about their pointers.
        std::lock_guard<std::mutex> lock(s_LiveResultsMutex);
        dynamic_array<const CullResults*>& live = LiveResults();
        auto found = std::find(live.begin(), live.end(), results);
        if (found != live.end())
            live.erase(found);
    }
    // The explicit destructor call pairs with the placement new in ScriptableCull.
    results->~CullResults();
    MORIX_FREE(kMemTempJobAlloc, results);
}

// Compares addresses and never reads through the pointer, so a stale or arbitrary value from
// script memory can be passed in.
bool IsLiveScriptableCullResults(const void* results)
{
    if (results == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(s_LiveResultsMutex);
    const dynamic_array<const CullResults*>& live = LiveResults();
    return std::find(live.begin(), live.end(), static_cast<const CullResults*>(results)) != live.end();
}
} // namespace morix
