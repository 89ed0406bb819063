// The sliding move of NavMeshPathQuery: a breadth-first walk over the polygons touching a small
// circle around the move, in the start tile's frame, ending at the target when it is reached or
// else at the nearest point of the walls met.
#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Queries/TileFrame.h"

namespace morix
{
namespace
{
// The queue is a stack array of this length. A neighbour found while it is full is still closed
// and counted, but its own edges are not walked.
constexpr int kSlideQueueSize = 48;
constexpr int kSlideSlotsPerEdge = 4;
constexpr float kSlideFarthest = 3.4028235e38f;

// Inside or on a clockwise polygon in XZ: no edge has the point strictly to its right.
bool InsideOrOnXZ(const Vector3f* v, int n, const Vector3f& p)
{
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f& a = v[j];
        const Vector3f& b = v[i];
        // Equality passes, so a point on an edge counts as inside. For the edge (0, 0) to (0, 1)
        // in x and z, the point (1, 0) gives 0 > 1 and stays in, while (-1, 0) gives 0 > -1 and is
        // out.
        if ((b.x - a.x) * (p.z - a.z) > (b.z - a.z) * (p.x - a.x))
            return false;
    }
    return true;
}
} // namespace

// Failure returns leave visitedCount at 0 and resultPos untouched. On success visited receives the
// polygons from startRef towards the one that gave resultPos, as many as maxVisited allows.
NavMeshStatus NavMeshPathQuery::SlideAlongSurface(PolygonRef startRef, const Vector3f& startPos, const Vector3f& endPos,
                                                  const PathFilter& filter, Vector3f& resultPos, PolygonRef* visited, int& visitedCount,
                                                  int maxVisited)
{
    visitedCount = 0;
    if (m_Mesh == nullptr || startRef == 0 || !m_Mesh->IsLiveRef(startRef))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    if ((m_Mesh->GetRefFlags(startRef) & filter.includeMask) == 0)
        return kNavMeshStatusFailure;
    if (m_SmallPool == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    const NavMeshTile* tile = m_Mesh->TileOfRef(startRef);
    const Vector3f start = WorldIntoTile(*tile, startPos);
    const Vector3f target = WorldIntoTile(*tile, endPos);

    m_SmallPool->Reset();
    PathNode* startNode = m_SmallPool->Acquire(startRef);
    // Parent indices are stored plus one, so a word with no index bits marks the root of the
    // chain. The closed bit keeps the walk from queueing the start again.
    startNode->parentWord = kPathNodeClosed;
    PathNode* queue[kSlideQueueSize];
    int queueCount = 0;
    queue[queueCount++] = startNode;

    const Vector3f centre = (start + target) * 0.5f;
    // The slack keeps edges that pass exactly through the start or the target inside the circle
    // despite rounding. A move from (0, 0, 0) to (4, 0, 0) gives centre (2, 0, 0) and radius
    // 2.001; a move of no length still has radius 0.001.
    const float radius = Magnitude(target - start) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;
    Vector3f bestPos = start;
    float bestDistSqr = kSlideFarthest;
    PathNode* bestNode = nullptr;

    Vector3f vertices[kNavMeshMaxPolygonVertices];
    PolygonRef neighbours[kNavMeshMaxPolygonVertices * kSlideSlotsPerEdge];
    while (queueCount > 0)
    {
        PathNode* current = queue[0];
        for (int k = 1; k < queueCount; ++k)
            queue[k - 1] = queue[k];
        --queueCount;
        const int nv = m_Mesh->GetPolygonShape(current->ref, vertices, neighbours, kSlideSlotsPerEdge);
        if (nv == 0)
            continue;
        if (InsideOrOnXZ(vertices, nv, target))
        {
            bestNode = current;
            bestPos = target;
            break;
        }
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            int counted = 0;
            const PolygonRef* slots = neighbours + j * kSlideSlotsPerEdge;
            for (int k = 0; k < kSlideSlotsPerEdge && slots[k] != 0; ++k)
            {
                PathNode* node = m_SmallPool->Acquire(slots[k]);
                if (node == nullptr || (node->parentWord & kPathNodeClosed) != 0)
                    continue;
                if ((m_Mesh->GetRefFlags(slots[k]) & filter.includeMask) == 0)
                    continue;
                float s;
                if (SegmentPointDistanceSqXZ(s, centre, vertices[j], vertices[i]) > radiusSqr)
                    continue;
                // Closing the node when it is queued, not when it is taken out, keeps a polygon
                // from entering the queue twice.
                node->parentWord = kPathNodeClosed | (uint32_t(m_SmallPool->IndexOf(current)) + 1);
                ++counted;
                if (queueCount < kSlideQueueSize)
                    queue[queueCount++] = node;
            }
            // An edge that added no polygon is measured as a place to stop, whether it has no
            // neighbour or its neighbours were closed, refused or too far.
            if (counted == 0)
            {
                float s;
                const float d = SegmentPointDistanceSqXZ(s, target, vertices[j], vertices[i]);
                if (d < bestDistSqr)
                {
                    bestDistSqr = d;
                    // s runs from vertices[j] to vertices[i], so 0.25 takes three quarters of the
                    // first and one quarter of the second. Height is blended too and follows the
                    // edge.
                    bestPos = vertices[j] * (1.0f - s) + vertices[i] * s;
                    bestNode = current;
                }
            }
        }
    }

    NavMeshStatus status = kNavMeshStatusSuccess;
    // With no best node, as when the start polygon has no shape, the call still succeeds with the
    // start as its result and no visited polygons.
    if (bestNode != nullptr)
    {
        // Reverse the parent chain so that it runs from the start to the best node.
        PathNode* previous = nullptr;
        PathNode* node = bestNode;
        while (node != nullptr)
        {
            const uint32_t parentIndex = node->parentWord & kPathNodeParentMask;
            // The parent is read before the word is overwritten. With start, A and B at indices 0,
            // 1 and 2, the stored parents 0, 1, 2 become 2, 3, 0, and the flag bits stay.
            PathNode* parent = parentIndex != 0 ? m_SmallPool->NodeAt(parentIndex - 1) : nullptr;
            const uint32_t previousIndex = previous != nullptr ? uint32_t(m_SmallPool->IndexOf(previous)) + 1 : 0u;
            node->parentWord = (node->parentWord & ~kPathNodeParentMask) | previousIndex;
            previous = node;
            node = parent;
        }
        int count = 0;
        for (node = previous; node != nullptr;)
        {
            // A short buffer keeps the polygons nearest the start; resultPos is not affected.
            if (count >= maxVisited)
            {
                status |= kNavMeshBufferFull;
                break;
            }
            visited[count++] = node->ref;
            const uint32_t nextIndex = node->parentWord & kPathNodeParentMask;
            node = nextIndex != 0 ? m_SmallPool->NodeAt(nextIndex - 1) : nullptr;
        }
        visitedCount = count;
    }
    resultPos = TileIntoWorld(*tile, bestPos);
    return status;
}
} // namespace morix
