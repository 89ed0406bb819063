// The internal calls of MorixEngine.AudioSource: properties through the source's own setters,
// the three ways of starting (a deprecated delay in samples at 44100 Hz, a delay in seconds, a
// time on the DSP clock), one-shots, pitch refused when not finite, custom curves as copies,
// the source's own output and spectrum, its extension properties, and the retired volume and
// rolloff members, which log on every call.
#include <cmath>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// The test treats the curve types as one unbroken run of values from custom rolloff to spread,
// both ends included. SetCustomCurve and GetCustomCurve call it on the raw integer before they
// cast it, so a curve type added outside that run would be refused by both.
bool IsKnownCurveType(int32_t type) { return type >= kAudioSourceCurveCustomRolloff && type <= kAudioSourceCurveSpread; }
} // namespace

// One line makes a getter and a setter. The value goes to the native setter as it came from the
// script; pitch is written out by hand below because it has to be tested first.
#define MORIX_AUDIO_SOURCE_FLOAT(property, Name)                                                                                           \
    float AudioSource_get_##property(MonoObject* self) { return This<AudioSource>(self).Get##Name(); }                                    \
    void AudioSource_set_##property(MonoObject* self, float value) { This<AudioSource>(self).Set##Name(value); }
// A managed bool arrives as a byte, so the setter compares it with zero instead of converting it:
// 1 and 2 both count as true.
#define MORIX_AUDIO_SOURCE_BOOL(property, Name)                                                                                            \
    bool AudioSource_get_##property(MonoObject* self) { return This<AudioSource>(self).Get##Name(); }                                     \
    void AudioSource_set_##property(MonoObject* self, uint8_t value) { This<AudioSource>(self).Set##Name(value != 0); }
// The first argument forms the name of the binding and the second the name of the native accessor,
// and the two may differ: spatializeInternal ends in GetSpatialize and SetSpatialize. Renaming the
// first argument renames the internal call itself.
MORIX_AUDIO_SOURCE_FLOAT(volume, Volume)
MORIX_AUDIO_SOURCE_FLOAT(time, Time)
MORIX_AUDIO_SOURCE_FLOAT(panStereo, PanStereo)
MORIX_AUDIO_SOURCE_FLOAT(spatialBlend, SpatialBlend)
MORIX_AUDIO_SOURCE_FLOAT(reverbZoneMix, ReverbZoneMix)
MORIX_AUDIO_SOURCE_FLOAT(dopplerLevel, DopplerLevel)
MORIX_AUDIO_SOURCE_FLOAT(spread, Spread)
MORIX_AUDIO_SOURCE_FLOAT(minDistance, MinDistance)
MORIX_AUDIO_SOURCE_FLOAT(maxDistance, MaxDistance)
MORIX_AUDIO_SOURCE_BOOL(loop, Loop)
MORIX_AUDIO_SOURCE_BOOL(ignoreListenerVolume, IgnoreListenerVolume)
MORIX_AUDIO_SOURCE_BOOL(playOnAwake, PlayOnAwake)
MORIX_AUDIO_SOURCE_BOOL(ignoreListenerPause, IgnoreListenerPause)
MORIX_AUDIO_SOURCE_BOOL(spatializeInternal, Spatialize)
MORIX_AUDIO_SOURCE_BOOL(spatializePostEffects, SpatializePostEffects)
MORIX_AUDIO_SOURCE_BOOL(bypassEffects, BypassEffects)
MORIX_AUDIO_SOURCE_BOOL(bypassListenerEffects, BypassListenerEffects)
MORIX_AUDIO_SOURCE_BOOL(bypassReverbZones, BypassReverbZones)
MORIX_AUDIO_SOURCE_BOOL(mute, Mute)
#undef MORIX_AUDIO_SOURCE_FLOAT
#undef MORIX_AUDIO_SOURCE_BOOL

float AudioSource_get_pitch(MonoObject* self) { return This<AudioSource>(self).GetPitch(); }
// A refused value leaves the source at the pitch it had, since SetPitch is not reached. Scripts
// get a warning tied to the object, not an exception.
void AudioSource_set_pitch(MonoObject* self, float value)
{
    // This catches both signs of infinity, such as the result of 1.0f / 0.0f or of -1.0f / 0.0f in
    // a script.
    if (std::isinf(value))
    {
        MORIX_LOG_WARNING_OBJECT(ContextOf(self), "Attempt to set pitch to infinite value from script ignored!");
        return;
    }
    // NaN needs its own test, because isinf answers false for it and any ordered comparison with
    // it is false too.
    if (std::isnan(value))
    {
        MORIX_LOG_WARNING_OBJECT(ContextOf(self), "Attempt to set pitch to NaN value from script ignored!");
        return;
    }
    This<AudioSource>(self).SetPitch(value);
}

