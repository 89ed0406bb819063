/*
 * Groups vertices that match within a tolerance and numbers the groups. WeldVertexData describes
 * the present channels as strided arrays and hands them to WeldVertices, which projects each
 * position on a fixed direction, sorts by that key and compares a group's first vertex only with
 * those that follow it inside the tolerance window. The groups are then ranked by their smallest
 * recorded vertex index, which gives the kept list and the remap. Working arrays are temporary,
 * and the input is only read.
 */
#include "Runtime/GraphicsFormats/Vertex/MeshVertexWelding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

namespace morix
{
namespace
{
// A key's place in a total order of floats, as an unsigned number: ascending values, -0 as +0,
// and every key that is not a number last (as one value). With the vertex in the low half, one
// integer comparison sorts by key and then by vertex.
uint64_t SortWord(float key, uint32_t vertex)
{
    // One canonical NaN gives every NaN key the same upper half, and rewriting zero removes the
    // sign of -0, so such keys tie and fall back to vertex order.
    if (std::isnan(key))
        key = std::numeric_limits<float>::quiet_NaN();
    else if (key == 0.0f)
        key = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &key, sizeof(bits));
    // Negative floats grow in bits as they fall in value, so they are inverted; the others get the
    // top bit to sort above them. -2, -1 and 1 become 0x3FFFFFFF, 0x407FFFFF and 0xBF800000.
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return (uint64_t(bits) << 32) | vertex;
}

// The group number is also the record's position in the array; smallest is the lowest vertex index
// the group took in, even if that vertex later moved on.
struct GroupRecord
{
    uint32_t smallest;
    uint32_t group;
};

const uint8_t* Element(const WeldChannel& channel, uint32_t vertex) { return channel.data + uint64_t(vertex) * channel.stride; }

// Measures one distance over all components, not one per component: differences of 3 and 4 need a
// tolerance of 5.
bool FloatsWithin(const WeldChannel& channel, uint32_t a, uint32_t b)
{
    const uint8_t* pa = Element(channel, a);
    const uint8_t* pb = Element(channel, b);
    float sum = 0.0f;
    for (uint64_t c = 0; c < channel.count; ++c)
    {
        float x = 0.0f, y = 0.0f;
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
    const uint32_t n = input.vertexCount;
    const WeldChannel& positions = input.channels[0];
    dynamic_array<uint64_t> order(kMemTempAlloc);
    dynamic_array<float> sortedKeys(kMemTempAlloc);
    dynamic_array<uint32_t> sortedVertices(kMemTempAlloc);
    dynamic_array<uint8_t> placed(kMemTempAlloc);
    dynamic_array<uint32_t> groupOf(kMemTempAlloc);
    dynamic_array<GroupRecord> groups(kMemTempAlloc);
    order.resize_uninitialized(n);
    sortedKeys.resize_uninitialized(n);
    sortedVertices.resize_uninitialized(n);
    placed.resize_initialized(n, 0);
    groupOf.resize_initialized(n, 0);
    // A failed allocation ends the call before the result is touched.
    if (order.size() != n || sortedKeys.size() != n || sortedVertices.size() != n || placed.size() != n || groupOf.size() != n)
        return;
    for (uint32_t v = 0; v < n; ++v)
    {
        float p[3];
        std::memcpy(p, Element(positions, v), sizeof(p));
        // The direction has unit length, so two projections differ by no more than the positions
        // are apart, rounding aside. Vertices outside the key window therefore cannot match.
        order[v] = SortWord(p[0] * kWeldDirection[0] + p[1] * kWeldDirection[1] + p[2] * kWeldDirection[2], v);
    }
    std::sort(order.begin(), order.end());
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t v = uint32_t(order[i]);
        float p[3];
        std::memcpy(p, Element(positions, v), sizeof(p));
        sortedVertices[i] = v;
        sortedKeys[i] = p[0] * kWeldDirection[0] + p[1] * kWeldDirection[1] + p[2] * kWeldDirection[2];
    }

    for (uint32_t p = 0; p < n; ++p)
    {
        // placed is indexed by sorted position, groupOf by vertex.
        if (placed[p] != 0)
            continue;
        const uint32_t group = uint32_t(groups.size());
        const uint32_t firstVertex = sortedVertices[p];
        const float firstKey = sortedKeys[p];
        groupOf[firstVertex] = group;
        placed[p] = 1;
        uint32_t smallest = firstVertex;
        // "Not greater than": a NaN difference (NaN or infinite keys) ends the window at once.
        for (uint32_t q = p + 1; q < n && sortedKeys[q] - firstKey <= positions.tolerance; ++q)
        {
            const uint32_t candidate = sortedVertices[q];
            // Candidates are compared with the group's first vertex only, so two members can lie
            // up to twice the tolerance apart.
            if (!SameVertex(input, firstVertex, candidate))
                continue;
            // A vertex placed in an earlier group moves to this one.
            groupOf[candidate] = group;
            placed[q] = 1;
            smallest = std::min(smallest, candidate);
        }
        if (groups.capacity() == groups.size())
            groups.reserve(groups.empty() ? 1 : groups.size() * 2);
        groups.push_back(GroupRecord{smallest, group});
    }

    // Ranked by smallest index, then group number: a counting sort over the smallest indices,
    // filled in group order.
    const uint32_t groupCount = uint32_t(groups.size());
    dynamic_array<uint32_t> firstRank(kMemTempAlloc);
    dynamic_array<uint32_t> rank(kMemTempAlloc);
    firstRank.resize_initialized(size_t(n) + 1, 0u);
    rank.resize_uninitialized(groupCount);
    result.kept.resize_uninitialized(groupCount);
    result.remap.resize_uninitialized(n);
    if (firstRank.size() != size_t(n) + 1 || rank.size() != groupCount || result.kept.size() != groupCount || result.remap.size() != n)
    {
        // kept and remap share one numbering, so a failure of either empties both.
        result.kept.clear();
        result.remap.clear();
        return;
    }
    // Each count sits one past its index, so the sums below turn entry v into the number of groups
    // whose smallest is below v. Smallest indices 0, 3, 1 with n = 4 give 0, 1, 2, 2, 3, hence
    // ranks 0, 2, 1 and kept 0, 1, 3.
    for (const GroupRecord& record : groups)
        ++firstRank[record.smallest + 1];
    for (uint32_t v = 0; v < n; ++v)
        firstRank[v + 1] += firstRank[v];
    for (const GroupRecord& record : groups)
    {
        // The increment gives the next group with the same smallest index the following rank.
        const uint32_t r = firstRank[record.smallest]++;
        rank[record.group] = r;
        result.kept[r] = record.smallest;
    }
    for (uint32_t v = 0; v < n; ++v)
        result.remap[v] = rank[groupOf[v]];
}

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
    // Marking the values as SNorm8 with four bytes selects the exact comparison, so their
    // tolerance is not used.
    if (extraValues != nullptr && extraValues->size() == input.vertexCount)
        input.channels.push_back(WeldChannel{kVertexFormatSNorm8, 4, reinterpret_cast<const uint8_t*>(extraValues->data()), 4, 0.0f});
    WeldVertices(input, result);
}
} // namespace morix
