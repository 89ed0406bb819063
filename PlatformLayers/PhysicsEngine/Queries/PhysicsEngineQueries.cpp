/*
 * Answers ray, sweep, overlap, distance, penetration and bounds questions about single geometries
 * at given poses. The PxGeometryQuery methods check their input, build temporary Bullet shapes,
 * hand the work to the helpers above them, and destroy the shapes before they return. Rays against
 * spheres, boxes, capsules and hulls are moved into the geometry's own frame and solved there by
 * formula; for meshes and height fields Bullet picks the triangle and the entry into it is then
 * computed again from its corners. Sweeps, overlaps and penetrations rest on Bullet's GJK/EPA
 * solver, convex casts and contact tests. The helpers do not repeat the input checks, and they
 * take ray and sweep directions to be of unit length.
 */
#include "PlatformLayers/PhysicsEngine/Queries/QueriesInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <type_traits>

namespace physx
{
namespace engine
{
namespace
{

// Starts every search for a nearest hit, since a real distance compares smaller. PxGeometryQuery
// caps ray lengths at 1e30, well below it, so a distance still at this value also fails the test
// against maxDist.
constexpr PxReal kNoHit = 3.4028235e38f;

// Component by component, which turns a rotated half axis into its reach along the world axes.
PxVec3 Abs(const PxVec3& v) { return PxVec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// A ray in the shape's own frame against a sphere, a box or a capsule: the entry distance and
// the outward normal, or distance 0 when the ray starts inside.
struct LocalHit
{
    PxReal t = kNoHit;
    PxVec3 normal;
};

// Solves |m + d·t|² = r² for the smaller root. The quadratic's leading coefficient is left out
// because d has unit length; any other length gives wrong distances. With o = (5,0,0), d =
// (-1,0,0), r = 1: c = 24, b = -5, the discriminant is 1 and t = 5 - 1 = 4.
bool RaySphere(const PxVec3& o, const PxVec3& d, PxReal r, PxReal maxDist, LocalHit& hit, const PxVec3& centre = PxVec3())
{
    const PxVec3 m = o - centre;
    const PxReal c = m.dot(m) - r * r;
    // A start on the surface counts as inside too. There is no entry point then, so the normal is
    // set against the ray.
    if (c <= 0)
    {
        hit.t = 0;
        hit.normal = -d;
        return true;
    }
    const PxReal b = m.dot(d);
    // The start is outside by now, so a ray heading away from the centre can't reach the sphere.
    if (b > 0)
        return false;
    const PxReal discriminant = b * b - c;
    if (discriminant < 0)
        return false;
    const PxReal t = -b - std::sqrt(discriminant);
    if (t > maxDist)
        return false;
    // Rounding may push the root of a start just off the surface a little below zero.
    hit.t = std::max(0.0f, t);
    hit.normal = (m + d * hit.t).getNormalized();
    return true;
}

// Slab test: the ray is inside the box while it is between all three pairs of planes, so it enters
// at the latest of the near crossings and leaves at the earliest of the far ones. With o =
// (-5,0,0), d = (1,0,0) and half extents 1, the X slab gives 4 and 6, the other two are parallel
// and contain the ray, and the hit is at 4 with normal (-1,0,0).
bool RayBox(const PxVec3& o, const PxVec3& d, const PxVec3& h, PxReal maxDist, LocalHit& hit)
{
    if (std::fabs(o.x) <= h.x && std::fabs(o.y) <= h.y && std::fabs(o.z) <= h.z)
    {
        hit.t = 0;
        hit.normal = -d;
        return true;
    }
    PxReal tNear = -kNoHit, tFar = kNoHit;
    int axisNear = -1;
    const PxReal origin[3] = {o.x, o.y, o.z}, dir[3] = {d.x, d.y, d.z}, half[3] = {h.x, h.y, h.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this slab never crosses its planes, and dividing by the tiny component
        // would blow up. It misses if it runs outside the slab; otherwise the slab sets no limit.
        if (std::fabs(dir[axis]) < 1e-12f)
        {
            if (std::fabs(origin[axis]) > half[axis])
                return false;
            continue;
        }
        PxReal t0 = (-half[axis] - origin[axis]) / dir[axis];
        PxReal t1 = (half[axis] - origin[axis]) / dir[axis];
        // Against a negative direction the plane on the positive side is met first.
        if (t0 > t1)
            std::swap(t0, t1);
        // The axis of the latest entry is kept because its face is the one hit. On a tie, as at an
        // edge, the strict comparison leaves the lower axis in place.
        if (t0 > tNear)
        {
            tNear = t0;
            axisNear = axis;
        }
        tFar = std::min(tFar, t1);
        if (tNear > tFar || tFar < 0)
            return false;
    }
    if (axisNear < 0 || tNear > maxDist || tNear < 0)
        return false;
    hit.t = tNear;
    PxReal n[3] = {0, 0, 0};
    // The face hit looks back towards the ray, so its sign is opposite to the direction along that
    // axis.
    n[axisNear] = dir[axisNear] > 0 ? -1.0f : 1.0f;
    hit.normal = PxVec3(n[0], n[1], n[2]);
    return true;
}

// The capsule's axis is X, from -hh to hh, with a sphere of radius r at each end. The nearest of
// the side's hit and the two spheres' hits wins; the parts of the spheres that lie within the
// cylinder do no harm, as a ray coming from outside crosses the side before it gets to them.
bool RayCapsule(const PxVec3& o, const PxVec3& d, PxReal r, PxReal hh, PxReal maxDist, LocalHit& hit)
{
    // Inside: the point lies within r of the segment along X.
    const PxReal cx = std::max(-hh, std::min(hh, o.x));
    if ((o - PxVec3(cx, 0, 0)).magnitudeSquared() <= r * r)
    {
        hit.t = 0;
        hit.normal = -d;
        return true;
    }
    LocalHit best;
    // The cylinder's side: y² + z² = r² with |x| ≤ hh.
    const PxReal a = d.y * d.y + d.z * d.z;
    // A ray along X has no crossing with the side, and a would be a zero divisor; only the end
    // spheres can be hit then.
    if (a > 1e-12f)
    {
        const PxReal b = o.y * d.y + o.z * d.z;
        const PxReal c = o.y * o.y + o.z * o.z - r * r;
        const PxReal discriminant = b * b - a * c;
        if (discriminant >= 0)
        {
            const PxReal t = (-b - std::sqrt(discriminant)) / a;
            const PxReal x = o.x + d.x * t;
            // Only the entry root is tried. A crossing beyond the ends belongs to the endless
            // cylinder and not to the capsule, so it is left to the spheres.
            if (t >= 0 && t <= maxDist && std::fabs(x) <= hh)
            {
                best.t = t;
                best.normal = PxVec3(0, o.y + d.y * t, o.z + d.z * t).getNormalized();
            }
        }
    }
    for (PxReal end : {-hh, hh})
    {
        LocalHit cap;
        if (RaySphere(o, d, r, maxDist, cap, PxVec3(end, 0, 0)) && cap.t < best.t)
            best = cap;
    }
    // Without a hit best.t is still kNoHit, so this test covers the plain miss as well.
    if (best.t > maxDist)
        return false;
    hit = best;
    return true;
}

// Null comes back for a null shape and for a concave one alike, so callers use the result both as
// the cast and as the test for a convex shape.
btConvexShape* ConvexOf(btCollisionShape* shape) { return shape && shape->isConvex() ? static_cast<btConvexShape*>(shape) : nullptr; }

// The ray's entry into a triangle (Möller–Trumbore): distance and barycentric u, v.
bool RayTriangle(const PxVec3& o, const PxVec3& d, const PxVec3& v0, const PxVec3& v1, const PxVec3& v2, PxReal& t, PxReal& u, PxReal& v)
{
    const PxVec3 e1 = v1 - v0, e2 = v2 - v0;
    const PxVec3 p = d.cross(e2);
    const PxReal det = e1.dot(p);
    // The ray runs in the triangle's plane or the triangle has no area. The sign of det is not
    // looked at, so both sides of the triangle are hit.
    if (std::fabs(det) < 1e-12f)
        return false;
    const PxReal inv = 1.0f / det;
    const PxVec3 s = o - v0;
    u = s.dot(p) * inv;
    // The small tolerance lets a ray through a shared edge hit at least one neighbour despite
    // rounding; u and v may therefore come out slightly below 0 or add up to slightly more than 1.
    if (u < -1e-5f || u > 1 + 1e-5f)
        return false;
    const PxVec3 q = s.cross(e1);
    v = d.dot(q) * inv;
    if (v < -1e-5f || u + v > 1 + 1e-5f)
        return false;
    t = e2.dot(q) * inv;
    return t >= 0;
}

// Bullet's closest-hit callback keeps the fraction, point and normal but not the triangle, so this
// one notes the index as well. Bullet reports a triangle only when it is nearer than the best so
// far, which makes the last index noted that of the nearest hit. It stays -1 when the hit carries
// no shape info.
struct TriangleRayResult final : btCollisionWorld::ClosestRayResultCallback
{
    TriangleRayResult(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int triangle = -1;
};

// A height field's triangle under a point of its own frame: face index and corners, wound so
// that the normal points up.
bool HeightFieldTriangle(const PxHeightFieldGeometry& g, const PxVec3& local, PxU32& face, PxVec3 corners[3])
{
    const auto* field = static_cast<const HeightField*>(g.heightField);
    const PxU32 rows = field->getNbRows(), columns = field->getNbColumns();
    const PxReal x = local.x / g.rowScale, z = local.z / g.columnScale;
    // Written as negated comparisons so that NaN is refused too. The tolerance accepts points that
    // rounding has put just over the border.
    if (!(x >= -1e-4f) || !(z >= -1e-4f) || x > rows - 1 + 1e-4f || z > columns - 1 + 1e-4f)
        return false;
    // Clamped to the last cell, so that a point on the far border still has one. With 5 rows, x =
    // 4 gives row 3 and fx = 1, not a cell 4 that would need a sixth row of samples.
    const PxU32 row = std::min(static_cast<PxU32>(std::max(0.0f, x)), rows - 2);
    const PxU32 column = std::min(static_cast<PxU32>(std::max(0.0f, z)), columns - 2);
    const PxReal fx = x - row, fz = z - column;
    auto corner = [&](PxU32 r, PxU32 c) {
        return PxVec3(r * g.rowScale, field->getSample(r, c).height * g.heightScale, c * g.columnScale);
    };
    const PxVec3 c00 = corner(row, column), c10 = corner(row + 1, column), c01 = corner(row, column + 1), c11 = corner(row + 1, column + 1);
    bool first;
    // The flag picks the diagonal that splits the cell: from c00 to c11 when tessellated, from c10
    // to c01 otherwise. The test on fx and fz has to follow the same diagonal, or the face index
    // would name the neighbouring triangle.
    if (field->tessellated())
    {
        first = fx >= fz;
        corners[0] = c00;
        corners[1] = first ? c11 : c01;
        corners[2] = first ? c10 : c11;
    }
    else
    {
        first = fx + fz <= 1;
        corners[0] = first ? c00 : c10;
        corners[1] = c01;
        corners[2] = first ? c10 : c11;
    }
    // Two faces per cell, cells counted along the columns first. With 5 columns a row has 4 cells,
    // so the second triangle of row 1, column 2 is 2 * (1 * 4 + 2) + 1 = 13.
    face = 2 * (row * (columns - 1) + column) + (first ? 0 : 1);
    return true;
}

// Rays against convex hulls, triangle meshes and height fields: Bullet finds the triangle, the
// hit itself is the exact entry into it.
bool MeshRay(const PxGeometryHolder& geometry, btCollisionShape& shape, const PxTransform& pose, const PxVec3& origin, const PxVec3& dir,
             PxReal maxDist, PxHitFlags flags, PxRaycastHit& hit)
{
    const bool bothSides = flags.isSet(PxHitFlag::eMESH_BOTH_SIDES);
    // The Bullet shape is placed with its offset, whereas vertices and height samples belong to
    // the plain pose. That is why the triangle corners below are transformed by pose alone.
    const PxTransform bulletPose = pose * BulletOffset(geometry);
    PxVec3 start = origin;
    PxReal travelled = 0;
    // A culled back face of a height field is stepped over; Bullet's own test culls mesh faces.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const PxReal remaining = maxDist - travelled;
        if (remaining < 0)
            return false;
        const PxVec3 to = start + dir * remaining;
        TriangleRayResult result(ToBt(start), ToBt(to));
        if (!bothSides && geometry.getType() == PxGeometryType::eTRIANGLEMESH)
            result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        btCollisionObject object;
        object.setCollisionShape(&shape);
        object.setWorldTransform(ToBt(bulletPose));
        btCollisionWorld::rayTestSingle(ToBt(PxTransform(start)), ToBt(PxTransform(to)), &object, &shape, ToBt(bulletPose), result);
        if (!result.hasHit())
            return false;
        // Bullet's fraction is of the remaining stretch. With maxDist 10, 2 already travelled and
        // a fraction of 0.25, the distance is 2 + 0.25 * 8 = 4.
        PxReal distance = travelled + result.m_closestHitFraction * remaining;
        PxVec3 position = ToPx(result.m_hitPointWorld), normal = ToPx(result.m_hitNormalWorld).getNormalized();
        hit.faceIndex = 0xFFFFFFFFu;
        hit.u = hit.v = 0;
        PxVec3 corners[3];
        bool triangle = false;
        // The index is checked against the mesh before it is used to read its indices; a hit that
        // yields no triangle keeps Bullet's own point and normal.
        if (geometry.getType() == PxGeometryType::eTRIANGLEMESH && result.triangle >= 0)
        {
            const PxTriangleMeshGeometry& g = geometry.triangleMesh();
            const auto* mesh = static_cast<const TriangleMesh*>(g.triangleMesh);
            if (static_cast<PxU32>(result.triangle) < mesh->getNbTriangles())
            {
                const PxU32* index = mesh->indices() + 3 * result.triangle;
                for (int k = 0; k < 3; ++k)
                    corners[k] = pose.transform(g.scale.transform(mesh->getVertices()[index[k]]));
                hit.faceIndex = static_cast<PxU32>(result.triangle);
                triangle = true;
            }
        }
        else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        {
            PxU32 face = 0;
            if (HeightFieldTriangle(geometry.heightField(), pose.transformInv(position), face, corners))
            {
                for (PxVec3& c : corners)
                    c = pose.transform(c);
                hit.faceIndex = face;
                triangle = true;
            }
        }
        if (triangle)
        {
            PxReal t, u, v;
            // Measured from the original origin, not from start, so the distance needs no
            // correction after a back face was stepped over. If the exact test just misses at an
            // edge, Bullet's distance and position stay and u and v remain 0.
            if (RayTriangle(origin, dir, corners[0], corners[1], corners[2], t, u, v))
            {
                distance = t;
                position = origin + dir * t;
                hit.u = u;
                hit.v = v;
            }
            // Taken from the corners after scale and pose, so it is the true world normal of the
            // triangle's plane; the winding of the corners decides which side is the front.
            normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]).getNormalized();
            const bool backFace = normal.dot(dir) > 0;
            if (backFace && !bothSides && geometry.getType() == PxGeometryType::eHEIGHTFIELD &&
                !(geometry.heightField().heightFieldFlags & PxMeshGeometryFlag::eDOUBLE_SIDED))
            {
                // Continue just behind the culled face, or the next attempt would find it again.
                travelled = distance + 1e-4f;
                start = origin + dir * travelled;
                continue;
            }
            // A back face that counts as a hit reports the normal on the side the ray comes from.
            if (backFace)
                normal = -normal;
        }
        hit.distance = distance;
        hit.position = position;
        hit.normal = normal;
        // The recomputed distance can differ slightly from Bullet's, so the limit is tested once
        // more. When the result is false, hit may already have been written to.
        return distance <= maxDist;
    }
    return false;
}

} // namespace

// A ray against a hull's face planes (Cyrus–Beck): it enters where it crosses the last plane
// it meets from outside, and leaves at the first it meets from inside.
bool RayHull(const PxConvexMeshGeometry& g, const PxVec3& o, const PxVec3& d, PxReal maxDist, LocalHit& hit)
{
    const PxConvexMesh& mesh = *g.convexMesh;
    const PxU32* triangles = mesh.getTriangles();
    const PxVec3* vertices = mesh.getVertices();
    // Starting leave at maxDist makes a hull beyond the ray's reach fail the enter > leave test.
    // For a cube of half size 1, o = (3,0,0) and d = (-1,0,0), the face at x = 1 gives enter = 2,
    // the one at x = -1 gives leave = 4, and the hit is at 2.
    PxReal enter = 0, leave = maxDist;
    PxVec3 normal;
    bool outside = false;
    for (PxU32 t = 0; t < mesh.getNbTriangles(); ++t)
    {
        const PxVec3 a = g.scale.transform(vertices[triangles[3 * t]]);
        // The vertices are scaled before the cross product, so the normal stays perpendicular to
        // the face under uneven scale too. Triangles without area have no normal and are skipped.
        PxVec3 n = (g.scale.transform(vertices[triangles[3 * t + 1]]) - a).cross(g.scale.transform(vertices[triangles[3 * t + 2]]) - a);
        const PxReal length = n.magnitude();
        if (length <= 0)
            continue;
        n = n * (1.0f / length);
        const PxReal distance = n.dot(o - a), along = n.dot(d);
        // A start in front of even one face plane is outside the hull. One behind or on all of
        // them counts as inside and gets distance 0.
        outside = outside || distance > 0;
        if (std::fabs(along) < 1e-12f)
        {
            // Parallel to this face and in front of it, the ray can never get behind the plane,
            // which the whole hull lies behind.
            if (distance > 0)
                return false;
            continue;
        }
        const PxReal crossing = -distance / along;
        if (along < 0)
        {
            if (crossing > enter)
            {
                enter = crossing;
                normal = n;
            }
        }
        else
        {
            leave = std::min(leave, crossing);
        }
        if (enter > leave)
            return false;
    }
    if (!outside)
    {
        hit.t = 0;
        hit.normal = -d;
        return true;
    }
    hit.t = enter;
    hit.normal = normal;
    return enter > 0 && enter <= maxDist;
}

// The exact ray of one geometry; false without a hit.
bool RayGeometry(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, const PxVec3& origin,
                 const PxVec3& dir, PxReal maxDist, PxHitFlags flags, PxRaycastHit& hit)
{
    const PxVec3 o = pose.transformInv(origin), d = pose.q.rotateInv(dir);
    LocalHit local;
    bool found;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: found = RaySphere(o, d, geometry.sphere().radius, maxDist, local); break;
        case PxGeometryType::eBOX: found = RayBox(o, d, geometry.box().halfExtents, maxDist, local); break;
        case PxGeometryType::eCAPSULE:
            found = RayCapsule(o, d, geometry.capsule().radius, geometry.capsule().halfHeight, maxDist, local);
            break;
        case PxGeometryType::eCONVEXMESH: found = RayHull(geometry.convexMesh(), o, d, maxDist, local); break;
        default:
            if (!bulletShape)
                return false;
            return MeshRay(geometry, *bulletShape, pose, origin, dir, maxDist, flags, hit);
    }
    if (!found)
        return false;
    hit.distance = local.t;
    hit.position = origin + dir * local.t;
    hit.normal = local.t == 0 ? -dir : pose.q.rotate(local.normal);
    hit.u = hit.v = 0;
    return true;
}

