#pragma once
// A null device whose dynamic geometry buffer hands out host memory for every chunk (stamped
// with the frame, so that it draws): rows of dynamic batches time the batch's own work, the
// vertex and index writing, without a driver behind it.
//
//     bench::HostChunkDevice device;
//     DrawDynamicBatch(device, queue, entries, count, channels, channels, formats, kMeshTopologyTriangles);
//     device.EndAllGeometryJobs();

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"

namespace morix::bench
{
class HostChunkBuffer final : public DynamicGeometryBuffer
{
public:
    explicit HostChunkBuffer(GfxDevice* device)
        : DynamicGeometryBuffer(device, kDynamicGeometryBufferPerChunk, 0, 0), m_Vertices(4 << 20), m_Indices(1 << 17)
    {
    }
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType,
                  DynamicGeometryChunkHandle& chunk) override
    {
        if (size_t(stride) * maxVertices > m_Vertices.size() || size_t(indexSize) * maxIndices > m_Indices.size() * 2)
            return false;
        chunk.chunkIndex = 0;
        chunk.frameAndSide = GetFrame();
        chunk.vertexData = m_Vertices.data();
        chunk.indexData = m_Indices.data();
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, const DynamicChunkRange*, int) override
    {
        CompletePendingGeometryJob();
        benchmark::DoNotOptimize(m_Vertices.data());
        benchmark::DoNotOptimize(m_Indices.data());
        ++m_DrawnChunks;
    }
    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    // The chunks drawn so far (a row checks that its batches drew).
    int64_t DrawnChunks() const { return m_DrawnChunks; }

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    int64_t m_DrawnChunks = 0;
};

class HostChunkDevice final : public NullGfxDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override { return MORIX_NEW(HostChunkBuffer, GetMemoryLabel(), this); }
};
} // namespace morix::bench
