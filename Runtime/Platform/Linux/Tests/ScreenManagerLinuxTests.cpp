/*
 * Checks how the Linux screen manager lists resolutions, opens and resizes its window, scales
 * full-screen output and handles the cursor. The list tests call BuildResolutionList directly; the
 * others drive a manager that SetUp creates and TearDown destroys, and nearly all of them call
 * InitializeScreenManager first, because that opens the window. Results are read back through the
 * manager's getters, captured console lines, stored preferences, the screen-size callback, and a
 * recording graphics device or window glue. The manager, main window, preferences and callback
 * list are process-wide, so tests have to put back what they change.
 */
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/Platform/Linux/WindowGlue.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Turns each entry into text such as "640x480", keeping order and duplicates, so a failed
// comparison prints readable sizes. The refresh rate is dropped and has to be checked separately.
std::vector<std::string> Sizes(const dynamic_array<Resolution>& list)
{
    std::vector<std::string> sizes;
    for (const Resolution& resolution : list)
        sizes.push_back(std::to_string(resolution.width) + "x" + std::to_string(resolution.height));
    return sizes;
}

class ResolutionListTest : public testing::Test
{
protected:
    test::MadeManagers m_Made;
};

TEST_F(ResolutionListTest, FitsTheDesktopInTableOrder)
{
    dynamic_array<Resolution> list;
    // The desktop equals the last expected entry, which shows that the size limit is inclusive.
    BuildResolutionList(1366, 768, list);
    // The order is by height first and by width within one height, so 960x540 comes before
    // 800x600. The comparison is on whole vectors, so a change of order fails just like a missing
    // size.
    const std::vector<std::string> expected = {"640x480",  "720x480",  "768x480",  "800x480",  "854x480",  "960x540", "1024x576",
                                               "800x600",  "1024x600", "960x640",  "1024x640", "1136x640", "960x720", "1152x720",
                                               "1280x720", "1024x768", "1152x768", "1280x768", "1366x768"};
    EXPECT_EQ(Sizes(list), expected);
    for (const Resolution& resolution : list)
        EXPECT_EQ(resolution.refreshRate, 60);

    // Six pixels less width drops only 1366x768, since 1366 > 1360; every other entry still fits.
    BuildResolutionList(1360, 768, list);
    std::vector<std::string> without = expected;
    without.pop_back();
    EXPECT_EQ(Sizes(list), without);
}

TEST_F(ResolutionListTest, TheProjectsAspectRatiosFilterTheList)
{
    PlayerSettings& settings = *m_Made.InstallPlayerSettings();
    // Both flags have to go off to leave just 4:3 and 16:10: 1152x768 is 3:2 and 1280x768 is 5:3,
    // so they depend on the flag for other ratios and not on the 16:9 one.
    settings.m_SupportedAspectRatios.ratio16x9 = false;
    settings.m_SupportedAspectRatios.others = false;
    dynamic_array<Resolution> list;
    BuildResolutionList(1366, 768, list);
    // With 16:9 and the other ratios off: the fitting 4:3 and 16:10 entries.
    EXPECT_EQ(Sizes(list), (std::vector<std::string>{"640x480", "768x480", "800x600", "1024x640", "960x720", "1152x720", "1024x768"}));
    // 1280 x 1024 is 5:4, whose flag was left alone. 2560 x 1080 is about 2.37:1, which has no
    // flag of its own and so falls under the other ratios.
    EXPECT_TRUE(settings.IsAspectRatioEnabled(1280, 1024));
    EXPECT_FALSE(settings.IsAspectRatioEnabled(1280, 720));
    EXPECT_FALSE(settings.IsAspectRatioEnabled(2560, 1080));
    // A zero side has no usable ratio and is refused.
    EXPECT_FALSE(settings.IsAspectRatioEnabled(0, 600));
    // With the flags swapped, 1024 x 768 is refused although other ratios are on: a ratio that has
    // its own flag does not fall back to the general one.
    settings.m_SupportedAspectRatios.ratio4x3 = false;
    settings.m_SupportedAspectRatios.others = true;
    EXPECT_FALSE(settings.IsAspectRatioEnabled(1024, 768));
    EXPECT_TRUE(settings.IsAspectRatioEnabled(2560, 1080));
}

