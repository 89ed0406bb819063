#pragma once
// The rendering-extension plug-ins: native plug-ins that export "MorixRenderingExtEvent"
// and/or "MorixRenderingExtQuery". The plug-in dispatch registers them as they load; cameras
// and the stereo code send them events and ask them queries.
//
//     if (QueryRenderingExtensions(kRenderingExtQueryStereoTargetRect, kRenderingExtQueryModeOr) == 0) ...
//
// Entries are never removed. Threads: any thread; the list is guarded by PluginRegistryMutex,
// which is released around every call into a plug-in. SendRenderingExtEvent and
// QueryRenderingExtensions run the plug-ins on the calling thread;
// IssueRenderingExtEventOnDevice hands them to the calling thread's device, so a threaded device
// runs them on the render thread in command order.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class GfxDevice;

using RenderingExtEventFunction = void (*)(int32_t eventCode, void* data);
using RenderingExtQueryFunction = uint32_t (*)(uint32_t query);

// Event codes the engine sends. The eye index travels as the data pointer's value.
enum RenderingExtEvent : int32_t
{
    kRenderingExtEventEyeBegun = 0,
    kRenderingExtEventBeforeEye = 1,
    // Issued through the device (IssueRenderingExtEventOnDevice).
    kRenderingExtEventOnDevice = 6,
};

// Query flags the engine asks.
enum RenderingExtQuery : uint32_t
{
    kRenderingExtQueryXRDevice = 4,
    kRenderingExtQueryStereoTargetRect = 8,
    kRenderingExtQueryXRDeviceEvent = 32,
};

// How the answers combine.
enum RenderingExtQueryMode : int32_t
{
    // The OR of the answers with bit 0 inverted.
    kRenderingExtQueryModeInvertedOr = 0,
    kRenderingExtQueryModeOr = 1,
    // Every plug-in is asked; the answer is 0.
    kRenderingExtQueryModeAskAll = 2,
};

struct RenderingExtensionEntry
{
    void* plugin = nullptr;
    RenderingExtEventFunction eventCallback = nullptr;
    RenderingExtQueryFunction queryCallback = nullptr;
};

// One list of rendering extensions; the engine's is the global one the free functions below
// use (a test may keep a list of its own).
class RenderingExtensionList
{
public:
    explicit RenderingExtensionList(MemoryLabel label = kMemDynamicArray);

    // Appends unless both callbacks are null.
    void Register(void* plugin, RenderingExtEventFunction eventCallback, RenderingExtQueryFunction queryCallback);
    void SendEvent(int32_t eventCode, void* data) const;
    // Event kRenderingExtEventOnDevice with data, once per entry with an event callback,
    // through GfxDevice::IssuePluginEventAndData on the given device.
    void IssueEventOnDevice(GfxDevice& device, void* data) const;
    // 0 with no entry and for modes outside the enum.
    uint32_t Query(uint32_t query, RenderingExtQueryMode mode) const;

    size_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    // A copy of the entry; false past the end.
    bool GetEntry(size_t index, RenderingExtensionEntry& out) const;

private:
    dynamic_array<RenderingExtensionEntry> m_Entries;
    // Read without the lock, so that callers without plug-ins (every camera) pay no lock.
    std::atomic<size_t> m_Count{0};
};

// The engine's list (null outside its start-up and clean-up).
RenderingExtensionList* GetRenderingExtensionList();
void RegisterRenderingExtension(void* plugin, RenderingExtEventFunction eventCallback, RenderingExtQueryFunction queryCallback);
void SendRenderingExtEvent(int32_t eventCode, void* data);
// On the calling thread's device; nothing without one.
void IssueRenderingExtEventOnDevice(void* data);
uint32_t QueryRenderingExtensions(uint32_t query, RenderingExtQueryMode mode);
size_t GetRenderingExtensionCount();
} // namespace morix
