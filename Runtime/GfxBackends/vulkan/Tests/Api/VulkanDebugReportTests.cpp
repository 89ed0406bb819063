/*
 * Checks the path of a validation message from the layer into the engine log. The callback is
 * first called directly to pin down its wording and filtering, then installed with its lookup
 * missing, and finally driven by a real layer in a child process. The tests with real instances
 * call CreateVulkanInstance, which rewrites the enabled names of the shared context, so their
 * fixture restores those and the command line.
 */
#include "Runtime/GfxBackends/vulkan/Api/VulkanDebugReport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Startup/CommandLine.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Calls the callback as a layer would and returns what it logged. The result must be VK_FALSE even
// for errors and dropped messages, because VK_TRUE asks the layer to abort the Vulkan call that
// caused the message.
std::vector<std::string> Report(VkDebugReportFlagsEXT flags, int32_t code)
{
    test::ConsoleLineCapture console;
    EXPECT_EQ(DebugReportCallback(flags, VK_DEBUG_REPORT_OBJECT_TYPE_BUFFER_EXT, 7, 0, code, "Validation", "the text", nullptr), VK_FALSE);
    return console.Lines();
}

TEST(VulkanDebugReport, PrefixesGoByTheFirstMatchingSeverityAndKnownCodesAreDropped)
{
    struct Case
    {
        VkDebugReportFlagsEXT flags;
        int32_t code;
        const char* line; // null: dropped
    };
    // When several bits are set the more severe one names the line: 8 | 2 gives ERROR, and 2 | 4 |
    // 1 gives WARNING. A flag with no known bit, 0x40, logs without a severity word. Codes 51 and
    // 53 are dropped only when the warning bit is set: 2 | 8 with 53 is silent, while 8 with 51
    // and 4 with 53 are logged. Code 52 shows that they are single values and not a range.
    const Case cases[] = {
        {8, 100, "VULKAN DEBUG: ERROR:  [Validation, 100]: the text\n"},
        {8 | 2, 100, "VULKAN DEBUG: ERROR:  [Validation, 100]: the text\n"},
        {2 | 4 | 1, 100, "VULKAN DEBUG: WARNING:  [Validation, 100]: the text\n"},
        {4 | 16, 100, "VULKAN DEBUG: PERFORMANCE WARNING:  [Validation, 100]: the text\n"},
        {1 | 16, -3, "VULKAN DEBUG: INFO:  [Validation, -3]: the text\n"},
        {16, 0, "VULKAN DEBUG: DEBUG:  [Validation, 0]: the text\n"},
        {0x40, 100, "VULKAN DEBUG:  [Validation, 100]: the text\n"},
        {8, 2, nullptr},
        {8, 6, nullptr},
        {1, 11, nullptr},
        {8, 15, nullptr},
        {8, 16, nullptr},
        {8, 2341, nullptr},
        {2, 51, nullptr},
        {2 | 8, 53, nullptr},
        {8, 51, "VULKAN DEBUG: ERROR:  [Validation, 51]: the text\n"},
        {4, 53, "VULKAN DEBUG: PERFORMANCE WARNING:  [Validation, 53]: the text\n"},
        {8, 52, "VULKAN DEBUG: ERROR:  [Validation, 52]: the text\n"},
    };
    for (const Case& c : cases)
    {
        // Adds the case to the message of any failure in this pass, including one raised inside
        // Report.
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " code " << c.code);
        const std::vector<std::string> lines = Report(c.flags, c.code);
        if (c.line == nullptr)
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// Answers null for every name, as a loader does for a function whose extension is not enabled.
PFN_vkVoidFunction MissingProcAddr(VkInstance, const char*) { return nullptr; }

TEST(VulkanDebugReport, WithoutTheCreateFunctionNothingIsInstalledAndNothingRemoved)
{
    test::VulkanEntryPointOverride lookup(g_Vulkan.vkGetInstanceProcAddr, &MissingProcAddr);
    test::ConsoleLineCapture console;
    EXPECT_EQ(InstallDebugReportCallback(VK_NULL_HANDLE), VK_NULL_HANDLE);
    RemoveDebugReportCallback(VK_NULL_HANDLE, VK_NULL_HANDLE);
    // An installed handle whose destroy function went missing is not called through null.
    RemoveDebugReportCallback(VK_NULL_HANDLE, reinterpret_cast<VkDebugReportCallbackEXT>(uint64_t(1)));
    // Compares the whole output, so it also proves that neither removal logged anything.
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"vkCreateDebugReportCallbackEXT not available!\n"});
}

// Instances of the test's own, made as the context makes them, with and without the option.
class VulkanDebugReportInstanceTest : public test::VulkanTest
{
protected:
    // The names are saved after the base class has set up the context and before the first Create
    // replaces them.
    void SetUp() override
    {
        VulkanTest::SetUp();
        for (const char* name : Context()->enabledLayers)
            m_SavedLayers.push_back(name);
        for (const char* name : Context()->enabledInstanceExtensions)
            m_SavedExtensions.push_back(name);
    }
    void TearDown() override
    {
        // The instances belong to the test and are destroyed here, so they are released even when
        // an ASSERT leaves the test body early.
        for (VkInstance instance : m_Instances)
            g_Vulkan.vkDestroyInstance(instance, nullptr);
        SetupCommandLine(m_SavedArgc, m_SavedArgv);
        VKContext& context = GetVKContext();
        context.enabledLayers.clear();
        for (const char* name : m_SavedLayers)
            context.enabledLayers.push_back(name);
        context.enabledInstanceExtensions.clear();
        for (const char* name : m_SavedExtensions)
            context.enabledInstanceExtensions.push_back(name);
    }
    // Makes an instance with or without the command line option and remembers it for TearDown. A
    // null result is returned but not stored, which leaves the failure to the caller's ASSERT.
    VkInstance Create(bool option, bool forDevice)
    {
        const char* arguments[] = {"player", "-force-vulkan-layers"};
        SetupCommandLine(option ? 2 : 1, arguments);
        const VkInstance instance = CreateVulkanInstance(forDevice);
        if (instance != VK_NULL_HANDLE)
            m_Instances.push_back(instance);
        return instance;
    }
    // Reads the shared context, which holds the names of the latest CreateVulkanInstance call. The
    // answer is about the last Create only, so it has to be read before the next one.
    static bool DebugReportEnabled()
    {
        for (const char* name : GetVKContext().enabledInstanceExtensions)
        {
            if (std::strcmp(name, "VK_EXT_debug_report") == 0)
                return true;
        }
        return false;
    }

