/*
 * Walks a graph of playables depth first and wires its audio playables to channel groups of the
 * sound engine. Traverse works out weight, parent, group need and play state for each child, and
 * the step functions, passed as callbacks before or after the children, act on them.
 * AssignChannelGroup marks a rewired group through its user data, and RefreshChannelGroup reads
 * that mark to attach units again; connections are then looked up and weights applied. A playable
 * either owns its group or borrows one from above, and m_OwnsChannelGroup decides who may release
 * it.
 */
#include "Modules/Audio/Public/Director/AudioPlayable.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
namespace
{
constexpr const char kAudioPlayableReportFile[] = "Modules/Audio/Public/Director/AudioPlayable";

// A call on a handle that is not there fails as the engine would answer it.
#define MORIX_AUDIO_PLAYABLE_CALL(handle, call, text)                                                                                      \
    do                                                                                                                                     \
    {                                                                                                                                      \
        const FMOD_RESULT result_ = (handle) != nullptr ? (handle)->call : FMOD_ERR_INVALID_HANDLE;                                        \
        if (result_ != FMOD_OK)                                                                                                            \
            LogAudioPlayableCallError(kAudioPlayableReportFile, result_, __LINE__, text);                                                               \
    } while (false)

// Walks without a graph (a playable not added to one) are bounded by this depth.
constexpr size_t kLooseDepthLimit = 4096;

// Shared by reference through the whole recursion, so one walk reports a loop once however many
// branches run into it.
struct TraversalBound
{
    size_t limit;
    bool reported;
};

// Each child gets its own copy of the data, so what a step or a branch changes there does not
// reach its siblings. An empty port gives a null playable and ends that branch.
void Traverse(const AudioTraversalCallbacks& callbacks, AudioTraversalData& data, size_t depth, TraversalBound& bound)
{
    Playable* const playable = data.playable;
    if (playable == nullptr)
        return;
    if (depth >= bound.limit)
    {
        if (!bound.reported)
            MORIX_LOG_ERROR("The audio playables' walk went deeper than the graph has playables: the graph loops and the walk stops here.");
        bound.reported = true;
        return;
    }
    // Playables of other types get no callback but are still walked through, and their weights are
    // folded into the audio playables below them.
    const bool isAudio = IsAudioPlayable(playable);
    if (callbacks.pre != nullptr && isAudio)
        callbacks.pre(data);
    const int32_t count = playable->GetInputCount();
    const bool mixes = count > 1;
    int32_t first = 0;
    int32_t end = count;
    // An index of -1 means all inputs; any other follows just that port. An index out of range
    // leaves an empty span, so nothing below is visited.
    if (data.inputIndex != -1)
    {
        const bool inRange = data.inputIndex >= 0 && data.inputIndex < count;
        first = inRange ? data.inputIndex : 0;
        end = inRange ? data.inputIndex + 1 : 0;
    }
    // The input count is read again on each pass because a step may have changed the inputs.
    for (int32_t index = first; index < end && index < playable->GetInputCount(); ++index)
    {
        const PlayableInputPort port = playable->GetInput(index);
        Playable* const child = IsPlayablePeer(port.source) ? port.source : nullptr;
        const float weight = port.weight;
        AudioTraversalData next = data;
        next.playable = child;
        next.inputIndex = -1;
        // A child with several outputs passes on only the input whose number matches the output
        // leading here: reached through its output 1, it is followed into its input 1. The search
        // runs downward, so the highest matching output wins.
        if (child != nullptr && child->GetOutputCount() > 1)
            for (int32_t output = child->GetOutputCount() - 1; output >= 0; --output)
                if (child->GetOutput(output).destination == playable)
                {
                    next.inputIndex = output;
                    break;
                }
        next.parentAudioPlayable = isAudio ? static_cast<AudioPlayable*>(playable) : data.parentAudioPlayable;
        // An audio parent starts the weight anew and other playables multiply into it. A mixer
        // port of 0.5 followed by a non-audio port of 0.4 gives the audio playable below 0.2.
        next.localWeight = isAudio ? weight : data.localWeight * weight;
        // The chain weight starts anew at each playable with several inputs and multiplies through
        // single-input ones: 0.8 from a mixer, then 0.5 through a single input, gives 0.4, where
        // the local weight below an audio playable is 0.5.
        next.chainWeight = mixes ? next.localWeight : data.chainWeight * weight;
        // An audio playable asks for separate groups only for its own several inputs; a playable
        // of another type also passes on the need from above.
        next.needsOwnGroup = isAudio ? mixes : (mixes || data.needsOwnGroup);
        // Play state is combined along the path, so one paused playable makes everything below it
        // count as not playing.
        next.isPlaying = data.isPlaying && child != nullptr && child->GetPlayState() == static_cast<int32_t>(PlayState::Playing);
        Traverse(callbacks, next, depth + 1, bound);
    }
    if (callbacks.post != nullptr && isAudio)
        callbacks.post(data);
}

// The cast holds because Traverse calls the steps for audio playables only.
AudioPlayable& Visited(const AudioTraversalData& data) { return *static_cast<AudioPlayable*>(data.playable); }

void MuteIfAny(FMOD::ChannelGroup* group)
{
    if (group != nullptr)
        SetChannelGroupOutputMix(group, 0.0f);
}

// The state is stored as a number in the group's user data pointer, which must therefore never be
// dereferenced.
void SetRefreshState(FMOD::ChannelGroup* group, ChannelGroupRefreshState state)
{
    MORIX_AUDIO_PLAYABLE_CALL(group, setUserData(reinterpret_cast<void*>(static_cast<uintptr_t>(state))),
                              "group->setUserData((void*)refreshState)");
}

// The sound system of the audio manager, or null (audio off, or not started).
FMOD::System* ManagerSystem() { return GetAudioManager().GetFMODSystem(); }
} // namespace

