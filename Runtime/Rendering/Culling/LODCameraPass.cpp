/*
 * Collects the LOD registries a camera draws, indexed by LOD set, and turns their per-group
 * answers into arrays that the node cull can read. FillLODGroupRegistries builds the pointer table
 * for both the cull preparation and the camera clean-up. PrepareCameraLODs goes through that table
 * in steps: it asks and counts, copies the masks and fades into the cull results, then prunes, and
 * finally publishes pointers to the copies. Those pointers lead into arrays owned by the
 * CullResults, so resizing the arrays later would leave the cull parameters dangling.
 */
#include "Runtime/Rendering/Culling/LODCameraPass.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"

namespace morix
{
namespace
{
// An empty index pool still counts as one set, because FillLODGroupRegistries writes entry 0
// without checking the count.
size_t LODRegistryCount()
{
    const uint32_t poolSize = GetLODSetIndexPoolSize();
    return poolSize > 0 ? poolSize : 1;
}

// The count entries GatherLODGroupRegistries makes.
void FillLODGroupRegistries(const CameraCullData& cullData, LODGroupRegistry** out, size_t count, bool mainOnly)
{
    std::fill(out, out + count, nullptr);
    out[0] = GetLODGroupRegistry();
    // The terrains' tree renderers put their registries at their own set indices.
    const TerrainModuleInterface* terrain = mainOnly ? nullptr : GetTerrainInterface();
    if (terrain != nullptr && terrain->RegisterTreeLODGroupManagers != nullptr)
        terrain->RegisterTreeLODGroupManagers(cullData.cameraInstanceID, out, count);
}
} // namespace

void GatherLODGroupRegistries(const CameraCullData& cullData, dynamic_array<LODGroupRegistry*>& out, bool mainOnly)
{
    out.resize_initialized(LODRegistryCount(), nullptr);
    FillLODGroupRegistries(cullData, out.data(), out.size(), mainOnly);
}

void PrepareCameraLODs(const CameraCullData& cullData, CullResults& results)
{
    UpdateChangedLODGroups();
    // A camera draws a few LOD sets at most: their registries and answers stay on the stack,
    // where every camera of every frame would otherwise allocate and free them.
    constexpr size_t kInlineSets = 8;
    const size_t count = LODRegistryCount();
    LODGroupRegistry* inlineRegistries[kInlineSets];
    LODSetVisibility inlineLive[kInlineSets];
    dynamic_array<LODGroupRegistry*> heapRegistries(kMemTempAlloc);
    dynamic_array<LODSetVisibility> heapLive(kMemTempAlloc);
    LODGroupRegistry** registries = inlineRegistries;
    LODSetVisibility* live = inlineLive;
    if (count > kInlineSets)
    {
        heapRegistries.resize_initialized(count, nullptr);
        heapLive.resize_initialized(count, LODSetVisibility{});
        registries = heapRegistries.data();
        live = heapLive.data();
    }
    else
        std::fill(live, live + count, LODSetVisibility{});
    FillLODGroupRegistries(cullData, registries, count, cullData.mainOnly);
    const TimeManager* time = TimeManagerInstance();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;

    // The first walk asks and adds up the group counts, since the copy arrays need their final
    // size before pointers into them are handed out; growing them in between could move them.
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (registries[i] == nullptr)
            continue;
        registries[i]->GetLODVisibility(live[i], cullData.cameraInstanceID, results.parameters.lodParameters, deltaTime);
        total += live[i].count;
    }
    // Copies taken before pruning can touch any state, 5 bytes per group.
    results.lodMaskCopies.resize_uninitialized(total);
    results.lodFadeCopies.resize_uninitialized(total);
    results.lodVisibility.resize_initialized(count, LODSetVisibility{});
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (registries[i] == nullptr || live[i].count == 0)
        {
            results.lodVisibility[i] = LODSetVisibility{};
            continue;
        }
        // Masks take one byte per group, so the count is also the byte size. With sets of 3, 0 and
        // 2 groups the total is 5: set 0 starts at offset 0, set 1 gets an empty entry and set 2
        // starts at offset 3.
        std::memcpy(results.lodMaskCopies.data() + offset, live[i].masks, live[i].count);
        std::memcpy(results.lodFadeCopies.data() + offset, live[i].fades, live[i].count * sizeof(float));
        results.lodVisibility[i] =
            LODSetVisibility{results.lodMaskCopies.data() + offset, results.lodFadeCopies.data() + offset, live[i].count};
        offset += live[i].count;
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (registries[i] != nullptr)
            registries[i]->PruneStaleCameras();
    }
    results.parameters.lodVisibility = results.lodVisibility.data();
    results.parameters.lodSetCount = static_cast<int32_t>(results.lodVisibility.size());
}

void RemoveCameraFromLODRegistries(InstanceID cameraInstanceID)
{
    // The camera's ID is the one field filled in here, so registering the terrain registries for a
    // clean-up must get by with that.
    CameraCullData cullData;
    cullData.cameraInstanceID = cameraInstanceID;
    dynamic_array<LODGroupRegistry*> registries(kMemTempAlloc);
    GatherLODGroupRegistries(cullData, registries, false);
    for (LODGroupRegistry* registry : registries)
    {
        if (registry != nullptr)
            registry->RemoveCamera(cameraInstanceID);
    }
}
} // namespace morix
