/*
 * Turns changes of obstacles and surfaces into tile jobs, runs them and puts their results into
 * the mesh. UpdateCarving compares each record's version with the obstacle's, gathers the areas
 * left and newly covered, and lists a job for the tiles they touch. ScheduleCarving runs those
 * jobs, each writing the result of its own index, and ApplyCarving waits for them, swaps the tiles
 * through the manager and empties the batch. The job and result lists must not change between
 * scheduling and the wait, since running jobs index into both.
 */
#include "Modules/AI/Manager/NavMeshCarving.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationComponentCalls.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Carving/CarveTile.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

namespace morix
{
namespace
{
bool BoundsOverlap(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    return IntersectMinMaxAABB(MinMaxAABB(aMin, aMax), MinMaxAABB(bMin, bMax));
}

bool AnyOverlaps(const dynamic_array<CarveArea>& areas, const MinMaxAABB& box)
{
    for (const CarveArea& area : areas)
        if (BoundsOverlap(area.min, area.max, box.m_Min, box.m_Max))
            return true;
    return false;
}
} // namespace

NavMeshCarving::NavMeshCarving(NavigationManager* manager) : m_Manager(manager) {}

NavMeshCarving::~NavMeshCarving()
{
    // The wait comes first: a running job still writes into the results that ReleaseBatch frees.
    SyncJobGroup(m_Jobs);
    ReleaseBatch();
}

// Returns -1 when the record list could not grow. Otherwise the index stays the obstacle's own
// until RemoveObstacle puts it on the free list.
int32_t NavMeshCarving::AddObstacle(NavMeshObstacle* obstacle)
{
    int32_t index;
    if (!m_FreeRecords.empty())
    {
        index = m_FreeRecords.back();
        m_FreeRecords.pop_back();
    }
    else
    {
        index = int32_t(m_Records.size());
        m_Records.emplace_back();
        if (m_Records.size() != size_t(index) + 1)
            return -1;
    }
    CarveRecord& record = m_Records[size_t(index)];
    // A reused record still has the last obstacle's version and area. The reset brings the version
    // back to 0xFFFFFFFF, so the first UpdateCarving sees any other version as a change and plans
    // the new shape.
    record = CarveRecord{};
    record.obstacle = obstacle;
    return index;
}

void NavMeshCarving::RemoveObstacle(int32_t& handle)
{
    // A record already free is refused too: a second push of its index onto the free list would
    // later give two obstacles the same record.
    if (handle < 0 || size_t(handle) >= m_Records.size() || m_Records[size_t(handle)].obstacle == nullptr)
    {
        handle = -1;
        return;
    }
    CarveRecord& record = m_Records[size_t(handle)];
    record.obstacle = nullptr;
    // The box must be saved before the record is reused, as it is the one trace of which tiles
    // were cut for this obstacle.
    if (record.hasCarvedArea)
        m_DirtyAreas.push_back(CarveArea{record.carvedMin, record.carvedMax});
    record.hasCarvedArea = false;
    m_FreeRecords.push_back(handle);
    handle = -1;
}

// Keeps the list sorted and without duplicates, as the binary search in UpdateCarving needs. With
// 3 and 7 listed, 5 goes between them, and a second call with 5 changes nothing.
void NavMeshCarving::RecarveSurface(int32_t surfaceID)
{
    auto at = std::lower_bound(m_RecarveSurfaces.begin(), m_RecarveSurfaces.end(), surfaceID);
    if (at == m_RecarveSurfaces.end() || *at != surfaceID)
        m_RecarveSurfaces.insert(at, surfaceID);
}

// Plans only; the mesh changes here just through the ApplyCarving call for a batch still listed.
// That call comes before the dirty areas are read, so tiles it marks for another try are planned
// in this same pass.
void NavMeshCarving::UpdateCarving()
{
    if (m_Manager == nullptr)
        return;
    // A batch still listed would be overwritten: it goes into the mesh first.
    if (!m_TileJobs.empty())
        ApplyCarving();
    const NavigationComponentCalls* calls = GetNavigationComponentCalls();
    dynamic_array<CarveArea> changed(kMemTempAlloc);
    if (calls != nullptr && calls->GetCarveVersion != nullptr && calls->GetCarveShape != nullptr)
        for (CarveRecord& record : m_Records)
        {
            if (record.obstacle == nullptr)
                continue;
            const uint32_t version = calls->GetCarveVersion(record.obstacle);
            if (version == record.version)
                continue;
            record.version = version;
            // The old box has to be stored before the new shape overwrites it. An obstacle that
            // moves from x 0..1 to x 5..6 makes 0..1 dirty and 5..6 changed, so tiles at both
            // places are looked at.
            if (record.hasCarvedArea)
                m_DirtyAreas.push_back(CarveArea{record.carvedMin, record.carvedMax});
            calls->GetCarveShape(record.obstacle, record.shape);
            record.carvedMin = record.shape.boundsMin;
            record.carvedMax = record.shape.boundsMax;
            record.hasCarvedArea = true;
            changed.push_back(CarveArea{record.carvedMin, record.carvedMax});
        }
    if (changed.empty() && m_DirtyAreas.empty() && m_RecarveSurfaces.empty())
        return;

    dynamic_array<TileBoundsEntry> tiles(kMemTempAlloc);
    m_Manager->CollectTileBounds(tiles);
    int32_t surface = 0;
    bool recarveWhole = false;
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity();
    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    for (const TileBoundsEntry& tile : tiles)
    {
        const NavMeshBuildSettings* settings = m_Manager->GetSurfaceBuildSettings(tile.surfaceID);
        if (settings == nullptr)
            continue;
        // An obstacle beside or above a tile can still take walkable space from it, so the box
        // grows by the agent's size before the test. With radius 0.5 and height 2, a tile of x
        // 0..10 and y 0..1 is tested as x -0.7075..10.7075 and y 0..3.
        const float d = 1.415f * settings->agentRadius;
        const MinMaxAABB local(tile.boundsMin - Vector3f(d, 0, d), tile.boundsMax + Vector3f(d, settings->agentHeight, d));
        // The transform is worked out once for each run of tiles of one surface. The second test
        // makes the first tile compute it whatever its ID is.
        if (tile.surfaceID != surface || &tile == tiles.begin())
        {
            surface = tile.surfaceID;
            position = Vector3f::zero;
            rotation = Quaternionf::identity();
            if (m_Manager->m_NavMesh != nullptr)
                (void)m_Manager->m_NavMesh->GetSurfaceTransform(surface, position, rotation);
            toWorld.SetTR(position, rotation);
            recarveWhole = std::binary_search(m_RecarveSurfaces.begin(), m_RecarveSurfaces.end(), surface);
        }
        MinMaxAABB world;
        // The world box encloses the turned corners, so it can be larger than the tile: a box 10
        // by 10 turned 45 degrees about Y becomes about 14.14 wide. This can plan a tile no shape
        // really touches, but misses none.
        TransformMinMaxBoundsByCorners(local, toWorld, world);
        // Every carving shape over the tile; a surface carved whole takes the tile only with one,
        // others on an area left or, with a shape, an area changed in this pass.
        const bool hit = recarveWhole || AnyOverlaps(m_DirtyAreas, world) || AnyOverlaps(changed, world);
        if (!hit)
            continue;
        CarveTileJob job;
        job.surfaceID = tile.surfaceID;
        job.tileIndex = tile.tileIndex;
        job.position = position;
        job.rotation = rotation;
        // Every overlapping shape goes into the job, not just the changed ones, because the cut
        // starts again from the baked blob and would otherwise lose the holes of obstacles that
        // stood still.
        for (const CarveRecord& record : m_Records)
            if (record.obstacle != nullptr && record.hasCarvedArea &&
                BoundsOverlap(record.carvedMin, record.carvedMax, world.m_Min, world.m_Max))
                job.shapes.push_back(record.shape);
        // A job without shapes is kept for a tile in an area an obstacle left, so that its earlier
        // cut can be undone.
        if (!job.shapes.empty() || (!recarveWhole && AnyOverlaps(m_DirtyAreas, world)))
            m_TileJobs.push_back(std::move(job));
    }
    // Sized before any job starts, one result per job, so no job's result moves in memory while
    // the workers write.
    m_Results.resize_initialized(m_TileJobs.size(), CarveTileResult{});
    m_DirtyAreas.clear();
    m_RecarveSurfaces.clear();
}

void NavMeshCarving::ScheduleCarving()
{
    if (m_TileJobs.empty())
        return;
    // The jobs get a pointer to this member, not to a local, because they may still run after this
    // method has returned.
    m_JobData = JobData{this, uint32_t(std::min(m_TileJobs.size(), m_Results.size()))};
    // Submission waits for any earlier group of the handle; without workers the jobs run here.
    m_Jobs.SubmitIterationsOrRunHere(&CarveTileJobFunc, &m_JobData, m_JobData.count, nullptr, kJobFlagStartAtOnce);
}

void NavMeshCarving::CarveTileJobFunc(void* userData, uint32_t index)
{
    const JobData& data = *static_cast<const JobData*>(userData);
    const CarveTileJob& job = data.carving->m_TileJobs[index];
    CarveTileResult& result = data.carving->m_Results[index];
    // Set first so that an early return below counts as failed, for which ApplyCarving takes the
    // tile out of the mesh.
    result = CarveTileResult{nullptr, 0, kCarveTileFailed};
    const NavigationManager& manager = *data.carving->m_Manager;
    const NavMeshTileData* tile = manager.GetTileData(job.surfaceID, job.tileIndex);
    const NavMeshBuildSettings* settings = manager.GetSurfaceBuildSettings(job.surfaceID);
    if (tile == nullptr || settings == nullptr)
        return;
    // The job's own copy: the shapes are sorted so the tile follows from their set alone.
    dynamic_array<CarveShape> shapes(kMemTempAlloc);
    shapes.assign(job.shapes.begin(), job.shapes.end());
    std::sort(shapes.begin(), shapes.end(), &CompareCarveShapes);
    // Reads the baked bytes and writes the cut into a new blob, so the asset stays as it was for
    // the next cut. The factor 0.015625 is 1/64: a cell size of 0.16 gives 0.0025.
    result.status = CarveTile(&result.blob, &result.size, tile->m_MeshData.data(), int32_t(tile->m_MeshData.size()), shapes.data(),
                              int32_t(shapes.size()), settings->agentHeight, settings->agentRadius, settings->cellSize * 0.015625f,
                              job.position, job.rotation);
}

void NavMeshCarving::ApplyCarving()
{
    SyncJobGroup(m_Jobs);
    if (m_Manager != nullptr)
        for (size_t i = 0; i < m_TileJobs.size() && i < m_Results.size(); ++i)
        {
            const CarveTileJob& job = m_TileJobs[i];
            CarveTileResult& result = m_Results[i];
            switch (result.status)
            {
                case kCarveTileRestore: m_Manager->RestoreTile(job.surfaceID, job.tileIndex); break;
                case kCarveTileCarved:
                    // ReplaceTile overwrites the tile's reference without removing what it named,
                    // so the old tile has to go first. A carved result without a blob ends here,
                    // with no tile left in the slot.
                    m_Manager->RemoveTile(job.surfaceID, job.tileIndex);
                    if (result.blob != nullptr && result.size > 0)
                        m_Manager->ReplaceTile(job.surfaceID, job.tileIndex, result.blob, result.size);
                    else if (result.blob != nullptr)
                        MORIX_FREE(kMemAI, result.blob);
                    // ReplaceTile has taken the blob over or freed it; ReleaseBatch would free it
                    // a second time if the pointer stayed.
                    result.blob = nullptr;
                    break;
                case kCarveTileRetry:
                {
                    // The cut could not be stored: the loaded tile stays, and the next plan cuts it again.
                    const NavMeshBuildSettings* settings = m_Manager->GetSurfaceBuildSettings(job.surfaceID);
                    const NavMeshTileData* tile = m_Manager->GetTileData(job.surfaceID, job.tileIndex);
                    if (settings == nullptr || tile == nullptr || tile->m_MeshData.size() < sizeof(NavMeshTileHeader))
                        break;
                    NavMeshTileHeader header;
                    std::memcpy(&header, tile->m_MeshData.data(), sizeof(header));
                    Matrix4x4f toWorld;
                    toWorld.SetTR(job.position, job.rotation);
                    MinMaxAABB world;
                    TransformMinMaxBoundsByCorners(MinMaxAABB(header.boundsMin, header.boundsMax), toWorld, world);
                    // The box is the baked tile's own, without the agent margin. The next plan
                    // tests it against the same tile's larger box, so the tile is hit again even
                    // if no obstacle changes.
                    m_DirtyAreas.push_back(CarveArea{world.m_Min, world.m_Max});
                    break;
                }
                default: m_Manager->RemoveTile(job.surfaceID, job.tileIndex); break;
            }
        }
    ReleaseBatch();
}

// Frees the blobs still listed in the results. No job may be running: both callers wait for the
// group first.
void NavMeshCarving::ReleaseBatch()
{
    for (CarveTileResult& result : m_Results)
        if (result.blob != nullptr)
            MORIX_FREE(kMemAI, result.blob);
    m_TileJobs.clear();
    m_Results.ReleaseStorage();
    m_JobData = JobData{this, 0};
}
} // namespace morix
