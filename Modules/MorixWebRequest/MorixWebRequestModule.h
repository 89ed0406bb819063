#pragma once
// The web-request module's registration: its three module callbacks. The initialisation
// starts the web request system and puts the module's frame update in its frame position
// (directly before the background queue's main-thread callbacks); the bindings callback
// registers the request, upload-handler and download-handler internal calls; the clean-up
// clears the position, aborts what is in flight and stops the worker.
// Main thread, from the player's module list.

namespace morix
{
void RegisterMorixWebRequestModule();
// The frame update: the web request system's per-frame handler calls.
void UpdateMorixWebRequestModule();
} // namespace morix
