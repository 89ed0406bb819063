/*
 * Runs a single path search spread over several updates and keeps its result until it is taken.
 * Request stores the end points and filter under a fresh id, Update begins, steps and finally
 * copies the search into path, and TakeResult hands the polygons over and frees the slot. The
 * status field drives all of it: 0 means not begun, and a finished status stops further stepping.
 * Init has to succeed before Update does any work, since without a query Update returns at once.
 */
#include "Modules/AI/Crowd/PathSearchSlot.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
constexpr NavMeshStatus kStatusTop = kNavMeshStatusSuccess | kNavMeshStatusFailure | kNavMeshStatusInProgress;
// Everything outside the three state bits, such as the marks for a partial path or exhausted
// nodes.
constexpr NavMeshStatus kStatusDetail = ~kStatusTop;
} // namespace

PathSearchSlot::PathSearchSlot()
{
    filter.includeMask = 0xFFFFFFFFu;
    filter.agentTypeID = -1;
}

bool PathSearchSlot::Init(int growth, int nodeCount, const NavMesh* mesh)
{
    // Also cancels a waiting request and empties path, so Init can be called again on a slot in
    // use.
    ReleaseQuery();
    pathGrowth = growth > 0 ? growth : 32;
    requestId = 0;
    status = 0;
    path.resize_uninitialized(size_t(pathGrowth), true);
    NavMeshPathQuery* query = MORIX_NEW(NavMeshPathQuery, kMemAI, kMemAI);
    if (query == nullptr)
        return false;
    if (NavMeshStatusFailed(query->SetupChecked(mesh, nodeCount)))
    {
        // searchQuery is still null here, so a failed setup leaves the slot without a query.
        MORIX_DELETE(query, kMemAI);
        return false;
    }
    searchQuery = query;
    return true;
}

void PathSearchSlot::Release()
{
    ReleaseQuery();
    dynamic_array<PolygonRef> none(kMemDynamicArray);
    path.swap(none);
}

void PathSearchSlot::ReleaseQuery()
{
    if (searchQuery != nullptr)
        MORIX_DELETE(searchQuery, kMemAI);
    searchQuery = nullptr;
    path.clear();
    Cancel();
}

int32_t PathSearchSlot::Request(PolygonRef startRef, PolygonRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                                const PathFilter& requestFilter)
{
    if (requestId != 0)
        return 0;
    requestId = nextRequestId;
    nextRequestId = nextRequestId == -1 ? 1 : nextRequestId + 1;
    if (nextRequestId == 0)
        nextRequestId = 1;
    startPolygon = startRef;
    endPolygon = endRef;
    startPosition = startPos;
    endPosition = endPos;
    filter = requestFilter;
    status = 0;
    pathCount = 0;
    keepAliveCount = 0;
    return requestId;
}

void PathSearchSlot::Update(int budget, int& iterationsUsed)
{
    iterationsUsed = 0;
    if (searchQuery == nullptr || requestId == 0)
        return;
    if ((status & (kNavMeshStatusSuccess | kNavMeshStatusFailure)) != 0)
    {
        // The Update that finishes the search does not count, so a result outlasts two more
        // Updates.
        if (++keepAliveCount > 2)
            Cancel();
        return;
    }
    if (status == 0)
    {
        status = searchQuery->BeginPathSearch(startPolygon, endPolygon, startPosition, endPosition, filter);
        const NavMesh* mesh = searchQuery->GetMesh();
        // Taken as the search begins, so a mesh change during the later steps leaves the result
        // with an older version than the mesh.
        meshVersion = mesh != nullptr ? mesh->GetChangeCounter() : 0u;
    }
    if ((status & kNavMeshStatusInProgress) != 0)
    {
        int done = 0;
        status = searchQuery->StepPathSearch(budget > 0 ? budget : 0, &done);
        iterationsUsed = done;
    }
    if (NavMeshStatusSucceeded(status))
    {
        const NavMeshStatus searchStatus = status;
        int length = 0;
        const NavMeshStatus ended = searchQuery->EndPathSearch(length);
        NavMeshStatus copy = ended;
        pathCount = 0;
        if (NavMeshStatusSucceeded(ended) && length > 0)
        {
            if (path.size() < size_t(length))
            {
                // Rounds up to a multiple of pathGrowth: with 32, a length of 33 gives (33 + 31) /
                // 32 * 32 = 64 entries.
                const size_t grown = (size_t(length) + size_t(pathGrowth) - 1) / size_t(pathGrowth) * size_t(pathGrowth);
                path.resize_uninitialized(grown);
            }
            int copied = 0;
            copy = path.size() >= size_t(length) ? searchQuery->CopySearchPath(path.data(), copied, length)
                                                 : (kNavMeshStatusFailure | kNavMeshNoMemory);
            // The copy marks a buffer filled to the last entry as full; here it was exactly enough.
            if (copied == length)
                copy &= ~NavMeshStatus(kNavMeshBufferFull);
            pathCount = NavMeshStatusSucceeded(copy) ? copied : 0;
        }
        // The state comes from the copy, while detail bits of the search and its ending are added
        // so that a partial result stays recognisable.
        status = copy | ((searchStatus | ended) & kStatusDetail);
    }
}

void PathSearchSlot::InvalidateResult(int32_t id)
{
    // A request not yet begun needs no mark, because Update reads the version when it begins.
    if (id != 0 && id == requestId && (status & kNavMeshStatusInProgress) != 0)
        meshVersion = 0;
}

NavMeshStatus PathSearchSlot::TakeResult(int32_t id, PolygonRef* destination, int& count, Vector3f& endPoint, uint32_t& version,
                                         int maximum)
{
    count = 0;
    if (id == 0 || id != requestId)
        return kNavMeshStatusFailure;
    // The status is not consulted: success only says that the id matched, so callers ask GetStatus
    // first.
    const int n = pathCount < maximum ? pathCount : maximum;
    for (int i = 0; i < n && destination != nullptr; ++i)
        destination[i] = path[size_t(i)];
    count = destination != nullptr && n > 0 ? n : 0;
    endPoint = endPosition;
    version = (status & kNavMeshNodesExhausted) != 0 ? 0u : meshVersion;
    // Comes last because it clears the status that the version above depends on.
    Cancel();
    return kNavMeshStatusSuccess;
}
} // namespace morix
