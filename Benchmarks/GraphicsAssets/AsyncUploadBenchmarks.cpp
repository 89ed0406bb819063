// The streamed texture upload: 64 textures of 1 MiB each read from a resource file through a
// 16 MB ring and uploaded to the null device in one unbounded slice at a time, against a pread
// loop over the same bytes followed by the same device calls (delete, upload, sampler state,
// name) on one thread; and the loading thread's part, AcquireCommand + QueueCommand, against a
// push onto a std::deque under a std::mutex. The queue pair also counts the blocks the engine
// path leaves live per batch after warm-up (the pools keep what they made: 0 expected).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kTextureCount = 64;
constexpr int32_t kSide = 512; // 512 x 512 RGBA32: 1 MiB
constexpr uint64_t kTextureBytes = static_cast<uint64_t>(kSide) * kSide * 4;
constexpr int kRingMegabytes = 16;
constexpr TextureID kFirstTexture = 70000;

// The resource file of the 64 textures, written once by the asset writer.
struct StreamedFile
{
    std::string path;
    std::vector<uint32_t> offsets;
};
const StreamedFile& BenchmarkResourceFile()
{
    static StreamedFile file = [] {
        StreamedFile made;
        AssetFileWriter writer;
        std::vector<uint8_t> texels(kTextureBytes);
        for (int i = 0; i < kTextureCount; ++i)
        {
            for (size_t b = 0; b < texels.size(); b += 4096)
                texels[b] = static_cast<uint8_t>(i + b);
            made.offsets.push_back(writer.AddResourceData(kAssetFileResourceImageResS, texels.data(), texels.size()));
        }
        const std::string assets = bench::GetBenchmarkFolder().Add("streamed.assets");
        bench::GetBenchmarkFolder().Add("streamed.assets.resS");
        writer.WriteFile(assets.c_str());
        made.path = assets + ".resS";
        return made;
    }();
    return file;
}

void FillCommand(AsyncUploadCommand& command, const StreamedFile& file, int index, int32_t side)
{
    command.textureId = kFirstTexture + static_cast<TextureID>(index);
    command.name = "Streamed";
    command.path = file.path.c_str();
    command.fileOffset = file.offsets[static_cast<size_t>(index) % file.offsets.size()];
    command.format = kTexFormatRGBA32;
    command.uploadWidth = command.dataWidth = side;
    command.uploadHeight = command.dataHeight = side;
    command.imageSize = static_cast<uint64_t>(side) * static_cast<uint64_t>(side) * 4u;
    command.uploadFlags = kUploadTextureDataStaysValid;
    command.SetSamplerField(kAsyncUploadMipCount, 1);
    command.SetSamplerField(kAsyncUploadDimension, kTexDim2D);
    command.SetSamplerField(kAsyncUploadAniso, 1);
    command.SetSamplerField(kAsyncUploadFilterMode, 1);
}

void BM_StreamedUploadMorix(benchmark::State& state)
{
    const StreamedFile& file = BenchmarkResourceFile();
    NullGfxDevice device(GfxDeviceRenderer::Null);
    AsyncUploadManager manager;
    std::vector<AsyncUploadHandle> handles(kTextureCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kTextureCount; ++i)
        {
            AsyncUploadCommand* command = manager.AcquireCommand();
            FillCommand(*command, file, i, kSide);
            handles[static_cast<size_t>(i)] = manager.QueueCommand(command);
        }
        // An unbounded slice: every pass uploads whatever is ready, then waits for the oldest read.
        while (!AsyncUploadManager::IsCommandDone(handles.back()))
        {
            manager.AsyncResourceUpload(device, 1000000, kRingMegabytes, 0);
            manager.WaitForCurrentRead();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextureCount * static_cast<int64_t>(kTextureBytes));
}

