#include "Runtime/Rendering/Culling/LODCameraPass.h"

#include <cstring>

#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"

namespace morix
{
void GatherLODGroupRegistries(const CameraCullData& cullData, dynamic_array<LODGroupRegistry*>& out, bool mainOnly)
{
    // No terrain module registers its tree registries in this build: entry 0 alone is filled.
    (void)cullData;
    (void)mainOnly;
    const uint32_t poolSize = GetLODSetIndexPoolSize();
    out.resize_initialized(poolSize > 0 ? poolSize : 1, nullptr);
    for (LODGroupRegistry*& entry : out)
        entry = nullptr;
    out[0] = GetLODGroupRegistry();
}

void PrepareCameraLODs(const CameraCullData& cullData, CullResults& results)
{
    UpdateChangedLODGroups();
    dynamic_array<LODGroupRegistry*> registries(kMemTempAlloc);
    GatherLODGroupRegistries(cullData, registries, cullData.mainOnly);
    const TimeManager* time = TimeManagerInstance();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;

    dynamic_array<LODSetVisibility> live(kMemTempAlloc);
    live.resize_initialized(registries.size(), LODSetVisibility{});
    size_t total = 0;
    for (size_t i = 0; i < registries.size(); ++i)
    {
        if (registries[i] == nullptr)
            continue;
        registries[i]->GetLODVisibility(live[i], cullData.cameraInstanceID, results.parameters.lodParameters, deltaTime);
        total += live[i].count;
    }
    // Copies taken before pruning can touch any state, 5 bytes per group.
    results.lodMaskCopies.resize_uninitialized(total);
    results.lodFadeCopies.resize_uninitialized(total);
    results.lodVisibility.resize_initialized(registries.size(), LODSetVisibility{});
    size_t offset = 0;
    for (size_t i = 0; i < registries.size(); ++i)
    {
        if (registries[i] == nullptr || live[i].count == 0)
        {
            results.lodVisibility[i] = LODSetVisibility{};
            continue;
        }
        std::memcpy(results.lodMaskCopies.data() + offset, live[i].masks, live[i].count);
        std::memcpy(results.lodFadeCopies.data() + offset, live[i].fades, live[i].count * sizeof(float));
        results.lodVisibility[i] =
            LODSetVisibility{results.lodMaskCopies.data() + offset, results.lodFadeCopies.data() + offset, live[i].count};
        offset += live[i].count;
    }
    for (LODGroupRegistry* registry : registries)
    {
        if (registry != nullptr)
            registry->PruneStaleCameras();
    }
    results.parameters.lodVisibility = results.lodVisibility.data();
    results.parameters.lodSetCount = static_cast<int32_t>(results.lodVisibility.size());
}

void RemoveCameraFromLODRegistries(InstanceID cameraInstanceID)
{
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
