// Blobs of one megabyte of numbers (a float array of 262144 values): the binary read into a
// block allocator reserved for it beside a plain read of the same bytes from the same cache
// into a fresh block of the same label, and the size pass plus the blob write of the built blob
// beside a memcpy of its bytes. The peer reads with BlockCacheReader::ReadLarge: Read serves
// at most one cache block (256 bytes of a memory stream) and leaves the rest of a longer
// buffer zero, which would time a memset.

#include <benchmark/benchmark.h>

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/BlobTransfers.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kValueCount = 262144;

struct NumberBlob
{
    BlobArray<float> m_Values;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
    }
};

struct Built
{
    BlockBlobAllocator allocator{kMemAnimation};
    NumberBlob* blob = nullptr;
    dynamic_array<uint8_t> stream{kMemAnimation};
};

// Made once and kept to the end of the process (no destruction after the memory system is gone).
Built& GetBuilt()
{
    static Built& built = *new Built;
    static bool made = [] {
        Built& b = built;
        b.blob = b.allocator.Construct<NumberBlob>(8);
        float* values = static_cast<float*>(b.allocator.Allocate(kValueCount * sizeof(float), 4));
        for (uint32_t i = 0; i < kValueCount; ++i)
            values[i] = static_cast<float>(i) * 0.5f;
        b.blob->m_Values.Assign(values, kValueCount);
        MemoryStreamCacheWriter cache(b.stream);
        BinaryWriteTransfer transfer(kTransferOptionNone, &b.allocator);
        transfer.GetCacheWriter().InitWrite(cache);
        b.blob->Transfer(transfer);
        transfer.GetCacheWriter().CompleteWriting();
        return true;
    }();
    (void)made;
    return built;
}

void BM_AnimationBlobBinaryReadMorix(benchmark::State& state)
{
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    BlockBlobAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        allocator.ReleaseAll();
        allocator.Reserve(built.stream.size() + 64);
        NumberBlob* blob = allocator.Construct<NumberBlob>(8);
        BinaryReadTransfer transfer(kTransferOptionNone, kMemAnimation, &allocator);
        transfer.GetCacheReader().InitRead(cache, 0, built.stream.size());
        blob->Transfer(transfer);
        transfer.GetCacheReader().EndReading();
        benchmark::DoNotOptimize(blob->m_Values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(built.stream.size()));
}
void BM_AnimationBlobBinaryReadPeer(benchmark::State& state)
{
    // The same bytes into fresh memory of the same label, as the blob's block is fresh.
    Built& built = GetBuilt();
    MemoryStreamCacheReader cache(built.stream);
    for (auto _ : state)
    {
        void* buffer = MORIX_MALLOC(kMemAnimation, built.stream.size() + 64);
        BlockCacheReader reader;
        reader.InitRead(cache, 0, built.stream.size());
        reader.ReadLarge(buffer, built.stream.size());
        reader.EndReading();
        benchmark::DoNotOptimize(buffer);
        MORIX_FREE(kMemAnimation, buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(built.stream.size()));
}

void BM_AnimationBlobImageWriteMorix(benchmark::State& state)
{
    Built& built = GetBuilt();
    dynamic_array<uint8_t> image(kMemTempAlloc);
    for (auto _ : state)
    {
        image.clear();
        const size_t rootSize = BlobSizeTransfer::RootSize(*built.blob, kTransferOptionNone, kBlobTargetRunningPlayer);
        BlobWrite writer(image, kTransferOptionNone, kBlobTargetRunningPlayer);
        writer.TransferRoot(*built.blob);
        benchmark::DoNotOptimize(rootSize);
        benchmark::DoNotOptimize(image.data());
    }
}
void BM_AnimationBlobImageWritePeer(benchmark::State& state)
{
    Built& built = GetBuilt();
    const size_t bytes = 16 + kValueCount * sizeof(float);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    image.resize(bytes);
    for (auto _ : state)
    {
        std::memcpy(image.data(), built.blob->m_Values.data(), kValueCount * sizeof(float));
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_AnimationBlobBinaryReadMorix)->Name("BM_AnimationBlobBinaryRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationBlobBinaryReadPeer)->Name("BM_AnimationBlobBinaryRead/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationBlobImageWriteMorix)->Name("BM_AnimationBlobImageWrite/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationBlobImageWritePeer)->Name("BM_AnimationBlobImageWrite/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
