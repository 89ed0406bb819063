// String append and dynamic_array push_back, each beside its standard-library peer.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Many small appends building a long text, as log lines and paths are built.
constexpr int kAppendCount = 4096;
const char kPiece[] = "piece/";
// sizeof counts the terminating zero, so 7 - 1 = 6 characters are appended.
constexpr size_t kPieceLength = sizeof(kPiece) - 1;

void StringAppendMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new string each iteration puts growth from empty, and the release at the end of the
        // scope, inside the measured time. Reserving or reusing it would leave only the copying.
        morix::String text;
        for (int i = 0; i < kAppendCount; ++i)
        {
            text.Append(kPiece, kPieceLength);
            // The mask cycles through 'a' to 'p': i = 15 adds 'p' and i = 16 adds 'a' again.
            text.push_back(static_cast<char>('a' + (i & 15)));
        }
        benchmark::DoNotOptimize(text.c_str());
        benchmark::ClobberMemory();
    }
    // Each step adds the 6 characters of the piece and one letter, so an iteration counts 4096 * 7
    // = 28672 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAppendCount * (kPieceLength + 1));
}

void StringAppendPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string text;
        for (int i = 0; i < kAppendCount; ++i)
        {
            text.append(kPiece, kPieceLength);
            text.push_back(static_cast<char>('a' + (i & 15)));
        }
        benchmark::DoNotOptimize(text.c_str());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kAppendCount * (kPieceLength + 1));
}

constexpr int kPushCount = 16384;

void DynamicArrayPushBackMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Starts empty and unreserved on purpose of the measurement: the reallocations on the way
        // to 16384 elements are part of the cost, as in the peer.
        morix::dynamic_array<int> values;
        for (int i = 0; i < kPushCount; ++i)
            values.push_back(i);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    // Counts pushed elements, so the rate spreads the cost of the reallocations over all 16384
    // pushes.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPushCount);
}

void DynamicArrayPushBackPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> values;
        for (int i = 0; i < kPushCount; ++i)
            values.push_back(i);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPushCount);
}
} // namespace

BENCHMARK(StringAppendMorix)->Name("BM_StringAppend/Morix");
BENCHMARK(StringAppendPeer)->Name("BM_StringAppend/Peer");
BENCHMARK(DynamicArrayPushBackMorix)->Name("BM_DynamicArrayPushBack/Morix");
BENCHMARK(DynamicArrayPushBackPeer)->Name("BM_DynamicArrayPushBack/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
