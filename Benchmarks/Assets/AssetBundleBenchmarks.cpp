// A 100 MiB bundle of 10,000 assets (BenchBlob objects of 10,484 stored bytes, half of each
// block random, half a short pattern, so LZ4 roughly halves them) in chunked LZ4 (128 KiB
// chunks), loaded from a file beside the same objects in the same chunked-LZ4 archive read
// without the bundle layer.
//
// "AssetBundle100MiB/Morix": the archive opened in place and turned into a registered bundle
// (the load operation's synchronous form), then one asset request for every asset of the
// bundle (empty name, with sub-assets), completed by the loading queue: the loading thread
// completes the preload lists through the registry and loads them, the main thread runs the
// per-frame Update until the request is done and reads its results.
// "AssetBundle100MiB/Peer": the archive reader opens the same archive, the archive file system
// mounts it, the object store opens its serialized file, and a LoadObjectsOperation listing
// every object goes through the same loading queue.
// Between iterations, untimed, every object is destroyed and the files closed and unmounted.
// Bytes per second count the uncompressed serialized file.

#include <benchmark/benchmark.h>

#include <optional>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Benchmarks/Support/BenchmarkAssetFiles.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::bench;

constexpr size_t kAssetCount = 10000;
constexpr uint32_t kAssetSize = 10484;
constexpr const char* kMainFile = "CAB-bench";
constexpr const char* kMainFilePath = "archive:/CAB-bench/CAB-bench";

struct BundleFile
{
    std::string path;
    uint64_t serializedBytes = 0;
    bool ready = false;
};

// The managed class every BenchBlob presents: an opaque token, since the benchmark has no
// scripting runtime of its own here.
const int s_BlobClassToken = 0;
ScriptingClassPtr BlobClass() { return reinterpret_cast<ScriptingClassPtr>(&s_BlobClassToken); }

class ScopedBlobScripting
{
public:
    ScopedBlobScripting() : m_Previous(GetScriptComponentQueryHooks())
    {
        m_Hooks.getClassForTypeIndex = [](uint32_t typeIndex) -> ScriptingClassPtr {
            return typeIndex == BenchBlob::s_TypeRecord.typeIndex ? BlobClass() : nullptr;
        };
        m_Hooks.isSubclassOf = [](ScriptingClassPtr managedClass, ScriptingClassPtr baseClass) { return managedClass == baseClass; };
        SetScriptComponentQueryHooks(&m_Hooks);
    }
    ~ScopedBlobScripting() { SetScriptComponentQueryHooks(m_Previous); }
    ScopedBlobScripting(const ScopedBlobScripting&) = delete;
    ScopedBlobScripting& operator=(const ScopedBlobScripting&) = delete;

private:
    ScriptComponentQueryHooks m_Hooks;
    const ScriptComponentQueryHooks* m_Previous;
};

void FillBlock(dynamic_array<uint8_t>& bytes, std::mt19937& random)
{
    const size_t half = bytes.size() / 2;
    for (size_t i = 0; i < half; ++i)
        bytes[i] = static_cast<uint8_t>(random());
    for (size_t i = half; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i % 17);
}

