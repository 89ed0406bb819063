/*
 * Collects vertices one at a time into a chunk of the device's dynamic geometry buffer and draws
 * them without indices. Attribute calls change a current vertex, and each Vertex call copies it
 * into the chunk with its own position. When a chunk fills up it is drawn and a new one taken, so
 * a caller may send more vertices than one chunk holds. End draws the rest and closes the
 * sequence; if no chunk was granted, vertices are ignored.
 */
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"

#include <cstddef>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"

namespace morix
{
namespace
{
constexpr ShaderStage kVertexStage = static_cast<ShaderStage>(1);

// Describes ImmediateVertex to the vertex layout, so a change to that struct must be matched here.
// Each texture unit takes three floats, which puts unit 2 at 24 bytes past the first. Offsets are
// narrowed to 8 bits and must stay below 256.
ChannelLayout MakeImmediateChannels()
{
    ChannelLayout channels;
    channels[kShaderChannelVertex] = ChannelInfo{0, offsetof(ImmediateVertex, position), kVertexFormatFloat, 3};
    channels[kShaderChannelNormal] = ChannelInfo{0, offsetof(ImmediateVertex, normal), kVertexFormatFloat, 3};
    channels[kShaderChannelColor] = ChannelInfo{0, offsetof(ImmediateVertex, color), kVertexFormatFloat, 4};
    for (int unit = 0; unit < ImmediateModeGeometry::kTexCoordUnits; ++unit)
        channels[kShaderChannelTexCoord0 + unit] =
            ChannelInfo{0, static_cast<uint8_t>(offsetof(ImmediateVertex, texCoords) + unit * 3 * sizeof(float)), kVertexFormatFloat, 3};
    return channels;
}

// An empty handle of the same side, so the next acquisition takes a new chunk number.
void EmptyChunk(DynamicGeometryChunkHandle& chunk)
{
    chunk.vertexData = nullptr;
    chunk.indexData = nullptr;
    chunk.chunkIndex = -1;
    chunk.frameAndSide &= kDynamicChunkRenderThreadSideBit;
}
} // namespace

void ImmediateModeGeometry::Init(GfxDevice* device)
{
    m_Device = device;
    EmptyChunk(m_Chunk);
    m_Write = nullptr;
    m_VertexCount = 0;
    m_Current = ImmediateVertex();
    m_Carried = ImmediateVertex();
    // The layout is built once and kept by later Init calls until Release.
    if (m_Layout == nullptr)
        m_Layout = MORIX_NEW(VertexLayout, kMemImmediateGeometry, 0, MakeImmediateChannels(), true);
}

void ImmediateModeGeometry::Release()
{
    if (m_Layout != nullptr)
        MORIX_DELETE(m_Layout, kMemImmediateGeometry);
    // Null makes a second Release harmless and lets Init build the layout again.
    m_Layout = nullptr;
}

// Counts whole primitives, dropping leftovers: 10 vertices make 2 quads or 3 triangles. The strip
// cases test for short input first because the unsigned subtraction would wrap, turning 1 - 2 into
// 4294967295.
uint32_t ImmediateModeGeometry::PrimitiveCount(GfxPrimitiveType type, uint32_t n)
{
    switch (type)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n < 3 ? 0 : n - 2;
        case kPrimitiveQuads: return n / 4;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n < 2 ? 0 : n - 1;
        case kPrimitivePoints: return n;
    }
    return 0;
}

void ImmediateModeGeometry::AcquireChunk()
{
    // Emptied first, so that a missing buffer leaves no stale handle or write pointer behind.
    EmptyChunk(m_Chunk);
    m_Write = nullptr;
    m_VertexCount = 0;
    DynamicGeometryBuffer* buffer = m_Device != nullptr ? m_Device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    // Always asks for a full chunk, as the number of vertices to come is unknown, and for zero
    // indices.
    if (buffer->GetChunkMode2(kVertexStride, kChunkVertices, 0, m_Type, m_Chunk))
        m_Write = static_cast<uint8_t*>(m_Chunk.vertexData);
    else
        EmptyChunk(m_Chunk);
}

void ImmediateModeGeometry::Begin(GfxPrimitiveType type, uint32_t channelMask, uint32_t options)
{
    if (IsOpen())
        return;
    // The type must be stored before AcquireChunk, which passes it to the buffer.
    m_Type = type;
    m_Options = options;
    m_ChannelMask = channelMask == ~0u ? kAllChannels : channelMask;
    AcquireChunk();
    ResetCurrentVertex();
}

