/*
 * Merges duplicate vertices in a single pass with a chained hash table whose links are indices
 * rather than pointers. Both public functions go through Weld, which checks the input, allocates
 * its table, compacts positions and attributes in place while filling the remap table, and last
 * rewrites the indices. Whenever it answers false, the vertices and indices hold what they held
 * before.
 */
#include "Foundation/Math/VertexWelding.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/PowerOfTwo.h"

namespace morix
{
namespace
{
constexpr int32_t kNoVertex = -1;
constexpr float kAttributeFloatTolerance = 1e-6f;

uint32_t HashBits(float value)
{
    // -0 equals +0 as a float, so it must fall into the same bucket. The 31-bit mask of the
    // mix happens to drop every sign bit as well; the rule should not rest on that.
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool SamePosition(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool SameAttributes(const VertexWeldAttributes& a, const VertexWeldAttributes& b)
{
    // Weld compares against kept records only, so the tolerance does not chain: with floats 0,
    // 0.8e-6 and 1.6e-6 at one position the second merges into the first, but the third is 1.6e-6
    // away from it and is kept.
    for (int i = 0; i < 4; ++i)
    {
        // Written so that a not-a-number difference fails the test.
        if (!(std::fabs(a.floats[i] - b.floats[i]) <= kAttributeFloatTolerance))
            return false;
    }
    for (int i = 0; i < 4; ++i)
    {
        if (a.integers[i] != b.integers[i])
            return false;
    }
    return true;
}

bool CheckWeldInput(size_t vertexCount, const dynamic_array<VertexWeldAttributes>* attributes, const dynamic_array<uint32_t>& indices)
{
    if (attributes != nullptr && !attributes->empty() && attributes->size() != vertexCount)
    {
        MORIX_LOG_ERROR("Vertex welding: %zu attribute records for %zu vertices", attributes->size(), vertexCount);
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= vertexCount)
        {
            MORIX_LOG_ERROR("Vertex welding: index %u at position %zu is out of range for %zu vertices", indices[i], i, vertexCount);
            return false;
        }
    }
    return true;
}

bool Weld(dynamic_array<Vector3f>& positions, dynamic_array<VertexWeldAttributes>* attributes, dynamic_array<uint32_t>& indices,
          dynamic_array<uint32_t>& remap)
{
    const size_t n = positions.size();
    if (!CheckWeldInput(n, attributes, indices))
        return false;
    // Kept indices are int32_t with -1 as the end of a chain, so the count must fit in 31 bits.
    if (n > 0x7FFFFFFFu)
    {
        MORIX_LOG_ERROR("Vertex welding: %zu vertices are too many", n);
        return false;
    }
    const bool withAttributes = attributes != nullptr && !attributes->empty();
    if (n == 0)
    {
        remap.clear();
        return false;
    }

    const size_t tableSize = NextPowerOfTwo(static_cast<uint32_t>(n));
    const uint32_t mask = static_cast<uint32_t>(tableSize - 1);
    // Bucket heads first, then one chain link per kept vertex.
    dynamic_array<int32_t> block(kMemTempAlloc);
    // One allocation holds both arrays: 5 vertices give 8 heads and 13 entries in all. It and the
    // remap table are sized before the first write to positions, so running out of memory leaves
    // the vertices alone.
    block.resize_uninitialized(tableSize + n, true);
    if (block.size() != tableSize + n)
        return false;
    remap.resize_uninitialized(n);
    if (remap.size() != n)
        return false;
    int32_t* heads = block.data();
    int32_t* links = block.data() + tableSize;
    for (size_t i = 0; i < tableSize; ++i)
        heads[i] = kNoVertex;

    Vector3f* position = positions.data();
    VertexWeldAttributes* attribute = withAttributes ? attributes->data() : nullptr;
    int32_t kept = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f vertex = position[j];
        const uint32_t bucket = VertexWeldBucket(vertex, mask);
        int32_t match = heads[bucket];
        while (match != kNoVertex &&
               !(SamePosition(position[match], vertex) && (attribute == nullptr || SameAttributes(attribute[match], attribute[j]))))
            match = links[match];
        // For positions A B A C the remap becomes 0 1 0 2, and C moves from slot 3 to slot 2.
        if (match != kNoVertex)
        {
            remap[j] = static_cast<uint32_t>(match);
            continue;
        }
        // kept <= j: the slot written is this vertex's own or one already consumed.
        remap[j] = static_cast<uint32_t>(kept);
        position[kept] = vertex;
        if (attribute != nullptr)
            attribute[kept] = attribute[j];
        // The new vertex goes to the front of its chain, so a later vertex within tolerance of two
        // kept ones joins the more recently kept.
        links[kept] = heads[bucket];
        heads[bucket] = kept;
        ++kept;
    }

    if (static_cast<size_t>(kept) == n)
        return false;
    positions.resize_uninitialized(static_cast<size_t>(kept));
    if (withAttributes)
        attributes->resize_uninitialized(static_cast<size_t>(kept));
    for (uint32_t& index : indices)
        index = remap[index];
    return true;
}
} // namespace

uint32_t VertexWeldBucket(const Vector3f& position, uint32_t mask)
{
    const uint32_t h = (HashBits(position.x) + 11u * HashBits(position.y) - 17u * HashBits(position.z)) & 0x7FFFFFFFu;
    // Floats of small whole numbers have zero low bits, so the raw pattern would crowd bucket 0;
    // the shifts fold high bits down. (1, 0, 0) has the pattern 0x3F800000, and with mask 7 the
    // shift by 22 contributes 6, giving bucket 6.
    return ((h >> 22) ^ (h >> 12) ^ h) & mask;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<VertexWeldAttributes>& attributes, dynamic_array<uint32_t>& indices,
                  dynamic_array<uint32_t>& remap)
{
    return Weld(positions, &attributes, indices, remap);
}

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<uint32_t>& remap)
{
    return Weld(positions, nullptr, indices, remap);
}
} // namespace morix