// Written once: the bundle (bundle object and 10,000 named assets), and the same assets in an
// archive of its own whose file has no bundle object, under the same internal name.
BundleFile& MakeFile(bool withBundleObject)
{
    static BundleFile s_Files[2];
    BundleFile& file = s_Files[withBundleObject ? 1 : 0];
    if (file.ready || !file.path.empty())
        return file;
    EnsureBenchClassesRegistered();
    file.path = GetBenchmarkFolder().Add(withBundleObject ? "bench.bundle" : "bench-plain.archive");
    // The store for this run only, unless the scripting runtime has one already.
    std::optional<bench::ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    {
        AssetBundleWriter writer(kMainFile);
        writer.GetBundle().SetAssetBundleName("bench");
        if (!withBundleObject)
            writer.OmitBundleObject();
        BenchBlob* blob =
            static_cast<BenchBlob*>(ProduceObject(nullptr, &BenchBlob::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        dynamic_array<uint8_t>& bytes = blob->m_Bytes.GetData();
        bytes.resize_uninitialized(kAssetSize - kBlockLengthSize);
        std::mt19937 random(1234);
        std::vector<Object*> made;
        // Each asset its own object (a writer keeps one entry per instance ID).
        for (size_t i = 0; i < kAssetCount; ++i)
        {
            BenchBlob* asset =
                static_cast<BenchBlob*>(ProduceObject(nullptr, &BenchBlob::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            asset->m_Bytes.GetData().resize_uninitialized(bytes.size());
            FillBlock(asset->m_Bytes.GetData(), random);
            const std::string key = "assets/blobs/blob" + std::to_string(i) + ".bytes";
            if (withBundleObject)
                writer.AddAsset(key.c_str(), *asset, {asset});
            else
                writer.AddObject(*asset);
            made.push_back(asset);
        }
        std::vector<std::pair<std::string, dynamic_array<uint8_t>>> files;
        std::vector<uint32_t> flags;
        const bool built = writer.BuildFiles(files, flags);
        file.serializedBytes = built ? files[0].second.size() : 0;
        file.ready = built && writer.Write(file.path.c_str(), kCompressionLz4, AssetBundleWriter::kDefaultChunkSize);
        for (Object* object : made)
            Object::Delete(object);
        Object::Delete(blob);
    }
    scopedStore.reset();
    return file;
}

// The bundle's file source: the archive opened in place on the calling thread.
class BenchBundleOperation : public AssetBundleLoadOperation
{
public:
    explicit BenchBundleOperation(const std::string& path) : AssetBundleLoadOperation(kMemTempAlloc), m_Path(path.c_str())
    {
        SetBundleName(String("bench.bundle"));
    }
    void LoadSync()
    {
        OpenArchiveAtPath(m_Path, 0);
        FinishAndRelease();
    }

private:
    String m_Path;
};

void Report(benchmark::State& state, const BundleFile& file, bool ok)
{
    if (!ok)
    {
        state.SkipWithError("a load failed");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.serializedBytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kAssetCount));
}

void RunUntilDone(PreloadQueue& queue, AsyncOperation& operation)
{
    while (!operation.IsDone())
        queue.Update();
}

void BM_BundleMorix(benchmark::State& state)
{
    BundleFile& file = MakeFile(true);
    if (!file.ready)
    {
        state.SkipWithError("the bundle could not be written");
        return;
    }
    // The store for this run only, unless the scripting runtime has one already.
    std::optional<bench::ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    ScopedBlobScripting scripting;
    PreloadQueue& queue = GetPreloadQueue();
    bool ok = true;
    double openMilliseconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        BenchBundleOperation* load = MORIX_NEW(BenchBundleOperation, kMemTempAlloc, file.path);
        load->LoadSync();
        openMilliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const InstanceID bundleID = load->GetAssetBundleInstanceID();
        load->Release();
        AssetBundle* bundle = static_cast<AssetBundle*>(FindInInstanceIDMap(bundleID, false));
        if (bundle == nullptr)
        {
            ok = false;
            break;
        }
        AssetBundleLoadAssetOperation* request = AssetBundleLoadAssetOperation::Create(*bundle, String(), BlobClass(), true);
        RunUntilDone(queue, *request);
        dynamic_array<Object*> assets(kMemDefault);
        request->GetAllLoadedAssets(assets);
        state.PauseTiming();
        ok = assets.size() == kAssetCount;
        request->Release();
        AssetBundle::Unload(bundle, true, true);
        state.ResumeTiming();
        if (!ok)
            break;
    }
    scopedStore.reset();
    // The share of the archive's opening, its serialized files' loading and the bundle
    // object's read and registration.
    state.counters["open_ms"] = openMilliseconds / static_cast<double>(state.iterations());
    Report(state, file, ok);
}

void BM_BundlePeer(benchmark::State& state)
{
    BundleFile& file = MakeFile(false);
    if (!file.ready)
    {
        state.SkipWithError("the archive could not be written");
        return;
    }
    // The store for this run only, unless the scripting runtime has one already.
    std::optional<bench::ScopedBenchmarkObjectStore> scopedStore(std::in_place);
    ObjectStore& store = GetObjectStore();
    PreloadQueue& queue = GetPreloadQueue();
    const String path(kMainFilePath);
    bool ok = true;
    for (auto _ : state)
    {
        ArchiveReader* reader = CreateArchiveReader(kMemFile);
        ok = reader->OpenPath(file.path.c_str(), 0) == 0;
        reader->CloseFile();
        reader->SetMountPrefix("CAB-bench/");
        ok = ok && GetArchiveRedirectFileSystem()->MountArchive(reader);
        ok = ok && store.OpenStreamFile(path, path, kTransferOptionObjectStoreRead, 0, -1);
        LoadObjectsOperation* load = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        dynamic_array<InstanceID>& ids = load->GetInstanceIDs();
        ids.reserve(kAssetCount);
        for (size_t pathID = 2; pathID <= kAssetCount + 1; ++pathID)
            ids.push_back(store.InstanceIDForFileObject(path, static_cast<int64_t>(pathID)));
        queue.AddOperation(load);
        RunUntilDone(queue, *load);
        load->Release();
        state.PauseTiming();
        ok = DestroyLoaded(store, path) == kAssetCount && ok;
        GetArchiveRedirectFileSystem()->UnmountArchive(reader);
        reader->Release();
        state.ResumeTiming();
        if (!ok)
            break;
    }
    scopedStore.reset();
    Report(state, file, ok);
}
} // namespace

BENCHMARK(BM_BundleMorix)->Name("AssetBundle100MiB/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundlePeer)->Name("AssetBundle100MiB/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
