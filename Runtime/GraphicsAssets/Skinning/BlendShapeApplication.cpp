/*
 * Adds blend-shape deltas to vertices, either to a whole copied vertex stream or to four chosen
 * vertices kept as separate x, y and z lanes. Both forms share one channel walk, which turns a
 * channel's weight into one or two frames with a share each and passes them to a callback. The
 * frame functions check the frame's vertex range themselves and do the adding. Deltas accumulate,
 * so the copy or the caller's starting values must be in place before the walk.
 */
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"

namespace morix
{
namespace
{
// Goes through memcpy because the address need not be aligned for floats. Exactly 12 bytes are
// read and written, so a fourth component stays as it was.
inline void AddBlendDelta(uint8_t* at, const Vector3f& delta, float weight)
{
    float v[3];
    std::memcpy(v, at, 12);
    v[0] += delta.x * weight;
    v[1] += delta.y * weight;
    v[2] += delta.z * weight;
    std::memcpy(at, v, 12);
}

// The frames of a channel that lie inside the data; false for a channel whose range does not.
bool GetBlendChannelFrames(const BlendShapeData& data, int32_t channel, uint32_t& first, uint32_t& count)
{
    const MeshBlendShapeChannel& c = data.channels[channel];
    if (c.frameIndex < 0 || c.frameCount <= 0)
        return false;
    // Summed in 64 bits so that two large values cannot wrap. The same range indexes both arrays,
    // so it has to fit in each of them.
    const uint64_t end = uint64_t(c.frameIndex) + uint64_t(c.frameCount);
    if (end > data.shapes.size() || end > data.fullWeights.size())
        return false;
    first = uint32_t(c.frameIndex);
    count = uint32_t(c.frameCount);
    return true;
}

bool IsBlendFrameInside(const MeshBlendShape& frame, const BlendShapeData& data)
{
    return uint64_t(frame.firstVertex) + frame.vertexCount <= data.vertices.size();
}

bool IsBlendChannelInside(int64_t offset, int64_t bytes, int64_t stride) { return offset >= 0 && offset + bytes <= stride; }

// The channel walk shared by both forms: frame choice and split weights.
template<class ApplyFrame>
void WalkBlendShapeChannels(const SkinningRecord& record, ApplyFrame&& apply)
{
    const BlendShapeData* data = record.blendShapeData;
    if (data == nullptr || record.blendShapeWeights == nullptr)
        return;
    // The smaller count bounds the walk, and a negative count in the record gives no iterations.
    const int32_t channels = std::min<int64_t>(record.blendShapeCount, int64_t(data->channels.size()));
    for (int32_t c = 0; c < channels; ++c)
    {
        const float w = record.blendShapeWeights[c];
        // The negated comparison also skips NaN, for which every ordered comparison is false; w <=
        // epsilon would let it through.
        if (!(w > kBlendShapeWeightEpsilon))
            continue;
        uint32_t first, count;
        if (!GetBlendChannelFrames(*data, c, first, count))
            continue;
        const float* f = data->fullWeights.data() + first;
        // Below the first full weight, or with a single frame, one frame is scaled: a weight of 25
        // against a full weight of 100 gives 0.25. With a single frame a weight of 150 gives 1.5,
        // which the frame function caps at 1.
        if (w < f[0] || count == 1)
        {
            apply(data->shapes[first], *data, w / f[0]);
            continue;
        }
        // Finds the pair of frames around the weight, stopping at the last pair. With full weights
        // 50, 100 and 200, a weight of 125 moves j to 1 and gives t = 0.25, so the second frame
        // gets 0.75 and the third 0.25. A weight of 300 gives t = 2: the last frame is capped at 1
        // and its neighbour's share of -1 is dropped.
        uint32_t j = 0;
        while (j + 2 < count && w > f[j + 1])
            ++j;
        const float t = (w - f[j]) / (f[j + 1] - f[j]);
        apply(data->shapes[first + j], *data, 1.0f - t);
        apply(data->shapes[first + j + 1], *data, t);
    }
}
} // namespace

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const SkinningRecord& record, void* destination,
                          float weight)
{
    if (!(weight > kBlendShapeWeightEpsilon) || !IsBlendFrameInside(frame, data))
        return;
    weight = std::min(weight, 1.0f);
    const int64_t stride64 = record.sourceStride;
    if (stride64 < 12)
        return;
    const bool normals = record.hasNormals && frame.hasNormals && IsBlendChannelInside(record.normalOffset, 12, stride64);
    const bool tangents = normals && record.hasTangents && frame.hasTangents && IsBlendChannelInside(record.tangentOffset, 12, stride64);
    uint8_t* base = static_cast<uint8_t*>(destination);
    const size_t stride = size_t(record.sourceStride);
    // A negative count becomes 0 instead of a huge unsigned number, so the index test below then
    // rejects every entry.
    const uint32_t vertexCount = uint32_t(std::max(record.vertexCount, 0));
    const BlendShapeVertex* entry = data.vertices.data() + frame.firstVertex;
    const BlendShapeVertex* end = entry + frame.vertexCount;
    for (; entry != end; ++entry)
    {
        if (entry->index >= vertexCount)
            continue;
        uint8_t* vertex = base + size_t(entry->index) * stride;
        AddBlendDelta(vertex, entry->vertex, weight);
        if (normals)
            AddBlendDelta(vertex + record.normalOffset, entry->normal, weight);
        if (tangents)
            AddBlendDelta(vertex + record.tangentOffset, entry->tangent, weight);
    }
}

