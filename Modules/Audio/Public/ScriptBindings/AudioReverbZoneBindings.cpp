// The internal calls of MorixEngine.AudioReverbZone: the distances and the preset through the
// zone's setters; every other field is stored, then the whole zone is checked (each field
// clamped to its range) and handed to its reverb.
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// Script properties of a reverb zone take two routes. The distances and the preset use the zone's
// own getters and setters, while the macro's properties read the member directly and write it
// through this template, which takes a pointer to member so that int32_t and float fields share
// one path. Because the check changes the stored field itself, a script that reads a property back
// after setting it sees the clamped value.
template<class T>
void StoreZoneField(MonoObject* self, T AudioReverbZone::*field, T value)
{
    AudioReverbZone& zone = This<AudioReverbZone>(self);
    zone.*field = value;
    // Has to stand between the store and ApplyProperties; applied earlier, the reverb would get
    // the unchecked value.
    zone.VerifyValues();
    zone.ApplyProperties();
}
} // namespace

float AudioReverbZone_get_minDistance(MonoObject* self) { return This<AudioReverbZone>(self).GetMinDistance(); }
void AudioReverbZone_set_minDistance(MonoObject* self, float value) { This<AudioReverbZone>(self).SetMinDistance(value); }
float AudioReverbZone_get_maxDistance(MonoObject* self) { return This<AudioReverbZone>(self).GetMaxDistance(); }
void AudioReverbZone_set_maxDistance(MonoObject* self, float value) { This<AudioReverbZone>(self).SetMaxDistance(value); }
int32_t AudioReverbZone_get_reverbPreset(MonoObject* self) { return This<AudioReverbZone>(self).GetReverbPreset(); }
void AudioReverbZone_set_reverbPreset(MonoObject* self, int32_t value) { This<AudioReverbZone>(self).SetReverbPreset(value); }

// The type is named outright in StoreZoneField<type>, so it must be exactly the member's type:
// float given for an int32_t member does not compile, rather than converting silently.
#define MORIX_AUDIO_ZONE_FIELD(type, property, field)                                                                                      \
    type AudioReverbZone_get_##property(MonoObject* self) { return This<AudioReverbZone>(self).field; }                                   \
    void AudioReverbZone_set_##property(MonoObject* self, type value) { StoreZoneField<type>(self, &AudioReverbZone::field, value); }
// The property's case goes into the function name as written: room gives AudioReverbZone_get_room,
// HFReference gives AudioReverbZone_get_HFReference.
MORIX_AUDIO_ZONE_FIELD(int32_t, room, m_Room)
MORIX_AUDIO_ZONE_FIELD(int32_t, roomHF, m_RoomHF)
MORIX_AUDIO_ZONE_FIELD(int32_t, roomLF, m_RoomLF)
MORIX_AUDIO_ZONE_FIELD(float, decayTime, m_DecayTime)
MORIX_AUDIO_ZONE_FIELD(float, decayHFRatio, m_DecayHFRatio)
MORIX_AUDIO_ZONE_FIELD(int32_t, reflections, m_Reflections)
MORIX_AUDIO_ZONE_FIELD(float, reflectionsDelay, m_ReflectionsDelay)
MORIX_AUDIO_ZONE_FIELD(int32_t, reverb, m_Reverb)
MORIX_AUDIO_ZONE_FIELD(float, reverbDelay, m_ReverbDelay)
MORIX_AUDIO_ZONE_FIELD(float, HFReference, m_HFReference)
MORIX_AUDIO_ZONE_FIELD(float, LFReference, m_LFReference)
MORIX_AUDIO_ZONE_FIELD(float, diffusion, m_Diffusion)
MORIX_AUDIO_ZONE_FIELD(float, density, m_Density)
#undef MORIX_AUDIO_ZONE_FIELD
} // namespace morix::audio_bindings
