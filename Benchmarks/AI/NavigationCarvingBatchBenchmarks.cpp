// The carving jobs' batch and the navigation data's stored form.
//
// - CarveTileBatch: 64 tiles of 64 x 64 cells, each cut by four upright boxes in one job per tile
//   on 8 workers, against the same batch on 1 worker (target: at least 4 times faster).
// - CarveTileAgainstRebuild: one such tile cut by its four boxes, against rebuilding the same
//   flat tile from its geometry with Recast (heightfield to detail mesh, no obstacles), as a
//   run-time build would (target: at most 0.2 times the rebuild).
// - NavMeshDataBinaryRead: the binary read of a data with 256 tiles of about 64 KB, against
//   memcpy of the same bytes (target: at most 1.3 times the copy).
// - NavMeshDataSwappedRead: the tolerant read of the same data stored in the other byte order
//   (every tile converted), against reversing the bytes of every 32-bit word of the same stream
//   (target: at most 2 times the reversal).
// Each row makes its tiles and data for itself and lets them go when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/NavMesh/Carving/CarveTile.h"
#include "Modules/AI/NavMesh/Tests/Peer/RecastRebuildPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBatchTiles = 64;

CarveShape StandingBox(const Vector3f& centre, float halfX, float halfZ)
{
    CarveShape shape;
    shape.shape = 1;
    shape.center = centre;
    shape.extents = Vector3f(halfX, 1.0f, halfZ);
    shape.axisX = Vector3f(1, 0, 0);
    shape.axisY = Vector3f(0, 1, 0);
    shape.axisZ = Vector3f(0, 0, 1);
    shape.boundsMin = centre - shape.extents;
    shape.boundsMax = centre + shape.extents;
    return shape;
}

struct BatchResult
{
    uint8_t* blob = nullptr;
    int32_t size = 0;
    int32_t status = 0;
};

// 64 tiles in a row, each of 64 cells of 0.25 (16 x 16 quads), and four boxes on each.
struct CarveBatch
{
    std::vector<std::vector<uint8_t>> blobs;
    std::vector<std::vector<CarveShape>> shapes;
    std::vector<BatchResult> results;

    CarveBatch()
    {
        std::mt19937 random(465);
        std::uniform_real_distribution<float> at(2.0f, 14.0f), size(0.3f, 1.0f);
        for (int t = 0; t < kBatchTiles; ++t)
        {
            test::GridTileShape grid;
            grid.tileX = t;
            grid.cells = 64;
            grid.divisions = 16;
            grid.cellSize = 0.25f;
            blobs.push_back(test::WriteTileBlob(test::MakeGridTile(grid)));
            std::vector<CarveShape> boxes;
            for (int k = 0; k < 4; ++k)
                boxes.push_back(StandingBox(Vector3f(16.0f * float(t) + at(random), 0.3f, at(random)), size(random), size(random)));
            std::sort(boxes.begin(), boxes.end(), &CompareCarveShapes);
            shapes.push_back(boxes);
        }
        results.resize(kBatchTiles);
    }
    ~CarveBatch() { Release(); }
    CarveBatch(const CarveBatch&) = delete;
    CarveBatch& operator=(const CarveBatch&) = delete;

    void Release()
    {
        for (BatchResult& result : results)
        {
            if (result.blob != nullptr)
                MORIX_FREE(kMemAI, result.blob);
            result = BatchResult{};
        }
    }
    static void Job(void* userData, uint32_t i)
    {
        CarveBatch& batch = *static_cast<CarveBatch*>(userData);
        BatchResult& result = batch.results[i];
        result.status = CarveTile(&result.blob, &result.size, batch.blobs[i].data(), int32_t(batch.blobs[i].size()), batch.shapes[i].data(),
                                  int32_t(batch.shapes[i].size()), 2.0f, 0.3f, 0.25f / 64.0f, Vector3f::zero, Quaternionf::identity());
    }
};

