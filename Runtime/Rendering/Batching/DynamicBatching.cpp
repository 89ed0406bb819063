/*
 * Draws runs of render nodes that share a vertex layout by baking their meshes into shared dynamic
 * vertex and index memory in world space. The drawing thread walks the batch entries, collects the
 * nodes into chunks and the chunks into groups, and gives each group's job data to the device.
 * Each chunk is then combined without looking at the other chunks, because its base vertex and
 * record totals were fixed when the group was filled. Those totals and the combine step must agree
 * on the converted index count of each node, or output would land in the wrong place. Meshes are
 * retained before their pointers enter a chunk and released after the last group has been handed
 * over.
 */
#include "Runtime/Rendering/Batching/DynamicBatching.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/SingleBlockAllocation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"
#include "Runtime/Rendering/Batching/DynamicBatchJobData.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Mesh pointers kept on the stack; longer runs take a temporary block.
constexpr uint32_t kMeshPointersOnStack = 249;
// Divided by the worker count to get the indices that close a chunk: 4 workers give 8000 each, and
// from 8 workers on the floor of 4000 below applies.
constexpr uint32_t kChunkIndexBudget = 32000;
constexpr uint32_t kLeastChunkIndexBudget = 4000;

// The comparison is open-ended, so every kind numbered at or above kRendererIntermediate passes,
// including one added later.
bool IsMeshNodeKind(RendererType kind) { return kind == kRendererMesh || kind >= kRendererIntermediate; }

// The mesh must have at least one sub-mesh, because size() - 1 would wrap on an empty list;
// DrawableSubMesh tests that first. With three sub-meshes, index -1 gives the first and index 7
// gives the last.
const SubMesh& ClampedSubMesh(const MeshSharedData& mesh, int32_t index)
{
    const size_t last = mesh.subMeshes.size() - 1;
    return mesh.subMeshes[index < 0 ? 0 : std::min(static_cast<size_t>(index), last)];
}

// The node's indices after conversion (quads as two triangles each) and stitching.
uint32_t ConvertedIndexCount(const SubMesh& subMesh, MeshTopology topology, uint32_t groupVertices)
{
    // Dividing before multiplying drops an incomplete last quad: 10 indices are 2 whole quads and
    // become 12.
    if (topology == kMeshTopologyQuads)
        return subMesh.indexCount / 4 * 6;
    // An odd strip gets one more index so that the next strip starts at an even position and keeps
    // its winding, and every strip after the group's first vertices gets two to stitch it on. 5
    // indices count as 6 at the start of a group and as 8 later.
    if (topology == kMeshTopologyTriangleStrip)
        return subMesh.indexCount + (subMesh.indexCount % 2) + (groupVertices != 0 ? 2 : 0);
    return subMesh.indexCount;
}

// The sub-mesh's first index, or null when the index bytes do not hold the whole sub-mesh.
const uint16_t* SourceIndices(const MeshSharedData& mesh, const SubMesh& subMesh)
{
    // The sum is made in 64 bits so that a large offset or count cannot wrap past the test. With
    // firstByte 10 and 6 indices the buffer needs at least 22 bytes. An empty sub-mesh may also
    // give null here, which DrawableSubMesh tells apart by its index count.
    const uint64_t bytes = mesh.indexBuffer.size();
    if (bytes == 0 || subMesh.firstByte >= bytes || uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount > bytes)
        return nullptr;
    return reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data() + subMesh.firstByte);
}

// Whether the sub-mesh's vertices lie inside the vertex data of every stream.
bool VerticesInside(const VertexData& vertices, const SubMesh& subMesh)
{
    // The end is counted from the start of the mesh's vertices, not of the sub-mesh: firstVertex
    // 40 with 60 vertices needs 100 whole strides in every stream in use.
    const uint64_t end = uint64_t(subMesh.firstVertex) + subMesh.vertexCount;
    if (end > vertices.GetVertexCount() || vertices.GetDataPtr() == nullptr)
        return false;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A stream without channels is skipped, since its offset and stride describe nothing that
        // will be read.
        const StreamInfo& stream = vertices.GetStream(s);
        if (stream.channelMask != 0 && stream.offset + end * stream.stride > vertices.GetDataSize())
            return false;
    }
    return true;
}

// Copies the layout but only points at the vertex bytes, so the mesh has to stay retained for as
// long as a combine job may read the chunk.
void CopyVertexDescription(const VertexData& vertices, BatchMeshVertexDescription& out)
{
    out.channels = vertices.GetChannels();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        out.streams[s] = vertices.GetStream(s);
    out.data = vertices.GetDataPtr();
    // Clamped rather than truncated, so that a size above 32 bits does not turn into a small one.
    out.dataSize = static_cast<uint32_t>(std::min<uint64_t>(vertices.GetDataSize(), UINT32_MAX));
    out.vertexCount = vertices.GetVertexCount();
}

