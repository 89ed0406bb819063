// The engine's hashes against XXH3 on the input sizes their callers use: strings of up to
// 255 characters and byte blocks of 4,096 bytes.

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstdint>
#include <vector>

#include "Foundation/Hashing/CityHash.h"
#include "Foundation/Hashing/SpookyHash.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Each benchmark hashes one pseudo-random buffer over and over, built before the timed loop, and
// reports bytes per second. The generator starts from a fixed state, so both sides of a pair get
// identical bytes for a given size. The size comes from the Arg of the registration, which lets
// one function serve both the 255-byte and the 4,096-byte rows.
std::vector<uint8_t> MakeInput(size_t size)
{
    std::vector<uint8_t> bytes;
    bytes.resize(size);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator, which wraps at 2^32,
        // repeat after very few steps; the lowest one merely alternates.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

void BM_CityHash64Morix(benchmark::State& state)
{
    const std::vector<uint8_t> input = MakeInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        // Hands the buffer's address to the compiler as if the bytes might be changed, so it can't
        // compute the hash once and move it out of the loop.
        benchmark::DoNotOptimize(input.data());
        benchmark::DoNotOptimize(morix::CityHash64(input.data(), input.size()));
    }
    // Bytes are passes times input size: 1,000 passes at 255 bytes count as 255,000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_CityHash64Peer(benchmark::State& state)
{
    const std::vector<uint8_t> input = MakeInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(input.data());
        benchmark::DoNotOptimize(XXH3_64bits(input.data(), input.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_SpookyHash128Morix(benchmark::State& state)
{
    const std::vector<uint8_t> input = MakeInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(input.data());
        // Both words are passed by address, so they are set to zero again in each pass and every
        // call starts from the same values.
        uint64_t hash1 = 0;
        uint64_t hash2 = 0;
        morix::SpookyHash128(input.data(), input.size(), &hash1, &hash2);
        // Both halves are kept, otherwise the compiler could drop work that feeds only one of
        // them.
        benchmark::DoNotOptimize(hash1);
        benchmark::DoNotOptimize(hash2);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_SpookyHash128Peer(benchmark::State& state)
{
    const std::vector<uint8_t> input = MakeInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(input.data());
        // The peer returns its 128 bits by value, so a single call keeps both halves.
        benchmark::DoNotOptimize(XXH3_128bits(input.data(), input.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
} // namespace

// The argument becomes state.range(0). Both rows of a pair must use the same one to be comparable.
BENCHMARK(BM_CityHash64Morix)->Name("CityHash64_255B/Morix")->Arg(255);
BENCHMARK(BM_CityHash64Peer)->Name("CityHash64_255B/Peer")->Arg(255);
BENCHMARK(BM_CityHash64Morix)->Name("CityHash64_4KB/Morix")->Arg(4096);
BENCHMARK(BM_CityHash64Peer)->Name("CityHash64_4KB/Peer")->Arg(4096);
BENCHMARK(BM_SpookyHash128Morix)->Name("SpookyHash128_255B/Morix")->Arg(255);
BENCHMARK(BM_SpookyHash128Peer)->Name("SpookyHash128_255B/Peer")->Arg(255);
BENCHMARK(BM_SpookyHash128Morix)->Name("SpookyHash128_4KB/Morix")->Arg(4096);
BENCHMARK(BM_SpookyHash128Peer)->Name("SpookyHash128_4KB/Peer")->Arg(4096);
} // namespace MORIX_BENCHMARK_LOCAL
