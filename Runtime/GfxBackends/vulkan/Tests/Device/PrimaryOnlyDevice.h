#pragma once
// The main Vulkan device of the device tests in its other recording mode: straight into its
// primary command buffer, without secondary command buffers.

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Compute/VulkanComputeProgram.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"

namespace morix::test
{
// The main Vulkan device made as the device layer makes it, but for capabilities that ask for
// no secondary command buffers: it records straight into its primary command buffer, render
// passes included. Deleted as any device is.
inline VulkanGfxDevice* CreatePrimaryOnlyVulkanGfxDevice()
{
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    const GfxDeviceCreationParams params = GetGfxDeviceCreationParams(GfxDeviceRenderer::Vulkan);
    VKContext* context = CreateVKContext(&params);
    if (context == nullptr)
        return nullptr;
    FillVulkanCapabilities(GraphicsCapabilitiesInstance(), *context);
    GraphicsCapabilitiesInstance().vkUseSecondaryCommandBuffers = false;
    void* memory = AllocateWithLabel(sizeof(VulkanGfxDevice), std::max<size_t>(16, alignof(VulkanGfxDevice)), kMemGfxDevice,
                                     kAllocateOptionMayFail, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    VulkanGfxDevice* device = new (memory) VulkanGfxDevice(kMemGfxDevice, *context, params);
    SetGlobalVkDevice(context->device);
    return device;
}
} // namespace morix::test
