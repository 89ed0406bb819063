// Whole-file loads through the object store beside pread of the same objects' bytes. Two
// asset files are written once per process by the asset-file writer into a temporary
// folder and stay in the page cache: 100,000 objects of 64 bytes and 1,000 of 64 KiB, each
// one registered benchmark class holding a typeless byte block.
//
// "/Morix" loads the file the way a scene load loads its shared assets: LoadFileObjects
// with every listed object (count -1, no range mode), then every pending object is
// integrated and awoken on the main thread. The file opens lazily inside the timed part.
// Between iterations, untimed, the loaded objects are destroyed and the file is unloaded,
// so every iteration opens the file and reads each object again.
//
// "/Peer" opens the file once and preads each object's byte range (as the file's object
// table gives it, in the same order) into one reused buffer: the cost of just moving the
// bytes, the physical limit. The store cannot reuse memory across passes: its heap gives a
// pool back to the system as soon as the pool's last block is freed, so every pass reads
// into fresh pages and pays their first-touch faults (counted as faults_per_object). The
// second pair for the large objects is the like-for-like comparison: the peer preads each
// object into its own malloc'd buffer, freed between passes, as the store reads each object
// into memory of its own.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypelessData.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Benchmarks/BenchmarkFolder.h"

namespace
{
constexpr int32_t kBenchBlobClassID = 97001;
constexpr size_t kSmallObjectCount = 100000;
constexpr size_t kLargeObjectCount = 1000;
// Stored sizes of whole objects: the block's 4-byte length, then its bytes (a multiple of 4,
// so no padding follows).
constexpr uint32_t kSmallObjectSize = 64;
constexpr uint32_t kLargeObjectSize = 64 * 1024;
constexpr uint32_t kBlockLengthSize = 4;

// One byte block; its size sets the object's stored size.
class BenchBlob : public morix::Object
{
public:
    explicit BenchBlob(morix::MemoryLabel label) : Object(label), m_Bytes(label) {}

    static inline morix::TypeRecord s_TypeRecord;
    static const morix::TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const morix::TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bytes, "m_Bytes");
    }

    morix::TypelessData m_Bytes;
};

morix::Object* MakeBenchBlob(morix::MemoryLabel label, morix::CreationMode mode)
{
    return morix::ProduceObjectOfClass<BenchBlob>(label, mode);
}

// Registered once, after the program's start-up, so the registry is renumbered here.
void RegisterBenchClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    morix::TypeRegistry& registry = morix::GetTypeRegistry();
    morix::TypeRegistrationDesc desc;
    desc.type = &BenchBlob::s_TypeRecord;
    desc.init.base = &morix::Object::s_TypeRecord;
    desc.init.factory = &MakeBenchBlob;
    desc.init.className = "BenchBlob";
    desc.init.classID = kBenchBlobClassID;
    desc.init.size = static_cast<int32_t>(sizeof(BenchBlob));
    registry.RegisterType(desc);
    registry.AssignTypeIndices();
    morix::ResolveAwakeOrderClasses(registry);
}

// The pattern byte at position of the index-th object, so a load can be checked.
uint8_t PatternByte(size_t index, size_t position) { return static_cast<uint8_t>(index * 31 + position * 7 + 1); }

morix::bench::BenchmarkFolder& Folder() { return morix::bench::GetBenchmarkFolder(); }

struct ByteRange
{
    uint64_t start;
    uint32_t size;
};

// An asset file on disk and the byte range of each of its objects, in file order.
struct BenchFile
{
    std::string path;
    size_t objectCount = 0;
    uint32_t objectSize = 0;
    std::vector<ByteRange> ranges;
    bool ready = false;
};

// Every loaded benchmark object: destroyed through the store (which records it), then the
// file is unloaded with its records forgotten, so the next load reads everything again.
// Returns how many objects there were.
size_t DestroyLoaded(morix::ObjectStore& store, const morix::String& path)
{
    morix::dynamic_array<morix::Object*> loaded(morix::kMemTempAlloc);
    morix::Object::FindAllOfType(&BenchBlob::s_TypeRecord, loaded, false);
    for (morix::Object* object : loaded)
        morix::Object::Delete(object);
    store.UnloadFile(path, true);
    return loaded.size();
}

