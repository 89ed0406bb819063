#include "Player/PlayerEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/Startup/CommandLine.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// In a process of its own: the engine's graphics initialisation makes the global shader state
// and the engine's shutdown destroys it. The child's exit code names the first step that
// went wrong.
void RunGraphicsInitialisationAndShutdown()
{
    const char* arguments[] = {"player", "-force-gfx-direct"};
    SetupCommandLine(2, arguments);
    ParseGfxDeviceOptions();
    SetForcedGfxRenderer(GfxDeviceRenderer::Null);
    engine::InstallPlayerEngine();
    if (GetGlobalShaderPassContext() != nullptr)
        std::_Exit(2);
    if (!engine::InitializeEngineGraphics(true))
        std::_Exit(3);
    const ShaderPassContext* global = GetGlobalShaderPassContext();
    if (global == nullptr)
        std::_Exit(4);
    if (global->stateFlag != 1 || global->properties.GetLabel() != kMemShader || global->properties.GetEntryCount() != 0)
        std::_Exit(5);
    engine::ShutdownEngine();
    if (GetGlobalShaderPassContext() != nullptr)
        std::_Exit(6);
    std::_Exit(0);
}

TEST(PlayerEngine, TheGlobalShaderStateLivesFromGraphicsInitialisationToShutdown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunGraphicsInitialisationAndShutdown(), testing::ExitedWithCode(0), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
