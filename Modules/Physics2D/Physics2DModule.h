#pragma once
// The "Physics2D" module: RegisterPhysics2DModule (from the player's module list) adds the
// module's three callbacks: its scripting entries, the world object at engine initialisation
// (before the classes initialise, so that Physics2DSettings' class initialisation finds it to
// create the solver world in) and the world object's destruction at clean-up. The module's
// classes register with module name "Physics2D" in the order of Physics2DClasses.inc.
//
// Main thread, at start-up and shutdown.

namespace morix
{
void RegisterPhysics2DModule();
// The module's scripting entries; the classes' entries join as their scripting surface is built.
void RegisterPhysics2DModuleBindings();
// Every class of Physics2DClasses.inc, in order.
void RegisterPhysics2DClasses();
} // namespace morix
