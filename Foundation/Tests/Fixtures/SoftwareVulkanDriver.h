#pragma once
// Mesa's software Vulkan driver (lavapipe), opened as the Vulkan loader opens a driver, for tests
// that need real frames of a driver library: the driver exports a few entry points and hands
// out its own functions, which it does not export, through them. Its instance creation asks the
// allocator it is given for its first block from inside the driver.
//
// Threads: any thread; the library is opened once and kept for the whole program.

#include <dlfcn.h>
#include <vulkan/vulkan_core.h>

namespace morix::test
{
struct SoftwareVulkanDriver
{
    void* library = nullptr;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    PFN_vkCreateInstance createInstance = nullptr;
};

inline const SoftwareVulkanDriver& OpenSoftwareVulkanDriver()
{
    static const SoftwareVulkanDriver driver = [] {
        SoftwareVulkanDriver opened;
        opened.library = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL);
        if (opened.library == nullptr)
            return opened;
        opened.getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(opened.library, "vk_icdGetInstanceProcAddr"));
        if (opened.getInstanceProcAddr != nullptr)
            opened.createInstance = reinterpret_cast<PFN_vkCreateInstance>(opened.getInstanceProcAddr(nullptr, "vkCreateInstance"));
        return opened;
    }();
    return driver;
}

inline void* AllocateNothingAgain(void*, void*, size_t, size_t, VkSystemAllocationScope) { return nullptr; }
inline void FreeNothing(void*, void*) {}

// The driver's vkCreateInstance with an allocator whose allocation is the given function (its
// other functions do nothing): VK_ERROR_OUT_OF_HOST_MEMORY when the allocation answers null.
inline VkResult CreateInstanceAllocatingThrough(PFN_vkAllocationFunction allocate)
{
    const SoftwareVulkanDriver& driver = OpenSoftwareVulkanDriver();
    if (driver.createInstance == nullptr)
        return VK_ERROR_INITIALIZATION_FAILED;
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo information = {};
    information.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    information.pApplicationInfo = &application;
    VkAllocationCallbacks allocator = {};
    allocator.pfnAllocation = allocate;
    allocator.pfnReallocation = &AllocateNothingAgain;
    allocator.pfnFree = &FreeNothing;
    VkInstance instance = VK_NULL_HANDLE;
    return driver.createInstance(&information, &allocator, &instance);
}
} // namespace morix::test
