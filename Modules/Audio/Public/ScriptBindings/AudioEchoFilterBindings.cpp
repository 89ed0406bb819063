// The internal calls of MorixEngine.AudioEchoFilter. The delay is kept in whole milliseconds:
// the setter truncates toward zero (negative and NaN values give 0, values past the range its
// largest count).
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/ScriptBindings/AudioFilterBindingSupport.h"

namespace morix::audio_bindings
{
namespace
{
uint32_t EchoDelayMilliseconds(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(value);
}
} // namespace

float AudioEchoFilter_get_delay(MonoObject* self) { return static_cast<float>(This<AudioEchoFilter>(self).GetDelay()); }
void AudioEchoFilter_set_delay(MonoObject* self, float value) { This<AudioEchoFilter>(self).SetDelay(EchoDelayMilliseconds(value)); }
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioEchoFilter, decayRatio, DecayRatio)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioEchoFilter, dryMix, DryMix)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioEchoFilter, wetMix, WetMix)
} // namespace morix::audio_bindings
