/*
 * Covers a mesh with triangle strips by walking from neighbour to neighbour, then chains them into
 * one strip if asked. Compute takes start triangles in sorted order, BuildBestStrip tries a
 * start's three edges with two calls to Walk for each, and JoinStrips links the results. m_Used
 * marks the triangles of finished strips; tries work on copies of it, and only the winner's
 * triangles are written back. The getters have nothing to give until Compute has run.
 */
#include "Runtime/GraphicsAssets/Mesh/IndexTools/Stripifier.h"

#include <algorithm>

#include "Runtime/GraphicsAssets/Mesh/IndexTools/GrowableBlockArray.h"
#include "Runtime/GraphicsAssets/Mesh/IndexTools/RadixSorter.h"

namespace morix
{
namespace
{
constexpr size_t kStripStoreFirstBlock = 4096;

// The vertex of the triangle that is neither p nor q.
uint32_t ThirdVertex(const AdjacentTriangle& triangle, uint32_t p, uint32_t q)
{
    for (uint32_t vertex : triangle.vertices)
    {
        if (vertex != p && vertex != q)
            return vertex;
    }
    // Reached when every corner equals p or q, as for triangle (5, 5, 7) entered with p = 5 and q
    // = 7.
    return triangle.vertices[2];
}

// Whether the triangle winds from -> to: its directed edges are a -> b, c -> a and b -> c.
bool HasDirectedEdge(const AdjacentTriangle& triangle, uint32_t from, uint32_t to)
{
    const uint32_t a = triangle.vertices[0];
    const uint32_t b = triangle.vertices[1];
    const uint32_t c = triangle.vertices[2];
    return (a == from && b == to) || (c == from && a == to) || (b == from && c == to);
}
} // namespace

// Keeps triangles[i] as the triangle at strip position i, which is why the strip is cut to start +
// 2 entries and triangles to start. Parity is 0 where the current triangle's winding agrees with
// strip order and 1 where it is reversed. The first triangle is taken without looking at its used
// flag, so the backward walk can begin on the start triangle again.
void Stripifier::Walk(Try& attempt, uint32_t start, uint32_t triangle, int parity, std::vector<uint8_t>& used) const
{
    attempt.strip.resize(start + 2);
    attempt.triangles.resize(start);
    uint32_t p = attempt.strip[start];
    uint32_t q = attempt.strip[start + 1];
    uint32_t current = triangle;
    for (;;)
    {
        const AdjacentTriangle& record = m_Adjacency.GetTriangle(current);
        const uint32_t r = ThirdVertex(record, p, q);
        attempt.strip.push_back(r);
        // Set before the link is followed: a triangle with a repeated vertex can be linked to
        // itself, and the flag then ends the walk.
        used[current] = 1;
        attempt.triangles.push_back(current);
        const int edge = TriangleAdjacency::FindEdge(record, q, r);
        if (edge < 0 || record.links[edge] == kNoAdjacentTriangle)
            return;
        const uint32_t next = record.links[edge] & kAdjacentTriangleMask;
        parity ^= 1;
        if (used[next] != 0)
            return;
        const AdjacentTriangle& nextRecord = m_Adjacency.GetTriangle(next);
        // The neighbour must wind the way its position implies, or the strip would turn its face
        // around. After (0, 1, 2) at parity 0 the next triangle has to run 2 -> 1, as (2, 1, 3)
        // does.
        if (parity == 1 ? !HasDirectedEdge(nextRecord, r, q) : !HasDirectedEdge(nextRecord, q, r))
            return;
        p = q;
        q = r;
        current = next;
    }
}

void Stripifier::BuildBestStrip(uint32_t triangle, std::vector<uint32_t>& strip, uint32_t& triangleCount)
{
    const AdjacentTriangle& record = m_Adjacency.GetTriangle(triangle);
    const uint32_t a = record.vertices[0];
    const uint32_t b = record.vertices[1];
    const uint32_t c = record.vertices[2];
    // Each pair follows the triangle's own winding, so a forward walk starts at parity 0.
    const uint32_t startEdges[3][2] = {{a, b}, {c, a}, {b, c}};
    Try best;
    std::vector<uint8_t> used;
    for (const auto& startEdge : startEdges)
    {
        used = m_Used;
        Try attempt;
        attempt.strip = {startEdge[0], startEdge[1]};
        Walk(attempt, 0, triangle, 0, used);
        const uint32_t forwardLength = static_cast<uint32_t>(attempt.strip.size());
        // Reversing puts the start triangle last: 0 1 2 3 becomes 3 2 1 0. The second walk starts
        // at 1 with p = 2 and q = 1, pushes 0 and the start triangle again, and goes on from
        // there. The start triangle now reads backwards, hence parity 1.
        std::reverse(attempt.strip.begin(), attempt.strip.end());
        std::reverse(attempt.triangles.begin(), attempt.triangles.end());
        // Back over the start triangle and on past the start edge's first vertex.
        Walk(attempt, forwardLength - 3, triangle, 1, used);
        attempt.forwardLength = forwardLength;
        // Strictly longer, so on a tie the earlier start edge is kept.
        if (attempt.strip.size() > best.strip.size())
            best = std::move(attempt);
    }
    for (uint32_t used_triangle : best.triangles)
        m_Used[used_triangle] = 1;
    const uint32_t length = static_cast<uint32_t>(best.strip.size());
    // Taken before the repair below, because the index it may insert adds no triangle to the
    // covered count.
    triangleCount = length - 2;
    strip = std::move(best.strip);
    if ((best.forwardLength & 1) != 0)
    {
        // The start triangle sits at an even position with its winding reversed.
        if (length == 3 || length == 4)
            std::swap(strip[1], strip[2]);
        else
        {
            // Reading backwards flips every triangle. With 5 entries position 0 becomes 2, the
            // parity stays and the winding is repaired. With 6 entries position 0 becomes 3, which
            // cancels the flip, so the first index is repeated to shift everything by one, giving
            // 7 entries.
            std::reverse(strip.begin(), strip.end());
            if (((length - best.forwardLength) & 1) != 0)
                strip.insert(strip.begin(), strip.front());
        }
    }
}

void Stripifier::Compute(bool join)
{
    const uint32_t triangleCount = m_Adjacency.GetTriangleCount();
    m_Used.assign(triangleCount, 0);
    m_StripLengths.clear();
    m_StripIndices.clear();
    std::vector<int32_t> connectivity(triangleCount);
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle)
    {
        int32_t links = 0;
        for (uint32_t link : m_Adjacency.GetTriangle(triangle).links)
            links += link != kNoAdjacentTriangle ? 1 : 0;
        connectivity[triangle] = links;
    }
    RadixSorter sorter;
    const uint32_t* order = sorter.Sort(connectivity.data(), triangleCount);

