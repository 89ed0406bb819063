// The mesh's editing operations: vertex channels and raw streams, indices and sub-meshes,
// bounds, skin and bind poses, clearing, freeing the CPU copy and per-owner instances. Every
// writer makes the shared block private first, also when its checks then fail.
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Mesh/MeshIndexAccess.h"
#include "Runtime/GraphicsFormats/Vertex/FloatChannelReader.h"

namespace morix
{
namespace
{
// Indexed by shader channel number, so the order must follow the channel constants.
// PrepareMeshChannelWrite puts the name into its error: the channel kShaderChannelTexCoord0 + 1
// prints as "Mesh.uv2".
constexpr const char* kMeshChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};

// Index bytes above this are refused: an index count from a script or a file can ask for any size.
constexpr uint64_t kMaxMeshIndexBytes = uint64_t(1) << 31;

constexpr float kMeshInfinity = std::numeric_limits<float>::infinity();

MinMaxAABB EmptyMeshBox()
{
    // An inverted box: the first finite point replaces both corners, so growing needs no special
    // case for it. A box that receives no point stays inverted, and code that turns it into an
    // AABB has to test for that first.
    return MinMaxAABB(Vector3f(kMeshInfinity, kMeshInfinity, kMeshInfinity), Vector3f(-kMeshInfinity, -kMeshInfinity, -kMeshInfinity));
}

// The point first: a NaN coordinate compares false and leaves that axis as it was.
void GrowMeshBoxByPoint(MinMaxAABB& box, const Vector3f& p)
{
    // The minimum and maximum tests are independent because the first point must set both. From
    // the empty box, p.x = 2 is below +infinity and above -infinity, so both corners become 2.
    box.m_Min.x = p.x < box.m_Min.x ? p.x : box.m_Min.x;
    box.m_Min.y = p.y < box.m_Min.y ? p.y : box.m_Min.y;
    box.m_Min.z = p.z < box.m_Min.z ? p.z : box.m_Min.z;
    box.m_Max.x = p.x > box.m_Max.x ? p.x : box.m_Max.x;
    box.m_Max.y = p.y > box.m_Max.y ? p.y : box.m_Max.y;
    box.m_Max.z = p.z > box.m_Max.z ? p.z : box.m_Max.z;
}

// Positions as Float x3: straight from the block when stored so, else converted once.
class MeshPositionReader : public FloatChannelReader
{
public:
    explicit MeshPositionReader(const VertexData& data) : FloatChannelReader(data, kShaderChannelVertex, 3) {}
    Vector3f Get(uint32_t i) const { return FloatChannelReader::Get<Vector3f>(i); }
};

AABB MeshBoxToAABB(const MinMaxAABB& box) { return box.ToAABB(); }

// The box of the positions a sub-mesh's stored indices name (index + base vertex); the zero box
// when it names none inside the vertices.
AABB ComputeSubMeshBox(const MeshSharedData& data, const SubMesh& subMesh, uint32_t storedCount, const MeshPositionReader& positions)
{
    // Leaves before the index pointer is formed: an empty sub-mesh may start at the very end of
    // the buffer, or the buffer may hold nothing.
    if (storedCount == 0)
        return AABB();
    MinMaxAABB box = EmptyMeshBox();
    bool grown = false;
    const uint8_t* bytes = data.indexBuffer.data() + subMesh.firstByte;
    for (uint32_t i = 0; i < storedCount; ++i)
    {
        // The sum is 64-bit so it cannot wrap. Index 0xFFFFFFFF with base vertex 1 gives
        // 4294967296 and is skipped below; in 32 bits it would be 0 and pull vertex 0 into the
        // box.
        const uint64_t vertex = uint64_t(ReadMeshIndex(bytes, data.indexFormat, i)) + subMesh.baseVertex;
        if (vertex >= positions.GetCount())
            continue;
        GrowMeshBoxByPoint(box, positions.Get(static_cast<uint32_t>(vertex)));
        grown = true;
    }
    // Without the flag, a sub-mesh whose indices all lie past the vertices would hand back the
    // inverted infinite box.
    return grown ? MeshBoxToAABB(box) : AABB();
}

// One box per bind pose, in that bone's bind-pose space, of the weighted vertices (and of their
// blend-shape extremes). The skin holds an entry per position.
void ComputeBoneBounds(const dynamic_array<Matrix4x4f>& bindPoses, const MeshPositionReader& positions, const dynamic_array<BoneWeights4>& skin,
                       uint32_t vertexCount, const BlendShapeData& shapes, dynamic_array<MinMaxAABB>& boxes)
{
    const size_t boneCount = bindPoses.size();
    // Without blend shapes each vertex is a single point. It is transformed once per weighted
    // bone, since every box lives in the space of its own bone.
    if (shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const Vector3f p = positions.Get(v);
            for (int k = 0; k < 4; ++k)
            {
                const BoneWeights4& weights = skin[v];
                // A negative bone index becomes a huge size_t, so the one comparison with
                // boneCount covers both ends of the range.
                const size_t bone = static_cast<size_t>(weights.boneIndex[k]);
                if (weights.weight[k] > 0.0f && bone < boneCount)
                    GrowMeshBoxByPoint(boxes[bone], bindPoses[bone].MultiplyPoint3(p));
            }
        }
        return;
    }
    // With blend shapes the work takes two passes: first a mesh-space box per vertex over its base
    // position and every shape position, then the two corners of that box go into the boxes of the
    // bones that weight the vertex.
    dynamic_array<Vector3f> minima(kMemTempAlloc);
    dynamic_array<Vector3f> maxima(kMemTempAlloc);
    minima.resize_uninitialized(vertexCount);
    maxima.resize_uninitialized(vertexCount);
    // A size other than the one asked for means the temporary arrays could not be allocated. The
    // boxes then stay as the caller passed them.
    if (minima.size() != vertexCount || maxima.size() != vertexCount)
        return;
    for (uint32_t v = 0; v < vertexCount; ++v)
        minima[v] = maxima[v] = positions.Get(v);
    for (const BlendShapeVertex& shapeVertex : shapes.vertices)
    {
        if (shapeVertex.index >= vertexCount)
            continue;
        MinMaxAABB box(minima[shapeVertex.index], maxima[shapeVertex.index]);
        // Each shape offset is added to the base position, not to the result of other shapes. Base
        // x = 1 with offsets +2 and -3 gives a minimum of -2 and a maximum of 3.
        GrowMeshBoxByPoint(box, positions.Get(shapeVertex.index) + shapeVertex.vertex);
        minima[shapeVertex.index] = box.m_Min;
        maxima[shapeVertex.index] = box.m_Max;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        for (int k = 0; k < 4; ++k)
        {
            const BoneWeights4& weights = skin[v];
            const size_t bone = static_cast<size_t>(weights.boneIndex[k]);
            if (weights.weight[k] <= 0.0f || bone >= boneCount)
                continue;
            GrowMeshBoxByPoint(boxes[bone], bindPoses[bone].MultiplyPoint3(minima[v]));
            GrowMeshBoxByPoint(boxes[bone], bindPoses[bone].MultiplyPoint3(maxima[v]));
        }
    }
}
} // namespace

