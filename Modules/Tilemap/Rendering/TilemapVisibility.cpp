// What a camera sees of a tilemap renderer: the chunk blocks of the tilemap's bounds tested
// against the camera's frustum in jobs (or searched, for bounds of far apart tiles), the visible
// cell rectangle, the rebuild of the stale chunks in it, the chunks a render node takes and the
// trimming of the cache.
#include <algorithm>
#include <cmath>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobRanges.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Modules/Tilemap/Rendering/TilemapBlockCulling.h"
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// Visibility tests are split so that small block ranges are not spread over many jobs.
constexpr int32_t kMinimumBlocksPerJob = 128;

int32_t CurrentFrameCount()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Starts inverted, with the minimum above the maximum, so the first visible block replaces all
// four values and a range that saw nothing leaves the merged result unchanged. The values are
// 64-bit because the end of a block near the int32 limit can lie beyond it.
struct BlockRangeResult
{
    int64_t minX = INT32_MAX;
    int64_t minY = INT32_MAX;
    int64_t maxX = INT32_MIN;
    int64_t maxY = INT32_MIN;
};

// Shared by all job ranges of one cull: the inputs are only read, and each range writes its own
// entry of results, so no lock is needed. The culler is held by reference and must outlive the
// jobs.
struct CullChunkBlocksData
{
    explicit CullChunkBlocksData(const TilemapBlockCuller& inCuller) : culler(inCuller) {}

    const TilemapBlockCuller& culler;
    Vector3Int chunkSize;
    int64_t firstX = 0;
    int64_t firstY = 0;
    int64_t width = 0;
    uint64_t blockCount = 0;
    uint64_t perRange = 0;
    BlockRangeResult results[kMaxJobRanges];
};

void CullChunkBlocksJob(void* userData, uint32_t rangeIndex)
{
    CullChunkBlocksData& data = *static_cast<CullChunkBlocksData*>(userData);
    BlockRangeResult& result = data.results[rangeIndex];
    const uint64_t begin = uint64_t(rangeIndex) * data.perRange;
    // The end is cut to the block count because perRange is rounded up. With 1000 blocks in 7
    // ranges of 143, the last one starts at 858 and stops at 1000, not 1001.
    const uint64_t end = std::min(data.blockCount, begin + data.perRange);
    for (uint64_t i = begin; i < end; ++i)
    {
        // The index runs row by row: with a width of 10, index 23 is column firstX + 3 and row
        // firstY + 2.
        const int64_t cx = data.firstX + int64_t(i % uint64_t(data.width));
        const int64_t cy = data.firstY + int64_t(i / uint64_t(data.width));
        if (!data.culler.IsBlockVisible(cx, cy))
            continue;
        // Block coordinates become inclusive cell coordinates. At chunk size 32, block -1 covers
        // cells -32 to -1.
        result.minX = std::min(result.minX, cx * data.chunkSize.x);
        result.minY = std::min(result.minY, cy * data.chunkSize.y);
        result.maxX = std::max(result.maxX, (cx + 1) * data.chunkSize.x - 1);
        result.maxY = std::max(result.maxY, (cy + 1) * data.chunkSize.y - 1);
    }
}

