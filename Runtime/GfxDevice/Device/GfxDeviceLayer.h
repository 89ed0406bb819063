#pragma once
// The graphics device layer's start-up (see Foundation/Startup/LayerUsers.h): the
// geometry parts every device is made with (GfxDeviceParts.h), the settings, whose scene
// content chooses the Core classes, then the profiler's layer, and the profiler's record of
// the device. Its clean-up releases them in reverse.
//
// Main thread only.

namespace morix
{
void InitializeGfxDeviceLayer(int argc, const char* const* argv);
void CleanupGfxDeviceLayer();
} // namespace morix
