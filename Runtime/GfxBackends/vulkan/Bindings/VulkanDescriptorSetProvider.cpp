/*
 * Gives programs with equal set descriptions one shared provider, and draws with equal set
 * contents one shared descriptor set. A description goes through
 * DescriptorSetLayoutCache::GetProvider to a provider that made its layout on construction; a key
 * then goes through AcquireDescriptorSet to the set cache, which calls back into
 * CreateDescriptorSet when it has no match. Destruction events run the other way, taking matching
 * sets out of the cache and into m_FreeSets for rewriting. Reference counts change without a lock
 * while the description map changes only under the write lock, so a lookup can meet a provider
 * whose last reference is already gone, and both GetProvider and Remove allow for that.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <sparsehash/dense_hash_map>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorPoolSet.h"

namespace morix
{
namespace
{
constexpr uint32_t kLayoutKeyHashSeed = 0x8f37154bu;
constexpr size_t kInitialBucketCount = 32;

struct LayoutDescHasher
{
    // Hashes the raw bytes of the whole struct, as LayoutDescEqual compares them. Entries past
    // bindingCount count too, so a description must be cleared before it is filled or equal ones
    // would not match.
    size_t operator()(const DescriptorSetLayoutDesc& key) const { return XXH32(&key, sizeof(key), kLayoutKeyHashSeed); }
};
struct LayoutDescEqual
{
    bool operator()(const DescriptorSetLayoutDesc& a, const DescriptorSetLayoutDesc& b) const
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }
};

// No real description has more than 32 bindings, so a count byte of 0xFF or 0xFE marks the
// map's empty and deleted keys.
DescriptorSetLayoutDesc MarkerDesc(uint8_t countByte)
{
    // The two markers differ only in the count byte; Clear gives the remaining bytes a fixed
    // value, which the bytewise hash and comparison depend on.
    DescriptorSetLayoutDesc key;
    key.Clear();
    key.bindingCount = countByte;
    return key;
}

// A predicate for RemoveIf, with the handle passed by address. The type is tested before the info
// is read, because the same bytes hold a buffer, an image or a texel view depending on it.
bool NamesBuffer(const void* argument, const DescriptorSetKey& key)
{
    const VkBuffer buffer = *static_cast<const VkBuffer*>(argument);
    // Each step clears the lowest set bit, so only recorded bindings are visited: mask 0b1010
    // gives binding 1, then 0b1000 gives binding 3, then the loop ends.
    for (uint32_t mask = key.mask; mask != 0; mask &= mask - 1)
    {
        const uint32_t binding = static_cast<uint32_t>(__builtin_ctz(mask));
        const uint32_t type = key.types[binding];
        if ((type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER ||
             type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC) &&
            key.GetInfo<VkDescriptorBufferInfo>(binding).buffer == buffer)
            return true;
    }
    return false;
}

bool NamesImageView(const void* argument, const DescriptorSetKey& key)
{
    const VkImageView view = *static_cast<const VkImageView*>(argument);
    for (uint32_t mask = key.mask; mask != 0; mask &= mask - 1)
    {
        const uint32_t binding = static_cast<uint32_t>(__builtin_ctz(mask));
        const uint32_t type = key.types[binding];
        if ((type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE) &&
            key.GetInfo<VkDescriptorImageInfo>(binding).imageView == view)
            return true;
    }
    return false;
}

// Texel buffers are recorded by view handle, not by buffer, so NamesBuffer does not match them and
// they are found here when their view goes.
bool NamesBufferView(const void* argument, const DescriptorSetKey& key)
{
    const VkBufferView view = *static_cast<const VkBufferView*>(argument);
    for (uint32_t mask = key.mask; mask != 0; mask &= mask - 1)
    {
        const uint32_t binding = static_cast<uint32_t>(__builtin_ctz(mask));
        const uint32_t type = key.types[binding];
        if ((type == VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER) &&
            key.GetInfo<VkBufferView>(binding) == view)
            return true;
    }
    return false;
}
} // namespace

void WriteDescriptorSet(VkDescriptorSet set, const DescriptorSetKey& key, VkDevice device)
{
    // Stops once no recorded binding is left at or above this one: mask 0b101 writes bindings 0
    // and 2 and ends at 3. The limit is tested first so that the shift stays below the width of
    // the mask.
    for (uint32_t binding = 0; binding < kMaxBindingsPerSet && (key.mask >> binding) != 0; ++binding)
    {
        if ((key.mask & (1u << binding)) == 0)
            continue;
        // The same info bytes are read in all three forms, and only the one that fits the type is
        // pointed to below. The locals must live until the update call, which reads through those
        // pointers.
        const VkDescriptorImageInfo imageInfo = key.GetInfo<VkDescriptorImageInfo>(binding);
        const VkDescriptorBufferInfo bufferInfo = key.GetInfo<VkDescriptorBufferInfo>(binding);
        const VkBufferView view = key.GetInfo<VkBufferView>(binding);
        VkWriteDescriptorSet write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = binding;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        write.descriptorType = static_cast<VkDescriptorType>(key.types[binding]);
        switch (write.descriptorType)
        {
            case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: write.pImageInfo = &imageInfo; break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: write.pTexelBufferView = &view; break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: write.pBufferInfo = &bufferInfo; break;
            default: break;
        }
        g_Vulkan.vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    }
}

VKDescriptorSetProvider::VKDescriptorSetProvider(DescriptorSetLayoutCache* owner, const DescriptorSetLayoutDesc& description,
                                                 VkDevice device)
    : m_Description(description)
    , m_Device(device)
    , m_Owner(owner)
{
    m_SetCache.Create();
    m_PoolSet = MORIX_NEW(DescriptorPoolSet, kMemGfxDevice, device);

    // Keeps the loop inside the entries array even for a constructor call that did not pass
    // GetProvider's check.
    const uint32_t count = std::min<uint32_t>(description.bindingCount, kMaxBindingsPerSet);
    dynamic_array<VkDescriptorSetLayoutBinding> bindings(kMemTempAlloc);
    bindings.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t entry = description.entries[i];
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = DescriptorSetLayoutDesc::EntryBinding(entry);
        binding.descriptorType = static_cast<VkDescriptorType>(DescriptorSetLayoutDesc::EntryType(entry));
        binding.descriptorCount = 1;
        binding.stageFlags = DescriptorSetLayoutDesc::EntryStages(entry);
        binding.pImmutableSamplers = nullptr;
        // Counts descriptors per type for AllocateSet; the test keeps larger type values from
        // indexing past the array. Two combined image samplers (type 1) and one uniform buffer
        // (type 6) leave 2 at index 1 and 1 at index 6.
        if (binding.descriptorType < kDescriptorTypeCount)
            ++m_DescriptorCounts[binding.descriptorType];
        bindings.push_back(binding);
    }
    // Only this temporary list is sorted. m_Description keeps its bytes as given, because Remove
    // looks the map entry up by them.
    std::sort(bindings.begin(), bindings.end(),
              [](const VkDescriptorSetLayoutBinding& a, const VkDescriptorSetLayoutBinding& b) { return a.binding < b.binding; });

    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.flags = 0;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    const VkResult result = g_Vulkan.vkCreateDescriptorSetLayout(device, &info, nullptr, &m_Layout);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "VKDescriptorSetProvider", __LINE__);
        // Null is what CreateDescriptorSet and DestroyVulkanObjects test, so a failed layout is
        // neither allocated from nor destroyed.
        m_Layout = VK_NULL_HANDLE;
    }

    // Last, so that no notification finds the provider half made.
    GetResourceEventHub().Register(*this, kListenedKinds);
}

VKDescriptorSetProvider::~VKDescriptorSetProvider() { DestroyVulkanObjects(); }

void VKDescriptorSetProvider::DestroyVulkanObjects()
{
    // For a provider that outlives the layout cache this runs twice, from the cache's destructor
    // and again from its own. The second run must do nothing, since the device may be gone by
    // then.
    if (m_VulkanObjectsDestroyed)
        return;
    m_VulkanObjectsDestroyed = true;
    m_SetCache.Clear();
    ResourceEventHub& hub = GetResourceEventHub();
    if (m_Layout != VK_NULL_HANDLE)
    {
        // Listeners hear of it while the handle is still valid; once it is destroyed, the driver
        // may give the same value to a new layout.
        hub.NotifyDescriptorSetLayoutDestroyed(m_Layout);
        g_Vulkan.vkDestroyDescriptorSetLayout(m_Device, m_Layout, nullptr);
        m_Layout = VK_NULL_HANDLE;
    }
    MORIX_DELETE(m_PoolSet, kMemGfxDevice);
    m_PoolSet = nullptr;
    {
        // The set cache's mutex guards the free list, so the list is released before that cache is
        // destroyed. The sets themselves need no freeing, as they go with their pools.
        MutexLock lock(m_SetCache.GetMutex());
        m_FreeSets.ReleaseStorage();
    }
    m_SetCache.Destroy();
    hub.Unregister(*this);
}

bool VKDescriptorSetProvider::TryAddReference()
{
    int32_t count = m_References.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so zero is noticed even when it arrives midway: with 1
    // loaded and another thread releasing to 0, the exchange fails, count becomes 0 and the result
    // is false. A plain increment would revive a provider about to be deleted.
    while (count > 0)
    {
        if (m_References.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void VKDescriptorSetProvider::Release()
{
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference.
    // The caller must not touch the provider afterwards.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (DescriptorSetLayoutCache* owner = m_Owner.load(std::memory_order_acquire))
        owner->Remove(this);
    else
        MORIX_DELETE(this, kMemGfxDevice);
}

VkDescriptorSet VKDescriptorSetProvider::AcquireDescriptorSet(const DescriptorSetKey& key)
{
    return m_SetCache.FindOrCreate(key, &VKDescriptorSetProvider::CreateDescriptorSet, this);
}

// Takes no lock although it changes m_FreeSets: it relies on the set cache calling it with its
// mutex held. A null result means no layout, no pool set or a failed allocation.
VkDescriptorSet VKDescriptorSetProvider::CreateDescriptorSet(void* object, const DescriptorSetKey& key)
{
    VKDescriptorSetProvider& provider = *static_cast<VKDescriptorSetProvider*>(object);
    if (provider.m_Layout == VK_NULL_HANDLE || provider.m_PoolSet == nullptr)
        return VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!provider.m_FreeSets.empty())
    {
        // The list belongs to one provider, so a recycled set already has the right layout and
        // only needs its descriptors written again.
        set = provider.m_FreeSets.back();
        provider.m_FreeSets.pop_back();
    }
    else
    {
        set = provider.m_PoolSet->AllocateSet(provider.m_Layout, provider.m_DescriptorCounts);
    }
    if (set == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    WriteDescriptorSet(set, key, provider.m_Device);
    return set;
}

// Null is dropped here because CreateDescriptorSet would take it from the list as a failed
// allocation. Like that method, it needs the set cache's mutex held.
void VKDescriptorSetProvider::AddFreeSet(void* object, VkDescriptorSet set)
{
    if (set != VK_NULL_HANDLE)
        static_cast<VKDescriptorSetProvider*>(object)->m_FreeSets.push_back(set);
}

size_t VKDescriptorSetProvider::GetFreeSetCount()
{
    MutexLock lock(m_SetCache.GetMutex());
    return m_FreeSets.size();
}

void VKDescriptorSetProvider::OnDescriptorBufferDestroyed(VkBuffer buffer)
{
    // The predicate receives the address of this parameter, which is valid only during the call.
    m_SetCache.RemoveIf(&NamesBuffer, &buffer, &VKDescriptorSetProvider::AddFreeSet, this);
}

void VKDescriptorSetProvider::OnImageViewDestroyed(VkImageView view)
{
    m_SetCache.RemoveIf(&NamesImageView, &view, &VKDescriptorSetProvider::AddFreeSet, this);
}

void VKDescriptorSetProvider::OnBufferViewDestroyed(VkBufferView view)
{
    m_SetCache.RemoveIf(&NamesBufferView, &view, &VKDescriptorSetProvider::AddFreeSet, this);
}

struct DescriptorSetLayoutCache::Map
{
    using Table =
        google::dense_hash_map<DescriptorSetLayoutDesc, VKDescriptorSetProvider*, LayoutDescHasher, LayoutDescEqual,
                               LabelledAllocator<std::pair<const DescriptorSetLayoutDesc, VKDescriptorSetProvider*>, kMemGfxDevice>>;
    // 32 buckets: one entry fewer than half of them asks for that count.
    Map() : table(kInitialBucketCount / 2 - 1)
    {
        // dense_hash_map needs its empty key before any insert or lookup and its deleted key
        // before any erase. Neither key may be inserted, which GetProvider's limit on the count
        // ensures.
        table.set_empty_key(MarkerDesc(0xFF));
        table.set_deleted_key(MarkerDesc(0xFE));
    }
    Table table;
};

DescriptorSetLayoutCache::DescriptorSetLayoutCache(VkDevice device) : m_Device(device) { m_Map = MORIX_NEW(Map, kMemGfxDevice); }

DescriptorSetLayoutCache::~DescriptorSetLayoutCache()
{
    WriteLockScope lock(m_Lock);
    for (auto& entry : m_Map->table)
    {
        VKDescriptorSetProvider* provider = entry.second;
        if (provider->GetReferenceCount() > 0)
        {
            // Still held by a program: its Vulkan objects go with the device, the object with
            // its last Release.
            provider->DestroyVulkanObjects();
            // With no owner, the last Release deletes the provider itself instead of calling
            // Remove on a cache that no longer exists. The release store pairs with the acquire
            // load there, so that thread also sees the Vulkan objects as destroyed.
            provider->m_Owner.store(nullptr, std::memory_order_release);
        }
        else
        {
            MORIX_DELETE(provider, kMemGfxDevice);
        }
    }
    MORIX_DELETE(m_Map, kMemGfxDevice);
    m_Map = nullptr;
}

VKDescriptorSetProvider* DescriptorSetLayoutCache::GetProvider(const DescriptorSetLayoutDesc& description)
{
    // Only AddBinding fills descriptions; a count past 32 would also be one of the map's markers.
    if (description.bindingCount > kMaxBindingsPerSet)
    {
        MORIX_LOG_ERROR("Vulkan: a descriptor-set layout of %u bindings was asked for (at most %u are supported)", description.bindingCount,
                        kMaxBindingsPerSet);
        return nullptr;
    }
    {
        // Shared access is enough: the count is atomic, and Remove deletes providers only under
        // the write lock, so the one found stays alive while its reference is taken.
        ReadLockScope lock(m_Lock);
        if (!m_Map->table.empty())
        {
            const auto found = m_Map->table.find(description);
            if (found != m_Map->table.end() && found->second->TryAddReference())
                return found->second;
        }
    }
    WriteLockScope lock(m_Lock);
    // Looked up again because another thread may have added the description between the two locks;
    // without this, equal descriptions could get two providers.
    const auto found = m_Map->table.find(description);
    if (found != m_Map->table.end() && found->second->TryAddReference())
        return found->second;
    // Starts with a count of 1, which is the reference the caller receives.
    VKDescriptorSetProvider* provider = MORIX_NEW(VKDescriptorSetProvider, kMemGfxDevice, this, description, m_Device);
    if (found != m_Map->table.end())
    {
        // The entry's provider is on its way out (its last release waits for this lock): the
        // new one takes the entry, and the old one's removal leaves it alone.
        found->second = provider;
    }
    else
    {
        m_Map->table.insert(std::make_pair(description, provider));
    }
    return provider;
}

void DescriptorSetLayoutCache::Remove(VKDescriptorSetProvider* provider)
{
    WriteLockScope lock(m_Lock);
    const auto found = m_Map->table.find(provider->GetDescription());
    // If A drops to zero and GetProvider puts B in its entry before A's release gets the lock, the
    // lookup finds B here: the entry stays and only A is deleted.
    if (found != m_Map->table.end() && found->second == provider)
        m_Map->table.erase(found);
    // Deleted last, since the lookup reads the description inside the provider, and still under
    // the lock, so no reader can be holding the pointer.
    MORIX_DELETE(provider, kMemGfxDevice);
}

// May include a provider whose count is already zero while its last release waits for the write
// lock.
size_t DescriptorSetLayoutCache::GetSize()
{
    ReadLockScope lock(m_Lock);
    return m_Map->table.size();
}

size_t DescriptorSetLayoutCache::GetBucketCount()
{
    ReadLockScope lock(m_Lock);
    return m_Map->table.bucket_count();
}
} // namespace morix