// Every block of a range small enough to walk, in ranges of at least 128 blocks on the workers.
BlockRangeResult CullEveryBlock(const TilemapBlockCuller& culler, const Vector3Int& chunkSize, const TilemapBlockRect& blocks)
{
    BlockRangeResult combined;
    // If the allocation fails the inverted result is returned, which callers read as nothing
    // visible.
    CullChunkBlocksData* data = MORIX_NEW(CullChunkBlocksData, kMemTempJobAlloc, culler);
    if (data == nullptr)
        return combined;
    data->chunkSize = chunkSize;
    data->firstX = blocks.firstX;
    data->firstY = blocks.firstY;
    data->width = blocks.lastX - blocks.firstX + 1;
    data->blockCount = uint64_t(data->width) * uint64_t(blocks.lastY - blocks.firstY + 1);
    // The cast to int32 relies on the caller, which comes here only for at most INT32_MAX blocks.
    // At least one range is kept so that the division below is valid, and the count must fit the
    // results array.
    const uint32_t rangeCount = std::max(1u, GetJobRangeCount(int32_t(data->blockCount), kMinimumBlocksPerJob));
    data->perRange = (data->blockCount + rangeCount - 1) / rangeCount;
    if (JobQueueExists() && rangeCount > 1)
    {
        JobGroupHandle group;
        group.SubmitIterationsOrRunHere(&CullChunkBlocksJob, data, rangeCount, nullptr, kJobFlagStartAtOnce);
        // The wait is needed because the results are read next, the data is deleted below and the
        // culler belongs to the caller's stack.
        SyncJobGroup(group);
    }
    else
    {
        for (uint32_t i = 0; i < rangeCount; ++i)
            CullChunkBlocksJob(data, i);
    }
    // Ranges are merged by minimum and maximum, so the order in which they finished does not
    // matter.
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        combined.minX = std::min(combined.minX, data->results[i].minX);
        combined.minY = std::min(combined.minY, data->results[i].minY);
        combined.maxX = std::max(combined.maxX, data->results[i].maxX);
        combined.maxY = std::max(combined.maxY, data->results[i].maxY);
    }
    MORIX_DELETE(data, kMemTempJobAlloc);
    return combined;
}

bool IsFresh(const TilemapRenderer& renderer, const TilemapChunkRange& range)
{
    // A range of more coordinates than the cache holds chunks has an absent one.
    if (range.GetCount() > renderer.GetChunkCount())
        return false;
    // The counters are 64-bit: with a last coordinate of INT32_MAX an int32 counter would overflow
    // before the loop could end.
    for (int64_t y = range.firstY; y <= range.lastY; ++y)
        for (int64_t x = range.firstX; x <= range.lastX; ++x)
        {
            // One absent or stale chunk is enough to ask for a rebuild pass; that pass then skips
            // the chunks that are up to date.
            const TilemapChunk* chunk = renderer.FindChunk(int32_t(x), int32_t(y));
            if (chunk == nullptr || renderer.IsChunkStale(*chunk))
                return false;
        }
    return true;
}
} // namespace

TilemapChunkRange TilemapRenderer::GetChunkRange(const TilemapCellRect& rect) const
{
    // Exact floor division in double: no cell of the rectangle lands in a wrong chunk.
    const double sx = double(m_ChunkSize.x < 1 ? 1 : m_ChunkSize.x);
    const double sy = double(m_ChunkSize.y < 1 ? 1 : m_ChunkSize.y);
    TilemapChunkRange range;
    // Floor keeps negative cells apart from chunk 0. At size 32 a rectangle from cell -1 to 40
    // gives chunks -1 to 1, where truncation would lose chunk -1. Quotients outside int32 are held
    // at its limits.
    range.firstX = SaturatingToInt32(std::floor(double(rect.minX) / sx));
    range.firstY = SaturatingToInt32(std::floor(double(rect.minY) / sy));
    range.lastX = SaturatingToInt32(std::floor(double(rect.maxX) / sx));
    range.lastY = SaturatingToInt32(std::floor(double(rect.maxY) / sy));
    return range;
}

uint32_t TilemapRenderer::GetVisibleChunkCount() const
{
    const uint64_t count = GetChunkRange(m_VisibleCellRect).GetCount();
    // A plain cast would wrap, turning 2^32 chunks into 0, so the count stops at the largest
    // uint32 value.
    return count > UINT32_MAX ? UINT32_MAX : uint32_t(count);
}