int32_t AudioSource_get_timeSamples(MonoObject* self) { return static_cast<int32_t>(This<AudioSource>(self).GetTimeSamples()); }
// Scripts count samples in a signed integer and the source in an unsigned one. Positions from 0 to
// 2147483647 pass through both casts unchanged.
void AudioSource_set_timeSamples(MonoObject* self, int32_t value) { This<AudioSource>(self).SetTimeSamples(static_cast<uint32_t>(value)); }
int32_t AudioSource_get_velocityUpdateMode(MonoObject* self) { return This<AudioSource>(self).GetVelocityUpdateMode(); }
void AudioSource_set_velocityUpdateMode(MonoObject* self, int32_t value)
{
    This<AudioSource>(self).SetVelocityUpdateMode(static_cast<AudioVelocityUpdateMode>(value));
}
int32_t AudioSource_get_priority(MonoObject* self) { return This<AudioSource>(self).GetPriority(); }
void AudioSource_set_priority(MonoObject* self, int32_t value) { This<AudioSource>(self).SetPriority(value); }
int32_t AudioSource_get_rolloffMode(MonoObject* self) { return This<AudioSource>(self).GetRolloffMode(); }
void AudioSource_set_rolloffMode(MonoObject* self, int32_t value) { This<AudioSource>(self).SetRolloffMode(static_cast<AudioRolloffMode>(value)); }

MonoObject* AudioSource_get_clip(MonoObject* self) { return WrapperOf(This<AudioSource>(self).GetClip()); }
void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    // The pointer is handed on without a null test, unlike in PlayOneShotHelper, because SetClip
    // takes a pointer and so can be told that there is no clip.
    AudioClip* native = NativeOfManaged<AudioClip>(clip);
    This<AudioSource>(self).SetClip(native);
}
MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self) { return WrapperOf(This<AudioSource>(self).GetOutputAudioMixerGroup()); }
void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    // The mixer group is passed as an instance ID and not as a pointer, so this call does not need
    // the native group object itself.
    const InstanceID groupID = GetInstanceIDOfManagedObject(group);
    This<AudioSource>(self).SetOutputAudioMixerGroup(groupID);
}

// All the ways of starting end in the one native Play, whose argument carries two meanings by its
// sign: a negative time is a delay from now, a positive one a point on the DSP clock.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    // The warning does not stop the call: playback still starts with the delay asked for.
    if (delay != 0)
        MORIX_LOG_WARNING_OBJECT(ContextOf(self), "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
    // A relative delay is a negative play time; the count keeps its double's value past 2^53.
    const double time = static_cast<double>(delay) * -2.2675736961451248e-05;
    // The factor is -1/44100, whatever the clip's own frequency is: a delay of 22050 becomes -0.5,
    // half a second from now, and 0 means no delay.
    This<AudioSource>(self).Play(time);
}

void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // The sign is turned here to mark the time as relative: 1.5 seconds becomes -1.5. A negative
    // delay is cut to 0.0 first, since turning its sign would make it a positive time and thus a
    // point on the DSP clock.
    const double time = delay < 0.0f ? 0.0 : -static_cast<double>(delay);
    This<AudioSource>(self).Play(time);
}

// Times at or below zero become 0.0, because a negative value would be read as a relative delay:
// -2.0 would start the source two seconds from now. NaN fails the comparison and becomes 0.0 as
// well.
void AudioSource_PlayScheduled(MonoObject* self, double time) { This<AudioSource>(self).Play(time > 0.0 ? time : 0.0); }
// Start and end times are handed on as they are, without the cut to zero that PlayScheduled makes.
void AudioSource_SetScheduledStartTime(MonoObject* self, double time) { This<AudioSource>(self).SetScheduledStartTime(time); }
void AudioSource_SetScheduledEndTime(MonoObject* self, double time) { This<AudioSource>(self).SetScheduledEndTime(time); }
void AudioSource_Stop(MonoObject* self) { This<AudioSource>(self).Stop(true); }
void AudioSource_INTERNAL_CALL_Pause(MonoObject* self) { This<AudioSource>(self).Pause(); }
void AudioSource_INTERNAL_CALL_UnPause(MonoObject* self) { This<AudioSource>(self).UnPause(); }
bool AudioSource_get_isPlaying(MonoObject* self) { return This<AudioSource>(self).IsPlaying(); }
bool AudioSource_get_isVirtual(MonoObject* self) { return This<AudioSource>(self).IsVirtual(); }

void AudioSource_PlayOneShotHelper(MonoObject* self, MonoObject* clip, float volumeScale)
{
    AudioClip* native = NativeOfManaged<AudioClip>(clip);
    // PlayOneShot takes a reference, so a missing clip has to be dropped before the dereference
    // below. The call then does nothing and logs nothing.
    if (native == nullptr)
        return;
    This<AudioSource>(self).PlayOneShot(*native, volumeScale);
}

void AudioSource_SetCustomCurve(MonoObject* self, int32_t type, MonoObject* curve)
{
    // The key count is tested before the type, so a call that is wrong in both ways logs only the
    // curve error. The curve is dereferenced only after both tests have passed.
    if (ManagedCurveKeyCount(curve) == 0)
    {
        MORIX_LOG_ERROR_OBJECT(ContextOf(self), "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.");
        return;
    }
    if (!IsKnownCurveType(type))
    {
        MORIX_LOG_ERROR_OBJECT(ContextOf(self), "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.");
        return;
    }
    This<AudioSource>(self).SetCustomCurve(static_cast<AudioSourceCurveType>(type), *NativeOfManaged<AnimationCurve>(curve));
}

MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int32_t type)
{
    // An unknown type answers null after the error, so the script has to expect null from this
    // call.
    if (!IsKnownCurveType(type))
    {
        MORIX_LOG_ERROR_OBJECT(ContextOf(self), "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.");
        return nullptr;
    }
    // As the script receives a copy, changing its keys does not change the source until the curve
    // is passed to SetCustomCurve.
    return NewManagedCurveCopy(This<AudioSource>(self).GetCurve(static_cast<AudioSourceCurveType>(type)));
}

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int32_t channel)
{
    // The native call works on the managed array's own storage, and the array's length sets how
    // many samples are asked for. Nothing is copied back afterwards.
    const FloatArray array = FloatsOf(samples);
    This<AudioSource>(self).GetOutputData(array.data, array.count, channel);
}

void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int32_t channel, int32_t window)
{
    const FloatArray array = FloatsOf(samples);
    // The window is cast to FMOD's enum without a mapping, so the managed enum has to keep the
    // same numeric values as FMOD's.
    This<AudioSource>(self).GetSpectrumData(array.data, array.count, channel, static_cast<FMOD_DSP_FFT_WINDOW>(window));
}

int32_t AudioSource_GetNumExtensionProperties(MonoObject* self) { return This<AudioSource>(self).GetExtensionPropertyCount(); }
int32_t AudioSource_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(MonoObject* self, const int32_t* extension)
{
    // A property name crosses the boundary as its integer id, by address, and is built again from
    // that id here.
    return This<AudioSource>(self).GetExtensionPropertyCount(PropertyName(*extension));
}
int32_t AudioSource_INTERNAL_CALL_ReadExtensionName(MonoObject* self, int32_t index, int32_t* name)
{
    // The id goes back twice, through the out parameter and as the return value, and both are
    // always the same number.
    const int32_t id = This<AudioSource>(self).GetExtensionName(index).id;
    *name = id;
    return id;
}
int32_t AudioSource_INTERNAL_CALL_ReadExtensionPropertyName(MonoObject* self, int32_t index, int32_t* name)
{
    const int32_t id = This<AudioSource>(self).GetExtensionPropertyName(index).id;
    *name = id;
    return id;
}
float AudioSource_ReadExtensionPropertyValue(MonoObject* self, int32_t index) { return This<AudioSource>(self).GetExtensionPropertyValue(index); }
bool AudioSource_INTERNAL_CALL_ReadExtensionProperty(MonoObject* self, const int32_t* extension, const int32_t* property, float* value)
{
    // The result is read into a local first, so the script's variable is written only on success
    // and keeps its old content when the answer is false.
    float found = 0.0f;
    if (!This<AudioSource>(self).ReadExtensionProperty(PropertyName(*extension), PropertyName(*property), found))
        return false;
    *value = found;
    return true;
}
void AudioSource_INTERNAL_CALL_ClearExtensionProperties(MonoObject* self, const int32_t* extension)
{
    This<AudioSource>(self).ClearExtensionProperties(PropertyName(*extension));
}

// The object parameter stays unnamed because it is never resolved; that is also why these errors
// carry no context object. The getter answers 0 and the setter drops its value.
#define MORIX_AUDIO_SOURCE_RETIRED(property, message)                                                                                      \
    float AudioSource_get_##property(MonoObject*)                                                                                          \
    {                                                                                                                                      \
        MORIX_LOG_ERROR(message);                                                                                                          \
        return 0.0f;                                                                                                                       \
    }                                                                                                                                      \
    void AudioSource_set_##property(MonoObject*, float) { MORIX_LOG_ERROR(message); }
MORIX_AUDIO_SOURCE_RETIRED(minVolume, "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.")
MORIX_AUDIO_SOURCE_RETIRED(maxVolume, "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.")
MORIX_AUDIO_SOURCE_RETIRED(rolloffFactor, "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.")
#undef MORIX_AUDIO_SOURCE_RETIRED

bool AudioSource_SetSpatializerFloat(MonoObject* self, int32_t index, float value) { return This<AudioSource>(self).SetSpatializerFloat(index, value); }
bool AudioSource_GetSpatializerFloat(MonoObject* self, int32_t index, float* value)
{
    // The script's own float is passed by reference, so unlike in ReadExtensionProperty the native
    // method decides what it holds when the answer is false.
    return This<AudioSource>(self).GetSpatializerFloat(index, *value);
}
bool AudioSource_SetAmbisonicDecoderFloat(MonoObject* self, int32_t index, float value)
{
    return This<AudioSource>(self).SetAmbisonicDecoderFloat(index, value);
}
bool AudioSource_GetAmbisonicDecoderFloat(MonoObject* self, int32_t index, float* value)
{
    return This<AudioSource>(self).GetAmbisonicDecoderFloat(index, *value);
}
} // namespace morix::audio_bindings
