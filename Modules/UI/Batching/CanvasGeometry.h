#pragma once
// A canvas's vertex format and buffers, and the writers its geometry job fills them with.
//
// Vertex format, in this order (optional parts only with their channel flag): position (3
// floats), normal (3 floats, flag 8), colour (4 bytes r, g, b, a), uv0 (2 floats), uv1 (flag 1),
// uv2 (flag 2), uv3 (flag 4), tangent (4 floats, flag 16): 24 to 76 bytes. Indices are 16-bit,
// relative to the base vertex of their sub-batch.
//
// A mesh without a channel gives its default: normal (0, 0, -1), white, uv (0, 0), tangent
// (1, 0, 0, -1). Colours: bytes as stored (floats clamped and quantised), times the record's
// colour, quantised with floor(x * 255 + 0.5); the linear writer takes r, g, b from gamma to
// linear first (alpha never).
//
// Threads: the writers on any thread (a job worker), reading only the record's mesh data and
// writing only the memory given; the buffers on the main thread.

#include <cstdint>

#include "Modules/UI/Batching/RenderElement.h"

namespace morix
{
enum CanvasShaderChannelFlags : uint32_t
{
    kCanvasChannelTexCoord1 = 1,
    kCanvasChannelTexCoord2 = 2,
    kCanvasChannelTexCoord3 = 4,
    kCanvasChannelNormal = 8,
    kCanvasChannelTangent = 16,
};

// The vertex data channel mask of the flags (vertex, colour and uv0 always).
uint32_t GetUIChannelMask(CanvasShaderChannelFlags channels);
uint32_t GetUIVertexStride(CanvasShaderChannelFlags channels);

// The channels of one mesh's vertex data as the writers read them, made once for the records
// that share the mesh (converted channels are copied once here, not per record).
class UIVertexSource
{
public:
    explicit UIVertexSource(const MeshSharedData* data);
    ~UIVertexSource();
    UIVertexSource(const UIVertexSource&) = delete;
    UIVertexSource& operator=(const UIVertexSource&) = delete;

    const MeshSharedData* GetData() const { return m_Data; }
    struct Channels;
    const Channels* GetChannels() const { return m_Channels; }

private:
    const MeshSharedData* m_Data;
    Channels* m_Channels;
};

// Writes the record's vertices at out (vertex count x stride bytes), reading the source made for
// the record's mesh data; the forms without a source make one.
void WriteUIVertices(const UIVertexSource& source, const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels);
void WriteUIVerticesLinear(const UIVertexSource& source, const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels);
void WriteUIVertices(const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels);
void WriteUIVerticesLinear(const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels);
// Writes the record's indices at out, offset for a record whose first vertex lands at
// vertexCursor; a source index outside the record's vertices is clamped to its last.
void WriteUIIndices(const BatchDrawRecord& record, uint16_t* out, int32_t vertexCursor);

// Keeps the canvas's buffers when they are its alone and large enough, else replaces them (none
// when both sizes are 0); false when the sizes overflow 32 bits (no buffers then).
bool EnsureCanvasGeometryBuffers(CanvasBatchOutput& output, uint32_t vertexCount, uint32_t indexCount, CanvasShaderChannelFlags channels);
// Drops the canvas's buffers reference.
void ReleaseCanvasGeometryBuffers(CanvasBatchOutput& output);
} // namespace morix
