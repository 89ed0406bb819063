/*
 * Checks the parts of the screen manager that need no real window: queued resolution requests, the
 * closest-resolution search, the mouse-inside test, cursor locking and the base defaults. A
 * recording subclass takes the place of the platform and notes what the base class asks of it.
 * Requests only queue up; they reach SetResolutionImmediate when ApplyPendingResolution runs,
 * which the tests call by hand.
 */
#include "Runtime/Platform/Linux/ScreenManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tools/TestSupport/InputManagerTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The base with a fixed current state, recording what the platform would be asked.
class RecordingScreenManager : public ScreenManager
{
public:
    // Records the request without applying it and reports success. The full-screen flag goes into
    // a parallel vector with the same index, since Resolution has no field for it.
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override
    {
        applied.push_back({width, height, refreshRate});
        appliedFullscreen.push_back(fullscreen);
        return true;
    }
    // Differs from the 800 x 600 screen below, so a test can tell whether a size came from the
    // display mode or from the screen.
    Resolution GetCurrentResolution() const override { return {1024, 768, 75}; }
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
    bool GetShowCursor() const override { return showCursor; }
    // Only notes the call; showCursor stays as the test set it. SetLockCursor, in contrast, does
    // change its state.
    void SetShowCursor(bool show) override { shown.push_back(show); }
    CursorLockMode GetLockCursor() const override { return lock; }
    void SetLockCursor(CursorLockMode mode) override { lock = mode; }

    std::vector<Resolution> applied;
    std::vector<bool> appliedFullscreen;
    std::vector<bool> shown;
    bool showCursor = true;
    CursorLockMode lock = kCursorLockNone;
};

TEST(ScreenManager, NothingPendingAppliesNothing)
{
    RecordingScreenManager screen;
    EXPECT_FALSE(screen.ApplyPendingResolution());
    EXPECT_TRUE(screen.applied.empty());
}

TEST(ScreenManager, AFullScreenRequestKeepsTheCurrentSizeAndRate)
{
    RecordingScreenManager screen;
    // Only the mode is given, so the size comes from GetWidth and GetHeight and the rate of 75
    // from GetCurrentResolution.
    screen.SetPendingFullscreen(true);
    EXPECT_TRUE(screen.IsPendingFullscreen());
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(screen.applied.size(), 1u);
    EXPECT_EQ(screen.applied[0].width, 800);
    EXPECT_EQ(screen.applied[0].height, 600);
    EXPECT_EQ(screen.applied[0].refreshRate, 75);
    EXPECT_TRUE(screen.appliedFullscreen[0]);
    EXPECT_FALSE(screen.IsPendingFullscreen());
    // Applying uses the request up, so a second call finds nothing to do.
    EXPECT_FALSE(screen.ApplyPendingResolution());
}

TEST(ScreenManager, TheLastRequestOfAFrameWinsOnce)
{
    RecordingScreenManager screen;
    screen.RequestResolution(640, 480, true, 60);
    // Replaces the earlier request completely, including its full-screen flag and rate.
    screen.RequestResolution(1280, 720, false, 30);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_FALSE(screen.ApplyPendingResolution());
    ASSERT_EQ(screen.applied.size(), 1u);
    EXPECT_EQ(screen.applied[0].width, 1280);
    EXPECT_EQ(screen.applied[0].refreshRate, 30);
    EXPECT_FALSE(screen.appliedFullscreen[0]);
}

TEST(ScreenManager, RefreshRequestsTheCurrentModeAgain)
{
    RecordingScreenManager screen;
    screen.RefreshResolution();
    // Refreshing only queues; nothing reaches the platform until the request is applied.
    EXPECT_TRUE(screen.applied.empty());
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(screen.applied.size(), 1u);
    EXPECT_EQ(screen.applied[0].width, 800);
    EXPECT_EQ(screen.applied[0].refreshRate, 75);
    EXPECT_FALSE(screen.appliedFullscreen[0]);
}

