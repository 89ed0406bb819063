#include "Runtime/Platform/Linux/RendererChoice.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Platform/Linux/GLContext.h"
#include "Runtime/Platform/Linux/WindowContexts.h"

namespace morix
{
bool TryCreateRendererContext(GfxDeviceRenderer renderer, GLContextLevel level, SDL_Window* window)
{
    switch (renderer)
    {
        case GfxDeviceRenderer::OpenGLCore:
        {
            CreateMasterContextForWindow(window, level == kGLContextLevelNone ? kGLContextLevelCore45 : level);
            const bool created = HasMasterContext();
            if (!created)
                LogPrintf("Failed to create valid graphics context: please ensure you meet the minimum requirements\nE.g. OpenGL core "
                          "profile 3.2 or later for OpenGL Core renderer\n");
            return created;
        }
        case GfxDeviceRenderer::Vulkan:
        {
            // The Vulkan back end probes its loader and devices; without it the kind is not offered.
            const GfxDeviceProbe probe = GetGfxDeviceProbe(renderer);
            return probe != nullptr && probe(renderer);
        }
        case GfxDeviceRenderer::Null: return true;
        default: MORIX_LOG_ERROR("Unknown renderer %d", RendererNumber(renderer)); return false;
    }
}

bool ChooseStartupRenderer(const dynamic_array<int32_t>* graphicsAPIs, GfxDeviceRenderer forcedRenderer, GLContextLevel level,
                           SDL_Window* window, GfxDeviceRenderer& chosen)
{
    chosen = GfxDeviceRenderer::None;
    if (forcedRenderer != GfxDeviceRenderer::None)
    {
        if (!TryCreateRendererContext(forcedRenderer, level, window))
        {
            MORIX_LOG_ERROR("Forced renderer %d is not supported, exiting", RendererNumber(forcedRenderer));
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
        if (TryCreateRendererContext(renderer, level, window))
        {
            chosen = renderer;
            return true;
        }
    }
    MORIX_LOG_ERROR("No supported renderers found, exiting");
    return false;
}

void ApplyAutomationWebOption()
{
    if (HasCommandLineOption(command_line::kAutomationWeb))
        PlayerPrefs::SetString(String("automation.fake-web-address"), GetCommandLineOptionValue(command_line::kAutomationWeb));
}
} // namespace morix
