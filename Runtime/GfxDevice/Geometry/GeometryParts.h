#pragma once
// The geometry code's record of the parts a device owns (GfxDeviceParts.h), installed by the
// device layer's start-up and removed by its clean-up.
//
// Threads: main thread.

namespace morix
{
void InstallGfxDeviceGeometryParts();
// Removes the record only while it is the installed one.
void RemoveGfxDeviceGeometryParts();
} // namespace morix
