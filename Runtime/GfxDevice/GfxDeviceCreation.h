#pragma once
// The graphics device's creation at start-up and its destruction at shutdown. The threading
// mode follows the request of the command line (ParseGfxDeviceOptions): automatic means a
// forwarding client without a human at the controls, the graphics-jobs modes when the player
// settings ask for them, else the threaded client on a machine of two or more processors. The
// device kind is the forced one ("Forcing GfxDevice: %s\n"), else the first of the build
// settings' graphics APIs that can be made, else OpenGL core.
//
// Of the back ends this build makes the null device (kind 4), used directly on the main
// thread (modes 0 and 4). The OpenGL and Vulkan devices and the client device of modes 1 to 3
// are not part of it yet: asking for them makes no device, and the engine's initialisation
// fails.
//
// Main thread, during start-up and shutdown.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace morix
{
// The kind's name ("Null", "OpenGL Core", "Vulkan" ...), empty for kinds without one,
// "Unknown device type" above 23.
const char* GetDeviceKindName(GfxDeviceRenderer kind);
// Mode 4 becomes 3 for a kind without native graphics jobs; any mode becomes 0 for a kind
// that may not run behind a client.
GfxThreadingMode ThreadingModeForKind(GfxThreadingMode mode, GfxDeviceRenderer kind);
// The mode the request resolves to (the automatic and settings-driven requests included).
GfxThreadingMode ResolveGfxThreadingMode(GfxThreadingRequest request);

// The factory: the device of the kind, or null. Records the calling thread as the owner of
// the back-end device first.
GfxDevice* CreateGfxDevice(GfxDeviceRenderer kind);
// Resolves the mode, makes the device and binds it as the main device (and, in mode 0, the
// back-end device of this thread); null when no candidate could be made.
GfxDevice* CreateMainGfxDevice();
// Unbinds and destroys the main device; nothing without one.
void DestroyMainGfxDevice();
} // namespace morix
