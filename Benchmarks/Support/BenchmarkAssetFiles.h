#pragma once
// The asset files the loading benchmarks read, written once per process by the asset-file
// writer into the benchmark folder and kept in the page cache: 100,000 objects of 64 bytes
// and 1,000 of 64 KiB, each one registered benchmark class holding a typeless byte block, with
// the byte range of every object; and the helpers the benchmarks that load them share.
//
// Main thread.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypelessData.h"

namespace morix
{
class ObjectStore;
} // namespace morix

namespace morix::bench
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
class BenchBlob : public Object
{
public:
    explicit BenchBlob(MemoryLabel label) : Object(label), m_Bytes(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MORIX_DEFINE_OBJECT_TRANSFER_IN_CLASS(*this);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bytes, "m_Bytes");
    }

    TypelessData m_Bytes;
};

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

// The player's object store for the length of a scope: made when there is none and then
// destroyed with the scope; one that is already there (the scripting runtime's, booted by
// another benchmark) is used and left in place, so that benchmarks run in any order and
// alone.
class ScopedBenchmarkObjectStore
{
public:
    ScopedBenchmarkObjectStore();
    ~ScopedBenchmarkObjectStore();
    ScopedBenchmarkObjectStore(const ScopedBenchmarkObjectStore&) = delete;
    ScopedBenchmarkObjectStore& operator=(const ScopedBenchmarkObjectStore&) = delete;

private:
    bool m_Made = false;
};

// Makes sure BenchBlob, which benchmarks writing files of their own store, is registered (it
// joins the registry at start-up; a later call changes nothing).
void EnsureBenchClassesRegistered();

// Built on first use; ready tells whether writing and one whole check load worked.
BenchFile& SmallFile();
BenchFile& LargeFile();

// Every loaded benchmark object destroyed through the store (which records it), then the file
// unloaded with its records forgotten, so the next load reads everything again. Returns how
// many objects there were.
size_t DestroyLoaded(ObjectStore& store, const String& path);
// The loaded objects are all there, sized as written and holding the written bytes.
bool LoadedObjectsMatch(const BenchFile& file);

// Minor page faults of the process so far.
int64_t MinorFaults();
// Items, bytes, faults per object and the time per object of a run over the file.
void ReportPerObject(benchmark::State& state, size_t objectCount, uint32_t objectSize, int64_t timedFaults);
// The object store's synchronous load of the whole file on the main thread, timed: every
// listed object read (LoadFileObjects, count -1, no range mode), then every pending object
// integrated and awoken; untimed between iterations the objects are destroyed and the file
// unloaded, so every iteration opens the file and reads each object again.
void RunSynchronousStoreLoad(benchmark::State& state, BenchFile& file);
} // namespace morix::bench