TEST(ScreenManager, ClosestResolution)
{
    dynamic_array<Resolution> list;
    // An empty list has no index to return, hence -1.
    EXPECT_EQ(ScreenManager::FindClosestResolutionIndex(list, 1920, 1080), -1);
    list.push_back({1280, 720, 60});
    list.push_back({1920, 1200, 60});
    list.push_back({1920, 1080, 60});
    EXPECT_EQ(ScreenManager::FindClosestResolutionIndex(list, 1920, 1080), 2);
    list.push_back({1920, 1080, 30});
    // The new entry also matches exactly, but an equal distance does not replace the earlier find,
    // so index 2 stays.
    EXPECT_EQ(ScreenManager::FindClosestResolutionIndex(list, 1920, 1080), 2);
    // 1280 x 720 and 1920 x 1200 are both 560 away: the first wins.
    list.erase(list.begin() + 2, list.end());
    // The distance is the sum of both differences: 320 + 240 for 1280 x 720, and again 320 + 240
    // for 1920 x 1200.
    EXPECT_EQ(ScreenManager::FindClosestResolutionIndex(list, 1600, 960), 0);
}

class ScreenMouseTest : public test::InputManagerTest
{
protected:
    RecordingScreenManager screen;
};

TEST_F(ScreenMouseTest, TheWindowsEdgesCountAsOutside)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The inside range runs from 0 up to but not including the size, so 799 is in and 800 is out.
    // The -0.5 case fails if the position is cut to an integer first, since that would give 0.
    const Case cases[] = {{0, 0, true}, {799, 599, true}, {800, 10, false}, {10, 600, false}, {-1, 10, false}, {10, -0.5f, false}};
    for (const Case& c : cases)
    {
        input->SetMousePosition({c.x, c.y});
        screen.UpdateMouseInsideWindow();
        EXPECT_EQ(screen.GetIsMouseInsideWindow(), c.inside) << c.x << "," << c.y;
    }
}

TEST_F(ScreenMouseTest, ALockedCursorStaysHiddenWhenTheMouseEnters)
{
    screen.SetLockCursor(kCursorLocked);
    screen.SetIsMouseInsideWindow(true);
    screen.SetLockCursor(kCursorLockNone);
    screen.SetIsMouseInsideWindow(true);
    screen.showCursor = false;
    screen.SetIsMouseInsideWindow(true);
    // While locked, entering hides the cursor; unlocked, it follows GetShowCursor, first true and
    // then false. Reporting the mouse inside again still updates the cursor.
    EXPECT_EQ(screen.shown, (std::vector<bool>{false, true, false}));
}

TEST(ScreenManager, DisallowingTheLockTurnsItOff)
{
    RecordingScreenManager screen;
    screen.SetLockCursor(kCursorConfined);
    // Allowing the lock leaves an active one as it is.
    screen.SetAllowCursorLock(true);
    EXPECT_EQ(screen.lock, kCursorConfined);
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.lock, kCursorLockNone);
    EXPECT_FALSE(screen.GetAllowCursorLock());
}

TEST(ScreenManager, DefaultsOfTheBase)
{
    RecordingScreenManager screen;
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_TRUE(screen.HasFocus());
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_FALSE(screen.IsStereoscopic());
    EXPECT_EQ(screen.GetDPI(), 0.0f);
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetSafeArea().width, 800.0f);
    EXPECT_EQ(screen.GetDisplaySize(0).y, 600.0f);
    EXPECT_EQ(screen.BlitToScreen(), -1);
    EXPECT_FALSE(screen.HasBlitTexture());
    screen.SetOrientationEnabled(0b1010, true);
    screen.SetOrientationEnabled(0b0010, false);
    // 1010 is switched on and then 0010 off, which leaves 1000; other bits are untouched.
    EXPECT_EQ(screen.GetEnabledOrientations(), 0b1000u);
    dynamic_array<Resolution> list;
    list.push_back({1, 1, 1});
    // The qualified call picks the base version, which empties the list it is given.
    screen.ScreenManager::GetResolutions(list);
    EXPECT_TRUE(list.empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