// ---- Vertex layout

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedChannels, const ChannelFormats& formats,
                          const StreamLayout& layout)
{
    // The masks are worked out on the block as it is, so a call that changes nothing returns with
    // the block still shared. With current channels 0b0011 and requested 0b0101, 0b0100 is added
    // and 0b0010 removed. Forced channels join the add mask even when present, which passes their
    // entry in formats on to Resize.
    VertexData& vertices = m_SharedData->vertexData;
    const uint32_t current = vertices.GetChannelMask();
    const uint32_t addMask = (channels & ~current) | forcedChannels;
    const uint32_t removeMask = current & ~channels;
    if (vertexCount == vertices.GetVertexCount() && addMask == 0 && removeMask == 0)
        return;
    UnshareDataIfShared();
    // Fetched again because unsharing can put another block behind m_SharedData. The earlier
    // reference would then still name the block that other meshes use.
    VertexData& ownVertices = m_SharedData->vertexData;
    ownVertices.Resize(vertexCount, addMask, removeMask, layout, formats);
    // The skin holds one entry per vertex, so it follows the count the vertex data really has
    // after the resize. An empty skin stays empty; giving it entries would turn an unskinned mesh
    // into a skinned one.
    if (!m_SharedData->skin.empty())
        m_SharedData->skin.resize(ownVertices.GetVertexCount());
    m_DirtyFlags |= kMeshDirtyVertices;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t forcedChannels, const ChannelFormats& formats)
{
    ResizeVertices(vertexCount, channels, forcedChannels, formats, GetStreamsLayout());
}

// The mask is the complete set to keep: a present channel that is missing from it is removed.
// Callers that only want another count pass the current mask, as Clear does.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels) { ResizeVertices(vertexCount, channels, 0, DefaultChannelFormats); }

// Keeps the vertex count and removes nothing. It does not mark the mesh as changed; the channel
// setters do that with MarkChannelsModified once the data is written. The resize may move the
// storage, so channel pointers have to be taken after this call.
void Mesh::EnsureChannel(int channel)
{
    UnshareDataIfShared();
    VertexData& vertices = m_SharedData->vertexData;
    vertices.Resize(vertices.GetVertexCount(), 1u << channel, 0, GetStreamsLayout(), DefaultChannelFormats);
}

void Mesh::EnsureChannelFormat(int channel, uint8_t format, uint8_t dimension)
{
    UnshareDataIfShared();
    VertexData& vertices = m_SharedData->vertexData;
    // Only the entry of this channel is filled, matching the single bit in the add mask passed
    // below.
    ChannelFormats formats{};
    formats[channel] = ChannelFormat{format, dimension};
    vertices.Resize(vertices.GetVertexCount(), 1u << channel, 0, GetStreamsLayout(), formats);
}

void Mesh::RemoveChannel(int channel)
{
    // An absent channel needs no work, so this returns before unsharing. The remaining channels
    // are passed on with their current formats.
    if (!m_SharedData->vertexData.HasChannel(channel))
        return;
    UnshareDataIfShared();
    VertexData& vertices = m_SharedData->vertexData;
    vertices.Resize(vertices.GetVertexCount(), 0, 1u << channel, GetStreamsLayout(), vertices.GetChannelFormats());
}

void Mesh::ConvertUnsupportedChannelFormats()
{
    // Everything up to the relayout test only reads, so a mesh that already suits the device keeps
    // sharing its block.
    const VertexData& vertices = m_SharedData->vertexData;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    ChannelFormats formats = vertices.GetChannelFormats();
    uint32_t conversionMask = 0;
    const uint32_t present = vertices.GetChannelMask();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = vertices.GetChannel(channel);
        // Float is what unsupported formats are converted to, so it needs no test. The format must
        // be known to be valid before it indexes the capability table below.
        if (!info.IsValid() || info.format == kVertexFormatFloat || !IsValidVertexFormat(info.format))
            continue;
        // Bit n - 1 of the mask stands for n components. A mask of 0b1010 supports 2 and 4
        // components, so a 3-component channel, which tests bit 2, is converted.
        if ((caps.vertexFormatDimensions[info.format] & (1u << (info.dimension - 1))) != 0)
            continue;
        formats[channel].format = kVertexFormatFloat;
        // A converted normal becomes three floats whatever component count it had; other channels
        // keep their count.
        if (channel == kShaderChannelNormal)
            formats[channel].dimension = 3;
        conversionMask |= 1u << channel;
    }
    // The same pass moves channels into the streams the mesh's kind asks for.
    const StreamLayout layout = GetStreamsLayout();
    // A conversion alone forces the relayout. Otherwise the loop stops at the first stream whose
    // channels differ from the wanted ones. The layout may list channels the mesh lacks, so it is
    // masked first: a layout of 0b0011 with 0b0101 present expects 0b0001.
    bool relayout = conversionMask != 0;
    for (int stream = 0; stream < kMaxVertexStreams && !relayout; ++stream)
        relayout = (layout[stream] & present) != vertices.GetStream(stream).channelMask;
    if (!relayout || vertices.GetVertexCount() == 0)
        return;
    UnshareDataIfShared();
    VertexData& own = m_SharedData->vertexData;
    own.Resize(own.GetVertexCount(), conversionMask, 0, layout, formats);
    m_DirtyFlags |= kMeshDirtyVertices;
}