// A true result means that the blocks were tested, not that one was seen. With nothing in view the
// stored rectangle is inverted, and GetChunkRange turns it into an empty range.
bool TilemapRenderer::ComputeVisibleCellRect(const Matrix4x4f& worldToClip, uint64_t mostBlocksWalked)
{
    const Tilemap* tilemap = GetTilemap();
    if (tilemap == nullptr)
        return false;
    const Vector3Int& origin = tilemap->GetOrigin();
    const int64_t sx = m_ChunkSize.x < 1 ? 1 : m_ChunkSize.x;
    const int64_t sy = m_ChunkSize.y < 1 ? 1 : m_ChunkSize.y;
    // The last chunk is that of the first cell beyond the bounds (in 64 bits: at the int32
    // corners it lies past the range).
    const TilemapBlockRect blocks{FloorDivide(origin.x, sx), FloorDivide(origin.y, sy), FloorDivide(tilemap->GetBoundsEnd(0), sx),
                                  FloorDivide(tilemap->GetBoundsEnd(1), sy)};
    // With an origin of -5, a bounds end of 64 and size 32, the columns run from -1 to 2. Bounds
    // that give no block leave the old rectangle in place.
    if (blocks.lastX < blocks.firstX || blocks.lastY < blocks.firstY)
        return false;
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(worldToClip, planes);
    const Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    // Without a transform the tilemap is tested as if it stood at the world origin, unrotated and
    // unscaled.
    const Matrix4x4f world = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::Identity();
    const TilemapBlockCuller culler(*tilemap, world, planes, int32_t(sx), int32_t(sy));

    const uint64_t columns = uint64_t(blocks.lastX - blocks.firstX) + 1, rows = uint64_t(blocks.lastY - blocks.firstY) + 1;
    // The limit is capped at INT32_MAX because CullEveryBlock passes the block count on as an
    // int32.
    const uint64_t walkLimit = std::min<uint64_t>(mostBlocksWalked, INT32_MAX);
    BlockRangeResult combined;
    // Dividing the limit avoids a product that could overflow 64 bits. For a limit of 65536 and
    // 300 columns the quotient is 218, so 218 rows are walked and 219 are searched. There is at
    // least one column, so the divisor is not zero.
    if (columns <= walkLimit && rows <= walkLimit / columns)
        combined = CullEveryBlock(culler, Vector3Int(int32_t(sx), int32_t(sy), m_ChunkSize.z), blocks);
    else if (const TilemapBlockExtremes seen = culler.FindVisibleBlockExtremes(blocks); seen.any)
    {
        // Far apart tiles: the seen blocks' extremes, found without walking the blocks between.
        combined.minX = seen.minX * sx;
        combined.minY = seen.minY * sy;
        // One block further, less one cell, gives the last cell of the block: at size 32 a highest
        // block of 2 ends at cell 95. If no block was seen the inverted start values remain.
        combined.maxX = (seen.maxX + 1) * sx - 1;
        combined.maxY = (seen.maxY + 1) * sy - 1;
    }
    m_VisibleCellRect = TilemapCellRect{float(combined.minX), float(combined.minY), float(combined.maxX), float(combined.maxY)};
    return true;
}

// Order matters: the rectangle is computed first, the material check may then move the dirty
// stamp, and only after that is the range tested for stale chunks.
void TilemapRenderer::UpdateVisibleChunks(Camera* camera)
{
    Tilemap* tilemap = GetTilemap();
    if (tilemap == nullptr)
        return;
    // Without a camera the rectangle keeps its value.
    if (camera != nullptr)
        ComputeVisibleCellRect(camera->GetWorldToClipMatrix());

    const TilemapCellRect& rect = m_VisibleCellRect;
    const int32_t x0 = SaturatingToInt32(rect.minX), x1 = SaturatingToInt32(rect.maxX);
    const int32_t y0 = SaturatingToInt32(rect.minY), y1 = SaturatingToInt32(rect.maxY);
    tilemap->AddAnimationRegion(Vector3Int(std::min(x0, x1), std::min(y0, y1), 0), Vector3Int(std::max(x0, x1), std::max(y0, y1), 0));

    const Material* material = nullptr;
    // Only the material in slot 0 counts. An empty slot or an unresolved material gives checksum
    // 0.
    if (GetMaterialCount() > 0 && GetMaterialID(0) != 0)
        material = PPtr<Material>::FromInstanceID(GetMaterialID(0)).Get();
    // The checksum covers the content, so an edit of the same material is noticed as well as an
    // exchange for another one. The material is an input of the sprite snapshot from which chunks
    // are built.
    const uint32_t checksum = material != nullptr ? material->ComputeContentCrc() : 0;
    const bool materialChanged = checksum != m_MaterialStamp;
    if (materialChanged)
    {
        m_MaterialStamp = checksum;
        m_DirtyStamp = CurrentFrameCount();
    }

    const TilemapChunkRange range = GetChunkRange(m_VisibleCellRect);
    // The freshness test is skipped after a material change, since the stamp was just moved.
    if (range.IsEmpty() || (!materialChanged && IsFresh(*this, range)))
        return;
    ScheduleChunkRebuild(range, material);
}

