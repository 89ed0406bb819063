/*
 * Checks the functions through which the window layer reaches the OpenGL back end: which renderers
 * they serve, how the master context is made for a window, and how it follows a new main window or
 * a size change. Each test gets a small hidden window, and most go through
 * TryCreateRendererContext, which makes the master context that the later calls act on. The last
 * test covers the separate window and context of an extra display.
 */
#include "Runtime/GfxBackends/opengles/Device/GLWindowGlue.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxBackends/opengles/Device/GLContext.h"
#include "Runtime/GfxBackends/opengles/Device/GLDisplayOutput.h"
#include "Runtime/GfxBackends/opengles/Device/GLWindowContexts.h"
#include "Runtime/Platform/Linux/RendererChoice.h"
#include "Runtime/Platform/Linux/WindowGlue.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool HasLine(test::ConsoleLineCapture& console, const std::string& line)
{
    // Whole entries are compared, newlines included; one entry may span several lines of text, as
    // the refusal message below does.
    for (const std::string& written : console.Lines())
    {
        if (written == line)
            return true;
    }
    return false;
}

// The window layer's questions on the OpenGL core kind, with the back end's layer started; the
// program's own context is current again afterwards.
class GLWindowGlueTest : public test::GLTest
{
protected:
    void SetUp() override
    {
        test::GLTest::SetUp();
        if (HasFatalFailure())
            return;
        // Saved while the program's context is still current, so that TearDown can bring it back.
        m_FixtureWindow = GetCurrentGLWindow();
        m_FixtureContext = GetCurrentGLContext();
        window = CreateOffscreenWindow(32, 32);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // Contexts are released and destroyed before the window they refer to. The destroy call
        // also has to cope with a test that has already destroyed the master itself.
        MakeGLContextCurrent(nullptr, nullptr);
        DestroyMasterContext();
        SetActiveGraphicsContext(nullptr);
        if (window != nullptr)
            DestroyWindow(window);
        MakeGLContextCurrent(m_FixtureWindow, m_FixtureContext);
        // Tests here ask for other levels, such as 3.2 and 4.1, so the shared request goes back to
        // 4.5 for those that follow.
        SetGLContextVersion(kGLContextLevelCore45);
        test::GLTest::TearDown();
    }
    // A version override of the program below 4.5 caps what a core context may be.
    bool CoreCappedBelowFourFive() const { return !Level().es && Level().major * 10 + Level().minor < 45; }

    SDL_Window* window = nullptr;

private:
    SDL_Window* m_FixtureWindow = nullptr;
    SdlGLContext m_FixtureContext = nullptr;
};

TEST_F(GLWindowGlueTest, TheLayerServesOpenGLCoreOnly)
{
    // Pointers are compared, so the lookup must return the very same object, and null for the two
    // ES renderers.
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::OpenGLCore), &GetGLWindowGlue());
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::OpenGLES20), nullptr);
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::OpenGLES3x), nullptr);
    EXPECT_TRUE(GetGLWindowGlue().downscalesFullscreen);
    EXPECT_FALSE(GetGLWindowGlue().drawsNowhere);
}

TEST_F(GLWindowGlueTest, OpenGLCoreMakesTheMasterContextAtTheNewestLevelByDefault)
{
    if (CoreCappedBelowFourFive())
        GTEST_SKIP() << "the program's version override caps core contexts";
    ASSERT_TRUE(TryCreateRendererContext(GfxDeviceRenderer::OpenGLCore, kGLContextLevelNone, window));
    ASSERT_TRUE(HasMasterContext());
    EXPECT_EQ(GetMasterGraphicsContext()->GetWindow(), window);
    EXPECT_EQ(GetCreatedContextLevel(), kGLContextLevelCore45);
    // The first master has to go so that the level read after the next call belongs to a new
    // context, made at 4.1 instead of the default 4.5.
    DestroyMasterContext();
    MakeGLContextCurrent(nullptr, nullptr);

    ASSERT_TRUE(TryCreateRendererContext(GfxDeviceRenderer::OpenGLCore, kGLContextLevelCore41, window));
    EXPECT_EQ(GetCreatedContextLevel(), kGLContextLevelCore41);
}

TEST_F(GLWindowGlueTest, WithoutAWindowOpenGLCoreIsRefusedWithItsMessage)
{
    test::ConsoleLineCapture console;
    String reasons;
    EXPECT_FALSE(TryCreateRendererContext(GfxDeviceRenderer::OpenGLCore, kGLContextLevelNone, nullptr, &reasons));
    // The same text must reach both the console, as a single entry, and the caller's `reasons`
    // string.
    const char* line = "Failed to create valid graphics context: please ensure you meet the minimum requirements\nE.g. OpenGL "
                       "core profile 3.2 or later for OpenGL Core renderer\n";
    EXPECT_TRUE(HasLine(console, line));
    EXPECT_STREQ(reasons.c_str(), line);
}

// The master context made for a window follows the main window the screen manager makes.
TEST_F(GLWindowGlueTest, TheMasterContextAdoptsTheMainWindow)
{
    SDL_Window* other = CreateOffscreenWindow(16, 16);
    ASSERT_NE(other, nullptr);
    // Without a master there is nothing to move to the window, and the call must not make one.
    GetGLWindowGlue().AdoptMainWindow(other);
    EXPECT_FALSE(HasMasterContext());
    ASSERT_TRUE(TryCreateRendererContext(GfxDeviceRenderer::OpenGLCore, kGLContextLevelCore32, window));
    GetGLWindowGlue().AdoptMainWindow(other);
    EXPECT_EQ(GetMasterGraphicsContext()->GetWindow(), other);
    // The master now refers to `other`, which TearDown does not know about, so the context is
    // destroyed here before that window.
    DestroyMasterContext();
    DestroyWindow(other);
}

// After a size change the active context is current again on its window.
TEST_F(GLWindowGlueTest, AnAppliedSizeMakesTheActiveContextCurrent)
{
    ASSERT_TRUE(TryCreateRendererContext(GfxDeviceRenderer::OpenGLCore, kGLContextLevelCore32, window));
    GLContext* master = GetMasterGraphicsContext();
    SetActiveGraphicsContext(master);
    // Nothing is current now, so the context found current below can only have been set by
    // ApplyScreenSize.
    MakeGLContextCurrent(nullptr, nullptr);
    WindowGlueScreenSize size;
    size.window = window;
    GetGLWindowGlue().ApplyScreenSize(size);
    EXPECT_EQ(GetCurrentGLContext(), master->GetContext());
    EXPECT_EQ(GetActiveGraphicsContext(), master);
}

TEST_F(GLWindowGlueTest, AnExtraDisplaysOutputGetsAWindowAndAContext)
{
    DisplayRecord record = {};
    record.renderingWidth = 200;
    record.renderingHeight = 100;
    GLDisplayOutput output;
    ASSERT_TRUE(output.Open(record, 0));
    EXPECT_NE(output.window, nullptr);
    EXPECT_NE(output.context, nullptr);
    EXPECT_EQ(output.width, 200);
    // Opening an output that is already open succeeds, and it can still present afterwards.
    EXPECT_TRUE(output.Open(record, 0));
    EXPECT_TRUE(output.Present());
    // Close drops the context but leaves the window to the caller. The window is destroyed through
    // the member before Clear sets that member to null, and presenting a cleared output then
    // fails.
    output.Close();
    EXPECT_EQ(output.context, nullptr);
    DestroyWindow(output.window);
    output.Clear();
    EXPECT_EQ(output.window, nullptr);
    EXPECT_FALSE(output.Present());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
