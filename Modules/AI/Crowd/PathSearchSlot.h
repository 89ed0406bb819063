#pragma once
// PathSearchSlot: the crowd's one sliced path search. It holds at most one request, whose status
// goes 0 -> in progress -> success or failure; the crowd's update advances it within its
// iteration budget and collects the result, and a finished result nobody collects is dropped on
// the third check. Request ids run 1, 2, ... and skip 0 on wrap.
//
// Threads: main thread only (the crowd's gathering stage and its main-thread operations).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"

namespace morix
{
class NavMesh;

struct PathSearchSlot
{
    PathSearchSlot();
    ~PathSearchSlot() { Release(); }
    PathSearchSlot(const PathSearchSlot&) = delete;
    PathSearchSlot& operator=(const PathSearchSlot&) = delete;

    // A new query of nodeCount nodes over the mesh; false when it cannot be made.
    bool Init(int growth, int nodeCount, const NavMesh* mesh);
    void Release();
    void ReleaseQuery();

    // The new request's id, or 0 while the slot is busy. The search starts in the next Update.
    int32_t Request(PolygonRef startRef, PolygonRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                    const PathFilter& requestFilter);
    void Update(int budget, int& iterationsUsed);
    NavMeshStatus GetStatus(int32_t id) const { return id == requestId ? status : kNavMeshStatusFailure; }
    int32_t GetPathCount(int32_t id) const { return id == requestId ? pathCount : 0; }
    // A running search's result is delivered stale.
    void InvalidateResult(int32_t id);
    // Copies min(maximum, pathCount) polygons out with the end point and the version (0 when
    // the search ran out of nodes), and frees the slot.
    NavMeshStatus TakeResult(int32_t id, PolygonRef* destination, int& count, Vector3f& endPoint, uint32_t& version, int maximum);
    void Cancel()
    {
        requestId = 0;
        status = 0;
    }

    int32_t requestId = 0;
    Vector3f startPosition = Vector3f::zero;
    Vector3f endPosition = Vector3f::zero;
    PolygonRef startPolygon = 0;
    PolygonRef endPolygon = 0;
    dynamic_array<PolygonRef> path{kMemDynamicArray};
    int32_t pathCount = 0;
    NavMeshStatus status = 0;
    int32_t keepAliveCount = 0;
    uint32_t meshVersion = 0;
    PathFilter filter;
    int32_t nextRequestId = 1;
    int32_t pathGrowth = 32;
    NavMeshPathQuery* searchQuery = nullptr;
};
} // namespace morix
