/*
 * Keeps pipelines in an open-addressed hash table that is searched without a lock and filled under
 * a mutex. GetGraphicsPipeline picks the map of the key's program, and GetOrCreate probes the
 * current table, then takes the mutex, probes again and calls the creator only for a key that is
 * still missing. New entries become visible through the bucket's state. A table about to pass half
 * full is replaced by a larger copy, while the old one goes to the deferred release queue because
 * readers may still be walking it.
 */
#include "Runtime/GfxDevice/vulkan/Pipelines/PipelineMap.h"

#include <xxhash.h>

#include <new>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/GraphicsPipelineCreateInfo.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/PipelineCacheVK.h"
#include "Runtime/GfxDevice/vulkan/Pipelines/PipelineProgram.h"

namespace morix
{
namespace
{
// Counts tables that were replaced but not yet freed. Relaxed order is enough, since no other data
// is published through it.
std::atomic<int> s_RetiredTablesPending{0};

// A bucket goes from empty to full once and stays so for the life of its table, which lets a
// reader stop at the first empty bucket.
enum BucketState : uint32_t
{
    kBucketEmpty = 0,
    kBucketFull = 1,
};

// The key bytes of a bucket never written (the deleted form, all 0xFF, is never used: entries
// are not erased).
constexpr uint8_t kEmptyKeyByte = 0xFE;

VkPipeline CreatePipeline(const PipelineKey& key, VKRenderPassCache& renderPasses, VkDevice device, VkPipelineCache cache)
{
    GraphicsPipelineCreateBlock block;
    // Whatever the builder leaves unset reaches the driver as zero or null.
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Starting as a failure sends a key the builder rejects down the same log and null path as a
    // driver error.
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    // A key the builder cannot describe (no layout, no render pass) never reaches the driver.
    if (BuildGraphicsPipelineCreateInfo(block, key, renderPasses))
        result = g_Vulkan.vkCreateGraphicsPipelines(device, cache, 1, &block.info, nullptr, &pipeline);
    if (result != VK_SUCCESS)
    {
        LogPrintf("Vulkan: could not create a pipeline object [%d]\n", static_cast<int>(result));
        pipeline = VK_NULL_HANDLE;
    }
    return pipeline;
}
} // namespace

struct PipelineMap::Bucket
{
    // Written last, with release order. A reader that acquires kBucketFull therefore also sees the
    // hash, pipeline and key.
    std::atomic<uint32_t> state;
    uint32_t hash;
    VkPipeline pipeline;
    PipelineKey key;
};

struct PipelineMap::Table
{
    size_t bucketCount;
    // bucketCount - 1, which works as an index mask only while the count is a power of two;
    // doubling keeps it one.
    size_t mask;
    // Changed under the map's mutex once the table is live, but read without it, hence the
    // __atomic builtins.
    size_t elements;
    Bucket* buckets;
};

// Owns a replaced table until its release. The pipelines are not destroyed with it, because the
// larger table holds the same handles.
class PipelineMap::RetiredPipelineTable final : public DeferredReleaseItem
{
public:
    explicit RetiredPipelineTable(Table* table) : m_Table(table) { s_RetiredTablesPending.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        FreeTable(m_Table);
        s_RetiredTablesPending.fetch_sub(1, std::memory_order_relaxed);
        MORIX_DELETE(this, kMemGfxDevice);
    }

private:
    Table* m_Table;
};

int GetRetiredPipelineTablesPendingForTesting() { return s_RetiredTablesPending.load(std::memory_order_relaxed); }

PipelineMap::PipelineMap() { m_Table.store(NewTable(kInitialBucketCount), std::memory_order_release); }

PipelineMap::~PipelineMap()
{
    // The owner destroys the pipelines (Destroy) while it still knows the device.
    FreeTable(m_Table.exchange(nullptr, std::memory_order_acq_rel));
}

PipelineMap::Table* PipelineMap::NewTable(size_t bucketCount)
{
    // The table and its buckets share one block, so the header is rounded up to the bucket
    // alignment: 20 bytes at alignment 8 would give (20 + 7) & ~7 = 24.
    const size_t header = (sizeof(Table) + alignof(Bucket) - 1) & ~(alignof(Bucket) - 1);
    void* block = MORIX_MALLOC_ALIGNED(kMemGfxDevice, header + bucketCount * sizeof(Bucket), alignof(Bucket));
    if (block == nullptr)
        return nullptr;
    Table* table = new (block) Table();
    table->bucketCount = bucketCount;
    table->mask = bucketCount - 1;
    table->elements = 0;
    table->buckets = reinterpret_cast<Bucket*>(static_cast<uint8_t*>(block) + header);
    for (size_t i = 0; i < bucketCount; ++i)
    {
        Bucket* bucket = new (&table->buckets[i]) Bucket();
        bucket->state.store(kBucketEmpty, std::memory_order_relaxed);
        bucket->hash = 0;
        bucket->pipeline = VK_NULL_HANDLE;
        std::memset(static_cast<void*>(&bucket->key), kEmptyKeyByte, sizeof(bucket->key));
    }
    return table;
}

void PipelineMap::FreeTable(Table* table)
{
    if (table == nullptr)
        return;
    for (size_t i = 0; i < table->bucketCount; ++i)
        table->buckets[i].~Bucket();
    table->~Table();
    // The table sits at the start of the block, so this frees the buckets too.
    MORIX_FREE(kMemGfxDevice, table);
}

// Hashes the raw bytes, any padding included, so two keys must match byte for byte to find the
// same entry.
uint32_t PipelineMap::HashKey(const PipelineKey& key) { return XXH32(&key, sizeof(key), kKeyHashSeed); }

const PipelineMap::Bucket* PipelineMap::Probe(const Table& table, const PipelineKey& key, uint32_t hash)
{
    size_t index = hash & table.mask;
    for (size_t probes = 0; probes < table.bucketCount; ++probes)
    {
        const Bucket& bucket = table.buckets[index];
        const uint32_t state = bucket.state.load(std::memory_order_acquire);
        if (state == kBucketEmpty)
            return nullptr;
        if (bucket.hash == hash && bucket.key == key)
            return &bucket;
        // The step grows by one each time, which visits every bucket of a power-of-two table once.
        // With 8 buckets and a start at 5 the order is 5, 6, 0, 3, 7, 4, 2, 1.
        index = (index + probes + 1) & table.mask;
    }
    return nullptr;
}

PipelineMap::Bucket* PipelineMap::ProbeForInsert(Table& table, const PipelineKey& key, uint32_t hash)
{
    size_t index = hash & table.mask;
    for (size_t probes = 0; probes < table.bucketCount; ++probes)
    {
        Bucket& bucket = table.buckets[index];
        // Relaxed is enough here: the caller holds the mutex or fills a table no other thread can
        // see yet.
        if (bucket.state.load(std::memory_order_relaxed) == kBucketEmpty)
            return &bucket;
        if (bucket.hash == hash && bucket.key == key)
            return &bucket;
        index = (index + probes + 1) & table.mask;
    }
    // Unreachable: a table is never more than half full.
    return nullptr;
}

void PipelineMap::Publish(Bucket& bucket, const PipelineKey& key, uint32_t hash, VkPipeline pipeline)
{
    bucket.key = key;
    bucket.hash = hash;
    bucket.pipeline = pipeline;
    bucket.state.store(kBucketFull, std::memory_order_release);
}

VkPipeline PipelineMap::Find(const PipelineKey& key) const { return FindInTableForTesting(m_Table.load(std::memory_order_acquire), key); }

VkPipeline PipelineMap::FindInTableForTesting(const void* table, const PipelineKey& key)
{
    if (table == nullptr)
        return VK_NULL_HANDLE;
    const Bucket* bucket = Probe(*static_cast<const Table*>(table), key, HashKey(key));
    // Null means either that the key is absent or that its creation failed.
    return bucket != nullptr ? bucket->pipeline : VK_NULL_HANDLE;
}

namespace
{
struct PipelineCreation
{
    VKRenderPassCache& renderPasses;
    VkDevice device;
    VkPipelineCache cache;
};
VkPipeline CreateThroughDevice(void* object, const PipelineKey& key)
{
    PipelineCreation& creation = *static_cast<PipelineCreation*>(object);
    return CreatePipeline(key, creation.renderPasses, creation.device, creation.cache);
}
} // namespace

VkPipeline PipelineMap::GetOrCreate(const PipelineKey& key, VKRenderPassCache& renderPasses, VkDevice device, VkPipelineCache cache)
{
    PipelineCreation creation{renderPasses, device, cache};
    return GetOrCreate(key, &CreateThroughDevice, &creation);
}

VkPipeline PipelineMap::GetOrCreate(const PipelineKey& key, Creator creator, void* object)
{
    const uint32_t hash = HashKey(key);
    // A stale count of 0 only costs the trip through the mutex, where the lookup is repeated.
    if (const Table* table = m_Table.load(std::memory_order_acquire); table != nullptr && __atomic_load_n(&table->elements, __ATOMIC_RELAXED) != 0)
    {
        const Bucket* bucket = Probe(*table, key, hash);
        if (bucket != nullptr && bucket->pipeline != VK_NULL_HANDLE)
            return bucket->pipeline;
    }

    MutexLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return VK_NULL_HANDLE;
    Bucket* bucket = ProbeForInsert(*table, key, hash);
    if (bucket == nullptr)
        return VK_NULL_HANDLE;
    // Another thread may have added the key while this one waited. A stored null is returned as
    // well, so a failed creation is not tried again.
    if (bucket->state.load(std::memory_order_relaxed) == kBucketFull)
        return bucket->pipeline;

    // Runs with the mutex held, so threads missing the same key create one pipeline. The creator
    // must not add to this map, as the bucket is already chosen.
    const VkPipeline pipeline = creator(object, key);
    // With 8 buckets the fourth entry still fits (3 + 1 <= 4), while the fifth moves everything to
    // 16.
    if (table->elements + 1 <= table->bucketCount / 2)
    {
        Publish(*bucket, key, hash, pipeline);
        __atomic_store_n(&table->elements, table->elements + 1, __ATOMIC_RELAXED);
        return pipeline;
    }

    // Growth by copy: readers that loaded the old table go on reading it until it is released.
    Table* grown = NewTable(table->bucketCount * 2);
    if (grown == nullptr)
        return pipeline;
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        const Bucket& old = table->buckets[i];
        if (old.state.load(std::memory_order_relaxed) != kBucketFull)
            continue;
        // The stored hash is reused, and the doubled table always has an empty bucket for the
        // entry.
        Publish(*ProbeForInsert(*grown, old.key, old.hash), old.key, old.hash, old.pipeline);
        ++grown->elements;
    }
    Publish(*ProbeForInsert(*grown, key, hash), key, hash, pipeline);
    ++grown->elements;
    // Published only after every entry is in place, so a reader sees either the old table or the
    // complete new one.
    m_Table.store(grown, std::memory_order_release);
    ScheduleDeferredRelease(MORIX_NEW(RetiredPipelineTable, kMemGfxDevice, table), true);
    return pipeline;
}

