#pragma once
// The input layer's start-up (see Foundation/Startup/LayerUsers.h): the scene content,
// whose Core class registration takes the input manager through its class registration entry.
// The input event queue and the named joystick registry come up with the start-up entries.
// Its clean-up releases the scene content.
//
// Main thread only.

namespace morix
{
void InitializeUserInputLayer(int argc, const char* const* argv);
void CleanupUserInputLayer();
} // namespace morix