// The totals are what the combine job will write: vertices as they are, indices after conversion
// and stitching.
void CloseChunk(DynamicBatchJobData& data, uint32_t chunk, uint32_t vertices, uint32_t indices, uint32_t stride)
{
    DynamicGeometryJobRecord& record = data.records[chunk];
    // AllocateDynamicBatchJobData runs no constructor on the records, so this assignment is what
    // gives all the fields defined values before the device sees them.
    record = DynamicGeometryJobRecord();
    record.vertexCount = vertices;
    record.indexCount = indices;
    record.vertexStride = stride;
    record.indexStride = 2;
}

// The kernel's input for one node: the colour/texture-coordinate run of the batch mask.
struct ChannelRun
{
    const uint8_t* source = nullptr;
    int stream = 0;
    uint32_t stride = 0;
    uint32_t bytes = 0;
};

// Only the first selected channel sets the address, stream and stride; later ones just add their
// size. They must therefore follow it without a gap in the same stream: a 4-byte colour followed
// by an 8-byte texcoord0 gives a run of 12 bytes. With no such channel in the mask, source stays
// null and bytes 0.
ChannelRun FindChannelRun(const BatchMeshVertexDescription& source, uint32_t channelMask, uint32_t firstVertex)
{
    ChannelRun run;
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = source.channels[channel];
        if (run.source == nullptr)
        {
            // The remainder keeps the stream number inside the streams array.
            run.stream = info.stream % kMaxVertexStreams;
            const StreamInfo& stream = source.streams[run.stream];
            run.stride = stream.stride;
            run.source = source.data + size_t(stream.stride) * firstVertex + stream.offset + info.offset;
        }
        run.bytes += GetChannelElementSize(info);
    }
    return run;
}

// Writes the node's vertices at destination in the packed layout.
void WriteNodeVertices(uint8_t* destination, const DynamicBatchChunk& chunk, uint32_t node, const DynamicBatchPacking& packing,
                       uint8_t* scratch)
{
    const BatchMeshVertexDescription& source = chunk.sources[node];
    const uint32_t first = chunk.firstVertices[node];
    const uint32_t count = chunk.vertexCounts[node];
    const uint32_t mask = chunk.channelMask;
    // The fill flags are the batch transform's bits.
    const BatchVertexFlags transform = static_cast<BatchVertexFlags>(chunk.fillFlags[node]);
    // The kernel writes in its own channel order. When that is already the packed order it can
    // write straight to the destination; otherwise it writes to scratch, and the loop at the end
    // moves each channel to its place.
    uint8_t* out = packing.direct ? destination : scratch;
    const ChannelRun run = FindChannelRun(source, mask, first);

    // Everything in stream 0: the shared batch copy (it checks the source's range itself).
    const bool runInStreamZero = run.source == nullptr || run.stream == 0;
    bool written = false;
    // The copy description is given no stream offset, only the start of the data, so a stream 0
    // that begins further in has to take the other branch, which adds the offset itself.
    if (runInStreamZero && source.streams[0].offset == 0)
    {
        DynamicBatchVertexSource copy;
        copy.vertices = source.data;
        copy.stride = source.streams[0].stride;
        copy.channelMask = mask;
        // The count of the whole mesh, because first and count are positions within all of its
        // vertices.
        copy.vertexCount = source.vertexCount;
        copy.streamCount = 1;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            copy.channelOffsets[c] = source.channels[c].offset;
            copy.channelFormats[c] = source.channels[c].format;
            copy.channelDimensions[c] = source.channels[c].dimension;
            copy.channelStreams[c] = source.channels[c].stream;
        }
        // A returned pointer equal to out means that nothing was written, which leads to the zero
        // fill below.
        written = CopyBatchVertices(out, chunk.matrices[node], copy, first, count, mask, transform, 0xFFFFFFFFu) != out;
    }
    else
    {
        // This path serves a run in another stream or a stream 0 with an offset. The position is
        // read at the very start of each stream 0 vertex, and normal and tangent are read with the
        // same stride, so they must lie in that stream too; -1 marks one the batch lacks. The
        // range is not tested here but by VerticesInside, before the node enters the chunk.
        const uint32_t stride = source.streams[0].stride;
        const uint8_t* positions = source.data + source.streams[0].offset + size_t(stride) * first;
        const int normalOffset = (mask & kShaderChannelMaskNormal) ? source.channels[kShaderChannelNormal].offset : -1;
        const int tangentOffset = (mask & kShaderChannelMaskTangent) ? source.channels[kShaderChannelTangent].offset : -1;
        TransformVerticesForBatch(out, chunk.matrices[node], count, positions, normalOffset, tangentOffset, stride, run.source, run.stride,
                                  run.bytes, transform, 0xFFFFFFFFu);
        written = true;
    }
    if (!written)
    {
        // A source the copy refuses leaves defined bytes, not the buffer's old contents.
        std::memset(destination, 0, size_t(count) * packing.packedStride);
        return;
    }
    if (packing.direct)
        return;
    // Moves each vertex from kernel order to packed order, channel by channel. Channels the kernel
    // has no output for become zero, so no old buffer contents show through.
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* from = scratch + size_t(v) * packing.kernelStride;
        uint8_t* to = destination + size_t(v) * packing.packedStride;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const ChannelInfo& info = packing.packed[c];
            if (!info.IsValid())
                continue;
            const uint32_t size = GetChannelElementSize(info);
            if (packing.kernelOffsets[c] >= 0)
                std::memcpy(to + info.offset, from + packing.kernelOffsets[c], size);
            else
                std::memset(to + info.offset, 0, size);
        }
    }
}
} // namespace

