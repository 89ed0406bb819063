#pragma once
// DeviceDynamicGeometryBuffer: the dynamic geometry buffer over ordinary device buffers, made by
// the OpenGL and null devices. In mode 1 every chunk gets a device buffer of its own (the list
// entry of its position, remade when the size differs); in mode 2 the chunks of a frame share
// buffers by a running offset, and buffers grow to powers of two. The lists keep every buffer
// they grew to and reuse them from the first one each frame; the destructor releases them.
//
// The records of all chunks live in three process-wide arrays: one for render-thread buffers,
// and two for main-thread ones, chosen by bit 0 of the chunk's frame (the frame being drawn
// keeps its records while the next one fills the other array).
//
// Threads: used only by the thread that drives the device.

#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"

namespace morix
{
class DeviceDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    DeviceDynamicGeometryBuffer(GfxDevice* device, DynamicGeometryBufferMode bufferMode, uint32_t initialVertexCapacity,
                                uint32_t initialIndexCapacity);
    ~DeviceDynamicGeometryBuffer() override;

    void AdvanceFrame(uint32_t frame) override;
    DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create) override;
    void* AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override;
    void* AcquireIndexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override;
    void DrawChunkBuffers(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                          VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t vertexStride,
                          uint32_t indexSize) override;
    void CommitChunk(const DynamicGeometryChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void EndLateChunkWrites(const DynamicGeometryChunkHandle& chunk) override;
    // Its writes are device buffer mappings (OpenGL: bound to the context's thread).
    bool EndsWritesOnDeviceThreadOnly() const override { return true; }

    // What the lists hold (for tests and statistics).
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }
    GfxBuffer* GetVertexBuffer(size_t index) const { return m_VertexBuffers[index]; }
    GfxBuffer* GetIndexBuffer(size_t index) const { return m_IndexBuffers[index]; }
    int64_t GetCurrentVertexBuffer() const { return m_CurrentVertexBuffer; }
    int64_t GetCurrentIndexBuffer() const { return m_CurrentIndexBuffer; }
    uint32_t GetVertexOffset() const { return m_VertexOffset; }
    uint32_t GetIndexOffset() const { return m_IndexOffset; }

private:
    struct SpaceList
    {
        dynamic_array<GfxBuffer*>& buffers;
        uint32_t& offset;
        int64_t& current;
        uint32_t initialSize;
        int32_t target;
    };
    void* AcquireSpace(SpaceList list, uint32_t byteCount, const DynamicGeometryChunkHandle& chunk, bool forIndices);
    GfxBuffer* CreateSpaceBuffer(uint64_t size, int32_t target);

    // A device buffer write begun for a chunk and not ended yet. Kept apart from the chunk
    // records, which the frame's end drops, so that a chunk released late still ends its writes.
    struct OpenWrite
    {
        GfxBuffer* buffer = nullptr;
        int32_t chunkIndex = -1;
        uint32_t frameAndSide = 0;
        bool indices = false;
    };
    // Ends the chunk's open writes: vertexBytes written into its vertex space, indexBytes into
    // its index space.
    void EndOpenWrites(const DynamicGeometryChunkHandle& chunk, size_t vertexBytes, size_t indexBytes);

    dynamic_array<OpenWrite> m_OpenWrites;
    dynamic_array<GfxBuffer*> m_VertexBuffers;
    dynamic_array<GfxBuffer*> m_IndexBuffers;
    uint32_t m_VertexOffset = 0;
    uint32_t m_IndexOffset = 0;
    int64_t m_CurrentVertexBuffer = -1;
    int64_t m_CurrentIndexBuffer = -1;
};
} // namespace morix
