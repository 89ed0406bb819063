#include "Modules/AI/Crowd/NeighbourGrid.h"

namespace morix
{
bool NeighbourGrid::Init(int poolSize)
{
    if (poolSize < 0)
        return false;
    int p = 1;
    while (p < poolSize && p < (1 << 30))
        p <<= 1;
    const int buckets = p / 2 > 4 ? p / 2 : 4;
    m_Pool.resize_uninitialized(size_t(poolSize), true);
    m_Buckets.resize_uninitialized(size_t(buckets), true);
    if (m_Pool.size() != size_t(poolSize) || m_Buckets.size() != size_t(buckets))
        return false;
    for (int32_t& chain : m_Buckets)
        chain = -1;
    m_ItemCount = 0;
    m_Bounds[0] = m_Bounds[1] = m_Bounds[2] = m_Bounds[3] = 0.0f;
    m_InverseCellSize[0] = m_InverseCellSize[1] = 1.0f;
    return true;
}
} // namespace morix
