/*
 * Decides at start-up which renderer the process runs on. ChooseStartupRenderer tries either the
 * forced kind alone or the build's list in order, and passes each candidate to
 * TryCreateRendererContext, which leaves the verdict to the window glue of that kind. Reasons for
 * refusals gather in one string across the attempts and reach the caller only when the whole
 * choice fails. ApplyAutomationWebOption is separate and only copies a command-line value into the
 * preferences.
 */
#include "Runtime/Platform/Linux/RendererChoice.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Platform/Linux/WindowGlue.h"

namespace morix
{
bool TryCreateRendererContext(GfxDeviceRenderer renderer, GLContextLevel level, SDL_Window* window, String* reasons)
{
    // The kind's back end answers through its window glue; without one the kind is unknown here.
    const WindowGlue* glue = GetWindowGlue(renderer);
    if (glue == nullptr)
    {
        MORIX_LOG_ERROR("Unknown renderer %d", RendererNumber(renderer));
        if (reasons != nullptr)
            reasons->AppendCString(FormatString("Unknown renderer %d\n", RendererNumber(renderer)).c_str());
        return false;
    }
    // Glue without a TryPrepareForWindow has nothing to prepare, so its kind is accepted as it is.
    return glue->TryPrepareForWindow == nullptr || glue->TryPrepareForWindow(renderer, level, window, reasons);
}

bool ChooseStartupRenderer(const dynamic_array<int32_t>* graphicsAPIs, GfxDeviceRenderer forcedRenderer, GLContextLevel level,
                           SDL_Window* window, GfxDeviceRenderer& chosen, String* failure)
{
    // Cleared first, so a failed choice or a null list leaves None and not the caller's old value.
    chosen = GfxDeviceRenderer::None;
    String reasons;
    // A forced kind never falls back to the build's list: its refusal ends the choice.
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
    // Only a null list counts as success with nothing chosen. An empty list skips the loop and
    // ends in the failure below.
    if (graphicsAPIs == nullptr)
        return true;
    // The stored list holds the kinds' numbers.
    for (const int32_t number : *graphicsAPIs)
    {
        // The number is not checked here; one that no glue answers for is refused by
        // TryCreateRendererContext and the loop goes on.
        const GfxDeviceRenderer renderer = static_cast<GfxDeviceRenderer>(number);
        if (TryCreateRendererContext(renderer, level, window, &reasons))
        {
            chosen = renderer;
            return true;
        }
    }
    MORIX_LOG_ERROR("No supported renderers found, exiting");
    // With two refused entries the text holds the reasons of the first, then of the second, then
    // this closing line.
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
