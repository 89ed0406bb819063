#pragma once
// Native plug-in events. The loaded native plug-ins live in the scripting runtime's plug-in
// registry, above this layer; it installs a NativePluginEvents record at start-up and removes it
// at clean-up. Two dispatches go through it:
//
// PluginsRenderEvent: when a main device exists it calls every loaded plug-in's render-event
// entry point with the event id, each call bracketed by the back-end device's BeforePluginEvent
// and AfterPluginEvent (a back end that must check its API's errors or forget its cached state
// around foreign code overrides those two). GfxDevice::IssuePluginEvent (base) calls it; the
// client device records the event and the render thread calls the back end's IssuePluginEvent,
// so the plug-ins always run on the thread that drives the back end.
//
// SendPluginDeviceEvent: a back end announces that its device was initialised (at the end of
// its set-up) or is being destroyed, to the engine's device-event callbacks and every plug-in.
//
// Without the record nothing happens.
//
// Threads: PluginsRenderEvent runs on the thread that owns the back-end device,
// SendPluginDeviceEvent on the thread that initialises or destroys it. The record slot may be
// set and read from any thread (release store, acquire load).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// Event id of IssuePluginCustomBlit's call into IssuePluginEventAndData.
constexpr int kPluginCustomBlitEventId = 6;

// What IssuePluginCustomBlit hands the plug-in's callback (the command stream copies its 32
// bytes; the second field is the destination surface, which the render thread swaps for the
// back-end surface).
struct PluginCustomBlitParams
{
    // The plug-in's own command number and its two values, as the script gave them.
    uint32_t command = 0;
    // The destination's colour surface; none for the back buffer or no destination.
    RenderSurfaceHandle destination = nullptr;
    // The source texture's device id; 0 for none.
    TextureID source = 0;
    uint32_t commandParam = 0;
    uint32_t commandFlags = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(PluginCustomBlitParams) == 32, "the command stream copies 32 bytes");

enum PluginDeviceEvent : int32_t
{
    kPluginDeviceInitialize = 0,
    kPluginDeviceShutdown = 1,
};

// The render-event entries of the loaded plug-ins in load order, kept by the registry so that
// the dispatch walks them with no call of its own per plug-in. Entries sit in blocks that never
// move; each is written (with its block) before the count that publishes it (release), and a
// walk reads the count (acquire) before each entry, so an entry appended during a walk, from
// inside a plug-in's call too, is reached by it.
struct PluginRenderEntryTable
{
    static constexpr size_t kEntriesPerBlock = 64;
    static constexpr size_t kBlocks = 256;
    struct Block
    {
        PluginEventFunction entries[kEntriesPerBlock];
    };

    PluginEventFunction At(size_t index) const { return blocks[index / kEntriesPerBlock]->entries[index % kEntriesPerBlock]; }

    std::atomic<size_t> count{0};
    Block* blocks[kBlocks] = {};
};

struct NativePluginEvents
{
    // Calls visit(entry, context) for every loaded plug-in that has a render-event entry point,
    // in load order.
    void (*forEachRenderEventEntry)(void (*visit)(PluginEventFunction entry, void* context), void* context) = nullptr;
    // Tells the engine's device-event callbacks and every plug-in about a back end's device.
    void (*sendDeviceEvent)(GfxDeviceRenderer renderer, PluginDeviceEvent event) = nullptr;
    // When set, the render events walk this table instead of calling forEachRenderEventEntry.
    const PluginRenderEntryTable* renderEntries = nullptr;
};
void SetNativePluginEvents(const NativePluginEvents* record);
const NativePluginEvents* GetNativePluginEvents();

// See above: BeforePluginEvent, entry(eventId), AfterPluginEvent on BackendGfxDevice() per plug-in.
void PluginsRenderEvent(int eventId);
// See above: the back end's renderer and the event.
void SendPluginDeviceEvent(GfxDeviceRenderer renderer, PluginDeviceEvent event);
} // namespace morix
