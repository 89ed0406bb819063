/*
 * Merges small meshes into one draw: Begin takes a chunk sized for the whole batch, each mesh call
 * appends transformed vertices and rebased 16-bit indices, and End releases the chunk with the
 * used counts and draws it. The state shared by the three steps is m_Batch, whose write pointers
 * and counters advance together. While no batch is active, mesh and end calls do nothing. A mesh
 * that fails a check is skipped before anything is written, so the batch goes on unharmed.
 */
#include "Runtime/GfxDevice/Base/GfxDevice.h"

// Dynamic batching: small meshes transformed on the CPU into one chunk of the dynamic geometry
// buffer and drawn once. Quads are written as two triangles each; strips are stitched.

#include <limits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/BatchCopy.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/QuadIndices.h"

namespace morix
{
namespace
{
// A joined strip adds at most three stitching indices.
constexpr uint32_t kStripStitchIndices = 3;

int64_t BatchPrimitiveCount(GfxPrimitiveType topology, int64_t indices)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return indices / 3;
        case kPrimitiveTriangleStrip: return indices - 2;
        case kPrimitiveQuads: return indices / 4 * 2;
        case kPrimitiveLines: return indices / 2;
        case kPrimitiveLineStrip: return indices - 1;
        case kPrimitivePoints: return indices;
    }
    return 0;
}
} // namespace

void GfxDevice::BeginDynamicBatching(const DynamicBatchSetup& setup)
{
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    // A batch begun again without its end gives its chunk back undrawn.
    if (m_Batch.active && buffer != nullptr)
        buffer->ReleaseChunk(m_Batch.chunk, 0, 0);
    // The reset below wipes the whole state, but the handle's render-thread side bit has to
    // survive it, since the same handle is passed to the buffer for the next chunk.
    const DynamicGeometryChunkHandle previousChunk = m_Batch.chunk;
    m_Batch = DynamicBatchState();
    m_Batch.startMicroseconds = GetWallClockTicks();
    m_Batch.channelMask = setup.channelMask;
    m_Batch.sourceStride = setup.sourceStride;
    m_Batch.destinationStride = setup.destinationStride;
    m_Batch.declaration = setup.declaration;
    m_Batch.topology = setup.topology;
    m_Batch.chunk.frameAndSide = previousChunk.frameAndSide & kDynamicChunkRenderThreadSideBit;
    // Each quad of 4 indices is stored as 6 triangle indices, so room for 8 quad indices becomes
    // 12.
    const uint64_t indexLimit = setup.topology == kPrimitiveQuads ? setup.maxIndices / 4 * 6 : setup.maxIndices;
    // Checked before the limits are narrowed to 32 bits; a cut-off value would reserve too small a
    // chunk. The early return leaves the batch inactive, so its meshes are dropped.
    if (setup.maxVertices > std::numeric_limits<uint32_t>::max() || indexLimit > std::numeric_limits<uint32_t>::max())
    {
        MORIX_LOG_ERROR("Dynamic batching: a batch of %llu vertices and %llu indices is larger than a chunk can be",
                        static_cast<unsigned long long>(setup.maxVertices), static_cast<unsigned long long>(indexLimit));
        return;
    }
    m_Batch.maxVertices = static_cast<uint32_t>(setup.maxVertices);
    m_Batch.indexLimit = static_cast<uint32_t>(indexLimit);
    if (buffer == nullptr)
        return;
    // The chunk holds quads already expanded, so the buffer is told triangles.
    const GfxPrimitiveType chunkTopology = setup.topology == kPrimitiveQuads ? kPrimitiveTriangles : setup.topology;
    if (!buffer->GetChunkMode2(m_Batch.destinationStride, m_Batch.maxVertices, m_Batch.indexLimit, chunkTopology, m_Batch.chunk))
        return;
    // Set only once a chunk is held. The mesh and end calls rely on it for valid write pointers
    // and an existing buffer.
    m_Batch.active = true;
    m_Batch.vertexWrite = static_cast<uint8_t*>(m_Batch.chunk.vertexData);
    m_Batch.indexWrite = static_cast<uint16_t*>(m_Batch.chunk.indexData);
}

