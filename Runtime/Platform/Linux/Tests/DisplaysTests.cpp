#include "Runtime/Platform/Linux/Displays.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class DisplaysTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearDisplayRecords();
        SetChosenRendererKind(GfxDeviceRenderer::None);
    }
    void TearDown() override
    {
        ClearDisplayRecords();
        SetChosenRendererKind(GfxDeviceRenderer::None);
    }
};

TEST_F(DisplaysTest, OneMonitorGivesOneActivePrimaryDisplay)
{
    ASSERT_TRUE(EnumerateDisplays());
    ASSERT_EQ(DisplayCount(), SdlDisplayCount());
    ASSERT_EQ(DisplayCount(), 1);
    const DisplayRecord* display = DisplayRecordAt(0);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->index, 0);
    EXPECT_EQ(display->indexAgain, 0);
    EXPECT_TRUE(display->connected);
    EXPECT_TRUE(display->primary);
    EXPECT_TRUE(display->active);
    EXPECT_LT(std::strlen(display->name), size_t(kDisplayNameCapacity));
    int width = 0, height = 0, refresh = 0, x = -1, y = -1;
    ASSERT_TRUE(GetDisplayBounds(0, x, y, width, height));
    EXPECT_EQ(display->systemWidth, width);
    EXPECT_EQ(display->renderingHeight, height);
    EXPECT_EQ(display->x, x);
    EXPECT_EQ(display->yAgain, y);
    GetDesktopDisplayMode(0, width, height, refresh);
    EXPECT_EQ(display->refreshRate, refresh);

    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_TRUE(IsDisplayConnected(0));
    EXPECT_FALSE(IsDisplayActive(1));
    EXPECT_FALSE(IsDisplayConnected(-1));
    EXPECT_EQ(DisplayRecordAt(1), nullptr);
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 0));
}

TEST_F(DisplaysTest, TheNullRendererEnumeratesNothing)
{
    SetChosenRendererKind(GfxDeviceRenderer::Null);
    EXPECT_FALSE(EnumerateDisplays());
    EXPECT_EQ(DisplayCount(), 0);
    EXPECT_EQ(DisplayRecordAt(0), nullptr);
}

TEST_F(DisplaysTest, OutOfRangeQueriesLeaveTheOutputs)
{
    ASSERT_TRUE(EnumerateDisplays());
    int width = 7, height = 9;
    GetDisplaySystemSize(3, width, height);
    GetDisplayRenderingSize(-1, width, height);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    const float position[2] = {5, 5};
    int relativeX = 1, relativeY = 1;
    EXPECT_EQ(GetRelativeMouseAt(position, relativeX, relativeY), 0);
    EXPECT_EQ(relativeX, 0);
    EXPECT_EQ(relativeY, 0);
    EXPECT_EQ(SetDisplayParams(0, 1, 1, 1, 1), 0);
    EXPECT_EQ(MainDisplayIndex(), 0);
}

TEST_F(DisplaysTest, DisplayZeroRendersAtTheScreenManagersSize)
{
    ASSERT_TRUE(EnumerateDisplays());
    CreateScreenManager();
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 240, false, 0, false));
    int width = 0, height = 0;
    GetDisplayRenderingSize(0, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    screen->SetResolutionImmediate(400, 300, false, 0);
    GetDisplayRenderingSize(0, width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    SDL_Window* window = screen->GetWindow();
    DestroyScreenManager();
    DestroyWindow(window);
    SetMainWindow(nullptr);
}

int s_RecreatedCount = -1;
void RecordRecreate(int count) { s_RecreatedCount = count; }

TEST_F(DisplaysTest, ScriptsHearOfTheDisplays)
{
    ASSERT_TRUE(EnumerateDisplays());
    NotifyDisplaysToScripts();
    const DisplayScriptingHooks hooks = {&RecordRecreate};
    SetDisplayScriptingHooks(&hooks);
    NotifyDisplaysToScripts();
    SetDisplayScriptingHooks(nullptr);
    EXPECT_EQ(s_RecreatedCount, 1);
}

TEST_F(DisplaysTest, AVulkanOutputNeedsTheVulkanDevice)
{
    DisplayRecord record = {};
    record.renderingWidth = 64;
    record.renderingHeight = 48;
    VulkanDisplayOutput withoutDevice;
    EXPECT_FALSE(withoutDevice.Open(record, 0));
    DestroyWindow(withoutDevice.window);

    test::RecordingGfxDevice device(GfxDeviceRenderer::Vulkan);
    VulkanDisplayOutput output;
    EXPECT_TRUE(output.Open(record, 0));
    EXPECT_EQ(device.Count("DisplaySwapChain 64x48"), 1);
    DestroyWindow(output.window);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
