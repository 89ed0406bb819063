#pragma once
// The occlusion culling interface over the project's occlusion runtime: the record the
// occlusion module publishes, and the engine-side forms of the runtime's objects.
//
// Baked data (Occlusion/OcclusionBakedData.h) is reference counted (RetainOcclusionData and
// ReleaseOcclusionData of the interface's header).

#include <cstdint>

#include "Runtime/Rendering/Occlusion/OcclusionBakedData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingInterface.h"

namespace occlusion
{
struct Data;
struct DepthBuffer;
struct ShadowCuller;
} // namespace occlusion

namespace morix
{
struct OcclusionBuffer
{
    occlusion::DepthBuffer* depth = nullptr;
};

class OcclusionVisibility
{
public:
    const OcclusionBakedData* data = nullptr;
    int32_t* objects = nullptr;
    int32_t objectCount = 0;
    int32_t objectCapacity = 0;
    int32_t* clusters = nullptr;
    int32_t clusterCount = 0;
    int32_t clusterCapacity = 0;
    OcclusionBuffer buffer;
};

struct ShadowCasterCuller
{
    occlusion::ShadowCuller* culler = nullptr;
    const OcclusionBakedData* data = nullptr;
};

// Filled with this runtime's operations.
void FillOcclusionCullingInterface(OcclusionCullingInterface& record);
} // namespace morix
