// The sliced path search of NavMeshPathQuery: A* over the adjacency links of the mesh, polygons and
// off-mesh links alike, with node positions fixed on the edge through which a node is first
// reached.
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

#include <cstring>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
// Low 24 bits of a status, the details that WithTop carries over while it replaces the top byte.
// That is how kNavMeshNodesExhausted survives the change from in progress to success.
constexpr uint32_t kDetailMask = 0x00FFFFFFu;

NavMeshStatus WithTop(NavMeshStatus status, NavMeshStatus top) { return (status & kDetailMask) | top; }

// Tells whether a node has yet been given its place in the search. Acquire leaves parentWord at 0,
// so the top byte is 0; a closed node with its parent in slot 5 holds 0x80000006, whose top byte
// is 0x80.
bool IsFresh(const PathNode& node) { return (node.parentWord >> 24) < 0x40; }

// No search at all (the zeroed state after a Copy) reads as a failed one, not as a start equal to
// its goal with ref 0.
bool HasNoResult(NavMeshStatus status) { return NavMeshStatusFailed(status) || status == 0; }
} // namespace

// Factor by which a distance travelled inside ref is multiplied. A link's own override replaces
// the area's factor, and -1 means that the link has none.
float NavMeshPathQuery::AreaCost(PolygonRef ref) const
{
    const PathFilter& filter = *m_Search.filter;
    if (IsOffMeshLinkRef(ref))
    {
        const OffMeshLinkEntry* entry = m_Mesh->GetOffMeshLinkEntry(ref);
        if (entry != nullptr && entry->costOverride != -1.0f)
            return entry->costOverride;
    }
    // An area past the filter's table takes the neutral factor.
    const uint8_t area = m_Mesh->GetRefArea(ref);
    return area < kPathFilterAreaCount ? filter.areaCost[area] : 1.0f;
}

// Makes all cached heuristics stale at the cost of one increment. Generation 0 is skipped because
// cleared entries carry it and must not match.
void NavMeshPathQuery::NextHeuristicGeneration()
{
    if (++m_HeuristicGeneration != 0)
        return;
    // After 2^32 generations the old entries could match again: clear them.
    if (m_Heuristics != nullptr && m_MainPool != nullptr)
        std::memset(static_cast<void*>(m_Heuristics), 0, sizeof(HeuristicEntry) * size_t(m_MainPool->GetMaxNodes()));
    m_HeuristicGeneration = 1;
}

// Estimates the cost left from ref to the goal, measured from the boundary point of ref nearest
// the goal and not from the node's pos. The result is cached by pool slot; ref and generation are
// both compared, since a slot can serve another ref after a Reset. False means that no boundary
// point was found, and nothing is cached.
bool NavMeshPathQuery::NodeHeuristic(const PathNode* node, PolygonRef ref, float& heuristic)
{
    HeuristicEntry* entry = m_Heuristics != nullptr ? &m_Heuristics[m_MainPool->IndexOf(node)] : nullptr;
    if (entry != nullptr && entry->ref == ref && entry->generation == m_HeuristicGeneration)
    {
        heuristic = entry->heuristic;
        return true;
    }
    Vector3f boundary;
    if (NavMeshStatusFailed(NearestBoundaryPoint(ref, m_Search.endPos, boundary)))
        return false;
    // The factor holds the estimate just under the straight distance: 10 units count as 9.99.
    heuristic = Magnitude(m_Search.endPos - boundary) * 0.999f;
    if (entry != nullptr)
        *entry = HeuristicEntry{ref, m_HeuristicGeneration, heuristic};
    return true;
}