    GrowableBlockArray lengths(kStripStoreFirstBlock);
    GrowableBlockArray indices(kStripStoreFirstBlock);
    uint32_t covered = 0;
    std::vector<uint32_t> strip;
    // Covered reaches triangleCount once each triangle is in a strip, so the rest of the order
    // need not be scanned.
    for (uint32_t i = 0; i < triangleCount && covered < triangleCount; ++i)
    {
        const uint32_t triangle = order[i];
        if (m_Used[triangle] != 0)
            continue;
        uint32_t stripTriangles = 0;
        BuildBestStrip(triangle, strip, stripTriangles);
        for (uint32_t index : strip)
            indices.AppendUInt32(index);
        lengths.AppendUInt32(static_cast<uint32_t>(strip.size()));
        covered += stripTriangles;
    }
    m_StripLengths = lengths.CollapseUInt32();
    m_StripIndices = indices.CollapseUInt32();
    if (join)
        JoinStrips();
}

void Stripifier::JoinStrips()
{
    if (m_StripLengths.empty())
        return;
    GrowableBlockArray joined(kStripStoreFirstBlock);
    size_t joinedCount = 0;
    size_t first = 0;
    for (size_t strip = 0; strip < m_StripLengths.size(); ++strip)
    {
        size_t begin = first;
        const size_t end = first + m_StripLengths[strip];
        if (strip > 0)
        {
            const bool oddStart = (joinedCount & 1) != 0;
            // The last index of the previous strip and the first of the next one form only
            // degenerate triangles between them. After 0 1 2 3, the strip 4 5 6 gives 0 1 2 3 3 4
            // 4 5 6, with its own entries starting at index 6. After 0 1 2 a third filler is
            // needed: 0 1 2 2 3 3 3 4 5.
            joined.AppendUInt32(m_StripIndices[first - 1]);
            joined.AppendUInt32(m_StripIndices[first]);
            joinedCount += 2;
            // The next strip must start at an even position to keep its winding.
            if (oddStart)
            {
                // A strip that already opens with a repeat drops one copy instead of gaining
                // another: its second entry then lands on an odd index, the parity it had before.
                if (end - begin >= 2 && m_StripIndices[begin] == m_StripIndices[begin + 1])
                    ++begin;
                else
                {
                    joined.AppendUInt32(m_StripIndices[first]);
                    ++joinedCount;
                }
            }
        }
        for (size_t i = begin; i < end; ++i)
            joined.AppendUInt32(m_StripIndices[i]);
        joinedCount += end - begin;
        first = end;
    }
    m_StripIndices = joined.CollapseUInt32();
    m_StripLengths.assign(1, static_cast<uint32_t>(m_StripIndices.size()));
}

bool Stripify(const uint32_t* indices, uint32_t indexCount, dynamic_array<uint32_t>& output)
{
    output.clear();
    if (indexCount == 0)
        return false;
    TriangleAdjacency adjacency;
    // One or two leftover indices are dropped by the division; if nothing else was given, no strip
    // is built and the count test below returns false.
    if (!adjacency.Build(indices, indexCount / 3))
        return false;
    Stripifier stripifier(adjacency);
    stripifier.Compute(true);
    if (stripifier.GetStripCount() != 1)
        return false;
    const std::vector<uint32_t>& strip = stripifier.GetStripIndices();
    output.assign(strip.data(), strip.data() + strip.size());
    return true;
}
} // namespace morix
