#pragma once
// The OpenGL back end's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the window
// layer, whose GL contexts the back end draws into. Its clean-up releases it.
//
// Main thread only.

namespace morix
{
void InitializeGfxDeviceGLESLayer(int argc, const char* const* argv);
void CleanupGfxDeviceGLESLayer();
} // namespace morix
