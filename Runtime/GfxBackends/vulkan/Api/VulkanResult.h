#pragma once
// Vulkan results by name, and the one report line of a checked Vulkan call that failed:
// "Vulkan error %s (%d) file: %s, line: %d\n" with the result's name, its code, the reporting
// source ("Runtime/GfxDevice/vulkan/" and the source's name without extension) and the call
// site's line. The report neither stops the program nor changes the result; the caller's own
// fallback follows.
//
// Threads: any.

#include <cstdint>

namespace morix
{
// The enumerator name of the results Vulkan 1.0 and its first window extensions define;
// "Unknown error" for any other value. Never null.
const char* VkResultToString(int32_t result);

// sourceName: the reporting source's file name without folder and extension ("VKContext").
void ReportVulkanError(int32_t result, const char* sourceName, int line);
} // namespace morix
