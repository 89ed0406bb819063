#pragma once
// Every render node lit per object gets the visible lights that affect it, most important
// first. The lists of one cull sit in one flat entry array; offsets[i] holds node i's first
// entry in bits 0-30 and, in bit 31, whether off-screen lights were added to it; the last
// offset is the total entry count. The forward loop takes the first entries as pixel lights.
//
// Threads: scheduled on the main thread; built in jobs that write only their own arrays and
// combined by one job; readers wait on the fence.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"

namespace morix
{
class RenderNodeQueue;
struct LightRenderData;
struct RenderNode;
struct VisibleLight;
struct VisibleLightList;

constexpr uint32_t kRendererLightListOffScreenBit = 0x80000000u;
constexpr uint32_t kRendererLightListOffsetMask = 0x7FFFFFFFu;

struct RendererLightEntry
{
    int32_t lightIndex = 0;
    float score = 0.0f;
};

struct RendererLightLists
{
    explicit RendererLightLists(MemoryLabel label) : entries(label), offsets(label) {}
    RendererLightLists(const RendererLightLists&) = delete;
    RendererLightLists& operator=(const RendererLightLists&) = delete;

    // Node i's entries, after the fence; empty without lists.
    const RendererLightEntry* GetNodeLights(int32_t node, int32_t& count) const;

    JobGroupHandle fence;
    dynamic_array<RendererLightEntry> entries;
    dynamic_array<uint32_t> offsets;
};

// Nothing when there are no nodes or no lights; else the lists' jobs, whose fence goes into
// the lists. Queue and lights must not change until the fence is done.
void ScheduleRendererLightLists(CameraRenderingPath renderingPath, const RenderNodeQueue& queue, const VisibleLightList& lights,
                                RendererLightLists& out);

// Whether the node needs a list on this rendering path (below 2 every node does; the deferred
// paths only for what they cannot light themselves).
bool RenderNodeNeedsLightList(CameraRenderingPath renderingPath, const RenderNode& node, const VisibleLightList& lights, int32_t maxRenderTargets);
// The score that orders a node's lights: the directional luminance (×16 with shadows), or
// the attenuated luminance at the node's centre, plus ±1000 for important and not important.
float ScoreLightForNode(const VisibleLight& light, const AABB& nodeBounds);
// Appends the node's lights, unsorted; true when an off-screen light was added.
bool CollectNodeLights(const RenderNode& node, const VisibleLightList& lights, dynamic_array<RendererLightEntry>& out);
// True when the node's local bounds lie outside the spot light's cone frustum.
bool IsSpotLightOutsideNode(const LightRenderData& light, const AABB& localBounds, const Matrix4x4f& worldMatrix);
} // namespace morix