// ---- Channels

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    // A null array counts as an empty one. That removes all vertices, which the next check allows
    // only while no sub-mesh has stored indices.
    if (positions == nullptr)
        count = 0;
    const uint32_t oldCount = GetVertexCount();
    // Growing cannot invalidate an index, so only shrinking is checked, and before anything is
    // changed. Going from 100 to 50 vertices is refused if some index plus its base vertex is 50
    // or more.
    if (count < oldCount && !CheckIndicesBelow(count))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                               "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.");
        return;
    }
    UnshareDataIfShared();
    if (count != oldCount)
    {
        // The present channels go back into the resize mask, because a channel left out of it
        // would be removed.
        const uint32_t channels = m_SharedData->vertexData.GetChannelMask();
        ResizeVertices(count, channels | kShaderChannelMaskVertex, 0, DefaultChannelFormats);
        const uint32_t others = channels & ~kShaderChannelMaskVertex;
        VertexData& resized = m_SharedData->vertexData;
        // The added vertices get default values in the other channels; positions are left out
        // since they are written below. Growing from 4 to 6 vertices fills vertices 4 and 5.
        if (oldCount != 0 && resized.GetVertexCount() > oldCount && others != 0)
            resized.SetDefaultValues(oldCount, resized.GetVertexCount() - oldCount, others);
    }
    // Needed also when the count did not change, as the mesh may have vertices without a position
    // channel. The data pointer and stride are read afterwards because this can rearrange the
    // storage.
    EnsureChannel(kShaderChannelVertex);
    VertexData& vertices = m_SharedData->vertexData;
    if (vertices.GetDataPtr() != nullptr && vertices.HasChannel(kShaderChannelVertex))
    {
        // Bounded by the vertices the block really has, so a resize that fell short cannot lead to
        // a write past its end.
        const uint32_t written = std::min(count, vertices.GetVertexCount());
        uint8_t* target = vertices.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        // A stride of 12 bytes means positions are packed one after another and one copy will do.
        // In an interleaved stream they lie a stride apart: with a stride of 24, vertex 2 starts
        // 48 bytes after vertex 0.
        if (stride == sizeof(Vector3f))
            std::memcpy(target, positions, size_t(written) * sizeof(Vector3f));
        else
        {
            for (uint32_t i = 0; i < written; ++i)
                std::memcpy(target + size_t(i) * stride, positions + i, sizeof(Vector3f));
        }
    }
    MarkChannelsModified(kShaderChannelMaskVertex);
    // Bounds are refreshed only when the count changed. A caller that moves the same number of
    // vertices has to recalculate them itself.
    if (GetVertexCount() != oldCount)
        RecalculateBoundsAndNotify();
}

namespace
{
// Writes count elements of elementSize bytes into the channel at its stride.
void WriteMeshChannel(VertexData& vertices, int channel, const void* source, size_t elementSize, uint32_t count)
{
    // Bytes are copied without conversion, so the channel must already have the format of the
    // source elements; the setters see to that first. A mesh whose vertex data is gone, or that
    // could not get the channel, is left alone.
    if (vertices.GetDataPtr() == nullptr || !vertices.HasChannel(channel))
        return;
    uint8_t* target = vertices.GetChannelDataPtr(channel);
    const uint32_t stride = vertices.GetChannelStride(channel);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    const uint32_t written = std::min(count, vertices.GetVertexCount());
    for (uint32_t i = 0; i < written; ++i)
        std::memcpy(target + size_t(i) * stride, from + size_t(i) * elementSize, elementSize);
}
} // namespace

// The shared steps of the channel setters: false when the call ends here (channel removed, or
// a count that disagrees with the vertex count).
static bool PrepareMeshChannelWrite(Mesh& mesh, int channel, const void* data, uint32_t count)
{
    mesh.UnshareDataIfShared();
    // Tested before the count, so an empty array removes the channel whatever the vertex count is.
    // The change is marked here because the setters return at once on false.
    if (count == 0 || data == nullptr)
    {
        mesh.RemoveChannel(channel);
        mesh.MarkChannelsModified(1u << channel);
        return false;
    }
    // Only SetVertices changes the vertex count, so positions have to be set before the other
    // channels. A mismatch leaves the old channel data in place.
    if (count != mesh.GetVertexCount())
    {
        MORIX_LOG_ERROR_OBJECT(0, "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                               kMeshChannelNames[channel]);
        return false;
    }
    return true;
}

// The order shared by the channel setters: check or remove, make sure the channel exists, write,
// then mark. Ensuring the channel first would add it only for an empty array to remove it, and
// writing first would find no channel to write to.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    if (!PrepareMeshChannelWrite(*this, kShaderChannelNormal, normals, count))
        return;
    EnsureChannel(kShaderChannelNormal);
    WriteMeshChannel(m_SharedData->vertexData, kShaderChannelNormal, normals, sizeof(Vector3f), count);
    MarkChannelsModified(kShaderChannelMaskNormal);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    if (!PrepareMeshChannelWrite(*this, kShaderChannelTangent, tangents, count))
        return;
    EnsureChannel(kShaderChannelTangent);
    WriteMeshChannel(m_SharedData->vertexData, kShaderChannelTangent, tangents, sizeof(Vector4f), count);
    MarkChannelsModified(kShaderChannelMaskTangent);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    if (!PrepareMeshChannelWrite(*this, kShaderChannelColor, colors, count))
        return;
    EnsureChannel(kShaderChannelColor);
    WriteMeshChannel(m_SharedData->vertexData, kShaderChannelColor, colors, 4, count);
    MarkChannelsModified(kShaderChannelMaskColor);
}

void Mesh::SetColors(const ColorRGBA* colors, uint32_t count)
{
    if (!PrepareMeshChannelWrite(*this, kShaderChannelColor, colors, count))
        return;
    // Four floats are requested instead of the default colour format, so values outside 0 to 1 and
    // fine steps are kept.
    EnsureChannelFormat(kShaderChannelColor, kVertexFormatFloat, 4);
    WriteMeshChannel(m_SharedData->vertexData, kShaderChannelColor, colors, sizeof(ColorRGBA), count);
    MarkChannelsModified(kShaderChannelMaskColor);
}

// The source is tightly packed: vertex i starts at float i * dimension. The dimension also becomes
// the stored one, so 3 gives a 12-byte channel. Arguments out of range are ignored without a
// message.
void Mesh::SetUV(int uvIndex, const float* data, int dimension, uint32_t count)
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + uvIndex;
    if (!PrepareMeshChannelWrite(*this, channel, data, count))
        return;
    EnsureChannelFormat(channel, kVertexFormatFloat, static_cast<uint8_t>(dimension));
    WriteMeshChannel(m_SharedData->vertexData, channel, data, sizeof(float) * size_t(dimension), count);
    MarkChannelsModified(1u << channel);
}

