#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"

namespace morix
{
void NavMeshPath::ReservePolygons(int count)
{
    if (count < 0)
        return;
    const size_t wanted = (size_t(count) + 31) / 32 * 32;
    if (m_Polygons.capacity() >= wanted)
        return;
    if (m_Polygons.HasOutsideStorage())
    {
        // Borrowed storage: the elements move into storage of the path's own.
        dynamic_array<PolygonRef> owned(m_Polygons.GetLabel());
        owned.reserve(wanted);
        owned.append(m_Polygons.begin(), m_Polygons.end());
        m_Polygons.swap(owned);
        return;
    }
    m_Polygons.reserve(wanted);
}
} // namespace morix
