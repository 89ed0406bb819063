/*
 * Checks the text given for a result code and the console line written for an error. The known
 * names are produced by the KHRONOS_NAMED macro, which turns each enumerator into both its number
 * and its spelling, so the two cannot drift apart.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"

#include <gtest/gtest.h>

#include <string>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>

#include "Tools/TestSupport/HeapTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The expected codes come from the Khronos header, not from the table under test.
#define KHRONOS_NAMED(code) {static_cast<int32_t>(code), #code}

TEST(VulkanResult, NamesTheResultsItKnowsAndNoOthers)
{
    struct Case
    {
        int32_t result;
        const char* name;
    };
    const Case cases[] = {
        KHRONOS_NAMED(VK_SUCCESS),
        KHRONOS_NAMED(VK_NOT_READY),
        KHRONOS_NAMED(VK_TIMEOUT),
        KHRONOS_NAMED(VK_EVENT_SET),
        KHRONOS_NAMED(VK_EVENT_RESET),
        KHRONOS_NAMED(VK_INCOMPLETE),
        KHRONOS_NAMED(VK_ERROR_OUT_OF_HOST_MEMORY),
        KHRONOS_NAMED(VK_ERROR_OUT_OF_DEVICE_MEMORY),
        KHRONOS_NAMED(VK_ERROR_INITIALIZATION_FAILED),
        KHRONOS_NAMED(VK_ERROR_DEVICE_LOST),
        KHRONOS_NAMED(VK_ERROR_MEMORY_MAP_FAILED),
        KHRONOS_NAMED(VK_ERROR_LAYER_NOT_PRESENT),
        KHRONOS_NAMED(VK_ERROR_EXTENSION_NOT_PRESENT),
        KHRONOS_NAMED(VK_ERROR_FEATURE_NOT_PRESENT),
        KHRONOS_NAMED(VK_ERROR_INCOMPATIBLE_DRIVER),
        KHRONOS_NAMED(VK_ERROR_TOO_MANY_OBJECTS),
        KHRONOS_NAMED(VK_ERROR_FORMAT_NOT_SUPPORTED),
        KHRONOS_NAMED(VK_ERROR_SURFACE_LOST_KHR),
        KHRONOS_NAMED(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR),
        KHRONOS_NAMED(VK_SUBOPTIMAL_KHR),
        KHRONOS_NAMED(VK_ERROR_OUT_OF_DATE_KHR),
        KHRONOS_NAMED(VK_ERROR_INCOMPATIBLE_DISPLAY_KHR),
        KHRONOS_NAMED(VK_ERROR_VALIDATION_FAILED_EXT),
        KHRONOS_NAMED(VK_ERROR_INVALID_SHADER_NV),
        // Later core and extension codes, and values next to known ones.
        {-12, "Unknown error"},
        {-1000069000, "Unknown error"},
        {-1000072003, "Unknown error"},
        {6, "Unknown error"},
        {1000001004, "Unknown error"},
        {-1000012001, "Unknown error"},
    };
    // The strings are compared by content, since the returned pointer need not be the literal
    // above. A code without a name gives a fixed text and not null.
    for (const Case& c : cases)
        EXPECT_STREQ(VkResultToString(c.result), c.name) << c.result;
}
#undef KHRONOS_NAMED

TEST(VulkanResult, TheReportIsOneLineWithNameCodeSourceAndLine)
{
    // The capture has to exist before the report, or the line would be missed.
    test::ConsoleLineCapture console;
    // The reporter puts the directory in front of the name it is given and adds no file extension.
    ReportVulkanError(-1000001004, "VKSwapChain", 321);
    // Asserted, because the next line reads the first entry and would run past an empty list.
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0], "Vulkan error VK_ERROR_OUT_OF_DATE_KHR (-1000001004) file: Runtime/GfxDevice/vulkan/VKSwapChain, line: 321\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
