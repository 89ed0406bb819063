/*
 * Lends out chunks of vertex and index memory for one frame and draws them, leaving the memory
 * itself to virtual calls that a subclass answers. GetChunk stamps a handle, fills its record and
 * gets space; ReleaseChunk cuts the record down to what was written, turns quads into triangles
 * where needed and commits; DrawChunk turns that record into device ranges. Frame numbers and
 * chunk counters are shared by the buffers of one side, so a new frame number ends the validity of
 * that side's earlier handles. Taking and drawing first finish a pending geometry job chunk;
 * releasing does not, because that finish itself calls ReleaseChunk.
 */
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"

namespace morix
{
namespace
{
// One chunk counter and frame number per side: [0] main thread, [1] render thread.
std::atomic<uint32_t> s_DynamicChunkCounters[2];
std::atomic<uint32_t> s_DynamicFrames[2];

// Caller ranges converted for the device on the stack up to this many.
constexpr int kDynamicDrawRangesOnStack = 62;
// Vertex numbers written as 16-bit corners of non-indexed quads stay below this.
constexpr uint32_t kQuadCornerLimit = 65536;

int SideOf(bool renderThreadSide) { return renderThreadSide ? 1 : 0; }
} // namespace

// Until a main thread has been recorded the buffer lands on the main-thread side, whichever thread
// makes it.
DynamicGeometryBuffer::DynamicGeometryBuffer(GfxDevice* device, DynamicGeometryBufferMode bufferMode, uint32_t initialVertexCapacity,
                                             uint32_t initialIndexCapacity)
    : DynamicGeometryBuffer(device, bufferMode, initialVertexCapacity, initialIndexCapacity,
                            IsMainThreadRecorded() && !CurrentThreadIsMainThread())
{
}

DynamicGeometryBuffer::DynamicGeometryBuffer(GfxDevice* device, DynamicGeometryBufferMode bufferMode, uint32_t initialVertexCapacity,
                                             uint32_t initialIndexCapacity, bool renderThreadSide)
    : m_Device(device)
    , m_BufferMode(bufferMode)
    , m_InitialVertexCapacity(initialVertexCapacity)
    , m_InitialIndexCapacity(initialIndexCapacity)
    , m_RenderThreadSide(renderThreadSide)
    , m_QuadScratch(kMemTempAlloc)
{
}

DynamicGeometryBuffer::~DynamicGeometryBuffer() = default;

uint32_t DynamicGeometryBuffer::CurrentFrame(bool renderThreadSide)
{
    // The main-thread number is stored unmasked and simply keeps counting, so it is masked on
    // reading to compare equal with the masked stamp in a handle.
    return s_DynamicFrames[SideOf(renderThreadSide)].load(std::memory_order_relaxed) & kDynamicChunkFrameMask;
}

uint32_t DynamicGeometryBuffer::CurrentChunkCount(bool renderThreadSide)
{
    return s_DynamicChunkCounters[SideOf(renderThreadSide)].load(std::memory_order_relaxed);
}

uint32_t DynamicGeometryBuffer::GetFrame() const { return CurrentFrame(m_RenderThreadSide); }

void DynamicGeometryBuffer::MakeChunkHandle(DynamicGeometryChunkHandle& outChunk, const DynamicGeometryBuffer& buffer)
{
    const int side = SideOf(buffer.m_RenderThreadSide);
    outChunk.vertexData = nullptr;
    outChunk.indexData = nullptr;
    // fetch_add returns the value before the increment, so the first chunk of a frame is number 0
    // and two buffers of one side never share a number within a frame.
    outChunk.chunkIndex = static_cast<int32_t>(s_DynamicChunkCounters[side].fetch_add(1, std::memory_order_relaxed));
    outChunk.frameAndSide = CurrentFrame(buffer.m_RenderThreadSide) | (side == 1 ? kDynamicChunkRenderThreadSideBit : 0u);
}

bool DynamicGeometryBuffer::IsChunkValid(const DynamicGeometryChunkHandle& chunk) const
{
    return chunk.chunkIndex != -1 && (chunk.frameAndSide & kDynamicChunkFrameMask) == CurrentFrame(m_RenderThreadSide);
}

void DynamicGeometryBuffer::CompletePendingGeometryJob()
{
    if (m_Device != nullptr)
        m_Device->GetGeometryJobTasks().ReleasePendingChunk(*m_Device);
}

bool DynamicGeometryBuffer::EmulatesQuads(const DynamicChunkInfo& info) const
{
    // ConvertQuadsToTriangles changes the record's topology, so this turns false for a chunk once
    // it has been converted.
    return info.topology == kPrimitiveQuads && !GraphicsCapabilitiesInstance().hasNativeQuads;
}

// With this default GetChunk fails, ReleaseChunk takes its late-release path and DrawChunk returns
// early; a subclass must override it for chunks to work.
DynamicChunkInfo* DynamicGeometryBuffer::GetChunkInfo(const DynamicGeometryChunkHandle&, bool) { return nullptr; }

bool DynamicGeometryBuffer::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices,
                                     GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk)
{
    // The pending chunk has to be released before new space is taken, since its writes are still
    // open until then.
    CompletePendingGeometryJob();

    // Taking a handle again within its frame keeps its number and record.
    if (!IsChunkValid(outChunk))
        MakeChunkHandle(outChunk, *this);
    outChunk.vertexData = nullptr;
    outChunk.indexData = nullptr;

    DynamicChunkInfo* info = GetChunkInfo(outChunk, true);
    if (info == nullptr)
        return false;
    info->hasIndices = maxIndices != 0 ? 1 : 0;
    info->vertexStride = vertexStride;
    info->indexSize = indexSize;
    info->vertexCount = maxVertices;
    info->indexCount = maxIndices;
    info->topology = topology;
    info->vertexBuffer = nullptr;
    info->indexBuffer = nullptr;

    // Multiplied in 64 bits so that the limit check sees the true size: a stride of 65536 times
    // 65536 vertices would wrap to 0 in 32 bits.
    const uint64_t vertexBytes = uint64_t(vertexStride) * maxVertices;
    uint64_t indexBytes = uint64_t(indexSize) * maxIndices;
    bool granted = true;
    if (vertexBytes > std::numeric_limits<uint32_t>::max() || indexBytes > std::numeric_limits<uint32_t>::max())
    {
        MORIX_LOG_ERROR("Dynamic geometry: a chunk of %llu vertex bytes and %llu index bytes is larger than a chunk can be",
                        static_cast<unsigned long long>(vertexBytes), static_cast<unsigned long long>(indexBytes));
        granted = false;
    }
    // The conversion handles 16-bit corners only, so another index size refuses the chunk. Device
    // index space is not taken here, because the triangle count is known only at release; hence
    // indexBytes drops to 0 below.
    if (granted && EmulatesQuads(*info))
    {
        // The caller writes quad corners into the scratch; ReleaseChunk writes the triangles.
        if (indexSize != 2)
            granted = false;
        else if (maxIndices != 0)
        {
            m_QuadScratch.resize_uninitialized(maxIndices);
            // The resulting size is what tells whether the scratch could grow; a shorter one would
            // let the caller write past its end.
            if (m_QuadScratch.size() != maxIndices)
                granted = false;
            else
                outChunk.indexData = m_QuadScratch.data();
        }
        indexBytes = 0;
    }
    // A kind with zero bytes is skipped without failing, so a successful chunk may still have a
    // null pointer for it.
    if (granted && vertexBytes != 0)
    {
        outChunk.vertexData = AcquireVertexSpace(static_cast<uint32_t>(vertexBytes), outChunk);
        granted = outChunk.vertexData != nullptr;
    }
    if (granted && indexBytes != 0)
    {
        outChunk.indexData = AcquireIndexSpace(static_cast<uint32_t>(indexBytes), outChunk);
        granted = outChunk.indexData != nullptr;
    }
    if (granted)
        return true;

    // Committed empty: the buffer's offsets stay where they were and the chunk draws nothing.
    CommitChunk(outChunk, 0, 0);
    info = GetChunkInfo(outChunk, false);
    if (info != nullptr)
    {
        // Zero counts in the record make DrawChunk return early if this handle reaches it.
        info->vertexCount = 0;
        info->indexCount = 0;
        info->vertexBuffer = nullptr;
        info->indexBuffer = nullptr;
    }
    m_QuadScratch.clear();
    m_QuadScratch.shrink_to_fit();
    outChunk.vertexData = nullptr;
    outChunk.indexData = nullptr;
    return false;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    if (info == nullptr)
    {
        m_QuadScratch.clear();
        m_QuadScratch.shrink_to_fit();
        EndLateChunkWrites(chunk);
        return;
    }
    // More than was asked for was never mapped: the device write ends at what the chunk holds.
    info->vertexCount = std::min(verticesWritten, info->vertexCount);
    // Clamped before the conversion, which reads this many corners from a scratch sized for the
    // count GetChunk was asked for.
    info->indexCount = std::min(indicesWritten, info->indexCount);
    if (EmulatesQuads(*info))
    {
        ConvertQuadsToTriangles(chunk, *info);
        m_QuadScratch.clear();
        m_QuadScratch.shrink_to_fit();
    }
    // The counts are read back from the record because the conversion replaces indexCount: 8
    // corners written become 12 indices here.
    CommitChunk(chunk, info->vertexCount, info->indexCount);
}

