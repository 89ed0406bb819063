/*
 * Checks the start-up dialog that lives in a loadable library: when it is shown, what happens if
 * the library cannot be used, and which choices end up in the preferences and input axes. The
 * fixture sets up known axes, player settings and a temporary data folder, into which a test
 * copies the library when it needs one. That library writes what it was given to a report file
 * named by an environment variable, and the tests read it back. The capture tests skip the dialog
 * and call ScreenSelectorCaptureBinding while a second thread feeds it events.
 */
#include "Runtime/Platform/Linux/ScreenSelector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <atomic>

#include "Foundation/Startup/CommandLine.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"
#include "Runtime/UserInput/InputAxis.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/InputManagerTest.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/ScopedEnvironment.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Three axes: "Horizontal" with a negative button (two rows), "Fire1" (one), "Joy" a joystick
// axis (one); a mouse-movement axis takes no row. A data folder of its own, with the stand-in
// library in "Plugins/x86_64" when asked.
class ScreenSelectorTest : public test::InputManagerTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because it provides the input manager whose axes are replaced
        // here.
        InputManagerTest::SetUp();
        test::DrainSdlEvents();
        dynamic_array<InputAxis>& axes = input->GetAxes();
        axes.clear();
        InputAxis horizontal("Horizontal");
        horizontal.SetKeyDefaults(kKeyRightArrow, kKeyLeftArrow, 'd', 'a');
        axes.push_back(horizontal);
        InputAxis fire("Fire1");
        fire.SetButtonDefaults(kKeyLeftControl, kKeyMouse0);
        axes.push_back(fire);
        // This axis has index 2 in the list but no row. Rows 0 and 1 are Horizontal, row 2 is
        // Fire1 at index 1, and row 3 is Joy at index 3.
        InputAxis mouse("Mouse X");
        mouse.SetMouseDefaults(0);
        axes.push_back(mouse);
        InputAxis joy("Joy");
        joy.SetJoystickDefaults(1);
        axes.push_back(joy);

        settings = made.InstallPlayerSettings();
        settings->productName = String("Game");
        // With 1 the dialog is shown; the tests below use 0 and 2 for the cases where it is not.
        settings->displayResolutionDialog = 1;
        settings->defaultScreenWidth = 1000;
        settings->defaultScreenHeight = 700;
        settings->defaultIsFullScreen = false;
        // Saved before the folder is replaced, so that TearDown can restore it before the
        // temporary folder is removed with the fixture.
        previousData = GetDataPath();
        LocalFileSystem::SetDataFolder(data.Path().c_str());
        PlayerPrefs::DeleteAll();
    }
    void TearDown() override
    {
        LocalFileSystem::SetDataFolder(previousData.c_str());
        PlayerPrefs::DeleteAll();
        test::DrainSdlEvents();
        InputManagerTest::TearDown();
    }
    // Puts the library where the loader looks for it. Call it once per test, since copy_file fails
    // when the target exists.
    void InstallLibrary()
    {
        namespace fs = std::filesystem;
        fs::create_directories(data.Join("Plugins/x86_64"));
        fs::copy_file(MORIX_SCREEN_SELECTOR_FIXTURE, data.Join("Plugins/x86_64/ScreenSelector.so"));
    }
    // Takes an index into the axis list, which is not the row number that the dialog and the
    // capture use.
    InputAxis& Axis(int index) { return input->GetAxes()[static_cast<size_t>(index)]; }

    test::MadeManagers made;
    PlayerSettings* settings = nullptr;
    test::TempFolder data;
    String previousData;
};

TEST_F(ScreenSelectorTest, DisabledOrHiddenLoadsNothingAndReadsNoPreferences)
{
    InstallLibrary();
    // Would turn Fire1 into the space key if the preferences were read, so an unchanged left
    // control shows that they were not.
    PlayerPrefs::SetString(String("__Input Key PosFire1"), String("space"));
    const std::string report = data.Join("report.txt");
    test::ScopedEnvironment environment({{"MORIX_SCREEN_SELECTOR_REPORT", report}});
    for (int32_t dialog : {0, 2})
    {
        settings->displayResolutionDialog = dialog;
        test::ConsoleLineCapture console;
        EXPECT_TRUE(ShowScreenSelectorWindow());
        EXPECT_TRUE(console.Lines().empty());
        EXPECT_EQ(Axis(1).positiveButton, kKeyLeftControl) << dialog;
        EXPECT_FALSE(std::filesystem::exists(report)) << dialog;
    }
}

