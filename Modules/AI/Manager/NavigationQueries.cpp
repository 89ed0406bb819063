// The navigation manager's script and agent queries on the shared query object: the raycast
// along the surface, the nearest wall edge, the nearest point within a distance, the polygon
// path between two points and its corners, and the crowd-wide settings scripts set.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Crowd/CrowdSimulation.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshPath.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
namespace
{
// Positions given by callers are first tied to a polygon by LocateNearestPolygon, and a zero
// reference from it ends the query. The three hit queries then report through one NavMeshQueryHit,
// blanked by Failure when they find nothing, while the path query fills a NavMeshPath that
// CalculatePathCorners later turns into points. The searches run on the single m_Query object, and
// a path search must be begun, stepped, ended and copied in that order. The two setters keep their
// value in the manager and pass it on to the crowd if there is one.
constexpr int kPathSearchIterations = 65535;
// Corner scratch kept on the stack up to these capacities.
constexpr int kStackCornerRefs = 249;
// Flags take one byte each, so their stack buffer can cover a far larger capacity than the one for
// references.
constexpr int kStackCornerFlags = 1999;

// Overwrites every field, so nothing from an earlier query survives in a reused hit. The constant
// false lets callers fill the hit and leave in one statement.
bool Failure(NavMeshQueryHit& hit)
{
    const float inf = std::numeric_limits<float>::infinity();
    hit.position = Vector3f(inf, inf, inf);
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = inf;
    hit.mask = 0;
    hit.hit = 0;
    return false;
}

bool IsFiniteQueryPoint(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

// False has two meanings here: the query failed and the position is infinite, or the ray reached
// the target unobstructed and the hit holds the end point.
bool NavigationManager::Raycast(NavMeshQueryHit& hit, const Vector3f& source, const Vector3f& target, const PathFilter& filter)
{
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    // A non-finite point would give the tile search a box without bounds.
    if (m_Query == nullptr || !IsFiniteQueryPoint(source) || !IsFiniteQueryPoint(target))
        return Failure(hit);
    PolygonRef start = 0;
    Vector3f startPoint;
    m_Query->LocateNearestPolygon(source, extents, filter, &start, &startPoint);
    if (start == 0)
        return Failure(hit);
    RaycastResult result{};
    if (NavMeshStatusFailed(m_Query->SurfaceRaycast(start, startPoint, target, filter, result, nullptr, nullptr, 0)))
        return Failure(hit);
    // Blends from the snapped start, not from the source. With x running from 0 to 8 and t = 0.25,
    // the walk stops at x = 2 and counts as a hit; t = 1 gives the target itself and no hit.
    const Vector3f walked = startPoint * (1.0f - result.t) + target * result.t;
    Vector3f point = walked;
    // The blend is a straight line in space and can leave the surface between its ends, so the
    // point is put back using the last polygon reached.
    m_Query->SnapToSurface(point, result.lastRef, walked);
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(point);
    hit.position = point;
    hit.normal = result.normal;
    // Measured from the caller's source after the height adjustment, so it includes the offset
    // between the source and the snapped start.
    hit.distance = Magnitude(point - source);
    // A zero reference names no polygon, so its flags are not looked up.
    hit.mask = result.nextRef != 0 ? m_NavMesh->GetRefFlags(result.nextRef) : 0;
    hit.hit = result.t < 1.0f ? 1 : 0;
    return hit.hit != 0;
}

bool NavigationManager::FindClosestEdge(NavMeshQueryHit& hit, const Vector3f& source, const PathFilter& filter)
{
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    if (m_Query == nullptr || !IsFiniteQueryPoint(source))
        return Failure(hit);
    PolygonRef start = 0;
    Vector3f startPoint;
    m_Query->LocateNearestPolygon(source, extents, filter, &start, &startPoint);
    if (start == 0)
        return Failure(hit);
    float distance = 0.0f;
    Vector3f position, normal;
    uint32_t mask = 0;
    // The search gets only the snapped start, so the distance leaves out how far the source was
    // from the surface.
    if (NavMeshStatusFailed(m_Query->NearestWall(start, startPoint, filter, distance, position, normal, &mask)))
        return Failure(hit);
    hit.position = position;
    hit.normal = normal;
    hit.distance = distance;
    hit.mask = mask;
    hit.hit = 1;
    return true;
}

bool NavigationManager::SamplePosition(NavMeshQueryHit& hit, const Vector3f& source, const PathFilter& filter, float maxDistance)
{
    // The box is a cube of the distance: a NaN, negative or infinite one searches nothing sound.
    if (m_Query == nullptr || !IsFiniteQueryPoint(source) || !std::isfinite(maxDistance) || maxDistance < 0.0f)
        return Failure(hit);
    PolygonRef ref = 0;
    Vector3f nearest;
    m_Query->LocateNearestPolygon(source, Vector3f(maxDistance, maxDistance, maxDistance), filter, &ref, &nearest);
    if (ref == 0)
        return Failure(hit);
    const float distance = Magnitude(nearest - source);
    // The search box reaches further at its corners than the distance allows: with maxDistance 1,
    // a point offset by (1, 0, 1) lies inside the box but about 1.41 away, and is rejected here.
    if (distance > maxDistance)
        return Failure(hit);
    // Height is applied after the distance test, so the reported distance belongs to the point
    // before this adjustment.
    if (m_HeightQuery != nullptr)
        m_HeightQuery->GetHeight(nearest);
    hit.position = nearest;
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = distance;
    hit.mask = m_NavMesh->GetRefFlags(ref);
    hit.hit = 1;
    return true;
}

// Returns the number of polygons, or 0 on failure. If an end point cannot be located the path is
// left untouched, old contents included; once a search has been tried, its stamp, end points and
// status are rewritten.
int32_t NavigationManager::CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const PathFilter& filter)
{
    if (m_Query == nullptr || !IsFiniteQueryPoint(source) || !IsFiniteQueryPoint(target))
        return 0;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    PolygonRef end = 0, start = 0;
    Vector3f endPoint, startPoint;
    m_Query->LocateNearestPolygon(target, extents, filter, &end, &endPoint);
    if (end == 0)
        return 0;
    m_Query->LocateNearestPolygon(source, extents, filter, &start, &startPoint);
    if (start == 0)
        return 0;

    int n = 0;
    NavMeshStatus status = m_Query->BeginPathSearch(start, end, startPoint, endPoint, filter);
    if (!NavMeshStatusFailed(status))
        status = m_Query->StepPathSearch(kPathSearchIterations, nullptr);
    dynamic_array<PolygonRef>& polygons = path.GetPolygons();
    if (!NavMeshStatusFailed(status))
    {
        // Ending the search yields the polygon count, which sizes the array before the references
        // are copied into it.
        status = m_Query->EndPathSearch(n);
        path.ReservePolygons(n);
        if (!NavMeshStatusFailed(status) && n > 0)
        {
            polygons.resize_uninitialized(size_t(n));
            int copied = 0;
            m_Query->CopySearchPath(polygons.data(), copied, n);
        }
    }
    path.stamp = m_NavMesh->GetChangeCounter();
    // If beginning or stepping the search failed, n is still 0 and this drops the polygons of an
    // earlier path.
    polygons.resize_uninitialized(size_t(n));
    path.startPosition = startPoint;
    path.endPosition = endPoint;
    if (NavMeshStatusFailed(status) || n == 0)
    {
        path.status = kNavMeshPathInvalid;
        return 0;
    }
    // The search stopped short of the target's polygon, so the end position is moved to the point
    // of the last reached polygon nearest the target. Otherwise the path would claim to end where
    // its polygons do not lead.
    if ((status & kNavMeshPartial) != 0)
    {
        Vector3f closest;
        if (NavMeshStatusFailed(m_Query->NearestPointOnRef(polygons[size_t(n - 1)], endPoint, closest)))
        {
            path.status = kNavMeshPathInvalid;
            return 0;
        }
        path.status = kNavMeshPathPartial;
        path.endPosition = closest;
        return n;
    }
    path.status = kNavMeshPathComplete;
    return n;
}

int32_t NavigationManager::CalculatePathCorners(Vector3f* corners, int32_t capacity, const NavMeshPath& path) const
{
    if (m_Query == nullptr || corners == nullptr || capacity < 2 || path.GetPolygons().empty())
        return 0;
    PolygonRef stackRefs[kStackCornerRefs];
    uint8_t stackFlags[kStackCornerFlags];
    PolygonRef* refs = stackRefs;
    uint8_t* flags = stackFlags;
    // The two buffers switch to the heap independently: a capacity of 300 allocates the references
    // but keeps the flags on the stack, while 2500 allocates both.
    if (capacity > kStackCornerRefs)
        refs = static_cast<PolygonRef*>(MORIX_MALLOC(kMemTempAlloc, sizeof(PolygonRef) * size_t(capacity)));
    if (capacity > kStackCornerFlags)
        flags = static_cast<uint8_t*>(MORIX_MALLOC(kMemTempAlloc, size_t(capacity)));
    int count = 0;
    // A failed allocation skips the computation and leaves count at 0, and a failed computation
    // resets it, so a partly written corner array is never reported as usable.
    if (refs != nullptr && flags != nullptr &&
        NavMeshStatusFailed(m_Query->ComputeCorners(path.startPosition, path.endPosition, path.GetPolygons().data(),
                                                    int(path.GetPolygons().size()), corners, flags, refs, count, capacity)))
        count = 0;
    // Comparing with the stack array tells whether this buffer was allocated; a stack buffer must
    // not reach the allocator.
    if (refs != stackRefs && refs != nullptr)
        MORIX_FREE(kMemTempAlloc, refs);
    if (flags != stackFlags && flags != nullptr)
        MORIX_FREE(kMemTempAlloc, flags);
    return count;
}

void NavigationManager::SetAvoidancePredictionTime(float seconds)
{
    // max(t, 0) with a NaN becoming 0.
    m_AvoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->avoidancePredictionTime = m_AvoidancePredictionTime;
}

void NavigationManager::SetPathfindingIterationsPerFrame(int32_t count)
{
    // Negative counts become 0, so -5 is stored as 0.
    m_PathfindingIterationsPerFrame = std::max(count, 0);
    if (m_Crowd != nullptr)
        m_Crowd->pathfindingIterationsPerFrame = m_PathfindingIterationsPerFrame;
}
} // namespace morix
