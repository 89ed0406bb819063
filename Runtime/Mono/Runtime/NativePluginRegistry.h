#pragma once
// The engine's table of the native plug-ins it loaded and the calls it makes into their
// exported entry points. The loader (NativePluginLoader.h) opens a library, looks up its
// eight entry points by name and hands them to RegisterNativePlugin, once per library handle:
// "MorixPluginLoad" is then called once with the plug-in interface registry, and, when a
// graphics device exists, "MorixSetGraphicsDevice" tells the new plug-in about it; then its
// rendering-extension entries and its shader-compiler entry join their lists
// (RenderingExtensionPlugins.h, ShaderCompilerExtensionPlugins.h).
// PluginsSetGraphicsDevice announces a device event to the engine's device-event callbacks
// and then to every plug-in. Records are never removed: plug-ins stay loaded for the run.
//
// The calling interface toward plug-ins built apart from the engine is fixed:
//   void MorixSetGraphicsDevice(void* device, int32_t renderer, int32_t event)   (event 0 initialise, 1 shut down)
//   void MorixRenderEvent(int32_t eventID)
//   int32_t MorixGetAudioEffectDefinitions(void*** definitions)
//   void MorixPluginLoad(MorixPluginInterfaces* interfaces)
//   void MorixPluginUnload()
//   plus the rendering-extension event and query and the shader-compiler extension entries.
//
// The graphics device is reached through the PluginGraphicsDevice record the player installs
// (without it, plug-ins are registered as without a device).
//
// Threads: any thread that loads libraries (managed imports run on any attached thread) while
// the render thread dispatches: appends take the table's lock, the dispatches none (records sit
// in blocks that never move and are published by the count), and no lock is held while a
// plug-in runs. Every walk is by index and reads the count again after each call, so a plug-in
// registered during a walk, from inside a plug-in call too, is reached by it. At most 16,384
// plug-ins are registered; a library past that is refused with an error.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"

namespace morix
{
enum NativePluginEntry : int32_t
{
    kPluginSetGraphicsDevice = 0,
    kPluginRenderEvent,
    kPluginGetAudioEffectDefinitions,
    kPluginLoad,
    kPluginUnload,
    kPluginRenderingExtEvent,
    kPluginRenderingExtQuery,
    kPluginShaderCompilerExtEvent,
    kNativePluginEntryCount,
};
// The exported names, in the order above (the order of the lookup).
extern const char* const kNativePluginEntryNames[kNativePluginEntryCount];

// The interface registry's table (PluginInterfaceRegistry.h), which "MorixPluginLoad" receives.
MorixPluginInterfaces* GetPluginInterfaceRegistry();

// The graphics device as the registration sees it, installed by the player.
struct PluginGraphicsDevice
{
    bool (*hasMainDevice)() = nullptr;
    // Whether the calling thread owns the back-end device; else it borrows it for the calls.
    bool (*isOwnerThread)() = nullptr;
    void (*borrow)() = nullptr;
    void (*giveBack)() = nullptr;
    void* (*nativeDevice)() = nullptr;
    GfxDeviceRenderer (*renderer)() = nullptr;
    // After "MorixPluginLoad" on an OpenGL device: its cached state is forgotten.
    void (*forgetCachedState)() = nullptr;
};
void SetPluginGraphicsDevice(const PluginGraphicsDevice* device);
const PluginGraphicsDevice* GetPluginGraphicsDevice();

// Records the library with its entry points (null where absent) and starts it; a library
// already registered is left alone.
void RegisterNativePlugin(void* library, void* const entries[kNativePluginEntryCount]);
// Event 0 records the renderer as the plug-ins' device type; then the engine's device-event
// callbacks, then every plug-in's "MorixSetGraphicsDevice" (plug-ins registered meanwhile too).
void PluginsSetGraphicsDevice(void* device, GfxDeviceRenderer renderer, int32_t event);
uint64_t GetNativePluginCount();
// Calls "MorixGetAudioEffectDefinitions" of the plug-in at the index (load order) with the out
// pointer and answers its count, widened with its sign; 0 (and null) for an index past the end
// or a plug-in without that export, without a call. The answer is the plug-in's own: callers
// check it.
int64_t GetPluginAudioEffectDefinitions(uint64_t index, void*** definitions);
// The renderer last announced with event 0; the null device's at first (the graphics
// interface's device kind, GraphicsPluginInterface.h).
GfxDeviceRenderer GetPluginDeviceType();
// Render events go through PluginsRenderEvent (Runtime/GfxDevice/Plugins/PluginEvents.h), which
// brackets each plug-in's call with the back-end device's BeforePluginEvent and
// AfterPluginEvent, walking the render-event entries this table keeps for it in load order
// (PluginRenderEntryTable) through the record below.
// The device layer's up-call record for plug-in render events and the back ends' device events
// (PluginsRenderEvent and SendPluginDeviceEvent, Runtime/GfxDevice/Plugins/PluginEvents.h, the latter
// through PluginsSetGraphicsDevice without a device pointer): installed by the scripting
// layer's initialisation, removed by its clean-up.
void InstallNativePluginEvents();
void RemoveNativePluginEvents();
// The symbol's address in the library, or null.
void* LookupPluginSymbol(void* library, const char* name);
} // namespace morix
