/*
 * Recycles a fixed set of fences, one per frame, and counts the frames that are done. A fence
 * moves from the free list to the in-flight list when acquired, and RetireCompleted takes it out
 * again, oldest first, raising the completed value by one for each. The last signalled fence is
 * held apart until a later one signals. Fences that were never submitted are marked through a
 * separate, mutex-guarded list, so that no wait is made on them.
 */
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"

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
    m_NewestFinished = VK_NULL_HANDLE;
    // One more than the frames in flight: the newest finished fence waits for a later one.
    const uint64_t count = maximum != 0 ? maximum + 1 : 0;
    m_Free.reserve(static_cast<size_t>(count));
    m_InFlight.reserve(static_cast<size_t>(maximum));
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    for (uint64_t i = 0; i < count; ++i)
    {
        VkFence fence = VK_NULL_HANDLE;
        g_Vulkan.vkCreateFence(device, &info, nullptr, &fence);
        m_Free.push_back(fence);
    }
    // The completed value was just set to 0, so frame values start at 1.
    return GetCompletedValue() + 1;
}

VkFence FenceRing::AcquireFence(VkDevice device, uint64_t& frameValue)
{
    // Retiring is tried only when the free list has run out; if that frees nothing, the caller
    // gets a null fence and frameValue stays unchanged.
    if (m_Free.empty() && !m_InFlight.empty())
        RetireCompleted(device);
    if (m_Free.empty())
    {
        MORIX_LOG_ERROR("Vulkan: no frame fence to acquire (the fence ring is not initialised)");
        return VK_NULL_HANDLE;
    }
    const VkFence fence = m_Free[0];
    m_Free[0] = m_Free.back();
    m_Free.pop_back();
    // A recycled fence may still be signalled, and Vulkan takes only unsignalled fences for a
    // submit.
    g_Vulkan.vkResetFences(device, 1, &fence);
    m_InFlight.push_back(fence);
    ++frameValue;
    return fence;
}

void FenceRing::RetireUnsubmitted(VkFence fence)
{
    if (fence == VK_NULL_HANDLE)
        return;
    MutexLock lock(m_UnsubmittedMutex);
    // Only a mark: the fence stays in flight until RetireCompleted or Shutdown finds it here.
    m_Unsubmitted.push_back(fence);
    m_UnsubmittedCount.fetch_add(1, std::memory_order_release);
}

bool FenceRing::TakeUnsubmitted(VkFence fence)
{
    // The count lets the usual case, with nothing marked, skip the mutex.
    if (m_UnsubmittedCount.load(std::memory_order_acquire) == 0)
        return false;
    MutexLock lock(m_UnsubmittedMutex);
    for (size_t i = 0; i < m_Unsubmitted.size(); ++i)
    {
        if (m_Unsubmitted[i] == fence)
        {
            m_Unsubmitted.erase(m_Unsubmitted.begin() + i);
            m_UnsubmittedCount.fetch_sub(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void FenceRing::Retire(VkFence fence, bool signalled)
{
    // A fence that never reached the queue proves nothing of the GPU and is free at once; a
    // signalled one lets the one before it go.
    if (!signalled)
    {
        m_Free.push_back(fence);
        return;
    }
    if (m_NewestFinished != VK_NULL_HANDLE)
        m_Free.push_back(m_NewestFinished);
    m_NewestFinished = fence;
}

void FenceRing::RetireCompleted(VkDevice device)
{
    size_t finished = 0;
    // At the limit the oldest fence is waited for without a time limit. An unsubmitted one would
    // never signal, so the mark is checked first. A failed wait is reported, but the fence is
    // retired all the same.
    if (m_MaximumInFlight != 0 && m_InFlight.size() == m_MaximumInFlight)
    {
        if (TakeUnsubmitted(m_InFlight[0]))
            Retire(m_InFlight[0], false);
        else
        {
            const VkResult result = g_Vulkan.vkWaitForFences(device, 1, &m_InFlight[0], VK_TRUE, kNoTimeLimit);
            if (result != VK_SUCCESS)
                ReportVulkanError(result, "VKFence", kWaitFailureReportLine);
            Retire(m_InFlight[0], true);
        }
        finished = 1;
    }
    // The rest are only polled, and the loop stops at the first unfinished fence, so the completed
    // value covers an unbroken run of frames. With A and B signalled and C not, it rises by 2. Any
    // result but a timeout, errors included, counts as finished.
    for (; finished < m_InFlight.size(); ++finished)
    {
        const VkFence fence = m_InFlight[finished];
        if (TakeUnsubmitted(fence))
            Retire(fence, false);
        else if (g_Vulkan.vkWaitForFences(device, 1, &fence, VK_TRUE, 0) != VK_TIMEOUT)
            Retire(fence, true);
        else
            break;
    }
    if (finished == 0)
        return;
    m_InFlight.erase(m_InFlight.begin(), m_InFlight.begin() + finished);
    m_CompletedValue.fetch_add(finished, std::memory_order_acq_rel);
}

void FenceRing::Shutdown(VkDevice device)
{
    // Unsubmitted fences leave the list first, since the wait below is for all of them and would
    // not end. The index stays put after an erase because the next fence has moved into its place.
    for (size_t i = 0; i < m_InFlight.size();)
    {
        if (TakeUnsubmitted(m_InFlight[i]))
        {
            m_Free.push_back(m_InFlight[i]);
            m_InFlight.erase(m_InFlight.begin() + i);
        }
        else
            ++i;
    }
    if (!m_InFlight.empty())
        g_Vulkan.vkWaitForFences(device, static_cast<uint32_t>(m_InFlight.size()), m_InFlight.data(), VK_TRUE, kNoTimeLimit);
    // Adds the full maximum even if fewer fences were in flight: 5 with a maximum of 2 becomes 7.
    m_CompletedValue.fetch_add(m_MaximumInFlight, std::memory_order_acq_rel);
    for (VkFence fence : m_InFlight)
        g_Vulkan.vkDestroyFence(device, fence, nullptr);
    for (VkFence fence : m_Free)
        g_Vulkan.vkDestroyFence(device, fence, nullptr);
    if (m_NewestFinished != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyFence(device, m_NewestFinished, nullptr);
    m_NewestFinished = VK_NULL_HANDLE;
    m_InFlight.clear();
    m_InFlight.shrink_to_fit();
    m_Free.clear();
    m_Free.shrink_to_fit();
    // With the maximum at 0 and the lists empty, AcquireFence logs an error and returns null until
    // Init runs again.
    m_MaximumInFlight = 0;
}

FenceRing& GetFenceRing()
{
    static FenceRing s_Ring;
    return s_Ring;
}
} // namespace morix