// Every triangle of a mesh or height field the ray crosses, nearest first: the nearest hit,
// then the nearest a little beyond it, and so on. A line crosses each triangle once, so the walk
// ends within the triangle count; other geometries give their one hit.
void RayGeometryAll(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, const PxVec3& origin,
                    const PxVec3& dir, PxReal maxDist, PxHitFlags flags, Vector<PxRaycastHit>& hits)
{
    if (!IsMeshLike(geometry.getType()) || !bulletShape)
    {
        PxRaycastHit hit;
        if (RayGeometry(geometry, bulletShape, pose, origin, dir, maxDist, flags, hit))
            hits.push_back(hit);
        return;
    }
    PxU32 limit;
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        limit = geometry.triangleMesh().triangleMesh->getNbTriangles();
    }
    else
    {
        const PxHeightField& field = *geometry.heightField().heightField;
        limit = 2 * (field.getNbRows() - 1) * (field.getNbColumns() - 1);
    }
    // Past a hit by a tenth of a millimetre, so that the same triangle is not found again.
    constexpr PxReal kBeyond = 1e-4f;
    PxReal travelled = 0;
    // Each round casts a shorter ray from just past the last hit and adds the way already
    // travelled. With triangles at 2 and 5, the second round starts at 2.0001, finds 2.9999 and
    // reports 5. The count stops the walk even if rounding makes a triangle turn up twice.
    for (PxU32 n = 0; n <= limit && travelled <= maxDist; ++n)
    {
        PxRaycastHit hit;
        if (!MeshRay(geometry, *bulletShape, pose, origin + dir * travelled, dir, maxDist - travelled, flags, hit))
            return;
        hit.distance += travelled;
        hit.position = origin + dir * hit.distance;
        hits.push_back(hit);
        travelled = hit.distance + kBeyond;
    }
}

