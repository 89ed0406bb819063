// The whole navigation mesh as a triangle list for scripts: each polygon a fan over its own copies
// of its vertices, moved onto that polygon's surface, in world space.
#include "Foundation/Math/Matrix4x4.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
void NavigationManager::Triangulate(NavMeshTriangulationData& out) const
{
    out.areas.clear();
    out.areas.shrink_to_fit();
    out.indices.clear();
    out.indices.shrink_to_fit();
    out.vertices.clear();
    out.vertices.shrink_to_fit();
    if (m_NavMesh == nullptr || m_Query == nullptr)
        return;
    dynamic_array<Vector3f> world(kMemTempAlloc);
    for (uint32_t slot = 0; slot < m_NavMesh->GetTileCapacity(); ++slot)
    {
        const NavMeshTile* tile = m_NavMesh->GetTile(int(slot));
        if (tile->header == nullptr)
            continue;
        const int vertexCount = tile->header->vertexCount;
        world.assign(tile->vertices, tile->vertices + vertexCount);
        if (tile->hasTransform)
        {
            Matrix4x4f placement;
            placement.SetTR(tile->position, tile->rotation);
            for (Vector3f& v : world)
                v = placement.MultiplyPoint3(v);
        }
        const PolygonRef base = m_NavMesh->TileBaseRef(tile);
        for (int p = 0; p < tile->header->polygonCount; ++p)
        {
            const NavMeshPolygon& polygon = tile->polygons[p];
            const int n = polygon.vertexCount;
            if (n < 3)
                continue;
            // Each polygon has copies of its own: a shared vertex lies on each polygon's surface.
            int32_t output[kNavMeshMaxPolygonVertices];
            for (int k = 0; k < n && k < kNavMeshMaxPolygonVertices; ++k)
            {
                int32_t known = -1;
                for (int j = 0; j < k; ++j)
                    if (polygon.vertices[j] == polygon.vertices[k])
                        known = output[j];
                if (known >= 0)
                {
                    output[k] = known;
                    continue;
                }
                const Vector3f& source = polygon.vertices[k] < vertexCount ? world[polygon.vertices[k]] : Vector3f(0, 0, 0);
                Vector3f projected = source;
                // A failed projection keeps the vertex where it was.
                if (NavMeshStatusFailed(m_Query->SnapToSurface(projected, base | PolygonRef(p), source)))
                    projected = source;
                output[k] = int32_t(out.vertices.size());
                out.vertices.push_back(projected);
            }
            for (int k = 1; k + 1 < n; ++k)
            {
                out.indices.push_back(output[0]);
                out.indices.push_back(output[k]);
                out.indices.push_back(output[k + 1]);
                out.areas.push_back(polygon.area);
            }
        }
    }
}
} // namespace morix
