#pragma once
// The Vulkan back end's window glue (Runtime/Platform/Linux/WindowGlue.h): the renderer choice
// offers Vulkan when its probe finds a device and the window is one Vulkan can present to, and
// every applied screen size resizes the main swap chain.
//
// Main thread only.

namespace morix
{
struct WindowGlue;

const WindowGlue& GetVulkanWindowGlue();
// The layer's start-up and clean-up: the record in the slot of the Vulkan kind, and out of it.
void RegisterVulkanWindowGlue();
void UnregisterVulkanWindowGlue();
} // namespace morix
