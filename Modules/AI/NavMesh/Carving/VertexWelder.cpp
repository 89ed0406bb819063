/*
 * Finds or appends vertices through hash buckets, each a chain of vertex indices running from its
 * head through m_Next to -1. FindOrAdd searches the buckets of the cells within tolerance and
 * falls back on AddVertex, which links the new vertex in. Reset has to come first, since the cell
 * size is 0 until then.
 */
#include "Modules/AI/NavMesh/Carving/VertexWelder.h"

#include <cmath>

namespace morix
{
VertexWelder::VertexWelder(dynamic_array<Vector3f>& vertices, int bucketCount) : m_Vertices(vertices)
{
    m_Heads.resize_initialized(size_t(bucketCount), -1);
}

void VertexWelder::Reset(float tolerance)
{
    m_Tolerance = tolerance;
    m_CellSize = 10.0f * tolerance;
    m_Next.clear();
    for (int32_t& head : m_Heads)
        head = -1;
}

int32_t VertexWelder::CellOf(float coordinate) const
{
    const float q = coordinate / m_CellSize;
    // Truncation, moved down by just under one for negative values; NaN and values beyond the
    // integer range land in the outermost cell rather than in undefined territory.
    const float cell = q >= 0.0f ? q : q - 0.99999994f;
    if (!(cell > -2147483520.0f))
        return INT32_MIN;
    if (!(cell < 2147483520.0f))
        return INT32_MAX;
    return int32_t(cell);
}

uint32_t VertexWelder::BucketOf(int32_t ix, int32_t iy, int32_t iz) const
{
    const uint32_t hash = 835u * uint32_t(ix) + 65u * uint32_t(iy) + 799u * uint32_t(iz);
    // The mask acts as a modulo only for a power of two: with 64 heads, cell (1, 0, 0) hashes to
    // 835 and lands in bucket 3.
    return hash & uint32_t(m_Heads.size() - 1);
}

int32_t VertexWelder::AddVertex(const Vector3f& position)
{
    const int32_t index = int32_t(m_Vertices.size());
    m_Vertices.push_back(position);
    // This link must land at position index, so the vertex array has to be as long as m_Next on
    // entry, hence empty right after Reset.
    m_Next.push_back(-1);
    int32_t& head = m_Heads[BucketOf(CellOf(position.x), CellOf(position.y), CellOf(position.z))];
    m_Next[size_t(index)] = head;
    head = index;
    return index;
}

int32_t VertexWelder::FindOrAdd(const Vector3f& position)
{
    const float t = m_Tolerance;
    // The box is 2 t wide and a cell 10 t, so few cells are visited: with t = 0.1, x = 0.95
    // reaches cells 0 and 1.
    const int32_t x0 = CellOf(position.x - t), x1 = CellOf(position.x + t);
    const int32_t y0 = CellOf(position.y - t), y1 = CellOf(position.y + t);
    const int32_t z0 = CellOf(position.z - t), z1 = CellOf(position.z + t);
    if (z1 < z0)
        return AddVertex(position);
    int32_t best = -1;
    float bestDistance = t * t;
    // 64-bit counters: a range ending at the largest cell must not wrap.
    for (int64_t iz = z0; iz <= z1; ++iz)
        for (int64_t iy = y0; iy <= y1; ++iy)
            for (int64_t ix = x0; ix <= x1; ++ix)
                for (int32_t i = m_Heads[BucketOf(int32_t(ix), int32_t(iy), int32_t(iz))]; i != -1; i = m_Next[size_t(i)])
                {
                    const float d = SqrMagnitude(m_Vertices[size_t(i)] - position);
                    if (d < bestDistance)
                    {
                        best = i;
                        bestDistance = d;
                    }
                }
    return best != -1 ? best : AddVertex(position);
}
} // namespace morix
