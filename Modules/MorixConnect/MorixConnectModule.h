#pragma once
// The connect module's registration: its module callbacks (its initialisation makes the
// cloud session, its clean-up stops and destroys it; no bindings yet). Its class,
// MorixConnectSettings, registers with the classes. Main thread, from the player's module list.

namespace morix
{
void RegisterMorixConnectModule();
} // namespace morix
