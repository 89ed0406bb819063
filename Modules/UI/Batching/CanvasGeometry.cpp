/*
 * Turns a canvas's draw records into the vertex and index bytes its sub-batches draw, and keeps
 * the buffers those bytes go into. EnsureCanvasGeometryBuffers runs first and sets the vertex
 * stride and declaration from the channel flags; the geometry job then walks its records, writing
 * vertices and indices at its own cursors. A UIVertexSource holds the channel readers of one mesh
 * and serves consecutive records that share it. Vertex writing tries a tight loop for the base
 * format and falls back to a general writer that checks every channel. The mask, the stride and
 * the writers each spell out the same vertex format, so a change to one must be made in all three.
 */
#include "Modules/UI/Batching/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"

namespace morix
{
namespace
{
constexpr int32_t kBufferTargetVertices = 1;
constexpr int32_t kBufferTargetIndices = 2;
constexpr int32_t kBufferUsageDynamic = 1;

// floor(x * 255 + 0.5) of x clamped to [0, 1]: the sum is not negative, so truncation floors it.
// A NaN (a mesh's float colour or a script's tint) gives 0, where std::clamp would hand it on to
// a conversion to int that has no value for it.
uint8_t QuantiseUnit(float v)
{
    const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    // 0.5 gives 127.5 + 0.5 = 128; 1.0 gives 255.5, which truncates to 255, so the clamp above
    // also keeps the result inside a byte.
    return static_cast<uint8_t>(static_cast<int32_t>(clamped * 255.0f + 0.5f));
}

// Copies bytes instead of storing through a typed pointer, so the cursor needs no alignment. It
// moves the caller's cursor on, which makes the order of the Put calls the layout of the vertex.
void Put(uint8_t*& cursor, const void* value, size_t bytes)
{
    std::memcpy(cursor, value, bytes);
    cursor += bytes;
}

// Applies only the upper 3x3 part: a direction must not pick up the translation that
// MultiplyPoint3 gives a position. The result is not normalised, so a scale in the matrix carries
// over to its length.
Vector3f Rotate(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// The source colour of vertex i as four bytes.
struct ColourSource
{
    explicit ColourSource(const VertexData& data)
    {
        const ChannelInfo& channel = data.GetChannel(kShaderChannelColor);
        // Four-byte colours are read straight from the stream; a valid channel of another format
        // goes through a float reader and is quantised in Get; a mesh without the channel sets
        // neither.
        if (channel.IsValid() && channel.format == kVertexFormatColor && channel.dimension >= 4 && data.GetDataPtr() != nullptr)
        {
            bytes = data.GetDataPtr() + data.GetStreams()[channel.stream].offset + channel.offset;
            stride = data.GetStreams()[channel.stream].stride;
            count = data.GetVertexCount();
        }
        else if (channel.IsValid())
        {
            floats = MORIX_NEW(FloatChannelReader, kMemTempAlloc, data, kShaderChannelColor, 4);
        }
    }
    ~ColourSource() { MORIX_DELETE(floats, kMemTempAlloc); }
    // The destructor frees the float reader, so a copy would free it a second time.
    ColourSource(const ColourSource&) = delete;
    ColourSource& operator=(const ColourSource&) = delete;

    void Get(uint32_t i, uint8_t out[4]) const
    {
        if (bytes != nullptr && i < count)
        {
            std::memcpy(out, bytes + size_t(i) * stride, 4);
            return;
        }
        if (floats != nullptr && i < floats->GetCount())
        {
            const Vector4f c = floats->Get<Vector4f>(i);
            out[0] = QuantiseUnit(c.x);
            out[1] = QuantiseUnit(c.y);
            out[2] = QuantiseUnit(c.z);
            out[3] = QuantiseUnit(c.w);
            return;
        }
        out[0] = out[1] = out[2] = out[3] = 255;
    }

    // Points into the mesh's own vertex data, so that data must outlive this object. At most one
    // of bytes and floats is set; with both null, every vertex reads as white.
    const uint8_t* bytes = nullptr;
    uint32_t stride = 0;
    // Vertices past the mesh's (a record reaching past them) read as white.
    uint32_t count = 0;
    FloatChannelReader* floats = nullptr;
};

} // namespace

// The readers of one mesh, built together so that records sharing the mesh pay for any conversion
// once. The last constructor argument of each float reader is the number of components the writers
// take from it. The writers compare a vertex number with each reader's count and use the channel's
// default when it lies past the end.
struct UIVertexSource::Channels
{
    explicit Channels(const VertexData& data)
        : positions(data, kShaderChannelVertex, 3)
        , normals(data, kShaderChannelNormal, 3)
        , colours(data)
        , uv0(data, kShaderChannelTexCoord0, 2)
        , uv1(data, kShaderChannelTexCoord1, 2)
        , uv2(data, kShaderChannelTexCoord2, 2)
        , uv3(data, kShaderChannelTexCoord3, 2)
        , tangents(data, kShaderChannelTangent, 4)
    {
    }
    FloatChannelReader positions;
    FloatChannelReader normals;
    ColourSource colours;
    FloatChannelReader uv0;
    FloatChannelReader uv1;
    FloatChannelReader uv2;
    FloatChannelReader uv3;
    FloatChannelReader tangents;
};

// Takes no reference on the mesh data: the caller keeps it alive while the source is in use. Null
// data leaves the channels null, and WriteVertices then writes nothing.
UIVertexSource::UIVertexSource(const MeshSharedData* data)
    : m_Data(data)
    , m_Channels(data != nullptr ? MORIX_NEW(Channels, kMemTempAlloc, data->vertexData) : nullptr)
{
}

UIVertexSource::~UIVertexSource() { MORIX_DELETE(m_Channels, kMemTempAlloc); }

namespace
{
// A source colour tinted by the record's colour (converted from gamma first in linear space).
template<bool kLinear>
void TintColour(const uint8_t source[4], const ColorRGBA& c, uint8_t colour[4])
{
    float v[4] = {source[0] / 255.0f, source[1] / 255.0f, source[2] / 255.0f, source[3] / 255.0f};
    if constexpr (kLinear)
        for (int channel = 0; channel < 3; ++channel)
            v[channel] = GammaToLinearSpace(v[channel]);
    // With a factor of 0.5 a source byte of 200 gives 200 / 255 * 0.5 * 255 + 0.5 = 100.5, stored
    // as 100. Products above 1 are clamped by the quantising, so a bright colour cannot wrap
    // round.
    colour[0] = QuantiseUnit(v[0] * c.r);
    colour[1] = QuantiseUnit(v[1] * c.g);
    colour[2] = QuantiseUnit(v[2] * c.b);
    colour[3] = QuantiseUnit(v[3] * c.a);
}

// The channels every canvas writes (position, colour, first coordinate: 24 bytes a vertex) when
// every vertex of the record is in the mesh and its colours are bytes or absent: one loop without
// a range or channel test a vertex, as most canvases' elements are. False (nothing written) when
// the record needs the general writer.
template<bool kLinear>
bool WriteBaseVertices(const UIVertexSource::Channels& readers, const BatchDrawRecord& record, uint8_t* out, bool keepBytes)
{
    const FloatChannelReader& positions = readers.positions;
    const FloatChannelReader& uv0 = readers.uv0;
    const ColourSource& colours = readers.colours;
    // A negative first vertex would become a huge offset in the cast below, and float colours need
    // a conversion per vertex; both are left to the general writer.
    if (record.firstVertex < 0 || colours.floats != nullptr)
        return false;
    const size_t first = static_cast<size_t>(record.firstVertex);
    // Summed in 64 bits so that a large first vertex and count cannot wrap and slip past the range
    // test.
    const uint64_t end = uint64_t(first) + uint64_t(record.vertexCount);
    // Absent uv0 or colours pass, since the loop has defaults for them, but absent positions fail.
    // First vertex 4 with 4 vertices ends at 8: a mesh of 6 positions is refused here, and the
    // general writer gives the last two the default position.
    if (end > positions.GetCount() || (uv0.GetCount() != 0 && end > uv0.GetCount()) || (colours.bytes != nullptr && end > colours.count))
        return false;
    const uint8_t* position = positions.GetBase() + first * positions.GetStride();
    const size_t positionStride = positions.GetStride();
    const uint8_t* uv = uv0.GetCount() != 0 ? uv0.GetBase() + first * uv0.GetStride() : nullptr;
    const size_t uvStride = uv0.GetStride();
    const uint8_t* colour = colours.bytes != nullptr ? colours.bytes + first * colours.stride : nullptr;
    const size_t colourStride = colours.stride;
    const Matrix4x4f& m = record.transform;
    const ColorRGBA& c = record.color;
    for (int32_t k = 0; k < record.vertexCount; ++k)
    {
        // The fixed offsets are position at 0, colour at 12 and uv0 at 16, the same bytes the
        // general writer produces with no optional flag set.
        Vector3f p;
        std::memcpy(&p, position, 12);
        const Vector3f placed = m.MultiplyPoint3(p);
        std::memcpy(out, &placed, 12);
        uint8_t source[4] = {255, 255, 255, 255};
        if (colour != nullptr)
            std::memcpy(source, colour, 4);
        if (keepBytes)
            std::memcpy(out + 12, source, 4);
        else
            TintColour<kLinear>(source, c, out + 12);
        if (uv != nullptr)
            std::memcpy(out + 16, uv, 8);
        else
            std::memset(out + 16, 0, 8);
        out += 24;
        position += positionStride;
        // An absent channel keeps its null pointer, which the tests above rely on to choose the
        // default.
        if (uv != nullptr)
            uv += uvStride;
        if (colour != nullptr)
            colour += colourStride;
    }
    return true;
}

// Writes one record with whichever channels the flags ask for. Parts are put in the order
// position, normal, colour, uv0 to uv3, tangent, and together they must add up to
// GetUIVertexStride, because the caller places the next record by that stride.
template<bool kLinear>
void WriteVertices(const UIVertexSource& source, const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels)
{
    const uint32_t flags = channels;
    const UIVertexSource::Channels* readers = source.GetChannels();
    // A source made for another mesh is refused, as its readers would supply the wrong vertices.
    // On any of these returns the memory at out stays as it was.
    if (readers == nullptr || source.GetData() != record.meshData || out == nullptr || record.vertexCount <= 0)
        return;
    const FloatChannelReader& positions = readers->positions;
    const FloatChannelReader& normals = readers->normals;
    const ColourSource& colours = readers->colours;
    const FloatChannelReader& uv0 = readers->uv0;
    const FloatChannelReader& uv1 = readers->uv1;
    const FloatChannelReader& uv2 = readers->uv2;
    const FloatChannelReader& uv3 = readers->uv3;
    const FloatChannelReader& tangents = readers->tangents;
    const Matrix4x4f& m = record.transform;
    const ColorRGBA& c = record.color;
    // White in gamma space gives every byte back as it is.
    const bool keepBytes = !kLinear && c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f;
    constexpr uint32_t kExtraChannels =
        kCanvasChannelTexCoord1 | kCanvasChannelTexCoord2 | kCanvasChannelTexCoord3 | kCanvasChannelNormal | kCanvasChannelTangent;
    // The short loop knows only the 24-byte layout, so a single optional flag rules it out. When
    // it returns false it has written nothing, and the loop below starts from the beginning of
    // out.
    if ((flags & kExtraChannels) == 0 && WriteBaseVertices<kLinear>(*readers, record, out, keepBytes))
        return;
    auto uv = [](const FloatChannelReader& reader, uint32_t i) { return i < reader.GetCount() ? reader.Get<Vector2f>(i) : Vector2f(0, 0); };
    uint8_t* cursor = out;
    for (int32_t k = 0; k < record.vertexCount; ++k)
    {
        // A negative sum becomes a huge unsigned number that fails every count test, so the vertex
        // gets defaults. First vertex -2 gives defaults for k = 0 and 1, then reads vertex 0 at k
        // = 2.
        const uint32_t i = static_cast<uint32_t>(record.firstVertex + k);
        // The default position still goes through the transform and so lands at the record's
        // origin, while the default normal and tangent below are written unrotated.
        const Vector3f p = i < positions.GetCount() ? positions.Get<Vector3f>(i) : Vector3f(0, 0, 0);
        const Vector3f placed = m.MultiplyPoint3(p);
        Put(cursor, &placed, 12);
        if ((flags & kCanvasChannelNormal) != 0)
        {
            const Vector3f n = i < normals.GetCount() ? Rotate(m, normals.Get<Vector3f>(i)) : Vector3f(0, 0, -1);
            Put(cursor, &n, 12);
        }
        uint8_t source[4];
        colours.Get(i, source);
        if (keepBytes)
        {
            Put(cursor, source, 4);
        }
        else
        {
            uint8_t colour[4];
            TintColour<kLinear>(source, c, colour);
            Put(cursor, colour, 4);
        }
        const Vector2f t0 = uv(uv0, i);
        Put(cursor, &t0, 8);
        if ((flags & kCanvasChannelTexCoord1) != 0)
        {
            const Vector2f t = uv(uv1, i);
            Put(cursor, &t, 8);
        }
        if ((flags & kCanvasChannelTexCoord2) != 0)
        {
            const Vector2f t = uv(uv2, i);
            Put(cursor, &t, 8);
        }
        if ((flags & kCanvasChannelTexCoord3) != 0)
        {
            const Vector2f t = uv(uv3, i);
            Put(cursor, &t, 8);
        }
        if ((flags & kCanvasChannelTangent) != 0)
        {
            Vector4f tangent(1, 0, 0, -1);
            if (i < tangents.GetCount())
            {
                const Vector4f source4 = tangents.Get<Vector4f>(i);
                const Vector3f turned = Rotate(m, Vector3f(source4.x, source4.y, source4.z));
                // Only x, y and z are a direction; w passes through unturned.
                tangent = Vector4f(turned.x, turned.y, turned.z, source4.w);
            }
            Put(cursor, &tangent, 16);
        }
    }
}
} // namespace

// The vertex declaration is made from this mask, so it must name exactly the channels
// WriteVertices puts for the same flags.
uint32_t GetUIChannelMask(CanvasShaderChannelFlags channels)
{
    const uint32_t flags = channels;
    uint32_t mask = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;
    if ((flags & kCanvasChannelNormal) != 0)
        mask |= kShaderChannelMaskNormal;
    if ((flags & kCanvasChannelTexCoord1) != 0)
        mask |= kShaderChannelMaskTexCoord1;
    if ((flags & kCanvasChannelTexCoord2) != 0)
        mask |= kShaderChannelMaskTexCoord2;
    if ((flags & kCanvasChannelTexCoord3) != 0)
        mask |= kShaderChannelMaskTexCoord3;
    if ((flags & kCanvasChannelTangent) != 0)
        mask |= kShaderChannelMaskTangent;
    return mask;
}

uint32_t GetUIVertexStride(CanvasShaderChannelFlags channels)
{
    const uint32_t flags = channels;
    // Starts with the normal counted in: position 12, normal 12, colour 4 and uv0 8. Flags for uv1
    // and tangent alone give 36 - 12 + 8 + 16 = 48.
    uint32_t stride = 36;
    if ((flags & kCanvasChannelNormal) == 0)
        stride -= 12;
    for (uint32_t flag : {kCanvasChannelTexCoord1, kCanvasChannelTexCoord2, kCanvasChannelTexCoord3})
        if ((flags & flag) != 0)
            stride += 8;
    if ((flags & kCanvasChannelTangent) != 0)
        stride += 16;
    return stride;
}

void WriteUIVertices(const UIVertexSource& source, const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels)
{
    WriteVertices<false>(source, record, out, channels);
}

void WriteUIVerticesLinear(const UIVertexSource& source, const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels)
{
    WriteVertices<true>(source, record, out, channels);
}

void WriteUIVertices(const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels)
{
    // Builds the readers for this one call, so a loop over records of one mesh should use the form
    // that takes a source. Null mesh data ends in WriteVertices' early return.
    const UIVertexSource source(record.meshData);
    WriteVertices<false>(source, record, out, channels);
}

void WriteUIVerticesLinear(const BatchDrawRecord& record, uint8_t* out, CanvasShaderChannelFlags channels)
{
    const UIVertexSource source(record.meshData);
    WriteVertices<true>(source, record, out, channels);
}

void WriteUIIndices(const BatchDrawRecord& record, uint16_t* out, int32_t vertexCursor)
{
    // Besides skipping empty records, the vertex count test keeps last from falling below
    // firstVertex, which std::clamp requires of its bounds.
    if (record.meshData == nullptr || out == nullptr || record.indexCount <= 0 || record.vertexCount <= 0)
        return;
    const dynamic_array<uint8_t>& bytes = record.meshData->indexBuffer;
    // Rebases from the mesh to the sub-batch. With the cursor at 140, a base vertex of 100 and an
    // element of vertices 8 to 11, a source index of 10 becomes 40 + (10 - 8) = 42, and an index
    // of 20 is clamped to 11 and becomes 43.
    const int32_t offset = vertexCursor - record.subBatchBaseVertex;
    const int32_t last = record.firstVertex + record.vertexCount - 1;
    // Every index inside the buffer (the usual case): no range test an index.
    if (record.firstByte >= 0 && uint64_t(record.firstByte) + uint64_t(record.indexCount) * 2 <= bytes.size())
    {
        const uint8_t* in = bytes.data() + record.firstByte;
        for (int32_t k = 0; k < record.indexCount; ++k)
        {
            uint16_t source;
            // Copied bytewise because firstByte is a plain byte offset and need not be even.
            std::memcpy(&source, in + size_t(k) * 2, 2);
            // An index outside the element's vertices (an edited or broken mesh) points at its last.
            const int32_t s = std::clamp(static_cast<int32_t>(source), record.firstVertex, last);
            // Fits 16 bits because the batch builder keeps a sub-batch to 65535 vertices; raising
            // that limit would truncate here.
            out[k] = static_cast<uint16_t>(offset + (s - record.firstVertex));
        }
        return;
    }
    for (int32_t k = 0; k < record.indexCount; ++k)
    {
        // Reckoned signed: a first byte before the buffer reads nothing.
        const int64_t at = int64_t(record.firstByte) + int64_t(k) * 2;
        // An index that lies outside the buffer keeps this start value, which for a first vertex
        // of 0 or more resolves to the element's first vertex. The output thus has every index the
        // record counts, and later records keep their places.
        uint16_t source = static_cast<uint16_t>(record.firstVertex);
        if (at >= 0 && uint64_t(at) + 2 <= bytes.size())
            std::memcpy(&source, bytes.data() + at, 2);
        // An index outside the element's vertices (an edited or broken mesh) points at its last.
        const int32_t s = std::clamp(static_cast<int32_t>(source), record.firstVertex, last);
        out[k] = static_cast<uint16_t>(offset + (s - record.firstVertex));
    }
}

bool EnsureCanvasGeometryBuffers(CanvasBatchOutput& output, uint32_t vertexCount, uint32_t indexCount, CanvasShaderChannelFlags channels)
{
    const uint32_t mask = GetUIChannelMask(channels);
    // Set before any return, so the stride matches the current flags even when the old buffers are
    // kept. ScheduleCanvasBatchJobs copies it into the geometry job afterwards.
    output.vertexStride = GetUIVertexStride(channels);
    // Without a format manager or a layout for the mask, the output's declaration stays as it was.
    if (MeshVertexFormatManager* formats = GetMeshVertexFormatManager())
        if (VertexLayout* layout = formats->GetLayoutForChannels(mask))
            output.vertexDeclaration = layout->GetVertexDeclaration(mask, nullptr, kVertexLayoutFlagsNone);
    const uint64_t vertexBytes = uint64_t(output.vertexStride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexCount) * 2;
    // ScheduleCanvasBatchJobs later computes both byte sizes in 32 bits and relies on this test.
    // At the full stride of 76, 56512727 vertices still fit and one more does not.
    if (vertexBytes > UINT32_MAX || indexBytes > UINT32_MAX)
    {
        ReleaseCanvasGeometryBuffers(output);
        return false;
    }
    CanvasBatchData* held = output.geometryBuffers;
    // A count of 1 means that only this canvas holds the buffers; with another holder they are
    // replaced instead of being overwritten. Larger buffers are kept, so a canvas that shrinks
    // does not reallocate. The caller has already waited for the previous geometry job, which may
    // have been writing to them.
    if (held != nullptr && held->refCount == 1 && held->vertexBuffer != nullptr && held->indexBuffer != nullptr &&
        held->vertexBuffer->desc.size >= vertexBytes && held->indexBuffer->desc.size >= indexBytes)
        return true;
    ReleaseCanvasGeometryBuffers(output);
    GfxDevice* device = CurrentGfxDevice();
    // Having no buffers counts as success here. The scheduling code checks for them itself and,
    // when they are missing, runs the geometry job without mapped memory so that the chain's
    // blocks and mesh references are still released.
    if ((vertexBytes == 0 && indexBytes == 0) || device == nullptr)
        return true;
    GfxBufferDesc desc;
    // One of the two sizes can be 0 while the other is not. At least one byte is asked for, so
    // both buffers are created as a pair, which the keep test above expects.
    desc.size = std::max<uint64_t>(vertexBytes, 1);
    desc.target = kBufferTargetVertices;
    desc.usage = kBufferUsageDynamic;
    desc.stride = static_cast<int32_t>(output.vertexStride);
    GfxBuffer* vertices = device->CreateBuffer(desc, nullptr);
    // The same description is reused for the indices: size, target and stride change, and the
    // dynamic usage carries over.
    desc.size = std::max<uint64_t>(indexBytes, 1);
    desc.target = kBufferTargetIndices;
    desc.stride = 2;
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr);
    output.geometryBuffers = CreateCanvasBatchData(kMemRenderer, vertices, indices);
    return true;
}

void ReleaseCanvasGeometryBuffers(CanvasBatchOutput& output)
{
    ReleaseCanvasBatchData(output.geometryBuffers);
    // Cleared so that a later call cannot drop the same reference twice, and so that the next
    // Ensure call creates new buffers.
    output.geometryBuffers = nullptr;
}
} // namespace morix
