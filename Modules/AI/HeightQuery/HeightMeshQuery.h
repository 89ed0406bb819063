#pragma once
// The exact ground height under a point of the navigation mesh, from the height meshes and
// terrain heightmaps that baked navigation data carries, one entry per surface. The navigation
// manager makes one with its mesh and drops it with the mesh. The entries come with the loading
// of navigation data; without them the query finds no height.
//
// Threads: built on the main thread; GetHeight may run on the crowd's workers while nothing
// changes the entries.

#include "Foundation/Math/Vector3.h"

namespace morix
{
class HeightMeshQuery
{
public:
    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;
    HeightMeshQuery(const HeightMeshQuery&) = delete;
    HeightMeshQuery& operator=(const HeightMeshQuery&) = delete;

    bool HasSurfaces() const { return false; }
    // True with the position's y replaced when a height was found; false (the position kept)
    // at once when no surface has height data.
    bool GetHeight(Vector3f& position) const
    {
        (void)position;
        return false;
    }
};
} // namespace morix
