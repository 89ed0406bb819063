#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using VulkanEntryPointsTest = test::VulkanTest;

TEST_F(VulkanEntryPointsTest, ASecondLoadKeepsTheLibraryAndItsEntries)
{
    ASSERT_TRUE(LoadVulkanLibrary());
    void* const library = g_Vulkan.library;
    const PFN_vkCreateDevice createDevice = g_Vulkan.vkCreateDevice;
    EXPECT_TRUE(LoadVulkanLibrary());
    EXPECT_EQ(g_Vulkan.library, library);
    EXPECT_EQ(g_Vulkan.vkCreateDevice, createDevice);
}

// Lavapipe with the loader supplies every function of the table.
TEST_F(VulkanEntryPointsTest, EveryEntryIsSetOnLavapipe)
{
    EXPECT_NE(g_Vulkan.library, nullptr);
#define MORIX_VULKAN_ENTRY(Stage, name) EXPECT_NE(reinterpret_cast<void*>(g_Vulkan.name), nullptr) << #name;
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.inc"
#undef MORIX_VULKAN_ENTRY
}

std::vector<std::string> s_AskedNames;
bool s_AskedWithOtherInstance = false;
VkInstance s_ExpectedInstance = VK_NULL_HANDLE;
PFN_vkVoidFunction VKAPI_CALL RecordingGetInstanceProcAddr(VkInstance instance, const char* name)
{
    s_AskedNames.push_back(name);
    s_AskedWithOtherInstance = s_AskedWithOtherInstance || instance != s_ExpectedInstance;
    // A driver without Wayland surfaces.
    if (std::string(name) == "vkCreateWaylandSurfaceKHR")
        return nullptr;
    return reinterpret_cast<PFN_vkVoidFunction>(&RecordingGetInstanceProcAddr);
}

// The instance stage asks vkGetInstanceProcAddr with the instance for every instance-stage name,
// device-level ones too, in the list's order; a null answer is kept without a word.
TEST_F(VulkanEntryPointsTest, TheInstanceStageAsksTheInstanceForEveryNameInOrderAndKeepsNulls)
{
    std::vector<std::string> expected;
#define MORIX_VULKAN_ENTRY_Bootstrap(name)
#define MORIX_VULKAN_ENTRY_Instance(name) expected.push_back(#name);
#define MORIX_VULKAN_ENTRY(Stage, name) MORIX_VULKAN_ENTRY_##Stage(name)
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.inc"
#undef MORIX_VULKAN_ENTRY
#undef MORIX_VULKAN_ENTRY_Instance
#undef MORIX_VULKAN_ENTRY_Bootstrap
    const VulkanEntryPoints saved = g_Vulkan;
    s_AskedNames.clear();
    s_ExpectedInstance = Context()->instance;
    {
        test::VulkanEntryPointOverride getProcAddr(g_Vulkan.vkGetInstanceProcAddr, &RecordingGetInstanceProcAddr);
        test::ConsoleLineCapture console;
        LoadVulkanInstanceEntryPoints(Context()->instance);
        EXPECT_TRUE(console.Lines().empty());
        EXPECT_EQ(g_Vulkan.vkCreateWaylandSurfaceKHR, nullptr);
        EXPECT_EQ(reinterpret_cast<void*>(g_Vulkan.vkCmdDraw), reinterpret_cast<void*>(&RecordingGetInstanceProcAddr));
        // The bootstrap entries are left alone.
        EXPECT_EQ(g_Vulkan.vkCreateInstance, saved.vkCreateInstance);
    }
    g_Vulkan = saved;
    EXPECT_EQ(s_AskedNames, expected);
    EXPECT_FALSE(s_AskedWithOtherInstance);
}

// A loader that lacks a bootstrap function is refused and closed again: each call opens it anew,
// says so once and leaves the table unloaded. Run in a child process started with the stand-in
// first on the library path.
TEST(VulkanLoader, ALibraryWithoutABootstrapFunctionIsRefusedAndClosed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* old = getenv("LD_LIBRARY_PATH");
    test::ScopedEnvironment environment({{"LD_LIBRARY_PATH", std::string(MORIX_FAKE_VULKAN_LOADER_DIR) + (old ? std::string(":") + old : "")}});
    EXPECT_EXIT(
        {
            test::ConsoleLineCapture console;
            const bool first = LoadVulkanLibrary();
            const bool firstUnloaded = g_Vulkan.library == nullptr && g_Vulkan.vkGetInstanceProcAddr == nullptr && g_Vulkan.vkCreateInstance == nullptr;
            const size_t linesAfterFirst = console.Lines().size();
            const bool second = LoadVulkanLibrary();
            int messages = 0;
            for (const std::string& line : console.Lines())
                messages += line == "Failed to load bootstrap Vulkan functions.\n" ? 1 : 0;
            std::_Exit(!first && !second && firstUnloaded && g_Vulkan.library == nullptr && linesAfterFirst == 1 && messages == 2 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
