#pragma once
// The "Grid" module: Grid and GridLayout, and the hook that registers their internal calls.
//
// The classes register through the module's one class-list entry (RegisterGridClasses: Grid,
// then GridLayout, both under the module "Grid"). The player's module list calls
// RegisterGridModule, which adds three hooks to the module lists: an initialisation and a
// clean-up that have nothing to do (the classes keep no module-wide state), and the bindings
// registration, run after every binding registrar.
//
// Threads: main thread, during start-up.

namespace morix
{
void RegisterGridModule();
void RegisterGridClasses();
} // namespace morix
