#pragma once
// NavMeshPath: the result of a path calculation kept between calls: the corridor of polygons from
// the start polygon to the last one reached, the status (0 complete, 1 partial, 2 no path) and the
// mesh's change counter at the time, so that a stale path is recognised. Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
enum NavMeshPathStatus : int
{
    kNavMeshPathComplete = 0,
    kNavMeshPathPartial = 1,
    kNavMeshPathInvalid = 2,
};

class NavMeshPath
{
public:
    NavMeshPath() : m_Polygons(kMemDynamicArray) {}

    // Capacity of at least count rounded up to a multiple of 32; borrowed storage is copied into
    // the path's own. A negative count changes nothing.
    void ReservePolygons(int count);

    uint32_t stamp = 0;
    NavMeshPathStatus status = kNavMeshPathInvalid;
    Vector3f startPosition;
    Vector3f endPosition;

    dynamic_array<PolygonRef>& GetPolygons() { return m_Polygons; }
    const dynamic_array<PolygonRef>& GetPolygons() const { return m_Polygons; }

private:
    dynamic_array<PolygonRef> m_Polygons;
};
} // namespace morix
