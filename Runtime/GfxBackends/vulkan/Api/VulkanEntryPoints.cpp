/*
 * Fills and clears the process-wide table of Vulkan function pointers by expanding one list of
 * names differently for each stage. LoadVulkanLibrary has to succeed first:
 * LoadVulkanInstanceEntryPoints looks its entries up through the table's vkGetInstanceProcAddr and
 * does nothing while that is null. Unloading resets the table, so a later load starts from the
 * beginning.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

#include <dlfcn.h>

#include <cstdlib>

#include "Foundation/Logging/LogOutput.h"

namespace morix
{
VulkanEntryPoints g_Vulkan;

namespace
{
constinit bool s_ExitHandlerRegistered = false;

// Nulls the entries by assigning a new table but carries the library handle over, since dropping
// it would leave an open library that nothing could close.
void ClearEntries()
{
    void* const library = g_Vulkan.library;
    g_Vulkan = VulkanEntryPoints();
    g_Vulkan.library = library;
}
} // namespace

bool LoadVulkanLibrary()
{
    if (g_Vulkan.library != nullptr)
        return true;
    ClearEntries();
    g_Vulkan.library = dlopen("libvulkan.so.1", RTLD_NOW);
    if (g_Vulkan.library == nullptr)
        return false;

    bool complete = true;
    // In the list's order, stopping at the first one missing.
#define MORIX_VULKAN_ENTRY_Bootstrap(name)                                                                                                 \
    if (complete)                                                                                                                          \
    {                                                                                                                                      \
        g_Vulkan.name = reinterpret_cast<PFN_##name>(dlsym(g_Vulkan.library, #name));                                                     \
        complete = g_Vulkan.name != nullptr;                                                                                               \
    }
// Instance entries expand to nothing in this stage, so they stay null and cannot make the load
// fail.
#define MORIX_VULKAN_ENTRY_Instance(name)
#define MORIX_VULKAN_ENTRY(Stage, name) MORIX_VULKAN_ENTRY_##Stage(name)
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.inc"
#undef MORIX_VULKAN_ENTRY
#undef MORIX_VULKAN_ENTRY_Instance
#undef MORIX_VULKAN_ENTRY_Bootstrap

    if (!complete)
    {
        LogPrintf("Failed to load bootstrap Vulkan functions.\n");
        // Entries set before the missing one must not outlive the library they point into.
        UnloadVulkanLibrary();
        return false;
    }
    // The flag is not reset by an unload, so loading again does not register a second exit
    // handler.
    if (!s_ExitHandlerRegistered)
    {
        s_ExitHandlerRegistered = true;
        std::atexit(&UnloadVulkanLibrary);
    }
    return true;
}

void LoadVulkanInstanceEntryPoints(VkInstance instance)
{
    if (g_Vulkan.vkGetInstanceProcAddr == nullptr)
        return;
#define MORIX_VULKAN_ENTRY_Bootstrap(name)
#define MORIX_VULKAN_ENTRY_Instance(name) g_Vulkan.name = reinterpret_cast<PFN_##name>(g_Vulkan.vkGetInstanceProcAddr(instance, #name));
#define MORIX_VULKAN_ENTRY(Stage, name) MORIX_VULKAN_ENTRY_##Stage(name)
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.inc"
#undef MORIX_VULKAN_ENTRY
#undef MORIX_VULKAN_ENTRY_Instance
#undef MORIX_VULKAN_ENTRY_Bootstrap
}

void UnloadVulkanLibrary()
{
    // Copied first because the reset nulls it; a repeated call then finds null and closes nothing.
    void* const library = g_Vulkan.library;
    g_Vulkan = VulkanEntryPoints();
    if (library != nullptr)
        dlclose(library);
}
} // namespace morix
