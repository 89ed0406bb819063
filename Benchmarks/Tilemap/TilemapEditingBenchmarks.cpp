// Tilemap editing.
//
// - TilemapCompressBounds: compressing the bounds of a tilemap of 100,000 tiles (every entry of
//   its four arrays in use, so each pass does the whole compaction and re-pointing work and
//   leaves the same state), against one plain pass copying the same 100,000 records into a
//   vector while taking their minimum and maximum cell.
// Every row works on its own objects and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Modules/Tilemap/Tilemap.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kCompressTiles = 100000;

struct CompressTiles
{
    Tilemap* tilemap = nullptr;
    std::vector<std::pair<Vector3Int, Tile>> records;
    CompressTiles()
    {
        tilemap = static_cast<Tilemap*>(ProduceObject(&Tilemap::s_TypeRecord, &Tilemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        for (int i = 0; i < kCompressTiles; ++i)
        {
            Tile tile;
            tile.m_TileIndex = AcquireSharedEntry(tilemap->GetTileAssetArrayForEdit(), PPtr<Object>::FromInstanceID(1 + i % 50));
            tile.m_TileColorIndex = AcquireSharedEntry(tilemap->GetTileColorArrayForEdit(), ColorRGBA(float(i % 7) / 7.0f, 0, 0, 1));
            const Vector3Int cell(i % 400 - 200, i / 400, 0);
            tilemap->GetTilesForEdit()[cell] = tile;
            records.emplace_back(cell, tile);
        }
    }
    ~CompressTiles() { Object::Delete(tilemap); }
    CompressTiles(const CompressTiles&) = delete;
    CompressTiles& operator=(const CompressTiles&) = delete;
};

void TilemapCompressBoundsMorix(benchmark::State& state)
{
    CompressTiles& fixture = bench::RowFixture<CompressTiles>();
    for (auto _ : state)
    {
        fixture.tilemap->CompressBounds();
        benchmark::DoNotOptimize(fixture.tilemap->GetSize().x);
    }
}

void TilemapCompressBoundsPeer(benchmark::State& state)
{
    CompressTiles& fixture = bench::RowFixture<CompressTiles>();
    std::vector<std::pair<Vector3Int, Tile>> copy;
    copy.reserve(fixture.records.size());
    for (auto _ : state)
    {
        copy.clear();
        Vector3Int low = fixture.records.front().first;
        Vector3Int high = low;
        for (const auto& record : fixture.records)
        {
            copy.push_back(record);
            low = Vector3Int(std::min(low.x, record.first.x), std::min(low.y, record.first.y), std::min(low.z, record.first.z));
            high = Vector3Int(std::max(high.x, record.first.x), std::max(high.y, record.first.y), std::max(high.z, record.first.z));
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(high.x - low.x);
    }
}

BENCHMARK(TilemapCompressBoundsMorix)->Name("TilemapCompressBounds/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TilemapCompressBoundsPeer)->Name("TilemapCompressBounds/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
