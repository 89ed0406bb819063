/*
 * Routes messages from the Vulkan validation layers into the engine log.
 * InstallDebugReportCallback registers DebugReportCallback on an instance, and the driver side
 * then calls it for errors and warnings. Each message passes the IsDropped filter and gets a
 * severity prefix before it is logged. The handle returned by the install step is what
 * RemoveDebugReportCallback needs, with the same instance.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanDebugReport.h"

#include "Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
// The first matching bit decides, so flags with both error and warning set give "ERROR: ".
const char* SeverityPrefix(VkDebugReportFlagsEXT flags)
{
    if ((flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) != 0)
        return "ERROR: ";
    if ((flags & VK_DEBUG_REPORT_WARNING_BIT_EXT) != 0)
        return "WARNING: ";
    if ((flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT) != 0)
        return "PERFORMANCE WARNING: ";
    if ((flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT) != 0)
        return "INFO: ";
    if ((flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT) != 0)
        return "DEBUG: ";
    return "";
}

// Codes the layers raise for what the back end does on purpose.
bool IsDropped(VkDebugReportFlagsEXT flags, int32_t code)
{
    switch (code)
    {
        case 2:
        case 6:
        case 11:
        case 15:
        case 16:
        case 2341:
            return true;
        // These two are dropped only as warnings; the same code raised as an error is still
        // logged.
        case 51:
        case 53:
            return (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT) != 0;
        default:
            return false;
    }
}
} // namespace

VkDebugReportCallbackEXT InstallDebugReportCallback(VkInstance instance)
{
    // An extension function, so it is looked up per instance; the lookup gives null when the
    // instance was made without the extension.
    const auto create = reinterpret_cast<PFN_vkCreateDebugReportCallbackEXT>(
        g_Vulkan.vkGetInstanceProcAddr != nullptr ? g_Vulkan.vkGetInstanceProcAddr(instance, "vkCreateDebugReportCallbackEXT") : nullptr);
    if (create == nullptr)
    {
        LogPrintf("vkCreateDebugReportCallbackEXT not available!\n");
        return VK_NULL_HANDLE;
    }
    VkDebugReportCallbackCreateInfoEXT createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
    createInfo.flags = VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT;
    createInfo.pfnCallback = &DebugReportCallback;
    // Stays null if the create call fails, which RemoveDebugReportCallback accepts.
    VkDebugReportCallbackEXT callback = VK_NULL_HANDLE;
    create(instance, &createInfo, nullptr, &callback);
    return callback;
}

void RemoveDebugReportCallback(VkInstance instance, VkDebugReportCallbackEXT callback)
{
    if (callback == VK_NULL_HANDLE || g_Vulkan.vkGetInstanceProcAddr == nullptr)
        return;
    // Only a callback that was installed reaches here, so the function exists; it is still
    // checked rather than called through null.
    const auto destroy = reinterpret_cast<PFN_vkDestroyDebugReportCallbackEXT>(
        g_Vulkan.vkGetInstanceProcAddr(instance, "vkDestroyDebugReportCallbackEXT"));
    if (destroy != nullptr)
        destroy(instance, callback, nullptr);
}

VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, uint64_t, size_t,
                                                   int32_t messageCode, const char* layerPrefix, const char* message, void*)
{
    if (!IsDropped(flags, messageCode))
        LogPrintf("VULKAN DEBUG: %s [%s, %d]: %s\n", SeverityPrefix(flags), layerPrefix != nullptr ? layerPrefix : "", messageCode,
                  message != nullptr ? message : "");
    // VK_FALSE lets the Vulkan call that raised the message carry on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}
} // namespace morix
