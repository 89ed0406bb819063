// The internal calls of MorixEngine.AudioClip: its metadata, loading, the load state as scripts
// see it, its samples read and written by whole frames straight from and into the managed
// array, and clips made by scripts (a run-time object, then its script-generated sound).
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
float AudioClip_get_length(MonoObject* self) { return This<AudioClip>(self).GetLengthSeconds(); }
int32_t AudioClip_get_samples(MonoObject* self) { return static_cast<int32_t>(This<AudioClip>(self).GetSampleCount()); }
int32_t AudioClip_get_channels(MonoObject* self) { return This<AudioClip>(self).GetChannelCount(); }
int32_t AudioClip_get_frequency(MonoObject* self) { return static_cast<int32_t>(This<AudioClip>(self).GetFrequency()); }
bool AudioClip_get_isReadyToPlay(MonoObject* self) { return This<AudioClip>(self).IsReadyToPlay(); }
int32_t AudioClip_get_loadType(MonoObject* self) { return This<AudioClip>(self).m_LoadType; }
bool AudioClip_LoadAudioData(MonoObject* self) { return This<AudioClip>(self).LoadAudioData(); }
bool AudioClip_UnloadAudioData(MonoObject* self) { return This<AudioClip>(self).UnloadAudioData(); }
bool AudioClip_get_preloadAudioData(MonoObject* self) { return This<AudioClip>(self).GetPreloadAudioData(); }
bool AudioClip_get_ambisonic(MonoObject* self) { return This<AudioClip>(self).m_Ambisonic; }
bool AudioClip_get_loadInBackground(MonoObject* self) { return This<AudioClip>(self).m_LoadInBackground; }

int32_t AudioClip_get_loadState(MonoObject* self)
{
    AudioClip& clip = This<AudioClip>(self);
    if (clip.GetLegacyData() != nullptr)
        return clip.IsReadyToPlay() ? 2 : 0;
    switch (clip.GetSoundLoadState())
    {
        case SoundHandleShared::kLoadingBank:
        case SoundHandleShared::kLoadingSound: return 1;
        case SoundHandleShared::kLoaded: return 2;
        case SoundHandleShared::kFailed: return 3;
        default: return 0;
    }
}

bool AudioClip_GetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    const AudioClip& clip = This<AudioClip>(self);
    const int32_t channels = clip.GetChannelCount();
    if (channels < 1)
    {
        MORIX_LOG_ERROR_OBJECT(clip.GetInstanceID(), "AudioClip.GetData failed; AudioClip %s contains no data", clip.GetName());
        return false;
    }
    const FloatArray array = FloatsOf(data);
    return clip.GetData(array.data, static_cast<uint32_t>(array.count / channels), static_cast<uint32_t>(offsetSamples));
}

bool AudioClip_SetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = This<AudioClip>(self);
    const int32_t channels = clip.GetChannelCount();
    if (channels < 1)
    {
        MORIX_LOG_ERROR_OBJECT(clip.GetInstanceID(), "AudioClip.SetData failed; AudioClip %s contains no data", clip.GetName());
        return false;
    }
    if (offsetSamples < 0 || static_cast<uint32_t>(offsetSamples) >= clip.GetSampleCount())
        ThrowArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const FloatArray array = FloatsOf(data);
    if (array.count == 0)
        ThrowArgumentException("AudioClip.SetData failed; invalid data");
    return clip.SetData(array.data, static_cast<uint32_t>(array.count / channels), static_cast<uint32_t>(offsetSamples));
}

MonoObject* AudioClip_Construct_Internal()
{
    Object* clip = ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    return WrapperOf(clip);
}

void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int32_t lengthSamples, int32_t channels, int32_t frequency, uint8_t stream)
{
    const String text = ConvertManagedStringArgument(name);
    AudioClip& clip = This<AudioClip>(self);
    // The channel count travels as 16 bits.
    clip.InitUserSound(text.c_str(), lengthSamples, static_cast<int16_t>(channels), frequency, stream != 0);
}
} // namespace morix::audio_bindings
