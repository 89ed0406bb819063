#pragma once
// NullGfxDevice: the device of kind 4 ("Null"). It lets the player run without a GPU (the
// "nographics" option forces it; a build may list it): every call is accepted and nothing is
// drawn, while what callers read back stays consistent (frames, render surfaces, the sRGB
// switch, frame statistics), so render code runs its normal paths.
//
// CreateNullGfxDevice fills the graphics capabilities with the null device's values and logs
// them ("NullGfxDevice:\n", "    Version:  %s\n", "    Renderer: %s\n", "    Vendor:   %s\n").
//
// Threads: as any device; made and destroyed on the main thread.

#include "Runtime/GfxDevice/GfxDevice.h"

namespace morix
{
GfxDevice* CreateNullGfxDevice();
} // namespace morix
