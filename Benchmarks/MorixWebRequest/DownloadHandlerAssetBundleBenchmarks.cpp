// A 10 MiB LZ4 bundle of 1,000 assets (BenchBlob objects of 10,240 stored bytes, half of each
// block random, half a short pattern) loaded while it downloads, against the same bundle
// loaded from its file on disk.
//
// "StreamedBundleLoad10MiB/Morix": the asset-bundle download handler as the transport drives
// it, without the network: the start of the transfer, the bundle's bytes in 16 KiB blocks
// (libcurl's write size) from memory, the completion, then the bundle taken on the main thread.
// "StreamedBundleLoad10MiB/Peer": the bundle's file loaded synchronously (opened in place).
// Between iterations, untimed, the bundle is unloaded with its objects. Reported only: the
// stream loader decompresses the whole archive as it arrives, the file load reads its headers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Modules/MorixWebRequest/DownloadHandlerAssetBundle.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Benchmarks/Support/BenchmarkAssetFiles.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::bench;

constexpr size_t kAssetCount = 1000;
constexpr uint32_t kAssetSize = 10240;
constexpr size_t kBlockSize = 16 * 1024;

struct StreamedBundle
{
    std::string path;
    std::vector<uint8_t> bytes;
    bool ready = false;
    bool tried = false;
};

// Written once per process, and read back into memory for the streamed rows.
StreamedBundle& Bundle()
{
    static StreamedBundle s_Bundle;
    if (s_Bundle.tried)
        return s_Bundle;
    s_Bundle.tried = true;
    EnsureBenchClassesRegistered();
    s_Bundle.path = GetBenchmarkFolder().Add("streamed.bundle");
    std::optional<ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    AssetBundleWriter writer("CAB-streamed");
    writer.GetBundle().SetAssetBundleName("streamed");
    std::mt19937 random(99);
    std::vector<Object*> made;
    for (size_t i = 0; i < kAssetCount; ++i)
    {
        BenchBlob* asset =
            static_cast<BenchBlob*>(ProduceObject(nullptr, &BenchBlob::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<uint8_t>& block = asset->m_Bytes.GetData();
        block.resize_uninitialized(kAssetSize - kBlockLengthSize);
        for (size_t b = 0; b < block.size(); ++b)
            block[b] = b < block.size() / 2 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(b % 13);
        const std::string key = "assets/streamed/blob" + std::to_string(i) + ".bytes";
        writer.AddAsset(key.c_str(), *asset, {asset});
        made.push_back(asset);
    }
    const bool written = writer.Write(s_Bundle.path.c_str(), kCompressionLz4, AssetBundleWriter::kDefaultChunkSize);
    for (Object* object : made)
        Object::Delete(object);
    scopedStore.reset();
    std::ifstream file(s_Bundle.path, std::ios::binary);
    s_Bundle.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    s_Bundle.ready = written && !s_Bundle.bytes.empty();
    return s_Bundle;
}

// A loaded bundle with every asset listed, then unloaded with its objects.
bool CheckAndUnload(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return false;
    dynamic_array<String> names(kMemTempAlloc);
    bundle->GetAllAssetNames(names);
    AssetBundle::Unload(bundle, true, true);
    return names.size() == kAssetCount;
}

void BM_StreamedBundleLoadMorix(benchmark::State& state)
{
    StreamedBundle& bundle = Bundle();
    if (!bundle.ready)
    {
        state.SkipWithError("the bundle could not be written");
        return;
    }
    std::optional<ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    bool ok = true;
    for (auto _ : state)
    {
        DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(String("http://127.0.0.1/streamed.bundle"), 0);
        handler->OnStartTransfer();
        for (size_t at = 0; ok && at < bundle.bytes.size(); at += kBlockSize)
        {
            const size_t count = bundle.bytes.size() - at < kBlockSize ? bundle.bytes.size() - at : kBlockSize;
            ok = handler->OnReceiveData(bundle.bytes.data() + at, count) == count;
        }
        handler->OnCompleteContent();
        AssetBundle* loaded = handler->GetAssetBundle();
        state.PauseTiming();
        ok = ok && CheckAndUnload(loaded);
        handler->Release();
        // A failed handler lets its loader go on the main thread's next pass.
        if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
            queue->ProcessCallbacks();
        state.ResumeTiming();
        if (!ok)
            break;
    }
    scopedStore.reset();
    if (!ok)
        state.SkipWithError("a streamed load failed");
    else
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle.bytes.size()));
}

void BM_StreamedBundleLoadPeer(benchmark::State& state)
{
    StreamedBundle& bundle = Bundle();
    if (!bundle.ready)
    {
        state.SkipWithError("the bundle could not be written");
        return;
    }
    std::optional<ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    bool ok = true;
    for (auto _ : state)
    {
        auto* load = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
        load->SetPath(String(bundle.path.c_str()));
        load->LoadSync();
        Object* loaded = FindInInstanceIDMap(load->GetAssetBundleInstanceID(), false);
        load->Release();
        state.PauseTiming();
        ok = CheckAndUnload(static_cast<AssetBundle*>(loaded));
        state.ResumeTiming();
        if (!ok)
            break;
    }
    scopedStore.reset();
    if (!ok)
        state.SkipWithError("a file load failed");
    else
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bundle.bytes.size()));
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_StreamedBundleLoadMorix)
    ->Name("StreamedBundleLoad10MiB/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_StreamedBundleLoadPeer)
    ->Name("StreamedBundleLoad10MiB/Peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