void Mesh::SetUVVector2(int uvIndex, const Vector2f* data, uint32_t count)
{
    if (uvIndex < 0 || uvIndex > 3)
        return;
    const int channel = kShaderChannelTexCoord0 + uvIndex;
    if (!PrepareMeshChannelWrite(*this, channel, data, count))
        return;
    EnsureChannelFormat(channel, kVertexFormatFloat, 2);
    WriteMeshChannel(m_SharedData->vertexData, channel, data, sizeof(Vector2f), count);
    MarkChannelsModified(1u << channel);
}

namespace
{
// The largest of count indices: one pass without a branch per index, which the compiler turns
// into vector code (every index of a file's mesh is checked at load).
template<class Index>
uint32_t LargestIndex(const uint8_t* bytes, uint32_t count)
{
    // No indices give 0, which looks the same as a largest index of 0, so callers must skip empty
    // ranges themselves.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        Index value;
        // Copied rather than read through a cast pointer, since a byte buffer does not promise the
        // alignment of Index.
        std::memcpy(&value, bytes + size_t(i) * sizeof(Index), sizeof(Index));
        largest = std::max<uint32_t>(largest, value);
    }
    return largest;
}
} // namespace

// True when every stored index plus its base vertex is below vertexCount, and also when there are
// no indices. SetVertices relies on it before it drops vertices.
bool Mesh::CheckIndicesBelow(uint32_t vertexCount) const
{
    const MeshSharedData& data = *m_SharedData;
    if (data.GetIndexCount() == 0)
        return true;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = data.subMeshes[s];
        const uint32_t count = GetSubMeshStoredIndexCount(s);
        if (count == 0)
            continue;
        const uint8_t* bytes = data.indexBuffer.data() + subMesh.firstByte;
        const uint32_t largest =
            data.indexFormat == kMeshIndexFormat32 ? LargestIndex<uint32_t>(bytes, count) : LargestIndex<uint16_t>(bytes, count);
        // One base vertex applies to the whole sub-mesh, so testing its largest index is enough.
        // Index 65535 with base vertex 10 needs at least 65546 vertices. The sum is 64-bit so that
        // it cannot wrap to a small number.
        if (uint64_t(largest) + subMesh.baseVertex >= vertexCount)
            return false;
    }
    return true;
}

namespace
{
// Wraps the caller's buffer as vertex data with a single channel, so the general converter writes
// straight into it in the requested format. The buffer must have room for GetVertexCount()
// elements; its size is not known here.
void CopyMeshChannelOut(const VertexData& vertices, int channel, void* out, ChannelFormat format)
{
    const uint32_t count = vertices.GetVertexCount();
    if (out == nullptr || count == 0)
        return;
    VertexData view;
    view.InitSingleChannel(out, count, channel, format);
    CopyVertexChannels(count, 1u << channel, vertices, view);
}
} // namespace

void Mesh::GetVertices(Vector3f* out) const { CopyMeshChannelOut(GetVertexData(), kShaderChannelVertex, out, {kVertexFormatFloat, 3}); }
void Mesh::GetNormals(Vector3f* out) const { CopyMeshChannelOut(GetVertexData(), kShaderChannelNormal, out, {kVertexFormatFloat, 3}); }
void Mesh::GetTangents(Vector4f* out) const { CopyMeshChannelOut(GetVertexData(), kShaderChannelTangent, out, {kVertexFormatFloat, 4}); }

// The output needs room for GetVertexCount() * dimension floats. The dimension may differ from the
// stored one, since the copy goes through the converter.
void Mesh::GetUVs(int uvIndex, float* out, int dimension) const
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    CopyMeshChannelOut(GetVertexData(), kShaderChannelTexCoord0 + uvIndex, out, {kVertexFormatFloat, static_cast<uint8_t>(dimension)});
}

// A colour channel of any format and count goes through the converter, never read as 4 bytes.
void Mesh::GetColors32(ColorRGBA32* out) const { CopyMeshChannelOut(GetVertexData(), kShaderChannelColor, out, {kVertexFormatColor, 4}); }
void Mesh::GetColors(ColorRGBA* out) const { CopyMeshChannelOut(GetVertexData(), kShaderChannelColor, out, {kVertexFormatFloat, 4}); }

// ---- Raw streams

void Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid stream index in SetVertexData");
        return;
    }
    const VertexData& current = m_SharedData->vertexData;
    // Raw data is copied as bytes, so the element has to be exactly one vertex of the stream. The
    // checks only read; the block is made private after they have passed.
    const uint32_t stride = current.GetStream(stream).stride;
    if (elementSize != stride)
    {
        MORIX_LOG_ERROR_OBJECT(0, "Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, static_cast<int>(stride));
        return;
    }
    const size_t vertexCount = current.GetVertexCount();
    if (destOffset > vertexCount)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid destOffset in SetVertexDataRange()");
        return;
    }
    // Written as a subtraction because destOffset + count could wrap, while destOffset is already
    // known not to exceed vertexCount. With 100 vertices and destOffset 90, a count of 10 passes
    // and 11 fails.
    if (count > vertexCount - destOffset)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid count in SetVertexDataRange()");
        return;
    }
    UnshareDataIfShared();
    VertexData& vertices = m_SharedData->vertexData;
    // The stream offset is in bytes and destOffset in vertices. With stream offset 1200, stride 32
    // and destOffset 10, writing starts at byte 1520.
    if (count != 0 && data != nullptr && vertices.GetDataPtr() != nullptr)
        std::memcpy(vertices.GetDataPtr() + vertices.GetStream(stream).offset + destOffset * stride, data, count * stride);
    // Raw bytes may touch any channel interleaved in the stream, so all of them are marked.
    MarkChannelsModified(vertices.GetStream(stream).channelMask);
}

void Mesh::GetVertexData(void* dest, size_t elementSize, size_t count, int stream) const
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid stream index in GetVertexData");
        return;
    }
    const VertexData& vertices = m_SharedData->vertexData;
    const uint32_t stride = vertices.GetStream(stream).stride;
    if (elementSize != stride)
    {
        MORIX_LOG_ERROR_OBJECT(0, "Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, static_cast<int>(stride));
        return;
    }
    // Reading takes the whole stream, so the count must match exactly, whereas SetVertexData
    // accepts a range.
    if (count != vertices.GetVertexCount())
    {
        MORIX_LOG_ERROR_OBJECT(0, "Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count,
                               static_cast<size_t>(vertices.GetVertexCount()));
        return;
    }
    if (count != 0 && dest != nullptr && vertices.GetDataPtr() != nullptr)
        std::memcpy(dest, vertices.GetDataPtr() + vertices.GetStream(stream).offset, count * stride);
}