// A screen manager with its window, and the lines it logs.
class ScreenManagerLinuxTest : public testing::Test
{
protected:
    // The assertion ends SetUp before the callback is registered, so a null manager leaves nothing
    // to unregister. The size list is static and would otherwise still hold entries from the
    // previous test.
    void SetUp() override
    {
        CreateScreenManager();
        screen = GetScreenManagerLinux();
        ASSERT_NE(screen, nullptr);
        GetEngineCallbacks().screenSizeChanged.Register(&OnScreenSize);
        s_ScreenSizes.clear();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the pointer can still
        // be null here.
        if (screen == nullptr)
            return;
        GetEngineCallbacks().screenSizeChanged.Unregister(&OnScreenSize);
        // The window has to be read while the manager still exists, because destroying the manager
        // leaves the window to the caller.
        SDL_Window* window = screen->GetWindow();
        DestroyScreenManager();
        // The window is destroyed only while it is still the registered main window, and the
        // registration is cleared afterwards so that nobody finds a dangling pointer.
        if (window != nullptr && GetMainWindow() == window)
        {
            DestroyWindow(window);
            SetMainWindow(nullptr);
        }
        // Events queued by the window and the sizes it stored would otherwise reach the next test.
        test::DrainSdlEvents();
        PlayerPrefs::DeleteAll();
    }
    // Compares whole lines, so the expected text needs its trailing newline. It searches
    // everything captured since the fixture was built, not just the output of the last call.
    bool Logged(const std::string& line)
    {
        const std::vector<std::string> lines = console.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Static so that it can be registered as a plain function pointer; it therefore writes to a
    // static list. An entry looks like "400x300 window" or "800x600 full".
    static void OnScreenSize(int32_t width, int32_t height, bool fullscreen)
    {
        s_ScreenSizes.push_back(std::to_string(width) + "x" + std::to_string(height) + (fullscreen ? " full" : " window"));
    }

    // Does not own the manager. The pointer is stale after DestroyScreenManager and has to be
    // fetched again when a test creates another one.
    ScreenManagerLinux* screen = nullptr;
    test::ConsoleLineCapture console;
    static inline std::vector<std::string> s_ScreenSizes;
};

TEST_F(ScreenManagerLinuxTest, StartUpLogsTheDesktopAndOpensTheWindow)
{
    int width = 0, height = 0, refresh = 0;
    // The expected numbers come from the display the test runs on, so no particular desktop size
    // is needed here.
    ASSERT_TRUE(GetDesktopDisplayMode(0, width, height, refresh));
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 200, false, 0, true));
    // The expected rate is a literal 0, not the refresh value returned by the query.
    EXPECT_TRUE(Logged("Desktop is " + std::to_string(width) + " x " + std::to_string(height) + " @ 0 Hz\n"));
    ASSERT_NE(screen->GetWindow(), nullptr);
    EXPECT_EQ(GetMainWindow(), screen->GetWindow());
    EXPECT_TRUE(screen->IsPopupWindow());
    EXPECT_EQ(screen->GetWidth(), 320);
    EXPECT_EQ(screen->GetHeight(), 200);
    // The current resolution is the desktop's, while GetWidth and GetHeight give the 320 x 200 of
    // the window's own screen.
    EXPECT_EQ(screen->GetCurrentResolution().width, width);
    dynamic_array<Resolution> offered, expected;
    screen->GetResolutions(offered);
    BuildResolutionList(width, height, expected);
    EXPECT_EQ(Sizes(offered), Sizes(expected));
}

TEST_F(ScreenManagerLinuxTest, TooSmallInitialSizesBecomeOneHundred)
{
    // One side below 100 is enough to replace both: the height of 300 is valid by itself but is
    // dropped too, giving 100 x 100 and not 100 x 300.
    ASSERT_TRUE(screen->InitializeScreenManager(false, 99, 300, false, 0, false));
    EXPECT_TRUE(Logged("Invalid initial resolution 99 x 300 - forcing to 100 x 100\n"));
    int width = 0, height = 0;
    GetWindowSize(screen->GetWindow(), width, height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 100);
}

