// The internal calls of the audio playables (MorixEngine.Audio.AudioClipPlayable,
// AudioMixerPlayable, AudioPlayableOutput and MorixEngine.Playables.AudioPlayableGraphExtensions):
// every handle is checked first (the checks throw for an invalid one), then the native
// playable or output is reached. A live handle of another kind answers the neutral value and
// changes nothing, so that its fields are never read as a clip playable's or an audio output's.
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/Services/PlayableChecks.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"

namespace morix::audio_bindings
{
namespace
{
// Connects script-side handles to native audio playables and outputs. Calls on an existing object
// go through one of two checking helpers, which return null for a live object of another kind;
// getters then answer null, false or 0.0 and setters do nothing. The create calls start from a
// graph handle instead, make the object inside that graph and then set its first state, with the
// bool result telling whether it was made. Clips, targets and names arrive as managed objects and
// are converted just before use.
AudioClipPlayable* CheckedClipPlayable(const PlayableHandle* handle)
{
    CheckPlayableValid(*handle, false);
    Playable* playable = Playable::FromHandle(*handle);
    // static_cast does no check at run time, so the script class comparison is what makes the cast
    // valid. A new playable kind that reported the same script class without deriving from
    // AudioClipPlayable would break it.
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::AudioClipPlayable ? static_cast<AudioClipPlayable*>(playable)
                                                                                                         : nullptr;
}

AudioPlayableOutput* CheckedAudioOutput(const PlayableOutputHandle* handle)
{
    CheckPlayableOutputValid(*handle);
    PlayableOutput* output = PlayableOutput::FromHandle(*handle);
    // Same rule as for clip playables: the pointer is cast only once the output reports the audio
    // output's script class.
    return output != nullptr && output->GetScriptClass() == PlayableManagedClass::AudioPlayableOutput ? static_cast<AudioPlayableOutput*>(output)
                                                                                                      : nullptr;
}

} // namespace

MonoObject* AudioClipPlayable_GetClipInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = CheckedClipPlayable(handle);
    // A null result has two sources, a playable of another kind or whatever WrapperOf gives for
    // the playable's clip, and the caller cannot tell them apart.
    return playable != nullptr ? WrapperOf(playable->GetClip()) : nullptr;
}

void AudioClipPlayable_SetClipInternal(const PlayableHandle* handle, MonoObject* clip)
{
    if (AudioClipPlayable* playable = CheckedClipPlayable(handle))
        playable->SetClip(NativeOfManaged<AudioClip>(clip));
}

bool AudioClipPlayable_GetLoopedInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = CheckedClipPlayable(handle);
    // False means either not looped or not a clip playable; AudioClipPlayable_ValidateType tells
    // the two apart.
    return playable != nullptr && playable->GetLooped();
}

void AudioClipPlayable_SetLoopedInternal(const PlayableHandle* handle, uint8_t looped)
{
    // The managed bool arrives as a byte and any nonzero value turns looping on.
    if (AudioClipPlayable* playable = CheckedClipPlayable(handle))
        playable->SetLooped(looped != 0);
}

bool AudioClipPlayable_GetIsChannelPlayingInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = CheckedClipPlayable(handle);
    // The null test comes first in the && so that IsChannelPlaying is reached only on a real clip
    // playable.
    return playable != nullptr && playable->IsChannelPlaying();
}

double AudioClipPlayable_GetStartDelayInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = CheckedClipPlayable(handle);
    // 0.0 is also the answer for a playable of another kind, so it does not prove that a delay of
    // zero was set.
    return playable != nullptr ? playable->GetStartDelay() : 0.0;
}

void AudioClipPlayable_SetStartDelayInternal(const PlayableHandle* handle, double delay)
{
    if (AudioClipPlayable* playable = CheckedClipPlayable(handle))
        playable->SetStartDelay(delay);
}

double AudioClipPlayable_GetPauseDelayInternal(const PlayableHandle* handle)
{
    AudioClipPlayable* playable = CheckedClipPlayable(handle);
    return playable != nullptr ? playable->GetPauseDelay() : 0.0;
}

