/*
 * Builds a fixed tree of playables and moves its branches between three ports as transitions
 * finish or are interrupted. Create makes the tree once; after that, branches are only
 * disconnected and reconnected. The other methods depend on m_SnapshotPort: it tells GetSnapshot
 * where the mixer's own snapshot sits, and GetStateInput which port holds no state. Calls that
 * name a side go through GetStateInput, so on a port without a state's mixer they do nothing or
 * return an empty result.
 */
#include "Modules/Animation/Playables/AnimatorStateMixerPlayable.h"

#include <cstring>

#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationPoseSnapshotPlayable.h"

namespace morix
{
namespace
{
constexpr int32_t kCurrentPort = 0;
constexpr int32_t kNextPort = 1;
constexpr int32_t kStatePorts = 3;

template<class T>
T* AddInternalPlayable(PlayableGraph& graph)
{
    T* playable = AddAnimationPlayable<T>(graph);
    if (playable != nullptr)
        playable->SetRestrictions(kInternalPlayableRestrictions);
    return playable;
}

// One state's mixer: clipCount clip playables, then a snapshot; every weight 0.
AnimationMixerPlayable* CreateStateInput(PlayableGraph& graph, AnimationPlayable& owner, int32_t port, uint32_t clipCount)
{
    AnimationMixerPlayable* mixer = AddInternalPlayable<AnimationMixerPlayable>(graph);
    if (mixer == nullptr)
        return nullptr;
    mixer->SetInputCount(int32_t(clipCount) + 1);
    // Joined to the owner before its own inputs are made, so that if one of them fails, the
    // half-filled mixer goes with the owner when Create destroys the owner's subgraph.
    if (!ConnectAnimationInput(mixer, &owner, 0, port))
        return nullptr;
    // The bound is inclusive: with clipCount 2, passes 0 and 1 make clips and pass 2 makes the
    // snapshot at port 2. A clipCount of 0 leaves only the snapshot.
    for (uint32_t i = 0; i <= clipCount; ++i)
    {
        AnimationPlayable* input = i < clipCount
                                       ? static_cast<AnimationPlayable*>(AddInternalPlayable<AnimationClipPlayable>(graph))
                                       : static_cast<AnimationPlayable*>(AddInternalPlayable<AnimationPoseSnapshotPlayable>(graph));
        if (input == nullptr || !ConnectAnimationInput(input, mixer, 0, int32_t(i)))
            return nullptr;
        mixer->SetInputWeight(int32_t(i), 0.0f);
    }
    return mixer;
}

// An unchecked cast that passes null through. It holds only while the port layout says what is
// connected, so a change to the layout must keep every caller's type true.
template<class T>
T* As(AnimationPlayable* playable)
{
    return static_cast<T*>(playable);
}
} // namespace

AnimatorStateMixerPlayable* AnimatorStateMixerPlayable::Create(PlayableGraph& graph, uint32_t clipCount)
{
    AnimatorStateMixerPlayable* mixer = AddInternalPlayable<AnimatorStateMixerPlayable>(graph);
    if (mixer == nullptr)
        return nullptr;
    mixer->SetInputCount(kStatePorts);
    bool made = CreateStateInput(graph, *mixer, kCurrentPort, clipCount) != nullptr &&
                CreateStateInput(graph, *mixer, kNextPort, clipCount) != nullptr;
    if (made)
    {
        AnimationPoseSnapshotPlayable* snapshot = AddInternalPlayable<AnimationPoseSnapshotPlayable>(graph);
        made = snapshot != nullptr && ConnectAnimationInput(snapshot, mixer, 0, 2);
    }
    if (!made)
    {
        graph.DestroySubgraph(mixer->GetHandle());
        return nullptr;
    }
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, 0.0f);
    mixer->SetInputWeight(2, 0.0f);
    return mixer;
}

AnimationPlayable* AnimatorStateMixerPlayable::PortInput(int32_t port) const
{
    if (port < 0 || port >= Playable::GetInputCount())
        return nullptr;
    return static_cast<AnimationPlayable*>(GetInput(port).source);
}

// A null source leaves the port disconnected, so an empty port moves along with the others when
// branches change places.
void AnimatorStateMixerPlayable::Reconnect(AnimationPlayable* source, int32_t port)
{
    if (source != nullptr)
        ConnectAnimationInput(source, this, 0, port);
}

