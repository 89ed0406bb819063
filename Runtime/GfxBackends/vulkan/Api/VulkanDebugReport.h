#pragma once
// The validation layers' messages in the engine log (VK_EXT_debug_report). The extension's two
// functions are looked up on the instance each time they are needed; the installer hands the
// callback handle to its caller, which removes it before the instance goes.
//
// Threads: the driver may call DebugReportCallback on any thread that calls Vulkan; it only
// writes the log, which is thread-safe.

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
// The callback for errors and warnings on the instance; null (with a log line) when the
// extension's create function is missing.
VkDebugReportCallbackEXT InstallDebugReportCallback(VkInstance instance);
// Nothing for a null handle.
void RemoveDebugReportCallback(VkInstance instance, VkDebugReportCallbackEXT callback);
// Formats and filters one message; never aborts the call that raised it (VK_FALSE).
VKAPI_ATTR VkBool32 VKAPI_CALL DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT objectType, uint64_t object,
                                                   size_t location, int32_t messageCode, const char* layerPrefix, const char* message,
                                                   void* userData);
} // namespace morix
