#pragma once
// Native plug-in render events. The loaded native plug-ins live in the scripting runtime's
// plug-in registry, above this layer; it installs a NativePluginRenderEvents record at start-up
// and removes it at clean-up. RunPluginRenderEvent is the one dispatch: when a main device
// exists it calls every loaded plug-in's render-event entry point with the event id, each call
// bracketed by the back-end device's BeforePluginEvent and AfterPluginEvent (a back end that
// must check its API's errors or forget its cached state around foreign code overrides those
// two). Without a main device or without the record nothing happens.
//
// GfxDevice::IssuePluginEvent (base) calls RunPluginRenderEvent; the client device records the
// event and the render thread calls the back end's IssuePluginEvent, so the plug-ins always run
// on the thread that drives the back end.
//
// Threads: RunPluginRenderEvent runs on the thread that owns the back-end device. The record
// slot may be set and read from any thread (release store, acquire load).

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace morix
{
// Event id of IssuePluginCustomBlit's call into IssuePluginEventAndData.
constexpr int kPluginCustomBlitEventId = 6;

// What IssuePluginCustomBlit hands the plug-in's callback (the command stream copies its 32
// bytes; the second field is the destination surface, which the render thread swaps for the
// back-end surface).
struct PluginCustomBlitParams
{
    uint32_t command = 0;
    RenderSurfaceHandle destination = nullptr;
    TextureID source = 0;
    uint32_t userData = 0;
    uint64_t reserved = 0;
};
static_assert(sizeof(PluginCustomBlitParams) == 32, "the command stream copies 32 bytes");

struct NativePluginRenderEvents
{
    // Calls visit(entry, context) for every loaded plug-in that has a render-event entry point,
    // in load order.
    void (*forEachRenderEventEntry)(void (*visit)(PluginEventFunction entry, void* context), void* context) = nullptr;
};
void SetNativePluginRenderEvents(const NativePluginRenderEvents* record);
const NativePluginRenderEvents* GetNativePluginRenderEvents();

// See above: BeforePluginEvent, entry(eventId), AfterPluginEvent on BackendGfxDevice() per plug-in.
void RunPluginRenderEvent(int eventId);
} // namespace morix