AnimationMixerPlayable* AnimatorStateMixerPlayable::GetStateInput(StateMixerSide side) const
{
    const int32_t port = side == kStateMixerCurrent ? kCurrentPort : kNextPort;
    // The snapshot standing in front of an interrupted transition is not a state's mixer.
    if (uint32_t(port) == m_SnapshotPort)
        return nullptr;
    return As<AnimationMixerPlayable>(PortInput(port));
}

AnimationPoseSnapshotPlayable* AnimatorStateMixerPlayable::GetSnapshot() const
{
    return As<AnimationPoseSnapshotPlayable>(PortInput(int32_t(m_SnapshotPort)));
}

// A state's last input is its snapshot, hence the + 1: with 4 clips there are 5 inputs, so input 3
// passes (4 < 5) and input 4 gives null. The 64-bit sum keeps the largest uint32 from wrapping to
// 0 and passing.
AnimationClipPlayable* AnimatorStateMixerPlayable::GetClipPlayable(StateMixerSide side, uint32_t input) const
{
    const AnimationMixerPlayable* state = GetStateInput(side);
    if (state == nullptr || int64_t(input) + 1 >= state->GetInputCount())
        return nullptr;
    return As<AnimationClipPlayable>(static_cast<AnimationPlayable*>(state->GetInput(int32_t(input)).source));
}

// Makes the next state current. In the plain layout ports 0 and 1 trade places; after an
// interruption the next state goes to 0, the interrupted one to 1 and the snapshot back to 2. The
// weight of port 0 is left to SetStateWeights.
void AnimatorStateMixerPlayable::SwapStates()
{
    if (m_SnapshotPort != 0)
    {
        // All sources are read before the first disconnect, since a disconnected port no longer
        // tells what it held.
        AnimationPlayable* current = PortInput(kCurrentPort);
        AnimationPlayable* next = PortInput(kNextPort);
        DisconnectAnimationInput(this, kCurrentPort);
        DisconnectAnimationInput(this, kNextPort);
        Reconnect(next, kCurrentPort);
        Reconnect(current, kNextPort);
        // The state just left keeps no clip of its own.
        if (AnimationMixerPlayable* left = As<AnimationMixerPlayable>(PortInput(kNextPort)))
        {
            for (int32_t i = 0; i + 1 < left->GetInputCount(); ++i)
            {
                left->SetInputWeight(i, 0.0f);
                if (AnimationClipPlayable* clip = As<AnimationClipPlayable>(static_cast<AnimationPlayable*>(left->GetInput(i).source)))
                    clip->SetClip(nullptr);
            }
        }
    }
    else
    {
        AnimationPlayable* snapshot = PortInput(0);
        AnimationPlayable* next = PortInput(kNextPort);
        AnimationPlayable* interrupted = PortInput(2);
        DisconnectAnimationInput(this, 0);
        DisconnectAnimationInput(this, 1);
        DisconnectAnimationInput(this, 2);
        Reconnect(next, 0);
        Reconnect(interrupted, 1);
        Reconnect(snapshot, 2);
        // Set before GetSnapshot, which looks at this port; with the old value 0 it would cast the
        // new current state's mixer to a snapshot.
        m_SnapshotPort = 2;
        if (AnimationPoseSnapshotPlayable* own = GetSnapshot())
            own->SetApplyFootIK(false);
    }
    Playable::SetInputWeight(1, 0.0f);
    Playable::SetInputWeight(2, 0.0f);
}

// Puts the snapshot in the current state's place and parks that state at port 2 with weight 0,
// while the next state stays at 1: (current, next, snapshot) becomes (snapshot, next, current).
// Capturing the pose is a separate call, RequestSnapshotCapture.
void AnimatorStateMixerPlayable::BeginInterruption(bool footIK, bool interruptionFlag)
{
    m_InterruptionFlag = interruptionFlag;
    AnimationPoseSnapshotPlayable* snapshot = GetSnapshot();
    if (snapshot != nullptr)
        snapshot->SetApplyFootIK(footIK);
    AnimationPlayable* current = PortInput(kCurrentPort);
    const int32_t port = int32_t(m_SnapshotPort);
    DisconnectAnimationInput(this, kCurrentPort);
    if (port != kCurrentPort)
        DisconnectAnimationInput(this, port);
    Reconnect(snapshot, kCurrentPort);
    Reconnect(current, 2);
    Playable::SetInputWeight(2, 0.0f);
    // From here GetStateInput gives null for the current side, so per-input calls on that side
    // have no effect until SwapStates moves the snapshot back.
    m_SnapshotPort = 0;
}