void GfxDevice::DynamicBatchMesh(const DynamicBatchMeshRecord& mesh)
{
    if (!m_Batch.active || mesh.indexCount == 0 || mesh.vertexCount == 0 || mesh.indices == nullptr)
        return;
    const bool strip = m_Batch.topology == kPrimitiveTriangleStrip;

    // Quads (a, b, c, d) become the triangles (a, b, c) and (a, c, d).
    const uint16_t* indices = mesh.indices;
    uint32_t indexCount = mesh.indexCount;
    dynamic_array<uint16_t> quadIndices(kMemTempAlloc);
    if (m_Batch.topology == kPrimitiveQuads)
    {
        // Indices that do not complete a quad are dropped: 10 indices make 2 quads and 12 triangle
        // indices.
        const uint32_t quads = indexCount / 4;
        quadIndices.resize_uninitialized(size_t(quads) * 6);
        QuadsToTriangles(mesh.indices, quads, quadIndices.data());
        indices = quadIndices.data();
        indexCount = quads * 6;
        if (indexCount == 0)
            return;
    }

    // A mesh past the batch's room, whose indices leave its own vertices or whose vertices do not
    // make the batch's layout is left out: writing it would overrun the chunk or draw garbage.
    const uint64_t indexRoom = uint64_t(indexCount) + (strip ? kStripStitchIndices : 0);
    // The sums are 64-bit so that they cannot wrap past the limits. A strip reserves its stitching
    // indices even for the first mesh, which makes the test slightly stricter than the real need.
    if (uint64_t(m_Batch.vertices) + mesh.vertexCount > m_Batch.maxVertices || uint64_t(m_Batch.indices) + indexRoom > m_Batch.indexLimit)
    {
        MORIX_LOG_ERROR(
            "Dynamic batching: a mesh of %u vertices and %u indices does not fit the batch (%u of %u vertices, %u of %u indices "
            "used); it is not drawn",
            mesh.vertexCount, indexCount, m_Batch.vertices, m_Batch.maxVertices, m_Batch.indices, m_Batch.indexLimit);
        return;
    }
    // Start values at the opposite ends let the first index replace them. The index count is not
    // zero here, so both end up as real indices.
    uint16_t lowest = 0xFFFF, highest = 0;
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        lowest = indices[i] < lowest ? indices[i] : lowest;
        highest = indices[i] > highest ? indices[i] : highest;
    }
    // Indices must lie in firstVertex up to firstVertex + vertexCount - 1, and that range must lie
    // inside the source. With first vertex 20 and 10 vertices, 20 to 29 pass and 30 fails.
    if (lowest < mesh.firstVertex || uint64_t(highest) >= uint64_t(mesh.firstVertex) + mesh.vertexCount ||
        uint64_t(mesh.firstVertex) + mesh.vertexCount > mesh.source.vertexCount || mesh.source.vertices == nullptr)
    {
        MORIX_LOG_ERROR("Dynamic batching: indices %u to %u or vertices %u to %u lie outside the mesh's %u vertices; it is not drawn",
                        unsigned(lowest), unsigned(highest), mesh.firstVertex, mesh.firstVertex + mesh.vertexCount,
                        mesh.source.vertexCount);
        return;
    }
    BatchVertexCopy pieces;
    PrepareBatchVertexCopy(mesh.source, mesh.channelFlags, kBatchVertexFlagsNone, pieces);
    // The vertex write pointer moves by the batch's stride, so a mesh of another stride would
    // misplace its own vertices and those of later meshes.
    if (!pieces.valid || pieces.stride != m_Batch.destinationStride)
    {
        MORIX_LOG_ERROR("Dynamic batching: the mesh's vertices make %u bytes each where the batch holds %u; it is not drawn", pieces.stride,
                        m_Batch.destinationStride);
        return;
    }
    // The indices were checked against the mesh's vertices above; moved behind the batch's
    // vertices they must still fit 16 bits.
    const int64_t shift = int64_t(m_Batch.vertices) - int64_t(mesh.firstVertex);
    // Only the upper end needs a test: the lowest index is at least firstVertex, so after the
    // shift it is at least the batch's vertex count. With 100 vertices in the batch and first
    // vertex 20 the shift is 80, and index 25 becomes 105. The shift may be negative.
    if (int64_t(highest) + shift > 0xFFFF)
    {
        MORIX_LOG_ERROR("Batching: indices %u to %u moved from vertex %u to %u leave the 16-bit range; the mesh is not batched",
                        unsigned(lowest), unsigned(highest), mesh.firstVertex, m_Batch.vertices);
        return;
    }
    // Must run before the counters advance, because a nonzero vertex count tells the copy that
    // earlier meshes precede this one. The returned count, not indexCount, moves the write
    // position, since stitching a strip can add indices.
    const uint32_t indicesWritten =
        CopyShiftedBatchIndices(m_Batch.indexWrite, indices, indexCount, static_cast<int32_t>(shift), m_Batch.vertices != 0, strip);
    CopyPreparedBatchVertices(m_Batch.vertexWrite, mesh.matrix, mesh.source, pieces, mesh.firstVertex, mesh.vertexCount,
                              kBatchVertexFlagsNone, mesh.extra);
    m_Batch.indexWrite += indicesWritten;
    m_Batch.vertexWrite += size_t(mesh.vertexCount) * m_Batch.destinationStride;
    m_Batch.indices += indicesWritten;
    m_Batch.vertices += mesh.vertexCount;
    ++m_Batch.meshes;
}

void GfxDevice::EndDynamicBatching(int transformType)
{
    if (!m_Batch.active)
        return;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    // The release comes before the draw and passes the counts really written, which may be below
    // what was reserved. It also happens for a batch that received no mesh, which then skips the
    // draw.
    buffer->ReleaseChunk(m_Batch.chunk, m_Batch.vertices, m_Batch.indices);
    // The vertices were already transformed by each mesh's own matrix, so the draw needs an
    // identity world matrix.
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixAndType(identity, transformType);
    if (m_Batch.indices != 0)
        buffer->DrawChunk(m_Batch.chunk, m_Batch.channelMask, m_Batch.channelMask, m_Batch.declaration, nullptr, 0);
    if (m_Stats.timing)
    {
        m_Stats.batchedDraws += static_cast<int32_t>(m_Batch.meshes);
        m_Stats.batches += 1;
        m_Stats.batchedPrimitives += BatchPrimitiveCount(m_Batch.topology, m_Batch.indices);
        m_Stats.batchedVertices += m_Batch.vertices;
        m_Stats.dynamicBatchingMicroseconds += static_cast<int64_t>(GetWallClockTicks() - m_Batch.startMicroseconds);
    }
    // As in BeginDynamicBatching, only the side bit outlives the reset.
    const uint32_t side = m_Batch.chunk.frameAndSide & kDynamicChunkRenderThreadSideBit;
    m_Batch = DynamicBatchState();
    m_Batch.chunk.frameAndSide = side;
}
} // namespace morix
