/*
 * Finds vertices that are equal in every channel and builds two tables: the vertices to keep and,
 * for each old vertex, its place among them. WeldVertexData turns the channels of a VertexData,
 * plus optional extra values, into a WeldInput and hands it to WeldVertices. There the vertices
 * are sorted by their position projected on kWeldDirection, so that each needs comparing only with
 * the few that follow it closely. The groups found are then numbered by their smallest vertex.
 * Only the position channel drives the sort; SameVertex has the final say on a match.
 */
#include "Runtime/GraphicsAssets/Vertex/MeshVertexWelding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/GraphicsAssets/Vertex/VertexData.h"

namespace morix
{
namespace
{
// One vertex with its position projected on kWeldDirection.
struct SortKey
{
    float key;
    uint32_t vertex;
};

// Keys ascending with not-a-number keys last, equal keys by vertex: a total order, so the sort
// stays sound whatever the positions hold.
bool KeyLess(const SortKey& a, const SortKey& b)
{
    const bool aNaN = std::isnan(a.key), bNaN = std::isnan(b.key);
    if (aNaN != bNaN)
        return bNaN;
    if (!aNaN && a.key != b.key)
        return a.key < b.key;
    return a.vertex < b.vertex;
}

struct GroupRecord
{
    // The lowest vertex index the group took in; it stays even when a later group takes that
    // vertex over.
    uint32_t smallest;
    uint32_t group;
};

const uint8_t* Element(const WeldChannel& channel, uint32_t vertex) { return channel.data + uint64_t(vertex) * channel.stride; }

bool FloatsWithin(const WeldChannel& channel, uint32_t a, uint32_t b)
{
    const uint8_t* pa = Element(channel, a);
    const uint8_t* pb = Element(channel, b);
    float sum = 0.0f;
    for (uint64_t c = 0; c < channel.count; ++c)
    {
        float x = 0.0f, y = 0.0f;
        // Copied out because a channel inside an interleaved block need not be aligned for float.
        std::memcpy(&x, pa + c * sizeof(float), sizeof(float));
        std::memcpy(&y, pb + c * sizeof(float), sizeof(float));
        const float d = x - y;
        sum += d * d;
    }
    // A distance that is not a number separates.
    return sum <= channel.tolerance * channel.tolerance;
}

bool SameVertex(const WeldInput& input, uint32_t a, uint32_t b)
{
    for (const WeldChannel& channel : input.channels)
    {
        switch (channel.kind)
        {
        case kVertexFormatFloat:
            if (!FloatsWithin(channel, a, b))
                return false;
            break;
        case kVertexFormatColor:
        case kVertexFormatSNorm8:
            // These formats must match byte for byte; the channel's tolerance plays no part.
            if (std::memcmp(Element(channel, a), Element(channel, b), size_t(channel.count)) != 0)
                return false;
            break;
        default: MORIX_LOG_ERROR("Unsupported channel type in WeldVertices"); break;
        }
    }
    return true;
}
} // namespace

void WeldVertices(const WeldInput& input, WeldResult& result)
{
    if (input.channels.empty() || input.channels[0].kind != kVertexFormatFloat || input.channels[0].count != 3)
    {
        MORIX_LOG_ERROR("WeldVertices expects float3 positions as first channel");
        return;
    }
    // The key window below finds every match only while kWeldDirection is no longer than a unit
    // vector: then keys never differ by more than the positions do.
    const uint32_t n = input.vertexCount;
    const WeldChannel& positions = input.channels[0];
    dynamic_array<SortKey> keys(kMemTempAlloc);
    dynamic_array<uint8_t> placed(kMemTempAlloc);
    dynamic_array<uint32_t> groupOf(kMemTempAlloc);
    dynamic_array<GroupRecord> groups(kMemTempAlloc);
    keys.resize_uninitialized(n);
    placed.resize_initialized(n, 0);
    groupOf.resize_initialized(n, 0);
    if (keys.size() != n || placed.size() != n || groupOf.size() != n)
        return;
    for (uint32_t v = 0; v < n; ++v)
    {
        float p[3];
        std::memcpy(p, Element(positions, v), sizeof(p));
        keys[v] = SortKey{p[0] * kWeldDirection[0] + p[1] * kWeldDirection[1] + p[2] * kWeldDirection[2], v};
    }
    std::sort(keys.begin(), keys.end(), &KeyLess);

    for (uint32_t p = 0; p < n; ++p)
    {
        // placed goes by sorted position, groupOf by vertex index.
        if (placed[p] != 0)
            continue;
        const uint32_t group = uint32_t(groups.size());
        // Members are compared with this vertex alone, so two of them can lie up to twice the
        // tolerance apart.
        const SortKey first = keys[p];
        groupOf[first.vertex] = group;
        placed[p] = 1;
        uint32_t smallest = first.vertex;
        // "Not greater than": a NaN difference (NaN or infinite keys) ends the window at once.
        for (uint32_t q = p + 1; q < n && keys[q].key - first.key <= positions.tolerance; ++q)
        {
            if (!SameVertex(input, first.vertex, keys[q].vertex))
                continue;
            // A vertex placed in an earlier group moves to this one.
            groupOf[keys[q].vertex] = group;
            placed[q] = 1;
            smallest = std::min(smallest, keys[q].vertex);
        }
        if (groups.capacity() == groups.size())
            groups.reserve(groups.empty() ? 1 : groups.size() * 2);
        groups.push_back(GroupRecord{smallest, group});
    }

    // Two groups can share a smallest vertex after one has moved, so the group number settles ties
    // and keeps the order fixed.
    std::sort(groups.begin(), groups.end(),
              [](const GroupRecord& a, const GroupRecord& b) { return a.smallest != b.smallest ? a.smallest < b.smallest : a.group < b.group; });
    dynamic_array<uint32_t> rank(kMemTempAlloc);
    rank.resize_uninitialized(groups.size());
    result.kept.resize_uninitialized(groups.size());
    result.remap.resize_uninitialized(n);
    if (rank.size() != groups.size() || result.kept.size() != groups.size() || result.remap.size() != n)
    {
        result.kept.clear();
        result.remap.clear();
        return;
    }
    // If group 0 has smallest vertex 5 and group 1 has 2, the sort puts group 1 first: kept is {2,
    // 5}, rank[1] is 0 and rank[0] is 1.
    for (uint32_t r = 0; r < groups.size(); ++r)
    {
        rank[groups[r].group] = r;
        result.kept[r] = groups[r].smallest;
    }
    for (uint32_t v = 0; v < n; ++v)
        result.remap[v] = rank[groupOf[v]];
}

// The tolerance applies to every float channel, not just to positions.
void WeldVertexData(const VertexData& vertices, const dynamic_array<uint32_t>* extraValues, WeldResult& result, float tolerance)
{
    WeldInput input(kMemTempAlloc);
    input.channels.reserve(kShaderChannelCount + 1);
    // Vertices without a block (released after upload) have nothing to compare.
    const uint8_t* block = vertices.GetDataPtr();
    input.vertexCount = block != nullptr ? vertices.GetVertexCount() : 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!vertices.HasChannel(channel))
            continue;
        const ChannelInfo& info = vertices.GetChannel(channel);
        const uint8_t* data = block != nullptr ? block + vertices.GetStream(info.stream).offset + info.offset : nullptr;
        input.channels.push_back(
            WeldChannel{static_cast<VertexFormat>(info.format), info.dimension, data, vertices.GetChannelStride(channel), tolerance});
    }
    // Extra values join only when there is one per vertex; as four SNorm8 bytes they must be equal
    // bit for bit.
    if (extraValues != nullptr && extraValues->size() == input.vertexCount)
        input.channels.push_back(WeldChannel{kVertexFormatSNorm8, 4, reinterpret_cast<const uint8_t*>(extraValues->data()), 4, 0.0f});
    WeldVertices(input, result);
}
} // namespace morix