void DynamicGeometryBuffer::EndLateChunkWrites(const DynamicGeometryChunkHandle&) {}

void DynamicGeometryBuffer::ConvertQuadsToTriangles(DynamicGeometryChunkHandle& chunk, DynamicChunkInfo& info)
{
    const bool fromScratch = info.hasIndices != 0 && !m_QuadScratch.empty();
    uint32_t cornerCount = info.hasIndices != 0 ? info.indexCount : info.vertexCount;
    if (!fromScratch && info.hasIndices != 0)
        cornerCount = 0;
    // Without a scratch the corners are the vertex numbers themselves, which must fit 16 bits: at
    // most 16384 quads, the last corner being 65535. Scratch corners are already 16-bit values, so
    // their count needs no such cut.
    if (!fromScratch)
        cornerCount = std::min(cornerCount, kQuadCornerLimit);
    // Leftover corners are dropped: 10 corners give 2 quads.
    const uint32_t quadCount = cornerCount / 4;
    // The record is switched to indexed triangles with no indices before either early return. A
    // conversion that stops there leaves hasIndices 1 and indexCount 0, which DrawChunk skips;
    // otherwise the quad vertices would be drawn unconverted.
    info.topology = kPrimitiveTriangles;
    info.hasIndices = 1;
    info.indexSize = 2;
    info.indexCount = 0;
    chunk.indexData = nullptr;
    if (quadCount == 0)
        return;
    uint16_t* triangles = static_cast<uint16_t*>(AcquireIndexSpace(quadCount * 12, chunk));
    chunk.indexData = triangles;
    if (triangles == nullptr)
        return; // no index space: nothing written, nothing drawn
    const uint16_t* corners = m_QuadScratch.data();
    for (uint32_t quad = 0; quad < quadCount; ++quad)
    {
        const uint32_t first = quad * 4;
        const uint16_t c0 = fromScratch ? corners[first] : static_cast<uint16_t>(first);
        const uint16_t c1 = fromScratch ? corners[first + 1] : static_cast<uint16_t>(first + 1);
        const uint16_t c2 = fromScratch ? corners[first + 2] : static_cast<uint16_t>(first + 2);
        const uint16_t c3 = fromScratch ? corners[first + 3] : static_cast<uint16_t>(first + 3);
        // The two triangles share the c0-c2 edge and keep the quad's winding. Without a scratch,
        // quad 1 starts at vertex 4 and writes 4, 5, 6, 4, 6, 7 into index slots 6 to 11.
        uint16_t* out = triangles + quad * 6;
        out[0] = c0;
        out[1] = c1;
        out[2] = c2;
        out[3] = c0;
        out[4] = c2;
        out[5] = c3;
    }
    // Set only after the triangles are written, so the record never counts indices that do not
    // exist.
    info.indexCount = quadCount * 6;
}

