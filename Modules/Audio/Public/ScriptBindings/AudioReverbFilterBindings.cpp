// The internal calls of MorixEngine.AudioReverbFilter; the preset goes through the filter's
// preset setter, which may override the fields.
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/ScriptBindings/AudioFilterBindingSupport.h"

namespace morix::audio_bindings
{
// Passes script properties on to the native reverb filter behind self. The preset pair is written
// out by hand because it is an integer, while the accessor macro makes only float functions. A
// preset change can alter what the float getters return, so values read before it should be read
// again afterwards.
int32_t AudioReverbFilter_get_reverbPreset(MonoObject* self) { return This<AudioReverbFilter>(self).GetReverbPreset(); }
// The number is passed on as it came; no range is applied at this level.
void AudioReverbFilter_set_reverbPreset(MonoObject* self, int32_t preset) { This<AudioReverbFilter>(self).SetReverbPreset(preset); }
// The two spellings serve different ends: the first forms the binding's name, the second the
// native accessor's. hfReference therefore gives AudioReverbFilter_get_hfReference, which calls
// GetHFReference.
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, dryLevel, DryLevel)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, room, Room)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, roomHF, RoomHF)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, decayTime, DecayTime)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, decayHFRatio, DecayHFRatio)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, reflectionsLevel, ReflectionsLevel)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, reflectionsDelay, ReflectionsDelay)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, reverbLevel, ReverbLevel)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, reverbDelay, ReverbDelay)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, diffusion, Diffusion)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, density, Density)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, hfReference, HFReference)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, roomLF, RoomLF)
MORIX_AUDIO_FILTER_FLOAT_ACCESSORS(AudioReverbFilter, lfReference, LFReference)
} // namespace morix::audio_bindings
