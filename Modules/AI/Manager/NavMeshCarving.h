#pragma once
// The carving scheduler as the navigation manager drives it around changes of data instances:
// take the finished carving results in (waiting for the jobs), plan with the obstacles' current
// shapes, mark a surface to be carved whole, and start the jobs. The jobs and the records of
// carving obstacles come with the scheduler's own code; until then the manager makes none.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class NavMeshCarving
{
public:
    virtual ~NavMeshCarving() = default;
    virtual void ApplyCarving() = 0;
    virtual void UpdateCarving() = 0;
    virtual void ScheduleCarving() = 0;
    virtual void RecarveSurface(int32_t surfaceID) = 0;
};
} // namespace morix
