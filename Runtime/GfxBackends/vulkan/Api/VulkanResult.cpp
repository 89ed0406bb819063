/*
 * Turns Vulkan result codes into names by searching a fixed table, and writes the log line for a
 * failed call from the name, the code and the call site.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"

#include "Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
struct ResultName
{
    int32_t result;
    const char* name;
};

// Searched from the top, since extension codes lie around plus and minus a billion and cannot
// serve as indexes. A code needs a row here to be reported by name.
constexpr ResultName kResultNames[] = {
    {0, "VK_SUCCESS"},
    {1, "VK_NOT_READY"},
    {2, "VK_TIMEOUT"},
    {3, "VK_EVENT_SET"},
    {4, "VK_EVENT_RESET"},
    {5, "VK_INCOMPLETE"},
    {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
    {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
    {-3, "VK_ERROR_INITIALIZATION_FAILED"},
    {-4, "VK_ERROR_DEVICE_LOST"},
    {-5, "VK_ERROR_MEMORY_MAP_FAILED"},
    {-6, "VK_ERROR_LAYER_NOT_PRESENT"},
    {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"},
    {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
    {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},
    {-10, "VK_ERROR_TOO_MANY_OBJECTS"},
    {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
    {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"},
    {-1000000001, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {1000001003, "VK_SUBOPTIMAL_KHR"},
    {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
    {-1000003001, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
    {-1000012000, "VK_ERROR_INVALID_SHADER_NV"},
};
} // namespace

// The strings are literals, so the pointer stays valid and must not be freed.
const char* VkResultToString(int32_t result)
{
    for (const ResultName& entry : kResultNames)
    {
        if (entry.result == result)
            return entry.name;
    }
    return "Unknown error";
}

void ReportVulkanError(int32_t result, const char* sourceName, int line)
{
    // The number is printed beside the name so that a code without a row can still be identified.
    LogPrintf("Vulkan error %s (%d) file: Runtime/GfxDevice/vulkan/%s, line: %d\n", VkResultToString(result), result, sourceName, line);
}
} // namespace morix