NavMeshStatus NavMeshPathQuery::BeginPathSearch(PolygonRef startRef, PolygonRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                                                const PathFilter& filter)
{
    std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
    // Failure is stored first, so each early return below leaves a search that StepPathSearch will
    // not advance.
    m_Search.status = kNavMeshStatusFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    m_Search.startPos = startPos;
    m_Search.endPos = endPos;
    // The search keeps a pointer, not a copy: the filter must stay alive and in place until the
    // last step has run.
    m_Search.filter = &filter;
    NextHeuristicGeneration();
    if (m_Mesh == nullptr || m_MainPool == nullptr || m_OpenList == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    if (startRef == 0 || endRef == 0 || !m_Mesh->IsLiveRef(startRef) || !m_Mesh->IsLiveRef(endRef))
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    // Just the start is tested against the filter. A goal that the filter excludes is never
    // entered by RelaxNeighbour, so such a search ends with a partial path.
    if ((m_Mesh->GetRefFlags(startRef) & filter.includeMask) == 0)
        return kNavMeshStatusFailure;
    // No node is made in this case, which is why the end and copy calls test for equal refs before
    // they look at the pool.
    if (startRef == endRef)
    {
        m_Search.status = kNavMeshStatusSuccess;
        return kNavMeshStatusSuccess;
    }
    m_MainPool->Reset();
    m_OpenList->Clear();
    PathNode* start = m_MainPool->Acquire(startRef);
    Vector3f nearest = endPos;
    NearestPointOnRef(startRef, endPos, nearest);
    const float heuristic = Magnitude(endPos - nearest) * 0.999f;
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = heuristic;
    start->parentWord = kPathNodeOpen;
    m_OpenList->Push(start);
    m_Search.status = kNavMeshStatusInProgress;
    // The start is the first best node, so a search that gets no nearer to the goal still yields a
    // path of one ref.
    m_Search.bestNode = start;
    m_Search.bestHeuristic = heuristic;
    return kNavMeshStatusInProgress;
}

// Tries to reach neighbour through current and keeps the new route if it is cheaper than the
// stored one. A filtered neighbour, or the polygon just come from, is passed over before it can
// use up a pool node.
void NavMeshPathQuery::RelaxNeighbour(PolygonRef neighbour, PolygonRef previous, PolygonRef current, PathNode* currentNode)
{
    if (neighbour == 0 || neighbour == previous)
        return;
    if ((m_Mesh->GetRefFlags(neighbour) & m_Search.filter->includeMask) == 0)
        return;
    PathNode* node = m_MainPool->Acquire(neighbour);
    if (node == nullptr)
    {
        // The search goes on without this neighbour. Refs that already have a node can still be
        // improved, because Acquire finds them before it checks for room.
        m_Search.status |= kNavMeshNodesExhausted;
        return;
    }
    // The position is set on first contact and kept, so later routes into this node are compared
    // at the same point, even when they arrive over another edge.
    if (IsFresh(*node))
    {
        Vector3f left, right;
        if (NavMeshStatusFailed(GetSharedEdge(current, neighbour, left, right)))
            return;
        const Vector3f d = right - left;
        const float lengthSq = Dot(d, d);
        if (lengthSq > 1e-4f)
        {
            // Projects the current position onto the edge and stays 5% away from its ends. On an
            // edge from x = 0 to x = 10, a position at x = 12 gives t = 1.2, clamped to 0.95, so
            // the node sits at x = 9.5.
            float t = Dot(currentNode->pos - left, d) / lengthSq;
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            node->pos = left + d * t;
        }
        else
        {
            // An edge of about 0.01 units or less is treated as a point, which also avoids
            // dividing by a length near zero.
            node->pos = left;
        }
    }
    // The leg between the two positions runs through current, so current's factor applies. With
    // cost 4, a leg of 3 and factor 2, the neighbour costs 10.
    float cost = currentNode->cost + Magnitude(node->pos - currentNode->pos) * AreaCost(current);
    float heuristic = 0.0f;
    if (neighbour == m_Search.endRef)
    {
        // The last leg inside the goal is real cost, and the heuristic stays 0. Continuing from
        // 10, a leg of 1 at factor 1 gives a total of 11.
        cost += Magnitude(m_Search.endPos - node->pos) * AreaCost(neighbour);
    }
    else
    {
        if (!NodeHeuristic(node, neighbour, heuristic))
            return;
    }
    const float total = cost + heuristic;
    // Remembers the node nearest the goal by estimate, for a search that runs dry or is ended
    // early.
    if (heuristic < m_Search.bestHeuristic)
    {
        m_Search.bestHeuristic = heuristic;
        m_Search.bestNode = node;
    }
    const bool open = (node->parentWord & kPathNodeOpen) != 0;
    const bool closed = (node->parentWord & kPathNodeClosed) != 0;
    // A tie keeps the old route, so a node is queued again just for a strict gain.
    if ((open || closed) && total >= node->total)
        return;
    node->cost = cost;
    node->ref = neighbour;
    node->total = total;
    // Clears the closed bit, so a closed node with a cheaper route is opened again, and keeps the
    // open bit. An open node whose new parent is in slot 7 becomes 0x40000008.
    node->parentWord = (node->parentWord & kPathNodeOpen) | (uint32_t(m_MainPool->IndexOf(currentNode)) + 1);
    if (open)
    {
        // The heap must see the lowered total, so this comes after the fields are written; pushing
        // instead would put the node in the list twice.
        m_OpenList->Modify(node);
    }
    else
    {
        node->parentWord |= kPathNodeOpen;
        m_OpenList->Push(node);
    }
}

NavMeshStatus NavMeshPathQuery::StepPathSearch(int maxIterations, int* doneIterations)
{
    if (doneIterations != nullptr)
        *doneIterations = 0;
    // A finished, failed or cleared search does no work and just reports its status again.
    if ((m_Search.status & kNavMeshStatusInProgress) == 0)
        return m_Search.status;
    if (m_MainPool == nullptr || m_OpenList == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    // Cached estimates last for one call at most, so none computed before a pause is used after
    // it.
    NextHeuristicGeneration();
    if (!m_Mesh->IsLiveRef(m_Search.startRef) || !m_Mesh->IsLiveRef(m_Search.endRef))
    {
        m_Search.status = kNavMeshStatusFailure;
        return kNavMeshStatusFailure;
    }
    int i = 0;
    auto finish = [&](NavMeshStatus status) {
        if (doneIterations != nullptr)
            *doneIterations = i;
        return status;
    };
    while (i < maxIterations)
    {
        if (m_OpenList->Empty())
        {
            // No route is left to try. This counts as success even if the goal was not reached;
            // EndPathSearch then adds the partial bit.
            m_Search.status = WithTop(m_Search.status, kNavMeshStatusSuccess);
            return finish(m_Search.status);
        }
        PathNode* node = m_OpenList->Pop();
        ++i;
        node->parentWord = (node->parentWord & ~kPathNodeOpen) | kPathNodeClosed;
        // The goal is accepted when popped, not when first reached, since a cheaper route to it
        // may still turn up while it waits in the open list.
        if (node->ref == m_Search.endRef)
        {
            m_Search.bestNode = node;
            m_Search.status = WithTop(m_Search.status, kNavMeshStatusSuccess);
            return finish(m_Search.status);
        }
        const uint32_t parentIndex = node->parentWord & kPathNodeParentMask;
        const PathNode* parent = parentIndex != 0 ? m_MainPool->NodeAt(parentIndex - 1) : nullptr;
        // Polygons can go away between calls while their nodes stay in the pool, so the refs are
        // tested before their links are followed.
        if (!m_Mesh->IsLiveRef(node->ref) || (parent != nullptr && !m_Mesh->IsLiveRef(parent->ref)))
        {
            m_Search.status = kNavMeshStatusFailure;
            return finish(kNavMeshStatusFailure);
        }
        const PolygonRef previous = parent != nullptr ? parent->ref : 0;
        const PolygonRef current = node->ref;
        for (const PolyLink* link = m_Mesh->FirstLinkOfRef(current); link != nullptr; link = m_Mesh->GetNextLink(*link))
            RelaxNeighbour(link->target, previous, current, node);
    }
    // Spares the caller one more call when the last allowed iteration emptied the list.
    if (m_OpenList->Empty())
        m_Search.status = WithTop(m_Search.status, kNavMeshStatusSuccess);
    return finish(m_Search.status);
}

// Turns the parent chain round in place, so that it can be read from the start without a second
// buffer. With S, A and G in slots 0, 1 and 2, the parent fields 0, 1, 2 become 2, 3, 0; the head
// is S and the count 3. The links now lead forward, so the search must not be stepped afterwards,
// and a second walk from G would count just 1.
int NavMeshPathQuery::ReverseChain(PathNode* last)
{
    uint32_t previous = 0; // index + 1 of the node walked before, 0 for none
    PathNode* node = last;
    PathNode* head = last;
    int count = 0;
    while (node != nullptr)
    {
        const uint32_t parent = node->parentWord & kPathNodeParentMask;
        node->parentWord = (node->parentWord & ~kPathNodeParentMask) | previous;
        previous = uint32_t(m_MainPool->IndexOf(node)) + 1;
        head = node;
        ++count;
        node = parent != 0 ? m_MainPool->NodeAt(parent - 1) : nullptr;
    }
    m_Search.pathHead = head;
    return count;
}

// Accepts a search still in progress too and then uses the best node so far. The length returned
// lets the caller size the array for CopySearchPath.
NavMeshStatus NavMeshPathQuery::EndPathSearch(int& pathLength)
{
    pathLength = 0;
    if (HasNoResult(m_Search.status))
    {
        std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
        return kNavMeshStatusFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        pathLength = 1;
        return WithTop(m_Search.status, kNavMeshStatusSuccess);
    }
    if (m_MainPool == nullptr || m_Search.bestNode == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    // The path stops at the node nearest the goal by estimate, and the caller learns this from the
    // partial bit.
    if (m_Search.bestNode->ref != m_Search.endRef)
        m_Search.status |= kNavMeshPartial;
    pathLength = ReverseChain(m_Search.bestNode);
    return WithTop(m_Search.status, kNavMeshStatusSuccess);
}

NavMeshStatus NavMeshPathQuery::EndPathSearchFromExisting(int& pathLength, const PolygonRef* existingPath, int existingCount)
{
    pathLength = 0;
    if (existingCount <= 0 || existingPath == nullptr)
        return kNavMeshStatusFailure;
    if (HasNoResult(m_Search.status))
    {
        std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
        return kNavMeshStatusFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        pathLength = 1;
        return WithTop(m_Search.status, kNavMeshStatusSuccess);
    }
    if (m_MainPool == nullptr)
        return kNavMeshStatusFailure | kNavMeshNoMemory;
    PathNode* node = nullptr;
    // Scans from the far end, so the path leads to the last ref of the existing path that the pool
    // knows. If the path is A, B, C, D and D has no node but C has one, the result ends at C.
    for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
        node = m_MainPool->Lookup(existingPath[i]);
    if (node == nullptr)
        return kNavMeshStatusFailure;
    pathLength = ReverseChain(node);
    return WithTop(m_Search.status, kNavMeshStatusSuccess);
}

NavMeshStatus NavMeshPathQuery::CopySearchPath(PolygonRef* refs, int& count, int maxRefs)
{
    // No room for the first ref: refused, and the finished search stays for a second call.
    if (maxRefs < 1 || refs == nullptr)
    {
        count = 0;
        return kNavMeshStatusFailure | kNavMeshBadArgument;
    }
    if (HasNoResult(m_Search.status))
    {
        std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
        return kNavMeshStatusFailure;
    }
    int n = 0;
    if (m_Search.startRef == m_Search.endRef)
    {
        refs[n++] = m_Search.startRef;
    }
    else
    {
        if (m_Search.pathHead == nullptr || m_MainPool == nullptr)
            return kNavMeshStatusFailure;
        // Relies on ReverseChain having run: pathHead is the start, and the parent bits now name
        // the next node.
        for (const PathNode* node = m_Search.pathHead; node != nullptr;)
        {
            refs[n++] = node->ref;
            if (n >= maxRefs)
            {
                // When the array fills up, the copied refs are the part nearest the start.
                m_Search.status |= kNavMeshBufferFull;
                break;
            }
            const uint32_t next = node->parentWord & kPathNodeParentMask;
            node = next != 0 ? m_MainPool->NodeAt(next - 1) : nullptr;
        }
    }
    // The status is saved before the wipe. Copying uses up the search: a second call finds status
    // 0 and fails.
    const NavMeshStatus status = m_Search.status;
    std::memset(static_cast<void*>(&m_Search), 0, sizeof(m_Search));
    count = n;
    return WithTop(status, kNavMeshStatusSuccess);
}
} // namespace morix
