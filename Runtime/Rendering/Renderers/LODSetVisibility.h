#pragma once
// One camera's LOD decisions for one LOD registry: per LOD group (indexed by the group's
// index in the registry) the mask of active LOD levels and the cross-fade value. All zero for
// an empty registry slot. The arrays stay valid until the registry adds or removes a group or
// drops the camera's state; culling jobs read them without locks.

#include <cstddef>
#include <cstdint>

namespace morix
{
struct LODSetVisibility
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    size_t count = 0;
};

// What render-node building reads of one cull's LOD decisions: the cull's sets, indexed by a
// scene node's LOD set index.
struct SceneLODState
{
    const LODSetVisibility* sets = nullptr;
    int32_t setCount = 0;
};

// The fade a renderer of LOD mask rendererMask draws with, for its group's active mask and
// fade: negative for a percentage fade, 0 when it does not fade.
float CalculateLODFade(uint8_t rendererMask, uint8_t activeMask, float groupFade);
} // namespace morix
