#pragma once
// The graphics device's creation at start-up and its destruction at shutdown. The threading
// mode follows the request of the command line (ParseGfxDeviceOptions): automatic means a
// forwarding client without a human at the controls, the graphics-jobs modes when the player
// settings ask for them, else the threaded client on a machine of two or more processors. The
// device kind is the forced one ("Forcing GfxDevice: %s\n"), else the first of the build
// settings' graphics APIs that can be made, else OpenGL core.
//
// Back ends fill a creator slot by device kind when their library starts (the null device's
// is this layer's own); the factory asks the slot of the kind. The direct and native-jobs modes
// use the real device on the main thread; the non-threaded client mode puts a forwarding client
// in front of it. The threaded and legacy-jobs modes put a recording client in front of it and
// start the render thread ("MorixGfxDeviceWorker"), which owns the back end from then on, before
// creation returns. A kind that cannot take a client falls back to the direct mode.
//
// Once a device exists: the texture id map, the capability checks and listeners
// (GraphicsCapabilities::OnCapsReady, then EngineCallbacks::graphicsDeviceCreated), the GPU
// fence poll when the device has fences, the back buffer as the active target, and the
// device's frame step (OnGfxDeviceFrameBoundary) in the frame position the player's loop
// installs through GfxDeviceFrameHooks.
//
// Main thread, during start-up and shutdown.

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCreationParams.h"

namespace morix
{
// Makes the device of params.kind, or null when it cannot (the kind's driver, context or loader
// missing).
using GfxDeviceCreator = GfxDevice* (*)(const GfxDeviceCreationParams& params);
// The values a creator of the kind is handed, read now: the loaded player settings (none: depth
// kept, gamma colour space) and questions that reach the XR module installed when they are asked.
GfxDeviceCreationParams GetGfxDeviceCreationParams(GfxDeviceRenderer kind);
// A creator for kinds 0 to 23; null empties the slot. The null device's slot is always filled.
void RegisterGfxDeviceCreator(GfxDeviceRenderer kind, GfxDeviceCreator creator);
GfxDeviceCreator GetGfxDeviceCreator(GfxDeviceRenderer kind);
// Whether a kind can be offered on this machine, asked by the renderer choice before any device
// exists (the Vulkan back end probes its loader and devices). A back end fills the slot of a kind
// whose answer needs more than the window layer knows; null empties it.
using GfxDeviceProbe = bool (*)(GfxDeviceRenderer kind);
void RegisterGfxDeviceProbe(GfxDeviceRenderer kind, GfxDeviceProbe probe);
GfxDeviceProbe GetGfxDeviceProbe(GfxDeviceRenderer kind);

// What device creation asks of the player's loop, which sits above the device layer: the
// callback of the device's frame position, null to empty it.
struct GfxDeviceFrameHooks
{
    void (*SetFrameBoundaryCallback)(void (*callback)()) = nullptr;
};
void SetGfxDeviceFrameHooks(const GfxDeviceFrameHooks* hooks);
const GfxDeviceFrameHooks* GetGfxDeviceFrameHooks();

// Mode 4 becomes 3 for a kind without native graphics jobs; any mode becomes 0 for a kind
// that may not run behind a client.
GfxThreadingMode ThreadingModeForKind(GfxThreadingMode mode, GfxDeviceRenderer kind);
// The mode the request resolves to (the automatic and settings-driven requests included).
// batchMode: the player runs in batch mode ("batchmode" or "nographics"), which the process-wide
// flag reports only once frames run: nobody is at the controls either way.
GfxThreadingMode ResolveGfxThreadingMode(GfxThreadingRequest request, bool batchMode = false);

// The factory: the device of the kind, or null. Records the calling thread as the owner of
// the back-end device first.
GfxDevice* CreateGfxDevice(GfxDeviceRenderer kind);
// The device the engine draws through for a kind in the current threading mode: the back end
// itself in modes 0 and 4, a forwarding client in front of it in mode 1 (flags go to the
// client; bit 0 a secondary client); null when the back end cannot be made, leaving nothing
// behind. The back end becomes the back-end device of this thread.
GfxDevice* CreateClientDevice(GfxDeviceRenderer kind, GfxDeviceClientFlags flags);
// Resolves the mode, makes the device and binds it as the main device; null when no
// candidate could be made.
GfxDevice* CreateMainGfxDevice(bool batchMode = false);
// The reason the calling thread's device cannot run the player with the capabilities it
// reported, empty when it can.
String CheckGraphicsCapsForStartup();
// Run by DestroyMainGfxDevice while the device still exists: those that keep device objects
// (stencil states, buffers) forget or release them there. Registration on the main thread.
CallbackList<void()>& GetGfxDeviceCleanupCallbacks();
// The per-frame step of the device's frame position (see above). With a render
// thread it first keeps that thread at most two frame steps behind (CPU fences).
void OnGfxDeviceFrameBoundary();
// Forgets the fences of the frame steps so far: a device made or destroyed starts afresh.
void ResetRenderThreadFramePace();
// Unbinds and destroys the main device, then what came with it (capability strings, texture
// id map, the frame step); nothing without one.
void DestroyMainGfxDevice();
} // namespace morix