// Frees the table at once rather than through the queue, so no lookup may be running. The map
// starts over with an empty table.
void PipelineMap::Destroy(VkDevice device)
{
    MutexLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return;
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        Bucket& bucket = table->buckets[i];
        if (bucket.state.load(std::memory_order_relaxed) == kBucketFull && bucket.pipeline != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipeline(device, bucket.pipeline, nullptr);
    }
    m_Table.store(NewTable(kInitialBucketCount), std::memory_order_release);
    FreeTable(table);
}

size_t PipelineMap::GetBucketCount() const
{
    const Table* table = m_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->bucketCount : 0;
}

// Includes keys whose creation failed, since they occupy buckets too.
size_t PipelineMap::GetSize() const
{
    const Table* table = m_Table.load(std::memory_order_acquire);
    return table != nullptr ? __atomic_load_n(&table->elements, __ATOMIC_RELAXED) : 0;
}

VkPipeline GetGraphicsPipeline(const PipelineKey& key, VKRenderPassCache& renderPasses)
{
    const PipelineProgram* program = key.program;
    if (program == nullptr || program->pipelines == nullptr || program->resourceLayout == nullptr)
        return VK_NULL_HANDLE;
    return program->pipelines->GetOrCreate(key, renderPasses, program->resourceLayout->device, GetPublishedPipelineCache());
}
} // namespace morix
