#pragma once
// The web-request module's registration: its three module callbacks (no bindings yet; the
// initialisation starts the web request system, the clean-up aborts what is in flight, runs
// the queued requests and stops the worker).
// Main thread, from the player's module list.

namespace morix
{
void RegisterMorixWebRequestModule();
} // namespace morix
