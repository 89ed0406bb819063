#pragma once
// The draw callbacks of strip-geometry render nodes (line and trail renderers): their custom
// data is a StripGeometryRecord naming vertices the renderer already wrote, in world space, into
// a chunk of the device's dynamic geometry buffer this frame. The vertices are laid out as
// position, colour, texture coordinate 0 (24 bytes), or with normals and tangents as position,
// normal, colour, texture coordinate 0, tangent (52 bytes).
//
// Threads: the thread that renders, with that thread's device (CurrentGfxDevice).

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
class VertexLayout;

// Written by the renderer that fills the chunk.
struct StripGeometryRecord
{
    DynamicGeometryChunkHandle chunk;
    uint32_t firstDrawCount = 0;
    // Set when the vertices carry normals and tangents.
    uint8_t hasNormalsAndTangents = 0;
    uint32_t secondDrawCount = 0;
};

constexpr uint32_t kStripVertexChannels = 0x0D;
constexpr uint32_t kStripLitVertexChannels = 0x8F;
constexpr uint32_t kStripVertexStride = 24;
constexpr uint32_t kStripLitVertexStride = 52;

// The layout the record's vertices use (null before the layouts are made at start-up).
VertexLayout* GetStripGeometryLayout(bool hasNormalsAndTangents);
// The chunk range of the record drawn with the record's layout.
DynamicChunkRange MakeStripGeometryRange(const StripGeometryRecord& record, bool hasNormalsAndTangents);

// One node, identity world matrix, its property block when it has one.
void DrawStripGeometryNode(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex = 0);
// One chunk draw with one range per node, all with the first node's chunk and layout; each
// node's property block is set in turn, so the last one's is in effect for the draw.
void DrawStripGeometryNodes(const RenderNodeQueue& queue, const int32_t* nodeIndices, uint32_t count, uint32_t channelMask);
// The same as a node batch callback.
void DrawStripGeometryNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                                const RenderNodeBatchContext& context, uint32_t channelMask);
} // namespace morix