// Acts only when the requested layout differs from the present one, so repeating a call changes
// nothing. The way back is SwapStates, which makes the next state current and takes no footIK.
void AnimatorStateMixerPlayable::SetInterruptionState(bool interrupted, bool footIK)
{
    if (m_SnapshotPort != 0 && interrupted)
        BeginInterruption(footIK, false);
    else if (m_SnapshotPort == 0 && !interrupted)
        SwapStates();
}

void AnimatorStateMixerPlayable::RequestSnapshotCapture()
{
    if (AnimationPoseSnapshotPlayable* snapshot = GetSnapshot())
        snapshot->RequestCapture();
}

void AnimatorStateMixerPlayable::SetStateWeights(float current, float next)
{
    Playable::SetInputWeight(kCurrentPort, current);
    Playable::SetInputWeight(kNextPort, next);
}

// Counts the state's snapshot too, so it is one more than the number of clips.
uint32_t AnimatorStateMixerPlayable::GetInputCount(StateMixerSide side) const
{
    const AnimationMixerPlayable* state = GetStateInput(side);
    return state != nullptr ? uint32_t(state->GetInputCount()) : 0;
}

float AnimatorStateMixerPlayable::GetInputWeight(StateMixerSide side, uint32_t input) const
{
    const AnimationMixerPlayable* state = GetStateInput(side);
    return state != nullptr && int64_t(input) < state->GetInputCount() ? state->GetInputWeight(int32_t(input)) : 0.0f;
}

void AnimatorStateMixerPlayable::SetInputWeight(StateMixerSide side, uint32_t input, float weight)
{
    AnimationMixerPlayable* state = GetStateInput(side);
    if (state != nullptr && int64_t(input) < state->GetInputCount())
        state->SetInputWeight(int32_t(input), weight);
}

void AnimatorStateMixerPlayable::RequestSideSnapshotCapture(StateMixerSide side)
{
    const AnimationMixerPlayable* state = GetStateInput(side);
    if (state == nullptr || state->GetInputCount() == 0)
        return;
    if (auto* snapshot =
            As<AnimationPoseSnapshotPlayable>(static_cast<AnimationPlayable*>(state->GetInput(state->GetInputCount() - 1).source)))
        snapshot->RequestCapture();
}

void AnimatorStateMixerPlayable::SetClip(StateMixerSide side, uint32_t input, const Object* clip)
{
    if (AnimationClipPlayable* playable = GetClipPlayable(side, input))
        playable->SetClip(clip);
}

AnimationEventFiringMode AnimatorStateMixerPlayable::GetEventFiringMode(StateMixerSide side, uint32_t input) const
{
    const AnimationClipPlayable* playable = GetClipPlayable(side, input);
    return playable != nullptr ? playable->GetEventFiringMode() : kEventFiringNone;
}

void AnimatorStateMixerPlayable::SetEventFiringMode(StateMixerSide side, uint32_t input, AnimationEventFiringMode mode)
{
    if (AnimationClipPlayable* playable = GetClipPlayable(side, input))
        playable->SetEventFiringMode(mode);
}

void AnimatorStateMixerPlayable::SetClipPlayback(StateMixerSide side, uint32_t input, const StateClipPlayback& playback)
{
    AnimationClipPlayable* playable = GetClipPlayable(side, input);
    if (playable == nullptr)
        return;
    playable->SetTimeScale(playback.m_Speed);
    playable->SetApplyFootIK(playback.m_IKOnFeet);
    // The clip's previous time first, so that the event range covers this step's advance.
    playable->SetTime(playback.m_PreviousTime);
    playable->SetTime(playback.m_Time);
    AnimatorStateInfo info;
    info.nameHash = int32_t(playback.m_NameID);
    info.pathHash = int32_t(playback.m_PathID);
    info.fullPathHash = int32_t(playback.m_FullPathID);
    info.normalizedTime = playback.m_NormalizedTime;
    info.length = playback.m_StateDuration;
    info.speed = playback.m_StateSpeed;
    info.speedMultiplier = playback.m_SpeedModifier;
    info.tagHash = int32_t(playback.m_TagID);
    info.loop = playback.m_Loop ? 1 : 0;
    // The state info is handed over as nine 32-bit words. The assert stops the build if the struct
    // changes size, and memcpy keeps the bits of the floats without converting them.
    uint32_t words[9];
    static_assert(sizeof(words) == sizeof(info), "nine words");
    std::memcpy(words, &info, sizeof(words));
    playable->SetStateContext(playback.m_Memory, words);
}
} // namespace morix
