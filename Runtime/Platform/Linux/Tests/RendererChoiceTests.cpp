#include "Runtime/Platform/Linux/RendererChoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Platform/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowGlue.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool HasLine(test::ConsoleLineCapture& console, const std::string& line)
{
    for (const std::string& written : console.Lines())
    {
        if (written == line)
            return true;
    }
    return false;
}

// The choice runs in a process of its own (it makes windows and ends with the entry's exit
// code: 1 when nothing works).
class RendererChoiceTest : public testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Stand-ins for the back ends' window glue: each logs that it was asked for its kind and
// answers as the test says, a refusal with a line saying why.
bool s_Accepts = true;
bool AnswerAsTold(GfxDeviceRenderer kind, GLContextLevel, SDL_Window*, String* reasons)
{
    LogPrintf("probe %d\n", RendererNumber(kind));
    if (!s_Accepts)
        SayWhyNot(reasons, FormatString("kind %d refuses the window\n", RendererNumber(kind)));
    return s_Accepts;
}
// A kind that takes any window and says nothing.
constexpr WindowGlue kTakesAnyWindow = {};
constexpr WindowGlue kAnswersAsTold = [] {
    WindowGlue glue;
    glue.TryPrepareForWindow = &AnswerAsTold;
    return glue;
}();

// The Vulkan kind's glue answers as told (null: no Vulkan back end); OpenGL core takes any window.
void UseGlues(bool vulkanAccepts, const WindowGlue* vulkan = &kAnswersAsTold)
{
    s_Accepts = vulkanAccepts;
    RegisterWindowGlue(GfxDeviceRenderer::Vulkan, vulkan);
    RegisterWindowGlue(GfxDeviceRenderer::OpenGLCore, &kTakesAnyWindow);
}

// Which window the choice is for: none (batch mode), or one of SDL's offscreen driver.
enum class ChoiceWindow
{
    kNone,
    kOffscreen,
};

// Runs the entry's choice over the list and ends the process as the entry does: 0 with the
// expected renderer and lines, 1 when nothing works, 3 otherwise.
[[noreturn]] void RunChoice(std::initializer_list<int32_t> renderers, int forced, int expected, std::initializer_list<const char*> lines,
                            ChoiceWindow kind = ChoiceWindow::kOffscreen)
{
    dynamic_array<int32_t> list;
    for (int32_t renderer : renderers)
        list.push_back(renderer);
    SDL_Window* window = kind == ChoiceWindow::kOffscreen ? CreateOffscreenWindow(32, 32) : nullptr;
    SetMainWindow(window);
    test::ConsoleLineCapture console;
    test::LogCapture log;
    GfxDeviceRenderer chosen = GfxDeviceRenderer::None;
    String failure;
    const bool ok = ChooseStartupRenderer(&list, static_cast<GfxDeviceRenderer>(forced), kGLContextLevelNone, window, chosen, &failure);
    bool linesFound = true;
    for (const char* line : lines)
        linesFound = linesFound && (HasLine(console, line) || log.Contains(line));
    if (!linesFound)
        std::_Exit(3);
    if (!ok)
        std::_Exit(1);
    std::_Exit(RendererNumber(chosen) == expected ? 0 : 3);
}

