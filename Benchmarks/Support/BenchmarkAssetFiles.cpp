/*
 * Makes asset files filled with patterned blob objects, once per process, and measures how long an
 * object store takes to load them synchronously. Building a file also loads it through a store,
 * checks the bytes and records where each object lies, and the file counts as ready only if all of
 * that succeeds. The timed run refuses a file that is not ready, then repeats load, awake and
 * destroy, with the destroy left out of the timing. Blob class registration has to come before the
 * registry numbers its classes, so it is hooked to start-up.
 */
#include "Benchmarks/Support/BenchmarkAssetFiles.h"

#include <sys/resource.h>

#include <algorithm>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/AssetFile/AssetFile.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Benchmarks/Support/BenchmarkFolder.h"

namespace morix::bench
{
namespace
{
morix::Object* MakeBenchBlob(morix::MemoryLabel label, morix::CreationMode mode)
{
    return morix::ProduceObjectOfClass<BenchBlob>(label, mode);
}

// Registered once, at start-up before the registry numbers its classes and the message
// handler table is built from those numbers: a class registered after that would renumber the
// type indices under the table, and messages would reach the handlers of other classes.
void RegisterBenchClasses()
{
    // The start-up hook, EnsureBenchClassesRegistered and BuildFile all come through here, so
    // repeated calls must do nothing.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    morix::RegisterClass<BenchBlob>(
        {.className = "BenchBlob", .classID = kBenchBlobClassID, .base = &morix::Object::s_TypeRecord, .factory = &MakeBenchBlob});
}
const morix::test::TestClassRegistration s_BenchClasses(&RegisterBenchClasses);

// The pattern byte at position of the index-th object, so a load can be checked.
uint8_t PatternByte(size_t index, size_t position) { return static_cast<uint8_t>(index * 31 + position * 7 + 1); }

morix::bench::BenchmarkFolder& Folder() { return morix::bench::GetBenchmarkFolder(); }

} // namespace

void EnsureBenchClassesRegistered() { RegisterBenchClasses(); }

// Deletes every BenchBlob the type search finds, whichever file it came from, then unloads the
// file at path. The returned count therefore equals the file's object count only if no other blobs
// were alive.
size_t DestroyLoaded(morix::ObjectStore& store, const morix::String& path)
{
    morix::dynamic_array<morix::Object*> loaded(morix::kMemTempAlloc);
    morix::Object::FindAllOfType(&BenchBlob::s_TypeRecord, loaded, false);
    for (morix::Object* object : loaded)
        morix::Object::Delete(object);
    store.UnloadFile(path, true);
    return loaded.size();
}

// Checks objects that are already loaded; it looks instances up and does not load them itself.
// Call it after AwakeAllPending and before DestroyLoaded.
bool LoadedObjectsMatch(const BenchFile& file)
{
    morix::ObjectStore& store = morix::GetObjectStore();
    const morix::String path(file.path.c_str());
    morix::dynamic_array<int64_t> listed(morix::kMemTempAlloc);
    store.ListObjectsOfFile(path, listed);
    if (listed.size() != file.objectCount)
        return false;
    // An object's stored size includes the length prefix of its byte block, so the payload is
    // shorter by that amount.
    const size_t blockSize = file.objectSize - kBlockLengthSize;
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const morix::InstanceID instanceID = store.InstanceIDForFileObject(path, listed[i]);
        const morix::Object* object = morix::GetInstanceIDMap()->Find(instanceID);
        // The exact type match is what makes the static_cast below valid.
        if (object == nullptr || object->GetTypeRecord() != &BenchBlob::s_TypeRecord)
            return false;
        const morix::dynamic_array<uint8_t>& bytes = static_cast<const BenchBlob*>(object)->m_Bytes.GetData();
        if (bytes.size() != blockSize)
            return false;
        // Path IDs start at 1 and pattern indices at 0: path ID 3 is index 2, whose byte at
        // position 0 is 2 * 31 + 0 + 1 = 63.
        const size_t index = static_cast<size_t>(listed[i] - 1);
        // Samples the first, middle and last byte instead of comparing whole blocks; this needs a
        // block of at least one byte.
        const size_t probes[] = {0, blockSize / 2, blockSize - 1};
        for (const size_t position : probes)
        {
            if (bytes[position] != PatternByte(index, position))
                return false;
        }
    }
    return true;
}