void LogAudioPlayableCallError(const char* file, int32_t result, int line, const char* call)
{
    if (result != FMOD_OK)
        MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(static_cast<FMOD_RESULT>(result)));
}

bool IsAudioPlayable(const Playable* playable) { return playable != nullptr && playable->GetType() == PlayableType::Audio; }

void TraverseAudioPlayables(const AudioTraversalCallbacks& callbacks, const AudioTraversalData& data)
{
    if (data.playable == nullptr)
        return;
    const PlayableGraph* graph = data.playable->GetGraph();
    // A path of an acyclic graph visits each of its playables at most once.
    TraversalBound bound{graph != nullptr ? graph->GetPlayableCount() + 1 : kLooseDepthLimit, false};
    // A copy, because steps take the data as writable and the caller's must stay unchanged.
    AudioTraversalData root = data;
    Traverse(callbacks, root, 0, bound);
}

// The mix sits on the connection between the group's head unit and its first output. If a lookup
// fails the null handle is passed along, so each later call logs an error instead of crashing.
void SetChannelGroupOutputMix(FMOD::ChannelGroup* group, float mix)
{
    FMOD::DSP* head = nullptr;
    FMOD::DSPConnection* connection = nullptr;
    MORIX_AUDIO_PLAYABLE_CALL(group, getDSPHead(&head), "group->getDSPHead(&dspHead)");
    MORIX_AUDIO_PLAYABLE_CALL(head, getOutput(0, nullptr, &connection), "dspHead->getOutput(0, NULL, &connection)");
    MORIX_AUDIO_PLAYABLE_CALL(connection, setMix(mix), "connection->setMix(mix)");
}

