// A native plug-in exporting "MorixSetGraphicsDevice" and "MorixRenderEvent", copied under many
// names so that each copy loads as a plug-in of its own: it counts the calls of each (another
// thread reads the counts while they run) and keeps the last device event and renderer, and
// the name of the thread of the last render event (read once the calls are over).
#include <sys/prctl.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
std::atomic<int> s_DeviceCalls{0};
std::atomic<int> s_RenderCalls{0};
std::atomic<int32_t> s_Event{-1};
std::atomic<int32_t> s_Renderer{-1};
char s_RenderThreadName[17] = {};
} // namespace

#define MORIX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

MORIX_PROBE_EXPORT void MorixSetGraphicsDevice(void*, int32_t renderer, int32_t event)
{
    s_Renderer.store(renderer);
    s_Event.store(event);
    s_DeviceCalls.fetch_add(1);
}

MORIX_PROBE_EXPORT void MorixRenderEvent(int32_t)
{
    if (prctl(PR_GET_NAME, s_RenderThreadName, 0, 0, 0) != 0)
        s_RenderThreadName[0] = '\0';
    s_RenderCalls.fetch_add(1, std::memory_order_release);
}

MORIX_PROBE_EXPORT int morix_dispatch_probe_device_calls() { return s_DeviceCalls.load(); }
MORIX_PROBE_EXPORT int morix_dispatch_probe_render_calls() { return s_RenderCalls.load(); }
MORIX_PROBE_EXPORT int32_t morix_dispatch_probe_event() { return s_Event.load(); }
MORIX_PROBE_EXPORT int32_t morix_dispatch_probe_renderer() { return s_Renderer.load(); }
MORIX_PROBE_EXPORT const char* morix_dispatch_probe_render_thread() { return s_RenderThreadName; }
