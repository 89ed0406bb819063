/*
 * Copies and checks geometries by their kind and builds Bullet's shapes from them. PxGeometry has
 * no virtual methods, so each switch trusts getType() and casts; the tag must match the real
 * class. CreateBulletShape checks validity before it reads any size, and passes the mesh kinds on
 * to CreateMeshShape.
 */
#include "PlatformLayers/PhysicsEngine/Geometry/GeometryInternal.h"

#include <algorithm>
#include <new>

namespace physx
{

// Builds over the old contents without destroying them, which works because geometries hold only
// plain values and bare pointers.
void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: new (&m_Storage) PxSphereGeometry(static_cast<const PxSphereGeometry&>(geometry)); break;
        case PxGeometryType::eCAPSULE: new (&m_Storage) PxCapsuleGeometry(static_cast<const PxCapsuleGeometry&>(geometry)); break;
        case PxGeometryType::eBOX: new (&m_Storage) PxBoxGeometry(static_cast<const PxBoxGeometry&>(geometry)); break;
        case PxGeometryType::eCONVEXMESH: new (&m_Storage) PxConvexMeshGeometry(static_cast<const PxConvexMeshGeometry&>(geometry)); break;
        case PxGeometryType::eTRIANGLEMESH:
            new (&m_Storage) PxTriangleMeshGeometry(static_cast<const PxTriangleMeshGeometry&>(geometry));
            break;
        case PxGeometryType::eHEIGHTFIELD:
            new (&m_Storage) PxHeightFieldGeometry(static_cast<const PxHeightFieldGeometry&>(geometry));
            break;
        // Planes and unknown kinds become a sphere of radius 0, so the holder still has a readable
        // type but fails PxGeometryIsValid.
        default: new (&m_Storage) PxSphereGeometry(); break;
    }
}

bool PxGeometryIsValid(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: return static_cast<const PxSphereGeometry&>(geometry).isValid();
        case PxGeometryType::eCAPSULE: return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
        case PxGeometryType::eBOX: return static_cast<const PxBoxGeometry&>(geometry).isValid();
        case PxGeometryType::eCONVEXMESH: return static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
        case PxGeometryType::eTRIANGLEMESH: return static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
        case PxGeometryType::eHEIGHTFIELD: return static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
        default: return false;
    }
}

namespace engine
{

btCollisionShape* CreateBulletShape(const PxGeometry& geometry)
{
    if (!PxGeometryIsValid(geometry))
        return nullptr;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: return new btSphereShape(static_cast<const PxSphereGeometry&>(geometry).radius);
        case PxGeometryType::eCAPSULE:
        {
            const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            // Bullet wants the cylinder's full height without the caps: radius 0.5 and halfHeight
            // 1 pass 2, for a total length of 3.
            return new btCapsuleShapeX(capsule.radius, 2.0f * capsule.halfHeight);
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3& he = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            auto* box = new btBoxShape(ToBt(he));
            // The margin lies inside the faces; small boxes get a smaller one so it fits.
            box->setMargin(std::min(0.04f, 0.2f * std::min(he.x, std::min(he.y, he.z))));
            return box;
        }
        default: return CreateMeshShape(geometry);
    }
}

// Null is harmless here. Never pass a TriangleMesh's bulletShape(), since the mesh would keep the
// dead pointer.
void DestroyBulletShape(btCollisionShape* shape) { delete shape; }

} // namespace engine

} // namespace physx
