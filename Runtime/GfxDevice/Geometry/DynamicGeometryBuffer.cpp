#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"

#include <atomic>

#include "Runtime/Foundation/Threads/MainThread.h"

namespace morix
{
namespace
{
// One chunk counter and frame counter per side: [0] main thread, [1] render thread.
std::atomic<uint32_t> s_DynamicChunkCounters[2];
std::atomic<uint32_t> s_DynamicFrames[2];
constexpr uint32_t kRenderThreadSideBit = 0x80000000u;
} // namespace

DynamicGeometryBuffer::DynamicGeometryBuffer(GfxDevice* device, int bufferMode, uint32_t initialVertexCapacity,
                                             uint32_t initialIndexCapacity)
    : m_Device(device)
    , m_BufferMode(bufferMode)
    , m_InitialVertexCapacity(initialVertexCapacity)
    , m_InitialIndexCapacity(initialIndexCapacity)
    , m_RenderThreadSide(IsMainThreadRecorded() && !CurrentThreadIsMainThread())
{
    (void)m_InitialVertexCapacity;
    (void)m_InitialIndexCapacity;
}

DynamicGeometryBuffer::~DynamicGeometryBuffer() = default;

bool DynamicGeometryBuffer::GetChunk(uint32_t, uint32_t, uint32_t, uint32_t, GfxPrimitiveType, DynamicGeometryChunkHandle& outChunk)
{
    outChunk = DynamicGeometryChunkHandle();
    return false;
}

void DynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunkHandle&, uint32_t, uint32_t) {}

void DynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, const DrawBuffersRange*,
                                      int)
{
}

void DynamicGeometryBuffer::ResetFrame(uint32_t frame) { m_Frame = frame; }

void DynamicGeometryBuffer::MakeChunkHandle(DynamicGeometryChunkHandle& outChunk, const DynamicGeometryBuffer& buffer)
{
    const int side = buffer.m_RenderThreadSide ? 1 : 0;
    outChunk.vertexData = nullptr;
    outChunk.indexData = nullptr;
    outChunk.chunkIndex = static_cast<int32_t>(s_DynamicChunkCounters[side].fetch_add(1, std::memory_order_relaxed));
    outChunk.frameAndSide =
        (s_DynamicFrames[side].load(std::memory_order_relaxed) & ~kRenderThreadSideBit) | (side == 1 ? kRenderThreadSideBit : 0u);
}

bool DynamicGeometryBuffer::IsChunkValid(const DynamicGeometryChunkHandle& chunk) const
{
    const int side = m_RenderThreadSide ? 1 : 0;
    return chunk.chunkIndex != -1 &&
           (chunk.frameAndSide & ~kRenderThreadSideBit) == (s_DynamicFrames[side].load(std::memory_order_relaxed) & ~kRenderThreadSideBit);
}

uint32_t AdvanceDynamicGeometryFrame()
{
    s_DynamicChunkCounters[0].store(0, std::memory_order_relaxed);
    return s_DynamicFrames[0].fetch_add(1, std::memory_order_relaxed);
}
} // namespace morix
