#include "Tools/TestSupport/Vulkan/VulkanTestEnvironment.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using VulkanFixtureTest = test::VulkanTest;

// The fixture's own check: a buffer of size 0 is invalid usage, and the validation layer's
// error fails the test that made it.
TEST_F(VulkanFixtureTest, AValidationErrorFailsTheRunningTest)
{
    ASSERT_FALSE(test::VulkanValidationLogPath().empty());
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    g_Vulkan.vkCreateBuffer(Context()->device, &info, nullptr, &buffer);
    EXPECT_NONFATAL_FAILURE(test::CheckVulkanValidationLog(), "VUID-VkBufferCreateInfo-size");
    if (buffer != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyBuffer(Context()->device, buffer, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
