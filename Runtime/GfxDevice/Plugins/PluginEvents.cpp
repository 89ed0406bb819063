/*
 * Carries events from the engine to native plug-ins through a record installed from above. Render
 * events take one of two routes, a table walked directly or a visitor callback, and both bracket
 * each plug-in call with the device's before and after hooks. Device events are simply forwarded
 * to the record. The GfxDevice methods at the end are the base behaviour for plug-in calls issued
 * through a device.
 */
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const NativePluginEvents*> s_NativePluginEvents;

// Carries the device and event id through the visitor's untyped context pointer.
struct PluginRenderEventCall
{
    GfxDevice* device;
    int eventId;
};

void CallPluginRenderEntry(PluginEventFunction entry, void* context)
{
    PluginRenderEventCall& call = *static_cast<PluginRenderEventCall*>(context);
    if (entry == nullptr)
        return;
    call.device->BeforePluginEvent();
    entry(call.eventId);
    call.device->AfterPluginEvent();
}
} // namespace

void SetNativePluginEvents(const NativePluginEvents* record) { s_NativePluginEvents.Set(record); }
const NativePluginEvents* GetNativePluginEvents() { return s_NativePluginEvents.Get(); }

void PluginsRenderEvent(int eventId)
{
    if (!HasMainGfxDevice())
        return;
    const NativePluginEvents* record = s_NativePluginEvents.Get();
    // Either route is sufficient, so the record is unusable only when both are null.
    if (record == nullptr || (record->forEachRenderEventEntry == nullptr && record->renderEntries == nullptr))
        return;
    // The back-end device is preferred, and the main device stands in when there is none.
    GfxDevice* device = BackendGfxDevice();
    if (device == nullptr)
        device = GetMainGfxDevice();
    if (device == nullptr)
        return;
    if (const PluginRenderEntryTable* table = record->renderEntries)
    {
        // The count is read again on each pass, so the loop also reaches entries that a plug-in's
        // call appends. Entries are called without a null test, so the table must hold only real
        // functions.
        for (size_t i = 0; i < table->count.load(std::memory_order_acquire); ++i)
        {
            const PluginEventFunction entry = table->At(i);
            device->BeforePluginEvent();
            entry(eventId);
            device->AfterPluginEvent();
        }
        // The table takes precedence; continuing to the visitor would call plug-ins twice when a
        // record provides both.
        return;
    }
    // The context lives on this stack frame, so the visitor must finish with it before returning.
    PluginRenderEventCall call{device, eventId};
    record->forEachRenderEventEntry(&CallPluginRenderEntry, &call);
}

void SendPluginDeviceEvent(GfxDeviceRenderer renderer, PluginDeviceEvent event)
{
    const NativePluginEvents* record = s_NativePluginEvents.Get();
    if (record != nullptr && record->sendDeviceEvent != nullptr)
        record->sendDeviceEvent(renderer, event);
}

// ---- The device's plug-in operations (base behaviour).

void GfxDevice::IssuePluginEvent(int eventId) { PluginsRenderEvent(eventId); }

void GfxDevice::IssuePluginEventWithCallback(PluginEventFunction callback, int eventId)
{
    // Returns before the hooks, so a null callback does not trigger them either.
    if (callback == nullptr)
        return;
    BeforePluginEvent();
    callback(eventId);
    AfterPluginEvent();
}

// The size goes unused here because the callback receives the caller's own pointer, not a copy.
void GfxDevice::IssuePluginEventAndData(PluginEventAndDataFunction callback, int eventId, size_t, void* data)
{
    if (callback != nullptr)
        callback(eventId, data);
}

void GfxDevice::IssuePluginCustomBlit(PluginEventAndDataFunction callback, const PluginCustomBlitParams* params)
{
    // Null params still reach the callback, as a null pointer with size 0. The cast is needed
    // because the callback takes its data as non-const.
    IssuePluginEventAndData(callback, kPluginCustomBlitEventId, params != nullptr ? sizeof(PluginCustomBlitParams) : 0,
                            const_cast<PluginCustomBlitParams*>(params));
}
} // namespace morix
