// LZ4 block decoding through the compression front end against calling liblz4 directly,
// on the 128 KiB chunks archive blocks are written in: the front end should cost no more
// than one virtual call.

#include <benchmark/benchmark.h>

#include <lz4.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/Compression/Compression.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Packs one generated text chunk with liblz4 and times unpacking it, once through a Decompressor
// and once through LZ4_decompress_safe. Both rows call the same MakeChunk() and Compress(), so
// they decode identical bytes. Buffers and the decompressor are made before the loop, which leaves
// only the decode calls in the timing. Throughput counts decoded bytes, not compressed ones.
constexpr size_t kChunkSize = 128 * 1024;

std::vector<uint8_t> MakeChunk()
{
    std::vector<uint8_t> bytes;
    char line[64];
    for (int i = 0; bytes.size() < kChunkSize; ++i)
    {
        // Repeated words with changing numbers give LZ4 matches and literals to mix: i = 2 yields
        // "object 2 position 838 2".
        const int length = std::snprintf(line, sizeof(line), "object %d position %d %d\n", i, (i * 7919) % 1000, i % 17);
        bytes.insert(bytes.end(), line, line + length);
    }
    // The last line usually runs past the end, so it is cut to leave exactly 131072 bytes.
    bytes.resize(kChunkSize);
    return bytes;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& source)
{
    // The bound is LZ4's worst case, so even incompressible input would fit.
    std::vector<uint8_t> compressed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(source.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(source.data()), reinterpret_cast<char*>(compressed.data()),
                                          static_cast<int>(source.size()), static_cast<int>(compressed.size()));
    // LZ4 returns 0 on failure, which leaves an empty vector.
    compressed.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return compressed;
}

void BM_Lz4DecodeMorix(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compress(MakeChunk());
    std::vector<uint8_t> decoded(kChunkSize);
    morix::Decompressor* decompressor = morix::CreateDecompressor(morix::kCompressionLz4, morix::kMemFile);
    for (auto _ : state)
    {
        // Both sizes go in by pointer, so they are set again for each pass.
        uint64_t sourceSize = compressed.size();
        uint64_t size = decoded.size();
        benchmark::DoNotOptimize(decompressor->Decompress(compressed.data(), &sourceSize, decoded.data(), &size));
        // Makes the compiler treat the decoded bytes as read, so the writes are kept.
        benchmark::ClobberMemory();
    }
    // Takes the same memory label the decompressor was created with.
    morix::DestroyDecompressor(decompressor, morix::kMemFile);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChunkSize));
}

void BM_Lz4DecodePeer(benchmark::State& state)
{
    const std::vector<uint8_t> compressed = Compress(MakeChunk());
    std::vector<uint8_t> decoded(kChunkSize);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LZ4_decompress_safe(reinterpret_cast<const char*>(compressed.data()),
                                                     reinterpret_cast<char*>(decoded.data()), static_cast<int>(compressed.size()),
                                                     static_cast<int>(decoded.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChunkSize));
}
} // namespace

BENCHMARK(BM_Lz4DecodeMorix)->Name("Lz4Decode_128KB/Morix");
BENCHMARK(BM_Lz4DecodePeer)->Name("Lz4Decode_128KB/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
