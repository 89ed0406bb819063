#pragma once
// The render nodes of sprite masks (renderer type 10): the job pass defers every mask with a
// sprite; the main pass prepares the sprite and builds two nodes a mask (the back one
// incrementing the stencil, the front one decrementing it), growing the queue by one node for
// the second. Mask nodes have no batch callback: each draws alone with its stencil state.
//
// Threads: builders on the main thread (the job pass only defers); draws and clean-up on the
// thread that renders.

#include <cstdint>

namespace morix
{
class MeshBuffers;
class RenderNodeQueue;
class Renderer;
class Sprite;
struct DeviceStencilState;
struct MeshSharedData;
struct PageAllocationCursor;
struct RenderNode;
struct RenderNodeBuildContext;

struct SpriteMaskNodeData
{
    MeshBuffers* buffers = nullptr;
    MeshSharedData* mesh = nullptr;
    const DeviceStencilState* stencil = nullptr;
    uint8_t increment = 0;
};

// What one node of a mask is made of, handed down by the component: the mask as a renderer,
// its sprite, the sorting entry and the stencil state of the node's entry.
struct SpriteMaskNodeSource
{
    Renderer& renderer;
    Sprite& sprite;
    uint64_t sortingEntry = 0;
    const DeviceStencilState* stencil = nullptr;
};

// The node of entry (0 back, 1 front) into node; false without page room for its record.
bool FillSpriteMaskNode(const SpriteMaskNodeSource& source, RenderNode& node, PageAllocationCursor& cursor, int32_t entry);
void DrawSpriteMaskNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void ReleaseSpriteMaskNode(RenderNodeQueue& queue, int32_t nodeIndex);
} // namespace morix
