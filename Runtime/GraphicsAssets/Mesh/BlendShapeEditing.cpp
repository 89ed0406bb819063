/*
 * Adds blend shape frames to a mesh from full delta arrays, and reads names, weights and frames
 * back out. Data is found in steps: a name or index gives a channel, the channel's frame range
 * gives a position shared by shapes and fullWeights, and the shape at that position gives a run of
 * sparse vertex entries. The Mesh methods check their arguments and answer with a result code,
 * while the free functions convert between full arrays and sparse entries. Frames of one channel
 * must stay contiguous, which is why only the last channel can grow.
 */
#include "Runtime/GraphicsAssets/Mesh/BlendShapeEditing.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace morix
{
namespace
{
// Squared lengths compared, so that the test costs no square root per vertex.
bool IsNonZeroDelta(const Vector3f& delta)
{
    // The comparison is strict, so a delta exactly as long as the epsilon is negligible. A delta
    // holding a NaN is negligible too, because the comparison is then false.
    return delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > kBlendShapeDeltaEpsilon * kBlendShapeDeltaEpsilon;
}

const char* NameOrEmpty(const char* name) { return name != nullptr ? name : ""; }
} // namespace

const char* GetBlendShapeEditMessage(BlendShapeEditResult result)
{
    switch (result)
    {
        case kBlendShapeEditDone: return "";
        case kBlendShapeIndexOutOfRange: return "Blend shape index out of range.";
        case kBlendShapeFrameIndexOutOfRange: return "Blend shape frame index out of range.";
        case kBlendShapeOutputSizeMismatch: return "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
        case kBlendShapeInputSizeMismatch: return "AddBlendShape() input arrays size must match mesh vertex count";
        case kBlendShapeNameExists: return "Blend shape name already exists";
        // The spelling is the one scripts have always matched against.
        case kBlendShapeFrameWeightNotIncreasing: return "Blend shape frame weight must be greather than previous frame weight";
    }
    // Reached only by a value that is none of the enumerators, for example an integer cast to the
    // enum.
    return "";
}

uint32_t ComputeBlendShapeNameHash(const char* name)
{
    const char* text = NameOrEmpty(name);
    return ComputeCrc32(text, std::strlen(text));
}

void MeshBlendShape::UpdateNormalTangentFlags(const dynamic_array<BlendShapeVertex>& vertices)
{
    hasNormals = false;
    hasTangents = false;
    // The sum is made in size_t so that two large 32-bit values cannot wrap on a 64-bit build, and
    // it is cut to the array's size. A range that starts past the end leaves the loop with nothing
    // to do.
    const size_t end = std::min<size_t>(size_t(firstVertex) + vertexCount, vertices.size());
    for (size_t i = firstVertex; i < end; ++i)
    {
        hasNormals = hasNormals || IsNonZeroDelta(vertices[i].normal);
        hasTangents = hasTangents || IsNonZeroDelta(vertices[i].tangent);
    }
}

void MeshBlendShapeChannel::Set(const char* text, int32_t firstFrame, int32_t frames)
{
    name.Assign(NameOrEmpty(text), kMemGeometry);
    // Hash and name must come from the same text, or lookups by hash and by name would disagree.
    // Null is treated as the empty string in both.
    nameHash = ComputeBlendShapeNameHash(text);
    frameIndex = firstFrame;
    frameCount = frames;
}

const char* BlendShapeData::GetChannelName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= channels.size())
        return "";
    return NameOrEmpty(channels[index].name.c_str());
}

