/*
 * Hands out one shared sampler for each 64-bit key and keeps it until Shutdown. GetOrCreate probes
 * the table under the read lock and takes the write lock only on a miss, where it may also swap in
 * a larger table. Create must come first, since GetOrCreate relies on the table and release queue
 * it sets; the size getters return 0 without a table.
 */
#include "Runtime/GfxBackends/vulkan/Images/SamplerCache.h"

#include <xxhash.h>

#include <cstring>
#include <sparsehash/dense_hash_map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"

namespace morix
{
namespace
{
constexpr uint32_t kSamplerKeyHashSeed = 0x8f37154bu;
constexpr size_t kInitialBucketCount = 32;

struct SamplerKeyHasher
{
    size_t operator()(uint64_t key) const { return XXH32(&key, sizeof(key), kSamplerKeyHashSeed); }
};

// Doubles from 32 until half the buckets exceed the entries: for 17 entries 32 is too few, as its
// half is 16, so the result is 64.
size_t GrownBucketCount(size_t entries)
{
    size_t buckets = kInitialBucketCount;
    while (buckets / 2 <= entries)
        buckets *= 2;
    return buckets;
}
} // namespace

struct SamplerCache::Map
{
    using Table = google::dense_hash_map<uint64_t, VKSampler*, SamplerKeyHasher, std::equal_to<uint64_t>,
                                         LabelledAllocator<std::pair<const uint64_t, VKSampler*>, kMemGfxDevice>>;
    // Exactly bucketCount buckets: one entry fewer than half of them asks for that count.
    explicit Map(size_t bucketCount) : table(bucketCount / 2 - 1)
    {
        // The dense table needs its empty key before the first insert, and neither reserved value
        // can serve as a sampler's key.
        table.set_empty_key(0xFEFEFEFEFEFEFEFEull);
        table.set_deleted_key(0xFFFFFFFFFFFFFFFFull);
    }
    Table table;
};

SamplerCache::~SamplerCache() { Shutdown(); }

void SamplerCache::Create(DeferredReleaseQueue& releaseQueue)
{
    m_ReleaseQueue = &releaseQueue;
    m_Map = MORIX_NEW(Map, kMemGfxDevice, kInitialBucketCount);
}

void SamplerCache::Shutdown()
{
    if (m_Map == nullptr)
        return;
    {
        WriteLockScope lock(m_Lock);
        for (auto& entry : m_Map->table)
            entry.second->Release();
        MORIX_DELETE(m_Map, kMemGfxDevice);
        // Null makes a later call, such as the destructor's after an explicit Shutdown, return at
        // once.
        m_Map = nullptr;
    }
}

VKSampler* SamplerCache::GetOrCreate(uint64_t key, VkDevice device)
{
    {
        ReadLockScope lock(m_Lock);
        const auto found = m_Map->table.find(key);
        if (found != m_Map->table.end() && found->second != nullptr)
            return found->second;
    }
    WriteLockScope lock(m_Lock);
    const auto found = m_Map->table.find(key);
    if (found != m_Map->table.end())
        return found->second;
    const size_t live = m_Map->table.size();
    // With 32 buckets the 17th sampler triggers growth. Only pointers are copied, so samplers
    // handed out earlier stay valid.
    if (live + 1 > m_Map->table.bucket_count() / 2)
    {
        // No reader holds the old map: the write lock is ours.
        Map* grown = MORIX_NEW(Map, kMemGfxDevice, GrownBucketCount(live + 1));
        for (const auto& entry : m_Map->table)
            grown->table.insert(entry);
        MORIX_DELETE(m_Map, kMemGfxDevice);
        m_Map = grown;
    }
    VKSampler* sampler = MORIX_NEW(VKSampler, kMemGfxDevice, *m_ReleaseQueue, device, key);
    m_Map->table.insert(std::make_pair(key, sampler));
    return sampler;
}

size_t SamplerCache::GetSize()
{
    ReadLockScope lock(m_Lock);
    return m_Map != nullptr ? m_Map->table.size() : 0;
}

size_t SamplerCache::GetBucketCount()
{
    ReadLockScope lock(m_Lock);
    return m_Map != nullptr ? m_Map->table.bucket_count() : 0;
}
} // namespace morix
