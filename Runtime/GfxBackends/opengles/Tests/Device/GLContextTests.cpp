/*
 * Checks how OpenGL contexts are requested, created, made current and destroyed for SDL windows.
 * The level tests compare the level table and its lookup with literal versions, then check the
 * version request, which is shared by the whole process. The GLContextTest cases work on a hidden
 * main window, for which the master context is made on first use, and their teardown resets the
 * current, master and active contexts and the main window. Cases that need an untouched default
 * level or a driver started under another version run in a child process and report through its
 * exit code.
 */
#include "Runtime/GfxBackends/opengles/Device/GLContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(GLContextLevels, VersionsAndLookups)
{
    // Row n holds the version of level n, so the numeric order of the levels matters: row 5 is
    // core 3.2 and row 12 is core 4.5. Rows 3 and 4 are both 3.1, so a version alone does not name
    // one level.
    const int expected[][2] = {{0, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 1}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
    for (int level = 0; level <= 12; ++level)
    {
        EXPECT_EQ(GetGLContextLevelVersion(static_cast<GLContextLevel>(level)).major, expected[level][0]) << level;
        EXPECT_EQ(GetGLContextLevelVersion(static_cast<GLContextLevel>(level)).minor, expected[level][1]) << level;
    }
    // One past the last row gives major 0, the same answer as level 0.
    EXPECT_EQ(GetGLContextLevelVersion(static_cast<GLContextLevel>(13)).major, 0);
    // The flag selects the ES levels: 3.1 is found with true and gives none with false, because
    // the core levels start at 3.2. A version without a level of its own, such as 4.6, gives none
    // and not the nearest level.
    EXPECT_EQ(FindGLContextLevel(3, 3, false), kGLContextLevelCore33);
    EXPECT_EQ(FindGLContextLevel(4, 5, false), kGLContextLevelCore45);
    EXPECT_EQ(FindGLContextLevel(3, 1, true), kGLContextLevelES31);
    EXPECT_EQ(FindGLContextLevel(3, 1, false), kGLContextLevelNone);
    EXPECT_EQ(FindGLContextLevel(2, 0, false), kGLContextLevelNone);
    EXPECT_EQ(FindGLContextLevel(4, 6, false), kGLContextLevelNone);
}

// SDL keeps the requested version once its video part runs: the program's GL context starts it.
class GLContextRequestTest : public test::GLTest
{
};

TEST_F(GLContextRequestTest, LevelsOutsideCoreAskForFourFive)
{
    // Each pair is the value passed in and the level read back. The samples outside 5 to 12 (0, 3,
    // 13 and -1) turn into core 4.5, while those inside come back unchanged, such as 8 as core
    // 4.1.
    const std::pair<int, GLContextLevel> cases[] = {{0, kGLContextLevelCore45},  {3, kGLContextLevelCore45}, {13, kGLContextLevelCore45},
                                                    {5, kGLContextLevelCore32},  {6, kGLContextLevelCore33}, {8, kGLContextLevelCore41},
                                                    {12, kGLContextLevelCore45}, {-1, kGLContextLevelCore45}};
    for (const auto& [level, requested] : cases)
    {
        SetGLContextVersion(static_cast<GLContextLevel>(level));
        EXPECT_EQ(GetGLContextLevel(), requested) << level;
    }
    SetGLContextVersion(kGLContextLevelCore45);
}

// Without a forced level the request is the device's default level, core 4.5 until the device
// sets its own.
// (A process of its own: the devices of other tests set their own default level.)
TEST(GLContextLevels, TheRequestIsTheDefaultLevelUnlessForced)
{
    // The threadsafe style runs the test binary again for the child instead of only forking, so
    // the child starts with a default level no earlier test has changed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation inside the child would not reach the parent, so the result travels as
    // the exit code: 0 if both the fresh and the changed request are right, 3 if not.
    EXPECT_EXIT(
        {
            ParseGfxDeviceOptions();
            const bool fresh = GetForcedContextLevel() == 0 && GetRequestedContextLevel() == kGLContextLevelCore45;
            SetDefaultContextLevel(kGLContextLevelCore41);
            std::_Exit(fresh && GetRequestedContextLevel() == kGLContextLevelCore41 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A hidden OpenGL window per test, with the version request back at 4.5 and no context current;
// the program's own context is current again afterwards.
class GLContextTest : public test::GLTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        // Read before the release below, since afterwards there would be nothing left for TearDown
        // to restore.
        m_FixtureWindow = GetCurrentGLWindow();
        m_FixtureContext = GetCurrentGLContext();
        MakeGLContextCurrent(nullptr, nullptr);
        SetGLContextVersion(kGLContextLevelCore45);
        window = CreateOffscreenWindow(64, 64);
        ASSERT_NE(window, nullptr);
        // The master context takes the main window on first use, so this has to come before a test
        // asks for the master.
        SetMainWindow(window);
    }
    void TearDown() override
    {
        // Nothing may be current while the contexts go, and the window goes last because the
        // contexts refer to it. TearDown also runs after a failed SetUp, hence the null check on
        // the window.
        MakeGLContextCurrent(nullptr, nullptr);
        DestroyMasterGraphicsContext();
        SetActiveGraphicsContext(nullptr);
        SetMainWindow(nullptr);
        if (window != nullptr)
            DestroyWindow(window);
        MakeGLContextCurrent(m_FixtureWindow, m_FixtureContext);
        test::GLTest::TearDown();
    }

    // A version override of the program below 4.5 caps what a core context may be.
    bool CoreCappedBelowFourFive() const { return !Level().es && Level().major * 10 + Level().minor < 45; }

    SDL_Window* window = nullptr;

private:
    SDL_Window* m_FixtureWindow = nullptr;
    SdlGLContext m_FixtureContext = nullptr;
};

TEST_F(GLContextTest, CreatingAContextKeepsTheCurrentOne)
{
    if (CoreCappedBelowFourFive())
        GTEST_SKIP() << "the program's version override caps core contexts";
    // SDL makes a new context current as it creates it, so the creating function has to put the
    // earlier state back. Both cases are checked: nothing current before the first context, and
    // the first one current before the second.
    SdlGLContext first = CreateGLContextForWindow(window);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetCurrentGLContext(), nullptr);
    ASSERT_TRUE(MakeGLContextCurrent(window, first));
    SdlGLContext second = CreateGLContextForWindow(window);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetCurrentGLContext(), first);
    EXPECT_EQ(GetGLContextLevel(), kGLContextLevelCore45);
    MakeGLContextCurrent(nullptr, nullptr);
    DeleteGLContext(second);
    DeleteGLContext(first);
}

TEST_F(GLContextTest, MasterContextIsMadeForTheMainWindowOnFirstUse)
{
    if (CoreCappedBelowFourFive())
        GTEST_SKIP() << "the program's version override caps core contexts";
    // Asked before the first GetMasterGraphicsContext call, because that call makes the master
    // while this one only reports.
    EXPECT_FALSE(HasMasterGraphicsContext());
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(HasMasterGraphicsContext());
    EXPECT_EQ(master->GetWindow(), window);
    EXPECT_EQ(GetCreatedContextLevel(), kGLContextLevelCore45);
    EXPECT_EQ(GetMasterGraphicsContext(), master);
    EXPECT_TRUE(ActivateMasterGraphicsContext());
    EXPECT_EQ(GetCurrentGLContext(), master->GetContext());
}

TEST_F(GLContextTest, DestroyingTheActiveContextMakesTheMasterActive)
{
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    GLContext* other = CreateContextForWindow(window);
    ASSERT_NE(other, nullptr);
    SetActiveGraphicsContext(other);
    // The destroy call takes the handle's address and sets it to null. Only this copy is cleared:
    // `other` still holds the old pointer and must not be used afterwards.
    GLContext* handle = other;
    DestroyGraphicsContext(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetActiveGraphicsContext(), master);
}

TEST_F(GLContextTest, TheMasterIsNotDestroyedThroughTheGeneralPath)
{
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    test::LogCapture log;
    GLContext* handle = master;
    DestroyGraphicsContext(&handle);
    // The refusal shows as the failed condition's text in the log. The handle keeps its value, and
    // the master must still activate.
    EXPECT_TRUE(log.Contains("GetMasterGraphicsContext() == contextHandle"));
    EXPECT_EQ(handle, master);
    EXPECT_TRUE(HasMasterGraphicsContext());
    EXPECT_TRUE(master->Activate());
}

TEST_F(GLContextTest, ReturningToTheMasterDestroysTheContextLeft)
{
    GLContext* master = GetMasterGraphicsContext();
    GLContext* other = CreateContextForWindow(window);
    ASSERT_NE(other, nullptr);
    SetActiveGraphicsContext(other);
    EXPECT_EQ(ReturnToMasterGraphicsContext(), master);
    EXPECT_EQ(GetActiveGraphicsContext(), master);
    EXPECT_EQ(GetCurrentGLContext(), master->GetContext());
}

TEST_F(GLContextTest, ActivatingWithoutAnActiveContextTouchesNothing)
{
    SetActiveGraphicsContext(nullptr);
    // Both calls report failure and leave no context current; neither falls back to the master.
    EXPECT_FALSE(ActivateActiveGraphicsContext());
    EXPECT_FALSE(ActivateCurrentContext());
    EXPECT_EQ(GetCurrentGLContext(), nullptr);
}

TEST_F(GLContextTest, MakeCurrentTellsAnOpenGLDeviceOnly)
{
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    for (GfxDeviceRenderer renderer : {GfxDeviceRenderer::OpenGLCore, GfxDeviceRenderer::Vulkan})
    {
        test::RecordingGfxDevice device(renderer);
        EXPECT_TRUE(master->MakeCurrent(false));
        EXPECT_EQ(device.activeContext, renderer == GfxDeviceRenderer::OpenGLCore ? master : nullptr) << RendererNumber(renderer);
        // Cleared so that a null after the next call proves that MakeCurrent(true) did not tell
        // the device, even for the OpenGL core one.
        device.activeContext = nullptr;
        EXPECT_TRUE(master->MakeCurrent(true));
        EXPECT_EQ(device.activeContext, nullptr);
    }
}

TEST_F(GLContextTest, AFailedActivationIsLogged)
{
    test::ConsoleLineCapture console;
    // A made-up handle value that did not come from SDL, so that activation fails.
    GLContext broken(window, reinterpret_cast<SdlGLContext>(uintptr_t(0x10)));
    // SDL refuses a context it does not know.
    if (broken.Activate())
        GTEST_SKIP() << "the driver accepted an unknown context";
    ASSERT_FALSE(console.Lines().empty());
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(console.Lines().back().rfind("GLContext: failed to activate ", 0), 0u);
}

TEST_F(GLContextTest, PresentSwapsAndRunsTheDevicesAfterPresentStep)
{
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    test::RecordingGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    SetActiveGraphicsContext(master);
    PresentCurrentContext();
    EXPECT_EQ(device.Count("AfterPresent"), 1);
}

TEST_F(GLContextTest, NewContextsClearTheCurrentFramebufferThroughTheDevice)
{
    // Made before the context so that it records the calls the creation makes.
    test::RecordingGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    GLContext* record = CreateContextForWindow(window);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(device.Count("Finish"), 1);
    EXPECT_EQ(device.Count("Clear 7 0 0 0 1"), 1);
    GLContext* handle = record;
    DestroyGraphicsContext(&handle);
}

TEST_F(GLContextTest, SwapIntervalIsCappedByTheDevice)
{
    GLContext* master = GetMasterGraphicsContext();
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(master->Activate());
    test::RecordingGfxDevice device(GfxDeviceRenderer::OpenGLCore);
    // Swap control is probed by a round trip, since a driver may accept an interval and not apply
    // it.
    if (!SetGLSwapInterval(0) || !SetGLSwapInterval(1) || GetGLSwapInterval() != 1)
        GTEST_SKIP() << "the driver has no swap control";
    // Starting from 0 shows that the 1 read below comes from the capped request: 4 against a
    // maximum of 1 gives 1.
    SetGLSwapInterval(0);
    GraphicsCapabilitiesInstance().maxVSyncCount = 1;
    SetContextSwapInterval(master, 4);
    EXPECT_EQ(GetGLSwapInterval(), 1);
    // A null context changes nothing, so the interval stays at 1 although 0 is asked for.
    SetContextSwapInterval(nullptr, 0);
    EXPECT_EQ(GetGLSwapInterval(), 1);
}

// Mesa reads its version override when the driver starts: these run in a process of their own.
class GLContextStepDownTest : public testing::Test
{
protected:
    // The child runs the binary anew, and this fixture does not derive from GLTest, so it starts
    // no context before the override is set.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs in the child and never returns. An expected level of 0 means that no context may be made.
// Exit code 0 is success, 2 a missing window, 3 a wrong outcome where no context was expected, and
// 4 a wrong outcome where one was.
void CreateUnderOverride(const char* version, int expectedLevel)
{
    // Set before the window and context exist, so that the driver finds it when it starts. The
    // last argument replaces a value inherited from the environment.
    setenv("MESA_GL_VERSION_OVERRIDE", version, 1);
    SDL_Window* window = CreateOffscreenWindow(32, 32);
    if (window == nullptr)
        std::_Exit(2);
    test::ConsoleLineCapture console;
    // No level counts as a request for core 4.5, so the search starts at the top.
    SetGLContextVersion(kGLContextLevelNone);
    SdlGLContext context = CreateGLContextForWindow(window);
    const GLContextLevel level = GetGLContextLevel();
    bool failedLine = false;
    for (const std::string& line : console.Lines())
        failedLine = failedLine || line == "Unable to find a supported OpenGL core profile\n";
    // When every try fails, the request is left at core 3.2, the lowest core level.
    if (expectedLevel == 0)
        std::_Exit(context == nullptr && failedLine && level == kGLContextLevelCore32 ? 0 : 3);
    std::_Exit(context != nullptr && !failedLine && level == expectedLevel ? 0 : 4);
}

TEST_F(GLContextStepDownTest, RequestsStepDownToTheDriversNewestCoreVersion)
{
    // The request starts at 4.5 and has to end at 3.3, with a context and without the failure
    // line.
    EXPECT_EXIT(CreateUnderOverride("3.3", kGLContextLevelCore33), testing::ExitedWithCode(0), "");
}

TEST_F(GLContextStepDownTest, NoCoreProfileStopsAfterThreeTwoWithOneLine)
{
    // 3.1 lies below the lowest core level, so the result must be a null context, the failure line
    // and a request left at 3.2.
    EXPECT_EXIT(CreateUnderOverride("3.1", 0), testing::ExitedWithCode(0), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
