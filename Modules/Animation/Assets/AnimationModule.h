#pragma once
// The animation module's registration, run once from the player's module list: its binding
// registration into the bindings list, its initialisation and its clean-up into the module
// callback lists (RegisterModuleCallbacks). The module keeps no state yet.
//
// Main thread, during start-up.

namespace morix
{
void RegisterAnimationModule();
} // namespace morix