    int m_SavedArgc = GetArgc();
    const char* const* m_SavedArgv = GetArgv();
    std::vector<const char*> m_SavedLayers;
    std::vector<const char*> m_SavedExtensions;
    std::vector<VkInstance> m_Instances;
};

TEST_F(VulkanDebugReportInstanceTest, OnlyTheDevicesInstanceWithTheOptionAsksForTheExtension)
{
    // Each condition is tried alone before both together, so the final true cannot come from the
    // option or from the device flag by itself.
    ASSERT_NE(Create(true, false), VK_NULL_HANDLE);
    EXPECT_FALSE(DebugReportEnabled()) << "the probe's instance";
    ASSERT_NE(Create(false, true), VK_NULL_HANDLE);
    EXPECT_FALSE(DebugReportEnabled()) << "no option";
    ASSERT_NE(Create(true, true), VK_NULL_HANDLE);
    EXPECT_TRUE(DebugReportEnabled());
}

// In a child process that makes no other instance first, so that its layer reads settings of
// its own and writes its messages to standard output, never into the program's validation log
// (opening that log again would empty it under the parent). The child makes the device, creates
// the buffer and exits 0 when the engine log got exactly one line, which it also writes to
// standard error.
void ZeroSizeBufferUnderTheLayer()
{
    setenv("VK_LAYER_SETTINGS_PATH", "/nonexistent/vk_layer_settings.txt", 1);
    if (!LoadVulkanLibrary())
        std::_Exit(4);
    const char* arguments[] = {"player", "-force-vulkan-layers"};
    SetupCommandLine(2, arguments);
    // Passing true matters: an instance that is not meant for a device does not ask for the debug
    // report extension, and there would be nothing to install.
    const VkInstance instance = CreateVulkanInstance(true);
    bool enabled = false;
    for (const char* name : GetVKContext().enabledInstanceExtensions)
        enabled = enabled || std::strcmp(name, "VK_EXT_debug_report") == 0;
    const VkDebugReportCallbackEXT callback = instance != VK_NULL_HANDLE && enabled ? InstallDebugReportCallback(instance) : VK_NULL_HANDLE;
    if (callback == VK_NULL_HANDLE)
        std::_Exit(2);
    // Enumerating devices and creating one are instance-level functions, so they are loaded for
    // this instance before use.
    LoadVulkanInstanceEntryPoints(instance);
    // A capacity of 1 takes just the first device. If there are more the call reports an
    // incomplete list, so the handle is checked below instead of the result.
    uint32_t count = 1;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    g_Vulkan.vkEnumeratePhysicalDevices(instance, &count, &physical);
    const float priority = 0.0f;
    // The family index stays 0 from the zeroed struct.
    VkDeviceQueueCreateInfo queue = {};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo = {};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queue;
    VkDevice device = VK_NULL_HANDLE;
    if (physical == VK_NULL_HANDLE || g_Vulkan.vkCreateDevice(physical, &deviceInfo, nullptr, &device) != VK_SUCCESS)
        std::_Exit(3);

    std::vector<std::string> lines;
    {
        // Capturing starts only after the device exists, so messages from instance or device
        // creation are not counted as the buffer's.
        test::ConsoleLineCapture console;
        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        // Vulkan requires a size greater than 0; this is the one deliberate mistake that the layer
        // has to report.
        bufferInfo.size = 0;
        bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        VkBuffer buffer = VK_NULL_HANDLE;
        g_Vulkan.vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
        // The callback does not abort the call, so the driver may still return a buffer. It is
        // destroyed before the device, as a leftover object would be an error of its own.
        if (buffer != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyBuffer(device, buffer, nullptr);
        lines = console.Lines();
    }
    size_t reported = 0;
    for (const std::string& line : lines)
    {
        if (line.rfind("VULKAN DEBUG: ", 0) == 0)
        {
            ++reported;
            // The parent matches its pattern against the child's standard error, so the line has
            // to be repeated there.
            std::fputs(line.c_str(), stderr);
        }
    }
    // Goes from child to parent: the device and the callback both belong to the instance and must
    // be gone before it is destroyed.
    g_Vulkan.vkDestroyDevice(device, nullptr);
    RemoveDebugReportCallback(instance, callback);
    g_Vulkan.vkDestroyInstance(instance, nullptr);
    // _Exit does not promise to flush open streams, so the text is pushed out first.
    std::fflush(stderr);
    std::_Exit(reported == 1 ? 0 : 1);
}

TEST(VulkanDebugReportChild, AZeroSizeBufferUnderTheLayerLogsOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both the exit code and the pattern must fit. The message code is matched as any number,
    // negative ones included, so the test rests on the rule's name and not on how the layer
    // numbers it.
    EXPECT_EXIT(ZeroSizeBufferUnderTheLayer(), testing::ExitedWithCode(0), "VULKAN DEBUG: ERROR:  \\[Validation, [-0-9]+\\]: .*VUID-VkBufferCreateInfo-size");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
