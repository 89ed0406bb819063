#pragma once
// PipelineMap: one graphics program's pipelines, one per PipelineKey, made on first request
// through the process's pipeline cache and kept until the program goes.
//
// A hit takes no lock: the current table is loaded with acquire, the key hashed (XXH32 of all
// its bytes, seed 0x8F37154B) and probed (bucket = hash & (count - 1), then + n + 1 for the n-th
// retry); a bucket's key, hash and pipeline are written before its state is published with a
// release store, so a reader never compares a half-written key. A miss takes the map's mutex,
// looks again, makes the pipeline and publishes it; a failed creation is logged once and kept as
// a null pipeline, which every later lookup of the key answers without a new attempt. A table
// starts with 32 buckets and is never resized in place: when one more entry would fill more
// than half of it, it is copied into one twice its size, the copy is published, and the old
// table is retired through the deferred release to a later frame, so that readers still probing
// it finish first.
//
// Threads: GetOrCreate from any recording thread; Destroy while nobody draws with the program.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineKey.h"
#include "Runtime/GfxBackends/vulkan/Memory/PublishedTable.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKRenderPassCache;

class PipelineMap
{
public:
    static constexpr size_t kInitialBucketCount = 32;
    static constexpr uint32_t kKeyHashSeed = 0x8F37154B;

    PipelineMap();
    ~PipelineMap();
    PipelineMap(const PipelineMap&) = delete;
    PipelineMap& operator=(const PipelineMap&) = delete;

    // Called under the mutex with the key of a miss; answers the new pipeline (or null).
    using Creator = VkPipeline (*)(void* object, const PipelineKey& key);

    // The key's pipeline, made (under the mutex, through cache) on the first request; null when
    // it could not be made.
    VkPipeline GetOrCreate(const PipelineKey& key, VKRenderPassCache& renderPasses, VkDevice device, VkPipelineCache cache);
    // The same with a creator of the caller's.
    VkPipeline GetOrCreate(const PipelineKey& key, Creator creator, void* object);
    // Without creating: the key's pipeline, or null.
    VkPipeline Find(const PipelineKey& key) const;
    // Every pipeline destroyed and the table emptied.
    void Destroy(VkDevice device);

    static uint32_t HashKey(const PipelineKey& key);
    size_t GetBucketCount() const;
    size_t GetSize() const;
    const void* GetTableForTesting() const { return m_Table.Load(); }
    // A lookup in a table that was current once (GetTableForTesting), published or retired.
    static VkPipeline FindInTableForTesting(const void* table, const PipelineKey& key);

private:
    struct KeyTraits
    {
        static void ClearKey(PipelineKey& key);
        static bool Equal(const PipelineKey& a, const PipelineKey& b) { return a == b; }
    };
    using PipelineTable = PublishedTable<PipelineKey, VkPipeline, KeyTraits>;

    PipelineTable m_Table;
};

// The pipeline of the current key for the key's program (through the program's map, the
// program's device and the published pipeline cache); null without a program, a map or a
// pipeline.
VkPipeline GetGraphicsPipeline(const PipelineKey& key, VKRenderPassCache& renderPasses);

// Retired tables the deferred release has not freed yet (all maps).
int GetRetiredPipelineTablesPendingForTesting();
} // namespace morix