void Mesh::ClearVertexRange(uint32_t first, uint32_t count, uint32_t channels)
{
    const uint32_t vertexCount = GetVertexCount();
    if (first >= vertexCount)
        return;
    // first is below vertexCount here, so the subtraction cannot wrap, and an oversized count
    // simply means up to the last vertex. Nothing is marked as modified by this method.
    count = std::min(count, vertexCount - first);
    UnshareDataIfShared();
    m_SharedData->vertexData.SetDefaultValues(first, count, channels);
}

int Mesh::GetBestTexCoordChannel(int channel) const
{
    if (channel < kShaderChannelTexCoord0)
        return -1;
    // Searches downwards for the nearest present set. Asking for kShaderChannelTexCoord3 on a mesh
    // with only the first two sets gives kShaderChannelTexCoord1. A channel number above the
    // texture coordinates starts at the last set, and -1 means there is none.
    for (int c = std::min(channel, static_cast<int>(kShaderChannelTexCoord3)); c >= kShaderChannelTexCoord0; --c)
    {
        if (m_SharedData->vertexData.HasChannel(c))
            return c;
    }
    return -1;
}

// ---- Indices and sub-meshes

bool Mesh::SetSubMeshIndices(const void* indices, uint32_t indexCount, uint32_t subMesh, MeshTopology topology, MeshSetIndicesFlags flags,
                             uint32_t baseVertex)
{
    UnshareDataIfShared();
    const int32_t context = GetInstanceID();
    // A resize-only call may pass null, because it only reserves room for indices that are written
    // later.
    if (indices == nullptr && indexCount != 0 && (flags & kMeshIndicesResizeOnly) == 0)
    {
        MORIX_LOG_ERROR_OBJECT(context, "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        MORIX_LOG_ERROR_OBJECT(context, "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // Only triangle lists have this rule here; other topologies pass with any count. Zero is a
    // multiple of 3, so a sub-mesh can be emptied.
    if (topology == kMeshTopologyTriangles && indexCount % 3 != 0)
    {
        MORIX_LOG_ERROR_OBJECT(context, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // A resize-only call has no indices to read, and with kMeshIndicesNoRangeCheck the caller
    // answers for the range. The whole array is checked before the buffer changes, so a refused
    // call keeps the old triangles.
    if ((flags & (kMeshIndicesResizeOnly | kMeshIndicesNoRangeCheck)) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            const uint32_t index = (flags & kMeshIndicesSource16Bit) != 0 ? static_cast<const uint16_t*>(indices)[i]
                                                                          : static_cast<const uint32_t*>(indices)[i];
            if (index + baseVertex >= vertexCount)
            {
                MORIX_LOG_ERROR_OBJECT(context,
                                       "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                                       static_cast<int>(indexCount), static_cast<int>(vertexCount));
                return false;
            }
        }
    }
    // Has to come before the vertex range and the bounds, since both are computed from the indices
    // stored in the buffer.
    if (!ReplaceSubMeshIndexData(subMesh, indexCount, indices, topology, flags))
        return false;
    if ((flags & kMeshIndicesWholeMesh) != 0)
    {
        // The whole-mesh shortcut scans no indices: sub-mesh 0 is declared to span all vertices
        // and takes the mesh's box as it stands, so m_LocalAABB should be up to date before the
        // call.
        SubMesh& whole = m_SharedData->subMeshes[0];
        whole.baseVertex = baseVertex;
        whole.firstVertex = 0;
        whole.vertexCount = GetVertexCount();
        whole.localAABB = m_LocalAABB;
    }
    else
    {
        // Set before the two calls below: the range update resets it to 0 for a sub-mesh without
        // indices, and the box adds it to every index.
        m_SharedData->subMeshes[subMesh].baseVertex = baseVertex;
        UpdateSubMeshVertexRange(subMesh);
        if ((flags & kMeshIndicesKeepBounds) == 0)
            RecalculateSubMeshBoundsAndNotify(subMesh);
    }
    if ((flags & kMeshIndicesInvalidateCollision) != 0)
        InvalidateCollisionMeshes();
    MarkIndicesModified(false);
    return true;
}

bool Mesh::SetIndices(const uint32_t* indices, uint32_t indexCount, uint32_t subMesh, MeshTopology topology, bool calculateBounds,
                      uint32_t baseVertex)
{
    const MeshSetIndicesFlags flags = kMeshIndicesInvalidateCollision | (calculateBounds ? kMeshIndicesNone : kMeshIndicesKeepBounds);
    return SetSubMeshIndices(indices, indexCount, subMesh, topology, flags, baseVertex);
}

bool Mesh::SetIndices(const uint16_t* indices, uint32_t indexCount, uint32_t subMesh, MeshTopology topology, bool calculateBounds,
                      uint32_t baseVertex)
{
    // The 16-bit flag describes only the caller's array. The mesh's own index format decides how
    // the values are stored, and ReplaceSubMeshIndexData converts when the two differ.
    const MeshSetIndicesFlags flags =
        kMeshIndicesSource16Bit | kMeshIndicesInvalidateCollision | (calculateBounds ? kMeshIndicesNone : kMeshIndicesKeepBounds);
    return SetSubMeshIndices(indices, indexCount, subMesh, topology, flags, baseVertex);
}

bool Mesh::ReplaceSubMeshIndexData(uint32_t subMesh, uint32_t indexCount, const void* source, MeshTopology topology,
                                   MeshSetIndicesFlags flags)
{
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    if (subMesh >= data.subMeshes.size())
        return false;
    // The arithmetic below relies on this range lying inside the buffer: it keeps size - oldBytes
    // from wrapping and the tail move inside the storage.
    if (!IsSubMeshRangeStored(subMesh))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed setting triangles. The submesh's indices lie outside the mesh's index buffer.");
        return false;
    }
    const uint32_t indexSize = data.GetIndexSize();
    SubMesh& entry = data.subMeshes[subMesh];
    // Byte counts are 64-bit: 1073741824 indices of 4 bytes are 4294967296 bytes, which 32 bits
    // would turn into 0 and slip under the limit. The limit also keeps each firstByte within its
    // 32 bits.
    const uint64_t oldBytes = uint64_t(entry.indexCount) * indexSize;
    const uint64_t newBytes = uint64_t(indexCount) * indexSize;
    const uint64_t size = data.indexBuffer.size();
    if (size - oldBytes + newBytes > kMaxMeshIndexBytes)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed setting triangles. The mesh's index buffer would exceed %llu bytes.",
                               static_cast<unsigned long long>(kMaxMeshIndexBytes));
        return false;
    }
    const size_t start = entry.firstByte;
    const size_t end = static_cast<size_t>(start + oldBytes);
    // Growing opens a gap behind the old range. With two sub-meshes of 6 16-bit indices (12 bytes
    // each), raising the first to 9 gives delta 6: the tail moves from byte 12 to 18, and bytes 12
    // to 17 are cleared.
    if (newBytes > oldBytes)
    {
        const size_t delta = static_cast<size_t>(newBytes - oldBytes);
        const size_t newSize = static_cast<size_t>(size) + delta;
        // At least doubling the capacity keeps repeated small growth from reallocating each time.
        if (newSize > data.indexBuffer.capacity())
            data.indexBuffer.reserve(std::max(data.indexBuffer.capacity() * 2, newSize));
        data.indexBuffer.resize_uninitialized(newSize);
        // When the allocation fails the old size is put back. The sub-mesh entry has not been
        // touched yet, so the mesh still describes its old indices.
        if (data.indexBuffer.size() != newSize)
        {
            data.indexBuffer.resize_uninitialized(static_cast<size_t>(size));
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed setting triangles. The index buffer could not grow.");
            return false;
        }
        uint8_t* bytes = data.indexBuffer.data();
        // The old and new places of the tail can overlap, which memcpy does not allow. It must be
        // moved before the gap is cleared, as the clearing overwrites where the tail began.
        std::memmove(bytes + end + delta, bytes + end, static_cast<size_t>(size) - end);
        std::memset(bytes + end, 0, delta);
    }
    else if (newBytes < oldBytes)
    {
        const size_t delta = static_cast<size_t>(oldBytes - newBytes);
        data.indexBuffer.erase(data.indexBuffer.begin() + start, data.indexBuffer.begin() + start + delta);
    }
    entry.indexCount = indexCount;
    entry.topology = topology;
    // Sub-meshes lie end to end in the buffer, so every later start follows from its predecessor.
    // The loop must run upwards, because each step uses the start just corrected. In the example
    // above the second sub-mesh moves to 0 + 9 * 2 = 18.
    for (size_t s = subMesh + 1; s < data.subMeshes.size(); ++s)
        data.subMeshes[s].firstByte = data.subMeshes[s - 1].firstByte + data.subMeshes[s - 1].indexCount * indexSize;
    if ((flags & kMeshIndicesResizeOnly) != 0 || indexCount == 0)
        return true;
    uint8_t* target = data.indexBuffer.data() + start;
    const bool source16 = (flags & kMeshIndicesSource16Bit) != 0;
    // Equal widths allow one block copy. Otherwise each index is rewritten in the mesh's format,
    // and a 32-bit source for a 16-bit mesh has to hold values up to 65535.
    if ((source16 && data.indexFormat == kMeshIndexFormat16) || (!source16 && data.indexFormat == kMeshIndexFormat32))
    {
        std::memcpy(target, source, static_cast<size_t>(newBytes));
        return true;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        const uint32_t value = source16 ? static_cast<const uint16_t*>(source)[i] : static_cast<const uint32_t*>(source)[i];
        WriteMeshIndex(target, data.indexFormat, i, value);
    }
    return true;
}

void Mesh::UpdateSubMeshVertexRange(uint32_t subMesh)
{
    if (subMesh >= GetSubMeshCount())
        return;
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    SubMesh& entry = data.subMeshes[subMesh];
    const uint32_t count = GetSubMeshStoredIndexCount(subMesh);
    // The base vertex is reset only when the sub-mesh really has no indices. If it claims indices
    // but none are stored, the base vertex is kept and just the range is emptied.
    if (entry.indexCount == 0 || count == 0)
    {
        if (entry.indexCount == 0)
            entry.baseVertex = 0;
        entry.firstVertex = 0;
        entry.vertexCount = 0;
        return;
    }
    const uint8_t* bytes = data.indexBuffer.data() + entry.firstByte;
    uint32_t smallest = 0xFFFFFFFFu;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = ReadMeshIndex(bytes, data.indexFormat, i);
        smallest = std::min(smallest, index);
        largest = std::max(largest, index);
    }
    // The range spans from the smallest to the largest index, gaps included and without the base
    // vertex. Indices 5, 7 and 9 give firstVertex 5 and vertexCount 5.
    entry.firstVertex = smallest;
    entry.vertexCount = largest - smallest + 1;
}

