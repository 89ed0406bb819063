/*
 * Finds the ground height under a point by searching the triangle meshes and terrain heightmaps
 * registered for each surface. Registration keeps pointers into the caller's arrays and checks
 * each mesh once, so a query can follow indices, leaves and skips without testing them again. A
 * query runs the mesh search and the terrain search over the entries, each keeping its highest
 * acceptable height, and then chooses between the two results. The mesh search discards triangles
 * by bounds and box tree and clips the remaining ones against a square column around the point.
 */
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix
{
namespace
{
// Both searches start at minus infinity and compare with this lowest finite value at the end, so
// they succeed only after accepting a sample.
constexpr float kLowestFloat = -3.4028235e38f;
constexpr float kMinimumCellSize = 0.001f;
// A triangle cut by four planes keeps at most seven corners.
constexpr int kClipCapacity = 8;

// One Sutherland–Hodgman cut keeping s * (p[axis] - bound) >= 0, edges walked from the last
// vertex to the first.
int ClipAgainst(const Vector3f* in, int count, Vector3f* out, int axis, float bound, float side)
{
    // Needs at least one corner, because in[count - 1] is read first, and an out buffer separate
    // from in. A corner on the plane counts as inside: a triangle touching it with one corner
    // gives the crossing in, the corner and the crossing out, three coincident points that still
    // pass as a polygon.
    int written = 0;
    Vector3f previous = in[count - 1];
    float previousDistance = side * (previous[axis] - bound);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& current = in[i];
        const float currentDistance = side * (current[axis] - bound);
        // The two sides differ here, so the divisor is not zero. Distances 3 and -1 put the
        // crossing 3 / (3 + 1) = 0.75 of the way from previous to current.
        if ((previousDistance >= 0.0f) != (currentDistance >= 0.0f))
            out[written++] = previous + (current - previous) * (previousDistance / (previousDistance - currentDistance));
        if (currentDistance >= 0.0f)
            out[written++] = current;
        previous = current;
        previousDistance = currentDistance;
    }
    return written;
}

// Touching faces count as overlap. A minimum y of minus infinity, used until a first sample is
// accepted, leaves the box open below.
bool HeightBoxesOverlap(const Vector3f& minA, const Vector3f& maxA, const Vector3f& minB, const Vector3f& maxB)
{
    return minA.x <= maxB.x && maxA.x >= minB.x && minA.y <= maxB.y && maxA.y >= minB.y && minA.z <= maxB.z && maxA.z >= minB.z;
}

bool IsFiniteHeightVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

// The cuts alternate between two buffers, so the fourth result is back in first. The polygon is
// flat, so its highest point is one of its corners. On a ramp with y = x, a column at x = 2 with
// half width 0.25 gives 2.25, not 2. The height is written only on success.
bool SampleTriangleColumn(const Vector3f& a, const Vector3f& b, const Vector3f& c, float x, float z, float halfWidth, float& height)
{
    Vector3f first[kClipCapacity] = {a, b, c};
    Vector3f second[kClipCapacity];
    int count = ClipAgainst(first, 3, second, 0, x - halfWidth, 1.0f);
    // An empty result must stop here, or the next cut would read in front of the array.
    if (count < 3)
        return false;
    count = ClipAgainst(second, count, first, 0, x + halfWidth, -1.0f);
    if (count < 3)
        return false;
    count = ClipAgainst(first, count, second, 2, z - halfWidth, 1.0f);
    if (count < 3)
        return false;
    count = ClipAgainst(second, count, first, 2, z + halfWidth, -1.0f);
    if (count < 3)
        return false;
    float highest = first[0].y;
    for (int i = 1; i < count; ++i)
        highest = std::max(highest, first[i].y);
    height = highest;
    return true;
}

bool IsHeightMeshSound(const HeightMeshData& mesh)
{
    const size_t vertexCount = mesh.m_Vertices.size();
    const size_t indexCount = mesh.m_Indices.size();
    if (indexCount % 3 != 0)
        return false;
    for (const int32_t index : mesh.m_Indices)
        if (index < 0 || size_t(index) >= vertexCount)
            return false;
    if (!IsFiniteHeightVector(mesh.m_Bounds.m_Center) || !IsFiniteHeightVector(mesh.m_Bounds.m_Extent))
        return false;
    const int64_t triangleCount = int64_t(indexCount / 3);
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t k = 0; k < nodeCount; ++k)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[size_t(k)];
        if (!IsFiniteHeightVector(node.min) || !IsFiniteHeightVector(node.max))
            return false;
        if (node.i >= 0)
        {
            // The sum is taken in 64 bits so that it cannot wrap. With 12 triangles, a leaf with i
            // = 9 and n = 3 ends at 12 and passes; n = 4 fails.
            if (node.n < 0 || int64_t(node.i) + int64_t(node.n) > triangleCount)
                return false;
        }
        else if (k - int64_t(node.i) > nodeCount)
            return false; // a skip past the end of the array (0 and INT_MIN are caught by the sign)
    }
    return true;
}