void ApplyBlendShapeFrameToFourVertices(const MeshBlendShape& frame, const BlendShapeData& data, const SkinningRecord& record,
                                        const uint32_t vertexIndices[4], float positions[12], float normals[12], float weight)
{
    if (!(weight > kBlendShapeWeightEpsilon) || !IsBlendFrameInside(frame, data))
        return;
    weight = std::min(weight, 1.0f);
    const bool withNormals = record.hasNormals && frame.hasNormals;
    const BlendShapeVertex* begin = data.vertices.data() + frame.firstVertex;
    const BlendShapeVertex* end = begin + frame.vertexCount;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t index = vertexIndices[k];
        // The binary search needs the frame's entries sorted by ascending vertex index. A vertex
        // without an entry is not moved by this frame and keeps its values.
        const BlendShapeVertex* found =
            std::lower_bound(begin, end, index, [](const BlendShapeVertex& entry, uint32_t wanted) { return entry.index < wanted; });
        if (found == end || found->index != index)
            continue;
        // Vertex k uses lane k of each block of four: for k = 2 the sums go to elements 2, 6 and
        // 10.
        positions[k] += found->vertex.x * weight;
        positions[4 + k] += found->vertex.y * weight;
        positions[8 + k] += found->vertex.z * weight;
        if (withNormals)
        {
            normals[k] += found->normal.x * weight;
            normals[4 + k] += found->normal.y * weight;
            normals[8 + k] += found->normal.z * weight;
        }
    }
}

void ApplyBlendShapes(const SkinningRecord& record, void* destination)
{
    if (destination == nullptr || record.sourceVertices == nullptr || record.vertexCount <= 0 || record.sourceStride <= 0)
        return;
    // The copy comes before the walk, because channels add to what is already there and vertices
    // without an entry must still hold their source values.
    std::memcpy(destination, record.sourceVertices, size_t(record.vertexCount) * size_t(record.sourceStride));
    WalkBlendShapeChannels(record, [&](const MeshBlendShape& frame, const BlendShapeData& data, float weight) {
        ApplyBlendShapeFrame(frame, data, record, destination, weight);
    });
}

void ApplyBlendShapesToFourVertices(const SkinningRecord& record, const uint32_t vertexIndices[4], float positions[12], float normals[12])
{
    WalkBlendShapeChannels(record, [&](const MeshBlendShape& frame, const BlendShapeData& data, float weight) {
        ApplyBlendShapeFrameToFourVertices(frame, data, record, vertexIndices, positions, normals, weight);
    });
}
} // namespace morix
