#pragma once
// The projectors whose nodes follow the renderer nodes of a queue built with
// kRenderNodeQueueProjectors, in ascending render queue: the camera manager's projector map
// (GetRegisteredProjectorCount and AddRegisteredProjectorNode, defined with the projector).
// A test puts fake projectors in its place with SetProjectorNodeHooks.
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

// The record must stay valid until replaced; null brings the projector map back.
void SetProjectorNodeHooks(const ProjectorNodeHooks* hooks);
int32_t GetRegisteredProjectorCount();
bool AddRegisteredProjectorNode(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor);
int32_t GetProjectorNodeSourceCount();
bool AddProjectorRenderNode(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor& cursor);
} // namespace morix
