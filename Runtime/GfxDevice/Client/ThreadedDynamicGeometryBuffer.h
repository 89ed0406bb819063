#pragma once
// ThreadedDynamicGeometryBuffer: the dynamic geometry buffer of a client device that records for
// a render thread (threading modes 2 and 3). The back end's chunk memory belongs to the render
// thread, so while the client records, GetChunk hands out staging memory of its own; ReleaseChunk
// sends what was written through the command stream (kGfxCmd_DynamicGeometryReleaseChunk, the
// bytes streamed) and DrawChunk sends the draw (kGfxCmd_DynamicGeometryDrawChunk). The render
// thread fills, releases and draws a chunk of the back end's own buffer with them. While the
// client does not record (it holds the back end), every call goes to the back end's buffer at
// once. A chunk is valid in its frame only: a display list whose recording sent one is not kept.
//
//     DynamicGeometryChunkHandle chunk;
//     if (buffer.GetChunkMode2(stride, 3, 0, kPrimitiveTriangles, chunk)) // staging memory
//     {
//         std::memcpy(chunk.vertexData, vertices, 3 * stride);
//         buffer.ReleaseChunk(chunk, 3, 0);                              // bytes into the stream
//         buffer.DrawChunk(chunk, channels, layoutChannels, declaration, nullptr, 0);
//     }
//
// Threads: the thread that drives the owning client (a graphics job's client: the job's thread);
// its chunks are the main thread's side's whichever thread that is. The staging memory exists
// only between GetChunk and ReleaseChunk.

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"

namespace morix
{
class GfxDeviceClient;

class ThreadedDynamicGeometryBuffer final : public DynamicGeometryBuffer
{
public:
    explicit ThreadedDynamicGeometryBuffer(GfxDeviceClient& client);
    ~ThreadedDynamicGeometryBuffer() override;

    // Recording: staging room for vertexStride x maxVertices and indexStride x maxIndices bytes
    // under a fresh handle; false (nothing to write) when that memory cannot be had or a part is
    // larger than a chunk can travel.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& outChunk) override;
    // Recording: sends the vertices and indices written (at most what was asked for) unless
    // there are none (no vertices, or staged indices and none written); the staging memory goes.
    void ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    // Recording: sends the draw, except of nothing (without ranges after a release that sent
    // nothing, or with a first range of no vertices). declaration is the client's.
    void DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                   VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount) override;

    // The chunk memory is the staging memory or the back end's: these are never reached.
    void* AcquireVertexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void* AcquireIndexSpace(uint32_t, const DynamicGeometryChunkHandle&) override { return nullptr; }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawBuffersRange*, int, uint32_t,
                          uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunkHandle&, uint32_t, uint32_t) override {}

    // Tests: the staging memory held now (0 outside GetChunk ... ReleaseChunk).
    uint64_t GetStagedBytes() const { return m_VertexStaging.size + m_IndexStaging.size; }

private:
    // A growable byte array of "TempAlloc", 32-byte aligned.
    struct StagingArray
    {
        uint8_t* data = nullptr;
        uint64_t size = 0;
        uint64_t capacity = 0;
        bool Resize(uint64_t bytes);
        void Free();
    };
    // The buffer calls go to at once while the client does not record.
    DynamicGeometryBuffer& Forwarding();

    GfxDeviceClient& m_Client;
    DynamicGeometryBuffer* m_Forwarding = nullptr;
    StagingArray m_VertexStaging;
    StagingArray m_IndexStaging;
    // Of the last release.
    uint32_t m_VertexCount = 0;
    uint32_t m_IndexCount = 0;
    bool m_LastReleaseSent = false;
    // The display list (by the client's recording number, 0 for none) the last release went
    // into, and its chunk: a list may keep a draw of the chunk it released itself.
    uint32_t m_LastReleaseRecording = 0;
    int32_t m_LastReleaseChunkIndex = -1;
    uint32_t m_LastReleaseChunkFrame = 0;
    // Of the chunk handed out.
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexStride = 0;
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    bool m_ChunkGranted = false;
};
} // namespace morix