TEST_F(ScreenManagerLinuxTest, BatchModeRefusesRequestsAndSetsUpSixFortyByFourEighty)
{
    // The device has to exist before the batch-mode setup, which passes the camera and back-buffer
    // sizes on to it.
    test::RecordingGfxDevice device(GfxDeviceRenderer::Null);
    ASSERT_TRUE(screen->SetupBatchModeScreen());
    EXPECT_EQ(screen->GetWidth(), 640);
    EXPECT_EQ(screen->GetHeight(), 480);
    EXPECT_FALSE(screen->IsFullscreen());
    // Comparing the whole list also shows that the callback fired exactly once.
    EXPECT_EQ(s_ScreenSizes, (std::vector<std::string>{"640x480 window"}));
    EXPECT_EQ(device.Count("Cameras 640x480"), 1);
    EXPECT_EQ(device.GetBackBufferWidth(), 640);
    EXPECT_EQ(device.GetBackBufferHeight(), 480);

    // The first argument turns batch mode on. The later request is still logged, but it returns
    // false and stores no preference.
    ASSERT_TRUE(screen->InitializeScreenManager(true, 320, 200, false, 0, false));
    EXPECT_FALSE(screen->SetResolutionImmediate(800, 600, false, 60));
    EXPECT_TRUE(Logged("requesting resize 800 x 600\n"));
    EXPECT_FALSE(PlayerPrefs::HasKey(String("Screenmanager Resolution Width")));
}

TEST_F(ScreenManagerLinuxTest, WindowedRequestsResizeScreenAndWindowTogether)
{
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 200, false, 0, false));
    ASSERT_TRUE(screen->SetResolutionImmediate(400, 300, false, 60));
    EXPECT_TRUE(Logged("resizing window to 400 x 300\n"));
    EXPECT_EQ(screen->GetWidth(), 400);
    EXPECT_EQ(screen->GetWindowWidth(), 400);
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Resolution Width")), 400);
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Resolution Height")), 300);
    // The default of -1 tells a stored 0, meaning windowed, from a key that was never written.
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Is Fullscreen mode"), -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixSelectMonitor"), -1), 0);
    // There is no entry for 320x200, so opening the window does not notify; only the later change
    // does.
    EXPECT_EQ(s_ScreenSizes, (std::vector<std::string>{"400x300 window"}));
}

// A back end's window glue for the test's kind, as the screen manager sees it: whether it
// downscales, and the sizes it is handed after each change.
std::vector<std::string> s_AppliedSizes;
// Packs all the values handed to the glue into one string, for example "1920x1080 screen 800x600
// 60 Hz full vsync 2", so one comparison covers the values and the number of calls.
void RecordAppliedSize(const WindowGlueScreenSize& size)
{
    s_AppliedSizes.push_back(FormatString("%dx%d screen %dx%d %d Hz %s vsync %d", size.windowWidth, size.windowHeight, size.screenWidth,
                                          size.screenHeight, size.refreshRate, size.fullscreen ? "full" : "window", size.vSyncCount)
                                 .c_str());
}
// Registers a glue for one renderer kind for as long as the object lives. The registration is
// given the address of a member, and a copy would unregister the kind when it died, so copying is
// disabled.
class ScopedWindowGlue
{
public:
    ScopedWindowGlue(GfxDeviceRenderer kind, bool downscales) : m_Kind(kind)
    {
        m_Glue.ApplyScreenSize = &RecordAppliedSize;
        m_Glue.downscalesFullscreen = downscales;
        s_AppliedSizes.clear();
        // Registered last, when the fields are filled in and the records of an earlier test are
        // gone.
        RegisterWindowGlue(kind, &m_Glue);
    }
    // Clears the entry before m_Glue dies, so that no pointer to it stays registered.
    ~ScopedWindowGlue() { RegisterWindowGlue(m_Kind, nullptr); }
    ScopedWindowGlue(const ScopedWindowGlue&) = delete;
    ScopedWindowGlue& operator=(const ScopedWindowGlue&) = delete;

private:
    GfxDeviceRenderer m_Kind;
    WindowGlue m_Glue;
};

// The full-screen cases at their exact sizes need the 1920 x 1080 Xvfb desktop.
class FullScreenX11Test : public ScreenManagerLinuxTest
{
protected:
    // The X11 requirement is checked before the base SetUp, so if it ends the function no manager
    // has been created and TearDown returns at once. The tests then start from a 640 x 480 window,
    // which makes a full-screen request a real change.
    void SetUp() override
    {
        MORIX_REQUIRE_X11();
        ScreenManagerLinuxTest::SetUp();
        ASSERT_TRUE(screen->InitializeScreenManager(false, 640, 480, false, 0, false));
    }
};

