#pragma once
// The Vulkan back end's one path to Vulkan: the process-wide table of function pointers, each
// named after its API function and typed by its published prototype (VulkanEntryPoints.inc).
// The back end does not link the loader: LoadVulkanLibrary opens "libvulkan.so.1" at run time
// and sets the bootstrap entries; once an instance exists, LoadVulkanInstanceEntryPoints sets the
// rest. An entry the loader or driver does not supply stays null.
//
// This header is the back end's wrapper of the Vulkan headers: only the back end's own sources
// include it (the window surface types are declared here, not taken from X11 and Wayland).
//
// Threads: both loading stages run on the thread that creates the device before any other
// thread calls Vulkan; afterwards the table is only read, from any thread, without a lock.

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>

// The surface extensions' window types, as Xlib and Wayland declare them.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef unsigned long VisualID;
struct wl_display;
struct wl_surface;
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xlib.h>

namespace morix
{
struct VulkanEntryPoints
{
    // The opened loader library; null while it is not loaded.
    void* library = nullptr;
#define MORIX_VULKAN_ENTRY(Stage, name) PFN_##name name = nullptr;
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.inc"
#undef MORIX_VULKAN_ENTRY
};

// The one table; all null at process start and after an unload.
extern VulkanEntryPoints g_Vulkan;

// True when the library is loaded and the seven bootstrap entries are set. A second call after
// success reloads nothing. A bootstrap function missing logs "Failed to load bootstrap Vulkan
// functions.", closes the library and answers false; a library not found answers false silently.
bool LoadVulkanLibrary();
// Every instance-stage entry from vkGetInstanceProcAddr with the instance, nulls kept.
void LoadVulkanInstanceEntryPoints(VkInstance instance);
// Clears the table and closes the library; the exit handler LoadVulkanLibrary registers.
void UnloadVulkanLibrary();
} // namespace morix
