// A native plug-in exporting two of the engine's eight entry points, "MorixPluginLoad" and
// "MorixSetGraphicsDevice"; it counts the calls and keeps the last arguments, which the tests
// read through the probe's own functions.
#include <cstdint>

namespace
{
int s_LoadCalls = 0;
void* s_Interfaces = nullptr;
int s_DeviceCalls = 0;
void* s_Device = nullptr;
int32_t s_Renderer = -1;
int32_t s_Event = -1;
} // namespace

#define MORIX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

MORIX_PROBE_EXPORT void MorixPluginLoad(void* interfaces)
{
    ++s_LoadCalls;
    s_Interfaces = interfaces;
}

MORIX_PROBE_EXPORT void MorixSetGraphicsDevice(void* device, int32_t renderer, int32_t event)
{
    ++s_DeviceCalls;
    s_Device = device;
    s_Renderer = renderer;
    s_Event = event;
}

MORIX_PROBE_EXPORT int morix_probe_load_calls() { return s_LoadCalls; }
MORIX_PROBE_EXPORT void* morix_probe_interfaces() { return s_Interfaces; }
MORIX_PROBE_EXPORT int morix_probe_device_calls() { return s_DeviceCalls; }
MORIX_PROBE_EXPORT void* morix_probe_device() { return s_Device; }
MORIX_PROBE_EXPORT int32_t morix_probe_renderer() { return s_Renderer; }
MORIX_PROBE_EXPORT int32_t morix_probe_event() { return s_Event; }
