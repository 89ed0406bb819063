/*
 * Turns each audio output evaluated in a director frame into walks over the playables that feed
 * it. OnPrepareFrame stores the frame's clock and rate; OnApplyFMOD later uses them up and resets
 * them together with the rewire request. Changing the target only raises that request, so groups
 * are rebuilt in ProcessOutput and nowhere else. The playback walk comes last because it works on
 * the groups the rewire walks have just assigned.
 */
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
namespace
{
constexpr const char kAudioPlayableOutputReportFile[] = "Modules/Audio/Public/Director/AudioPlayableOutput";
constexpr int32_t kAudioOutputPhase = 5;

// The walks of an output evaluated this frame with a DSP clock.
void ProcessOutput(AudioPlayableOutput& output, Playable& source, PlayableGraph& graph, FMOD::System* system)
{
    AudioTraversalData root;
    root.target = output.GetTarget();
    root.fmodSystem = system;
    root.playable = &source;
    // Limits the first step of the walk to the input with the same index as the output's port:
    // port 2 walks input 2 only, an index out of range walks nothing, and -1 walks every input.
    root.inputIndex = output.GetSourceInputPort();
    root.needsOwnGroup = true;
    root.unmuteOwnedGroups = true;
    // All four conditions must hold. A graph in manual update mode is still walked and weighted,
    // but with isPlaying false.
    root.isPlaying = IsPlayModeActive() && graph.IsPlaying() && graph.GetTimeUpdateMode() != GraphTimeUpdateMode::Manual &&
                     source.GetPlayState() == static_cast<int32_t>(PlayState::Playing);
    root.dspClock = output.GetDSPClock();
    root.sampleRate = output.GetSampleRate();
    if (output.IsRewireRequested())
    {
        dynamic_array<FMOD::ChannelGroup*> discardGroups(kMemAudio);
        root.discardGroups = &discardGroups;
        if (root.target != nullptr)
            GetAudioManager().AddActiveSource(*root.target);
        // Two separate walks: the connections are read again only after the first walk has
        // re-attached the whole tree, since a later re-attachment could make them stale.
        TraverseAudioPlayables(AudioTraversalCallbacks{&AssignChannelGroup, &RefreshChannelGroup}, root);
        TraverseAudioPlayables(AudioTraversalCallbacks{&UpdateDSPConnections, &ApplyWeights}, root);
        // Only now nothing plays into them any more.
        for (size_t i = 0; i < discardGroups.size(); ++i)
            if (discardGroups[i] != nullptr)
                if (FMOD_RESULT result = discardGroups[i]->release(); result != FMOD_OK)
                    LogAudioPlayableCallError(kAudioPlayableOutputReportFile, result, __LINE__, "discardGroups[i]->release()");
        // The list lives only in this block, and playback is copied from root below, so the
        // pointer must not outlast it.
        root.discardGroups = nullptr;
    }
    AudioTraversalData playback = root;
    // Unmuting belongs to the rewire walks; ApplyWeights runs again here on each processed frame
    // with the flag off.
    playback.unmuteOwnedGroups = false;
    TraverseAudioPlayables(AudioTraversalCallbacks{&UpdatePlaybackStep, &ApplyWeights}, playback);
}
} // namespace

void AudioPlayableOutput::CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests)
{
    requests.push_back(PhaseCallbackRequest{&AudioPlayableOutput::OnApplyFMOD, kAudioOutputPhase});
}

void AudioPlayableOutput::OnPrepareFrame(const FrameData& frame)
{
    PlayableOutput::OnPrepareFrame(frame);
    m_DSPClock = frame.dspClock;
    m_SampleRate = frame.dspSampleRate;
}

void AudioPlayableOutput::SetTarget(Object* target) { SetTargetID(target != nullptr ? target->GetInstanceID() : 0); }

void AudioPlayableOutput::SetTargetID(InstanceID target)
{
    m_Target = target;
    m_RewireRequested = true;
}

AudioSource* AudioPlayableOutput::GetTarget() const
{
    if (m_Target == 0)
        return nullptr;
    // Resolved by ID on each call, so a destroyed source yields null instead of a dangling
    // pointer. SetTargetID takes any ID, hence the type check before the cast.
    Object* object = DereferenceInstanceID(m_Target);
    return object != nullptr && object->IsDerivedFrom(AudioSource::GetStaticTypeRecord()) ? static_cast<AudioSource*>(object) : nullptr;
}

void AudioPlayableOutput::OnApplyFMOD(const dynamic_array<PlayableOutput*>& outputs)
{
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    // Returning here leaves the rewire requests of all outputs standing for a later frame.
    if (system == nullptr)
    {
        MORIX_LOG_ERROR("AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.");
        return;
    }
    for (PlayableOutput* entry : outputs)
    {
        if (entry == nullptr)
            continue;
        // The cast is unchecked: the list may hold only null entries and outputs of this class.
        AudioPlayableOutput& output = *static_cast<AudioPlayableOutput*>(entry);
        Playable* source = output.GetSourcePlayable();
        // A pending rewire survives this skip, unlike the one below, because nothing is reset.
        if (source == nullptr || output.m_DSPClock == 0)
            continue;
        PlayableGraph* graph = output.GetGraph();
        if (graph == nullptr || source->GetLastPreparedFrameId() != graph->GetFrameId())
        {
            // Not evaluated this frame: a pending rewire is dropped with the frame's values.
            output.m_SampleRate = 0;
            output.m_DSPClock = 0;
            output.m_RewireRequested = false;
            continue;
        }
        ProcessOutput(output, *source, *graph, system);
        // With the clock back at 0, an output that is not prepared again stops at the check above
        // in the next frame.
        output.m_SampleRate = 0;
        output.m_DSPClock = 0;
        output.m_RewireRequested = false;
    }
}

void SetAudioPlayableOutputTarget(PlayableOutput& output, InstanceID source)
{
    // Any other kind of output is ignored without a log; the cast below depends on this check.
    if (output.GetOutputType() != static_cast<int32_t>(PlayableType::Audio) || !output.IsOfClass(PlayableManagedClass::AudioPlayableOutput))
        return;
    static_cast<AudioPlayableOutput&>(output).SetTargetID(source);
}
} // namespace morix