// geometry0 swept along dir against geometry1 (both convex); distance 0 (or the negative depth
// with eMTD) when they start in overlap.
bool SweepGeometry(const PxVec3& dir, PxReal maxDist, btCollisionShape* swept, const PxTransform& pose0, btCollisionShape* target,
                   const PxTransform& pose1, PxHitFlags flags, PxSweepHit& hit)
{
    // Bullet can only cast a convex shape, so a concave swept shape gives no hit; the target may
    // be either.
    btConvexShape* a = ConvexOf(swept);
    if (!a || !target)
        return false;
    if (btConvexShape* b = ConvexOf(target))
    {
        btGjkEpaSolver2::sResults results;
        // Tested before the cast, because the cast yields a fraction of the path and no depth. The
        // vector (1,0,0) is merely the solver's first search direction. results.distance is
        // negative in overlap, which is what eMTD reports.
        if (btGjkEpaSolver2::Penetration(a, ToBt(pose0), b, ToBt(pose1), btVector3(1, 0, 0), results))
        {
            hit.distance = flags.isSet(PxHitFlag::eMTD) ? results.distance : 0.0f;
            // Bullet gives the penetration normal in the swept shape's own frame.
            hit.normal = flags.isSet(PxHitFlag::eMTD) ? pose0.q.rotate(ToPx(results.normal)).getNormalized() : -dir;
            hit.position = flags.isSet(PxHitFlag::eMTD) ? ToPx(results.witnesses[1]) : pose0.p;
            return true;
        }
    }
    const btTransform from = ToBt(pose0);
    // Both ends have the same rotation, so the shape is moved without turning.
    const btTransform to = ToBt(PxTransform(pose0.p + dir * maxDist, pose0.q));
    btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
    btCollisionObject object;
    object.setCollisionShape(target);
    object.setWorldTransform(ToBt(pose1));
    btCollisionWorld::objectQuerySingle(a, from, to, &object, target, ToBt(pose1), result, 0.0f);
    if (!result.hasHit())
        return false;
    // The fraction is of the whole path: 0.25 with maxDist 8 is a distance of 2.
    hit.distance = result.m_closestHitFraction * maxDist;
    hit.position = ToPx(result.m_hitPointWorld);
    hit.normal = ToPx(result.m_hitNormalWorld).getNormalized();
    return true;
}

