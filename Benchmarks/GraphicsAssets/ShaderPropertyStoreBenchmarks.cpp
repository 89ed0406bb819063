// The shader property store: SetFloat with its search in a 32-entry store against a linear scan
// and store over a plain id/value array pair, and against std::unordered_map<int32_t, float>;
// ComputeHash of a 64-entry store against three raw XXH32 calls over the same arrays;
// CopyConstruct against allocating and copying the same three blocks; WriteFlattened against
// memcpy of as many bytes.

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::ShaderPropertyStore;

// Turns made-up names into property IDs before any timing starts. The same count gives the same
// names, so the benchmarks being compared work on the same IDs.
std::vector<int32_t> PropertyIds(int count)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(morix::FastPropertyName(("_BenchProperty" + std::to_string(i)).c_str()).GetId());
    return ids;
}

// A material-like store: floats, vectors and matrices, count entries in all.
void FillStore(ShaderPropertyStore& store, const std::vector<int32_t>& ids)
{
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // The pattern repeats every four entries: two floats, a vector and a matrix. For 64
        // entries that is 32 floats, 16 vectors and 16 matrices, a payload of 128 + 256 + 1024 =
        // 1408 bytes.
        switch (i % 4)
        {
        case 0:
        case 1:
            store.SetFloat(ids[i], morix::kShaderPropertyFlagsNone, static_cast<float>(i));
            break;
        case 2:
            store.SetVector(ids[i], morix::Vector4f(1, 2, 3, static_cast<float>(i)), morix::kShaderPropertyFlagsNone);
            break;
        default:
            store.SetMatrix(ids[i], morix::Matrix4x4f::Identity(), morix::kShaderPropertyFlagsNone);
            break;
        }
    }
}

constexpr int kSetFloatEntries = 32;

void BM_SetFloatMorix(benchmark::State& state)
{
    const std::vector<int32_t> ids = PropertyIds(kSetFloatEntries);
    ShaderPropertyStore store(morix::kMemShader);
    // Every ID is stored once before timing, so the loop overwrites existing entries and never
    // adds one.
    for (int32_t id : ids)
        store.SetFloat(id, morix::kShaderPropertyFlagsNone, 0.0f);
    size_t next = 0;
    float value = 0.0f;
    for (auto _ : state)
    {
        store.SetFloat(ids[next], morix::kShaderPropertyFlagsNone, value);
        // The loop goes round the IDs in order, so early and late entries are looked for equally
        // often.
        next = (next + 1) % ids.size();
        // The stored value changes between calls. A float stops growing at 16777216, where adding
        // 1 is rounded away; longer runs keep storing that value, which does not alter the work
        // done.
        value += 1.0f;
    }
    benchmark::DoNotOptimize(store.GetValueBytes());
}

void BM_SetFloatArrays(benchmark::State& state)
{
    const std::vector<int32_t> ids = PropertyIds(kSetFloatEntries);
    // The names live in an array of their own, apart from the IDs that supply the search key, and
    // values runs parallel to it: index i in one belongs to index i in the other.
    std::vector<int32_t> names = ids;
    std::vector<float> values(ids.size());
    size_t next = 0;
    float value = 0.0f;
    for (auto _ : state)
    {
        const int32_t name = ids[next];
        const int32_t* first = names.data();
        // A name at position i takes i + 1 comparisons. With 32 names asked for in turn the
        // average is (1 + 32) / 2 = 16.5.
        for (size_t i = 0, count = names.size(); i < count; ++i)
        {
            if (first[i] == name)
            {
                values[i] = value;
                break;
            }
        }
        // Tells the compiler that memory may be read here, so the store into values cannot be
        // delayed or merged with later iterations.
        benchmark::ClobberMemory();
        next = (next + 1) % ids.size();
        value += 1.0f;
    }
    benchmark::DoNotOptimize(values.data());
}

void BM_SetFloatUnorderedMap(benchmark::State& state)
{
    const std::vector<int32_t> ids = PropertyIds(kSetFloatEntries);
    std::unordered_map<int32_t, float> map;
    for (int32_t id : ids)
        map[id] = 0.0f;
    size_t next = 0;
    float value = 0.0f;
    for (auto _ : state)
    {
        // The key is already present, so operator[] only finds it. A missing key would be inserted
        // and the loop would time an allocation.
        map[ids[next]] = value;
        benchmark::ClobberMemory();
        next = (next + 1) % ids.size();
        value += 1.0f;
    }
}

// The 64-entry mixed store shared by the hash, copy and flatten benchmarks. It is filled in the
// constructor, so the setup falls outside their timed loops.
struct HashedStore
{
    HashedStore() : store(morix::kMemShader) { FillStore(store, PropertyIds(64)); }
    ShaderPropertyStore store;
};

