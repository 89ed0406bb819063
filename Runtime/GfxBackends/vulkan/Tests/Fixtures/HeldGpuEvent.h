#pragma once
// A host-set event that holds the GPU on a frame: a test records a wait on it ahead of the
// frame's work, submits, looks at what the engine does while that frame is in flight (retired
// ring chunks not reused yet, a texture whose image the GPU still reads), then sets it. Destroy
// sets it first, so that no submitted work waits for ever.
//
//     m_Hold.Create(Context()->instance, m_Device);          // SetUp
//     m_Hold.RecordWait(commands, VK_PIPELINE_STAGE_TRANSFER_BIT);
//     SubmitFrame(...);  ...  m_Hold.Set();
//     m_Hold.Destroy(Context()->graphicsQueue);              // TearDown
//
// Threads: the test's thread. The event commands are no part of the engine's entry-point table:
// they are taken from the instance.

#include <gtest/gtest.h>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix::test
{
class HeldGpuEvent
{
public:
    // False, with the failure added to the running test, when no event is made.
    bool Create(VkInstance instance, VkDevice device)
    {
        m_Device = device;
        m_CreateEvent = reinterpret_cast<PFN_vkCreateEvent>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkCreateEvent"));
        m_DestroyEvent = reinterpret_cast<PFN_vkDestroyEvent>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkDestroyEvent"));
        m_SetEvent = reinterpret_cast<PFN_vkSetEvent>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkSetEvent"));
        m_WaitEvents = reinterpret_cast<PFN_vkCmdWaitEvents>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkCmdWaitEvents"));
        if (m_CreateEvent == nullptr || m_DestroyEvent == nullptr || m_SetEvent == nullptr || m_WaitEvents == nullptr)
        {
            ADD_FAILURE() << "the driver has no event commands";
            return false;
        }
        VkEventCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_EVENT_CREATE_INFO;
        const VkResult result = m_CreateEvent(m_Device, &info, nullptr, &m_Event);
        EXPECT_EQ(result, VK_SUCCESS);
        return result == VK_SUCCESS;
    }
    // Sets the event, waits until the queue has done all it was given, and destroys the event.
    void Destroy(VkQueue queue)
    {
        if (m_Event == VK_NULL_HANDLE)
            return;
        m_SetEvent(m_Device, m_Event);
        g_Vulkan.vkQueueWaitIdle(queue);
        m_DestroyEvent(m_Device, m_Event, nullptr);
        m_Event = VK_NULL_HANDLE;
    }

    // The commands recorded after this in `commands` wait, at `stage`, until the host sets the event.
    void RecordWait(VkCommandBuffer commands, VkPipelineStageFlags stage) const
    {
        m_WaitEvents(commands, 1, &m_Event, VK_PIPELINE_STAGE_HOST_BIT, stage, 0, nullptr, 0, nullptr, 0, nullptr);
    }
    void Set() const { m_SetEvent(m_Device, m_Event); }

private:
    VkDevice m_Device = VK_NULL_HANDLE;
    VkEvent m_Event = VK_NULL_HANDLE;
    PFN_vkCreateEvent m_CreateEvent = nullptr;
    PFN_vkDestroyEvent m_DestroyEvent = nullptr;
    PFN_vkSetEvent m_SetEvent = nullptr;
    PFN_vkCmdWaitEvents m_WaitEvents = nullptr;
};
} // namespace morix::test