// Two convex shapes are settled by their distance; any other pair goes through Bullet's contact
// test. Touching counts as overlap on both paths.
bool OverlapBullet(btCollisionShape* a, const PxTransform& pose0, btCollisionShape* b, const PxTransform& pose1)
{
    btConvexShape* ca = ConvexOf(a);
    btConvexShape* cb = ConvexOf(b);
    if (ca && cb)
    {
        btGjkEpaSolver2::sResults results;
        // The solver gives no distance when the cores themselves intersect, hence true. Otherwise
        // the margins decide: Bullet treats a sphere as a point whose margin is its radius, so two
        // spheres of radius 1 with centres 1.5 apart have a core distance of 1.5, within 1 + 1,
        // and overlap.
        if (!btGjkEpaSolver2::Distance(ca, ToBt(pose0), cb, ToBt(pose1), btVector3(1, 0, 0), results))
            return true;
        // The distance is between the shapes' cores; their margins make up the rest.
        return results.distance <= ca->getMargin() + cb->getMargin();
    }
    if (!a || !b)
        return false;
    // A convex against a mesh or height field: the contact test of the two.
    struct Result final : btCollisionWorld::ContactResultCallback
    {
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                                 int) override
        {
            // Bullet also reports points of shapes that are merely close, with a positive
            // distance; those must not count.
            if (point.getDistance() <= 0)
                overlapping = true;
            return 0;
        }
        bool overlapping = false;
    } result;
    btCollisionObject objectA, objectB;
    objectA.setCollisionShape(a);
    objectA.setWorldTransform(ToBt(pose0));
    objectB.setCollisionShape(b);
    objectB.setWorldTransform(ToBt(pose1));
    // One pair needs one manifold and a few algorithms, not the default pools of 4,096 each
    // (milliseconds a call to allocate and link).
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = 4;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = 16;
    // Each of these objects keeps pointers to the ones declared before it, and C++ destroys them
    // in reverse, so the world goes first and the configuration with its pools last. Keep this
    // order.
    btDefaultCollisionConfiguration configuration(pools);
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    world.contactPairTest(&objectA, &objectB, result);
    return result.overlapping;
}

