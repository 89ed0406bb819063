#pragma once
// DynamicGeometryBuffer: the base of every device's buffer of transient vertex and index
// memory. A chunk is taken, written, released with the counts actually written and drawn,
// within one frame of its side. The buffer belongs to the render-thread side when it is made
// off the main thread, else to the main-thread side; each side numbers its chunks per frame.
//
// This base grants no chunk (GetChunk answers false): callers draw nothing from it. The
// buffers that hand out memory derive from it.
//
// Threads: a buffer is used by the thread of its side. AdvanceDynamicGeometryFrame is called
// once per frame on the main thread.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
struct DynamicGeometryChunkHandle
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    int32_t chunkIndex = -1;
    // Low 31 bits the frame stamp; the top bit marks the render-thread side.
    uint32_t frameAndSide = 0;
};
static_assert(sizeof(DynamicGeometryChunkHandle) == 24, "a chunk handle is 24 bytes");

class DynamicGeometryBuffer
{
public:
    DynamicGeometryBuffer(GfxDevice* device, int bufferMode, uint32_t initialVertexCapacity, uint32_t initialIndexCapacity);
    virtual ~DynamicGeometryBuffer();
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

    // False when no chunk is granted.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType topology,
                          DynamicGeometryChunkHandle& outChunk);
    virtual void ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten);
    virtual void DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                           VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount);
    // A new frame's chunk numbering starts.
    virtual void ResetFrame(uint32_t frame);
    virtual int QueryReserved() const { return 0; }

    // A handle of the buffer's side with no data yet.
    static void MakeChunkHandle(DynamicGeometryChunkHandle& outChunk, const DynamicGeometryBuffer& buffer);
    bool GetChunkMode2(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                       DynamicGeometryChunkHandle& outChunk)
    {
        return GetChunk(vertexStride, vertexCount, 2, indexCount, topology, outChunk);
    }
    bool IsChunkValid(const DynamicGeometryChunkHandle& chunk) const;

    GfxDevice* GetDevice() const { return m_Device; }
    int GetBufferMode() const { return m_BufferMode; }
    bool IsRenderThreadSide() const { return m_RenderThreadSide; }
    uint32_t GetFrame() const { return m_Frame; }

private:
    GfxDevice* m_Device;
    int m_BufferMode;
    uint32_t m_InitialVertexCapacity;
    uint32_t m_InitialIndexCapacity;
    bool m_RenderThreadSide;
    uint32_t m_Frame = 0;
};

// The number of the main-thread side's frame that ends; its chunk counter starts again at 0.
uint32_t AdvanceDynamicGeometryFrame();
} // namespace morix
