#pragma once
// The kind of the device that rendering runs on: the back-end device (the real device behind a
// threaded client), else the main device; None while there is neither. Code between the device
// layer and the window layer reads it here (a shader's read picks the program blob of this
// device's platform). The device slots (SetMainGfxDevice, SetBackendGfxDevice) keep it up to
// date each time they change; nothing else writes it.
//
// Threads: any thread reads; the slots write it during start-up, shutdown and the render
// thread's hand-over.

#include "Runtime/GfxDevice/GfxDeviceRenderer.h"

namespace morix
{
GfxDeviceRenderer GetBackendGfxDeviceRenderer();
void SetBackendGfxDeviceRenderer(GfxDeviceRenderer renderer);
} // namespace morix