PxBounds3 GeometryBounds(const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose, float inflation)
{
    PxVec3 extents;
    PxVec3 centre = pose.p;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: extents = PxVec3(geometry.sphere().radius); break;
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = geometry.box().halfExtents;
            // The farthest corner along a world axis is the sum of the three half axes' absolute
            // parts. A cube of half size 1 turned 45° about Z reaches 0.707 + 0.707 = 1.414 along
            // X and Y, and 1 along Z.
            const PxVec3 x = Abs(pose.q.rotate(PxVec3(h.x, 0, 0))), y = Abs(pose.q.rotate(PxVec3(0, h.y, 0))),
                         z = Abs(pose.q.rotate(PxVec3(0, 0, h.z)));
            extents = x + y + z;
            break;
        }
        case PxGeometryType::eCAPSULE:
            extents = Abs(pose.q.rotate(PxVec3(geometry.capsule().halfHeight, 0, 0))) + PxVec3(geometry.capsule().radius);
            break;
        default:
        {
            // With nothing to measure, the bounds shrink to the point of the pose.
            if (!bulletShape)
                return {pose.p, pose.p};
            btVector3 minimum, maximum;
            bulletShape->getAabb(ToBt(pose * BulletOffset(geometry)), minimum, maximum);
            centre = ToPx((minimum + maximum) * 0.5f);
            extents = ToPx((maximum - minimum) * 0.5f);
            break;
        }
    }
    // Only the extents are scaled, so the centre stays put: an extent of 2 with inflation 1.01
    // becomes 2.02.
    extents = extents * inflation;
    return {centre - extents, centre + extents};
}

