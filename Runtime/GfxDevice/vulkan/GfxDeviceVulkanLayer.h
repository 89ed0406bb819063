#pragma once
// The Vulkan back end's layer: its start-up puts the back end's renderer probe into the device
// layer's probe slot of the Vulkan kind, so the window layer's renderer choice asks it whether
// Vulkan can be offered; the clean-up takes it out again. The device itself is not made yet.
//
// Main thread, during start-up and shutdown.

namespace morix
{
void InitializeGfxDeviceVulkanLayer(int argc, const char* const* argv);
void CleanupGfxDeviceVulkanLayer();
} // namespace morix
