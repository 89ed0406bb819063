/*
 * Drives one camera's cull on the main thread and runs the light stage alongside it. The stages
 * hand over through the results: each finds its input and the fence of the work before it there.
 * The light stage keeps its working state in one heap record, which ScheduleLightCulling fills and
 * FinishLightCullingJob deletes. Directional lights are entered on the main thread and spot and
 * point lights by the final job, so directional entries come first in the light list, and the
 * final job's index arithmetic relies on that.
 */
#include "Runtime/Rendering/Culling/SceneCulling.h"

#include <algorithm>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Culling/RendererTypeGathering.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Renderers/VisibleRendererCallbacks.h"

namespace morix
{
namespace
{
// Does nothing when either the scene or the sync object is absent.
void SyncRendererTransforms()
{
    RenderableScene* scene = GetRenderableScenePtr();
    RendererTransformSync* sync = GetRendererTransformSyncPtr();
    if (scene != nullptr && sync != nullptr)
        sync->UpdateChangedRenderers(*scene);
}
} // namespace

// Runs once the light preparation fence is done, or directly in the scheduling call when there is
// no job queue. It owns the job record and deletes it at the end.
void FinishLightCullingJob(void* userData)
{
    LightCullJobData* job = static_cast<LightCullJobData*>(userData);
    CullResults& results = *job->results;
    VisibleLightList& lights = results.visibleLights;
    // The local lists are released only after their visible lights have been added to the shared
    // list.
    AddVisibleLocalLights(*job, lights);
    job->FreeLocalLists();
    if (job->shadowsEnabled && job->parameters->renderingPath != 0)
    {
        // The main thread has already made the directional records, so only the range after them
        // is handled here. With 2 directional, 3 spot and 4 point lights, first is 2 and end is 9
        // (exclusive); if one record existed and two are added, casters are culled for records 1
        // and 2.
        const int32_t firstRecord = static_cast<int32_t>(results.shadowedLights.size());
        const int32_t first = static_cast<int32_t>(lights.directionalCount);
        const int32_t end = first + static_cast<int32_t>(lights.visibleSpotCount + lights.visiblePointCount);
        CreateShadowedLightRecords(lights, results.shadowedLights, first, end);
        const int32_t endRecord = static_cast<int32_t>(results.shadowedLights.size());
        if (endRecord > firstRecord)
            CullShadowCastersOfJobLights(firstRecord, endRecord, results, job->nodeCullFence);
    }
    MORIX_DELETE(job, kMemTempJobAlloc);
}

void ScheduleLightCulling(const NodeCullParameters& parameters, CullResults& results)
{
    VisibleLightList& lights = results.visibleLights;
    LightRegistry* registry = GetLightRegistry();
    const int32_t registered = registry != nullptr ? registry->GetLightCount() : 0;
    const bool hasExtraSources = !GetEngineCallbacks().lightProbeProxyUpdate.IsEmpty();
    // Without the camera's shadow culling record there is no view to test lights against.
    if ((registered == 0 && !hasExtraSources) || results.shadowCullData == nullptr)
    {
        // This exit touches only the two flags: no job record is allocated and the light fence is
        // not submitted.
        lights.hasMainLight = false;
        lights.someDirectionalHasShadows = false;
        return;
    }
    const QualitySetting* quality = GetCurrentQualityLevel();

    LightCullJobData* job = MORIX_NEW(LightCullJobData, kMemTempJobAlloc);
    // The record keeps pointers to the parameters and the results, so both must stay alive and in
    // place until the light fence has finished.
    job->parameters = &parameters;
    job->results = &results;
    job->shadowCullData = results.shadowCullData;
    job->shadowsEnabled = quality != nullptr && quality->shadows != 0;
    // The final job passes this fence on to the shadow-caster cull, so the node cull has to be
    // scheduled before this stage.
    job->nodeCullFence = results.nodeCullFence;
    job->AllocateLightArrays(registered, parameters.stereo != 0);

    int32_t directionalCount = 0;
    dynamic_array<Light*> directional(kMemTempAlloc);
    // With no registered lights but extra sources present, the gather is skipped, both counts stay
    // at zero as far as directional lights go, and the jobs still run for the extra sources.
    if (registered > 0)
    {
        directional.resize_uninitialized(static_cast<size_t>(registered));
        results.lightShadowBytes.resize_initialized(static_cast<size_t>(registered), 0);
        directionalCount = GatherLightsForCulling(directional.data(), job->lightData, job->spheres, results.lightShadowBytes.data(),
                                                  *results.shadowCullData, parameters, job->localLightCount);
    }

    // Counts gathered lights, before visibility is known: 2 directional and 5 local lights give 7,
    // and the order is filled with 0 to 6.
    const size_t expected = static_cast<size_t>(directionalCount + job->localLightCount);
    lights.entries.reserve(expected);
    results.shadowedLights.reserve(expected);
    results.lightOrder.resize_uninitialized(expected);
    for (size_t i = 0; i < expected; ++i)
        results.lightOrder[i] = static_cast<int32_t>(i);

    // Must run before any local light is added, since the final job takes directionalCount as the
    // index of the first local entry.
    AddVisibleDirectionalLights(directional.data(), directionalCount, lights);
    CreateShadowedLightRecords(lights, results.shadowedLights, 0, static_cast<int32_t>(lights.directionalCount));

    job->AllocateLocalLists();
    InitLightCullContext(results, *job);
    CollectExtraLightSources(*job, results, job->extraLights);
    ScheduleLightCullJobs(results.lightPreparationFence, results.occlusionQueryFence, *job);
    // The record count is read before the final job is submitted, because that job appends to the
    // same array. Casters of the records made so far are handled here, those of the job's lights
    // in the job.
    CullShadowCasters(static_cast<int32_t>(results.shadowedLights.size()), parameters, results);

    // After either branch the record may already be deleted, so nothing below may use it.
    if (GetJobQueue() == nullptr)
        FinishLightCullingJob(job);
    else
        results.lightFence.SubmitAfterOrRunHere(&FinishLightCullingJob, job, results.lightPreparationFence, kJobFlagStartAtOnce);
}

void CullSceneForCamera(const NodeCullParameters& parameters, const CameraCullData& cullData, CullResults& results)
{
    ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, parameters, results.sceneCullOutput);
    ScheduleRendererTypeGathering(results);
    if (parameters.cullLights != 0)
    {
        // Extra light sources read the gathered renderers.
        if (!GetEngineCallbacks().lightProbeProxyUpdate.IsEmpty() && results.gatheringFence.IsSet())
            SyncJobGroup(results.gatheringFence);
        ScheduleLightCulling(parameters, results);
    }
    SyncJobGroup(results.nodeCullFence);
    // The gathering reads each node's flag word and renderer; the cull-output listeners run
    // "OnBecameVisible" handlers that may remove a node or destroy its renderer at once. So the
    // gathering ends first, and removed entries are dropped after the listeners.
    SyncJobGroup(results.gatheringFence);
    GetEngineCallbacks().sceneCulling.Invoke(results.sceneCullOutput, parameters.sources);
    SendWillRenderObject(results);
    SyncRendererTransforms();
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        GatheredRendererList& list = results.rendererTypeLists[type];
        // Dropping entries just before each type's callbacks also covers nodes removed by the
        // "OnWillRenderObject" handlers or by the callbacks of an earlier type.
        list.DropRemoved();
        if (list.empty())
            continue;
        InvokeVisibleRendererCallbacks(static_cast<uint32_t>(type), list.renderers.data(), static_cast<int32_t>(list.size()), &cullData,
                                       cullData.secondaryData);
    }
}
} // namespace morix
