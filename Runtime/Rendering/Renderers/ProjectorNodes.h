#pragma once
// The projectors whose nodes follow the renderer nodes of a queue built with
// kRenderNodeQueueProjectors, in ascending render queue. The projector module installs its
// record at start-up; without one there are no projectors.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class RenderNodeQueue;
struct PageAllocationCursor;

struct ProjectorNodeHooks
{
    int32_t (*getCount)() = nullptr;
    // Writes node nodeIndex for projector i; false when it declines.
    bool (*addRenderNode)(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor) = nullptr;
};

// The record must stay valid until replaced; null removes it.
void SetProjectorNodeHooks(const ProjectorNodeHooks* hooks);
int32_t GetProjectorNodeSourceCount();
bool AddProjectorRenderNode(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor);
} // namespace morix
