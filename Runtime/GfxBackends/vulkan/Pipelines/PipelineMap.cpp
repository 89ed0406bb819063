/*
 * Maps pipeline keys to Vulkan pipelines and creates each missing one on first request.
 * GetGraphicsPipeline picks the program's map; GetOrCreate first probes the published table
 * without a lock, then repeats the search under the table's mutex and calls the creator only if
 * the key is still absent. A full table is replaced by a larger copy, so lock-free readers are not
 * disturbed.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"

#include <xxhash.h>

#include <atomic>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsPipelineCreateInfo.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"

namespace morix
{
namespace
{
// Each map hands this one counter to its table, so the figure covers the whole process rather than
// a single map.
std::atomic<int> s_RetiredTablesPending{0};

// The key bytes of a bucket never written (the deleted form, all 0xFF, is never used: entries
// are not erased).
constexpr uint8_t kEmptyKeyByte = 0xFE;

VkPipeline CreatePipeline(const PipelineKey& key, VKRenderPassCache& renderPasses, VkDevice device, VkPipelineCache cache)
{
    GraphicsPipelineCreateBlock block;
    // The builder expects a zeroed block and fills only what it needs.
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Starting from an error makes a key rejected by the builder take the same path as a driver
    // failure: it is logged and gives null.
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

int GetRetiredPipelineTablesPendingForTesting() { return s_RetiredTablesPending.load(std::memory_order_relaxed); }

// Real keys keep their padding fields at zero, so none can equal a key made wholly of this byte.
void PipelineMap::KeyTraits::ClearKey(PipelineKey& key) { std::memset(static_cast<void*>(&key), kEmptyKeyByte, sizeof(key)); }

PipelineMap::PipelineMap() : m_Table(s_RetiredTablesPending) { m_Table.Reset(kInitialBucketCount); }

// The owner destroys the pipelines (Destroy) while it still knows the device; the table goes with
// m_Table.
PipelineMap::~PipelineMap() = default;

// Hashing covers the raw bytes, padding included, so a key that was not cleared before filling may
// miss its entry. Depth biases of 0.0 and -0.0 also make two different keys.
uint32_t PipelineMap::HashKey(const PipelineKey& key) { return XXH32(&key, sizeof(key), kKeyHashSeed); }

VkPipeline PipelineMap::Find(const PipelineKey& key) const { return FindInTableForTesting(m_Table.Load(), key); }

VkPipeline PipelineMap::FindInTableForTesting(const void* table, const PipelineKey& key)
{
    if (table == nullptr)
        return VK_NULL_HANDLE;
    const PipelineTable::Bucket* bucket = PipelineTable::Probe(*static_cast<const PipelineTable::Table*>(table), key, HashKey(key));
    // Null means either that the key is absent or that its creation failed; the caller cannot tell
    // which.
    return bucket != nullptr ? bucket->value : VK_NULL_HANDLE;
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
    // The context may live on the stack because the creator runs, if at all, before GetOrCreate
    // returns.
    PipelineCreation creation{renderPasses, device, cache};
    return GetOrCreate(key, &CreateThroughDevice, &creation);
}

// The creator runs with the mutex held, so one map creates one pipeline at a time and a key is not
// built twice by racing threads. It must not call back into the same map's GetOrCreate.
VkPipeline PipelineMap::GetOrCreate(const PipelineKey& key, Creator creator, void* object)
{
    const uint32_t hash = HashKey(key);
    if (const PipelineTable::Table* table = m_Table.Load(); table != nullptr && PipelineTable::GetElements(*table) != 0)
    {
        const PipelineTable::Bucket* bucket = PipelineTable::Probe(*table, key, hash);
        // A stored null falls through to the locked path, which returns it without calling the
        // creator again.
        if (bucket != nullptr && bucket->value != VK_NULL_HANDLE)
            return bucket->value;
    }

    MutexLock lock(m_Table.GetMutex());
    // The table is loaded again because another thread may have replaced it, or added this very
    // key, before the lock was taken.
    PipelineTable::Table* table = m_Table.LoadLocked();
    if (table == nullptr)
        return VK_NULL_HANDLE;
    PipelineTable::Bucket* bucket = PipelineTable::ProbeForInsert(*table, key, hash);
    if (bucket == nullptr)
        return VK_NULL_HANDLE;
    if (bucket->state.load(std::memory_order_relaxed) == PipelineTable::kBucketFull)
        return bucket->value;

    // A failed creation is kept as null too, so that it is not tried again.
    const VkPipeline pipeline = creator(object, key);
    // At most half the buckets are filled, which keeps probes short. With 64 buckets the 32nd
    // entry still fits, and the 33rd moves the map to 128.
    if (table->elements + 1 <= table->bucketCount / 2)
    {
        PipelineTable::Publish(*table, *bucket, key, hash, pipeline);
        return pipeline;
    }

    // Growth by copy: readers that loaded the old table go on reading it until it is released.
    PipelineTable::Table* grown = m_Table.ReplaceWithCopy(table->bucketCount * 2);
    if (grown == nullptr)
        return pipeline;
    // The bucket found earlier belongs to the old table, so the key is placed anew in the copy. A
    // reader still on the old table misses it there, then finds it under the lock.
    PipelineTable::Insert(*grown, key, hash, pipeline);
    return pipeline;
}

// The device must be the one that created the pipelines, and Vulkan requires that submitted work
// using them has finished.
void PipelineMap::Destroy(VkDevice device)
{
    MutexLock lock(m_Table.GetMutex());
    const PipelineTable::Table* table = m_Table.LoadLocked();
    if (table == nullptr)
        return;
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        const PipelineTable::Bucket& bucket = table->buckets[i];
        if (bucket.state.load(std::memory_order_relaxed) == PipelineTable::kBucketFull && bucket.value != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyPipeline(device, bucket.value, nullptr);
    }
    // The handles just destroyed must not be found again, so the map starts over with an empty
    // table.
    m_Table.Reset(kInitialBucketCount);
}

size_t PipelineMap::GetBucketCount() const
{
    const PipelineTable::Table* table = m_Table.Load();
    return table != nullptr ? table->bucketCount : 0;
}

// Counts stored keys, including those whose creation failed, so it can exceed the number of live
// pipelines.
size_t PipelineMap::GetSize() const
{
    const PipelineTable::Table* table = m_Table.Load();
    return table != nullptr ? PipelineTable::GetElements(*table) : 0;
}

VkPipeline GetGraphicsPipeline(const PipelineKey& key, VKRenderPassCache& renderPasses)
{
    const PipelineProgram* program = key.program;
    // This null is returned before any map is touched, so nothing is remembered and a later call
    // with a complete program can still succeed.
    if (program == nullptr || program->pipelines == nullptr || program->resourceLayout == nullptr)
        return VK_NULL_HANDLE;
    return program->pipelines->GetOrCreate(key, renderPasses, program->resourceLayout->device, GetPublishedPipelineCache());
}
} // namespace morix