void HeightMeshQuery::AddSurface(int32_t surfaceID, const dynamic_array<HeightMeshData>& meshes,
                                 const dynamic_array<HeightmapData>& heightmaps, float cellSize, float climb, const char* dataName)
{
    // This comes before the lookup, so an entry that already exists under this ID also stays as it
    // is.
    if (meshes.empty() && heightmaps.empty())
        return;
    // The first entry whose ID is not smaller is either the surface's own or the place to insert
    // it. With IDs 2 and 5 present, 4 goes between them, which keeps the order both lookups rely
    // on.
    Entry* entry =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), surfaceID, [](const Entry& e, int32_t id) { return e.surfaceID < id; });
    if (entry == m_Entries.end() || entry->surfaceID != surfaceID)
    {
        Entry fresh;
        fresh.surfaceID = surfaceID;
        entry = m_Entries.insert(entry, fresh);
        if (entry == m_Entries.end())
            return;
    }
    // The list holds pointers to single elements of meshes, so the caller's array must not move
    // them while the entry exists. An entry whose meshes were all rejected still remains.
    entry->meshes.clear();
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        if (IsHeightMeshSound(meshes[i]))
            entry->meshes.push_back(&meshes[i]);
        else
            MORIX_LOG_ERROR("Height mesh %d of NavMeshData '%s' is malformed and is left out.", int(i),
                            dataName != nullptr ? dataName : "");
    }
    entry->heightmaps = &heightmaps;
    // Written so that a NaN cell size also falls back to the minimum.
    entry->cellSize = cellSize > kMinimumCellSize ? cellSize : kMinimumCellSize;
    entry->climb = climb;
}

void HeightMeshQuery::RemoveSurface(int32_t surfaceID)
{
    Entry* entry =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), surfaceID, [](const Entry& e, int32_t id) { return e.surfaceID < id; });
    if (entry != m_Entries.end() && entry->surfaceID == surfaceID)
        m_Entries.erase(entry);
}

bool HeightMeshQuery::GetHeight(Vector3f& position) const
{
    if (m_Entries.empty())
        return false;
    float meshHeight = 0.0f;
    float terrainHeight = 0.0f;
    const bool meshFound = HeightMeshHeight(position, meshHeight);
    const bool terrainFound = TerrainHeight(position, terrainHeight);
    // Both searches have used the unchanged y by now. At y = 1, mesh 0.9 and terrain 0.95 give
    // 0.95; the strict comparison leaves ties to the terrain.
    if (meshFound && terrainFound)
        position.y = std::fabs(position.y - meshHeight) < std::fabs(position.y - terrainHeight) ? meshHeight : terrainHeight;
    else if (meshFound)
        position.y = meshHeight;
    else if (terrainFound)
        position.y = terrainHeight;
    else
        return false;
    return true;
}