// Works out two layouts for the same vertex: the merged one the vertex declaration is made from,
// and the one the kernel produces. Both depend only on the masks and formats, so one result serves
// all groups of a batch.
DynamicBatchPacking MakeDynamicBatchPacking(uint32_t batchChannelMask, const ChannelFormats& formats, uint32_t missingChannelMask)
{
    DynamicBatchPacking packing;
    ChannelLayout::Assign(packing.packed, ChannelLayout{});
    packing.packedStride = BuildMergedChannelLayout(static_cast<int32_t>(batchChannelMask), formats,
                                                    static_cast<int32_t>(missingChannelMask & ~batchChannelMask), DefaultChannelFormats,
                                                    packing.packed);
    // The kernel's order: position, normal, default colour, the copied run, default texcoord0,
    // tangent.
    int16_t offset = 0;
    // -1 has to be set before any placing, since 0 is a real offset, that of the position.
    for (int16_t& o : packing.kernelOffsets)
        o = -1;
    // Channels are laid end to end, so the order of the calls below is the layout itself and must
    // follow the kernel's writing order. With position, normal and an 8-byte texcoord0 in the
    // batch and colour missing, position is at 0, normal at 12, colour at 24, texcoord0 at 28, and
    // the stride is 36.
    const auto place = [&](int channel, uint32_t bytes) {
        packing.kernelOffsets[channel] = offset;
        offset = static_cast<int16_t>(offset + bytes);
    };
    place(kShaderChannelVertex, 12);
    // Normal and tangent take the same place whether they come from the mesh or are filled in,
    // unlike colour and texcoord0, whose defaults sit outside the copied run.
    if ((batchChannelMask | missingChannelMask) & kShaderChannelMaskNormal)
        place(kShaderChannelNormal, 12);
    if ((missingChannelMask & kShaderChannelMaskColor) && !(batchChannelMask & kShaderChannelMaskColor))
        place(kShaderChannelColor, 4);
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
        if (batchChannelMask & (1u << channel))
            place(channel, GetChannelElementSize(formats[channel].format, formats[channel].dimension));
    if ((missingChannelMask & kShaderChannelMaskTexCoord0) && !(batchChannelMask & kShaderChannelMaskTexCoord0))
        place(kShaderChannelTexCoord0, 8);
    if ((batchChannelMask | missingChannelMask) & kShaderChannelMaskTangent)
        place(kShaderChannelTangent, 16);
    packing.kernelStride = static_cast<uint32_t>(offset);
    // Equal strides alone are not enough, since two channels may have swapped places. A packed
    // channel without kernel output has offset -1, which matches no real offset and so forces the
    // repacking that zeroes it.
    packing.direct = packing.kernelStride == packing.packedStride;
    for (int c = 0; c < kShaderChannelCount && packing.direct; ++c)
        if (packing.packed[c].IsValid() && packing.kernelOffsets[c] != packing.packed[c].offset)
            packing.direct = false;
    return packing;
}