// Has no bounds check: callers must hold an open chunk with room for one more vertex.
void ImmediateModeGeometry::WriteVertex(const ImmediateVertex& vertex)
{
    std::memcpy(m_Write, &vertex, kVertexStride);
    m_Write += kVertexStride;
    ++m_VertexCount;
}

void ImmediateModeGeometry::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    // The position goes straight into the chunk behind the copy of the current attributes:
    // storing it into the current vertex first and copying that back out would read 16 bytes
    // over two narrower stores still in flight, which stalls every vertex.
    uint8_t* written = m_Write;
    WriteVertex(m_Current);
    float* position = reinterpret_cast<float*>(written + offsetof(ImmediateVertex, position));
    position[0] = x;
    position[1] = y;
    position[2] = z;
    // True for the last two slots of a chunk, the only ones that need extra work.
    if (m_VertexCount >= kChunkVertices - 1) [[unlikely]]
        VertexAtChunkEnd(written);
}

// Runs for the next-to-last vertex, which a strip saves, and again for the last one, which fills
// the chunk. A strip ending in y, z restarts with y, z, so the next vertex n still forms the
// triangle y, z, n.
void ImmediateModeGeometry::VertexAtChunkEnd(const uint8_t* written)
{
    if (m_VertexCount == kChunkVertices - 1)
    {
        if (m_Type == kPrimitiveTriangleStrip)
            std::memcpy(&m_Carried, written, kVertexStride);
        return;
    }
    // The chunk is full: draw it and go on in a fresh one.
    ImmediateVertex last;
    // Copied out before End, which gives the chunk back and clears the write pointer.
    std::memcpy(&last, written, kVertexStride);
    End();
    // AcquireChunk instead of Begin keeps the type, options, channel mask and current attributes.
    AcquireChunk();
    if (IsOpen() && m_Type == kPrimitiveTriangleStrip)
    {
        WriteVertex(m_Carried);
        WriteVertex(last);
    }
}

// Like the color and texture setters, changes only the current vertex, so it affects vertices sent
// afterwards.
void ImmediateModeGeometry::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeGeometry::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeGeometry::TexCoordAll(float s, float t, float r)
{
    for (float(&unit)[3] : m_Current.texCoords)
    {
        unit[0] = s;
        unit[1] = t;
        unit[2] = r;
    }
}

void ImmediateModeGeometry::TexCoord(uint32_t unit, float s, float t, float r)
{
    // An unknown unit is ignored instead of writing past the array.
    if (unit >= kTexCoordUnits)
        return;
    m_Current.texCoords[unit][0] = s;
    m_Current.texCoords[unit][1] = t;
    m_Current.texCoords[unit][2] = r;
}

void ImmediateModeGeometry::End()
{
    if (!IsOpen())
        return;
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    const uint32_t primitives = PrimitiveCount(m_Type, m_VertexCount);
    const uint32_t layoutChannels = m_Layout != nullptr ? m_Layout->GetPresentChannels() : 0;
    // Without a layout the draw gets a null declaration and no present channels.
    VertexDeclaration* declaration =
        m_Layout != nullptr ? m_Layout->GetVertexDeclaration(m_ChannelMask, nullptr, kVertexLayoutFlagsNone) : nullptr;
    if ((m_Options & kImmediateDrawWithoutProgram) != 0 || m_Device->IsShaderActive(kVertexStage))
    {
        // Released with the count actually written before it is drawn; fewer vertices than one
        // primitive needs are given back undrawn.
        buffer->ReleaseChunk(m_Chunk, m_VertexCount, 0);
        if (primitives != 0)
            buffer->DrawChunk(m_Chunk, m_ChannelMask, layoutChannels, declaration, nullptr, 0);
    }
    else
    {
        PostLogMessageFormat(kLogModeError, 0, "", 174, "GL.End requires material.SetPass before!");
        // The chunk has to be given back even though nothing is drawn.
        buffer->ReleaseChunk(m_Chunk, m_VertexCount, 0);
    }
    // Type, options and channel mask stay as they are, because VertexAtChunkEnd goes on with them
    // after calling End.
    EmptyChunk(m_Chunk);
    m_Write = nullptr;
    m_VertexCount = 0;
}
} // namespace morix
