// A native plug-in exporting only "MorixRenderEvent": each call is handed to the observer the
// test installs through the probe's own function, so the test sees the call among the device's,
// and the name of the thread that made the last call is kept.
#include <pthread.h>

#include <cstdint>
#include <cstring>

namespace
{
void (*s_Observer)(int32_t eventId) = nullptr;
int s_Calls = 0;
char s_ThreadName[32] = {};
} // namespace

#define MORIX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

MORIX_PROBE_EXPORT void MorixRenderEvent(int32_t eventId)
{
    ++s_Calls;
    if (pthread_getname_np(pthread_self(), s_ThreadName, sizeof(s_ThreadName)) != 0)
        s_ThreadName[0] = '\0';
    if (s_Observer != nullptr)
        s_Observer(eventId);
}

MORIX_PROBE_EXPORT void morix_render_probe_set_observer(void (*observer)(int32_t)) { s_Observer = observer; }
MORIX_PROBE_EXPORT int morix_render_probe_calls() { return s_Calls; }
// The thread name of the last call ("" before any), copied into the caller's buffer.
MORIX_PROBE_EXPORT void morix_render_probe_thread_name(char* out, int size)
{
    if (out == nullptr || size <= 0)
        return;
    std::strncpy(out, s_ThreadName, static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
}
