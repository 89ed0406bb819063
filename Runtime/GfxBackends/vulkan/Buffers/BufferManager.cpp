/*
 * Creates Vulkan buffers, gets their memory through one block allocator and wraps each in a
 * VulkanBuffer, with typed views when the usage allows texel access. CreateBuffer and Destroy
 * share a mutex, and a null m_Allocator marks the manager as closed, so a later CreateBuffer
 * returns null.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"

namespace morix
{
namespace
{
// The typed views of a texel buffer, in view-index order 1-3.
constexpr VkFormat kTexelViewFormats[VulkanBuffer::kViewCount] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SINT, VK_FORMAT_R32_UINT};

// The array is handed on to the VulkanBuffer. Null means the array could not be allocated, and the
// buffer is then made without views.
VkBufferView* CreateTexelViews(VkDevice device, VkBuffer buffer)
{
    auto* views = static_cast<VkBufferView*>(MORIX_MALLOC(kMemGfxDevice, sizeof(VkBufferView) * VulkanBuffer::kViewCount));
    if (views == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < VulkanBuffer::kViewCount; ++i)
    {
        VkBufferViewCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
        info.buffer = buffer;
        info.format = kTexelViewFormats[i];
        info.offset = 0;
        // Covers the buffer to its end, rounded down to whole texels: 18 bytes give 4 texels of 4
        // bytes.
        info.range = VK_WHOLE_SIZE;
        views[i] = VK_NULL_HANDLE;
        // A failed view stays null.
        if (g_Vulkan.vkCreateBufferView(device, &info, nullptr, &views[i]) != VK_SUCCESS)
            views[i] = VK_NULL_HANDLE;
    }
    return views;
}
} // namespace

BufferManager::BufferManager(VkPhysicalDevice physicalDevice, VkDevice device, DeferredReleaseQueue& releaseQueue)
    : m_Device(device)
    , m_ReleaseQueue(&releaseQueue)
{
    m_BlockAllocator.emplace(256, 0x40000, 128);
    // Points into the optional, so it is valid only until Destroy resets it.
    m_Allocator = &*m_BlockAllocator;
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &m_MemoryProperties);
    VkPhysicalDeviceProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // A reported limit of zero leaves the member's initial value in place.
    if (properties.limits.nonCoherentAtomSize != 0)
        m_NonCoherentAtomSize = properties.limits.nonCoherentAtomSize;
}

BufferManager::~BufferManager() { Destroy(); }

void BufferManager::Destroy()
{
    // A second call, such as the destructor's after an explicit Destroy, finds everything already
    // empty and changes nothing.
    MutexLock lock(m_Mutex);
    m_Allocator = nullptr;
    m_BlockAllocator.reset();
}

VulkanBuffer* BufferManager::CreateBuffer(uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags requiredFlags)
{
    MutexLock lock(m_Mutex);
    if (m_Allocator == nullptr)
        return nullptr;
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    g_Vulkan.vkCreateBuffer(m_Device, &info, nullptr, &buffer);
    const DeviceMemoryAllocation allocation = AllocateBufferMemory(m_Device, m_MemoryProperties, *m_Allocator, buffer, requiredFlags);
    if (!allocation.IsValid())
    {
        // Destroyed at once instead of through the release queue, because no command buffer can
        // have used it yet.
        if (buffer != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyBuffer(m_Device, buffer, nullptr);
        return nullptr;
    }
    VkBufferView* views = nullptr;
    // Comes after the memory step, since Vulkan wants memory bound to a buffer before a view of it
    // is made.
    if ((usage & (VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT)) != 0)
        views = CreateTexelViews(m_Device, buffer);
    return MORIX_NEW(VulkanBuffer, kMemGfxDevice, *m_ReleaseQueue, *m_Allocator, m_Device, buffer, allocation, usage, size, views,
                     m_NonCoherentAtomSize);
}
} // namespace morix