void RunCarveBatch(benchmark::State& state, int32_t workers)
{
    bench::UseJobWorkersForRow(workers);
    CarveBatch& batch = bench::RowFixture<CarveBatch>();
    for (auto _ : state)
    {
        JobGroupHandle jobs;
        jobs.SubmitIterationsOrRunHere(&CarveBatch::Job, &batch, kBatchTiles, nullptr, kJobFlagStartAtOnce);
        SyncJobGroup(jobs);
        state.PauseTiming();
        batch.Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatchTiles);
}

void BM_CarveTileBatchMorix(benchmark::State& state) { RunCarveBatch(state, 8); }
void BM_CarveTileBatchPeer(benchmark::State& state) { RunCarveBatch(state, 1); }

void BM_CarveTileAgainstRebuildMorix(benchmark::State& state)
{
    CarveBatch& batch = bench::RowFixture<CarveBatch>();
    for (auto _ : state)
    {
        CarveBatch::Job(&batch, 0);
        benchmark::DoNotOptimize(batch.results[0].blob);
        batch.Release();
    }
}

void BM_CarveTileAgainstRebuildPeer(benchmark::State& state)
{
    if (test::RebuildFlatTileWithRecast(64, 0.25f, 0.3f, 2.0f, 0.4f) <= 0)
    {
        state.SkipWithError("Recast built no polygons");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(test::RebuildFlatTileWithRecast(64, 0.25f, 0.3f, 2.0f, 0.4f));
}

// A data of 256 tiles, each a 30 x 30 quad grid tile (about 64 KB), and its written form.
struct StoredNavData
{
    NavMeshData* source = nullptr;
    NavMeshData* target = nullptr;
    dynamic_array<uint8_t> bytes;
    dynamic_array<uint8_t> copy;

    StoredNavData()
    {
        source = NewData();
        target = NewData();
        for (int t = 0; t < 256; ++t)
        {
            test::GridTileShape grid;
            grid.tileX = t % 16;
            grid.tileY = t / 16;
            grid.cells = 60;
            grid.divisions = 30;
            const std::vector<uint8_t> blob = test::WriteTileBlob(test::MakeGridTile(grid));
            NavMeshTileData& tile = source->GetNavMeshTiles().emplace_back();
            tile.m_MeshData.assign(blob.data(), blob.data() + blob.size());
        }
        bytes = test::WriteObjectBytes(*source);
        copy.resize_uninitialized(bytes.size());
    }
    ~StoredNavData()
    {
        DestroyObjectImmediate(source);
        DestroyObjectImmediate(target);
    }
    StoredNavData(const StoredNavData&) = delete;
    StoredNavData& operator=(const StoredNavData&) = delete;

    static NavMeshData* NewData()
    {
        return static_cast<NavMeshData*>(ProduceObject(NavMeshData::GetStaticTypeRecord(), NavMeshData::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
    }
};

// The same data written in the other byte order, field by field as the stored form lays it out
// (an empty name, the tiles each a length, its bytes padded to 4 and a 16-byte hash, default
// build settings, no heightmaps, height meshes or links, zero bounds, identity rotation, zero
// position, agent type 0), with tiles of the other order too; and the class's own tree.
struct SwappedNavData
{
    NavMeshData* target = nullptr;
    dynamic_array<uint8_t> bytes;
    dynamic_array<uint8_t> reversed;
    TypeTree tree;
    std::vector<std::vector<uint8_t>> native;
    bool readsBack = false;

    SwappedNavData()
    {
        target = StoredNavData::NewData();
        test::BuildObjectTypeTree(*target, tree);
        auto word = [this](uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(uint8_t(value >> shift));
        };
        auto real = [&word](float value) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            word(bits);
        };
        word(0);
        word(256);
        for (int t = 0; t < 256; ++t)
        {
            test::GridTileShape grid;
            grid.tileX = t % 16;
            grid.tileY = t / 16;
            grid.cells = 60;
            grid.divisions = 30;
            test::TileBlobDescription description = test::MakeGridTile(grid);
            native.push_back(test::WriteTileBlob(description));
            description.otherByteOrder = true;
            const std::vector<uint8_t> blob = test::WriteTileBlob(description);
            word(uint32_t(blob.size()));
            bytes.insert(bytes.end(), blob.data(), blob.data() + blob.size());
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
            for (int k = 0; k < 16; ++k)
                bytes.push_back(0);
        }
        const NavMeshBuildSettings settings;
        word(uint32_t(settings.agentTypeID));
        for (float value : {settings.agentRadius, settings.agentHeight, settings.agentSlope, settings.agentClimb, settings.ledgeDropHeight,
                            settings.maxJumpAcrossDistance, settings.minRegionArea})
            real(value);
        word(uint32_t(settings.manualCellSize));
        real(settings.cellSize);
        word(uint32_t(settings.manualTileSize));
        word(uint32_t(settings.tileSize));
        word(uint32_t(settings.accuratePlacement));
        word(0); // the debug flags byte and its padding
        for (int k = 0; k < 3; ++k)
            word(0); // heightmaps, height meshes, links
        for (float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f})
            real(value);
        word(0);
        reversed.resize_uninitialized(bytes.size());
        // The row is meaningful only when the read gives the native tiles back.
        readsBack = test::ReadObjectWithStoredTree(tree, bytes, *target, kTransferOptionSwapEndianess) == bytes.size() &&
                    target->GetNavMeshTiles().size() == native.size();
        for (size_t t = 0; readsBack && t < native.size(); ++t)
        {
            const dynamic_array<uint8_t>& read = target->GetNavMeshTiles()[t].m_MeshData;
            readsBack = read.size() == native[t].size() && std::memcmp(read.data(), native[t].data(), read.size()) == 0;
        }
    }
    ~SwappedNavData() { DestroyObjectImmediate(target); }
    SwappedNavData(const SwappedNavData&) = delete;
    SwappedNavData& operator=(const SwappedNavData&) = delete;
};

void BM_NavMeshDataSwappedReadMorix(benchmark::State& state)
{
    SwappedNavData& data = bench::RowFixture<SwappedNavData>();
    if (!data.readsBack)
    {
        state.SkipWithError("the other byte order does not read back as the native tiles");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(test::ReadObjectWithStoredTree(data.tree, data.bytes, *data.target, kTransferOptionSwapEndianess));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}

void BM_NavMeshDataSwappedReadPeer(benchmark::State& state)
{
    SwappedNavData& data = bench::RowFixture<SwappedNavData>();
    const size_t words = data.bytes.size() / 4;
    for (auto _ : state)
    {
        const uint8_t* from = data.bytes.data();
        uint8_t* to = data.reversed.data();
        for (size_t w = 0; w < words; ++w)
        {
            uint32_t value;
            std::memcpy(&value, from + 4 * w, 4);
            value = __builtin_bswap32(value);
            std::memcpy(to + 4 * w, &value, 4);
        }
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}

void BM_NavMeshDataBinaryReadMorix(benchmark::State& state)
{
    StoredNavData& data = bench::RowFixture<StoredNavData>();
    for (auto _ : state)
        benchmark::DoNotOptimize(test::ReadObjectBytes(data.bytes, *data.target));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}

void BM_NavMeshDataBinaryReadPeer(benchmark::State& state)
{
    StoredNavData& data = bench::RowFixture<StoredNavData>();
    for (auto _ : state)
    {
        std::memcpy(data.copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(data.copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
} // namespace

BENCHMARK(BM_CarveTileBatchMorix)->Name("BM_CarveTileBatch/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CarveTileBatchPeer)->Name("BM_CarveTileBatch/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CarveTileAgainstRebuildMorix)->Name("BM_CarveTileAgainstRebuild/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarveTileAgainstRebuildPeer)->Name("BM_CarveTileAgainstRebuild/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NavMeshDataBinaryReadMorix)->Name("BM_NavMeshDataBinaryRead/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshDataBinaryReadPeer)->Name("BM_NavMeshDataBinaryRead/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshDataSwappedReadMorix)->Name("BM_NavMeshDataSwappedRead/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavMeshDataSwappedReadPeer)->Name("BM_NavMeshDataSwappedRead/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
