#pragma once
// MeshDrawSource: what a recorded mesh draw holds until it executes: counted references to the
// mesh's geometry block and device buffers (and to a second mesh whose streams are bound after
// the first), a buffer that replaces stream 0 (deformed vertices) and an extra normals buffer.
// The record keeps what it reads alive, so the main thread may edit or destroy the mesh while
// the render side still has to draw it. PrepareDraw turns it into the index buffer, streams,
// declaration and index range of one sub-mesh; Release drops the references.
//
//     MeshDrawSource source;   // filled from the mesh's AcquireSharedData / AcquireMeshBuffers
//     MeshDrawStreams streams;
//     MeshDrawRange range;
//     if (source.PrepareDraw(shaderChannels, subMesh, streams, range, false))
//         DrawPrepared(streams, range);
//     source.Release();
//
// Threads: filled on the main thread; prepared and released on the thread that draws (any).
// The reference counts are atomic and the last release frees the block it held.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class MeshBuffers;
struct MeshSharedData;

// A device draw table holds this many vertex streams.
constexpr int kMaxMeshDrawStreams = 4;

struct MeshDrawStreams
{
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        int32_t stride = 0;
    };
    GfxBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    Stream streams[kMaxMeshDrawStreams];
    VertexDeclaration* declaration = nullptr;

    // Appends at index streamCount; false (nothing changed) when the table is full.
    bool Append(GfxBuffer* buffer, int32_t stride);
};

// One sub-mesh's index range as the device draws it.
using MeshDrawRange = DrawBuffersRange;

struct MeshDrawSource
{
    MeshSharedData* sharedData = nullptr;
    MeshSharedData* secondSharedData = nullptr;
    MeshBuffers* buffers = nullptr;
    MeshBuffers* secondBuffers = nullptr;
    uint32_t userValue = 0;
    GfxBuffer* stream0Override = nullptr;
    GfxBuffer* extraNormals = nullptr;

    // Drops the four references (a block or buffer set whose count reaches 0 is freed) and
    // clears the record.
    void Release();
    // The streams for a shader reading channelMask. streamsOnly: the caller's index buffer and
    // streams stay, the mesh's are appended, and neither the default stream nor the declaration
    // is touched. True when there is an index buffer or a stream. More streams than the table
    // holds refuse the draw (false, one error per mesh).
    bool PrepareStreams(uint32_t channelMask, MeshDrawStreams& out, bool streamsOnly, bool useExtraNormals) const;
    // The streams (without extra normals), then the range of the sub-mesh (an index past the
    // last takes the last). True when a draw can be made.
    bool PrepareDraw(uint32_t channelMask, uint32_t subMesh, MeshDrawStreams& out, MeshDrawRange& range, bool streamsOnly) const;

private:
    bool FillStreams(uint32_t channelMask, MeshDrawStreams& out, bool streamsOnly, bool useExtraNormals) const;
};

// Appends the device's kind-0 default-value stream when the shader reads a channel the device
// can default (GraphicsCapabilities::vertexChannelsNeedingData) that the data lacks; the buffer
// holds at least vertexCount vertices. False only when the table had no room for it.
bool AddDefaultVertexStream(GfxDevice* device, MeshDrawStreams& streams, uint32_t vertexCount, uint32_t requestedChannels,
                            uint32_t presentChannels);
// The same for a draw range: base vertex + first vertex + vertex count vertices.
bool AddDefaultVertexStreamForRange(GfxDevice* device, MeshDrawStreams& streams, const MeshDrawRange& range, uint32_t requestedChannels,
                                    uint32_t presentChannels);
} // namespace morix
