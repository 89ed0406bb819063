#pragma once
// The "UI" module: the canvas components (CanvasRenderer 222, CanvasGroup 225 and Canvas 223),
// registered in that order through
// the module's one class-list entry, and the module's entry in the player's module list.
// The Canvas class initialisation makes the canvas manager and its clean-up destroys it; the
// module's initialisation writes UpdateRootCanvasRects into frame positions 23 and 78 (before
// and after the fixed-step loop) and its clean-up clears them.
//
// Threads: main thread only.

namespace morix
{
// The module's classes in their order.
void RegisterUIClasses();
// Adds the module's three callbacks (bindings, initialisation, clean-up) to the module lists.
void RegisterUIModule();
} // namespace morix
