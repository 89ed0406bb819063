/*
 * Hands out a fixed set of Vulkan fences, one per frame, and counts the frames the GPU has
 * finished. Init makes the fences, AcquireFence moves one from the free list to the in-flight
 * list, and RetireCompleted moves finished ones back, oldest first, raising the atomic completed
 * value by as many. Shutdown waits for the rest and destroys them all.
 */
#include "Runtime/GfxDevice/vulkan/VKFence.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/vulkan/VulkanResult.h"

namespace morix
{
namespace
{
constexpr uint64_t kNoTimeLimit = ~uint64_t(0);
// The line the fence wait's failure is reported with (log readers match on it).
constexpr int kWaitFailureReportLine = 100;
} // namespace

uint64_t FenceRing::Init(VkDevice device, uint64_t maximum)
{
    m_MaximumInFlight = maximum;
    m_CompletedValue.store(0, std::memory_order_release);
    m_Free.reserve(static_cast<size_t>(maximum));
    m_InFlight.reserve(static_cast<size_t>(maximum));
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    for (uint64_t i = 0; i < maximum; ++i)
    {
        VkFence fence = VK_NULL_HANDLE;
        g_Vulkan.vkCreateFence(device, &info, nullptr, &fence);
        m_Free.push_back(fence);
    }
    return GetCompletedValue() + 1;
}

VkFence FenceRing::AcquireFence(VkDevice device, uint64_t& frameValue)
{
    if (m_Free.empty() && !m_InFlight.empty())
        RetireCompleted(device);
    if (m_Free.empty())
    {
        MORIX_LOG_ERROR("Vulkan: no frame fence to acquire (the fence ring is not initialised)");
        return VK_NULL_HANDLE;
    }
    const VkFence fence = m_Free[0];
    // The free list has no order, so its last entry fills the hole. The in-flight list must stay
    // in acquire order, because retiring takes a prefix of it.
    m_Free[0] = m_Free.back();
    m_Free.pop_back();
    // A retired fence is still signalled and has to be reset before another submission can use it.
    g_Vulkan.vkResetFences(device, 1, &fence);
    m_InFlight.push_back(fence);
    ++frameValue;
    return fence;
}

void FenceRing::RetireCompleted(VkDevice device)
{
    size_t finished = 0;
    // With the maximum in flight no fence is free, so the oldest is waited for without limit. With
    // 3 of 3 in flight, the second signalled and the third not, finished ends at 2 and the
    // completed value rises by 2.
    if (m_MaximumInFlight != 0 && m_InFlight.size() == m_MaximumInFlight)
    {
        const VkResult result = g_Vulkan.vkWaitForFences(device, 1, &m_InFlight[0], VK_TRUE, kNoTimeLimit);
        if (result != VK_SUCCESS)
            ReportVulkanError(result, "VKFence", kWaitFailureReportLine);
        finished = 1;
    }
    // A timeout of 0 only polls. A result other than VK_TIMEOUT, an error included, counts the
    // fence as finished.
    while (finished < m_InFlight.size() && g_Vulkan.vkWaitForFences(device, 1, &m_InFlight[finished], VK_TRUE, 0) != VK_TIMEOUT)
        ++finished;
    if (finished == 0)
        return;
    m_Free.append(m_InFlight.data(), finished);
    m_InFlight.erase(m_InFlight.begin(), m_InFlight.begin() + finished);
    m_CompletedValue.fetch_add(finished, std::memory_order_acq_rel);
}

void FenceRing::Shutdown(VkDevice device)
{
    if (!m_InFlight.empty())
        g_Vulkan.vkWaitForFences(device, static_cast<uint32_t>(m_InFlight.size()), m_InFlight.data(), VK_TRUE, kNoTimeLimit);
    // At most the maximum was in flight, so this brings the completed value to or past the last
    // frame that held a fence.
    m_CompletedValue.fetch_add(m_MaximumInFlight, std::memory_order_acq_rel);
    for (VkFence fence : m_InFlight)
        g_Vulkan.vkDestroyFence(device, fence, nullptr);
    for (VkFence fence : m_Free)
        g_Vulkan.vkDestroyFence(device, fence, nullptr);
    m_InFlight.clear();
    m_InFlight.shrink_to_fit();
    m_Free.clear();
    m_Free.shrink_to_fit();
    m_MaximumInFlight = 0;
}

FenceRing& GetFenceRing()
{
    static FenceRing s_Ring;
    return s_Ring;
}
} // namespace morix