namespace
{
// Writes count objects of objectSize stored bytes (path IDs 1, 2, ...), then opens the file
// once through a store to take its object table and check one whole load.
void BuildFile(BenchFile& file, const char* name, size_t count, uint32_t objectSize)
{
    // Every early return leaves before ready is assigned at the end.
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
        // The contents can stay uninitialized because the loop below fills all bytes before each
        // AddObject.
        bytes.resize_uninitialized(blockSize);
        morix::AssetFileWriter writer;
        bool added = bytes.size() == blockSize;
        for (size_t i = 0; i < count && added; ++i)
        {
            for (size_t position = 0; position < blockSize; ++position)
                bytes[position] = PatternByte(i, position);
            // The writer must hand out path IDs 1, 2, ... in order, since LoadedObjectsMatch
            // derives the pattern index from them.
            added = writer.AddObject(*blob) == static_cast<int64_t>(i + 1);
        }
        // Deleted before the result is tested, so a failed write does not leave the blob alive for
        // a later DestroyLoaded to count.
        morix::Object::Delete(produced);
        if (!added || !writer.WriteFile(file.path.c_str()))
            return;
    }

    const morix::bench::ScopedBenchmarkObjectStore scopedStore;
    morix::ObjectStore& store = morix::GetObjectStore();
    const morix::String path(file.path.c_str());
    // LoadFileObjects returns true on failure, hence the negation.
    bool ok = !store.LoadFileObjects(path, nullptr, nullptr, -1, false, nullptr);
    store.AwakeAllPending();
    ok = ok && LoadedObjectsMatch(file);
    if (ok)
    {
        // The lock is held for as long as the asset pointer is used.
        store.Lock();
        const morix::AssetFile* asset = store.GetFileForPath(path);
        morix::dynamic_array<int64_t> listed(morix::kMemTempAlloc);
        if (asset != nullptr)
            asset->ListProducibleObjects(listed);
        // Adding the base offset turns a start relative to the asset into a position in the whole
        // file, widened to 64 bits first. With no asset the list is empty and the pointer is never
        // touched.
        for (const int64_t pathID : listed)
            file.ranges.push_back(ByteRange{asset->GetBaseOffset() + uint64_t{asset->GetByteStart(pathID)}, asset->GetByteSize(pathID)});
        store.Unlock();
        // The count is compared first because all_of is true for an empty list.
        ok = file.ranges.size() == count &&
             std::all_of(file.ranges.begin(), file.ranges.end(), [objectSize](const ByteRange& range) { return range.size == objectSize; });
    }
    // Runs after a failed check too, so no blobs carry over into the next load.
    DestroyLoaded(store, path);
    file.ready = ok;
}

} // namespace

BenchFile& SmallFile()
{
    static BenchFile file;
    // The comma expression gives the void call a value, so static initialization runs the build
    // exactly once. A failed build is not retried.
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
    // The value is a running total, so callers subtract two readings; a failed query reads as 0.
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<int64_t>(usage.ru_minflt) : 0;
}

// Spreads the totals over iterations times objects: 50 faults in 10 iterations of 100 objects give
// 0.05 faults per object.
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
// m_Made is set before the body creates the store, so it records whether one existed beforehand.
// In nested scopes only the outermost destroys the store.
ScopedBenchmarkObjectStore::ScopedBenchmarkObjectStore() : m_Made(GetObjectStorePtr() == nullptr) { CreateObjectStore(); }

ScopedBenchmarkObjectStore::~ScopedBenchmarkObjectStore()
{
    if (m_Made)
        DestroyObjectStore();
}

void RunSynchronousStoreLoad(benchmark::State& state, BenchFile& file)
{
    if (!file.ready)
    {
        state.SkipWithError("the asset file could not be made or loaded");
        return;
    }
    const ScopedBenchmarkObjectStore scopedStore;
    ObjectStore& store = GetObjectStore();
    const String path(file.path.c_str());
    bool ok = true;
    int64_t timedFaults = 0;
    for (auto _ : state)
    {
        const int64_t faultsBefore = MinorFaults();
        ok = !store.LoadFileObjects(path, nullptr, nullptr, -1, false, nullptr);
        store.AwakeAllPending();
        // Read before the pause, so faults from checking and destroying are not counted.
        timedFaults += MinorFaults() - faultsBefore;
        state.PauseTiming();
        // Every object was read and integrated, none was left pending.
        ok = ok && !store.HasPendingObjects();
        // DestroyLoaded stands on the left of && so that it also runs when the load failed.
        ok = DestroyLoaded(store, path) == file.objectCount && ok;
        // Resumed before the break so that every pause has its matching resume.
        state.ResumeTiming();
        if (!ok)
            break;
    }
    if (!ok)
    {
        state.SkipWithError("a load failed");
        return;
    }
    ReportPerObject(state, file.objectCount, file.objectSize, timedFaults);
}

} // namespace morix::bench