// Has to run before the children are visited, since each child reads the group its parent was just
// given. The target is the parent's group, else the source's dry group, else the manager's own
// group.
void AssignChannelGroup(AudioTraversalData& data)
{
    AudioPlayable& current = Visited(data);
    AudioPlayable* parent = data.parentAudioPlayable;
    FMOD::ChannelGroup* target = nullptr;
    if (parent != nullptr && parent->m_ChannelGroup != nullptr)
        target = parent->m_ChannelGroup;
    else
    {
        if (data.target != nullptr)
        {
            data.target->SetupGroups();
            target = data.target->GetDryGroup();
        }
        if (target == nullptr)
            target = GetAudioManager().GetChannelGroupNoFXUseVolume();
    }
    // Recorded on the parent for ApplyWeights, which sets an audibility factor only on playables
    // whose inputs have separate groups.
    if (parent != nullptr)
        parent->m_ReceivesMixedInputs = data.needsOwnGroup;

    const bool owns = current.m_OwnsChannelGroup;
    // The case of a clip newly placed under a mixer with two inputs: it leaves the shared group
    // and gets its own below the mixer's.
    if (!owns && data.needsOwnGroup)
    {
        MuteIfAny(current.m_ChannelGroup);
        FMOD::ChannelGroup* group = nullptr;
        MORIX_AUDIO_PLAYABLE_CALL(data.fmodSystem, createChannelGroup("AudioPlayable Group", &group),
                                  "fmodSystem->createChannelGroup(\"AudioPlayable Group\", &group)");
        MORIX_AUDIO_PLAYABLE_CALL(target, addGroup(group), "target->addGroup(group)");
        current.m_OwnsChannelGroup = true;
        current.m_ChannelGroup = group;
        if (group != nullptr)
            current.ListWithSoundSystem();
        // A new group starts silent; ApplyWeights raises it to 1 when the walk asks for owned
        // groups to be unmuted.
        MuteIfAny(group);
        SetRefreshState(group, CHANNELGROUP_REFRESH_REQUIRED);
    }
    else if (owns && data.needsOwnGroup)
    {
        // An owned group is moved only when its parent has changed. Its units move with it, so no
        // refresh is marked.
        FMOD::ChannelGroup* parentGroup = nullptr;
        MORIX_AUDIO_PLAYABLE_CALL(current.m_ChannelGroup, getParentGroup(&parentGroup), "m_ChannelGroup->getParentGroup(&parentGroup)");
        if (parentGroup != target)
            MORIX_AUDIO_PLAYABLE_CALL(target, addGroup(current.m_ChannelGroup), "target->addGroup(m_ChannelGroup)");
    }
    else if (owns && !data.needsOwnGroup)
    {
        // The reverse case, such as a mixer reduced to one input: the playable gives up its group
        // and shares the target.
        MuteIfAny(current.m_ChannelGroup);
        // Released by the output after its walks, when nothing plays into it any more.
        if (data.discardGroups != nullptr)
            data.discardGroups->push_back(current.m_ChannelGroup);
        current.m_ChannelGroup = target;
        current.m_OwnsChannelGroup = false;
        MuteIfAny(target);
        SetRefreshState(target, CHANNELGROUP_REFRESH_REQUIRED);
    }
    else
    {
        // Nothing changed, so the group is neither muted nor marked and the sound goes on
        // undisturbed.
        if (current.m_ChannelGroup == target)
            return;
        MuteIfAny(current.m_ChannelGroup);
        current.m_ChannelGroup = target;
        MuteIfAny(target);
        SetRefreshState(target, CHANNELGROUP_REFRESH_REQUIRED);
    }
}

// Playables in groups without the mark are left as they are, which keeps a walk over unchanged
// wiring cheap.
void RefreshChannelGroup(AudioTraversalData& data)
{
    AudioPlayable& current = Visited(data);
    FMOD::ChannelGroup* group = current.m_ChannelGroup;
    void* state = nullptr;
    MORIX_AUDIO_PLAYABLE_CALL(group, getUserData(&state), "m_ChannelGroup->getUserData(&refreshState)");
    if (reinterpret_cast<uintptr_t>(state) != CHANNELGROUP_REFRESH_REQUIRED)
        return;
    current.AttachToChannelGroup(data.fmodSystem);
    // Attaching moved the unit, so a connection cached before it no longer describes the wiring.
    current.InvalidateDSPConnection(data.fmodSystem);
    // Only the owner clears the mark. Playables that share the group must be visited before the
    // owner, or they would find the mark gone and not attach.
    if (current.m_OwnsChannelGroup)
        SetRefreshState(group, CHANNELGROUP_REFRESH_CLEARED);
}

void UpdateDSPConnections(AudioTraversalData& data) { Visited(data).UpdateDSPConnection(data.fmodSystem); }

void ApplyWeights(AudioTraversalData& data)
{
    AudioPlayable& current = Visited(data);
    current.SetAttenuation(data.localWeight);
    // Takes the chain weight, which covers the single-input playables passed since the last mixing
    // point, and not just the local one.
    if (current.m_ReceivesMixedInputs)
        MORIX_AUDIO_PLAYABLE_CALL(current.m_ChannelGroup, setAudibilityFactor(data.chainWeight),
                                  "m_ChannelGroup->setAudibilityFactor(chainWeight)");
    if (data.unmuteOwnedGroups && current.m_OwnsChannelGroup)
        SetChannelGroupOutputMix(current.m_ChannelGroup, 1.0f);
}

void UpdatePlaybackStep(AudioTraversalData& data)
{
    Visited(data).UpdatePlayback(data.fmodSystem, data.target, data.isPlaying, data.dspClock, data.sampleRate);
}

void DetachStep(AudioTraversalData& data) { Visited(data).DetachFromChannelGroup(data.fmodSystem); }