// Works in three steps: collect the chunks to rebuild, run the tile jobs over the shared rebuild
// job, then run one mesh job for each chunk. The rebuild job is released after the tile step,
// while each build record passes on to its mesh job.
void TilemapRenderer::ScheduleChunkRebuild(const TilemapChunkRange& range, const Material* material)
{
    Tilemap* tilemap = GetTilemap();
    if (range.IsEmpty() || tilemap == nullptr)
        return;
    TilemapRebuildJob* job = MORIX_NEW(TilemapRebuildJob, kMemTempJobAlloc);
    if (job == nullptr)
        return;
    job->tilemap = tilemap;
    job->chunkSize = m_ChunkSize;
    job->sortOrder = m_SortOrder;
    // The snapshot is taken before chunks are chosen and shared by all tile jobs of this call.
    job->snapshot = CreateTilemapSpriteSnapshot(*tilemap, material);
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    const auto consider = [&](int32_t x, int32_t y) {
        TilemapChunk* chunk = m_Chunks.Find(x, y);
        const bool absent = chunk == nullptr;
        if (absent)
        {
            // A new chunk must enter the map at once, because the map is what owns it afterwards.
            // If that fails it is destroyed here and the coordinate is left out of this pass.
            chunk = CreateTilemapChunk();
            if (chunk == nullptr || !m_Chunks.Insert(x, y, chunk))
            {
                DestroyTilemapChunk(chunk);
                return;
            }
        }
        // A chunk made just now is always built, whatever stamp it starts with.
        if (!absent && chunk->builtStamp >= m_DirtyStamp)
            return;
        TilemapChunkBuild* build = MORIX_NEW(TilemapChunkBuild, kMemTempJobAlloc);
        TilemapChunkGeometry* geometry = build != nullptr ? GetWritableChunkGeometry(*chunk) : nullptr;
        // On failure the chunk's stamp is not touched, so a stale cached chunk stays stale and is
        // tried again by a later pass.
        if (geometry == nullptr)
        {
            MORIX_DELETE(build, kMemTempJobAlloc);
            return;
        }
        build->geometry = geometry;
        build->linearColors = linear;
        // The two lists run in parallel: a tile job uses one index for both, so each coordinate
        // must be added together with its build.
        job->coordinates.push_back(Vector2Int(x, y));
        job->builds.push_back(build);
        // The chunk takes the dirty stamp, not the current frame, and equality counts as fresh.
        // Setting it when the work is scheduled keeps the next pass from scheduling the same chunk
        // again.
        chunk->builtStamp = m_DirtyStamp;
    };
    if (range.GetCount() <= kMostChunkBlocksWalked)
    {
        for (int64_t y = range.firstY; y <= range.lastY; ++y)
            for (int64_t x = range.firstX; x <= range.lastX; ++x)
                consider(int32_t(x), int32_t(y));
    }
    else
    {
        // A view over far apart tiles: only the chunks that hold tiles, and those cached, are
        // made and rebuilt (the empty ones between would draw nothing), in the same row order.
        dynamic_array<Vector2Int> occupied(kMemTempAlloc);
        const auto inRange = [&](int64_t x, int64_t y) {
            return x >= range.firstX && x <= range.lastX && y >= range.firstY && y <= range.lastY;
        };
        for (const auto& [cell, tile] : tilemap->GetTiles())
        {
            const int32_t x = ChunkOfCell(cell.x, m_ChunkSize.x), y = ChunkOfCell(cell.y, m_ChunkSize.y);
            // Comparing with the last entry cheaply drops runs of tiles from the same chunk.
            // Repeats that are further apart are removed after the sort.
            if (inRange(x, y) && (occupied.empty() || occupied.back() != Vector2Int(x, y)))
                occupied.push_back(Vector2Int(x, y));
        }
        // Cached chunks are added even if they hold no tiles now, since their geometry may still
        // show tiles that have been erased.
        m_Chunks.ForEach([&](int32_t x, int32_t y, TilemapChunk&) {
            if (inRange(x, y))
                occupied.push_back(Vector2Int(x, y));
        });
        // Sorting by row and then column gives the order of the direct walk and brings equal
        // coordinates together, which std::unique needs because it removes only neighbouring
        // repeats.
        std::sort(occupied.begin(), occupied.end(),
                  [](const Vector2Int& a, const Vector2Int& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());
        // This runs after the ForEach over the cache has ended, because consider can insert into
        // that same map.
        for (const Vector2Int& coordinate : occupied)
            consider(coordinate.x, coordinate.y);
    }
    // With nothing to build, or without a snapshot, no tile job runs. Builds already collected
    // still go through the mesh step here, and the list is cleared before the job is freed so that
    // it no longer refers to them.
    if (job->builds.empty() || job->snapshot == nullptr)
    {
        for (TilemapChunkBuild* build : job->builds)
            BuildChunkMeshesJob(build);
        job->builds.clear();
        FreeTilemapRebuildJob(job);
        return;
    }
    // The tile jobs read the tilemap: waiting for them keeps every later change of the tilemap
    // off their storage. The mesh jobs are the geometries' fences and are not waited for.
    dynamic_array<TilemapChunkBuild*> builds(job->builds);
    JobGroupHandle tiles;
    if (JobQueueExists())
    {
        // ReleaseRebuildJob runs when the last tile job is done, so job must not be read after
        // this call. That is why the builds were copied beforehand.
        tiles.SubmitIterationsOrRunHere(&BuildChunkTilesJob, job, uint32_t(job->builds.size()), &ReleaseRebuildJob, kJobFlagStartAtOnce);
        SyncJobGroup(tiles);
        for (TilemapChunkBuild* build : builds)
        {
            // The geometry pointer is taken before the mesh job is submitted, because the job may
            // already have finished with the build record by the time the fence is stored.
            TilemapChunkGeometry* geometry = build->geometry;
            JobGroupHandle fence;
            fence.SubmitAfterOrRunHere(&BuildChunkMeshesJob, build, tiles, kJobFlagStartAtOnce);
            geometry->buildFence = fence;
        }
        return;
    }
    // Without a job queue the same order is kept on this thread: all tiles, then the release, then
    // the meshes from the copied list.
    for (uint32_t i = 0; i < builds.size(); ++i)
        BuildChunkTilesJob(job, i);
    ReleaseRebuildJob(job);
    for (TilemapChunkBuild* build : builds)
        BuildChunkMeshesJob(build);
}

// The caller provides the list and its capacity. Without a list, or with an empty range, the chunk
// count is left at 0.
void TilemapRenderer::CollectVisibleChunks(TilemapRenderNodeData& data)
{
    data.maskInteraction = m_MaskInteraction;
    data.chunkCount = 0;
    const TilemapChunkRange range = GetChunkRange(m_VisibleCellRect);
    if (range.IsEmpty() || data.chunks == nullptr)
        return;
    const int32_t frame = CurrentFrameCount();
    // The order value is split into two directions. For rows 0 to 2, a top order takes 2, 1, 0 and
    // a bottom order 0, 1, 2.
    const bool rowsDown = m_SortOrder == kTilemapSortTopLeft || m_SortOrder == kTilemapSortTopRight;
    const bool columnsLeft = m_SortOrder == kTilemapSortBottomRight || m_SortOrder == kTilemapSortTopRight;
    const auto take = [&](TilemapChunk* chunk) {
        if (chunk == nullptr || chunk->geometry == nullptr || uint32_t(data.chunkCount) >= data.capacity)
            return;
        // The extra reference keeps the geometry alive for the node even if TrimChunkCache
        // destroys the chunk, so whoever owns the node data has to release it. The frame stamp
        // marks the chunk as recently used for that trimming.
        data.chunks[data.chunkCount++] = chunk->geometry->Retain();
        chunk->lastUsedFrame = frame;
    };
    if (range.GetCount() > m_Chunks.GetCount())
    {
        // More coordinates than chunks (a view over far apart tiles): the cached chunks in the
        // range, put in the same order, are those the walk of the range would take.
        struct Present
        {
            int64_t row, column;
            TilemapChunk* chunk;
        };
        dynamic_array<Present> present(kMemTempAlloc);
        m_Chunks.ForEach([&](int32_t x, int32_t y, TilemapChunk& chunk) {
            // A descending direction is sorted by negated keys: rows 3 and 7 become -3 and -7, so
            // row 7 comes first. Negating in 64 bits also works for INT32_MIN.
            if (x >= range.firstX && x <= range.lastX && y >= range.firstY && y <= range.lastY)
                present.push_back(Present{rowsDown ? -int64_t(y) : y, columnsLeft ? -int64_t(x) : x, &chunk});
        });
        std::sort(present.begin(), present.end(),
                  [](const Present& a, const Present& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
        for (const Present& entry : present)
            take(entry.chunk);
        return;
    }
    // The full int32 range has 2^32 rows, which needs 64 bits.
    const int64_t rows = int64_t(range.lastY) - range.firstY + 1;
    const int64_t columns = int64_t(range.lastX) - range.firstX + 1;
    for (int64_t r = 0; r < rows; ++r)
    {
        const int64_t y = rowsDown ? range.lastY - r : range.firstY + r;
        for (int64_t c = 0; c < columns; ++c)
        {
            const int64_t x = columnsLeft ? range.lastX - c : range.firstX + c;
            // Coordinates without a cached chunk give null, which take skips, so gaps use no slot
            // of the list.
            take(m_Chunks.Find(int32_t(x), int32_t(y)));
        }
    }
}

uint32_t TilemapRenderer::GetVisibleChunkCapacity() const
{
    // A node takes only cached chunks: no more than the cache holds, at least one slot.
    const uint64_t cached = std::max<uint64_t>(m_Chunks.GetCount(), 1);
    // With 12 chunks in view and 5 cached the result is 5, with none cached it is 1, and an empty
    // range gives 0.
    return uint32_t(std::min<uint64_t>(GetVisibleChunkCount(), cached));
}

void TilemapRenderer::TrimChunkCache()
{
    if (m_Chunks.GetCount() <= m_MaxChunkCount)
        return;
    struct Entry
    {
        int32_t x, y, frame;
    };
    // Coordinates and frames are copied out first, so chunks can be erased below without
    // disturbing a walk over the map.
    dynamic_array<Entry> entries(kMemTempAlloc);
    entries.reserve(m_Chunks.GetCount());
    m_Chunks.ForEach([&](int32_t x, int32_t y, TilemapChunk& chunk) { entries.push_back(Entry{x, y, chunk.lastUsedFrame}); });
    // Most recently used first, so candidates for removal are taken from the end.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.frame > b.frame; });
    const uint32_t frame = uint32_t(CurrentFrameCount());
    size_t remaining = entries.size();
    while (remaining > m_MaxChunkCount)
    {
        const Entry& entry = entries[remaining - 1];
        // All entries before this one were used at least as recently, so the loop can stop here,
        // even if the cache is still above its limit. At frame 100 with an age of 16, a chunk last
        // used in frame 83 goes and one from frame 84 stays.
        if (uint32_t(entry.frame) + m_MaxFrameAge >= frame)
            break;
        // Erase takes the chunk out of the map and hands it back, so it has to be destroyed here.
        DestroyTilemapChunk(m_Chunks.Erase(entry.x, entry.y));
        --remaining;
    }
}

void TilemapRenderer::UpdateRenderersAfterCull(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void*)
{
    // The current camera; the culling one when none is current.
    Camera* camera = GetCameraManager().GetCurrentCamera();
    // The camera can still be null after this. The renderers then work with the rectangle of their
    // last update.
    if (camera == nullptr && cullData != nullptr && cullData->cameraInstanceID != 0)
        camera = PPtr<Camera>::FromInstanceID(cullData->cameraInstanceID).Get();
    for (int32_t i = 0; i < count; ++i)
    {
        // The type test makes the downcast below valid; null entries and other renderer types are
        // passed over.
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererTilemap)
            continue;
        static_cast<TilemapRenderer*>(Renderer::FromCore(renderers[i]))->UpdateVisibleChunks(camera);
    }
}
} // namespace morix
