/*
 * Hands out descriptor sets from a growing list of Vulkan pools and keeps its own count of what
 * each pool has given away. AllocateSet tests the current pool's counts before asking Vulkan, and
 * when they show no room it moves on to the next pool, adding one if the list has ended. A new
 * pool is sized from the use of the one that filled up, so its mix of types follows what the
 * layout needs. The index of the current pool only moves forward, and it changes under the mutex
 * together with the list and the counts.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorPoolSet.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// Sizing of one descriptor type: firstCount applies to a pool made without a predecessor, minimum
// is the floor for pools sized from an earlier one.
struct PoolSizeRule
{
    VkDescriptorType type;
    uint32_t firstCount;
    uint32_t minimum;
};
// The order pools are described to Vulkan in.
constexpr PoolSizeRule kPoolSizes[] = {
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024, 256},
    {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1024, 256},
    {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 512, 128},
    {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 32, 8},
    {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 32, 8},
    {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 32, 8},
};
constexpr uint32_t kMinimumPoolSets = 64;

bool NeedsUnpooledType(const uint32_t (&counts)[kDescriptorTypeCount])
{
    // These types have no row in kPoolSizes, so their capacity stays 0 in each pool.
    return counts[VK_DESCRIPTOR_TYPE_SAMPLER] != 0 || counts[VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE] != 0 ||
           counts[VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC] != 0;
}
} // namespace

bool DescriptorPoolEntry::HasRoom(const uint32_t (&counts)[kDescriptorTypeCount], uint32_t count) const
{
    // The sum must stay below maxSets, so a pool of 256 hands out 255 sets at most. The 64-bit
    // sums keep a large count from wrapping round and seeming to fit.
    if (uint64_t(sets) + count >= maxSets)
        return false;
    for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
        if (uint64_t(used[type]) + uint64_t(counts[type]) * count > capacity[type])
            return false;
    return true;
}

bool DescriptorPoolEntry::AllocateSets(VkDevice device, VkDescriptorSetLayout layout, const uint32_t (&counts)[kDescriptorTypeCount],
                                       uint32_t count, VkDescriptorSet* result)
{
    if (count == 0 || !HasRoom(counts, count))
        return false;
    // Vulkan takes one layout handle per set, so the same layout is repeated count times; result
    // must have space for count handles.
    dynamic_array<VkDescriptorSetLayout> layouts(kMemTempAlloc);
    layouts.resize_initialized(count, layout);
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool;
    info.descriptorSetCount = count;
    info.pSetLayouts = layouts.data();
    g_Vulkan.vkAllocateDescriptorSets(device, &info, result);
    sets += count;
    for (uint32_t type = 0; type < kDescriptorTypeCount; ++type)
        used[type] += counts[type] * count;
    return true;
}

void DescriptorPoolEntry::Reset(VkDevice device)
{
    // Resetting gives every set of the pool back to it, so none of them may still be in use by the
    // device. Capacities and maxSets stay, as the pool itself keeps its size.
    g_Vulkan.vkResetDescriptorPool(device, pool, 0);
    std::fill(std::begin(used), std::end(used), 0u);
    sets = 0;
}

DescriptorPoolSet::DescriptorPoolSet(VkDevice device) : m_Device(device)
{
    // Without a device the list stays empty, and AllocateSet answers null.
    if (device != VK_NULL_HANDLE)
    {
        const uint32_t none[kDescriptorTypeCount] = {};
        AddPool(nullptr, none, 0);
    }
}

DescriptorPoolSet::~DescriptorPoolSet()
{
    MutexLock lock(m_Mutex);
    for (DescriptorPoolEntry* entry : m_Pools)
    {
        // Destroying a pool also frees its sets, so work that uses them has to be finished by now.
        g_Vulkan.vkDestroyDescriptorPool(m_Device, entry->pool, nullptr);
        MORIX_DELETE(entry, kMemGfxDevice);
    }
    m_Pools.ReleaseStorage();
}

// Takes no lock itself: the constructor runs before the object is shared, and AllocateSet already
// holds the mutex.
void DescriptorPoolSet::AddPool(const DescriptorPoolEntry* from, const uint32_t (&counts)[kDescriptorTypeCount], uint32_t sets)
{
    DescriptorPoolEntry* entry = MORIX_NEW(DescriptorPoolEntry, kMemGfxDevice);
    VkDescriptorPoolSize sizes[std::size(kPoolSizes)];
    for (size_t i = 0; i < std::size(kPoolSizes); ++i)
    {
        const PoolSizeRule& rule = kPoolSizes[i];
        uint32_t size = rule.firstCount;
        if (from != nullptr)
        {
            // Unsigned 32-bit arithmetic throughout, as the sizes are recorded.
            const uint32_t wanted = from->used[rule.type] + sets * counts[rule.type];
            // Half as much again as the full pool's use plus the new request. With 3 image
            // samplers per set the first pool stops at 170 sets (510 of 512), so the next gets 513
            // * 3 / 2 = 769 samplers and 171 * 3 / 2 = 256 sets. A type never used falls to its
            // minimum.
            size = std::max(rule.minimum, wanted * 3 / 2);
        }
        sizes[i] = {rule.type, size};
        entry->capacity[rule.type] = size;
    }
    entry->maxSets = from != nullptr ? std::max(kMinimumPoolSets, (from->sets + sets) * 3 / 2) : kFirstPoolSets;

    VkDescriptorPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.flags = 0;
    info.maxSets = entry->maxSets;
    info.poolSizeCount = static_cast<uint32_t>(std::size(sizes));
    info.pPoolSizes = sizes;
    g_Vulkan.vkCreateDescriptorPool(m_Device, &info, nullptr, &entry->pool);
    m_Pools.push_back(entry);
}

VkDescriptorSet DescriptorPoolSet::AllocateSet(VkDescriptorSetLayout layout, const uint32_t (&counts)[kDescriptorTypeCount])
{
    // No pool ever has room for these: refused before a pool is made that could not serve it.
    if (NeedsUnpooledType(counts))
        return VK_NULL_HANDLE;
    MutexLock lock(m_Mutex);
    if (m_Current >= m_Pools.size())
        return VK_NULL_HANDLE;
    DescriptorPoolEntry* entry = m_Pools[m_Current];
    if (!entry->HasRoom(counts, 1))
    {
        // The entries are allocated one by one and the list holds pointers, so this one stays
        // valid while AddPool appends.
        const DescriptorPoolEntry* full = entry;
        ++m_Current;
        if (m_Current >= m_Pools.size())
            AddPool(full, counts, 1);
        entry = m_Pools[m_Current];
        // The next pool may have been added earlier for other counts, so its room is tested as
        // well.
        if (!entry->HasRoom(counts, 1))
            return VK_NULL_HANDLE;
    }
    VkDescriptorSet set = VK_NULL_HANDLE;
    entry->AllocateSets(m_Device, layout, counts, 1, &set);
    return set;
}

size_t DescriptorPoolSet::GetPoolCount()
{
    MutexLock lock(m_Mutex);
    return m_Pools.size();
}

uint32_t DescriptorPoolSet::GetCurrentIndex()
{
    MutexLock lock(m_Mutex);
    return m_Current;
}

DescriptorPoolEntry DescriptorPoolSet::GetPoolForTesting(size_t index)
{
    MutexLock lock(m_Mutex);
    // An index past the list gives an empty entry with a null pool.
    return index < m_Pools.size() ? *m_Pools[index] : DescriptorPoolEntry();
}
} // namespace morix
