// The object model's and the serialization layer's hot paths beside their peers: instance-ID
// lookups against std::unordered_map, large reads through the block cache against memcpy,
// and small mixed fields against a hand-written pointer-bump reader (then split: the same
// reads over large blocks, and against a pointer bump that checks every field).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"
#include "Runtime/Serialization/BlockCacheReader.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/MemoryStreamCache.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Run-time instance IDs as the registry hands them out: -12, -14, ...
std::vector<int32_t> MakeIDs(size_t count)
{
    // All IDs come out even. With count 1,000,000 they run from -12 down to -2,000,010, well
    // inside int32_t. MakeProbes depends on this evenness for its misses.
    std::vector<int32_t> ids(count);
    for (size_t i = 0; i < count; ++i)
        ids[i] = -12 - 2 * static_cast<int32_t>(i);
    return ids;
}

// Keys to look up in random order: the stored IDs for hits, odd IDs (never handed out) for
// misses.
std::vector<int32_t> MakeProbes(const std::vector<int32_t>& ids, bool hits)
{
    std::vector<int32_t> probes(ids);
    if (!hits)
    {
        // Taking 1 from an even ID gives an odd one: -12 becomes -13, which lies between the
        // stored -12 and -14. Misses therefore fall in the same range as the stored keys, not far
        // outside it.
        for (int32_t& probe : probes)
            probe -= 1;
    }
    // The fixed seed gives both sides of a pair the same probes in the same order, so the two
    // times can be compared.
    std::mt19937 random(7);
    std::shuffle(probes.begin(), probes.end(), random);
    // The cut comes after the shuffle, so a table of 1,000,000 is probed at 100,000 keys spread
    // over all of it. Cutting first would keep only the first IDs made. A table of 10,000 keeps
    // all its probes.
    probes.resize(std::min<size_t>(probes.size(), 100000));
    return probes;
}

void* FakeObject(int32_t id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000u + static_cast<uint32_t>(-id) * 16u)); }

// Filling the table and making the probes come before the state loop, so only the lookups are
// timed. InstanceIDLookupPeer must keep the same shape, or the ratio would measure more than the
// two tables.
void InstanceIDLookupMorix(benchmark::State& state, size_t count, bool hits)
{
    const std::vector<int32_t> ids = MakeIDs(count);
    morix::int_key_map::Table table(morix::kMemBaseObject, 0);
    for (int32_t id : ids)
        table.Insert(id, FakeObject(id));
    const std::vector<int32_t> probes = MakeProbes(ids, hits);
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int32_t probe : probes)
            sum += reinterpret_cast<uintptr_t>(table.Find(probe));
        // Handing the sum to the benchmark library keeps the compiler from dropping the lookups as
        // work without a result.
        benchmark::DoNotOptimize(sum);
    }
    // An item is one lookup, so the count follows the shortened probe list: 100,000 per iteration
    // for the 1,000,000-entry table.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * probes.size()));
}

void InstanceIDLookupPeer(benchmark::State& state, size_t count, bool hits)
{
    const std::vector<int32_t> ids = MakeIDs(count);
    std::unordered_map<int32_t, void*> table;
    for (int32_t id : ids)
        table.emplace(id, FakeObject(id));
    const std::vector<int32_t> probes = MakeProbes(ids, hits);
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (int32_t probe : probes)
        {
            const auto found = table.find(probe);
            // A miss returns end(), which must not be dereferenced, so it adds 0 instead.
            sum += found != table.end() ? reinterpret_cast<uintptr_t>(found->second) : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * probes.size()));
}

void BM_InstanceIDHit10k_Morix(benchmark::State& state) { InstanceIDLookupMorix(state, 10000, true); }
void BM_InstanceIDHit10k_Peer(benchmark::State& state) { InstanceIDLookupPeer(state, 10000, true); }
void BM_InstanceIDMiss10k_Morix(benchmark::State& state) { InstanceIDLookupMorix(state, 10000, false); }
void BM_InstanceIDMiss10k_Peer(benchmark::State& state) { InstanceIDLookupPeer(state, 10000, false); }
void BM_InstanceIDHit1M_Morix(benchmark::State& state) { InstanceIDLookupMorix(state, 1000000, true); }
void BM_InstanceIDHit1M_Peer(benchmark::State& state) { InstanceIDLookupPeer(state, 1000000, true); }
void BM_InstanceIDMiss1M_Morix(benchmark::State& state) { InstanceIDLookupMorix(state, 1000000, false); }
void BM_InstanceIDMiss1M_Peer(benchmark::State& state) { InstanceIDLookupPeer(state, 1000000, false); }
BENCHMARK(BM_InstanceIDHit10k_Morix)->Name("InstanceIDHit10k/Morix");
BENCHMARK(BM_InstanceIDHit10k_Peer)->Name("InstanceIDHit10k/Peer");
BENCHMARK(BM_InstanceIDMiss10k_Morix)->Name("InstanceIDMiss10k/Morix");
BENCHMARK(BM_InstanceIDMiss10k_Peer)->Name("InstanceIDMiss10k/Peer");
BENCHMARK(BM_InstanceIDHit1M_Morix)->Name("InstanceIDHit1M/Morix");
BENCHMARK(BM_InstanceIDHit1M_Peer)->Name("InstanceIDHit1M/Peer");
BENCHMARK(BM_InstanceIDMiss1M_Morix)->Name("InstanceIDMiss1M/Morix");
BENCHMARK(BM_InstanceIDMiss1M_Peer)->Name("InstanceIDMiss1M/Peer");