void Mesh::SetSubMeshCount(uint32_t count, bool calculateBounds)
{
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    // Zero drops the index buffer together with the sub-meshes. SetSubMeshIndices refuses every
    // sub-mesh index until the count is raised again.
    if (count == 0)
    {
        data.indexBuffer.ReleaseStorage();
        data.subMeshes.ReleaseStorage();
        return;
    }
    const size_t current = data.subMeshes.size();
    if (count < current)
    {
        // Because sub-meshes lie in order, the start of the first dropped one is where the kept
        // indices end. It is read before the entry goes away, and the comparison makes sure the
        // buffer only ever shrinks here.
        const uint32_t cut = data.subMeshes[count].firstByte;
        if (cut < data.indexBuffer.size())
            data.indexBuffer.resize_uninitialized(cut);
        data.subMeshes.resize(count);
        return;
    }
    if (count == current)
        return;
    data.subMeshes.resize(count);
    // A failed allocation goes back to the old count, so no entry is left half set up.
    if (data.subMeshes.size() != count)
    {
        data.subMeshes.resize(current);
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Could not allocate %u sub-meshes", count);
        return;
    }
    // New sub-meshes are empty and start at the end of the buffer, not at 0, which keeps the
    // end-to-end order that ReplaceSubMeshIndexData and the cut above depend on.
    for (size_t s = current; s < count; ++s)
        data.subMeshes[s].firstByte = static_cast<uint32_t>(data.indexBuffer.size());
    if (calculateBounds)
        RecalculateBoundsAndNotify();
}

// Stored indices are not converted: a change of format drops all of them and leaves one empty
// sub-mesh, so the format has to be chosen before the indices are set. Asking for the current
// format keeps everything.
void Mesh::SetIndexFormat(MeshIndexFormat format)
{
    if (format == m_SharedData->indexFormat)
        return;
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    data.subMeshes.clear();
    data.indexBuffer.ReleaseStorage();
    data.subMeshes.push_back(SubMesh());
    data.indexFormat = format;
}

