// The internal calls of MorixEngine.Audio.AudioMixerSnapshot. A snapshot whose mixer does not
// resolve transitions nowhere.
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self)
{
    return WrapperOf(This<AudioMixerSnapshot>(self).GetAudioMixerReference().GetInstanceID());
}

void AudioMixerSnapshot_TransitionTo(MonoObject* self, float timeToReach)
{
    AudioMixerSnapshot& snapshot = This<AudioMixerSnapshot>(self);
    if (AudioMixer* mixer = snapshot.GetAudioMixer())
        mixer->TransitionToSnapshot(&snapshot, timeToReach);
}
} // namespace morix::audio_bindings
