#pragma once
// DescriptorPoolSet: where one set layout's descriptor sets come from. Pools are only added,
// each about one and a half times the one before, and never reset; sets are never freed to
// them (pools are made without the free flag). The first pool holds 256 sets and, in this order,
// 1024 uniform buffers, 1024 dynamic uniform buffers, 512 combined image samplers and 32 each of
// storage images, storage buffers, storage texel buffers, uniform texel buffers and input
// attachments. Separate samplers, sampled images and dynamic storage buffers get room in no pool:
// a set that needs one is refused (null).
//
// Threads: any; AllocateSet holds the pool set's mutex.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"

namespace morix
{
struct DescriptorPoolEntry
{
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // By VkDescriptorType value 0..10.
    uint32_t used[kDescriptorTypeCount] = {};
    uint32_t sets = 0;
    uint32_t capacity[kDescriptorTypeCount] = {};
    uint32_t maxSets = 0;

    // Room for count more sets of these per-set counts: sets + count below the maximum, every
    // type's use within its capacity.
    bool HasRoom(const uint32_t (&counts)[kDescriptorTypeCount], uint32_t count) const;
    // count sets of one layout at once (the same room test for all); false without room.
    bool AllocateSets(VkDevice device, VkDescriptorSetLayout layout, const uint32_t (&counts)[kDescriptorTypeCount], uint32_t count,
                      VkDescriptorSet* sets);
    // vkResetDescriptorPool; used counts and set count back to zero.
    void Reset(VkDevice device);
};

class DescriptorPoolSet
{
public:
    static constexpr uint32_t kFirstPoolSets = 256;

    // With a device, the first pool is made.
    explicit DescriptorPoolSet(VkDevice device);
    // Every pool destroyed (and every set in it).
    ~DescriptorPoolSet();
    DescriptorPoolSet(const DescriptorPoolSet&) = delete;
    DescriptorPoolSet& operator=(const DescriptorPoolSet&) = delete;

    // A set of the layout from the current pool, or from the next one (made when missing) when
    // the current has no room; null when that has none either, or at once when the counts need a
    // type no pool holds.
    VkDescriptorSet AllocateSet(VkDescriptorSetLayout layout, const uint32_t (&counts)[kDescriptorTypeCount]);
    // Appends a pool sized from `from` (null: the first pool's sizes) for sets more sets of
    // these counts.
    void AddPool(const DescriptorPoolEntry* from, const uint32_t (&counts)[kDescriptorTypeCount], uint32_t sets);

    size_t GetPoolCount();
    uint32_t GetCurrentIndex();
    // A copy of pool index's bookkeeping.
    DescriptorPoolEntry GetPoolForTesting(size_t index);

private:
    VkDevice m_Device;
    dynamic_array<DescriptorPoolEntry*> m_Pools{kMemGfxDevice};
    uint32_t m_Current = 0;
    Mutex m_Mutex;
};
} // namespace morix