// Reverses the bytes of each index in place, for data in the other byte order: 01 02 becomes 02
// 01. Calling it twice restores the original, so it must run exactly once per load of such data.
void Mesh::SwapIndexBytes()
{
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    const uint32_t indexSize = data.GetIndexSize();
    const size_t count = data.indexBuffer.size() / indexSize;
    uint8_t* bytes = data.indexBuffer.data();
    for (size_t i = 0; i < count; ++i)
        std::reverse(bytes + i * indexSize, bytes + (i + 1) * indexSize);
}

// ---- Bounds

void Mesh::RecalculateBounds()
{
    // The sub-mesh boxes live in the shared block, so it is made private before they are written,
    // and before the reader is built on its vertex data.
    UnshareDataIfShared();
    const MeshPositionReader positions(m_SharedData->vertexData);
    MinMaxAABB box = EmptyMeshBox();
    for (uint32_t i = 0; i < positions.GetCount(); ++i)
        GrowMeshBoxByPoint(box, positions.Get(i));
    // The mesh's box covers every vertex, indexed or not, and each blend shape at its full offset.
    // The sub-mesh boxes further down cover only indexed positions, without blend shapes.
    for (const BlendShapeVertex& shapeVertex : m_Shapes.vertices)
    {
        if (shapeVertex.index < positions.GetCount())
            GrowMeshBoxByPoint(box, positions.Get(shapeVertex.index) + shapeVertex.vertex);
    }
    // With no positions the box is still inverted, so the zero box is stored instead.
    m_LocalAABB = positions.GetCount() > 0 ? MeshBoxToAABB(box) : AABB();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        SubMesh& entry = m_SharedData->subMeshes[s];
        entry.localAABB = ComputeSubMeshBox(*m_SharedData, entry, GetSubMeshStoredIndexCount(s), positions);
    }
}

void Mesh::RecalculateBoundsAndNotify()
{
    // Computed first, so that users and listeners who read the boxes when notified find the new
    // ones.
    RecalculateBounds();
    NotifyUsers(kOnDidModifyMeshBoundsMessage);
    CallListenersBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    if (subMesh >= GetSubMeshCount())
        return;
    UnshareDataIfShared();
    const MeshPositionReader positions(m_SharedData->vertexData);
    SubMesh& entry = m_SharedData->subMeshes[subMesh];
    entry.localAABB = ComputeSubMeshBox(*m_SharedData, entry, GetSubMeshStoredIndexCount(subMesh), positions);
}

// Refreshes the box of one sub-mesh only; m_LocalAABB stays as it was, although users get the same
// message as for a full recalculation.
void Mesh::RecalculateSubMeshBoundsAndNotify(uint32_t subMesh)
{
    RecalculateSubMeshBounds(subMesh);
    NotifyUsers(kOnDidModifyMeshBoundsMessage);
    CallListenersBoundsChanged();
}

const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const MeshSharedData& data = *m_SharedData;
    const size_t boneCount = data.bindPoses.size();
    // A cache with one box per bone is taken as current. The size is the only test, so
    // ClearSkinCaches must empty it whenever the skin changes.
    if (m_CachedBonesBounds.size() == boneCount && boneCount != 0)
        return m_CachedBonesBounds;
    // Negative or too large bone indices are reported and give an empty array, so callers must be
    // ready for fewer boxes than bones.
    if (!CheckBoneIndices(static_cast<int32_t>(boneCount)))
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Bone index is not within the number of bones.");
        m_CachedBonesBounds.ReleaseStorage();
        return m_CachedBonesBounds;
    }
    const MeshPositionReader positions(data.vertexData);
    const uint32_t vertexCount = data.vertexData.GetVertexCount();
    // Bind poses without a skin entry (or a position) for every vertex name no weighted vertex.
    if (boneCount == 0 || data.skin.size() < vertexCount || positions.GetCount() < vertexCount || data.skin.empty())
    {
        m_CachedBonesBounds.ReleaseStorage();
        return m_CachedBonesBounds;
    }
    m_CachedBonesBounds.resize_initialized(boneCount, EmptyMeshBox());
    // Sets every box back to empty, including those the array already held. A bone that no vertex
    // is weighted to keeps this inverted box, so its minimum is greater than its maximum.
    for (MinMaxAABB& box : m_CachedBonesBounds)
        box = EmptyMeshBox();
    if (m_CachedBonesBounds.size() != boneCount)
    {
        m_CachedBonesBounds.ReleaseStorage();
        return m_CachedBonesBounds;
    }
    ComputeBoneBounds(data.bindPoses, positions, data.skin, vertexCount, m_Shapes, m_CachedBonesBounds);
    return m_CachedBonesBounds;
}

// ---- Skin and bones

bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareDataIfShared();
    // Everything derived from the old skin goes before the count is checked. When the count is
    // refused the old weights stay, and their caches are rebuilt on the next request.
    ClearSkinCaches();
    if (count == 0 || weights == nullptr)
        m_SharedData->skin.ReleaseStorage();
    else if (count != GetVertexCount())
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
        return false;
    }
    else
    {
        m_SharedData->skin.assign(weights, weights + count);
        MarkChannelsModified(0);
    }
    // A skin changes the stream split the mesh asks for.
    ConvertUnsupportedChannelFormats();
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* matrices, uint32_t count)
{
    UnshareDataIfShared();
    // A null array counts as empty and removes the bind poses.
    if (matrices == nullptr)
        count = 0;
    m_SharedData->bindPoses.assign(matrices, matrices + count);
}

void Mesh::SetBoneNameHashes(const uint32_t* hashes, uint32_t count)
{
    if (hashes == nullptr)
        count = 0;
    // The hashes belong to this mesh object and not to the shared block, so nothing has to be made
    // private.
    m_BoneNameHashes.assign(hashes, hashes + count);
}

bool Mesh::CheckBoneIndices(int32_t boneCount)
{
    // m_MaxBoneIndex remembers the scan: -1 means not scanned yet, -2 that a negative index was
    // found, anything else is the largest index. It holds until ClearSkinCaches sets it back to
    // -1.
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex == -1)
    {
        int32_t largest = 0;
        for (const BoneWeights4& weights : m_SharedData->skin)
        {
            for (int32_t index : weights.boneIndex)
            {
                if (index < 0)
                {
                    m_MaxBoneIndex = -2;
                    return false;
                }
                largest = std::max(largest, index);
            }
        }
        m_MaxBoneIndex = largest;
    }
    // A largest index of 3 passes with 4 bones and fails with 3. Indices count even when their
    // weight is zero. An empty skin leaves the largest at 0, so it fails only when there are no
    // bones.
    return m_MaxBoneIndex < boneCount;
}

