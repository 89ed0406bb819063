#pragma once
// The Vulkan back end's layer: its start-up puts the back end's renderer probe into the device
// layer's probe slot of the Vulkan kind, CreateVulkanGfxDevice into the creator slot of the
// Vulkan kind and its window glue (VulkanWindowGlue.h, which the window layer's renderer choice
// asks whether Vulkan can be offered) into the window layer's slot; the clean-up takes them out
// again.
//
// Main thread, during start-up and shutdown.

namespace morix
{
void InitializeGfxDeviceVulkanLayer(int argc, const char* const* argv);
void CleanupGfxDeviceVulkanLayer();
} // namespace morix