// The loaded objects are all there, sized as written and holding the written bytes.
bool LoadedObjectsMatch(const BenchFile& file)
{
    morix::ObjectStore& store = morix::GetObjectStore();
    const morix::String path(file.path.c_str());
    morix::dynamic_array<int64_t> listed(morix::kMemTempAlloc);
    store.ListObjectsOfFile(path, listed);
    if (listed.size() != file.objectCount)
        return false;
    const size_t blockSize = file.objectSize - kBlockLengthSize;
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const morix::InstanceID instanceID = store.InstanceIDForFileObject(path, listed[i]);
        const morix::Object* object = morix::GetInstanceIDMap()->Find(instanceID);
        if (object == nullptr || object->GetTypeRecord() != &BenchBlob::s_TypeRecord)
            return false;
        const morix::dynamic_array<uint8_t>& bytes = static_cast<const BenchBlob*>(object)->m_Bytes.GetData();
        if (bytes.size() != blockSize)
            return false;
        const size_t index = static_cast<size_t>(listed[i] - 1);
        const size_t probes[] = {0, blockSize / 2, blockSize - 1};
        for (const size_t position : probes)
        {
            if (bytes[position] != PatternByte(index, position))
                return false;
        }
    }
    return true;
}

// Writes count objects of objectSize stored bytes (path IDs 1, 2, ...), then opens the file
// once through a store to take its object table and check one whole load.
void BuildFile(BenchFile& file, const char* name, size_t count, uint32_t objectSize)
{
    if (Folder().path.empty())
        return;
    RegisterBenchClasses();
    file.path = Folder().Add(name);
    file.objectCount = count;
    file.objectSize = objectSize;

    {
        // One run-time object serialized again for every stored object.
        morix::Object* produced =
            morix::ProduceObject(nullptr, &BenchBlob::s_TypeRecord, 0, morix::kMemBaseObject, morix::CreationMode::kRegister);
        if (produced == nullptr)
            return;
        BenchBlob* blob = static_cast<BenchBlob*>(produced);
        const size_t blockSize = objectSize - kBlockLengthSize;
        morix::dynamic_array<uint8_t>& bytes = blob->m_Bytes.GetData();
        bytes.resize_uninitialized(blockSize);
        morix::AssetFileWriter writer;
        bool added = bytes.size() == blockSize;
        for (size_t i = 0; i < count && added; ++i)
        {
            for (size_t position = 0; position < blockSize; ++position)
                bytes[position] = PatternByte(i, position);
            added = writer.AddObject(*blob) == static_cast<int64_t>(i + 1);
        }
        morix::Object::Delete(produced);
        if (!added || !writer.WriteFile(file.path.c_str()))
            return;
    }

    morix::CreateObjectStore();
    morix::ObjectStore& store = morix::GetObjectStore();
    const morix::String path(file.path.c_str());
    bool ok = !store.LoadFileObjects(path, nullptr, nullptr, -1, false, nullptr);
    store.AwakeAllPending();
    ok = ok && LoadedObjectsMatch(file);
    if (ok)
    {
        store.Lock();
        const morix::AssetFile* asset = store.GetFileForPath(path);
        morix::dynamic_array<int64_t> listed(morix::kMemTempAlloc);
        if (asset != nullptr)
            asset->ListProducibleObjects(listed);
        for (const int64_t pathID : listed)
            file.ranges.push_back(ByteRange{asset->GetBaseOffset() + uint64_t{asset->GetByteStart(pathID)}, asset->GetByteSize(pathID)});
        store.Unlock();
        ok = file.ranges.size() == count &&
             std::all_of(file.ranges.begin(), file.ranges.end(), [objectSize](const ByteRange& range) { return range.size == objectSize; });
    }
    DestroyLoaded(store, path);
    morix::DestroyObjectStore();
    file.ready = ok;
}

BenchFile& SmallFile()
{
    static BenchFile file;
    static const bool built = (BuildFile(file, "small.assets", kSmallObjectCount, kSmallObjectSize), true);
    (void)built;
    return file;
}

BenchFile& LargeFile()
{
    static BenchFile file;
    static const bool built = (BuildFile(file, "large.assets", kLargeObjectCount, kLargeObjectSize), true);
    (void)built;
    return file;
}

// Minor page faults of the process so far: first touches of memory the allocators got
// fresh from the system, which on this kind of machine cost microseconds each.
int64_t MinorFaults()
{
    rusage usage;
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<int64_t>(usage.ru_minflt) : 0;
}