// Meant to run after the children, so that groups nested in this one are released first. A
// borrowed group is only forgotten, as its owner releases it.
void ReleaseOwnedChannelGroup(AudioTraversalData& data)
{
    AudioPlayable& current = Visited(data);
    if (current.m_OwnsChannelGroup)
        MORIX_AUDIO_PLAYABLE_CALL(current.m_ChannelGroup, release(), "m_ChannelGroup->release()");
    current.m_ChannelGroup = nullptr;
    current.m_OwnsChannelGroup = false;
    current.m_ReceivesMixedInputs = false;
}

AudioPlayable::AudioPlayable() : Playable(PlayableType::Audio) {}

void AudioPlayable::AttachToChannelGroup(FMOD::System*) {}
void AudioPlayable::UpdatePlayback(FMOD::System*, AudioSource*, bool, uint64_t, uint32_t) {}
void AudioPlayable::UpdateDSPConnection(FMOD::System*) {}
void AudioPlayable::InvalidateDSPConnection(FMOD::System*) {}
void AudioPlayable::DetachFromChannelGroup(FMOD::System*) {}

void AudioPlayable::MuteChannelGroup() { MuteIfAny(m_ChannelGroup); }

void AudioPlayable::RequestChannelGroupRefresh() { SetRefreshState(m_ChannelGroup, CHANNELGROUP_REFRESH_REQUIRED); }

void AudioPlayable::ListWithSoundSystem()
{
    if (ManagerSystem() != nullptr)
        GetAudioManager().AddFilterUnitHolder(*this);
}

// The pointer is cleared even for a borrowed group, because that group may not outlive the closing
// sound system.
void AudioPlayable::ReleaseUnitBeforeClose()
{
    if (m_OwnsChannelGroup && m_ChannelGroup != nullptr)
        MORIX_AUDIO_PLAYABLE_CALL(m_ChannelGroup, release(), "m_ChannelGroup->release()");
    m_ChannelGroup = nullptr;
    m_OwnsChannelGroup = false;
    m_ReceivesMixedInputs = false;
}

// Rebuilds nothing itself: it asks each audio output of the graph to rewire, and their next walk
// makes groups and units again. Type and class are both tested before the cast.
void AudioPlayable::RestoreUnitAfterStart()
{
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    for (PlayableOutputListNode* node = graph->GetOutputs().First(); node != graph->GetOutputs().End(); node = node->next)
        if (node->output->GetOutputType() == static_cast<int32_t>(PlayableType::Audio) &&
            node->output->IsOfClass(PlayableManagedClass::AudioPlayableOutput))
            static_cast<AudioPlayableOutput*>(node->output)->RequestRewire();
}

void AudioPlayable::DisconnectOutput(int32_t port)
{
    Playable::DisconnectOutput(port);
    FMOD::System* system = ManagerSystem();
    FMOD::ChannelGroup* const group = m_ChannelGroup;
    // Silenced before anything is taken apart, so the changes below are not heard.
    MuteIfAny(group);
    // Read before the walk, which clears both fields. Afterwards an owned group has been released
    // and the saved pointer to it must not be used.
    const bool owned = m_OwnsChannelGroup;
    AudioTraversalData data;
    data.fmodSystem = system;
    data.playable = this;
    data.needsOwnGroup = true;
    // Detaching runs on the way down and releasing on the way up, so everything below has left a
    // group before that group is released.
    TraverseAudioPlayables(AudioTraversalCallbacks{&DetachStep, &ReleaseOwnedChannelGroup}, data);
    // A group shared with the parent plays on for the parent's other inputs.
    if (group != nullptr && !owned)
        SetChannelGroupOutputMix(group, 1.0f);
}

void AudioPlayable::OnDestroy()
{
    // Without a sound system the group went with it (the manager's list let it go first).
    if (m_ChannelGroup != nullptr && m_OwnsChannelGroup && ManagerSystem() != nullptr)
        MORIX_AUDIO_PLAYABLE_CALL(m_ChannelGroup, release(), "m_ChannelGroup->release()");
    m_ChannelGroup = nullptr;
    m_OwnsChannelGroup = false;
    m_ReceivesMixedInputs = false;
    // Unlinked before the base class destroys the playable, so no list keeps a node of a dead
    // object.
    m_UnitNode.Unlink();
    Playable::OnDestroy();
}
} // namespace morix
#undef MORIX_AUDIO_PLAYABLE_CALL
