#include "Runtime/Rendering/Culling/SceneCulling.h"

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Rendering/Camera/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RenderableScene.h"
#include "Runtime/Rendering/Culling/RendererTypeGathering.h"
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"
#include "Runtime/Rendering/Culling/VisibleRendererCallbacks.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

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

void ScheduleLightCulling(const NodeCullParameters& parameters, CullResults& results)
{
    (void)parameters;
    // No light registry or extra light source is part of this build yet: no light is visible.
    results.visibleLights.hasMainLight = false;
    results.visibleLights.someDirectionalHasShadows = false;
}

void CullSceneForCamera(const NodeCullParameters& parameters, const CameraCullData& cullData, CullResults& results)
{
    ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, parameters, results.sceneCullOutput);
    ScheduleRendererTypeGathering(results);
    if (parameters.cullLights != 0)
        ScheduleLightCulling(parameters, results);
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
        list.DropRemoved();
        if (list.empty())
            continue;
        InvokeVisibleRendererCallbacks(static_cast<uint32_t>(type), list.renderers.data(), static_cast<int32_t>(list.size()), &cullData,
                                       cullData.secondaryData);
    }
}
} // namespace morix