// Finds the closest point in the geometry's frame, then measures to it in the world. The result is
// squared: for a sphere of radius 2 and a point 5 from its centre, the closest point is p * 0.4, 3
// away, and 9 is returned. Negative means no answer, in which case closest is not written.
PxReal PointDistanceGeometry(const PxVec3& point, const PxGeometryHolder& geometry, btCollisionShape* bulletShape, const PxTransform& pose,
                             PxVec3* closest)
{
    const PxVec3 p = pose.transformInv(point);
    PxVec3 local;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE:
        {
            const PxReal r = geometry.sphere().radius, length = p.magnitude();
            // A point inside is its own closest point. This also keeps a point at the very centre,
            // with length 0, out of the division.
            local = length <= r ? p : p * (r / length);
            break;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = geometry.box().halfExtents;
            local = PxVec3(std::max(-h.x, std::min(h.x, p.x)), std::max(-h.y, std::min(h.y, p.y)), std::max(-h.z, std::min(h.z, p.z)));
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxReal r = geometry.capsule().radius, hh = geometry.capsule().halfHeight;
            // The nearest point of the capsule's inner segment; from there on the capsule behaves
            // like a sphere around that point.
            const PxVec3 axis(std::max(-hh, std::min(hh, p.x)), 0, 0);
            const PxVec3 offset = p - axis;
            const PxReal length = offset.magnitude();
            local = length <= r ? p : axis + offset * (r / length);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            btConvexShape* convex = ConvexOf(bulletShape);
            if (!convex)
                return -1.0f;
            btSphereShape dot(0.0f);
            btGjkEpaSolver2::sResults results;
            // The sphere of radius 0 stands for the point. The solver gives no distance when the
            // point lies within the hull, so the point itself is the answer.
            if (!btGjkEpaSolver2::Distance(&dot, ToBt(PxTransform(point)), convex, ToBt(pose), btVector3(1, 0, 0), results))
            {
                if (closest)
                    *closest = point;
                return 0.0f;
            }
            if (closest)
                *closest = ToPx(results.witnesses[1]);
            return results.distance * results.distance;
        }
        default: return -1.0f;
    }
    const PxVec3 world = pose.transform(local);
    if (closest)
        *closest = world;
    return (world - point).magnitudeSquared();
}

} // namespace engine

