#pragma once
// The projectors whose nodes follow the renderer nodes of a queue built with
// kRenderNodeQueueProjectors, in ascending render queue: the camera manager's projector map,
// through the record the projectors (on a floor above) install at the rendering layer's
// start-up and remove at its clean-up. A test puts fake projectors in its place. Without the
// record, or a member, a queue has no projector nodes.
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
const ProjectorNodeHooks* GetProjectorNodeHooks();
int32_t GetProjectorNodeSourceCount();
bool AddProjectorRenderNode(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor);
} // namespace morix