TEST_F(FullScreenX11Test, BelowTheDesktopTheScreenAndTheWindowDiffer)
{
    // The window covers the whole 1920 x 1080 desktop while the screen keeps the requested 800 x
    // 600. This test registers no glue that asks for downscaling, so no private surface is
    // expected.
    ASSERT_TRUE(screen->SetResolutionImmediate(800, 600, true, 60));
    EXPECT_TRUE(screen->IsFullscreen());
    EXPECT_EQ(screen->GetWindowWidth(), 1920);
    EXPECT_EQ(screen->GetWindowHeight(), 1080);
    EXPECT_EQ(screen->GetWidth(), 800);
    EXPECT_EQ(screen->GetHeight(), 600);
    EXPECT_FALSE(screen->IsDownscaled());
    EXPECT_TRUE(Logged("requesting fullscreen 800 x 600 at 60 Hz\n"));
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Is Fullscreen mode")), 1);
    EXPECT_TRUE(IsWindowFullscreen(screen->GetWindow()));
    // Window points are scaled by screen size over window size: 960 * 800 / 1920 = 400 and 540 *
    // 600 / 1080 = 300.
    const Vector2f point = screen->WindowToScreenPoint(960, 540);
    EXPECT_FLOAT_EQ(point.x, 400);
    EXPECT_FLOAT_EQ(point.y, 300);
}

TEST_F(FullScreenX11Test, WhereTheGlueAsksABelowDesktopScreenIsDownscaled)
{
    // The device and the glue use the same renderer kind, since a glue is registered per kind.
    test::RecordingGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    ScopedWindowGlue glue(GfxDeviceRenderer::OpenGLCore, true);
    ASSERT_TRUE(screen->SetResolutionImmediate(800, 600, true, 60));
    EXPECT_TRUE(screen->IsDownscaled());
    EXPECT_TRUE(device.IsDownscaling());
    // Downscaling draws into one colour and one depth surface of the requested size, and the back
    // buffer reports that size instead of the window's 1920 x 1080.
    EXPECT_EQ(device.Count("CreateColor 800x600 1"), 1);
    EXPECT_EQ(device.Count("CreateDepth 800x600 1"), 1);
    EXPECT_TRUE(Logged("Setting up downscaled viewport at 800 x 600\n"));
    EXPECT_EQ(device.GetBackBufferWidth(), 800);
    EXPECT_EQ(device.GetBackBufferHeight(), 600);

    // The window reports its sizes while it grows: its own size changes nothing, a smaller
    // one is waited out, a larger one is taken with the viewport made again.
    device.calls.clear();
    // The window is already 1920 x 1080, so no device call may follow.
    screen->OnWindowResized(1920, 1080);
    EXPECT_TRUE(device.calls.empty());
    // 640 x 480 is smaller than the 800 x 600 screen. The new window size is remembered, but the
    // surfaces are left alone.
    screen->OnWindowResized(640, 480);
    EXPECT_TRUE(Logged("Ignoring window size change to 640x480 : waiting for fullscreen at 800x600\n"));
    EXPECT_EQ(screen->GetWindowWidth(), 640);
    EXPECT_TRUE(device.calls.empty());
    screen->OnWindowResized(1600, 900);
    EXPECT_TRUE(Logged("Changing real window size to 1600 x 900\n"));
    EXPECT_EQ(screen->GetWindowWidth(), 1600);
    EXPECT_EQ(screen->GetWindowHeight(), 900);
    EXPECT_EQ(screen->GetWidth(), 800);
    EXPECT_EQ(screen->GetHeight(), 600);
    // Both old surfaces are destroyed and a new pair is made, again at 800 x 600, because only the
    // window changed. Two live surfaces at the end show that none leaked.
    EXPECT_EQ(device.Count("DestroySurface"), 2);
    EXPECT_EQ(device.Count("CreateColor 800x600"), 1);
    EXPECT_TRUE(device.IsDownscaling());
    EXPECT_EQ(device.LiveSurfaces(), 2);

    // Presenting scales the private surface onto the window and clears.
    device.calls.clear();
    screen->PresentDownscaledViewport();
    // The target is the last accepted window size, 1600x900. The comparison also fixes the order:
    // clearing the window before the blit would be a different sequence.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"Blit 800x600 to 1600x900", "Clear 7 0 0 0 1"}));

    // Leaving full screen releases it and stores 0.
    ASSERT_TRUE(screen->SetResolutionImmediate(1024, 768, false, 60));
    EXPECT_FALSE(screen->IsDownscaled());
    EXPECT_FALSE(device.IsDownscaling());
    EXPECT_EQ(device.LiveSurfaces(), 0);
    EXPECT_EQ(screen->GetWidth(), 1024);
    EXPECT_EQ(screen->GetWindowHeight(), 768);
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Is Fullscreen mode"), -1), 0);
    EXPECT_FALSE(IsWindowFullscreen(screen->GetWindow()));
}