// The three reservations name the local pointers that are to receive the parts, and a single
// allocation then serves them all. The header is reserved first because FreeDynamicBatchJobData
// frees the block by the header's address.
DynamicBatchJobData* AllocateDynamicBatchJobData(uint32_t chunkCapacity)
{
    SingleBlockMember members[3];
    SingleBlockAllocation layout(members, 3);
    DynamicBatchJobData* data = nullptr;
    DynamicGeometryJobRecord* records = nullptr;
    DynamicBatchChunk* chunks = nullptr;
    bool laidOut = layout.Reserve(reinterpret_cast<uintptr_t>(&data), -1, 1, sizeof(DynamicBatchJobData), alignof(DynamicBatchJobData)) == 0;
    laidOut = laidOut && layout.Reserve(reinterpret_cast<uintptr_t>(&records), -1, chunkCapacity, sizeof(DynamicGeometryJobRecord),
                                        std::max<size_t>(8, alignof(DynamicGeometryJobRecord))) >= 0;
    laidOut = laidOut && layout.Reserve(reinterpret_cast<uintptr_t>(&chunks), -1, chunkCapacity, sizeof(DynamicBatchChunk),
                                        std::max<size_t>(8, alignof(DynamicBatchChunk))) >= 0;
    if (!laidOut || layout.Allocate(kMemTempJobAlloc) == nullptr)
        return nullptr;
    // Only the header is constructed. Records and chunks stay raw until FillDynamicBatchGroup
    // opens a chunk and CloseChunk resets its record, so nothing may read an entry beyond the
    // group's closed chunks.
    data = new (data) DynamicBatchJobData();
    data->records = records;
    data->chunks = chunks;
    data->capacity = chunkCapacity;
    return data;
}

// Reached either as the last step of a group's jobs or directly for a group that was never
// scheduled, but not both for one block. The destructor is called by hand because the header was
// built with placement new.
void FreeDynamicBatchJobData(void* jobData)
{
    if (jobData == nullptr)
        return;
    DynamicBatchJobData* data = static_cast<DynamicBatchJobData*>(static_cast<DynamicGeometryJobData*>(jobData));
    data->~DynamicBatchJobData();
    MORIX_FREE(kMemTempJobAlloc, data);
}

// Reads the shared block and writes only where its own record points. Nodes are written in slot
// order, with vertices, indices and base all moving on by what the node took.
void CombineDynamicBatchChunk(void* jobData, uint32_t chunkIndex)
{
    const DynamicBatchJobData& data = *static_cast<const DynamicBatchJobData*>(static_cast<const DynamicGeometryJobData*>(jobData));
    const DynamicGeometryJobRecord& record = data.records[chunkIndex];
    const DynamicBatchChunk& chunk = data.chunks[chunkIndex];
    if (record.vertexData == nullptr || record.indexData == nullptr || chunk.nodeCount == 0)
        return;
    const uint32_t nodeCount = std::min(chunk.nodeCount, kDynamicBatchChunkNodes);
    const bool quads = chunk.topology == kMeshTopologyQuads;
    const bool strip = chunk.topology == kMeshTopologyTriangleStrip;
    const DynamicBatchPacking& packing = data.packing;

    // One conversion buffer for the chunk's quads and one for repacked vertices, each at the size
    // of the chunk's largest node.
    uint32_t largestQuadIndices = 0;
    // Nodes are handled one after another, so a buffer sized for the largest of them can be used
    // again for each.
    uint32_t largestVertices = 0;
    for (uint32_t k = 0; k < nodeCount; ++k)
    {
        if (quads)
            largestQuadIndices = std::max(largestQuadIndices, chunk.indexCounts[k] / 4 * 6);
        largestVertices = std::max(largestVertices, chunk.vertexCounts[k]);
    }
    uint16_t* converted = nullptr;
    if (largestQuadIndices != 0)
    {
        converted = static_cast<uint16_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, size_t(largestQuadIndices) * 2, 2));
        if (converted == nullptr)
            return;
    }
    uint8_t* scratch = nullptr;
    if (!packing.direct && largestVertices != 0)
    {
        scratch = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, size_t(largestVertices) * packing.kernelStride, 16));
        if (scratch == nullptr)
        {
            MORIX_FREE(kMemTempAlloc, converted);
            return;
        }
    }

    uint8_t* vertices = static_cast<uint8_t*>(record.vertexData);
    uint16_t* indices = static_cast<uint16_t*>(record.indexData);
    // The base is relative to the group, not the chunk. If chunk.baseVertex is 100 and the first
    // two nodes have 24 and 36 vertices, the nodes begin at 100, 124 and 160. A node's vertex
    // firstVertices[k] lands at base, so source index 10 with first vertex 8 has to become 126 for
    // the second node.
    uint32_t base = chunk.baseVertex;
    for (uint32_t k = 0; k < nodeCount; ++k)
    {
        uint32_t written = 0;
        const uint32_t count = chunk.indexCounts[k];
        if (quads)
        {
            // Corners 0 1 2 3 become triangles 0 1 2 and 0 2 3, which keeps the winding. One to
            // three leftover indices are ignored, as in ConvertedIndexCount.
            const uint32_t quadCount = count / 4;
            const uint16_t* from = chunk.indices[k];
            for (uint32_t q = 0; q < quadCount; ++q)
            {
                const uint16_t* corner = from + q * 4;
                uint16_t* to = converted + q * 6;
                to[0] = corner[0];
                to[1] = corner[1];
                to[2] = corner[2];
                to[3] = corner[0];
                to[4] = corner[2];
                to[5] = corner[3];
            }
            // Without a whole quad there is nothing to copy, and converted may be null if no node
            // of the chunk has one.
            if (quadCount != 0)
                written = CopyIndicesWithOffset(indices, converted, 0, quadCount * 6, chunk.firstVertices[k], base, false);
        }
        else if (count != 0)
            written = CopyIndicesWithOffset(indices, chunk.indices[k], 0, count, chunk.firstVertices[k], base, strip);

        // A copy refused for its range leaves degenerate triangles on the chunk's first vertex rather
        // than unwritten memory.
        const uint32_t expected = quads ? count / 4 * 6 : count + (strip ? (count % 2) + (base != 0 && count != 0 ? 2 : 0) : 0);
        // The expected count repeats the ConvertedIndexCount rule, with base in place of the
        // group's vertices. 5 strip indices at base 24 make 5 + 1 + 2 = 8, so the next node starts
        // where the group's totals assume, even after a short copy.
        for (uint32_t x = written; x < expected; ++x)
            indices[x] = static_cast<uint16_t>(chunk.baseVertex);
        written = std::max(written, expected);

        WriteNodeVertices(vertices, chunk, k, packing, scratch);
        base += chunk.vertexCounts[k];
        vertices += size_t(chunk.vertexStride) * chunk.vertexCounts[k];
        indices += written;
    }
    MORIX_FREE(kMemTempAlloc, scratch);
    MORIX_FREE(kMemTempAlloc, converted);
}