void BM_StreamedUploadPeer(benchmark::State& state)
{
    const StreamedFile& file = BenchmarkResourceFile();
    NullGfxDevice device(GfxDeviceRenderer::Null);
    std::vector<uint8_t> buffer(kTextureBytes + 4);
    const GraphicsFormat format = GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear);
    GfxTextureParams params;
    params.dimension = kTexDim2D;
    params.filterMode = 1;
    params.anisoLevel = 1;
    for (auto _ : state)
    {
        const int descriptor = open(file.path.c_str(), O_RDONLY);
        for (int i = 0; i < kTextureCount; ++i)
        {
            const ssize_t read = pread(descriptor, buffer.data(), kTextureBytes, file.offsets[static_cast<size_t>(i)]);
            benchmark::DoNotOptimize(read);
            const TextureID texture = kFirstTexture + static_cast<TextureID>(i);
            GfxTextureUpload upload;
            upload.data = buffer.data();
            upload.dataSize = upload.imageSize = kTextureBytes;
            upload.width = upload.height = kSide;
            upload.format = format;
            upload.uploadFlags = kUploadTextureDataStaysValid;
            device.DeleteTexture(texture);
            device.UploadTexture2D(texture, upload);
            device.SetTextureParams(texture, params);
            device.SetTextureName(texture, "Streamed");
        }
        close(descriptor);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextureCount * static_cast<int64_t>(kTextureBytes));
}

constexpr int kQueueBatch = 256;

// Batches of kQueueBatch commands of 4 x 4 texels; between batches (not timed) the device step
// reads and uploads them, which gives the commands and nodes back to their pools.
void BM_QueueCommandMorix(benchmark::State& state)
{
    const StreamedFile& file = BenchmarkResourceFile();
    NullGfxDevice device(GfxDeviceRenderer::Null);
    AsyncUploadManager manager;
    std::vector<AsyncUploadHandle> handles(kQueueBatch);
    auto drain = [&] {
        while (!AsyncUploadManager::IsCommandDone(handles.back()))
        {
            manager.AsyncResourceUpload(device, 1000000, 1, 0);
            manager.WaitForCurrentRead();
        }
    };
    int64_t grownBlocks = 0;
    int64_t batches = 0;
    int64_t before = 0;
    int queued = 0;
    for (auto _ : state)
    {
        // The loading thread's part; the texture's own fields are filled between the two calls
        // (the strings are set below, outside the timing: they are the texture's copy, not the
        // queue's work).
        AsyncUploadCommand* command = manager.AcquireCommand();
        command->textureId = kFirstTexture + static_cast<TextureID>(queued);
        command->format = kTexFormatRGBA32;
        command->uploadWidth = command->uploadHeight = 4;
        command->imageSize = 64;
        command->SetSamplerField(kAsyncUploadMipCount, 1);
        command->SetSamplerField(kAsyncUploadDimension, kTexDim2D);
        handles[static_cast<size_t>(queued)] = manager.QueueCommand(command);
        if (++queued == kQueueBatch)
        {
            state.PauseTiming();
            for (int i = 0; i < kQueueBatch; ++i)
                handles[static_cast<size_t>(i)].command->path = file.path.c_str();
            const int64_t after = test::LiveAllocationCount();
            // The first batch warms the pools up.
            if (batches++ > 0)
                grownBlocks += after - before;
            drain();
            queued = 0;
            before = test::LiveAllocationCount();
            state.ResumeTiming();
        }
    }
    // Timing has stopped with the loop.
    handles.resize(static_cast<size_t>(queued));
    for (AsyncUploadHandle& handle : handles)
        handle.command->path = file.path.c_str();
    if (!handles.empty())
        drain();
    state.counters["live_blocks_grown_per_batch"] = batches > 1 ? static_cast<double>(grownBlocks) / static_cast<double>(batches - 1) : 0.0;
}

void BM_QueueCommandPeer(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<void*> queue;
    std::vector<AsyncUploadCommand> commands(kQueueBatch);
    int queued = 0;
    for (auto _ : state)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(&commands[static_cast<size_t>(queued)]);
        }
        if (++queued == kQueueBatch)
        {
            state.PauseTiming();
            queue.clear();
            queued = 0;
            state.ResumeTiming();
        }
    }
}
} // namespace

BENCHMARK(BM_StreamedUploadMorix)->Name("StreamedTextureUpload_64x1MiB_Ring16MB/Morix")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamedUploadPeer)->Name("StreamedTextureUpload_64x1MiB_Ring16MB/Peer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueueCommandMorix)->Name("StreamedUploadQueueCommand/Morix");
BENCHMARK(BM_QueueCommandPeer)->Name("StreamedUploadQueueCommand/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
