// The internal calls of MorixEngine.AudioListener: the global listener volume and pause (the
// audio manager's), the listener's velocity update mode and extension properties, and the
// whole mix's output samples and spectrum, written by the sound system straight into the
// managed array.
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// The master group of the running system, or null (the disabled error logged when audio is
// off); a channel outside the output's throws the message.
FMOD::ChannelGroup* MasterGroupForChannel(int32_t channel, const char* disabled, const char* invalidChannel)
{
    AudioManager& manager = GetAudioManager();
    FMOD::System* system = manager.GetFMODSystem();
    // A null system is a quiet case unless the settings turn audio off; either way the caller gets
    // null and must return without touching the managed array.
    if (system == nullptr)
    {
        if (manager.GetSettings().disableAudio)
            MORIX_LOG_ERROR("%s", disabled);
        return nullptr;
    }
    // Starts as null so that a call that fails, or succeeds without giving a group, ends in the
    // same null answer.
    FMOD::ChannelGroup* master = nullptr;
    if (system->getMasterChannelGroup(&master) != FMOD_OK || master == nullptr)
        return nullptr;
    int32_t channels = 0;
    // The order of the tests matters: getSoftwareFormat runs first and fills channels, which the
    // last test then reads. With 2 output channels, 0 and 1 pass while -1 and 2 throw. A failed
    // query throws the same message, since no channel can be confirmed then.
    if (system->getSoftwareFormat(nullptr, nullptr, &channels, nullptr) != FMOD_OK || channel < 0 || channel >= channels)
        ThrowArgumentException("%s", invalidChannel);
    return master;
}
} // namespace

// Volume and pause take no self: they belong to the audio manager, so a change made here holds for
// the whole output and not for one listener object.
float AudioListener_get_volume() { return GetAudioManager().GetVolume(); }
void AudioListener_set_volume(float volume) { GetAudioManager().SetVolume(volume); }
bool AudioListener_get_pause() { return GetAudioManager().GetListenerPause(); }
// The managed bool arrives as a byte, and any nonzero value counts as paused.
void AudioListener_set_pause(uint8_t paused) { GetAudioManager().SetListenerPause(paused != 0); }

int32_t AudioListener_get_velocityUpdateMode(MonoObject* self) { return This<AudioListener>(self).GetVelocityUpdateMode(); }
void AudioListener_set_velocityUpdateMode(MonoObject* self, AudioVelocityUpdateMode mode) { This<AudioListener>(self).SetVelocityUpdateMode(mode); }

void AudioListener_GetOutputDataHelper(MonoArray* samples, int32_t channel)
{
    // The system and the channel are checked before the array is looked at, so a bad channel
    // throws with the samples still unchanged.
    FMOD::ChannelGroup* master =
        MasterGroupForChannel(channel, "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
                              "AudioListener.GetOutputDataHelper failed; invalid channel");
    if (master == nullptr)
        return;
    // The array's own length decides how many samples are asked for; there is no separate count
    // argument.
    const FloatArray array = FloatsOf(samples);
    master->getWaveData(array.data, array.count, channel);
}

void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int32_t channel, int32_t window)
{
    // The same checks, in the same order, as for the output data; only the two messages differ.
    FMOD::ChannelGroup* master = MasterGroupForChannel(
        channel, "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.",
        "AudioListener.GetSpectrumDataHelper failed; invalid channel");
    if (master == nullptr)
        return;
    const FloatArray array = FloatsOf(samples);
    // The window crosses as a plain number and is cast, so the managed enum's values have to line
    // up with FMOD_DSP_FFT_WINDOW. The array's length is the spectrum size requested.
    master->getSpectrum(array.data, array.count, channel, static_cast<FMOD_DSP_FFT_WINDOW>(window));
}

int32_t AudioListener_GetNumExtensionProperties(MonoObject* self) { return This<AudioListener>(self).GetNumExtensionProperties(); }

int32_t AudioListener_INTERNAL_CALL_GetNumExtensionPropertiesForThisExtension(MonoObject* self, const int32_t* extension)
{
    // The extension name comes by address and is one int32_t here, read before the listener is
    // asked.
    return This<AudioListener>(self).GetNumExtensionPropertiesForThisExtension(*extension);
}

int32_t AudioListener_INTERNAL_CALL_ReadExtensionName(MonoObject* self, int32_t index, int32_t* name)
{
    *name = This<AudioListener>(self).ReadExtensionName(index);
    // The name goes out twice, through the pointer and as the return value, and both are the same
    // number.
    return *name;
}

int32_t AudioListener_INTERNAL_CALL_ReadExtensionPropertyName(MonoObject* self, int32_t index, int32_t* name)
{
    *name = This<AudioListener>(self).ReadExtensionPropertyName(index);
    return *name;
}

float AudioListener_ReadExtensionPropertyValue(MonoObject* self, int32_t index)
{
    return This<AudioListener>(self).ReadExtensionPropertyValue(index);
}

bool AudioListener_INTERNAL_CALL_ReadExtensionProperty(MonoObject* self, const int32_t* extension, const int32_t* property, float* value)
{
    const AudioListener& listener = This<AudioListener>(self);
    // The listener fills this local rather than the caller's float, so a property that is not
    // found returns false and leaves *value as it was.
    float found = 0.0f;
    if (!listener.ReadExtensionProperty(*extension, *property, found))
        return false;
    *value = found;
    return true;
}

void AudioListener_INTERNAL_CALL_ClearExtensionProperties(MonoObject* self, const int32_t* extension)
{
    This<AudioListener>(self).ClearExtensionProperties(*extension);
}
} // namespace morix::audio_bindings
