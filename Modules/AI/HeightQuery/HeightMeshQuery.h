#pragma once
// The exact ground height under a point of the navigation mesh, from the height meshes and
// terrain heightmaps that baked navigation data carries, one entry per surface in ascending
// surface ID. The navigation manager makes one with its mesh and drops it with the mesh; loading
// navigation data adds its surface's entry. The entry points at the data's arrays (the data
// outlives its instances); height meshes that fail the check of AddSurface are left out.
//
// GetHeight takes, of the height-mesh samples in a column of half width cellSize around the
// point, the highest below y + climb, and of the terrains the highest below y; of the two the
// one closer to y (terrain on a tie).
//
// Threads: entries change on the main thread only; GetHeight only reads and runs on several
// crowd workers at once while nothing changes the entries.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/HeightQuery/HeightMeshRecords.h"

namespace morix
{
class HeightMeshQuery
{
public:
    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    // Nothing happens when both arrays are empty; otherwise the surface's entry is made or
    // overwritten. A height mesh with indices past its vertices, a partial triangle, leaves past
    // its triangles, inner skips past its nodes or non-finite bounds is left out, with an error
    // naming dataName.
    void AddSurface(int32_t surfaceID, const dynamic_array<HeightMeshData>& meshes, const dynamic_array<HeightmapData>& heightmaps,
                    float cellSize, float climb, const char* dataName);
    void RemoveSurface(int32_t surfaceID);
    bool HasSurfaces() const { return !m_Entries.empty(); }
    int32_t GetSurfaceCount() const { return int32_t(m_Entries.size()); }

    // True with the position's y replaced when a height was found; false (the position kept)
    // at once when no surface has height data.
    bool GetHeight(Vector3f& position) const;

    struct Entry
    {
        static constexpr bool kTriviallyRelocatable = true;
        Entry() : meshes(kMemAI) {}
        int32_t surfaceID = 0;
        dynamic_array<const HeightMeshData*> meshes; // the ones that passed the check, in order
        const dynamic_array<HeightmapData>* heightmaps = nullptr;
        float cellSize = 0.001f;
        float climb = 0.0f;
    };

private:
    bool HeightMeshHeight(const Vector3f& position, float& height) const;
    bool TerrainHeight(const Vector3f& position, float& height) const;

    dynamic_array<Entry> m_Entries{kMemAI};
};

// The highest y of a triangle's part inside the upright square column around (x, z) of the
// given half width, clipped x >= x - w, x <= x + w, z >= z - w, z <= z + w in that order; false
// when less than a polygon is left. Allocation-free.
bool SampleTriangleColumn(const Vector3f& a, const Vector3f& b, const Vector3f& c, float x, float z, float halfWidth, float& height);

// Whether a height mesh's indices, leaves, inner skips and bounds stay inside its own arrays.
bool IsHeightMeshSound(const HeightMeshData& mesh);
} // namespace morix
