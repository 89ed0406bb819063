/*
 * Turns an engine query hit into the module's own record. The raycast conversion fills the common
 * fields through the located-hit conversion, then adds the barycentric pair.
 */
#include "Modules/Physics/Records/RaycastHit.h"

#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
namespace
{
// A mesh hit names the source mesh's triangle: cooking may have dropped or reordered some.
int32_t SourceFaceID(const physx::PxLocationHit& source)
{
    physx::PxTriangleMeshGeometry mesh;
    if (source.shape == nullptr || !source.shape->getTriangleMeshGeometry(mesh) || mesh.triangleMesh == nullptr)
        return -1;
    const physx::PxU32* remap = mesh.triangleMesh->getTrianglesRemap();
    // The table is indexed by cooked triangle, so the index is checked against the triangle count
    // first: with a remap of {4, 7}, face 1 gives 7. Without a table, or with an index past its
    // end, the engine's own index is returned below.
    if (remap != nullptr && source.faceIndex < mesh.triangleMesh->getNbTriangles())
        return static_cast<int32_t>(remap[source.faceIndex]);
    return static_cast<int32_t>(source.faceIndex);
}
} // namespace

void RaycastHitFromLocationHit(const physx::PxLocationHit& source, RaycastHit& hit)
{
    hit.collider = source.shape != nullptr ? static_cast<Collider*>(source.shape->userData) : nullptr;
    hit.point = Vector3f(source.position.x, source.position.y, source.position.z);
    hit.normal = Vector3f(source.normal.x, source.normal.y, source.normal.z);
    hit.distance = source.distance;
    hit.faceID = SourceFaceID(source);
}

void RaycastHitFromRaycast(const physx::PxRaycastHit& source, RaycastHit& hit)
{
    RaycastHitFromLocationHit(source, hit);
    hit.u = source.u;
    hit.v = source.v;
}
} // namespace morix
