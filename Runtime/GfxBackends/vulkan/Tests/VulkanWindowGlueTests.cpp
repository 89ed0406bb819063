#include "Runtime/GfxBackends/vulkan/VulkanWindowGlue.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowGlue.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool s_ProbeAnswer = true;
bool ProbeAsTold(GfxDeviceRenderer kind)
{
    LogPrintf("probe %d\n", RendererNumber(kind));
    return s_ProbeAnswer;
}

TEST(VulkanWindowGlue, TheLayerFillsTheVulkanSlot)
{
    EXPECT_EQ(GetWindowGlue(GfxDeviceRenderer::Vulkan), &GetVulkanWindowGlue());
    EXPECT_FALSE(GetVulkanWindowGlue().downscalesFullscreen);
    EXPECT_FALSE(GetVulkanWindowGlue().drawsNowhere);
}

// Without a window (batch mode) the probe alone answers; no probe, no Vulkan.
TEST(VulkanWindowGlue, WithoutAWindowTheProbeDecides)
{
    const GfxDeviceProbe saved = GetGfxDeviceProbe(GfxDeviceRenderer::Vulkan);
    for (bool answer : {true, false})
    {
        s_ProbeAnswer = answer;
        RegisterGfxDeviceProbe(GfxDeviceRenderer::Vulkan, &ProbeAsTold);
        EXPECT_EQ(GetVulkanWindowGlue().TryPrepareForWindow(GfxDeviceRenderer::Vulkan, kGLContextLevelNone, nullptr, nullptr), answer);
    }
    RegisterGfxDeviceProbe(GfxDeviceRenderer::Vulkan, nullptr);
    EXPECT_FALSE(GetVulkanWindowGlue().TryPrepareForWindow(GfxDeviceRenderer::Vulkan, kGLContextLevelNone, nullptr, nullptr));
    RegisterGfxDeviceProbe(GfxDeviceRenderer::Vulkan, saved);
}

// A window of SDL's offscreen driver has no surface Vulkan can present to: refused with the line
// that says what works (a process of its own, on that driver).
TEST(VulkanWindowGlue, AWindowItCannotPresentToIsRefusedWithTheWayOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            if (!InitializeSdl(SDL_INIT_VIDEO))
                std::_Exit(2);
            SDL_Window* window = CreateOffscreenWindow(32, 32);
            if (window == nullptr)
                std::_Exit(2);
            s_ProbeAnswer = true;
            RegisterGfxDeviceProbe(GfxDeviceRenderer::Vulkan, &ProbeAsTold);
            String reasons;
            const bool accepted =
                GetVulkanWindowGlue().TryPrepareForWindow(GfxDeviceRenderer::Vulkan, kGLContextLevelNone, window, &reasons);
            const std::string expected =
                "Vulkan needs a window of an X server or a Wayland compositor, and SDL's video driver \"offscreen\" "
                "has none: run the player on a display (DISPLAY set, or under xvfb-run with SDL_VIDEODRIVER=x11) "
                "or draw through OpenGL (without -force-vulkan)\n";
            std::_Exit(!accepted && reasons.c_str() == expected ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// Every applied size resizes the main swap chain: the window's size, the screen's, the rate,
// full screen and the vertical-sync count.
TEST(VulkanWindowGlue, AnAppliedSizeResizesTheSwapChain)
{
    WindowGlueScreenSize size;
    size.windowWidth = 1920;
    size.windowHeight = 1080;
    size.screenWidth = 800;
    size.screenHeight = 600;
    size.refreshRate = 60;
    size.fullscreen = true;
    size.vSyncCount = 2;
    size.vSyncKnown = true;
    GetVulkanWindowGlue().ApplyScreenSize(size);
    test::RecordingGfxDevice device(GfxDeviceRenderer::Vulkan);
    GetVulkanWindowGlue().ApplyScreenSize(size);
    EXPECT_EQ(device.Count("SwapChain 1920x1080 screen 800x600 60 Hz full vsync 2"), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