int32_t BlendShapeData::GetChannelIndex(const char* name) const
{
    const char* text = NameOrEmpty(name);
    // Names are compared in channel order, so when data read from a file repeats a name, the
    // lowest index wins.
    for (size_t i = 0; i < channels.size(); ++i)
        if (std::strcmp(NameOrEmpty(channels[i].name.c_str()), text) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t BlendShapeData::GetChannelIndexByHash(uint32_t hash) const
{
    // Compares the stored hashes only. Two names with equal CRCs cannot be told apart here; the
    // first channel is returned.
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == hash)
            return static_cast<int32_t>(i);
    return -1;
}

void SetBlendShapeFrameFromDeltas(const Vector3f* vertexDeltas, const Vector3f* normalDeltas, const Vector3f* tangentDeltas,
                                  dynamic_array<BlendShapeVertex>& vertices, MeshBlendShape& frame, uint32_t vertexCount)
{
    // The frame's run starts at the current end of the array, so it must be taken before the first
    // entry is appended. The length is worked out from the growth once the loop is over.
    frame.firstVertex = static_cast<uint32_t>(vertices.size());
    frame.hasNormals = false;
    frame.hasTangents = false;
    // Room for the worst case, where no vertex is skipped, so the appends below need no further
    // growth.
    vertices.reserve(vertices.size() + vertexCount);
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool normal = normalDeltas != nullptr && IsNonZeroDelta(normalDeltas[i]);
        const bool tangent = tangentDeltas != nullptr && IsNonZeroDelta(tangentDeltas[i]);
        frame.hasNormals = frame.hasNormals || normal;
        frame.hasTangents = frame.hasTangents || tangent;
        // One non-negligible delta of the three keeps the vertex, and then all its given deltas
        // are stored as they are, small ones included. With four vertices of which only vertex 2
        // moves, the frame gets a single entry with index 2.
        if (!IsNonZeroDelta(vertexDeltas[i]) && !normal && !tangent)
            continue;
        BlendShapeVertex& entry = vertices.emplace_back();
        entry.vertex = vertexDeltas[i];
        entry.normal = normalDeltas != nullptr ? normalDeltas[i] : zero;
        entry.tangent = tangentDeltas != nullptr ? tangentDeltas[i] : zero;
        entry.index = i;
    }
    frame.vertexCount = static_cast<uint32_t>(vertices.size()) - frame.firstVertex;
}

void GetBlendShapeFrameDeltas(const BlendShapeData& data, const MeshBlendShape& frame, Vector3f* vertexDeltas, Vector3f* normalDeltas,
                              Vector3f* tangentDeltas, uint32_t vertexCount)
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    for (Vector3f* out : {vertexDeltas, normalDeltas, tangentDeltas})
        if (out != nullptr)
            for (uint32_t i = 0; i < vertexCount; ++i)
                out[i] = zero;
    const bool normals = normalDeltas != nullptr && frame.hasNormals;
    const bool tangents = tangentDeltas != nullptr && frame.hasTangents;
    // Cut to the stored vertices, so a frame whose range runs past the array yields only the
    // entries that exist.
    const size_t end = std::min<size_t>(size_t(frame.firstVertex) + frame.vertexCount, data.vertices.size());
    for (size_t i = frame.firstVertex; i < end; ++i)
    {
        const BlendShapeVertex& entry = data.vertices[i];
        if (entry.index >= vertexCount)
            continue;
        // Entries are written, not added up: if two entries carry the same index, the later one
        // stands.
        vertexDeltas[entry.index] = entry.vertex;
        if (normals)
            normalDeltas[entry.index] = entry.normal;
        if (tangents)
            tangentDeltas[entry.index] = entry.tangent;
    }
}

// ---- Mesh operations

BlendShapeEditResult Mesh::GetBlendShapeName(int32_t shape, const char*& name) const
{
    if (shape < 0 || shape >= GetBlendShapeCount())
        return kBlendShapeIndexOutOfRange;
    name = m_Shapes.GetChannelName(shape);
    return kBlendShapeEditDone;
}

BlendShapeEditResult Mesh::GetBlendShapeFrameCount(int32_t shape, int32_t& count) const
{
    if (shape < 0 || shape >= GetBlendShapeCount())
        return kBlendShapeIndexOutOfRange;
    count = m_Shapes.channels[shape].frameCount;
    return kBlendShapeEditDone;
}

namespace
{
// The frame's position in shapes and full weights, checked against both (a file's channel may
// name frames it does not have).
BlendShapeEditResult FindFrame(const BlendShapeData& data, int32_t shape, int32_t frame, size_t& position)
{
    if (shape < 0 || static_cast<size_t>(shape) >= data.channels.size())
        return kBlendShapeIndexOutOfRange;
    const MeshBlendShapeChannel& channel = data.channels[shape];
    if (frame < 0 || frame >= channel.frameCount)
        return kBlendShapeFrameIndexOutOfRange;
    // A channel with frameIndex 3 and frameCount 2 has its frame 1 at position 4. A negative
    // frameIndex becomes a large unsigned number here, and the test below refuses it by its sign
    // before the position is used.
    position = size_t(uint32_t(channel.frameIndex)) + size_t(frame);
    if (channel.frameIndex < 0 || position >= data.shapes.size() || position >= data.fullWeights.size())
        return kBlendShapeFrameIndexOutOfRange;
    return kBlendShapeEditDone;
}
} // namespace

BlendShapeEditResult Mesh::GetBlendShapeFrameWeight(int32_t shape, int32_t frame, float& weight) const
{
    size_t position = 0;
    const BlendShapeEditResult found = FindFrame(m_Shapes, shape, frame, position);
    // The caller's weight is written only on success; after a refusal it keeps its earlier value.
    if (found == kBlendShapeEditDone)
        weight = m_Shapes.fullWeights[position];
    return found;
}

