// The corners of a corridor: a funnel on XZ in the frame of the apex's tile, with the points where
// straight runs enter and leave off-mesh links.
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

#include "Foundation/Math/Matrix4x4.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// Bits of cornerFlags. ComputeCorners assigns the start and end values whole, so an end reached on
// an off-mesh link carries kCornerEnd without the link bit.
enum CornerFlags : uint8_t
{
    kCornerStart = 1,
    kCornerEnd = 2,
    kCornerOffMeshLink = 4,
};

// Positive when v lies counterclockwise of u, with x to the right and z up: u = (1, 0, 0) and v =
// (0, 0, 1) give 1. The sign decides the turn tests of the funnel; y plays no part.
float Cross2D(const Vector3f& u, const Vector3f& v) { return u.x * v.z - u.z * v.x; }

// An off-mesh link has no tile: its points are world points already.
Vector3f IntoFrame(const NavMeshTile* tile, const Vector3f& world)
{
    if (tile == nullptr || tile->hasTransform == 0)
        return world;
    Matrix4x4f inverse;
    inverse.SetTRInverse(tile->position, tile->rotation);
    return inverse.MultiplyPoint3(world);
}

Vector3f OutOfFrame(const NavMeshTile* tile, const Vector3f& local)
{
    if (tile == nullptr || tile->hasTransform == 0)
        return local;
    Matrix4x4f transform;
    transform.SetTR(tile->position, tile->rotation);
    return transform.MultiplyPoint3(local);
}
} // namespace

// Needs n < maxCorners on entry. Returns the new corner count; a result equal to maxCorners tells
// the caller to stop, since crossings may have taken the last slot before the point itself was
// stored.
int NavMeshPathQuery::AppendLinkCrossings(int fromIndex, int toIndex, const PolygonRef* path, int n, const Vector3f& point,
                                          Vector3f* corners, uint8_t* cornerFlags, PolygonRef* cornerRefs, int maxCorners) const
{
    // Every portal between path[from] and path[to] is crossed on the way, the last one included:
    // the exit of a link into path[to] is a crossing too.
    for (int k = fromIndex + 1; k <= toIndex; ++k)
    {
        // Equal kinds on both sides mean that no link is entered or left here, so the portal adds
        // no corner.
        if (IsOffMeshLinkRef(path[k]) == IsOffMeshLinkRef(path[k - 1]))
            continue;
        Vector3f left(0, 0, 0), right(0, 0, 0);
        GetSharedEdge(path[k - 1], path[k], left, right);
        // The closest point of the edge to the run from the last corner to the new point.
        const Vector3f a = n > 0 ? corners[n - 1] : point;
        // Solves for s, the place along left..right nearest the line through a and point. With
        // left (0, 0, 0), right (2, 0, 0), a (1, 0, -1) and point (1, 0, 3), the denominator is 64
        // and s = 32 / 64 = 0.5, so the crossing is (1, 0, 0).
        const Vector3f d1 = right - left, d2 = point - a, r = left - a;
        const float a1 = Dot(d1, d1), b1 = Dot(d1, d2), c1 = Dot(d2, d2), e1 = Dot(d1, r), f1 = Dot(d2, r);
        const float denominator = a1 * c1 - b1 * b1;
        Vector3f crossing;
        if (denominator != 0.0f)
        {
            float s = (b1 * f1 - c1 * e1) / denominator;
            // The line may pass beside the edge; the clamp keeps the crossing between its ends.
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            crossing = left * (1.0f - s) + right * s;
        }
        else
        {
            // Parallel directions, or an edge or run of no length, leave s undefined, so the
            // middle of the edge is taken.
            crossing = (left + right) * 0.5f;
        }
        corners[n] = crossing;
        cornerRefs[n] = path[k];
        cornerFlags[n] = IsOffMeshLinkRef(path[k]) ? kCornerOffMeshLink : 0;
        ++n;
        if (n == maxCorners)
            return n;
    }
    corners[n] = point;
    cornerRefs[n] = path[toIndex];
    cornerFlags[n] = IsOffMeshLinkRef(path[toIndex]) ? kCornerOffMeshLink : 0;
    return n + 1;
}

