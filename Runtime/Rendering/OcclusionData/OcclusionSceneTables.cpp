/*
 * Finds the baked data in use and merges the loaded scenes' static renderers into one table of
 * instance IDs. InstallOcclusionSceneSource registers MergeOcclusionStaticRenderers as the
 * occlusion source; the merge takes the data from the active settings, then copies each matching
 * scene's list to the offset in its scene entry. CreatePortalStates uses the same collection and
 * range check for portals.
 */
#include "Runtime/Rendering/OcclusionData/OcclusionSceneTables.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"

namespace morix
{
namespace
{
OcclusionCullingSettings* AsSettings(Object* object)
{
    // Managers arrive as plain Object pointers, so the type is checked before the static cast; a
    // missing or foreign object gives null.
    if (object == nullptr || !object->IsDerivedFrom(&OcclusionCullingSettings::s_TypeRecord))
        return nullptr;
    return static_cast<OcclusionCullingSettings*>(object);
}
} // namespace

OcclusionCullingData* GetActiveOcclusionCullingData()
{
    OcclusionCullingSettings* settings = AsSettings(GetGameManagerByIndex(kManagerSlotOcclusionCullingSettings));
    if (settings == nullptr)
        return nullptr;
    OcclusionCullingData* data = settings->GetOcclusionCullingData();
    // Data whose runtime part is missing counts as no data.
    return data != nullptr && data->GetRuntimeData() != nullptr ? data : nullptr;
}

void CollectLoadedOcclusionCullingSettings(dynamic_array<OcclusionCullingSettings*>& output)
{
    // Cleared before the manager is looked up, so the caller gets an empty list and no leftovers
    // when there is none.
    output.clear();
    SceneManager* manager = GetSceneManagerPtr();
    if (manager == nullptr)
        return;
    for (Scene* scene : manager->scenes)
    {
        if (scene == nullptr || !scene->IsLoaded())
            continue;
        if (OcclusionCullingSettings* settings = AsSettings(scene->GetLevelManager(kManagerSlotOcclusionCullingSettings)))
            output.push_back(settings);
    }
}

bool IsOcclusionSceneRangeUsable(const OcclusionCullingSettings& settings, int32_t index, int32_t size, int32_t count, const char* what)
{
    // The sum is taken in 64 bits, since two large int32 values could overflow. With a count of
    // 15, index 10 and size 5 pass, while size 6 fails; an empty range at index 15 passes.
    if (index >= 0 && size >= 0 && static_cast<int64_t>(index) + size <= count)
        return true;
    MORIX_LOG_ERROR_OBJECT(settings.GetInstanceID(),
                           "Occlusion culling settings (instance %d): the scene's %s range [%d, %d + %d) lies outside its baked data's %d; "
                           "the scene's %ss are not occlusion culled",
                           settings.GetInstanceID(), what, index, index, size, count, what);
    return false;
}

namespace
{
const OcclusionBakedData* MergeOcclusionStaticRenderers(dynamic_array<InstanceID>& table)
{
    table.clear();
    OcclusionCullingData* data = GetActiveOcclusionCullingData();
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (data == nullptr || occlusion == nullptr || occlusion->GetStaticObjectCount == nullptr)
        return nullptr;
    const int32_t objectCount = occlusion->GetStaticObjectCount(data->GetRuntimeData());
    // Slots that no loaded scene fills keep instance ID 0.
    table.resize_initialized(static_cast<size_t>(data->GetStaticRendererCount()), 0);
    dynamic_array<OcclusionCullingSettings*> loaded(kMemTempAlloc);
    CollectLoadedOcclusionCullingSettings(loaded);
    for (OcclusionCullingSettings* settings : loaded)
    {
        // Offsets are valid only within the data that defines them, so scenes baked into other
        // data are passed over.
        if (settings->GetOcclusionCullingData() != data)
            continue;
        const OcclusionScene* entry = data->FindOcclusionScene(settings->GetSceneGUID());
        if (entry == nullptr ||
            !IsOcclusionSceneRangeUsable(*settings, entry->indexRenderers, entry->sizeRenderers, objectCount, "renderer"))
            continue;
        const dynamic_array<PPtr<Renderer>>& renderers = settings->GetStaticRenderers();
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            // With indexRenderers 100, renderer 3 of the list goes to slot 103. The table is sized
            // by the static renderer count, not by the object count checked above, hence the
            // separate bounds test.
            const int64_t slot = static_cast<int64_t>(entry->indexRenderers) + static_cast<int64_t>(i);
            if (slot < static_cast<int64_t>(table.size()))
                table[static_cast<size_t>(slot)] = renderers[i].GetInstanceID();
        }
    }
    return data->GetRuntimeData();
}

const OcclusionSceneSource kOcclusionSceneSource = {&MergeOcclusionStaticRenderers};
} // namespace

void InstallOcclusionSceneSource() { SetOcclusionSceneSource(&kOcclusionSceneSource); }

void RemoveOcclusionSceneSource()
{
    // Clears the source only if it is still this one, so a source installed by someone else stays.
    if (GetOcclusionSceneSource() == &kOcclusionSceneSource)
        SetOcclusionSceneSource(nullptr);
}
} // namespace morix