void AudioClipPlayable_SetPauseDelayInternal(const PlayableHandle* handle, double delay)
{
    if (AudioClipPlayable* playable = CheckedClipPlayable(handle))
        playable->SetPauseDelay(delay);
}

bool AudioClipPlayable_InternalCreateAudioClipPlayable(const PlayableGraphHandle* graphHandle, MonoObject* clip, uint8_t looping,
                                                       PlayableHandle* handle)
{
    // An invalid graph handle throws here, before anything is allocated. The null test below
    // covers a handle that passes the check and still gives no graph.
    CheckPlayableGraphValid(*graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(*graphHandle);
    if (graph == nullptr)
        return false;
    // The caller's handle is passed down to NewGraphPlayable and is not written here. On false,
    // neither the clip nor the looping has been set.
    AudioClipPlayable* playable = NewGraphPlayable<AudioClipPlayable>(*graph, handle);
    if (playable == nullptr)
        return false;
    // The clip and the looping are given after creation, through the same native setters that the
    // script properties use.
    playable->SetClip(NativeOfManaged<AudioClip>(clip));
    playable->SetLooped(looping != 0);
    return true;
}

bool AudioClipPlayable_ValidateType(const PlayableHandle* handle)
{
    // Same test as in CheckedClipPlayable, but only the answer is returned. An invalid handle
    // throws instead of giving false; false is for a live playable of another kind.
    CheckPlayableValid(*handle, false);
    const Playable* playable = Playable::FromHandle(*handle);
    return playable != nullptr && playable->GetScriptClass() == PlayableManagedClass::AudioClipPlayable;
}

bool AudioMixerPlayable_CreateAudioMixerPlayableInternal(const PlayableGraphHandle* graphHandle, int32_t inputCount, uint8_t flag,
                                                         PlayableHandle* handle)
{
    CheckPlayableGraphValid(*graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(*graphHandle);
    if (graph == nullptr)
        return false;
    AudioMixerPlayable* playable = NewGraphPlayable<AudioMixerPlayable>(*graph, handle);
    if (playable == nullptr)
        return false;
    // Inputs and flag are set only on a playable that was made, so both early returns leave
    // nothing half set up.
    playable->SetInputCount(inputCount);
    playable->SetCreationFlag(flag != 0);
    return true;
}

bool AudioPlayableGraphExtensions_InternalCreateAudioOutput(const PlayableGraphHandle* graphHandle, MonoString* name, PlayableOutputHandle* handle)
{
    CheckPlayableGraphValid(*graphHandle);
    PlayableGraph* graph = PlayableGraph::FromHandle(*graphHandle);
    if (graph == nullptr)
        return false;
    // The name's bytes as they are (a null name is the empty one).
    const String text = ConvertManagedStringArgument(name);
    // The output is built from a hash of the name, so the text is needed only for this line. For
    // the hash, a null name and an empty one are the same.
    AudioPlayableOutput* output = MORIX_NEW(AudioPlayableOutput, kMemDirector, HashPlayableOutputName(text.c_str()), graph);
    // Adding comes before the handle is handed out, so the caller never holds a handle to an
    // output that its graph does not yet list.
    graph->AddOutput(*output);
    // A null handle pointer is allowed: the output is still created and added, and the call still
    // returns true.
    if (handle != nullptr)
        *handle = output->GetHandle();
    return true;
}

MonoObject* AudioPlayableOutput_InternalGetTarget(const PlayableOutputHandle* handle)
{
    AudioPlayableOutput* output = CheckedAudioOutput(handle);
    // As with the clip getter, an output of another kind gives null rather than an exception.
    return output != nullptr ? WrapperOf(output->GetTarget()) : nullptr;
}

void AudioPlayableOutput_InternalSetTarget(const PlayableOutputHandle* handle, MonoObject* target)
{
    // The same target again still rewires the output.
    if (AudioPlayableOutput* output = CheckedAudioOutput(handle))
        output->SetTarget(NativeOfManaged<AudioSource>(target));
}
} // namespace morix::audio_bindings