NavMeshStatus NavMeshPathQuery::ComputeCorners(const Vector3f& startPos, const Vector3f& endPos, const PolygonRef* path, int pathSize,
                                               Vector3f* corners, uint8_t* cornerFlags, PolygonRef* cornerRefs, int& count,
                                               int maxCorners) const
{
    // Fewer than two corners cannot hold a start and an end: refused before anything is written.
    if (maxCorners < 2 || pathSize < 1 || path == nullptr || m_Mesh == nullptr)
    {
        count = 0;
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    }
    if (path[0] == 0 || !m_Mesh->IsLiveRef(path[0]))
    {
        count = 0;
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    }
    corners[0] = startPos;
    cornerRefs[0] = path[0];
    cornerFlags[0] = kCornerStart;
    int n = 1;
    int apexIndex = 0;
    if (pathSize > 1)
    {
        Vector3f apex = IntoFrame(m_Mesh->TileOfRef(path[0]), startPos);
        Vector3f sideP(0, 0, 0), sideQ(0, 0, 0);
        int indexP = -1, indexQ = -1;
        int i = 1;
        while (i <= pathSize)
        {
            const NavMeshTile* tile = m_Mesh->TileOfRef(path[apexIndex]);
            Vector3f portalP, portalQ;
            if (i == pathSize)
            {
                // The end counts as a portal of zero width, so the last round tests whether it can
                // be seen from the apex between the two sides.
                portalP = portalQ = endPos;
            }
            else if (NavMeshStatusFailed(GetSharedEdge(path[i - 1], path[i], portalP, portalQ)))
            {
                return kNavMeshStatusFailure | kNavMeshBadArgument;
            }
            Vector3f p = IntoFrame(tile, portalP) - apex;
            Vector3f q = IntoFrame(tile, portalQ) - apex;
            // After the swap p is the counterclockwise side, whichever order GetSharedEdge used;
            // the tests below rely on it.
            if (Cross2D(q, p) < 0.0f)
                std::swap(p, q);
            Vector3f corner;
            int cornerIndex;
            // The sides start as zero vectors, whose cross products are 0, so no corner is taken
            // before both indices are set. Example from apex (0, 0, 0): the first portal sets
            // sideP (-1, 0, 2) and sideQ (1, 0, 2); the next has p (3, 0, 3) and q (4, 0, 3), so
            // Cross2D(p, sideQ) = 3 and sideQ becomes the corner.
            if (Cross2D(q, sideP) < 0.0f)
            {
                corner = apex + sideP;
                cornerIndex = indexP;
            }
            else if (Cross2D(p, sideQ) > 0.0f)
            {
                corner = apex + sideQ;
                cornerIndex = indexQ;
            }
            else
            {
                // A side moves inwards or stays: a portal point that would widen the funnel leaves
                // the side and its index alone.
                if (Cross2D(p, sideP) >= 0.0f)
                {
                    sideP = p;
                    indexP = i;
                }
                if (Cross2D(q, sideQ) <= 0.0f)
                {
                    sideQ = q;
                    indexQ = i;
                }
                ++i;
                continue;
            }
            const Vector3f world = OutOfFrame(tile, corner);
            n = AppendLinkCrossings(apexIndex, cornerIndex, path, n, world, corners, cornerFlags, cornerRefs, maxCorners);
            if (n == maxCorners)
            {
                count = n;
                return kNavMeshStatusSuccess | kNavMeshBufferFull;
            }
            apex = IntoFrame(tile, world);
            apexIndex = cornerIndex;
            sideP = sideQ = Vector3f(0, 0, 0);
            indexP = indexQ = -1;
            // Portals past the corner were judged from the old apex, so the scan goes back to the
            // one right after the corner.
            i = cornerIndex + 1;
        }
    }
    // A corner that already sits on the end is dropped, or the end would appear twice.
    if (n >= 1 && corners[n - 1] == endPos)
        --n;
    n = AppendLinkCrossings(apexIndex, pathSize - 1, path, n, endPos, corners, cornerFlags, cornerRefs, maxCorners);
    if (n == maxCorners)
    {
        count = maxCorners;
        return kNavMeshStatusSuccess | kNavMeshBufferFull;
    }
    cornerFlags[n - 1] = kCornerEnd;
    count = n;
    return kNavMeshStatusSuccess;
}
} // namespace morix
