#pragma once
// The device's immediate-mode builder: primitives given vertex by vertex (normal, colour and
// texture coordinates first, then the position that emits the vertex) between Begin and End.
// Vertices are written straight into a chunk of the device's dynamic geometry buffer, 88 bytes
// each; a primitive longer than one chunk (768 vertices) is drawn chunk by chunk. 768 holds a
// whole number of triangles, quads and lines; a triangle strip carries its last two vertices
// into the next chunk, while a line strip loses the segment across the split.
//
//     builder.Begin(kPrimitiveTriangles, channelMask, 0);
//     builder.Color(1, 0, 0, 1);
//     builder.Vertex(0, 0, 0); builder.Vertex(1, 0, 0); builder.Vertex(0, 1, 0);
//     builder.End();   // draws when a vertex program is bound (or option bit 0 is set)
//
// Threads: the thread that drives its device.

#include <cstdint>

#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class VertexLayout;

// One immediate vertex: position, normal, colour and four units of (s, t, r) coordinates.
struct ImmediateVertex
{
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float color[4] = {1, 1, 1, 1};
    float texCoords[4][3] = {};
};
static_assert(sizeof(ImmediateVertex) == 88, "an immediate vertex is 88 bytes");

enum ImmediateModeOptions : uint32_t
{
    // Draw even when no vertex program is bound.
    kImmediateDrawWithoutProgram = 1,
};

class ImmediateModeGeometry
{
public:
    static constexpr uint32_t kVertexStride = sizeof(ImmediateVertex);
    static constexpr uint32_t kChunkVertices = 768;
    static constexpr int kTexCoordUnits = 4;
    // Position, normal, colour and texture coordinates 0-3.
    static constexpr uint32_t kAllChannels = 127;

    ImmediateModeGeometry() = default;
    ~ImmediateModeGeometry() { Release(); }
    ImmediateModeGeometry(const ImmediateModeGeometry&) = delete;
    ImmediateModeGeometry& operator=(const ImmediateModeGeometry&) = delete;

    // Stores the device, empties the chunk, resets both vertices and builds the vertex layout.
    void Init(GfxDevice* device);
    // Destroys the vertex layout.
    void Release();

    // Ignored while a chunk is open. A channel mask of ~0u (-1) means all seven channels.
    void Begin(GfxPrimitiveType type, uint32_t channelMask, uint32_t options);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float s, float t, float r);
    // Units above 3 are ignored.
    void TexCoord(uint32_t unit, float s, float t, float r);
    void End();
    void ResetCurrentVertex() { m_Current = ImmediateVertex(); }

    bool IsOpen() const { return m_Write != nullptr; }
    GfxPrimitiveType GetPrimitiveType() const { return m_Type; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    const ImmediateVertex& GetCurrentVertex() const { return m_Current; }
    VertexLayout* GetVertexLayout() const { return m_Layout; }

    // Primitives that n vertices of a type make (0 when too few for one).
    static uint32_t PrimitiveCount(GfxPrimitiveType type, uint32_t vertexCount);

private:
    void AcquireChunk();
    void WriteVertex(const ImmediateVertex& vertex);
    // The last two vertices of a chunk: the strip's carried vertex, then the draw and a new chunk.
    void VertexAtChunkEnd(const uint8_t* written);

    GfxDevice* m_Device = nullptr;
    uint32_t m_ChannelMask = 0;
    VertexLayout* m_Layout = nullptr;
    uint8_t* m_Write = nullptr;
    DynamicGeometryChunkHandle m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_Carried;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    uint32_t m_VertexCount = 0;
    uint32_t m_Options = 0;
};
} // namespace morix
