/*
 * Keeps an agent's polygon path joined to the agent as it moves, and reads the next corners from
 * it. SetPath installs a found path; MovePosition then slides the position along the surface and
 * repairs the path start with the polygons crossed, while the two optimizers replace the start
 * with a shorter one. All these repairs look for a polygon shared by the path and a new list, then
 * go through Splice. The first path entry must stay the polygon under m_Position, because the
 * surface queries start from it.
 */
#include "Modules/AI/Crowd/AgentCorridor.h"

#include <cstring>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
namespace
{
// Squared, so corners within 0.01 units horizontally count as reached.
constexpr float kCornerPruneDistanceSq = 0.0001f;
constexpr float kVisibilityMinHit = 0.99f;

float HorizontalDistanceSq(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
} // namespace

int PruneAgentCorners(Vector3f* positions, uint8_t* flags, PolygonRef* polygons, int count, const Vector3f& position)
{
    // Corners the agent already stands on are passed, except the start of a link.
    int first = 0;
    while (first < count && (flags[first] & kAgentCornerOffMeshLink) == 0 &&
           HorizontalDistanceSq(positions[first], position) <= kCornerPruneDistanceSq)
        ++first;
    int kept = count - first;
    if (first > 0)
        for (int i = 0; i < kept; ++i)
        {
            // Copying forward in place works because the source index is always ahead of the
            // destination: with first = 1 of 3 corners, entries 1 and 2 move to 0 and 1.
            positions[i] = positions[first + i];
            flags[i] = flags[first + i];
            polygons[i] = polygons[first + i];
        }
    // Nothing past a link's start is walkable before the link is crossed.
    for (int i = 0; i < kept; ++i)
        if ((flags[i] & kAgentCornerOffMeshLink) != 0)
            return i + 1;
    return kept;
}

uint32_t AgentCorridor::CurrentMeshVersion() const { return m_Mesh != nullptr ? m_Mesh->GetChangeCounter() : 0u; }

void AgentCorridor::Reset(PolygonRef ref, const Vector3f& point)
{
    m_Path.resize_uninitialized(1);
    // The size test keeps the write off an array that the resize did not bring to one entry.
    if (m_Path.size() == 1)
        m_Path[0] = ref;
    if (ref != 0)
    {
        m_Position = point;
        m_Target = point;
        m_PathFlags = kPathValid;
    }
    else
        m_PathFlags = 0;
    m_MeshVersion = CurrentMeshVersion();
}

void AgentCorridor::Invalidate()
{
    // Validity and staleness are separate: this clears the flags but takes the current mesh
    // version. Position and target stay as they were.
    m_Path.resize_uninitialized(1);
    if (m_Path.size() == 1)
        m_Path[0] = 0;
    m_PathFlags = 0;
    m_MeshVersion = CurrentMeshVersion();
}

void AgentCorridor::SnapToTarget()
{
    if (m_Path.empty())
        return;
    m_Position = m_Target;
    // The last polygon must reach the front before the shrink discards it.
    m_Path[0] = m_Path.back();
    m_Path.resize_uninitialized(1);
}

NavMeshStatus AgentCorridor::SetPath(const Vector3f& target, const NavMeshPathQuery& query, const PolygonRef* polygons, int count,
                                     bool partial)
{
    if (polygons == nullptr || count < 1)
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    // Spare room beyond the rounded count, so that the start repairs seldom reallocate.
    const size_t reserve = ((size_t(count) + 15u) & ~size_t(15u)) + 16u;
    // The reserve is the count rounded up to a multiple of 16, plus 16: 20 polygons ask for 48. On
    // failure the flags and target have not been touched yet.
    if (!m_Path.reserve(reserve))
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    m_Path.resize_uninitialized(size_t(count));
    std::memcpy(m_Path.data(), polygons, size_t(count) * sizeof(PolygonRef));
    m_Target = target;
    // The stored mesh version is not changed here; SetMeshVersion sets it separately.
    m_PathFlags = uint8_t(kPathValid | (partial ? kPathPartial : 0));
    Vector3f placed;
    // The raw target stands if this placement fails. The new path is installed by then, so a
    // failure status from here does not mean that the old path survived.
    const NavMeshStatus status = query.SnapToSurface(placed, m_Path.back(), target);
    if (NavMeshStatusSucceeded(status))
        m_Target = placed;
    return status;
}

NavMeshStatus AgentCorridor::FindCorners(Vector3f* positions, uint8_t* flags, PolygonRef* polygons, int& count, int maximum,
                                         const NavMeshPathQuery& query) const
{
    count = 0;
    if (m_Path.empty() || maximum < 1)
        return kNavMeshStatusSuccess;
    int found = 0;
    const NavMeshStatus status =
        query.ComputeCorners(m_Position, m_Target, m_Path.data(), int(m_Path.size()), positions, flags, polygons, found, maximum);
    // A failed query also reports success, with count 0, so the count tells whether there are
    // corners.
    if (NavMeshStatusFailed(status) || found <= 0)
        return kNavMeshStatusSuccess;
    // A straight path whose end exactly fills the buffer leaves the end unflagged; it is still
    // the end, and arrival and the remaining distance depend on knowing it.
    if ((status & kNavMeshBufferFull) != 0 && found == maximum && positions[found - 1] == m_Target &&
        polygons[found - 1] == m_Path.back() && (flags[found - 1] & kAgentCornerOffMeshLink) == 0)
        flags[found - 1] = kAgentCornerEnd;
    // Runs after the end is flagged, since it compacts the arrays. It can drop the end corner too,
    // so count is 0 when the agent already stands on its target.
    const int kept = PruneAgentCorners(positions, flags, polygons, found, m_Position);
    count = kept;
    return kNavMeshStatusSuccess | (status & kNavMeshPartial);
}

void AgentCorridor::MovePosition(const Vector3f& point, NavMeshPathQuery& query, const PathFilter& filter)
{
    // Compares x and z only, so a change of height alone moves nothing.
    if (m_Path.empty() || HorizontalDistanceSq(m_Position, point) == 0.0f)
        return;
    PolygonRef visited[kMoveVisitedPolygons];
    int visitedCount = 0;
    Vector3f result;
    if (NavMeshStatusFailed(
            query.SlideAlongSurface(m_Path[0], m_Position, point, filter, result, visited, visitedCount, kMoveVisitedPolygons)))
        return;
    // The repair must come before the height placement: it makes m_Path[0] the polygon where the
    // slide ended, and the snap reads the height from that polygon.
    MergeStartMoved(visited, visitedCount);
    Vector3f placed;
    if (NavMeshStatusSucceeded(query.SnapToSurface(placed, m_Path[0], result)))
        result.y = placed.y;
    m_Position = result;
}

void AgentCorridor::OptimizePathVisibility(const Vector3f& point, const NavMeshPathQuery& query, const PathFilter& filter)
{
    if (m_Path.empty())
        return;
    PolygonRef visited[kVisibilityVisitedPolygons];
    int visitedCount = 0;
    RaycastResult hit{};
    if (NavMeshStatusFailed(
            query.SurfaceRaycast(m_Path[0], m_Position, point, filter, hit, visited, &visitedCount, kVisibilityVisitedPolygons)))
        return;
    // A ray stopped earlier has not shown a straight way to the point, and one that stays in its
    // first polygon offers nothing to shorten.
    if (visitedCount > 1 && hit.t > kVisibilityMinHit)
        MergeStartShortcut(visited, visitedCount);
}

bool AgentCorridor::OptimizePathTopology(NavMeshPathQuery& query, const PathFilter& filter)
{
    // With fewer than three polygons there is nothing between start and end to replace.
    if (m_Path.size() < 3)
        return false;
    NavMeshStatus status = query.BeginPathSearch(m_Path[0], m_Path.back(), m_Position, m_Target, filter);
    if (NavMeshStatusFailed(status))
        return false;
    // The search gets a small fixed budget and need not reach the target. Ending it against the
    // current path aims for a result that meets that path, which the merge below depends on.
    status = query.StepPathSearch(kTopologyIterations, nullptr);
    if (NavMeshStatusFailed(status))
        return false;
    int length = 0;
    if (NavMeshStatusFailed(query.EndPathSearchFromExisting(length, m_Path.data(), int(m_Path.size()))))
        return false;
    PolygonRef result[kTopologyPolygons];
    int count = 0;
    if (NavMeshStatusFailed(query.CopySearchPath(result, count, kTopologyPolygons)) || count <= 0)
        return false;
    return MergeStartShortcut(result, count);
}

bool AgentCorridor::Splice(const PolygonRef* head, int headCount, bool reversed, int from)
{
    const int tail = int(m_Path.size()) - from;
    // For a path of 5 with from = 3 and headCount = 4, tail is 2 and length is 6.
    const int length = headCount + tail;
    // The new head may be longer than the part it replaces: grow to the exact length first,
    // then move the kept tail before writing the head (the head may not alias the path).
    if (size_t(length) > m_Path.capacity())
    {
        dynamic_array<PolygonRef> grown(kMemAI);
        // Returning here leaves the old path whole, as only the local array was touched.
        if (!grown.reserve(size_t(length)))
            return false;
        grown.resize_uninitialized(size_t(length));
        for (int i = 0; i < headCount; ++i)
            grown[size_t(i)] = reversed ? head[headCount - 1 - i] : head[i];
        std::memcpy(grown.data() + headCount, m_Path.data() + from, size_t(tail) * sizeof(PolygonRef));
        m_Path = std::move(grown);
        return true;
    }
    const size_t oldSize = m_Path.size();
    // Growing comes before the move so that the tail lands inside the array; shrinking comes after
    // it so that the tail is not cut off before it is moved.
    if (size_t(length) > oldSize)
        m_Path.resize_uninitialized(size_t(length));
    std::memmove(m_Path.data() + headCount, m_Path.data() + from, size_t(tail) * sizeof(PolygonRef));
    for (int i = 0; i < headCount; ++i)
        m_Path[size_t(i)] = reversed ? head[headCount - 1 - i] : head[i];
    if (size_t(length) < oldSize)
        m_Path.resize_uninitialized(size_t(length));
    return true;
}

bool AgentCorridor::MergeStartShortcut(const PolygonRef* list, int count)
{
    if (list == nullptr)
        return false;
    // Both scans run from the back, so the shared polygon furthest along the path wins and the
    // longest old start is replaced. Path A B C D with list A E C meets at C (i = 2, j = 2) and
    // becomes A E C D.
    for (int i = int(m_Path.size()) - 1; i >= 0; --i)
        for (int j = count - 1; j >= 0; --j)
            if (m_Path[size_t(i)] == list[j])
            {
                // A list that meets the path only at its own first entry has nothing to put in
                // place of P[0..i): the path keeps its start rather than lose the agent's polygon.
                if (j == 0)
                    return i == 0;
                return Splice(list, j, false, i);
            }
    return false;
}

bool AgentCorridor::MergeStartMoved(const PolygonRef* visited, int count)
{
    if (visited == nullptr)
        return false;
    // The visited list runs from the old start to the polygon now under the agent, so the entries
    // after the match go in front in reverse. Path A B C with visited A D E becomes E D A B C;
    // with visited A B the head is empty and the path becomes B C.
    for (int i = int(m_Path.size()) - 1; i >= 0; --i)
        for (int j = count - 1; j >= 0; --j)
            if (m_Path[size_t(i)] == visited[j])
                return Splice(visited + j + 1, count - 1 - j, true, i);
    return false;
}

bool AgentCorridor::MoveOverOffMeshLink(PolygonRef link, const Vector3f& agentPosition, Vector3f& linkStart, Vector3f& linkEnd,
                                        const NavMeshPathQuery& query)
{
    const int count = int(m_Path.size());
    int k = -1;
    for (int i = 0; i < count; ++i)
        if (m_Path[size_t(i)] == link)
        {
            k = i;
            break;
        }
    // A link at the end of the path has no polygon to land on, so it is refused with the path
    // untouched.
    if (k < 0 || k == count - 1)
        return false;
    PolygonRef before = 0, after = 0;
    if (k >= 1)
    {
        // Both neighbours are read before the move overwrites them. Path A L B C with link L gives
        // before = A, after = B and leaves B C.
        before = m_Path[size_t(k - 1)];
        after = m_Path[size_t(k + 1)];
        std::memmove(m_Path.data(), m_Path.data() + k + 1, size_t(count - k - 1) * sizeof(PolygonRef));
        m_Path.resize_uninitialized(size_t(count - k - 1));
    }
    const NavMesh* mesh = query.GetMesh();
    if (mesh == nullptr)
        return false;
    const OffMeshLinkEntry* entry = mesh->GetOffMeshLinkEntry(link);
    if (entry == nullptr)
        return false;
    Vector3f start, end;
    // A link with width takes its crossing from the agent's position; one without uses its
    // endpoints.
    const NavMeshStatus status = entry->width > 0.0f ? mesh->GetOffMeshLinkCrossing(before, link, after, agentPosition, start, end)
                                                     : mesh->GetOffMeshLinkEndpoints(before, link, start, end);
    if (NavMeshStatusFailed(status))
        return false;
    linkStart = start;
    linkEnd = end;
    // The position jumps to the far end at once, to match a path that now begins beyond the link.
    m_Position = end;
    return true;
}

bool AgentCorridor::MoveTargetInLastPolygon(PolygonRef ref, const Vector3f& point)
{
    // On a changed mesh an equal ref need not mean the same polygon, so a stale corridor refuses.
    // The point is stored as given, with no height placement.
    if (m_Path.empty() || m_Path.back() != ref || IsStale())
        return false;
    m_Target = point;
    return true;
}

// Version 0 is tested by itself because the current version is also 0 without a mesh, and a
// comparison alone would find them equal.
bool AgentCorridor::IsStale() const { return m_MeshVersion == 0 || m_MeshVersion != CurrentMeshVersion(); }

// Passing false accepts the path for the mesh as it is now; without a mesh the corridor remains
// stale.
void AgentCorridor::SetStale(bool stale) { m_MeshVersion = stale ? 0u : CurrentMeshVersion(); }
} // namespace morix