TEST_F(ScreenSelectorTest, AMissingLibraryIsLoggedAndStartUpGoesOn)
{
    test::ConsoleLineCapture console;
    EXPECT_TRUE(ShowScreenSelectorWindow());
    ASSERT_EQ(console.Lines().size(), 1u);
    const std::string line = console.Lines()[0];
    // Finding the text at position 0 makes this a prefix test; the loader's own message after it
    // can vary.
    EXPECT_EQ(line.rfind("Error loading " + data.Join("Plugins/x86_64/ScreenSelector.so") + ": ", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
}

TEST_F(ScreenSelectorTest, ALibraryWithoutTheEntryPointsIsLogged)
{
    namespace fs = std::filesystem;
    fs::create_directories(data.Join("Plugins/x86_64"));
    // Any shared object without the two entry points: the C library's math library.
    fs::copy_file("/lib/x86_64-linux-gnu/libm.so.6", data.Join("Plugins/x86_64/ScreenSelector.so"));
    test::ConsoleLineCapture console;
    EXPECT_TRUE(ShowScreenSelectorWindow());
    // Just one line, so the lookup stops at the first entry point it cannot find.
    ASSERT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(console.Lines()[0].rfind("Error looking up SetupMorixCallbacks: ", 0), 0u) << console.Lines()[0];
}

TEST_F(ScreenSelectorTest, TheLibraryReadsAndWritesTheChoices)
{
    InstallLibrary();
    // The stored key replaces the default 'a' in the negative alternative column, so row 1 shows
    // q.
    PlayerPrefs::SetString(String("__Input Key Alt NegHorizontal"), String("q"));
    PlayerPrefs::SetString(String("__Input Joystick Number Joy"), String("3"));
    PlayerPrefs::SetString(String("__Input Joystick Axis Joy"), String("x2"));
    PlayerPrefs::SetInt(String("MorixSelectMonitor"), 0);
    const std::string report = data.Join("report.txt");
    test::ScopedEnvironment environment({{"MORIX_SCREEN_SELECTOR_REPORT", report}});
    EXPECT_TRUE(ShowScreenSelectorWindow());
    const std::string text = test::TempFolder::ReadFile(report);
    EXPECT_NE(text.find("library set\ntitle Game Configuration\nicon " + data.Join("Resources/MorixPlayer.png") + "\nbanner " +
                        data.Join("ScreenSelector.png") + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("row 0 [Horizontal (+)] [right] [d]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("row 1 [Horizontal (-)] [left] [q]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("row 2 [Fire1] [left ctrl] [Left Mouse]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("row 3 [Joy] [joystick 3 axis 1] []\n"), std::string::npos) << text;
    // A row past the last one gives empty texts instead of failing.
    EXPECT_NE(text.find("row 4 [] [] []\n"), std::string::npos) << text;
    EXPECT_NE(text.find("resolution "), std::string::npos) << text;

    // The stored overrides were applied; the axis text that is no number left its axis.
    EXPECT_EQ(Axis(0).altNegativeButton, 'q');
    EXPECT_EQ(Axis(3).joyNum, 3);
    EXPECT_EQ(Axis(3).axis, 1);
    // The stored size is the library's choice of 800 x 600, not the 1000 x 700 default from the
    // settings.
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Resolution Width")), 800);
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Resolution Height")), 600);
    EXPECT_EQ(PlayerPrefs::GetInt(String("Screenmanager Is Fullscreen mode"), -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixGraphicsQuality"), -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(String("MorixSelectMonitor"), -1), 0);
}

TEST_F(ScreenSelectorTest, TheHiddenDialogShowsWithTheOption)
{
    InstallLibrary();
    settings->displayResolutionDialog = 2;
    const std::string report = data.Join("report.txt");
    test::ScopedEnvironment environment({{"MORIX_SCREEN_SELECTOR_REPORT", report}});
    const int savedCount = GetArgc();
    const char* const* savedArguments = GetArgv();
    // The option overrides the hidden setting of 2. The old command line is put back straight
    // after the call, before the check.
    const char* arguments[] = {"player", "-Show-Screen-Selector"};
    SetupCommandLine(2, arguments);
    EXPECT_TRUE(ShowScreenSelectorWindow());
    SetupCommandLine(savedCount, savedArguments);
    EXPECT_TRUE(std::filesystem::exists(report));
}

// Pushes the events over and over until the capture is done: whichever push comes after the
// capture flushed what was queued before it settles it (the prompt window may take long to
// appear).
class RepeatedPush
{
public:
    // The events are copied into the thread's function, so the caller's list may be a temporary.
    // Each round pushes them in the given order and then waits 30 ms.
    explicit RepeatedPush(std::vector<SdlEvent> events)
        : m_Thread([this, events] {
            while (!m_Done.load())
            {
                for (const SdlEvent& event : events)
                    test::QueueEvent(event);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        })
    {
    }
    // The order matters: the thread has to be stopped and joined before draining, or it could
    // queue another event afterwards.
    ~RepeatedPush()
    {
        m_Done = true;
        m_Thread.join();
        test::DrainSdlEvents();
    }
    RepeatedPush(const RepeatedPush&) = delete;
    RepeatedPush& operator=(const RepeatedPush&) = delete;

private:
    // Declared before the thread because members are initialized in this order and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;
};

TEST_F(ScreenSelectorTest, CapturingAMouseButtonForTheAltColumnStoresItsKeyNames)
{
    {
        // The inner block ends the pushing before the results are checked. Mouse button 3 on row 2
        // becomes the key after kKeyMouse0, stored as "mouse 1".
        RepeatedPush push({test::MakeMouseButtonRecord(true, 3)});
        EXPECT_EQ(ScreenSelectorCaptureBinding(2, true), 1);
    }
    EXPECT_EQ(Axis(1).altPositiveButton, kKeyMouse0 + 1);
    EXPECT_EQ(PlayerPrefs::GetString(String("__Input Key Alt PosFire1")), String("mouse 1"));
    // The main column is stored as well, although only the alternative one was captured.
    EXPECT_EQ(PlayerPrefs::GetString(String("__Input Key PosFire1")), String("left ctrl"));

    {
        RepeatedPush push({test::MakeKeyRecord(true, 'j')});
        // Row 1 is the negative half of Horizontal, so the key goes to negativeButton.
        EXPECT_EQ(ScreenSelectorCaptureBinding(1, false), 1);
    }
    EXPECT_EQ(Axis(0).negativeButton, 'j');
    EXPECT_EQ(PlayerPrefs::GetString(String("__Input Key NegHorizontal")), String("j"));

    // Quitting cancels and changes nothing.
    {
        RepeatedPush push({test::MakeQuitRecord()});
        EXPECT_EQ(ScreenSelectorCaptureBinding(0, false), 0);
    }
    EXPECT_EQ(Axis(0).positiveButton, kKeyRightArrow);
}

// A third of the way on the left stick's x settles nothing; beyond half on the right stick's
// x (joystick axis 3) does.
TEST_F(ScreenSelectorTest, AnAxisSettlesOnlyBeyondHalfItsTravel)
{
    {
        // 10922 is about 0.33 of the full travel and -20000 about -0.61, so only the second passes
        // one half, and its sign does not matter. The weaker event comes first and would win if
        // the limit were lower. Device 4 and axis 2 count from zero and are stored as joystick 5
        // and axis 3.
        RepeatedPush push({test::MakeControllerAxisRecord(4, 0, 10922), test::MakeControllerAxisRecord(4, 2, -20000)});
        EXPECT_EQ(ScreenSelectorCaptureBinding(3, false), 1);
    }
    EXPECT_EQ(Axis(3).joyNum, 5);
    EXPECT_EQ(Axis(3).axis, 3);
    EXPECT_EQ(PlayerPrefs::GetString(String("__Input Joystick Number Joy")), String("5"));
    EXPECT_EQ(PlayerPrefs::GetString(String("__Input Joystick Axis Joy")), String("3"));
}

TEST(ScreenSelectorResolutions, TheClosestEntryBySummedDifferences)
{
    dynamic_array<Resolution> list;
    EXPECT_EQ(FindClosestResolutionIndex(list, 1000, 700), -1);
    Resolution first{};
    first.width = 1024;
    first.height = 768;
    Resolution second{};
    second.width = 800;
    second.height = 600;
    list.push_back(first);
    list.push_back(second);
    // 1024 x 768 is 24 + 68 = 92 away, and 800 x 600 is 200 + 100 = 300.
    EXPECT_EQ(FindClosestResolutionIndex(list, 1000, 700), 0);
    EXPECT_EQ(FindClosestResolutionIndex(list, 810, 590), 1);
    // A tie goes to the earlier entry.
    EXPECT_EQ(FindClosestResolutionIndex(list, 912, 684), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
