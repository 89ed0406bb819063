#pragma once
// The graphics interface native plug-ins find in the interface registry under
// kGraphicsPluginInterfaceHigh/Low: the renderer kind of the device last announced to them,
// handlers of the graphics-device events (the "graphicsDeviceEvent" list of EngineCallbacks,
// which the player fires with each event code) and event codes of their own.
//
// The kind is the null device's (4) until a device initialisation is announced
// (SetGraphicsPluginDeviceKind, by the plug-in dispatch on event 0). The event-code counter
// starts at 9; each allocation adds its count and answers the new value, so on a fresh engine
// two allocations of 4 answer 13 and 17.
//
// Threads: any thread; the kind and the counter are atomic.

#include <cstdint>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"

namespace morix
{
constexpr uint64_t kGraphicsPluginInterfaceHigh = 0x7CBA0A9CA4DDB544ull;
constexpr uint64_t kGraphicsPluginInterfaceLow = 0x8C5AD4926EB17B11ull;

using GraphicsDeviceEventHandler = void (*)(int32_t eventCode);

// The table plug-ins receive, in this order.
struct GraphicsPluginInterfaceTable
{
    int32_t (*GetDeviceKind)();
    void (*AddDeviceEventHandler)(GraphicsDeviceEventHandler handler);
    void (*RemoveDeviceEventHandler)(GraphicsDeviceEventHandler handler);
    uint32_t (*AllocateEventCodes)(int32_t count);
};

class GraphicsPluginInterface
{
public:
    static int32_t GetDeviceKind();
    // Appends without user data; a full list logs "Callback registration failed. Increase
    // kMaxCallback." and stores nothing. A null handler is refused with an error.
    static void AddDeviceEventHandler(GraphicsDeviceEventHandler handler);
    // The first entry with that function and no user data; the rest keep their order.
    static void RemoveDeviceEventHandler(GraphicsDeviceEventHandler handler);
    static uint32_t AllocateEventCodes(int32_t count);
};

// Resets the kind and the counter and adds the table to the registry (its start-up does).
void RegisterGraphicsPluginInterface();
const GraphicsPluginInterfaceTable& GetGraphicsPluginInterfaceTable();
void SetGraphicsPluginDeviceKind(GfxDeviceRenderer renderer);
GfxDeviceRenderer GetGraphicsPluginDeviceKind();
} // namespace morix