using namespace engine;

// ---- Geometry queries -----------------------------------------------------------------------

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
                               PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit)
{
    // Bad input is refused before any Bullet shape exists, so the early returns have nothing to
    // destroy.
    if (!origin.isFinite() || !unitDir.isFinite() || !pose.isValid() || std::isnan(maxDist) || maxDist < 0 || !PxGeometryIsValid(geometry))
    {
        PX_INVALID_PARAMETER("PxGeometryQuery::raycast: invalid input");
        return 0;
    }
    if (maxHits == 0 || !rayHits)
        return 0;
    btCollisionShape* shape = CreateBulletShape(geometry);
    Vector<PxRaycastHit> hits;
    // An infinite maxDist passes the checks above; the cap keeps the ray's end point finite.
    const PxReal length = std::min(maxDist, 1e30f);
    if (maxHits > 1 && !anyHit && hitFlags.isSet(PxHitFlag::eMESH_MULTIPLE))
    {
        RayGeometryAll(PxGeometryHolder(geometry), shape, pose, origin, unitDir, length, hitFlags, hits);
    }
    else
    {
        PxRaycastHit hit;
        if (RayGeometry(PxGeometryHolder(geometry), shape, pose, origin, unitDir, length, hitFlags, hit))
            hits.push_back(hit);
    }
    DestroyBulletShape(shape);
    // The list runs from nearest to farthest, so cutting it at maxHits drops the farthest hits.
    const PxU32 count = std::min(maxHits, static_cast<PxU32>(hits.size()));
    for (PxU32 i = 0; i < count; ++i)
    {
        rayHits[i] = hits[i];
        // Only the bits for position, normal, distance and UV say what a hit contains; the bits
        // that steer the query are removed. eDEFAULT with eMESH_BOTH_SIDES is 0x87 and becomes
        // 0x7.
        rayHits[i].flags = PxHitFlags(static_cast<PxU16>(static_cast<PxU16>(hitFlags) & 0xF));
    }
    return count;
}

bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geometry0, const PxTransform& pose0,
                            const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit, PxHitFlags hitFlags, PxReal)
{
    if (!unitDir.isFinite() || !pose0.isValid() || !pose1.isValid() || std::isnan(maxDist) || maxDist < 0 ||
        !PxGeometryIsValid(geometry0) || !PxGeometryIsValid(geometry1))
    {
        PX_INVALID_PARAMETER("PxGeometryQuery::sweep: invalid input");
        return false;
    }
    btCollisionShape* a = CreateBulletShape(geometry0);
    btCollisionShape* b = CreateBulletShape(geometry1);
    const bool found = SweepGeometry(unitDir, std::min(maxDist, 1e30f), a, pose0, b, pose1 * BulletOffset(PxGeometryHolder(geometry1)),
                                     hitFlags, sweepHit);
    DestroyBulletShape(a);
    DestroyBulletShape(b);
    if (found)
        sweepHit.flags = PxHitFlags(static_cast<PxU16>(static_cast<PxU16>(hitFlags) & 0x7));
    return found;
}

bool PxGeometryQuery::overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1)
{
    if (!pose0.isValid() || !pose1.isValid() || !PxGeometryIsValid(geometry0) || !PxGeometryIsValid(geometry1))
    {
        PX_INVALID_PARAMETER("PxGeometryQuery::overlap: invalid input");
        return false;
    }
    btCollisionShape* a = CreateBulletShape(geometry0);
    btCollisionShape* b = CreateBulletShape(geometry1);
    const bool result =
        OverlapBullet(a, pose0 * BulletOffset(PxGeometryHolder(geometry0)), b, pose1 * BulletOffset(PxGeometryHolder(geometry1)));
    DestroyBulletShape(a);
    DestroyBulletShape(b);
    return result;
}

PxReal PxGeometryQuery::pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose, PxVec3* closestPoint)
{
    if (!point.isFinite() || !pose.isValid() || !PxGeometryIsValid(geometry))
    {
        PX_INVALID_PARAMETER("PxGeometryQuery::pointDistance: invalid input");
        return -1.0f;
    }
    // Only a hull needs Bullet's solver; the other supported geometries are solved by formula, and
    // the shape stays null for them.
    btCollisionShape* shape = geometry.getType() == PxGeometryType::eCONVEXMESH ? CreateBulletShape(geometry) : nullptr;
    const PxReal result = PointDistanceGeometry(point, PxGeometryHolder(geometry), shape, pose, closestPoint);
    DestroyBulletShape(shape);
    return result;
}

bool PxGeometryQuery::computePenetration(PxVec3& direction, PxF32& depth, const PxGeometry& geometry0, const PxTransform& pose0,
                                         const PxGeometry& geometry1, const PxTransform& pose1)
{
    if (!pose0.isValid() || !pose1.isValid() || !PxGeometryIsValid(geometry0) || !PxGeometryIsValid(geometry1))
    {
        PX_INVALID_PARAMETER("PxGeometryQuery::computePenetration: invalid input");
        return false;
    }
    btCollisionShape* a = CreateBulletShape(geometry0);
    btCollisionShape* b = CreateBulletShape(geometry1);
    bool overlapping = false;
    // Only pairs of convex shapes are answered; with a mesh or height field the result is false
    // and direction and depth keep their old values.
    if (ConvexOf(a) && ConvexOf(b))
    {
        btGjkEpaSolver2::sResults results;
        if (btGjkEpaSolver2::Penetration(ConvexOf(a), ToBt(pose0), ConvexOf(b), ToBt(pose1), btVector3(1, 0, 0), results))
        {
            // Bullet's normal points from the second shape to the first (the way the first
            // leaves), in the first shape's own frame.
            direction = pose0.q.rotate(ToPx(results.normal)).getNormalized();
            // Bullet's distance is negative in overlap: -0.25 means a depth of 0.25. Shapes that
            // touch with depth 0 don't count as overlapping, even though the outputs have been
            // written.
            depth = -results.distance;
            overlapping = depth > 0;
        }
    }
    DestroyBulletShape(a);
    DestroyBulletShape(b);
    return overlapping;
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation)
{
    if (!pose.isValid() || !PxGeometryIsValid(geometry) || !std::isfinite(inflation))
    {
        PX_INVALID_PARAMETER("PxGeometryQuery::getWorldBounds: invalid input");
        return {pose.p, pose.p};
    }
    // Relies on the order of the type enum: from eCONVEXMESH on, GeometryBounds needs the Bullet
    // shape's box, while the types before it are worked out from their dimensions.
    btCollisionShape* shape = geometry.getType() >= PxGeometryType::eCONVEXMESH ? CreateBulletShape(geometry) : nullptr;
    const PxBounds3 bounds = GeometryBounds(PxGeometryHolder(geometry), shape, pose, inflation);
    DestroyBulletShape(shape);
    return bounds;
}

} // namespace physx
