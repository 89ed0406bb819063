#pragma once
// The web-request module's registration: its three module callbacks (no bindings and no
// initialisation of its own yet; the clean-up runs the queued requests and stops the worker).
// Main thread, from the player's module list.

namespace morix
{
void RegisterMorixWebRequestModule();
} // namespace morix