// The one- and two-bone forms are built on first request and kept beside the full skin. The
// pointer returned is into those arrays, so it is good only until the skin or its caches change.
// Null means no skin, a failed allocation or a bone count other than 1, 2 or 4.
const void* Mesh::GetSkinWeights(int bonesPerVertex)
{
    MeshSharedData& data = *m_SharedData;
    if (data.skin.empty())
        return nullptr;
    const size_t count = data.skin.size();
    switch (bonesPerVertex)
    {
    case 4: return data.skin.data();
    case 1:
        if (data.skin1.size() != count)
        {
            data.skin1.resize_uninitialized(count);
            if (data.skin1.size() != count)
                return nullptr;
            // Takes the first bone of each vertex without comparing weights, so the result depends
            // on the order in which the skin lists them.
            for (size_t v = 0; v < count; ++v)
                data.skin1[v] = data.skin[v].boneIndex[0];
        }
        return data.skin1.data();
    case 2:
        if (data.skin2.size() != count)
        {
            data.skin2.resize_uninitialized(count);
            if (data.skin2.size() != count)
                return nullptr;
            for (size_t v = 0; v < count; ++v)
            {
                const BoneWeights4& from = data.skin[v];
                BoneWeights2& to = data.skin2[v];
                // The two kept weights are scaled to add up to 1 again: 0.5 and 0.3 have the sum
                // 0.8 and become 0.625 and 0.375.
                const float sum = from.weight[0] + from.weight[1];
                // A vertex with no weight on its first two bones keeps them at zero.
                to.weight[0] = sum > 0.0f ? from.weight[0] / sum : 0.0f;
                to.weight[1] = sum > 0.0f ? from.weight[1] / sum : 0.0f;
                to.boneIndex[0] = from.boneIndex[0];
                to.boneIndex[1] = from.boneIndex[1];
            }
        }
        return data.skin2.data();
    default: return nullptr;
    }
}

// Must run after every change of the skin. The reduced arrays are checked by size alone, so new
// weights for the same number of vertices would otherwise go unnoticed.
void Mesh::ClearSkinCaches()
{
    m_CachedBonesBounds.ReleaseStorage();
    m_SharedData->skin2.ReleaseStorage();
    m_SharedData->skin1.ReleaseStorage();
    m_MaxBoneIndex = -1;
    ReleaseSkinBuffers();
}

// ---- Whole mesh

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareDataIfShared();
    MeshSharedData& data = *m_SharedData;
    // One empty sub-mesh remains, so that indices can be set on sub-mesh 0 right after clearing.
    data.subMeshes.clear();
    data.subMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    data.indexBuffer.ReleaseStorage();
    // Read now, because the swap below can take the channels away before MarkIndicesModified needs
    // the answer.
    const bool hadChannels = data.vertexData.GetChannelMask() != 0;
    if (data.vertexData.GetVertexCount() != 0)
    {
        // Keeping the layout resizes to zero vertices with the same channels. Otherwise the data
        // is swapped with an empty one, and the old storage goes when the local leaves its scope.
        if (keepVertexLayout)
            ResizeVertices(0, data.vertexData.GetChannelMask());
        else
        {
            VertexData empty;
            m_SharedData->vertexData.Swap(empty);
            m_DirtyFlags |= kMeshDirtyVertices;
        }
    }
    m_SharedData->skin.ReleaseStorage();
    ClearSkinCaches();
    MarkIndicesModified(hadChannels);
}

void Mesh::SetBlendShapeData(const BlendShapeData& data)
{
    UnshareDataIfShared();
    // The shapes belong to the mesh object itself. RecalculateBounds takes their offsets into
    // account, so a caller that wants them in the box runs it after this.
    m_Shapes.CopyFrom(data);
    NotifyUsers(kOnDidModifyMeshMessage);
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    // Runs before the dirty test because a conversion sets kMeshDirtyVertices, and the GPU must
    // get the converted layout.
    ConvertUnsupportedChannelFormats();
    if ((m_DirtyFlags & (kMeshDirtyVertices | kMeshDirtyIndices)) != 0)
        UploadToGpu();
    // A readable mesh keeps its CPU copy, and so does a skinned one even when it is marked as no
    // longer readable.
    if (m_IsReadable || !m_SharedData->skin.empty())
        return;
    // The block is made private before its data is freed, or other meshes sharing it would lose
    // their geometry. The upload has already happened, as it needs this data.
    UnshareDataIfShared();
    if (!m_KeepVertices)
        m_SharedData->vertexData.FreeData();
    if (!m_KeepIndices)
    {
        m_SharedData->indexBuffer.ReleaseStorage();
        m_SharedData->indexBuffer.SetLabel(kMemDynamicArray);
    }
}

Mesh* Mesh::InstantiateForOwner(Mesh* mesh, Object* owner)
{
    const int32_t ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A mesh that already belongs to this owner is returned as it is, so repeated calls do not
    // pile up copies. Without an owner the ID is 0.
    if (mesh != nullptr && mesh->m_OwnerInstanceID == ownerID)
        return mesh;
    // Outside play mode this only reports; the instance is made all the same.
    if (!IsPlayModeActive())
        MORIX_LOG_ERROR_OBJECT(ownerID, "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use MeshFilter.sharedMesh instead.");
    if (mesh != nullptr && mesh->m_SharedData->vertexData.GetDataPtr() != nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(ProduceObject(&s_TypeRecord, &s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        if (copy == nullptr)
            return nullptr;
        CopySerializedData(*mesh, *copy);
        String name(mesh->GetName());
        name += " Instance";
        copy->SetName(name.c_str());
        // Recorded on the copy, so the next call with the same owner returns at the first test. A
        // mesh named "Rock" gives a copy named "Rock Instance".
        copy->m_OwnerInstanceID = ownerID;
        return copy;
    }
    Mesh* target = mesh;
    // Without a source mesh the owner still gets one: a new object that is reset, given the
    // owner's name and awakened last, once its name and owner are in place.
    if (target == nullptr)
    {
        target = static_cast<Mesh*>(ProduceObject(&s_TypeRecord, &s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        if (target == nullptr)
            return nullptr;
    }
    target->Reset();
    target->SetName(owner != nullptr ? owner->GetName() : "");
    target->m_OwnerInstanceID = ownerID;
    target->AwakeFromLoad(kAwakeModeClone);
    return target;
}
} // namespace morix
