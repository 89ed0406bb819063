#include "Runtime/Platform/Linux/RendererChoice.h"

#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Platform/Linux/GLContext.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowContexts.h"

namespace morix
{
namespace
{
// The line goes to the log and, for the caller that asks, into the reasons.
void SayWhy(String* reasons, const String& line)
{
    LogPrintf("%s", line.c_str());
    if (reasons != nullptr)
        reasons->AppendCString(line.c_str());
}

// Vulkan presents only to a surface of the native window system: a window of SDL's offscreen
// or dummy driver has none, and a device made for it would draw nowhere. No window (batch mode)
// presents nothing and needs none.
bool CanVulkanPresentTo(SDL_Window* window, String* reasons)
{
    if (window == nullptr)
        return true;
    // The video driver tells: a window of another one has no system window to ask about.
    const char* driver = GetSdlVideoDriver();
    if (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0)
        return true;
    SayWhy(reasons, FormatString("Vulkan needs a window of an X server or a Wayland compositor, and SDL's video driver \"%s\" has none: "
                                 "run the player on a display (DISPLAY set, or under xvfb-run with SDL_VIDEODRIVER=x11) or draw through "
                                 "OpenGL (without -force-vulkan)\n",
                                 driver));
    return false;
}
} // namespace

bool TryCreateRendererContext(GfxDeviceRenderer renderer, GLContextLevel level, SDL_Window* window, String* reasons)
{
    switch (renderer)
    {
        case GfxDeviceRenderer::OpenGLCore:
        {
            CreateMasterContextForWindow(window, level == kGLContextLevelNone ? kGLContextLevelCore45 : level);
            const bool created = HasMasterContext();
            if (!created)
                SayWhy(reasons, String("Failed to create valid graphics context: please ensure you meet the minimum requirements\nE.g. "
                                       "OpenGL core profile 3.2 or later for OpenGL Core renderer\n"));
            return created;
        }
        case GfxDeviceRenderer::Vulkan:
        {
            // The Vulkan back end probes its loader and devices; without it the kind is not offered.
            const GfxDeviceProbe probe = GetGfxDeviceProbe(renderer);
            return probe != nullptr && probe(renderer) && CanVulkanPresentTo(window, reasons);
        }
        case GfxDeviceRenderer::Null: return true;
        default:
            MORIX_LOG_ERROR("Unknown renderer %d", RendererNumber(renderer));
            if (reasons != nullptr)
                reasons->AppendCString(FormatString("Unknown renderer %d\n", RendererNumber(renderer)).c_str());
            return false;
    }
}

bool ChooseStartupRenderer(const dynamic_array<int32_t>* graphicsAPIs, GfxDeviceRenderer forcedRenderer, GLContextLevel level,
                           SDL_Window* window, GfxDeviceRenderer& chosen, String* failure)
{
    chosen = GfxDeviceRenderer::None;
    String reasons;
    if (forcedRenderer != GfxDeviceRenderer::None)
    {
        if (!TryCreateRendererContext(forcedRenderer, level, window, &reasons))
        {
            MORIX_LOG_ERROR("Forced renderer %d is not supported, exiting", RendererNumber(forcedRenderer));
            if (failure != nullptr)
            {
                *failure = reasons;
                *failure += FormatString("Forced renderer %d is not supported, exiting\n", RendererNumber(forcedRenderer));
            }
            return false;
        }
        chosen = forcedRenderer;
        return true;
    }
    if (graphicsAPIs == nullptr)
        return true;
    // The stored list holds the kinds' numbers.
    for (const int32_t number : *graphicsAPIs)
    {
        const GfxDeviceRenderer renderer = static_cast<GfxDeviceRenderer>(number);
        if (TryCreateRendererContext(renderer, level, window, &reasons))
        {
            chosen = renderer;
            return true;
        }
    }
    MORIX_LOG_ERROR("No supported renderers found, exiting");
    if (failure != nullptr)
    {
        *failure = reasons;
        *failure += "No supported renderers found, exiting\n";
    }
    return false;
}

void ApplyAutomationWebOption()
{
    if (HasCommandLineOption(command_line::kAutomationWeb))
        PlayerPrefs::SetString(String("automation.fake-web-address"), GetCommandLineOptionValue(command_line::kAutomationWeb));
}
} // namespace morix
