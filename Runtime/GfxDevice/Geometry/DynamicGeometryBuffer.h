#pragma once
// DynamicGeometryBuffer: the base of every device's buffer of transient vertex and index
// memory. A chunk is taken (GetChunk), written through the handle's pointers, released with the
// counts actually written (ReleaseChunk) and drawn (DrawChunk, any number of times), all within
// one frame of the buffer's side; AdvanceFrame rewinds the buffer and the memory is reused.
//
// The base holds the chunk protocol: numbering and frame stamping, quads turned into triangles
// on devices that cannot draw quads, and the conversion of caller ranges into device ranges. A
// device's buffer provides where the bytes live: GetChunkInfo (the per-chunk record),
// AcquireVertexSpace / AcquireIndexSpace (memory for one chunk), CommitChunk (the device write
// ends) and DrawChunkBuffers (the device draw). A device's buffer made off the main thread belongs
// to the render-thread side (a threaded device); each side numbers its chunks per frame. A buffer
// that records for the main thread's frame names its side itself: a graphics job's client makes
// its buffer on a job thread, yet its chunks are the main thread's.
//
//     DynamicGeometryChunkHandle chunk;
//     if (buffer.GetChunkMode2(stride, 4, 6, kPrimitiveTriangles, chunk))
//     {
//         WriteQuad(chunk.vertexData, chunk.indexData);
//         buffer.ReleaseChunk(chunk, 4, 6);
//         buffer.DrawChunk(chunk, shaderChannels, layoutChannels, declaration, nullptr, 0);
//     }
//
// Threads: a buffer is used only by the thread that drives its device. The chunk counters are
// atomic; AdvanceDynamicGeometryFrame is called once per frame on the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// The buffer's record of one chunk. A new record is all zero except topology -1.
struct DynamicChunkInfo
{
    uint8_t hasIndices = 0;
    uint32_t vertexStride = 0;
    uint32_t indexSize = 0;
    // Asked for by GetChunk, replaced by the counts written at ReleaseChunk.
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // A GfxPrimitiveType value: 0 triangles, 1 strip, 2 quads; other values go to the device as
    // they are.
    int32_t topology = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    // Byte offsets of the chunk's first vertex and first index in those buffers.
    uint32_t vertexBase = 0;
    uint32_t indexBase = 0;
};

// A caller's description of one draw from a chunk; byte offsets count from the chunk's start.
struct DynamicChunkRange
{
    uint32_t vertexStride = 0;
    uint32_t firstVertexByte = 0;
    uint32_t vertexCount = 0;
    uint32_t indexSize = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};

// How a buffer's chunks take device buffers.
enum DynamicGeometryBufferMode : int32_t
{
    // One device buffer per chunk.
    kDynamicGeometryBufferPerChunk = 1,
    // Chunks share device buffers.
    kDynamicGeometryBufferShared = 2,
};

class DynamicGeometryBuffer
{
public:
    // The device the buffer writes through and draws on, the buffer mode and the least sizes of
    // the device buffers it makes; the base keeps them for its subclasses.
    DynamicGeometryBuffer(GfxDevice* device, DynamicGeometryBufferMode bufferMode, uint32_t initialVertexCapacity,
                          uint32_t initialIndexCapacity);
    // The same on the side given, whichever thread makes the buffer.
    DynamicGeometryBuffer(GfxDevice* device, DynamicGeometryBufferMode bufferMode, uint32_t initialVertexCapacity,
                          uint32_t initialIndexCapacity, bool renderThreadSide);
    virtual ~DynamicGeometryBuffer();
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

