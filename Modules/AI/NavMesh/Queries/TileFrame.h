#pragma once
// Conversions between world space and a tile's own frame for the walking queries: points with the
// full transform, directions with the rotation only.

#include "Foundation/Math/Matrix4x4.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
inline Vector3f WorldIntoTile(const NavMeshTile& tile, const Vector3f& world)
{
    if (tile.hasTransform == 0)
        return world;
    Matrix4x4f inverse;
    inverse.SetTRInverse(tile.position, tile.rotation);
    return inverse.MultiplyPoint3(world);
}

inline Vector3f TileIntoWorld(const NavMeshTile& tile, const Vector3f& local)
{
    if (tile.hasTransform == 0)
        return local;
    Matrix4x4f transform;
    transform.SetTR(tile.position, tile.rotation);
    return transform.MultiplyPoint3(local);
}

inline Vector3f TileDirectionIntoWorld(const NavMeshTile& tile, const Vector3f& local)
{
    if (tile.hasTransform == 0)
        return local;
    Matrix4x4f transform;
    transform.SetTR(Vector3f(0, 0, 0), tile.rotation);
    return transform.MultiplyVector3(local);
}
} // namespace morix
