// Change detection of a run-time build: the inputs move into the data's local space and are
// culled to the build box, every tile of the grid is hashed, and the hashes are compared with
// the ones the data's tiles store.

#include <cmath>
#include <cstring>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Modules/AI/Builder/BuildInputs.h"
#include "Modules/AI/Data/NavMeshData.h"

namespace morix
{
namespace
{
// Expects input.transform to be in the data's local space already. Each path sets both corners, an
// unknown shape getting a box of no size at the local origin, so the cull and the tile hashes
// never read stale bounds.
void ComputeInputBounds(BuildInput& input)
{
    if (input.shape == kNavMeshBuildShapeMesh)
    {
        MinMaxAABB box;
        TransformMinMaxBoundsByCorners(MinMaxAABB(input.meshBounds), input.transform, box);
        input.boundsMin = box.m_Min;
        input.boundsMax = box.m_Max;
    }
    else if (input.shape >= kNavMeshBuildShapeBox && input.shape <= kNavMeshBuildShapeModifierBox)
    {
        const MinMaxAABB box = ComputePrimitiveBounds(input.transform, input.size);
        input.boundsMin = box.m_Min;
        input.boundsMax = box.m_Max;
    }
    else
    {
        MORIX_LOG_ERROR("RuntimeNavMeshBuilder. Unknown source type: %i\n", int(input.shape));
        input.boundsMin = input.boundsMax = Vector3f(0, 0, 0);
    }
}

bool BoxesOverlap(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    return IntersectMinMaxAABB(MinMaxAABB(aMin, aMax), MinMaxAABB(bMin, bMax));
}

// SpookyHash takes its result words as the seed too, so successive calls on one hash chain, and
// the order and split of the pieces are part of the result.
void HashPiece(const void* bytes, size_t length, Hash128& hash) { SpookyHash128(bytes, length, hash); }

// Positions are first copied to packed three-float vectors, so the hash doesn't depend on how the
// mesh stores them. Other vertex channels are left out: changing only those keeps the hash. Data
// tiles store these hashes, so feeding the same bytes in other pieces would make stored tiles look
// changed and rebuild them.
void HashMeshGeometry(const MeshSharedData& data, Hash128& hash)
{
    const uint32_t count = data.vertexData.GetVertexCount();
    if (count != 0 && data.vertexData.HasChannel(kShaderChannelVertex))
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_initialized(count, Vector3f(0, 0, 0));
        VertexData view;
        view.InitSingleChannel(positions.data(), count, kShaderChannelVertex, {kVertexFormatFloat, 3});
        CopyVertexChannels(count, 1u << kShaderChannelVertex, data.vertexData, view);
        for (const Vector3f& p : positions)
            HashPiece(&p, sizeof(Vector3f), hash);
    }
    HashPiece(data.indexBuffer.data(), data.indexBuffer.size(), hash);
}
} // namespace

// Digests what a tile is built from: settings, coordinate, bordered bounds and each input touching
// those bounds. Inputs are taken in list order, so the same ones in another order give another
// hash. A cancelled build or a tile without cells leaves the default hash, which PrepareTileBuild
// filters out as not valid.
void ComputeTileHash(NavMeshBuildState& state, uint32_t tileIndex)
{
    NavMeshBuildTileRecord& record = state.tileRecords[tileIndex];
    record.hash = Hash128();
    const NavMeshTileCoordinate coordinate = state.tileCoordinates[tileIndex];
    NavMeshBuildConfiguration tile;
    if (state.cancel.load(std::memory_order_acquire) || !ComputeTileConfiguration(coordinate.x, coordinate.y, state.configuration, tile))
        return;
    Hash128 hash;
    HashPiece(&state.settings, sizeof(NavMeshBuildSettings), hash);
    HashPiece(&coordinate.x, sizeof(int32_t), hash);
    HashPiece(&coordinate.y, sizeof(int32_t), hash);
    HashPiece(tile.boundsMin, sizeof(tile.boundsMin), hash);
    HashPiece(tile.boundsMax, sizeof(tile.boundsMax), hash);
    // These bounds include the border, so an input lying only in a neighbour's cells near the edge
    // still counts for this tile.
    const Vector3f tileMin(tile.boundsMin[0], tile.boundsMin[1], tile.boundsMin[2]);
    const Vector3f tileMax(tile.boundsMax[0], tile.boundsMax[1], tile.boundsMax[2]);
    bool overlapped = false;
    for (const BuildInput& input : state.inputs)
    {
        if (!BoxesOverlap(input.boundsMin, input.boundsMax, tileMin, tileMax))
            continue;
        overlapped = true;
        HashPiece(input.transform.m_Data, sizeof(input.transform.m_Data), hash);
        HashPiece(&input.area, 1, hash);
        HashPiece(&input.shape, 1, hash);
        if (input.shape == kNavMeshBuildShapeMesh)
        {
            if (input.meshData != nullptr)
                HashMeshGeometry(*input.meshData, hash);
        }
        else
            HashPiece(&input.size, sizeof(Vector3f), hash);
    }
    // A tile no input touches keeps the default hash and is not built. A data tile left there from
    // an earlier build then finds no record with its stored hash and is removed.
    if (overlapped)
        record.hash = hash;
}

void ComputeTileHashJob(void* userData, uint32_t tileIndex) { ComputeTileHash(*static_cast<NavMeshBuildState*>(userData), tileIndex); }

void PrepareTileBuild(const NavMeshData& data, NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& buildBounds)
{
    PrepareTileBuild(data.GetNavMeshTiles(), data.GetPosition(), data.GetRotation(), state, settings, buildBounds);
}

