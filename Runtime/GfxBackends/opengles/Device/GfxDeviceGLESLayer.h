#pragma once
// The OpenGL back end's start-up (see Foundation/Startup/LayerUsers.h): the window
// layer, whose windows the back end draws into, then its device creators and its window glue
// for OpenGL core (GLWindowGlue.h). Its clean-up releases them.
//
// Main thread only.

namespace morix
{
void InitializeGfxDeviceGLESLayer(int argc, const char* const* argv);
void CleanupGfxDeviceGLESLayer();
} // namespace morix
