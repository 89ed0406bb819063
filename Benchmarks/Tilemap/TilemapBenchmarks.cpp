// Tilemap storage.
//
// - TilemapAcquireColor: taking an entry for each of 1,000 colours held by 1,000 colour entries
//   (the scan stops at the match; given back at once so the arrays do not change), against a
//   plain linear search of the same values in a std::vector of the same colours.
// - TilemapReadTiles: the binary read of a tilemap of 100,000 tiles, against inserting the same
//   100,000 records into the same ordered map from memory.
// Every row works on its own objects and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kColors = 1000;
constexpr int kTiles = 100000;

ColorRGBA NthColor(int i) { return ColorRGBA(float(i % 10) * 0.1f, float((i / 10) % 10) * 0.1f, float(i / 100) * 0.1f, 1.0f); }

struct ColorEntries
{
    dynamic_array<TilemapRefCountedData<ColorRGBA>> entries{kMemDynamicArray};
    std::vector<ColorRGBA> plain;
    ColorEntries()
    {
        for (int i = 0; i < kColors; ++i)
        {
            AcquireSharedEntry(entries, NthColor(i));
            plain.push_back(NthColor(i));
        }
    }
};

void TilemapAcquireColorMorix(benchmark::State& state)
{
    ColorEntries& fixture = bench::RowFixture<ColorEntries>();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (int i = 0; i < kColors; ++i)
        {
            const uint32_t index = AcquireSharedEntry(fixture.entries, fixture.plain[size_t(i)]);
            ReleaseSharedEntry(fixture.entries, index);
            sum += index;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void TilemapAcquireColorPeer(benchmark::State& state)
{
    ColorEntries& fixture = bench::RowFixture<ColorEntries>();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (int i = 0; i < kColors; ++i)
        {
            const ColorRGBA& wanted = fixture.plain[size_t(i)];
            size_t found = 0;
            while (found < fixture.plain.size())
            {
                const ColorRGBA& c = fixture.plain[found];
                if (c.r == wanted.r && c.g == wanted.g && c.b == wanted.b && c.a == wanted.a)
                    break;
                ++found;
            }
            sum += found;
        }
        benchmark::DoNotOptimize(sum);
    }
}

struct StoredTiles
{
    Tilemap* source = nullptr;
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    std::vector<std::pair<Vector3Int, Tile>> records;
    StoredTiles()
    {
        source = static_cast<Tilemap*>(ProduceObject(&Tilemap::s_TypeRecord, &Tilemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        AcquireSharedEntry(source->GetTileAssetArrayForEdit(), PPtr<Object>::FromInstanceID(1));
        for (int i = 0; i < kTiles; ++i)
        {
            Tile tile;
            tile.m_TileIndex = 0;
            const Vector3Int cell(i % 400, i / 400, 0);
            source->GetTilesForEdit()[cell] = tile;
            records.emplace_back(cell, tile);
        }
        bytes = test::WriteObjectBytes(*source);
    }
    ~StoredTiles() { Object::Delete(source); }
    StoredTiles(const StoredTiles&) = delete;
    StoredTiles& operator=(const StoredTiles&) = delete;
};

void TilemapReadTilesMorix(benchmark::State& state)
{
    StoredTiles& fixture = bench::RowFixture<StoredTiles>();
    Tilemap* read = static_cast<Tilemap*>(ProduceObject(&Tilemap::s_TypeRecord, &Tilemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    for (auto _ : state)
    {
        test::ReadObjectBytes<BinaryReadTransfer>(fixture.bytes, *read);
        benchmark::DoNotOptimize(read->GetTiles().size());
    }
    Object::Delete(read);
}

void TilemapReadTilesPeer(benchmark::State& state)
{
    StoredTiles& fixture = bench::RowFixture<StoredTiles>();
    Tilemap::TileMap map;
    for (auto _ : state)
    {
        map.clear();
        for (const auto& [cell, tile] : fixture.records)
            map.emplace(cell, tile);
        benchmark::DoNotOptimize(map.size());
    }
}

BENCHMARK(TilemapAcquireColorMorix)->Name("TilemapAcquireColor/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapAcquireColorPeer)->Name("TilemapAcquireColor/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapReadTilesMorix)->Name("TilemapReadTiles/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TilemapReadTilesPeer)->Name("TilemapReadTiles/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
