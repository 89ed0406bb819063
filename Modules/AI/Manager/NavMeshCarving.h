#pragma once
// The navigation manager's carving scheduler. It keeps a record per obstacle that carves,
// plans which tiles must be cut again when carving obstacles appear, move, change or go, or
// when a data instance is added or moved, cuts each such tile in a job on the workers
// (CarveTile), and swaps the cut tiles into the mesh through the manager. A tile that no shape
// touches any more gets its baked blob back.
//
// In the player: ApplyCarving at the start of the navigation update (frame position 57), then
// the obstacle update, UpdateCarving and ScheduleCarving at 63, so the jobs run between the two.
// One batch exists at a time: ApplyCarving (which waits) comes before the next UpdateCarving.
//
// Threads: every member runs on the main thread. A job reads only its own tile job, the baked
// blob and the surface's build settings (through the manager, read-only), and writes only its
// own result.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/AI/NavMesh/Carving/CarveShape.h"

namespace morix
{
class NavigationManager;
class NavMeshObstacle;

struct CarveRecord
{
    static constexpr bool kTriviallyRelocatable = true;
    CarveShape shape;
    Vector3f carvedMin = Vector3f::zero; // the shape's world box when its tiles were last planned
    Vector3f carvedMax = Vector3f::zero;
    bool hasCarvedArea = false;
    NavMeshObstacle* obstacle = nullptr; // null for a free record
    uint32_t version = 0xFFFFFFFFu;
};

struct CarveTileJob
{
    static constexpr bool kTriviallyRelocatable = true;
    int32_t surfaceID = 0;
    int32_t tileIndex = 0;
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity();
    dynamic_array<CarveShape> shapes{kMemAI};
};

// status: a CarveTileStatus. The blob is "AI" memory until ApplyCarving hands it to the mesh.
struct CarveTileResult
{
    uint8_t* blob = nullptr;
    int32_t size = 0;
    int32_t status = 0;
};

struct CarveArea
{
    Vector3f min;
    Vector3f max;
};

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavigationManager* manager);
    // Waits for the jobs; a blob no apply took is freed.
    virtual ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    // The record index that becomes the obstacle's carving handle; last-freed records first.
    int32_t AddObstacle(NavMeshObstacle* obstacle);
    // A record that carved leaves its area dirty. The handle becomes -1; a handle that names
    // no used record does nothing.
    void RemoveObstacle(int32_t& handle);

    virtual void RecarveSurface(int32_t surfaceID);
    virtual void UpdateCarving();
    virtual void ScheduleCarving();
    virtual void ApplyCarving();

    const dynamic_array<CarveRecord>& GetRecords() const { return m_Records; }
    const dynamic_array<CarveArea>& GetDirtyAreas() const { return m_DirtyAreas; }
    const dynamic_array<CarveTileJob>& GetTileJobs() const { return m_TileJobs; }
    const dynamic_array<CarveTileResult>& GetResults() const { return m_Results; }

protected:
    // For a test double that records the calls instead.
    NavMeshCarving() = default;

private:
    struct JobData
    {
        NavMeshCarving* carving;
        uint32_t count;
    };
    static void CarveTileJobFunc(void* userData, uint32_t index);
    void ReleaseBatch();

    NavigationManager* m_Manager = nullptr;
    JobGroupHandle m_Jobs;
    dynamic_array<int32_t> m_RecarveSurfaces{kMemAI};
    dynamic_array<CarveTileJob> m_TileJobs{kMemAI};
    dynamic_array<CarveRecord> m_Records{kMemAI};
    dynamic_array<int32_t> m_FreeRecords{kMemAI};
    dynamic_array<CarveArea> m_DirtyAreas{kMemAI};
    dynamic_array<CarveTileResult> m_Results{kMemAI};
    JobData m_JobData{nullptr, 0};
};
} // namespace morix