// A glue without the downscale (Vulkan's) is handed every size, its swap chain's as the window
// has it.
TEST_F(FullScreenX11Test, AGlueWithoutTheDownscaleIsHandedEverySize)
{
    test::RecordingGfxDevice device(GfxDeviceRenderer::Vulkan);
    ScopedWindowGlue glue(GfxDeviceRenderer::Vulkan, false);
    QualitySettings* quality = static_cast<QualitySettings*>(ProduceObject(
        QualitySettings::GetStaticTypeRecord(), QualitySettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The manager finds the quality settings through this slot. With a single level, level 0
    // supplies the vSyncCount of 2 that shows up in the applied sizes below.
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    quality->GetLevelsForWriting().resize(1);
    quality->GetLevelsForWriting()[0].vSyncCount = 2;
    ASSERT_TRUE(screen->SetResolutionImmediate(800, 600, true, 60));
    EXPECT_FALSE(screen->IsDownscaled());
    EXPECT_EQ(device.Count("CreateColor"), 0);
    // Window and screen sizes are passed separately. After the resize only the window part
    // changes, from 1920x1080 to 1600x900, and the screen stays 800x600.
    EXPECT_EQ(s_AppliedSizes, (std::vector<std::string>{"1920x1080 screen 800x600 60 Hz full vsync 2"}));
    screen->OnWindowResized(1600, 900);
    EXPECT_EQ(s_AppliedSizes,
              (std::vector<std::string>{"1920x1080 screen 800x600 60 Hz full vsync 2", "1600x900 screen 800x600 60 Hz full vsync 2"}));
    Object::Delete(quality);
}

TEST_F(FullScreenX11Test, AtOrAboveTheDesktopIsNativeDesktopFullScreen)
{
    test::RecordingGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    ScopedWindowGlue glue(GfxDeviceRenderer::OpenGLCore, true);
    // Three ways to reach native size: no explicit size, one side equal to the desktop's, and both
    // sides larger. 1920 x 600 becomes 1920 x 1080, so a single side that reaches the desktop is
    // enough.
    for (auto [width, height] : {std::pair{-1, -1}, {1920, 600}, {2560, 1440}})
    {
        ASSERT_TRUE(screen->SetResolutionImmediate(width, height, true, 60));
        EXPECT_TRUE(Logged("Using native desktop resolution 1920 x 1080\n"));
        EXPECT_EQ(screen->GetWidth(), 1920);
        EXPECT_EQ(screen->GetHeight(), 1080);
        EXPECT_FALSE(screen->IsDownscaled());
    }
    // A native full screen follows the window's size.
    screen->OnWindowResized(1280, 720);
    EXPECT_EQ(screen->GetWidth(), 1280);
    EXPECT_FALSE(screen->IsDownscaled());
}

TEST_F(FullScreenX11Test, AnActivatedDisplayIgnoresResizesAndMoves)
{
    ASSERT_TRUE(screen->ActivateMainDisplay());
    EXPECT_TRUE(screen->IsDisplayActivated());
    // Activating a second time also succeeds.
    EXPECT_TRUE(screen->ActivateMainDisplay());
    // Read after activation, so the comparison covers only the two notifications that follow. Both
    // are dropped, and the display index stays 0.
    const int width = screen->GetWindowWidth();
    screen->OnWindowResized(300, 200);
    screen->OnDisplayChanged(1);
    EXPECT_EQ(screen->GetWindowWidth(), width);
    EXPECT_EQ(screen->GetDisplayIndex(), 0);
}

TEST_F(ScreenManagerLinuxTest, MovingToAnotherDisplayKeepsTheSizes)
{
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 200, false, 0, false));
    // Display 0 is already current, so nothing is stored; the default of -7 stands for a missing
    // key.
    screen->OnDisplayChanged(0);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixSelectMonitor"), -7), -7);
    screen->OnDisplayChanged(1);
    EXPECT_EQ(screen->GetDisplayIndex(), 1);
    EXPECT_EQ(screen->GetWidth(), 320);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixSelectMonitor"), -7), 1);
}