void ReportPerObject(benchmark::State& state, size_t objectCount, uint32_t objectSize, int64_t timedFaults)
{
    const double objects = static_cast<double>(state.iterations()) * static_cast<double>(objectCount);
    state.counters["faults_per_object"] = objects > 0 ? static_cast<double>(timedFaults) / objects : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * objectCount));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * objectCount * objectSize));
    // Objects per second, inverted: the time per object (printed as e.g. "850ns").
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(objectCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RunStoreLoad(benchmark::State& state, BenchFile& file)
{
    if (!file.ready)
    {
        state.SkipWithError("the asset file could not be made or loaded");
        return;
    }
    morix::CreateObjectStore();
    morix::ObjectStore& store = morix::GetObjectStore();
    const morix::String path(file.path.c_str());
    bool ok = true;
    int64_t timedFaults = 0;
    for (auto _ : state)
    {
        const int64_t faultsBefore = MinorFaults();
        ok = !store.LoadFileObjects(path, nullptr, nullptr, -1, false, nullptr);
        store.AwakeAllPending();
        timedFaults += MinorFaults() - faultsBefore;
        state.PauseTiming();
        // Every object was read and integrated, none was left pending.
        ok = ok && !store.HasPendingObjects();
        ok = DestroyLoaded(store, path) == file.objectCount && ok;
        state.ResumeTiming();
        if (!ok)
            break;
    }
    morix::DestroyObjectStore();
    if (!ok)
    {
        state.SkipWithError("a load failed");
        return;
    }
    ReportPerObject(state, file.objectCount, file.objectSize, timedFaults);
}

// pread of every object's range, in load order, with the file opened once. With fresh buffers
// each read goes into storage of its own from glibc's malloc, all freed untimed between
// iterations: the store, too, reads every object into memory of its own.
void RunPread(benchmark::State& state, BenchFile& file, bool freshBuffers)
{
    if (!file.ready)
    {
        state.SkipWithError("the asset file could not be made or loaded");
        return;
    }
    const int descriptor = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        state.SkipWithError("the asset file could not be opened");
        return;
    }
    std::vector<uint8_t> shared(freshBuffers ? 0 : file.objectSize);
    std::vector<void*> buffers(freshBuffers ? file.ranges.size() : 0, nullptr);
    bool ok = true;
    int64_t timedFaults = 0;
    for (auto _ : state)
    {
        const int64_t faultsBefore = MinorFaults();
        for (size_t i = 0; i < file.ranges.size() && ok; ++i)
        {
            const ByteRange& range = file.ranges[i];
            void* buffer = shared.data();
            if (freshBuffers)
                buffer = buffers[i] = std::malloc(range.size);
            ok = buffer != nullptr &&
                 pread(descriptor, buffer, range.size, static_cast<off_t>(range.start)) == static_cast<ssize_t>(range.size);
            benchmark::DoNotOptimize(buffer);
        }
        timedFaults += MinorFaults() - faultsBefore;
        if (freshBuffers)
        {
            state.PauseTiming();
            for (void*& buffer : buffers)
            {
                std::free(buffer);
                buffer = nullptr;
            }
            state.ResumeTiming();
        }
        if (!ok)
            break;
    }
    close(descriptor);
    if (!ok)
    {
        state.SkipWithError("a read failed");
        return;
    }
    ReportPerObject(state, file.objectCount, file.objectSize, timedFaults);
}

void BM_ObjectStoreSmallMorix(benchmark::State& state) { RunStoreLoad(state, SmallFile()); }
void BM_ObjectStoreSmallPeer(benchmark::State& state) { RunPread(state, SmallFile(), false); }
void BM_ObjectStoreLargeMorix(benchmark::State& state) { RunStoreLoad(state, LargeFile()); }
void BM_ObjectStoreLargePeer(benchmark::State& state) { RunPread(state, LargeFile(), false); }
void BM_ObjectStoreLargeFreshPeer(benchmark::State& state) { RunPread(state, LargeFile(), true); }
} // namespace

BENCHMARK(BM_ObjectStoreSmallMorix)->Name("ObjectStoreLoad100k64B/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreSmallPeer)->Name("ObjectStoreLoad100k64B/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeMorix)->Name("ObjectStoreLoad1000x64KiB/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargePeer)->Name("ObjectStoreLoad1000x64KiB/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeMorix)->Name("ObjectStoreLoad1000x64KiBFreshMemory/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectStoreLargeFreshPeer)->Name("ObjectStoreLoad1000x64KiBFreshMemory/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