constexpr size_t kFloatCount = 1000000;

morix::dynamic_array<uint8_t> MakeFloatBytes()
{
    // The bytes can start uninitialized because the loop writes all of them: float i covers bytes
    // 4 * i to 4 * i + 3, up to 4,000,000 bytes in total.
    morix::dynamic_array<uint8_t> bytes(morix::kMemDefault);
    bytes.resize_uninitialized(kFloatCount * sizeof(float));
    for (size_t i = 0; i < kFloatCount; ++i)
    {
        const float value = static_cast<float>(i) * 0.5f;
        std::memcpy(bytes.data() + i * sizeof(float), &value, sizeof(float));
    }
    return bytes;
}

void BM_ReadLargeFloats_Morix(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = MakeFloatBytes();
    std::vector<float> destination(kFloatCount);
    morix::MemoryStreamCacheReader cache(bytes);
    for (auto _ : state)
    {
        // A new reader starts at position 0 in each iteration, so its set-up and EndReading are
        // timed together with the read. The cache is made once, outside the loop.
        morix::BlockCacheReader reader;
        reader.InitRead(cache, 0, bytes.size());
        // The size passed is 4,000,000 bytes, which exactly fills the destination's 1,000,000
        // floats. Changing the element type or count on one side alone would overrun it.
        reader.ReadLarge(destination.data(), bytes.size());
        reader.EndReading();
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadLargeFloats_Peer(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = MakeFloatBytes();
    std::vector<float> destination(kFloatCount);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadLargeFloats_Morix)->Name("ReadLarge1MFloats/Morix");
BENCHMARK(BM_ReadLargeFloats_Peer)->Name("ReadLarge1MFloats/Peer");

// One small record of mixed widths, as a class transfer reads them: 4 + 4 + 1 + 2 + 8 + 1
// bytes, 20 in all.
struct MixedRecord
{
    // In memory the struct is larger than its stored form, since the compiler aligns d and e: e
    // sits at offset 16 here but at byte 11 of a stored record. Records therefore have to be read
    // field by field, not copied whole.
    int32_t a;
    float b;
    uint8_t c;
    int16_t d;
    int64_t e;
    uint8_t f;
};
// Must equal the summed widths of the fields read per record. The unchecked peer relies on it:
// 50,000 records of 20 bytes use up exactly the 1,000,000 bytes that MakeRecordBytes makes.
constexpr size_t kRecordBytes = 20;
constexpr size_t kRecordCount = 50000;

morix::dynamic_array<uint8_t> MakeRecordBytes()
{
    morix::dynamic_array<uint8_t> bytes(morix::kMemDefault);
    bytes.resize_initialized(kRecordBytes * kRecordCount, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37u);
    return bytes;
}

// Reads every record's fields through the block reader over the given cache.
template<class Cache>
void ReadMixedFieldsThrough(benchmark::State& state, const morix::dynamic_array<uint8_t>& bytes, Cache& cache)
{
    // The bytes parameter only supplies the length; the data itself comes through the cache, which
    // must be built over the same array. Sharing this loop leaves the cache as the only difference
    // between the two block sizes.
    for (auto _ : state)
    {
        morix::BlockCacheReader reader;
        reader.InitRead(cache, 0, bytes.size());
        int64_t sum = 0;
        for (size_t i = 0; i < kRecordCount; ++i)
        {
            MixedRecord record;
            // The order of the reads is the stored layout, with fields at bytes 0, 4, 8, 9, 11 and
            // 19 of a record. The peers must read in the same order to see the same values.
            reader.ReadValue(record.a);
            reader.ReadValue(record.b);
            reader.ReadValue(record.c);
            reader.ReadValue(record.d);
            reader.ReadValue(record.e);
            reader.ReadValue(record.f);
            sum += record.a + static_cast<int64_t>(record.b) + record.c + record.d + record.e + record.f;
        }
        reader.EndReading();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecordCount));
}

void BM_MixedFields_Morix(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = MakeRecordBytes();
    morix::MemoryStreamCacheReader cache(bytes);
    ReadMixedFieldsThrough(state, bytes, cache);
}

// Copies with memcpy because the cursor is often unaligned for T, as with the 8-byte e at byte 11.
// The cursor is taken by reference so that the caller's moves on. There is no bounds check, so the
// caller must know that sizeof(T) bytes remain.
template<class T>
inline void Bump(const uint8_t*& cursor, T& value)
{
    std::memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
}

void BM_MixedFields_Peer(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = MakeRecordBytes();
    for (auto _ : state)
    {
        const uint8_t* cursor = bytes.data();
        int64_t sum = 0;
        for (size_t i = 0; i < kRecordCount; ++i)
        {
            MixedRecord record;
            Bump(cursor, record.a);
            Bump(cursor, record.b);
            Bump(cursor, record.c);
            Bump(cursor, record.d);
            Bump(cursor, record.e);
            Bump(cursor, record.f);
            sum += record.a + static_cast<int64_t>(record.b) + record.c + record.d + record.e + record.f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecordCount));
}
BENCHMARK(BM_MixedFields_Morix)->Name("MixedFields/Morix");
BENCHMARK(BM_MixedFields_Peer)->Name("MixedFields/Peer");

// What the gap is made of. The memory stream's blocks are 256 bytes, so the reader changes
// block every 13 records; over blocks of the asset file's size (7,168 bytes) the same reads
// measure the fast path alone.
class LargeBlockCache : public morix::CacheReaderBase
{
public:
    explicit LargeBlockCache(const morix::dynamic_array<uint8_t>& data) : m_Data(data) {}

    void DirectRead(void* destination, uint64_t position, size_t size) override
    {
        // The range is not checked: position + size must stay within the data.
        std::memcpy(destination, m_Data.data() + position, size);
    }
    void LockCacheBlock(int32_t block, const uint8_t** begin, const uint8_t** end) override
    {
        // Of the 1,000,000 record bytes, block 139 starts at 996,352 and is cut to the remaining
        // 3,648. Block 140 would start at 1,003,520, past the end, and gives a null, empty range,
        // as a negative block does.
        const uint64_t start = static_cast<uint64_t>(block) * kBlockSize;
        if (block < 0 || start >= m_Data.size())
        {
            *begin = *end = nullptr;
            return;
        }
        *begin = m_Data.data() + start;
        *end = *begin + std::min<uint64_t>(kBlockSize, m_Data.size() - start);
    }
    // Nothing to release: LockCacheBlock hands out pointers straight into the array, without a
    // copy or a lock count.
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheBlockSize() const override { return kBlockSize; }
    morix::String GetPathName() const override { return morix::String("LargeBlocks"); }
    uint64_t GetFileSize() const override { return m_Data.size(); }

private:
    // Not a multiple of the 20-byte record, so a field can still cross a block end: block 2 begins
    // at byte 14,336, which is byte 16 of record 716, inside its e.
    static constexpr uint64_t kBlockSize = 7168;
    // Held by reference, so the array must outlive the cache and must not be resized while a
    // locked block is in use.
    const morix::dynamic_array<uint8_t>& m_Data;
};

void BM_MixedFieldsLargeBlocks_Morix(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = MakeRecordBytes();
    LargeBlockCache cache(bytes);
    ReadMixedFieldsThrough(state, bytes, cache);
}
BENCHMARK(BM_MixedFieldsLargeBlocks_Morix)->Name("MixedFieldsLargeBlocks/Morix");
// The plain pointer bump knows no blocks, so the same function is registered again under this name
// to give the pair its peer.
BENCHMARK(BM_MixedFields_Peer)->Name("MixedFieldsLargeBlocks/Peer");

// A pointer bump that checks every field against the end of its bytes, as any reader of
// outside bytes must, and keeps its cursor in an object of its own as the transfers do.
struct CheckedBumpReader
{
    const uint8_t* current;
    const uint8_t* end;
    bool failed = false;

    // Kept out of line so that the rare path does not swell each inlined Read. The value is zeroed
    // so the caller never sees uninitialized bytes, and the cursor stays put: with 2 bytes left a
    // 4-byte read fails, yet a 1-byte read after it still succeeds.
    template<class T>
    [[gnu::noinline]] void Fail(T& value)
    {
        std::memset(&value, 0, sizeof(T));
        failed = true;
    }
    template<class T>
    void Read(T& value)
    {
        // A read that ends exactly at end is allowed; the last record's f needs this, as it is the
        // final byte.
        if (current + sizeof(T) <= end) [[likely]]
        {
            std::memcpy(&value, current, sizeof(T));
            current += sizeof(T);
        }
        else
            Fail(value);
    }
};

void BM_MixedFieldsChecked_Peer(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = MakeRecordBytes();
    for (auto _ : state)
    {
        CheckedBumpReader reader{bytes.data(), bytes.data() + bytes.size()};
        // Letting the reader's address out makes the compiler assume that its pointers may have
        // changed. It then cannot work out from the known sizes that the checks always pass and
        // remove them.
        benchmark::DoNotOptimize(&reader);
        int64_t sum = 0;
        for (size_t i = 0; i < kRecordCount; ++i)
        {
            MixedRecord record;
            reader.Read(record.a);
            reader.Read(record.b);
            reader.Read(record.c);
            reader.Read(record.d);
            reader.Read(record.e);
            reader.Read(record.f);
            sum += record.a + static_cast<int64_t>(record.b) + record.c + record.d + record.e + record.f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecordCount));
}
// The large-block run is registered again here, so that the checked peer is set against the reader
// with few block changes.
BENCHMARK(BM_MixedFieldsLargeBlocks_Morix)->Name("MixedFieldsChecked/Morix");
BENCHMARK(BM_MixedFieldsChecked_Peer)->Name("MixedFieldsChecked/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
