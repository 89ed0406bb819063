// A native plug-in exporting only "MorixGetAudioEffectDefinitions": it offers two definitions
// (the addresses of two bytes of its own, which the registry never reads) and counts the calls.
#include <cstdint>

namespace
{
char s_First = 0;
char s_Second = 0;
void* s_Definitions[2] = {&s_First, &s_Second};
int s_Calls = 0;
} // namespace

#define MORIX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

MORIX_PROBE_EXPORT int32_t MorixGetAudioEffectDefinitions(void*** definitions)
{
    ++s_Calls;
    *definitions = s_Definitions;
    return 2;
}

MORIX_PROBE_EXPORT int morix_audio_probe_calls() { return s_Calls; }
MORIX_PROBE_EXPORT void** morix_audio_probe_definitions() { return s_Definitions; }
