#pragma once
// Test support of the buffer and ring tests: the frame clock (a fence ring of three) and the
// deferred-release queue the buffers are released into, the buffer manager over them, and the
// seam that shows the manager other memory types (the real driver still allocates type 0).

#include <optional>

#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

namespace morix::test
{
class BufferTest : public RecordingTest
{
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        m_FirstFrame = m_Fences.Init(m_Device, 3);
        m_NextFrame = m_FirstFrame;
        m_ReleaseQueue.emplace(m_Device, m_Fences);
    }
    void TearDown() override
    {
        // As the device does: the queued buffers go before the allocator that made them.
        if (m_ReleaseQueue)
            m_ReleaseQueue->DestroyAll();
        m_Manager.reset();
        m_ReleaseQueue.reset();
        if (m_Device != VK_NULL_HANDLE)
            m_Fences.Shutdown(m_Device);
        m_MemoryOverride.reset();
        m_RequirementsOverride.reset();
        RecordingTest::TearDown();
    }

    BufferManager& Manager()
    {
        if (!m_Manager)
            m_Manager.emplace(Context()->physicalDevice, m_Device, *m_ReleaseQueue);
        return *m_Manager;
    }

    // From now on the device reports these memory types (heap 0 each) and buffers allow the
    // type bits given; a manager made afterwards sees them.
    void ShowMemoryTypes(std::initializer_list<VkMemoryPropertyFlags> types, uint32_t bufferTypeBits)
    {
        s_Types.assign(types);
        s_BufferTypeBits = bufferTypeBits;
        m_MemoryOverride.emplace(g_Vulkan.vkGetPhysicalDeviceMemoryProperties,
                                 [](VkPhysicalDevice device, VkPhysicalDeviceMemoryProperties* properties) {
                                     s_RealMemoryProperties(device, properties);
                                     properties->memoryTypeCount = static_cast<uint32_t>(s_Types.size());
                                     for (size_t i = 0; i < s_Types.size(); ++i)
                                         properties->memoryTypes[i] = {s_Types[i], 0};
                                 });
        s_RealMemoryProperties = m_MemoryOverride->Original();
        m_RequirementsOverride.emplace(g_Vulkan.vkGetBufferMemoryRequirements,
                                       [](VkDevice device, VkBuffer buffer, VkMemoryRequirements* requirements) {
                                           s_RealRequirements(device, buffer, requirements);
                                           requirements->memoryTypeBits = s_BufferTypeBits;
                                       });
        s_RealRequirements = m_RequirementsOverride->Original();
    }
    void ShowRealMemoryTypes()
    {
        m_MemoryOverride.reset();
        m_RequirementsOverride.reset();
    }

    // Counts (and forwards) the flushes of mapped memory while it lives.
    struct FlushRecorder
    {
        FlushRecorder() : override(g_Vulkan.vkFlushMappedMemoryRanges, &Record)
        {
            Ranges().clear();
            Real() = override.Original();
        }
        static std::vector<VkMappedMemoryRange>& Ranges()
        {
            static std::vector<VkMappedMemoryRange> ranges;
            return ranges;
        }
        static PFN_vkFlushMappedMemoryRanges& Real()
        {
            static PFN_vkFlushMappedMemoryRanges real = nullptr;
            return real;
        }
        static VKAPI_ATTR VkResult VKAPI_CALL Record(VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges)
        {
            Ranges().insert(Ranges().end(), ranges, ranges + count);
            return Real()(device, count, ranges);
        }
        VulkanEntryPointOverride<PFN_vkFlushMappedMemoryRanges> override;
    };

    // One fenced submission of the frame; the GPU holds it until the host sets the event when
    // waitForEvent is set. Answers the frame value it carries.
    uint64_t SubmitFrame(VkCommandBuffer commands)
    {
        const uint64_t frame = m_NextFrame;
        VkFence fence = m_Fences.AcquireFence(m_Device, m_NextFrame);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = commands != VK_NULL_HANDLE ? 1 : 0;
        submit.pCommandBuffers = &commands;
        EXPECT_EQ(g_Vulkan.vkQueueSubmit(Context()->graphicsQueue, 1, &submit, fence), VK_SUCCESS);
        return frame;
    }

    FenceRing m_Fences;
    uint64_t m_FirstFrame = 0;
    uint64_t m_NextFrame = 0;
    std::optional<DeferredReleaseQueue> m_ReleaseQueue;
    std::optional<BufferManager> m_Manager;

private:
    static inline std::vector<VkMemoryPropertyFlags> s_Types;
    static inline uint32_t s_BufferTypeBits = 0;
    static inline PFN_vkGetPhysicalDeviceMemoryProperties s_RealMemoryProperties = nullptr;
    static inline PFN_vkGetBufferMemoryRequirements s_RealRequirements = nullptr;
    std::optional<VulkanEntryPointOverride<PFN_vkGetPhysicalDeviceMemoryProperties>> m_MemoryOverride;
    std::optional<VulkanEntryPointOverride<PFN_vkGetBufferMemoryRequirements>> m_RequirementsOverride;
};
} // namespace morix::test