TEST_F(ScreenManagerLinuxTest, HiddenCursorInAWindowHidesOnlyWhileTheMouseIsInside)
{
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 200, false, 0, false));
    screen->SetShowCursor(false);
    // GetShowCursor returns what was asked for and IsCursorShown what is in effect. They differ
    // here because the mouse has not been reported inside the window yet.
    EXPECT_TRUE(screen->IsCursorShown());
    EXPECT_FALSE(screen->GetShowCursor());
    screen->SetIsMouseInsideWindow(true);
    EXPECT_FALSE(screen->IsCursorShown());
    // Passing -1 only asks for the state: 0 is hidden and 1 is shown.
    EXPECT_EQ(QueryCursorState(-1), 0);
    screen->SetIsMouseInsideWindow(false);
    EXPECT_TRUE(screen->IsCursorShown());
    EXPECT_EQ(QueryCursorState(-1), 1);
    // Forbidding the hiding overrides the request, even with the mouse inside.
    screen->SetAllowCursorHide(false);
    screen->SetIsMouseInsideWindow(true);
    EXPECT_TRUE(screen->IsCursorShown());
}

TEST_F(FullScreenX11Test, HiddenCursorInFullScreenHidesAtOnce)
{
    ASSERT_TRUE(screen->SetResolutionImmediate(800, 600, true, 60));
    // No mouse report is needed first, unlike in a window.
    screen->SetShowCursor(false);
    EXPECT_FALSE(screen->IsCursorShown());
    EXPECT_EQ(QueryCursorState(-1), 0);
    // Showing the cursor again also keeps the hidden state from outlasting the test.
    screen->SetShowCursor(true);
    EXPECT_EQ(QueryCursorState(-1), 1);
}

TEST_F(ScreenManagerLinuxTest, WithoutFocusTheCursorIsNeverLocked)
{
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 200, false, 0, false));
    screen->SetLockCursor(kCursorConfined);
    EXPECT_EQ(screen->GetLockCursor(), kCursorConfined);
    // Withdrawing the permission drops the active confinement at once, and requests made until it
    // returns have no effect.
    screen->SetAllowCursorLock(false);
    EXPECT_EQ(screen->GetLockCursor(), kCursorLockNone);
    screen->SetLockCursor(kCursorLocked);
    EXPECT_EQ(screen->GetLockCursor(), kCursorLockNone);
    screen->SetAllowCursorLock(true);
    screen->SetLockCursor(kCursorLocked);
    EXPECT_EQ(screen->GetLockCursor(), kCursorLocked);
    // Releases the cursor so that the lock does not carry over into later tests.
    screen->SetLockCursor(kCursorLockNone);
}

TEST_F(ScreenManagerLinuxTest, StereoIsAskedForOnTheCommandLine)
{
    ASSERT_TRUE(screen->InitializeScreenManager(false, 320, 200, false, 0, false));
    EXPECT_FALSE(screen->IsStereoscopic());
    SDL_Window* window = screen->GetWindow();
    // Takes down what SetUp and the first initialization made, so that a new manager starts up
    // under the changed command line. The window is destroyed separately, as in TearDown.
    DestroyScreenManager();
    DestroyWindow(window);
    SetMainWindow(nullptr);

    const int savedArgc = GetArgc();
    const char* const* savedArgv = GetArgv();
    const char* arguments[] = {"player", "-enable-stereoscopic3d"};
    SetupCommandLine(2, arguments);
    CreateScreenManager();
    screen = GetScreenManagerLinux();
    // A driver without stereo visuals refuses the window; the request is what counts here.
    screen->InitializeScreenManager(false, 320, 200, false, 0, false);
    // Restored before the check, so the stereo option is gone for later tests whatever the result.
    SetupCommandLine(savedArgc, savedArgv);
    EXPECT_TRUE(screen->IsStereoscopic());
    // SDL keeps GL attributes for windows created later, so they are put back here.
    SetDefaultGLAttributes(false);
}

TEST_F(ScreenManagerLinuxTest, TheFullScreenModeSwitchOnlyLogs)
{
    // Runs on a manager that was never initialized, so the call needs no window.
    EXPECT_TRUE(screen->SetFullscreenMode());
    EXPECT_TRUE(Logged("ScreenManagerLinux::SetFullscreenMode called\n"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
