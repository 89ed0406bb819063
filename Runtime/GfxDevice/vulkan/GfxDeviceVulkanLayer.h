#pragma once
// The Vulkan back end's layer: its start-up puts the back end's renderer probe into the device
// layer's probe slot of the Vulkan kind, so the window layer's renderer choice asks it whether
// Vulkan can be offered, and CreateVulkanGfxDevice into the creator slot of the Vulkan kind;
// the clean-up takes both out again.
//
// Main thread, during start-up and shutdown.

namespace morix
{
void InitializeGfxDeviceVulkanLayer(int argc, const char* const* argv);
void CleanupGfxDeviceVulkanLayer();
} // namespace morix
