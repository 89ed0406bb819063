/*
 * Gives native plug-ins a constant table of functions for reading the device kind, adding and
 * removing device-event handlers, and reserving event codes. The kind and the code counter are
 * file-level atomics that RegisterGraphicsPluginInterface resets before it publishes the table.
 * Handlers are kept in the engine's callback list, not here.
 */
#include "Runtime/GfxDevice/Plugins/GraphicsPluginInterface.h"

#include <atomic>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Plugins/PluginInterfaceRegistry.h"

namespace morix
{
namespace
{
constexpr uint32_t kFirstPluginEventCode = 9;

std::atomic<GfxDeviceRenderer> s_DeviceKind{GfxDeviceRenderer::Null};
std::atomic<uint32_t> s_EventCodes{kFirstPluginEventCode};

// Filled by position, so the order must match the struct. The add and remove entries have the same
// signature, and swapping them would still compile.
const GraphicsPluginInterfaceTable s_GraphicsTable = {&GraphicsPluginInterface::GetDeviceKind, &GraphicsPluginInterface::AddDeviceEventHandler,
                                              &GraphicsPluginInterface::RemoveDeviceEventHandler,
                                              &GraphicsPluginInterface::AllocateEventCodes};
} // namespace

int32_t GraphicsPluginInterface::GetDeviceKind() { return RendererNumber(s_DeviceKind.load()); }

void GraphicsPluginInterface::AddDeviceEventHandler(GraphicsDeviceEventHandler handler)
{
    if (handler == nullptr)
    {
        MORIX_LOG_ERROR("A native plug-in registered a null graphics device event handler; it is ignored.");
        return;
    }
    GetEngineCallbacks().graphicsDeviceEvent.Register(handler);
}

void GraphicsPluginInterface::RemoveDeviceEventHandler(GraphicsDeviceEventHandler handler)
{
    // A null handler is skipped silently here, while adding one logs an error.
    if (handler != nullptr)
        GetEngineCallbacks().graphicsDeviceEvent.Unregister(handler);
}

uint32_t GraphicsPluginInterface::AllocateEventCodes(int32_t count)
{
    // fetch_add returns the value from before the addition, so the count is added once more.
    // Reading the counter again instead could pick up another thread's allocation.
    return s_EventCodes.fetch_add(static_cast<uint32_t>(count)) + static_cast<uint32_t>(count);
}

void RegisterGraphicsPluginInterface()
{
    s_DeviceKind.store(GfxDeviceRenderer::Null);
    s_EventCodes.store(kFirstPluginEventCode);
    // The cast only satisfies the registry's parameter type; the table is a constant object and
    // must not be written through this pointer.
    PluginInterfaceRegistry::AddByHalves(kGraphicsPluginInterfaceHigh, kGraphicsPluginInterfaceLow,
                                         const_cast<GraphicsPluginInterfaceTable*>(&s_GraphicsTable));
}

const GraphicsPluginInterfaceTable& GetGraphicsPluginInterfaceTable() { return s_GraphicsTable; }
void SetGraphicsPluginDeviceKind(GfxDeviceRenderer renderer) { s_DeviceKind.store(renderer); }
GfxDeviceRenderer GetGraphicsPluginDeviceKind() { return s_DeviceKind.load(); }
} // namespace morix
