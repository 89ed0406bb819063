#pragma once
// The transport's two entries in the player's module list. RegisterMNETModule adds the
// transport's scripting-binding registrar with an initialise and a clean-up that have nothing to
// do; RegisterMNETCallbacksModule adds three callbacks that have nothing to do to the
// initialise, binding and clean-up lists. The library's start, its frame position and its
// pause notice begin when a script starts it (Api/TransportLibrary.h), not here. Main thread,
// from the player's module list.

namespace morix
{
void RegisterMNETModule();
void RegisterMNETCallbacksModule();

// The internal calls of the transport's scripting classes (Bindings/TransportBindings.h).
void RegisterMNETBindings();
} // namespace morix
