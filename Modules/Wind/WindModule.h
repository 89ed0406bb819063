#pragma once
// The "Wind" module's registration: its class (WindZone, registered from its class entry under
// the module name "Wind") and three module callbacks: the twelve "MorixEngine.WindZone" internal
// calls with the other modules' bindings, and an initialise and a shutdown that have nothing to
// do. Main thread, from the player's module list.

namespace morix
{
void RegisterWindModule();
} // namespace morix
