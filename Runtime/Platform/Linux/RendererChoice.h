#pragma once
// The renderer choice at start-up: whether one renderer can run on this machine (preparing
// its context), the choice over the build's list of renderers, and the "automation-web"
// command-line option, stored for the game's scripts.
//
// Threads: main thread, during start-up.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

struct SDL_Window;

namespace morix
{
// Asks the window glue of the renderer's back end (WindowGlue.h), which prepares what it draws
// with: OpenGL core makes the master OpenGL context for the window at the level (none asks for
// core 4.5, the newest), logging "Failed to create valid graphics context: please ensure you meet
// the minimum requirements\nE.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n"
// when it cannot; Vulkan answers whether its probe finds a device and the window (when there is
// one) is one of the X server's or of a Wayland compositor, which Vulkan can present to, a
// window of SDL's offscreen driver refused with a line saying what works instead; the null
// device takes any. A number without window glue logs the error "Unknown renderer %d" and
// answers false. The lines that say why a renderer cannot run are also appended to reasons
// when given.
bool TryCreateRendererContext(GfxDeviceRenderer renderer, GLContextLevel level, SDL_Window* window, String* reasons = nullptr);

// The process entry's choice: a forced renderer (not None) alone, else the build's list of
// renderers (null without build settings: nothing is tried) in its order, the first that
// TryCreateRendererContext accepts, into chosen (None when nothing was tried). False, after the
// error "Forced renderer %d is not supported, exiting" or "No supported renderers found,
// exiting", when nothing works: the entry then ends the process with exit code 1. Failure, when
// given, then holds the lines that said why, the error last.
bool ChooseStartupRenderer(const dynamic_array<int32_t>* graphicsAPIs, GfxDeviceRenderer forcedRenderer, GLContextLevel level,
                           SDL_Window* window, GfxDeviceRenderer& chosen, String* failure = nullptr);

// The value of "automation-web", when given, as the preference "automation.fake-web-address".
void ApplyAutomationWebOption();
} // namespace morix