TEST_F(RendererChoiceTest, VulkanFirstWhenItsGlueAnswersYes)
{
    EXPECT_EXIT(
        {
            UseGlues(true);
            RunChoice({21, 17}, -1, 21, {"probe 21\n"}, ChoiceWindow::kNone);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RendererChoiceTest, WithoutAVulkanDeviceOpenGLCoreIsUsed)
{
    EXPECT_EXIT(
        {
            UseGlues(false);
            RunChoice({21, 17}, -1, 17, {"probe 21\n", "kind 21 refuses the window\n"});
        },
        testing::ExitedWithCode(0), "");
}

// A game that lists OpenGL core before Vulkan (the sample game's list) starts on OpenGL core
// without options, even where a Vulkan device exists; "-force-vulkan" takes Vulkan.
TEST_F(RendererChoiceTest, AListWithOpenGLCoreFirstTakesItUnlessVulkanIsForced)
{
    EXPECT_EXIT(
        {
            UseGlues(true);
            RunChoice({17, 21}, -1, 17, {});
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            UseGlues(true);
            RunChoice({17, 21}, 21, 21, {"probe 21\n"}, ChoiceWindow::kNone);
        },
        testing::ExitedWithCode(0), "");
}

// No Vulkan back end in the process: no glue to ask, the kind is passed over as unknown.
TEST_F(RendererChoiceTest, WithoutAVulkanBackEndTheKindIsNotOffered)
{
    EXPECT_EXIT(
        {
            UseGlues(true, nullptr);
            RunChoice({21, 17}, -1, 17, {"Unknown renderer 21"});
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RendererChoiceTest, AListOfUnknownRenderersEndsThePlayer)
{
    EXPECT_EXIT(RunChoice({11}, -1, -1, {"Unknown renderer 11", "No supported renderers found, exiting"}), testing::ExitedWithCode(1), "");
}

// Forced, a refusing kind ends the player without trying the list; the failure the entry
// prints holds the glue's reason, then the error.
TEST_F(RendererChoiceTest, AForcedRendererThatDoesNotWorkEndsThePlayerWithoutTheList)
{
    EXPECT_EXIT(
        {
            UseGlues(false);
            RunChoice({17}, 21, -1, {"probe 21\n", "kind 21 refuses the window\n", "Forced renderer 21 is not supported, exiting"});
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            UseGlues(false);
            dynamic_array<int32_t> list;
            list.push_back(17);
            GfxDeviceRenderer chosen = GfxDeviceRenderer::None;
            String failure;
            ChooseStartupRenderer(&list, GfxDeviceRenderer::Vulkan, kGLContextLevelNone, nullptr, chosen, &failure);
            std::_Exit(std::string(failure.c_str()) == "kind 21 refuses the window\nForced renderer 21 is not supported, exiting\n" ? 0
                                                                                                                                    : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RendererChoice, NullAndUnknownRenderers)
{
    EXPECT_TRUE(TryCreateRendererContext(GfxDeviceRenderer::Null, kGLContextLevelNone, nullptr));
    test::LogCapture log;
    EXPECT_FALSE(TryCreateRendererContext(GfxDeviceRenderer::OpenGLES20, kGLContextLevelNone, nullptr));
    EXPECT_TRUE(log.Contains("Unknown renderer 8"));
    GfxDeviceRenderer chosen = GfxDeviceRenderer::Null;
    EXPECT_TRUE(ChooseStartupRenderer(nullptr, GfxDeviceRenderer::None, kGLContextLevelNone, nullptr, chosen));
    EXPECT_EQ(RendererNumber(chosen), -1);
}

// The command line is the test program's; these swap in their own for a moment.
class CommandLineTest : public testing::Test
{
protected:
    void TearDown() override
    {
        SetupCommandLine(savedArgc, savedArgv);
        PlayerPrefs::DeleteAll();
    }
    void Use(std::initializer_list<const char*> arguments)
    {
        m_Arguments.assign(arguments);
        SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }

    int savedArgc = GetArgc();
    const char* const* savedArgv = GetArgv();

private:
    std::vector<const char*> m_Arguments;
};

TEST_F(CommandLineTest, AutomationWebIsStoredAsAPreference)
{
    Use({"player"});
    ApplyAutomationWebOption();
    EXPECT_FALSE(PlayerPrefs::HasKey(String("automation.fake-web-address")));
    Use({"player", "-automation-web", "http://localhost:8080/"});
    ApplyAutomationWebOption();
    EXPECT_STREQ(PlayerPrefs::GetString(String("automation.fake-web-address")).c_str(), "http://localhost:8080/");
}

TEST_F(CommandLineTest, GraphicsOptionsForceTheRendererAndTheOpenGLLevel)
{
    struct Case
    {
        std::vector<const char*> options;
        int renderer;
        int level;
    };
    const Case cases[] = {
        {{}, -1, 0},
        {{"-force-glcore32"}, 17, 5},
        {{"-force-glcore33"}, 17, 6},
        {{"-force-glcore40"}, 17, 7},
        {{"-force-glcore41"}, 17, 8},
        {{"-force-glcore42"}, 17, 9},
        {{"-force-glcore43"}, 17, 10},
        {{"-force-glcore44"}, 17, 11},
        {{"-force-glcore45"}, 17, 12},
        {{"-force-glcore"}, 17, 12},
        {{"-force-opengl"}, 17, 12},
        {{"-force-glcore45", "-force-glcore41"}, 17, 8},
        {{"-force-vulkan"}, 21, 0},
        {{"-force-glcore", "-force-vulkan"}, 21, 12},
    };
    for (const Case& c : cases)
    {
        std::vector<const char*> arguments = {"player"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SetupCommandLine(static_cast<int>(arguments.size()), arguments.data());
        ParseGfxDeviceOptions();
        EXPECT_EQ(RendererNumber(GetForcedGfxRenderer()), c.renderer) << arguments.size();
        EXPECT_EQ(GetForcedContextLevel(), c.level) << arguments.size();
        SetupCommandLine(savedArgc, savedArgv);
    }
    SetupCommandLine(savedArgc, savedArgv);
    ParseGfxDeviceOptions();
}

TEST_F(CommandLineTest, ThreadingOptions)
{
    const std::pair<std::vector<const char*>, GfxThreadingRequest> cases[] = {
        {{}, kGfxThreadingRequestAutomatic},
        {{"-force-gfx-direct"}, kGfxThreadingRequestDirect},
        {{"-force-gfx-st"}, kGfxThreadingRequestNonThreadedClient},
        {{"-force-gfx-mt"}, kGfxThreadingRequestThreaded},
        {{"-force-gfx-direct", "-force-gfx-jobs", "legacy"}, kGfxThreadingRequestLegacyJobs},
        {{"-force-gfx-jobs", "native"}, kGfxThreadingRequestNativeJobs},
        {{"-force-gfx-jobs", "off"}, kGfxThreadingRequestThreaded},
        {{"-force-gfx-jobs"}, kGfxThreadingRequestJobsFromSettings},
    };
    for (const auto& [options, request] : cases)
    {
        std::vector<const char*> arguments = {"player"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        SetupCommandLine(static_cast<int>(arguments.size()), arguments.data());
        ParseGfxDeviceOptions();
        EXPECT_EQ(GetGfxThreadingRequest(), request) << arguments.size();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