namespace
{
// The fills a node's combined vertices take for the shader's channels the batch lacks.
DynamicBatchFillFlags MissingChannelFillFlags(uint32_t missing)
{
    // Only these four channels have a default in the kernel. Any other missing one gets no flag
    // here and no kernel offset in MakeDynamicBatchPacking, and is zeroed while repacking.
    DynamicBatchFillFlags fill{};
    if (missing & kShaderChannelMaskNormal)
        fill |= kDynamicBatchFillNormal;
    if (missing & kShaderChannelMaskColor)
        fill |= kDynamicBatchFillColor;
    if (missing & kShaderChannelMaskTexCoord0)
        fill |= kDynamicBatchFillTexCoord0;
    if (missing & kShaderChannelMaskTangent)
        fill |= kDynamicBatchFillTangent;
    return fill;
}

// The sub-mesh a mesh node draws into the batch, with its readable indices; null for a node
// that is left out (no mesh node, no mesh data, indices that cannot be read, vertices outside
// the data, or a strip without indices).
const SubMesh* DrawableSubMesh(const RenderNode& node, const MeshSharedData* mesh, int32_t subMeshIndex, MeshTopology topology,
                               const uint16_t*& sourceIndices)
{
    // The test for an empty sub-mesh list has to precede ClampedSubMesh, which relies on it.
    if (!IsMeshNodeKind(static_cast<RendererType>(node.renderData.GetRendererType())) || mesh == nullptr || mesh->subMeshes.empty())
        return nullptr;
    const SubMesh* subMesh = &ClampedSubMesh(*mesh, subMeshIndex);
    sourceIndices = SourceIndices(*mesh, *subMesh);
    // Indices that cannot be read, or vertices outside the data, make the node one to leave out
    // like a node without mesh data.
    if ((sourceIndices == nullptr && subMesh->indexCount != 0) || !VerticesInside(mesh->vertexData, *subMesh))
        return nullptr;
    // A strip without indices draws nothing, and a later strip would stitch onto an index it
    // never wrote.
    if (topology == kMeshTopologyTriangleStrip && subMesh->indexCount == 0)
        return nullptr;
    // For topologies other than strips the sub-mesh may have no indices, with sourceIndices null;
    // its vertices are still written, and the combine step does not read the pointer when the
    // count is 0.
    return subMesh;
}

// The node as the chunk's next slot.
void AddNodeToChunk(DynamicBatchChunk& chunk, const RenderNode& node, const MeshSharedData& mesh, const SubMesh& subMesh,
                    const uint16_t* sourceIndices, DynamicBatchFillFlags fillFlags)
{
    // The chunk must have a free slot. FillDynamicBatchGroup ensures it by closing a chunk as soon
    // as it holds kDynamicBatchChunkNodes nodes.
    const uint32_t slot = chunk.nodeCount;
    chunk.fillFlags[slot] = fillFlags;
    CopyVertexDescription(mesh.vertexData, chunk.sources[slot]);
    chunk.matrices[slot] = node.renderData.worldMatrix;
    chunk.firstVertices[slot] = subMesh.firstVertex;
    chunk.vertexCounts[slot] = subMesh.vertexCount;
    chunk.indexCounts[slot] = subMesh.indexCount;
    chunk.indices[slot] = sourceIndices;
    chunk.nodeCount = slot + 1;
}

// What every group of one batch draws with.
struct DynamicBatchGroupDraw
{
    // The batch's first node, whose property block the draws take.
    const RenderNode* first;
    // Null when there is no format manager or it has no layout for the packed channels; it is
    // passed on to the draw as it is.
    VertexDeclaration* declaration;
    uint32_t shaderChannelMask;
    uint32_t batchChannelMask;
    uint32_t stride;
    MeshTopology topology;
};

// A group's chunks combined by the device's geometry jobs (which then own data) and drawn in
// world space with the first node's property block.
void DrawDynamicBatchGroup(GfxDevice& device, DynamicGeometryBuffer& buffer, DynamicBatchJobData* data, uint32_t chunkCount,
                           uint32_t groupVertices, uint32_t groupIndices, const DynamicBatchGroupDraw& draw)
{
    DynamicGeometryChunkHandle handle;
    // Quads were turned into triangles by the combine step, so the device must be told triangles;
    // other topologies keep their own.
    const GfxPrimitiveType bufferTopology =
        draw.topology == kMeshTopologyQuads ? kPrimitiveTriangles : static_cast<GfxPrimitiveType>(draw.topology);
    // From here the block belongs to the jobs.
    device.ScheduleDynamicGeometryJobs(&CombineDynamicBatchChunk, &FreeDynamicBatchJobData, nullptr, data, chunkCount, bufferTopology,
                                       handle);
    // Without a valid chunk there is nothing to draw, and data must not be freed here because it
    // was already handed over.
    if (!buffer.IsChunkValid(handle))
        return;
    if (draw.first != nullptr && draw.first->renderData.propertyBlock != nullptr)
        device.ApplyPropertyBlock(AsPropertyBlock(*draw.first->renderData.propertyBlock));
    // The node matrices were applied while combining, so any other world matrix would transform
    // the vertices a second time.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
    // One range covers all chunks of the group, which works because every index was rebased to the
    // group's first vertex; the 2 is the size of an index in bytes.
    const DynamicChunkRange range{draw.stride, 0, groupVertices, 2, 0, groupIndices};
    buffer.DrawChunk(handle, draw.shaderChannelMask, draw.batchChannelMask, draw.declaration, &range, 1);
}
// What filling a batch's groups reads.
struct DynamicBatchFillInputs
{
    const RenderNodeQueue& queue;
    const BatchEntry* entries;
    uint32_t count;
    uint32_t nodeCount;
    MeshTopology topology;
    DynamicBatchFillFlags baseFill;
    bool normalsThroughInverse;
    uint32_t batchChannelMask;
    uint32_t stride;
    uint32_t chunkBudget;
};

// The meshes a batch retains while its jobs read them, each once per run of equal meshes.
struct RetainedBatchMeshes
{
    // The array needs room for one pointer per batch entry, as neighbouring entries may all use
    // different meshes.
    MeshSharedData** meshes;
    uint32_t count = 0;
    const MeshSharedData* last = nullptr;
};

// A filled group: its closed chunks and its vertex and index totals.
struct DynamicBatchGroupFill
{
    uint32_t chunks = 0;
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

// The entries from i on, as many as the group takes (its chunk capacity and index and vertex
// limits, one chunk for strips), into the group's chunks; i moves past them. Entries that
// draw nothing are passed over.
DynamicBatchGroupFill FillDynamicBatchGroup(const DynamicBatchFillInputs& in, uint32_t capacity, uint32_t& i, DynamicBatchJobData& data,
                                            RetainedBatchMeshes& retained)
{
    // While a chunk is open, chunksBegun is chunksClosed + 1; otherwise the two are equal.
    // chunksClosed is therefore always the index of the open or next chunk, and stopping once
    // chunksBegun reaches capacity keeps it inside the array.
    bool chunkOpen = false;
    uint32_t chunksBegun = 0, chunksClosed = 0;
    uint32_t chunkVertices = 0, chunkIndices = 0;
    uint32_t groupVertices = 0, groupIndices = 0;
    bool stripSeen = false;
    while (i < in.count)
    {
        const BatchEntry& entry = in.entries[i];
        // An entry past the queue's nodes is left out like a node that is not a mesh node.
        const RenderNode& node = in.queue.GetNode(static_cast<int32_t>(entry.nodeIndex < in.nodeCount ? entry.nodeIndex : 0));
        const MeshDrawSource* source = static_cast<const MeshDrawSource*>(node.customData);
        MeshSharedData* mesh = source != nullptr ? source->sharedData : nullptr;
        const uint16_t* sourceIndices = nullptr;
        // For an entry past the queue's end, node 0 was fetched only to have a valid reference;
        // the null here keeps it from being drawn in the entry's place.
        const SubMesh* subMesh =
            entry.nodeIndex < in.nodeCount ? DrawableSubMesh(node, mesh, entry.subMeshIndex, in.topology, sourceIndices) : nullptr;
        if (subMesh == nullptr)
        {
            ++i;
            if (chunksBegun >= capacity)
                break;
            continue;
        }
        // Meshes in the order A A B A are retained three times and later released three times. An
        // entry that is retained here but then put off to the next group finds its mesh still in
        // last, so it is not retained again and the array cannot overflow.
        if (mesh != retained.last)
        {
            retained.meshes[retained.count++] = mesh;
            RetainMeshSharedData(mesh);
            retained.last = mesh;
        }
        const uint32_t k = ConvertedIndexCount(*subMesh, in.topology, groupVertices);
        // The entry is left for the next group, as i has not moved. A group's first drawable node
        // meets no open chunk and is taken whatever its size; otherwise a node above the limit
        // would hold up the batch forever.
        if (chunkOpen && (groupIndices + k > kDynamicBatchGroupIndexLimit ||
                          uint64_t(groupVertices) + subMesh->vertexCount > kDynamicBatchGroupVertexLimit))
            break;
        DynamicBatchChunk& chunk = data.chunks[chunksClosed];
        if (!chunkOpen)
        {
            chunkOpen = true;
            ++chunksBegun;
            chunk.baseVertex = groupVertices;
            chunk.nodeCount = 0;
            chunkVertices = chunkIndices = 0;
        }
        // Under non-uniform scale a normal turned by the plain matrix no longer stands at a right
        // angle to its surface, so such nodes ask for the inverse transpose, but only if the
        // shader reads normals.
        DynamicBatchFillFlags flags = in.baseFill;
        if ((node.renderData.transformType & kNonUniformScaleTransform) != 0 && in.normalsThroughInverse)
            flags |= kDynamicBatchInverseTransposeNormals;
        AddNodeToChunk(chunk, node, *mesh, *subMesh, sourceIndices, flags);
        chunk.channelMask = in.batchChannelMask;
        chunk.vertexStride = in.stride;
        chunk.topology = in.topology;
        if (in.topology == kMeshTopologyTriangleStrip)
            stripSeen = true;

        chunkVertices += subMesh->vertexCount;
        chunkIndices += k;
        groupVertices += subMesh->vertexCount;
        groupIndices += k;
        ++i;
        // Tested after the node is added, so a chunk may pass its budget by part of one node: with
        // a budget of 4000, a chunk at 3900 that takes 300 closes at 4200.
        if (chunk.nodeCount == kDynamicBatchChunkNodes || chunkIndices >= in.chunkBudget)
        {
            CloseChunk(data, chunksClosed++, chunkVertices, chunkIndices, in.stride);
            chunkOpen = false;
            // A strip group is one chunk: a stitch reads the index the same job wrote last.
            if (stripSeen)
                break;
        }
        // The last chunk the capacity allows ends the group with its first node; the remaining
        // entries start a new group.
        if (chunksBegun >= capacity)
            break;
    }
    // The loop also ends with a chunk still open, when the entries, a limit or the capacity run
    // out, and without this its nodes would be lost.
    if (chunkOpen && data.chunks[chunksClosed].nodeCount != 0)
        CloseChunk(data, chunksClosed++, chunkVertices, chunkIndices, in.stride);

    return {chunksClosed, groupVertices, groupIndices};
}
} // namespace

// Fills and draws one group after another until the entries are used up. The worker count affects
// only how the work is divided into chunks, and zero or less counts as one.
void DrawDynamicBatchForWorkers(GfxDevice& device, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                                uint32_t shaderChannelMask, uint32_t batchChannelMask, const ChannelFormats& formats, MeshTopology topology,
                                int32_t workerCount)
{
    if (entries == nullptr || count == 0 || queue.GetNodeCount() == 0)
        return;
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;

    // Left are the channels the shader reads, the device needs data for and the batch cannot
    // supply; these get default values.
    const uint32_t missing = shaderChannelMask & GraphicsCapabilitiesInstance().vertexChannelsNeedingData & ~batchChannelMask;
    const DynamicBatchFillFlags baseFill = MissingChannelFillFlags(missing);

    const DynamicBatchPacking packing = MakeDynamicBatchPacking(batchChannelMask, formats, missing);
    const uint32_t stride = packing.packedStride;
    VertexDeclaration* declaration = nullptr;
    if (MeshVertexFormatManager* registry = GetMeshVertexFormatManager())
        if (VertexLayout* layout = registry->GetLayout(packing.packed))
            declaration = layout->GetVertexDeclaration(shaderChannelMask, nullptr, kVertexLayoutFlagsNone);

    const uint32_t workers = workerCount > 0 ? static_cast<uint32_t>(workerCount) : 1u;
    const uint32_t chunkBudget = std::max(kChunkIndexBudget / workers, kLeastChunkIndexBudget);
    const bool normalsThroughInverse = (shaderChannelMask & kShaderChannelMaskNormal) != 0;

    MeshSharedData* onStack[kMeshPointersOnStack];
    MeshSharedData** meshes = onStack;
    if (count > kMeshPointersOnStack)
    {
        meshes = static_cast<MeshSharedData**>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, sizeof(MeshSharedData*) * size_t(count), 8));
        if (meshes == nullptr)
            return;
    }
    RetainedBatchMeshes retained{meshes};
    const uint32_t nodeCount = static_cast<uint32_t>(queue.GetNodeCount());
    // The property block comes from the batch's first entry even if that node itself turns out not
    // to be drawable.
    const RenderNode* first = entries[0].nodeIndex < nodeCount ? &queue.GetNode(static_cast<int32_t>(entries[0].nodeIndex)) : nullptr;
    const DynamicBatchFillInputs fill{queue,  entries,    count, nodeCount, topology, baseFill, normalsThroughInverse, batchChannelMask,
                                      stride, chunkBudget};

    uint32_t i = 0;
    while (i < count)
    {
        // Room for the chunks the group can need: one per 64 entries, plus those the index budget
        // closes; a group that needs more ends early and the next one goes on. Sized so, the
        // block fits the temporary job allocator's recycled blocks instead of fresh pages.
        const uint32_t remaining = count - i;
        const uint32_t expected = (remaining + kDynamicBatchChunkNodes - 1) / kDynamicBatchChunkNodes +
                                  (kDynamicBatchGroupIndexLimit + chunkBudget - 1) / chunkBudget + 1;
        // With 100 entries and a budget of 4000 the estimate is 2 + 8 + 1 = 11 chunks. With 5
        // entries left, 5 is enough, since each chunk holds at least one node.
        const uint32_t capacity = std::min({remaining, kDynamicBatchGroupChunks, expected});
        DynamicBatchJobData* data = AllocateDynamicBatchJobData(capacity);
        // Leaves the loop rather than the function, so that the meshes retained for earlier groups
        // are still released below.
        if (data == nullptr)
            break;
        data->packing = packing;

        const DynamicBatchGroupFill group = FillDynamicBatchGroup(fill, capacity, i, *data, retained);

        // All entries looked at were left out. The block was never scheduled, so it is still owned
        // here, and going on is sound because i has moved past those entries.
        if (group.chunks == 0)
        {
            FreeDynamicBatchJobData(data);
            continue;
        }

        const DynamicBatchGroupDraw draw{first, declaration, shaderChannelMask, batchChannelMask, stride, topology};
        DrawDynamicBatchGroup(device, *buffer, data, group.chunks, group.vertices, group.indices, draw);
    }

    // One release for each retain. The chunks hold raw pointers into these meshes, so this has to
    // stand after the last group was scheduled.
    for (uint32_t m = 0; m < retained.count; ++m)
        device.ReleaseSharedMeshData(meshes[m]);
    if (meshes != onStack)
        MORIX_FREE(kMemTempAlloc, meshes);
}

void DrawDynamicBatch(GfxDevice& device, const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count,
                      uint32_t shaderChannelMask, uint32_t batchChannelMask, const ChannelFormats& formats, MeshTopology topology)
{
    DrawDynamicBatchForWorkers(device, queue, entries, count, shaderChannelMask, batchChannelMask, formats, topology,
                               GetJobWorkerCount());
}
} // namespace morix