bool HeightMeshQuery::HeightMeshHeight(const Vector3f& p, float& height) const
{
    float best = -std::numeric_limits<float>::infinity();
    for (const Entry& entry : m_Entries)
    {
        if (entry.meshes.empty())
            continue;
        const float cs = entry.cellSize;
        const float top = p.y + entry.climb;
        // Both limits are strict, so a height equal to top is refused. The test sees only the
        // triangle's highest point in the column: if that reaches top, its lower parts are not
        // considered.
        auto sample = [&](const HeightMeshData& mesh, int32_t triangle) {
            const int32_t* index = &mesh.m_Indices[size_t(triangle) * 3];
            float h;
            if (SampleTriangleColumn(mesh.m_Vertices[size_t(index[0])], mesh.m_Vertices[size_t(index[1])],
                                     mesh.m_Vertices[size_t(index[2])], p.x, p.z, cs, h) &&
                best < h && h < top)
                best = h;
        };
        for (const HeightMeshData* mesh : entry.meshes)
        {
            // The box's floor rises with the best sample so far.
            const Vector3f boxMin(p.x - cs, best, p.z - cs);
            const Vector3f boxMax(p.x + cs, top, p.z + cs);
            if (!HeightBoxesOverlap(mesh->m_Bounds.GetMin(), mesh->m_Bounds.GetMax(), boxMin, boxMax))
                continue;
            const size_t nodeCount = mesh->m_Nodes.size();
            if (nodeCount == 0)
            {
                const int32_t triangles = int32_t(mesh->m_Indices.size() / 3);
                for (int32_t t = 0; t < triangles; ++t)
                    sample(*mesh, t);
                continue;
            }
            size_t k = 0;
            // Walks the depth-first array without a stack. In a tree of a root with i = -2 and two
            // leaves, a missed root jumps from 0 to 2, the last leaf, and the walk then ends at 3.
            while (k < nodeCount)
            {
                const HeightMeshBVNode& node = mesh->m_Nodes[k];
                // The floor is rebuilt from best for each node, because samples taken in this mesh
                // may have raised it since boxMin was made.
                const bool overlaps = HeightBoxesOverlap(node.min, node.max, Vector3f(p.x - cs, best, p.z - cs), boxMax);
                if (node.i >= 0)
                {
                    if (overlaps)
                        for (int32_t t = 0; t < node.n; ++t)
                            sample(*mesh, node.i + t);
                    ++k;
                }
                else if (overlaps)
                    ++k;
                else
                    k += size_t(-int64_t(node.i)); // lands on the subtree's last node, which fails the test too
            }
        }
    }
    if (!(best >= kLowestFloat))
        return false;
    height = best;
    return true;
}

// The climb raises only the point handed to the terrain; the returned height must still lie below
// the unraised y.
bool HeightMeshQuery::TerrainHeight(const Vector3f& p, float& height) const
{
    const TerrainModuleInterface* terrain = GetTerrainInterface();
    if (terrain == nullptr || terrain->SampleHeight == nullptr)
        return false;
    float best = -std::numeric_limits<float>::infinity();
    for (const Entry& entry : m_Entries)
    {
        if (entry.heightmaps == nullptr)
            continue;
        const Vector3f point(p.x, p.y + entry.climb, p.z);
        for (const HeightmapData& heightmap : *entry.heightmaps)
        {
            // Only a loaded terrain data counts: the lookup never loads (crowd workers ask).
            Object* terrainData = heightmap.terrainData != 0 ? FindInInstanceIDMap(heightmap.terrainData, true) : nullptr;
            float h;
            if (terrain->SampleHeight(terrainData, heightmap.position, point, h) && h > best && h < p.y)
                best = h;
        }
    }
    if (!(best >= kLowestFloat))
        return false;
    height = best;
    return true;
}
} // namespace morix
