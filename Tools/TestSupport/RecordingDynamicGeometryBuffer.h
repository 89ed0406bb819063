#pragma once
// A dynamic geometry buffer for tests that keeps every chunk in host memory and records what is
// asked of it: the chunks taken (stride, vertex and index room, topology), the counts released
// and, for each draw, a copy of the chunk's vertices and indices as they were when drawn.
// ChunkSpyDevice is the spy device that makes one as its dynamic geometry buffer and answers
// IsShaderActive as the test sets it.
//
//     test::ChunkSpyDevice device;
//     device.ImmediateBegin(kPrimitiveTriangles, ~0u);
//     ...
//     const auto& draws = device.Chunks().draws;

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix::test
{
struct RecordedChunk
{
    uint32_t vertexStride = 0;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t verticesReleased = 0;
    uint32_t indicesReleased = 0;
    bool released = false;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

struct RecordedChunkDraw
{
    int chunk = -1;
    uint32_t channelMask = 0;
    uint32_t layoutChannelMask = 0;
    VertexDeclaration* declaration = nullptr;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // The caller's ranges (none: the whole chunk).
    std::vector<DynamicChunkRange> ranges;

    template<class Vertex>
    Vertex VertexAt(uint32_t index) const
    {
        Vertex vertex;
        std::memcpy(&vertex, vertices.data() + size_t(index) * vertexStride, sizeof(Vertex));
        return vertex;
    }
};

class RecordingDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    explicit RecordingDynamicGeometryBuffer(GfxDevice* device) : DynamicGeometryBuffer(device, kDynamicGeometryBufferPerChunk, 0, 0) {}

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& outChunk) override
    {
        log.push_back("get " + std::to_string(vertexStride) + " " + std::to_string(maxVertices) + " " + std::to_string(maxIndices) + " " +
                      std::to_string(int(topology)));
        if (refuse)
        {
            outChunk.vertexData = nullptr;
            outChunk.indexData = nullptr;
            return false;
        }
        RecordedChunk& chunk = chunks.emplace_back();
        chunk.vertexStride = vertexStride;
        chunk.maxVertices = maxVertices;
        chunk.maxIndices = maxIndices;
        chunk.topology = topology;
        chunk.vertices.assign(size_t(vertexStride) * maxVertices, 0xCD);
        chunk.indices.assign(indexSize == 2 ? maxIndices : 0, 0xCDCD);
        outChunk.chunkIndex = int32_t(chunks.size() - 1);
        // Stamped with the side's frame, as the device's buffers do: IsChunkValid holds this frame.
        outChunk.frameAndSide = GetFrame() | (IsRenderThreadSide() ? kDynamicChunkRenderThreadSideBit : 0u);
        outChunk.vertexData = chunk.vertices.empty() ? nullptr : chunk.vertices.data();
        outChunk.indexData = chunk.indices.empty() ? nullptr : chunk.indices.data();
        return true;
    }
    void ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        log.push_back("release " + std::to_string(handle.chunkIndex) + " " + std::to_string(verticesWritten) + " " +
                      std::to_string(indicesWritten));
        RecordedChunk& chunk = chunks.at(size_t(handle.chunkIndex));
        EXPECT_FALSE(chunk.released) << "chunk " << handle.chunkIndex << " released twice";
        EXPECT_LE(verticesWritten, chunk.maxVertices);
        EXPECT_LE(indicesWritten, chunk.maxIndices);
        chunk.released = true;
        chunk.verticesReleased = verticesWritten;
        chunk.indicesReleased = indicesWritten;
    }
    void DrawChunk(const DynamicGeometryChunkHandle& handle, uint32_t channelMask, uint32_t layoutChannelMask,
                   VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount) override
    {
        // As the device's buffers do: a chunk the geometry jobs are filling is completed first.
        CompletePendingGeometryJob();
        log.push_back("draw " + std::to_string(handle.chunkIndex));
        const RecordedChunk& chunk = chunks.at(size_t(handle.chunkIndex));
        EXPECT_TRUE(chunk.released) << "chunk " << handle.chunkIndex << " drawn before its release";
        RecordedChunkDraw& draw = draws.emplace_back();
        draw.chunk = handle.chunkIndex;
        draw.channelMask = channelMask;
        draw.layoutChannelMask = layoutChannelMask;
        draw.declaration = declaration;
        draw.topology = chunk.topology;
        draw.vertexCount = chunk.verticesReleased;
        draw.indexCount = chunk.indicesReleased;
        draw.vertexStride = chunk.vertexStride;
        if (ranges != nullptr)
            draw.ranges.assign(ranges, ranges + (rangeCount > 0 ? rangeCount : 0));
        draw.vertices.assign(chunk.vertices.begin(),
                             chunk.vertices.begin() + ptrdiff_t(size_t(chunk.verticesReleased) * chunk.vertexStride));
        draw.indices.assign(chunk.indices.begin(), chunk.indices.begin() + ptrdiff_t(chunk.indicesReleased));
    }

    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    bool refuse = false;
    std::deque<RecordedChunk> chunks;
    std::vector<RecordedChunkDraw> draws;
    std::vector<std::string> log;
};

class ChunkSpyDevice : public SpyGfxDevice
{
public:
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override
    {
        SpyGfxDevice::CreateDynamicGeometryBuffer();
        m_Chunks = MORIX_NEW(RecordingDynamicGeometryBuffer, GetMemoryLabel(), this);
        return m_Chunks;
    }
    bool IsShaderActive(ShaderStage stage) override
    {
        SpyGfxDevice::IsShaderActive(stage);
        return vertexProgramBound && static_cast<int32_t>(stage) == 1;
    }

    // The device's buffer, made on first use.
    RecordingDynamicGeometryBuffer& Chunks()
    {
        GetDynamicGeometryBuffer();
        return *m_Chunks;
    }

    bool vertexProgramBound = true;

private:
    RecordingDynamicGeometryBuffer* m_Chunks = nullptr;
};
} // namespace morix::test
