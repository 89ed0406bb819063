// A native plug-in exporting only "MorixRenderEvent": each call is handed to the observer the
// test installs through the probe's own function, so the test sees the call among the device's.
#include <cstdint>

namespace
{
void (*s_Observer)(int32_t eventId) = nullptr;
int s_Calls = 0;
} // namespace

#define MORIX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

MORIX_PROBE_EXPORT void MorixRenderEvent(int32_t eventId)
{
    ++s_Calls;
    if (s_Observer != nullptr)
        s_Observer(eventId);
}

MORIX_PROBE_EXPORT void morix_render_probe_set_observer(void (*observer)(int32_t)) { s_Observer = observer; }
MORIX_PROBE_EXPORT int morix_render_probe_calls() { return s_Calls; }