void BM_ComputeHashMorix(benchmark::State& state)
{
    HashedStore hashed;
    for (auto _ : state)
    {
        // The content does not change between iterations, so the same hash is worked out
        // repeatedly. It is fetched through GetContentHash because ComputeHash's result is kept in
        // the store.
        hashed.store.ComputeHash();
        benchmark::DoNotOptimize(hashed.store.GetContentHash());
    }
}

void BM_ComputeHashXXH32(benchmark::State& state)
{
    HashedStore hashed;
    const ShaderPropertyStore& store = hashed.store;
    const size_t count = static_cast<size_t>(store.GetEntryCount());
    for (auto _ : state)
    {
        // The three hashes form a chain in which each result seeds the next: names, then
        // descriptors, then value bytes. Another order would give another hash. Names and
        // descriptors take four bytes an entry, so 64 entries make 256 bytes in each of those
        // calls.
        const uint32_t names = XXH32(store.GetNames(), count * 4, ShaderPropertyStore::kHashSeed);
        const uint32_t layout = XXH32(store.GetDescriptors(), count * 4, names);
        benchmark::DoNotOptimize(XXH32(store.GetValueBytes(), store.GetValueByteCount(), layout));
    }
}

void BM_CopyConstructMorix(benchmark::State& state)
{
    HashedStore hashed;
    for (auto _ : state)
    {
        ShaderPropertyStore* copy = ShaderPropertyStore::CopyConstruct(morix::kMemShader, hashed.store);
        benchmark::DoNotOptimize(copy->GetValueBytes());
        // Releasing the copy inside the loop keeps memory level and puts the release in the
        // measured time, as the free calls do on the other side.
        copy->Release();
    }
}

// The same three blocks (and the record) allocated and copied with the C heap.
void BM_CopyConstructMemcpy(benchmark::State& state)
{
    HashedStore hashed;
    const ShaderPropertyStore& store = hashed.store;
    // Four bytes an entry, used for the names and for the descriptors: 256 bytes for this store.
    const size_t entryBytes = static_cast<size_t>(store.GetEntryCount()) * 4;
    for (auto _ : state)
    {
        void* record = std::malloc(sizeof(ShaderPropertyStore));
        void* names = std::malloc(entryBytes);
        void* descriptors = std::malloc(entryBytes);
        void* values = std::malloc(store.GetValueByteCount());
        // The record is copied as raw bytes for its cost alone. The result is never used as a
        // ShaderPropertyStore and no destructor runs on it; its memory is simply freed.
        std::memcpy(record, static_cast<const void*>(&store), sizeof(ShaderPropertyStore));
        std::memcpy(names, store.GetNames(), entryBytes);
        std::memcpy(descriptors, store.GetDescriptors(), entryBytes);
        std::memcpy(values, store.GetValueBytes(), store.GetValueByteCount());
        benchmark::DoNotOptimize(values);
        std::free(values);
        std::free(descriptors);
        std::free(names);
        std::free(record);
    }
}

void BM_WriteFlattenedMorix(benchmark::State& state)
{
    HashedStore hashed;
    // The buffer is sized from GetFlattenedSize and allocated once. WriteFlattened gets just a
    // pointer, so the caller is responsible for the room.
    std::vector<uint8_t> destination(hashed.store.GetFlattenedSize());
    for (auto _ : state)
    {
        hashed.store.WriteFlattened(destination.data());
        benchmark::ClobberMemory();
    }
}

void BM_WriteFlattenedMemcpy(benchmark::State& state)
{
    HashedStore hashed;
    std::vector<uint8_t> source(hashed.store.GetFlattenedSize());
    // The source is filled with the store's real flattened form, so this side moves the same bytes
    // as the other and skips only the work of laying them out.
    hashed.store.WriteFlattened(source.data());
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_SetFloatMorix)->Name("ShaderPropertyStoreSetFloat32/Morix");
BENCHMARK(BM_SetFloatArrays)->Name("ShaderPropertyStoreSetFloat32/Peer");
// The same function is registered a second time under another name, so that the unordered_map peer
// has a partner with its own prefix to be compared with.
BENCHMARK(BM_SetFloatMorix)->Name("ShaderPropertyStoreSetFloat32Map/Morix");
BENCHMARK(BM_SetFloatUnorderedMap)->Name("ShaderPropertyStoreSetFloat32Map/Peer");
BENCHMARK(BM_ComputeHashMorix)->Name("ShaderPropertyStoreComputeHash64/Morix");
BENCHMARK(BM_ComputeHashXXH32)->Name("ShaderPropertyStoreComputeHash64/Peer");
BENCHMARK(BM_CopyConstructMorix)->Name("ShaderPropertyStoreCopyConstruct64/Morix");
BENCHMARK(BM_CopyConstructMemcpy)->Name("ShaderPropertyStoreCopyConstruct64/Peer");
BENCHMARK(BM_WriteFlattenedMorix)->Name("ShaderPropertyStoreWriteFlattened64/Morix");
BENCHMARK(BM_WriteFlattenedMemcpy)->Name("ShaderPropertyStoreWriteFlattened64/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
