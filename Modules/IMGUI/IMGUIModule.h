#pragma once
// The immediate-mode GUI module ("IMGUI"): its one registration function, called from the
// player's module list. It registers the module's bindings, its initialisation (the module
// interface the scripting runtime reaches, the GUI manager with its frame step and repaint hook,
// the eight display states) and its clean-up.
//
// Threads: main thread only.

// The module's binding registrars, in their fixed order (RegisterIMGUIBindings).
#include "Modules/IMGUI/Bindings/IMGUIBindings.h"

namespace morix
{
struct IMGUIModuleInterface;

void RegisterIMGUIModule();
// The record the module installs while it runs.
const IMGUIModuleInterface& GetIMGUIModuleInterface();
// The module's start-up and clean-up as the callback lists run them.
void InitializeIMGUIModule();
void CleanupIMGUIModule();
} // namespace morix
