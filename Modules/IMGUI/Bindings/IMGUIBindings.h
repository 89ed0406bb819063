#pragma once
// The module's binding registrars, in their fixed order: run by the module's registration as its
// bindings step.
//
// Threads: main thread only, during start-up.

namespace morix
{
void RegisterIMGUIBindings();
} // namespace morix