void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                                      VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount)
{
    // The chunk to be drawn may be the pending one itself; its final counts and its commit come
    // from this release.
    CompletePendingGeometryJob();
    const DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    // An index count of 0 rules out only indexed chunks, as it is the normal state of a chunk
    // without indices.
    if (info == nullptr || (info->hasIndices != 0 && info->indexCount == 0) || info->vertexCount == 0)
        return;
    // Declared outside the branch because ranges may point at it until the draw below.
    DynamicChunkRange whole;
    if (ranges == nullptr || rangeCount <= 0)
    {
        whole = DynamicChunkRange{info->vertexStride, 0, info->vertexCount, info->indexSize, 0, info->indexCount};
        ranges = &whole;
        rangeCount = 1;
    }

    DrawBuffersRange onStack[kDynamicDrawRangesOnStack];
    DrawBuffersRange* converted = onStack;
    if (rangeCount > kDynamicDrawRangesOnStack)
    {
        converted = static_cast<DrawBuffersRange*>(
            MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, sizeof(DrawBuffersRange) * size_t(rangeCount), alignof(DrawBuffersRange)));
        if (converted == nullptr)
        {
            MORIX_LOG_ERROR("Dynamic geometry: no memory for %d draw ranges", rangeCount);
            return;
        }
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange range;
        range.topology = static_cast<GfxPrimitiveType>(info->topology);
        range.vertexCount = ranges[i].vertexCount;
        if (info->hasIndices != 0)
        {
            range.firstIndexByte = ranges[i].firstIndexByte;
            range.indexCount = ranges[i].indexCount;
            // This still holds a byte offset, despite the field's name, as does firstVertex below;
            // DrawChunkBuffers does the division by the stride. An offset of 96 at stride 32 means
            // vertex 3 of the chunk.
            range.baseVertex = ranges[i].firstVertexByte;
        }
        else
            range.firstVertex = ranges[i].firstVertexByte;
        converted[i] = range;
    }
    // One vertex stride and one index size, those of the first range, serve the whole call, so the
    // ranges must agree on them.
    DrawChunkBuffers(chunk, channelMask, layoutChannelMask, declaration, converted, rangeCount, ranges[0].vertexStride,
                     ranges[0].indexSize);
    if (converted != onStack)
        MORIX_FREE(kMemTempAlloc, converted);
}

void DynamicGeometryBuffer::AdvanceFrame(uint32_t frame)
{
    // The number is derived from the argument instead of counted here, which keeps this side in
    // step with the main thread's. It applies to every render-thread buffer, whichever buffer the
    // call is made on.
    s_DynamicFrames[1].store((frame + 1) & kDynamicChunkFrameMask, std::memory_order_relaxed);
    s_DynamicChunkCounters[1].store(0, std::memory_order_relaxed);
}

uint32_t AdvanceDynamicGeometryFrame()
{
    s_DynamicChunkCounters[0].store(0, std::memory_order_relaxed);
    // Returns the number of the frame just ended. If that is 5, the main side moves on to 6, and
    // AdvanceFrame(5) later puts the render side at 6 too.
    return s_DynamicFrames[0].fetch_add(1, std::memory_order_relaxed) & kDynamicChunkFrameMask;
}
} // namespace morix