void PrepareTileBuild(const dynamic_array<NavMeshTileData>& dataTiles, const Vector3f& dataPosition, const Quaternionf& dataRotation,
                      NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& buildBounds)
{
    state.tileCoordinates.clear();
    state.tileRecords.clear();
    // A state prepared again first lets its earlier tile jobs end.
    SyncJobGroup(state.tileJob);
    state.removedTiles.clear();

    // 1. Into the data's local space as it is placed now.
    Matrix4x4f toLocal;
    toLocal.SetTRInverse(dataPosition, dataRotation);
    for (BuildInput& input : state.inputs)
    {
        // Replaced in place, so a second pass over the same inputs would apply the data's
        // placement twice. The bounds are computed from the new transform and must come after it.
        input.transform = toLocal * input.transform;
        ComputeInputBounds(input);
    }

    // 3. Cull to the build box; the input moved into a removed one's place is tested next.
    const MinMaxAABB bounds(buildBounds);
    MinMaxAABB kept;
    bool anyKept = false;
    for (size_t i = 0; i < state.inputs.size();)
    {
        BuildInput& input = state.inputs[i];
        if (!BoxesOverlap(input.boundsMin, input.boundsMax, bounds.m_Min, bounds.m_Max))
        {
            // The culled input's mesh reference is given back before its slot is overwritten. The
            // last input then moves in with its raw pointer, and pop_back drops the old copy
            // without a release, so its count stays right. With A, B, C and B outside, C lands in
            // slot 1 and is tested next.
            ReleaseMeshSharedData(input.meshData);
            input.meshData = nullptr;
            if (i + 1 != state.inputs.size())
                input = state.inputs.back();
            state.inputs.pop_back();
            continue;
        }
        if (!anyKept)
            kept = MinMaxAABB(input.boundsMin, input.boundsMax);
        else
        {
            kept.m_Min = Min(kept.m_Min, input.boundsMin);
            kept.m_Max = Max(kept.m_Max, input.boundsMax);
        }
        anyKept = true;
        ++i;
    }

    // 4. Nothing to build from: every tile of the data goes.
    MinMaxAABB box;
    // The build covers only where the kept inputs and the requested box meet, so a large box
    // around a few small inputs doesn't produce a large grid.
    if (!anyKept || !IntersectAABBMinMax(kept, bounds, box))
    {
        // Removals without any records are still a result: ApplyBuildResult skips a state only
        // when both lists are empty.
        for (size_t j = 0; j < dataTiles.size(); ++j)
            state.removedTiles.push_back(int32_t(j));
        return;
    }

    // 5. Configuration and grid.
    state.settings = settings;
    ComputeBuildConfiguration(settings, box.m_Min, box.m_Max, state.configuration);
    // On refusal the records and the removals are both empty, so ApplyBuildResult leaves the data
    // as it was.
    if (!ComputeTileGrid(state.configuration, state.tileCoordinates))
    {
        ReleaseBuildInputs(state);
        return;
    }
    // Sized before the jobs start, as each job indexes its own record and growing the array later
    // would move them.
    state.tileRecords.resize(state.tileCoordinates.size());

    // 6. Hash every tile.
    {
        JobGroupHandle hashes;
        hashes.SubmitIterationsOrRunHere(ComputeTileHashJob, &state, uint32_t(state.tileCoordinates.size()), nullptr, kJobFlagStartAtOnce);
        // The steps below compare all the hashes, so every hash job must have ended here.
        SyncJobGroup(hashes);
    }

    // 7. Data tiles whose hash no tile of this build has.
    auto recordHas = [&state](const Hash128& hash) {
        for (const NavMeshBuildTileRecord& record : state.tileRecords)
            if (record.hash == hash)
                return true;
        return false;
    };
    // Has to run before the compaction below, which drops the records of unchanged tiles; after
    // it, those tiles would look obsolete and be removed.
    for (size_t j = 0; j < dataTiles.size(); ++j)
        if (!recordHas(dataTiles[j].m_Hash))
            state.removedTiles.push_back(int32_t(j));

    // 8, 9. Tiles with a hash no data tile has, compacted to the front in order.
    auto dataHas = [&dataTiles](const Hash128& hash) {
        for (const NavMeshTileData& tile : dataTiles)
            if (tile.m_Hash == hash)
                return true;
        return false;
    };
    // `build` never passes `i`, so no unread entry is overwritten, and coordinate and record move
    // together because a tile job uses one index for both. With record hashes A, none, B, C and
    // data hashes A, X, tile X is removed, B and C move to slots 0 and 1, and A is left alone.
    // Only the hash moves, as no blob exists yet.
    size_t build = 0;
    for (size_t i = 0; i < state.tileRecords.size(); ++i)
    {
        const Hash128 hash = state.tileRecords[i].hash;
        if (!hash.IsValid() || dataHas(hash))
            continue;
        state.tileCoordinates[build] = state.tileCoordinates[i];
        state.tileRecords[build].hash = hash;
        ++build;
    }
    state.tileRecords.resize(build);
    state.tileCoordinates.resize(build);

    // 10. The tile jobs release the inputs when they end.
    if (build == 0)
    {
        // No tile job will run to release the inputs, so it happens here.
        ReleaseBuildInputs(state);
        return;
    }
    // The jobs keep a bare pointer to the state, so it must outlive tileJob, and the two arrays
    // must not be resized until the group has ended.
    state.tileJob.SubmitIterationsOrRunHere(BuildTileJob, &state, uint32_t(build), ReleaseBuildInputsJob, kJobFlagStartAtOnce);
}
} // namespace morix
