// The index table with six bit arrays and three value arrays (the skinned-mesh renderer
// manager's set) beside the same bookkeeping written with nine std::vectors and a free list:
// 10^6 free/allocate pairs over 1,024 live indices, in an order fixed for both.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Foundation/Containers/BitArray.h"
#include "Foundation/Containers/IndexTable.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Both tables offer Allocate, Free and Checksum, and one benchmark template drives either. A pass
// builds a table, allocates 1,024 indices, then a million times frees the index at a chosen
// position and stores a newly allocated one there. The positions are drawn once from a fixed seed,
// so both sides free in the same order. Each table keeps a count of set bits per bit array and
// resets the values of an index as it comes and goes.
constexpr int kLive = 1024;
constexpr int kPairs = 1000000;
constexpr int kBitArrays = 6;
// Which of the six start set for a new index.
constexpr bool kDefaultBits[kBitArrays] = {true, false, false, false, false, true};

const std::vector<uint32_t>& FreedPositions()
{
    static const std::vector<uint32_t> positions = [] {
        std::mt19937 random(77);
        std::vector<uint32_t> order(kPairs);
        for (uint32_t& position : order)
            position = random() % kLive;
        return order;
    }();
    return positions;
}

struct MorixTable
{
    // The table is given the addresses of this object's own pointers and counts, so the object
    // must stay where it is while the arrays are registered; a copy or move would leave the table
    // with the old addresses.
    MorixTable()
    {
        table.Init();
        for (int i = 0; i < kBitArrays; ++i)
            table.AddBitArray(&bits[i], &counts[i], kDefaultBits[i]);
        table.AddValueArray(sizeof(void*), reinterpret_cast<void**>(&renderers), &kNoPointer, &kNoPointer);
        table.AddValueArray(sizeof(void*), reinterpret_cast<void**>(&records), &kNoPointer, &kNoPointer);
        table.AddValueArray(sizeof(int32_t), reinterpret_cast<void**>(&next), &kNoIndex, &kNoIndex);
    }
    ~MorixTable()
    {
        // Arrays are taken out by the same addresses they were added with, and all of them before
        // the table itself is destroyed.
        for (int i = 0; i < kBitArrays; ++i)
            table.RemoveBitArray(&bits[i]);
        table.RemoveValueArray(reinterpret_cast<void**>(&renderers));
        table.RemoveValueArray(reinterpret_cast<void**>(&records));
        table.RemoveValueArray(reinterpret_cast<void**>(&next));
        table.Destroy();
    }
    uint32_t Allocate() { return table.AllocateIndex(); }
    void Free(uint32_t index) { table.FreeIndex(index); }
    int32_t Checksum() const { return counts[0] + counts[5] + next[0]; }

    // Static members, because AddValueArray takes the address of these values.
    static constexpr void* kNoPointer = nullptr;
    static constexpr int32_t kNoIndex = -1;
    morix::IndexTable table;
    uint32_t* bits[kBitArrays] = {};
    int32_t counts[kBitArrays] = {};
    void** renderers = nullptr;
    void** records = nullptr;
    int32_t* next = nullptr;
};

// The same rules with std containers: capacity doubling, the words and values resized with it.
struct VectorTable
{
    uint32_t Allocate()
    {
        uint32_t index;
        if (!freeIndices.empty())
        {
            // The index freed last is reused first, so in the benchmark each Allocate after a Free
            // gets the same index back and nothing grows.
            index = freeIndices.back();
            freeIndices.pop_back();
        }
        else
        {
            index = count;
            if (count >= capacity)
            {
                // Capacity goes 1, 2, 4 and so on, so 1,024 indices take 11 growths, each resizing
                // all nine vectors.
                capacity = capacity == 0 ? 1 : capacity * 2;
                for (std::vector<uint32_t>& words : bits)
                    words.resize(morix::BitArrayWordCount(capacity));
                renderers.resize(capacity);
                records.resize(capacity);
                next.resize(capacity);
            }
            ++count;
        }
        for (int i = 0; i < kBitArrays; ++i)
        {
            if (kDefaultBits[i])
                ++counts[i];
            // Written for false as well as true, so a new index doesn't depend on what the bit
            // held before.
            morix::SetBit(bits[i].data(), index, kDefaultBits[i]);
        }
        renderers[index] = nullptr;
        records[index] = nullptr;
        next[index] = -1;
        return index;
    }
    void Free(uint32_t index)
    {
        for (int i = 0; i < kBitArrays; ++i)
        {
            // The count drops only for a bit that was set, which keeps it equal to the number of
            // set bits even if a bit was changed after allocation.
            if (morix::IsBitSet(bits[i].data(), index))
            {
                --counts[i];
                morix::SetBit(bits[i].data(), index, false);
            }
        }
        renderers[index] = nullptr;
        records[index] = nullptr;
        next[index] = -1;
        // The caller must pass a live index: freeing one twice would queue it twice, and two later
        // allocations would share it.
        freeIndices.push_back(index);
    }
    // Needs at least one allocation, as it reads next[0]. With 1,024 live indices and untouched
    // defaults it gives 1,024 + 1,024 - 1 = 2,047.
    int32_t Checksum() const { return counts[0] + counts[5] + next[0]; }

    uint32_t capacity = 0;
    // Indices ever handed out, not those live now: Free leaves it alone, so live ones are count
    // less the size of freeIndices.
    uint32_t count = 0;
    std::vector<uint32_t> bits[kBitArrays];
    int32_t counts[kBitArrays] = {};
    std::vector<void*> renderers;
    std::vector<void*> records;
    std::vector<int32_t> next;
    std::vector<uint32_t> freeIndices;
};

template<class Table>
void FreeAndAllocatePairs(benchmark::State& state)
{
    const std::vector<uint32_t>& positions = FreedPositions();
    for (auto _ : state)
    {
        // Building, the first 1,024 allocations and destruction are timed too, though only the
        // pairs count as items.
        Table table;
        uint32_t live[kLive];
        for (uint32_t& index : live)
            index = table.Allocate();
        for (uint32_t position : positions)
        {
            // Freeing comes first, so the number of live indices dips to 1,023 and never passes
            // 1,024.
            table.Free(live[position]);
            live[position] = table.Allocate();
        }
        benchmark::DoNotOptimize(table.Checksum());
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

BENCHMARK_TEMPLATE(FreeAndAllocatePairs, MorixTable)->Name("IndexTableFreeAllocate/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FreeAndAllocatePairs, VectorTable)->Name("IndexTableFreeAllocate/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
