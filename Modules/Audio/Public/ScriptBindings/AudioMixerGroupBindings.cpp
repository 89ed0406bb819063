// The internal calls of MorixEngine.Audio.AudioMixerGroup.
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
// Answers the owning mixer from the instance ID in the group's stored reference, leaving the
// wrapper lookup to WrapperOf.
MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self)
{
    return WrapperOf(This<AudioMixerGroup>(self).GetAudioMixerReference().GetInstanceID());
}
} // namespace morix::audio_bindings