    // Room for vertexStride x maxVertices vertex bytes and indexSize x maxIndices index bytes.
    // False when the space could not be had: the chunk is then empty (both pointers null) and
    // must not be released or drawn.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType topology,
                          DynamicGeometryChunkHandle& outChunk);
    // The caller wrote that many vertices and indices (at most what it asked for). Follows every
    // successful GetChunk.
    virtual void ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten);
    // Draws a released chunk with the current device state. channelMask: the channels the
    // shader reads; layoutChannelMask: those the chunk's vertices hold; declaration: the device
    // declaration of that layout. Null ranges (count 0) draw the whole chunk as one range.
    virtual void DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                           VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount);
    // Ends frame `frame` (the number AdvanceDynamicGeometryFrame returned); the base starts the
    // render-thread side's frame frame + 1 with its chunk counter at 0.
    virtual void AdvanceFrame(uint32_t frame);
    // The record of a chunk numbered this frame; with create, grows the frame's records to hold
    // it. Null when there is none (the base keeps none).
    virtual DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create);

    // Device memory for one chunk's vertices or indices, or null when none can be had.
    virtual void* AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) = 0;
    virtual void* AcquireIndexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) = 0;
    // Draws device ranges whose byte offsets count from the chunk's start (they are rewritten
    // into vertex numbers and index bytes of the device buffers).
    virtual void DrawChunkBuffers(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                                  VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t vertexStride,
                                  uint32_t indexSize) = 0;
    // Ends the device writes of a chunk that holds vertexCount vertices and indexCount indices.
    virtual void CommitChunk(const DynamicGeometryChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;
    // Ends the device writes of a chunk released after its frame ended (a fill job that finished
    // late): it keeps no record and draws nothing, but memory it mapped must not stay mapped.
    // Nothing for buffers whose memory needs no ending.
    virtual void EndLateChunkWrites(const DynamicGeometryChunkHandle& chunk);
    // Whether the writes this buffer begins must end on the thread that drives its device (an
    // OpenGL mapping ends only where the device's context is current), so that a job on a
    // worker may not release its chunks.
    virtual bool EndsWritesOnDeviceThreadOnly() const { return false; }

    // Gives the handle a new number and the stamp of the buffer's side and clears its pointers
    // (for buffers that keep their own chunk storage).
    static void MakeChunkHandle(DynamicGeometryChunkHandle& outChunk, const DynamicGeometryBuffer& buffer);
    bool GetChunkMode2(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                       DynamicGeometryChunkHandle& outChunk)
    {
        return GetChunk(vertexStride, vertexCount, 2, indexCount, topology, outChunk);
    }
    // The handle holds a chunk taken in the current frame of the buffer's side.
    bool IsChunkValid(const DynamicGeometryChunkHandle& chunk) const;

    GfxDevice* GetDevice() const { return m_Device; }
    DynamicGeometryBufferMode GetBufferMode() const { return m_BufferMode; }
    uint32_t GetInitialVertexCapacity() const { return m_InitialVertexCapacity; }
    uint32_t GetInitialIndexCapacity() const { return m_InitialIndexCapacity; }
    bool IsRenderThreadSide() const { return m_RenderThreadSide; }
    // The current frame number of the buffer's side.
    uint32_t GetFrame() const;

    // The current frame numbers and chunk counters of both sides (for the device layer and tests).
    static uint32_t CurrentFrame(bool renderThreadSide);
    static uint32_t CurrentChunkCount(bool renderThreadSide);

protected:
    // Rewrites a quad chunk's 16-bit corners (the scratch, or vertex numbers without indices) as
    // two triangles per whole quad into index space of the device.
    void ConvertQuadsToTriangles(DynamicGeometryChunkHandle& chunk, DynamicChunkInfo& info);
    bool EmulatesQuads(const DynamicChunkInfo& info) const;
    void CompletePendingGeometryJob();

private:
    GfxDevice* m_Device;
    DynamicGeometryBufferMode m_BufferMode;
    uint32_t m_InitialVertexCapacity;
    uint32_t m_InitialIndexCapacity;
    bool m_RenderThreadSide;
    // The quad corners the caller writes; exists only between GetChunk and ReleaseChunk.
    dynamic_array<uint16_t> m_QuadScratch;
};

// Ends the main-thread side's frame: returns its number, then increments it and sets that side's
// chunk counter to 0. The device's end-of-frame step hands the number to AdvanceFrame.
uint32_t AdvanceDynamicGeometryFrame();
} // namespace morix
