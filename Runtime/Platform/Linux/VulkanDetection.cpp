/*
 * Asks the Vulkan loader at run time how many physical devices it can list and turns the count
 * into a yes or no. The loader is opened by name and its functions are looked up as pointers, so a
 * machine without the library gets kVulkanNotAvailable instead of a link error at start-up.
 */
#include "Runtime/Platform/Linux/VulkanDetection.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Platform/DynamicLibrary.h"

namespace morix
{
namespace
{
const char kVulkanLoader[] = "libvulkan.so.1";

uint32_t CountPhysicalDevices()
{
    void* loader = LoadDynamicLibrary(String(kVulkanLoader), false);
    if (loader == nullptr)
        return 0;
    const auto getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(LookupSymbol(loader, String("vkGetInstanceProcAddr")));
    if (getInstanceProcAddr == nullptr)
        return 0;
    // vkCreateInstance is looked up with a null instance because none exists yet; the later
    // lookups pass the one created here.
    const auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getInstanceProcAddr(nullptr, "vkCreateInstance"));
    if (createInstance == nullptr)
        return 0;

    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Morix";
    application.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (createInstance(&createInfo, nullptr, &instance) != VK_SUCCESS || instance == VK_NULL_HANDLE)
        return 0;

    uint32_t count = 0;
    const auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getInstanceProcAddr(instance, "vkEnumeratePhysicalDevices"));
    // With a null array the call writes just the number of devices. A failure sets count to 0
    // instead of returning, so the instance is still destroyed below.
    if (enumerate == nullptr || enumerate(instance, &count, nullptr) != VK_SUCCESS)
        count = 0;
    const auto destroyInstance = reinterpret_cast<PFN_vkDestroyInstance>(getInstanceProcAddr(instance, "vkDestroyInstance"));
    if (destroyInstance != nullptr)
        destroyInstance(instance, nullptr);
    return count;
}
} // namespace

VulkanDetectionResult DetectVulkan()
{
    const VulkanDetectionResult result = CountPhysicalDevices() > 0 ? kVulkanAvailable : kVulkanNotAvailable;
    LogPrintf("Vulkan detection: %d\n", static_cast<int>(result));
    return result;
}
} // namespace morix