BlendShapeEditResult Mesh::GetBlendShapeFrameVertices(int32_t shape, int32_t frame, Vector3f* vertexDeltas, uint32_t vertexCount,
                                                      Vector3f* normalDeltas, uint32_t normalCount, Vector3f* tangentDeltas,
                                                      uint32_t tangentCount) const
{
    size_t position = 0;
    const BlendShapeEditResult found = FindFrame(m_Shapes, shape, frame, position);
    if (found != kBlendShapeEditDone)
        return found;
    const uint32_t vertices = GetVertexCount();
    // The counts of optional arrays matter only when the array is given, so null with a count of 0
    // passes. Equal sizes are what let the expansion write one element per mesh vertex without
    // further checks.
    if (vertexDeltas == nullptr || vertexCount != vertices || (normalDeltas != nullptr && normalCount != vertices) ||
        (tangentDeltas != nullptr && tangentCount != vertices))
        return kBlendShapeOutputSizeMismatch;
    GetBlendShapeFrameDeltas(m_Shapes, m_Shapes.shapes[position], vertexDeltas, normalDeltas, tangentDeltas, vertices);
    return kBlendShapeEditDone;
}

BlendShapeEditResult Mesh::AddBlendShapeFrame(const char* name, float weight, const Vector3f* vertexDeltas, uint32_t vertexCount,
                                              const Vector3f* normalDeltas, uint32_t normalCount, const Vector3f* tangentDeltas,
                                              uint32_t tangentCount)
{
    const uint32_t vertices = GetVertexCount();
    if (vertexDeltas == nullptr || vertexCount != vertices || (normalDeltas != nullptr && normalCount != vertices) ||
        (tangentDeltas != nullptr && tangentCount != vertices))
        return kBlendShapeInputSizeMismatch;

    // Every check before any change: a refusal leaves the data as it was.
    BlendShapeData& data = m_Shapes;
    const int32_t existing = data.GetChannelIndex(name);
    const int32_t last = static_cast<int32_t>(data.channels.size()) - 1;
    // Only the last channel may take another frame, because its frames end the used range. If A
    // holds frames 0 and 1 and B holds frame 2, a second frame for B goes to position 3, while one
    // for A would land on B's frame and is refused as an existing name.
    if (existing >= 0 && existing != last)
        return kBlendShapeNameExists;
    int32_t channelIndex = 0;
    int32_t firstFrame = 0;
    int32_t frameCount = 1;
    if (existing >= 0)
    {
        const MeshBlendShapeChannel& channel = data.channels[existing];
        channelIndex = existing;
        firstFrame = channel.frameIndex;
        frameCount = channel.frameCount + 1;
        const size_t previous = size_t(uint32_t(channel.frameIndex)) + size_t(channel.frameCount) - 1;
        // Written as a negated "greater" so that an equal weight and a NaN are refused as well.
        // After a frame of weight 50, another 50 is refused and 100 is accepted. A new channel's
        // first frame has nothing to be compared with.
        if (channel.frameCount > 0 && previous < data.fullWeights.size() && !(weight > data.fullWeights[previous]))
            return kBlendShapeFrameWeightNotIncreasing;
    }
    else if (last >= 0)
    {
        channelIndex = last + 1;
        // A new channel begins where the last one ends: frameIndex 2 with 3 frames gives a first
        // frame of 5.
        firstFrame = data.channels[last].frameIndex + data.channels[last].frameCount;
    }
    const size_t position = size_t(uint32_t(firstFrame)) + size_t(frameCount) - 1;

    // From here on the data changes. Growing channels may move its elements, so the values needed
    // from the existing channel were copied out beforehand.
    if (existing < 0)
        data.channels.emplace_back();
    // Shapes and weights grow only when too short, so elements already there are kept. Both must
    // reach position before the writes below index them.
    if (data.shapes.size() < position + 1)
        data.shapes.resize_initialized(position + 1, MeshBlendShape());
    if (data.fullWeights.size() < position + 1)
        data.fullWeights.resize_initialized(position + 1, 0.0f);
    SetBlendShapeFrameFromDeltas(vertexDeltas, normalDeltas, tangentDeltas, data.vertices, data.shapes[position], vertices);
    data.fullWeights[position] = weight;
    // Set rewrites the whole channel, so a new channel and one that gained a frame are handled
    // alike: for the latter only frameCount changes.
    data.channels[channelIndex].Set(name, firstFrame, frameCount);
    return kBlendShapeEditDone;
}
} // namespace morix
