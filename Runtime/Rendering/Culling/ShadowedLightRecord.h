#pragma once
// One visible shadow-casting light of a cull: its index among the visible lights, the box of
// the visible receivers it shadows (made empty: minimum +infinity, maximum -infinity), its
// casters per node source with their bounds, the fence of its caster culling, its own copy of
// the camera's culling parameters and its occlusion culler (or null).
//
// Threads: made on the main thread by the light stage; filled by the light's caster jobs
// (ordered by its fence); freed with the cull results.

#include <cstdint>
#include <limits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"

namespace morix
{
struct ShadowCasterCuller;

constexpr MinMaxAABB MakeEmptyMinMaxAABB()
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
}

struct ShadowedLightRecord
{
    int32_t lightIndex = -1;
    MinMaxAABB receiverBounds = MakeEmptyMinMaxAABB();
    VisibleIndexList casterLists[kNodeSourceCount];
    MinMaxAABB casterBounds = MakeEmptyMinMaxAABB();
    JobGroupHandle fence;
    NodeCullParameters lightParameters;
    ShadowCasterCuller* culler = nullptr;
};

struct VisibleLightList;
// For each visible light first..end-1 in order: a visible light whose shadows fall in view
// and whose shadow type is not 0 gets the next record (its index becomes the record count
// before the append); every other light gets -1.
void CreateShadowedLightRecords(VisibleLightList& lights, dynamic_array<ShadowedLightRecord>& records, int32_t first, int32_t end);
} // namespace morix
