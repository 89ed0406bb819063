/*
 * Checks the text given for Vulkan result codes and the single console line that reports a failed
 * call. Both tests pass raw integers, so they pin the numeric values as well as the names.
 */
#include "Runtime/GfxDevice/vulkan/VulkanResult.h"

#include <gtest/gtest.h>

#include <string>

#include "Tools/TestSupport/HeapTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(VulkanResult, NamesTheResultsItKnowsAndNoOthers)
{
    struct Case
    {
        int32_t result;
        const char* name;
    };
    // The last group guards the edges of the table: 6 follows the last known small positive code,
    // 5, and -12 follows -11, so a lookup that ran one entry too far would show up here.
    const Case cases[] = {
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
        // Later core and extension codes, and values next to known ones.
        {-12, "Unknown error"},
        {-1000069000, "Unknown error"},
        {-1000072003, "Unknown error"},
        {6, "Unknown error"},
        {1000001004, "Unknown error"},
        {-1000012001, "Unknown error"},
    };
    // Compares the characters, not the pointers, and prints the code of the failing row.
    for (const Case& c : cases)
        EXPECT_STREQ(VkResultToString(c.result), c.name) << c.result;
}

TEST(VulkanResult, TheReportIsOneLineWithNameCodeSourceAndLine)
{
    test::ConsoleLineCapture console;
    ReportVulkanError(-1000001004, "VKSwapChain", 321);
    // Fatal, because the next line indexes the first entry and an empty list has none.
    ASSERT_EQ(console.Lines().size(), 1u);
    // The caller passes just VKSwapChain; the directory in front of it is added by the report, and
    // the line ends with a newline.
    EXPECT_EQ(console.Lines()[0], "Vulkan error VK_ERROR_OUT_OF_DATE_KHR (-1000001004) file: Runtime/GfxDevice/vulkan/VKSwapChain, line: 321\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
