#pragma once
// The platform layer's start-up (see Foundation/Startup/LayerUsers.h): the input
// layer, the settings and the graphics device layer, then the window layer's records in the layers below (the window
// layer's joystick names for the input layer; the cursor manager and the graphics device for
// the player settings, through PlayerDisplayServices). SDL itself is started by StartWindowLayer
// when the process wants a window. Its clean-up removes the records and releases the layers below.
//
// Main thread only.

namespace morix
{
void InitializePlatformLayer(int argc, const char* const* argv);
void CleanupPlatformLayer();
} // namespace morix
