// The Animation component's commands: play, cross-fade, blend and queue states by name, stop
// and rewind, add and remove clips, look states up and the queue worked off once per step.
#include "Modules/Animation/Legacy/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AnimationCurveUtility.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix
{
namespace
{
double PlaybackCurrentTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

// Compares length and then bytes, so characters after an embedded null count too, unlike with
// strcmp.
bool SameName(const String& a, const String& b) { return a.size() == b.size() && std::memcmp(a.c_str(), b.c_str(), a.size()) == 0; }

bool InScope(const AnimationState& state, LegacyPlayMode playMode, int32_t layer)
{
    return (playMode & kLegacyPlayAllLayers) != 0 || state.GetLayer() == layer;
}

void AddFlags(AnimationState& state, AnimationStateFlags added) { state.SetFlags(AnimationStateFlags(state.GetFlags() | added)); }

// A clone of Run is called 'Run - Queued Clone', so a lookup of Run does not find it; StopNamed
// and IsPlaying go by the parent name instead.
const char kQueuedCloneSuffix[] = " - Queued Clone";
} // namespace

// BuildAnimationStates runs before the search, so the list is current; among equal names the first
// in m_States wins.
AnimationState* Animation::GetState(const String& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (SameName(state->GetName(), name))
            return state;
    return nullptr;
}

int32_t Animation::GetStateCount()
{
    BuildAnimationStates();
    return static_cast<int32_t>(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    BuildAnimationStates();
    if (index < 0 || static_cast<size_t>(index) >= m_States.size())
        return nullptr;
    return m_States[static_cast<size_t>(index)];
}

// Only the address is compared and the state is not read, so a pointer to a deleted state may be
// asked about.
bool Animation::HasState(const AnimationState* state)
{
    BuildAnimationStates();
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end();
}

AnimationState* Animation::GetStateByClip(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

bool Animation::IsLayerPlaying(int32_t layer) const
{
    for (const AnimationState* state : m_States)
        if (state->GetLayer() == layer && state->GetEnabled())
            return true;
    return false;
}

// Searches the attached clips and not the states; entries that resolve to no clip are skipped.
AnimationClip* Animation::GetClip(const String& name)
{
    for (const PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* clip = entry.Get(); clip != nullptr && std::strcmp(clip->GetName(), name.c_str()) == 0)
            return clip;
    return nullptr;
}

namespace
{
void LogNotFound(const Animation& animation, const String& name)
{
    MORIX_LOG_ERROR_OBJECT(animation.GetInstanceID(),
                           "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
                           "with the name '%s' or call this function only for existing animations.",
                           name.c_str(), name.c_str());
}

void LogNotAttached(const Animation& animation, const AnimationState* state)
{
    MORIX_LOG_ERROR_OBJECT(animation.GetInstanceID(),
                           "The animation state %s could not be played because it is not attached to the animation component!\nYou have "
                           "to provide an animation state that is attached to the same animation component.",
                           state != nullptr ? state->GetName().c_str() : "");
}
} // namespace

// Brings target to weight 1 and takes the other states in scope to 0, over fadeLength or at once.
// Scope is the target's layer, or every layer when playMode has the all-layers bit. The states are
// used as they stand, without a call to BuildAnimationStates.
void Animation::CrossFadeState(AnimationState* target, LegacyPlayMode playMode, bool pruneQueue, float fadeLength)
{
    const bool attached = target != nullptr && std::find(m_States.begin(), m_States.end(), target) != m_States.end();
    if (target != nullptr)
    {
        const int32_t layer = target->GetLayer();
        target->SetEnabled(true);
        if (fadeLength > 0.001f)
        {
            // The false clears a pending stop: a target that was fading out would otherwise still
            // be stopped when its weight reached 1.
            target->Blend(1.0f, fadeLength, false);
            // The same length serves for the target's own fade-out: with a clip that stops at 2.0
            // and a length of 0.3, it starts at 1.7.
            target->SetAutoFadeOutLength(fadeLength);
            for (AnimationState* state : m_States)
                if (state != target && InScope(*state, playMode, layer))
                    state->Blend(0.0f, fadeLength, true);
        }
        else
        {
            target->SetWeight(1.0f, false);
            target->SetAutoFadeOutLength(fadeLength);
            for (AnimationState* state : m_States)
                if (state != target && InScope(*state, playMode, layer))
                {
                    // Stop leaves the weight alone, so it is set to 0 separately; SetWeight also
                    // cancels what is left of a fade.
                    state->Stop();
                    state->SetWeight(0.0f, false);
                }
        }
        // Starting something by command drops the queued entries in its scope. ProcessQueue passes
        // false, since it is walking m_PlayQueue itself and the entries behind the one it starts
        // must stay.
        if (pruneQueue)
        {
            for (size_t i = 0; i < m_PlayQueue.size();)
            {
                AnimationState* queued = m_PlayQueue[i].state;
                if ((playMode & kLegacyPlayAllLayers) != 0 || queued->GetLayer() == layer)
                {
                    queued->Stop();
                    // Stop marks a queued clone for destruction only while it is enabled. A clone
                    // still waiting has usually not been enabled, so the flag is set here as well.
                    AddFlags(*queued, AnimationStateFlags(kAnimationStateQueuedClone | kAnimationStateDestroy));
                    m_PlayQueue.erase(m_PlayQueue.begin() + i);
                }
                else
                    ++i;
            }
        }
    }
    if (!attached)
        LogNotAttached(*this, target);
}

void Animation::PlayState(AnimationState* state, LegacyPlayMode playMode)
{
    if (playMode == kLegacyPlayQueued)
        QueueCrossFadeState(state, kLegacyQueueCompleteOthers, kLegacyPlaySameLayer, 0.0f);
    else
        CrossFadeState(state, playMode, true, 0.0f);
}

// Returns true on every path; an unknown name shows only in the log.
bool Animation::Play(const String& name, LegacyPlayMode playMode)
{
    if (playMode == kLegacyPlayQueued)
    {
        PlayQueued(name, kLegacyQueueCompleteOthers, kLegacyPlaySameLayer, 0.0f);
        return true;
    }
    if (AnimationState* state = GetState(name))
        CrossFadeState(state, playMode, true, 0.0f);
    else
        LogNotFound(*this, name);
    return true;
}

void Animation::CrossFade(const String& name, LegacyPlayMode playMode, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        CrossFadeState(state, playMode, true, fadeLength);
    else
        LogNotFound(*this, name);
}

void Animation::BlendState(AnimationState* state, float targetWeight, float fadeLength)
{
    if (state == nullptr || std::find(m_States.begin(), m_States.end(), state) == m_States.end())
    {
        LogNotAttached(*this, state);
        return;
    }
    state->SetEnabled(true);
    state->Blend(targetWeight, fadeLength, false);
    state->SetAutoFadeOutLength(fadeLength);
}

void Animation::Blend(const String& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        BlendState(state, targetWeight, fadeLength);
    else
        LogNotFound(*this, name);
}

// The clone gets its own time, weight and flags, so the same clip can play again while the source
// is still running. It lives in m_States; null comes back when the source is not attached.
AnimationState* Animation::CreateQueuedClone(AnimationState* source)
{
    BuildAnimationStates();
    if (source == nullptr || std::find(m_States.begin(), m_States.end(), source) == m_States.end())
        return nullptr;
    AnimationState* clone = new AnimationState();
    String name = source->GetName();
    name += kQueuedCloneSuffix;
    clone->Init(name, source->GetClip(), source->GetWrapMode(), true, PlaybackCurrentTime());
    clone->SetParentName(source->GetName());
    clone->SetLayer(source->GetLayer());
    // The array stays owned by the source; the clone only points at it.
    clone->ShareCurveArray(*source);
    // Init marked the curves and the layer dirty, but both were just taken from the source.
    clone->ClearDirtyFlags();
    m_States.push_back(clone);
    m_RebuildFlags |= kAnimationResortStates;
    return clone;
}

AnimationState* Animation::QueueCrossFadeState(AnimationState* state, LegacyQueueMode queueMode, LegacyPlayMode playMode, float fadeLength)
{
    AnimationState* clone = CreateQueuedClone(state);
    if (clone == nullptr)
    {
        LogNotAttached(*this, state);
        return nullptr;
    }
    // This flag makes the clone temporary: stopping it while enabled marks it for destruction.
    AddFlags(*clone, kAnimationStateQueuedClone);
    if (queueMode != kLegacyQueueCompleteOthers)
        CrossFadeState(clone, playMode, true, fadeLength);
    else
        m_PlayQueue.push_back(QueuedAnimation{playMode, kLegacyQueueCompleteOthers, fadeLength, clone});
    return clone;
}

AnimationState* Animation::PlayQueued(const String& name, LegacyQueueMode queueMode, LegacyPlayMode playMode, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogNotFound(*this, name);
        return nullptr;
    }
    return QueueCrossFadeState(state, queueMode, playMode, fadeLength);
}

void Animation::ProcessQueue(bool& somethingToSample)
{
    for (size_t i = 0; i < m_PlayQueue.size();)
    {
        // Copied because the entry is used after it is erased from the queue.
        const QueuedAnimation entry = m_PlayQueue[i];
        AnimationState* clone = entry.state;
        const int32_t layer = clone->GetLayer();
        float remaining = 0.0f;
        for (const AnimationState* state : m_States)
        {
            if (!state->GetEnabled() || (entry.playMode != kLegacyPlayAllLayers && state->GetLayer() != layer))
                continue;
            // Modes after kClipWrapOnce have no end, so the remaining time is infinite and the
            // entry waits until that state is disabled.
            if (static_cast<uint32_t>(state->GetWrapMode()) <= static_cast<uint32_t>(kClipWrapOnce))
                remaining = std::max(remaining, state->GetRange().stop - static_cast<float>(state->GetTime()));
            else
                remaining = std::numeric_limits<float>::infinity();
        }
        if (remaining > entry.fadeLength)
        {
            ++i;
            continue;
        }
        m_PlayQueue.erase(m_PlayQueue.begin() + i);
        const LegacyPlayMode scope = LegacyPlayMode(entry.playMode & kLegacyPlayAllLayers);
        CrossFadeState(clone, scope, false, entry.fadeLength);
        somethingToSample = true;
    }
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_PlayQueue.clear();
}

// A clone answers to its parent's name: stopping Run stops Run and the clones made from it, and
// waiting entries of Run leave the queue.
void Animation::StopNamed(const String& name)
{
    for (AnimationState* state : m_States)
    {
        const bool clone = (state->GetEventFlags() & kAnimationStateCloned) != 0;
        if (clone ? SameName(state->GetParentName(), name) : SameName(state->GetName(), name))
            state->Stop();
    }
    for (size_t i = 0; i < m_PlayQueue.size();)
    {
        if (SameName(m_PlayQueue[i].state->GetParentName(), name))
            m_PlayQueue.erase(m_PlayQueue.begin() + i);
        else
            ++i;
    }
}

// Only the times change; enabled flags, weights and the queue stay as they are.
void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0f);
}

void Animation::RewindNamed(const String& name)
{
    // Returns before GetState, which would build the states just to rewind one.
    if (m_States.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying(const String& name)
{
    if (AnimationState* state = GetState(name); state != nullptr && state->GetEnabled())
        return true;
    // The state itself may be stopped while a clone of it plays, which counts as playing the name.
    for (const AnimationState* state : m_States)
        if (state->GetEnabled() && (state->GetEventFlags() & kAnimationStateCloned) != 0 && SameName(state->GetParentName(), name))
            return true;
    return false;
}

// Returns false without a message when no default clip is set, and with one when the clip has no
// state.
bool Animation::PlayDefaultAnimation(LegacyPlayMode playMode)
{
    AnimationClip* clip = m_Animation.Get();
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
        {
            PlayState(state, playMode);
            return true;
        }
    PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__, "Default clip could not be found in attached animations list.");
    return false;
}

// Attaches the source itself when the whole clip is wanted under its own name, and otherwise a
// copy with the new name. A clip already attached under that name is replaced in place, and its
// state is exchanged for a new one.
void Animation::AddClip(AnimationClip* source, const String& newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    AnimationClip* clip = ValidateLegacyClip(source);
    if (clip == nullptr)
        return;
    const bool wholeClip = firstFrame == kAnimationWholeClipFirstFrame && lastFrame == kAnimationWholeClipLastFrame && !addLoopFrame;
    if (!wholeClip || std::strcmp(clip->GetName(), newName.c_str()) != 0)
    {
        AnimationClip* copy = static_cast<AnimationClip*>(
            ProduceObject(AnimationClip::GetStaticTypeRecord(), AnimationClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        if (copy == nullptr)
            return;
        copy->Reset();
        CopySerializedData(*clip, *copy);
        copy->SetName(newName.c_str());
        if (!wholeClip)
        {
            // CopySerializedData brought the source's curves along, so they are emptied before the
            // chosen range is copied in.
            copy->GetRotationCurves().clear();
            copy->GetEulerCurves().clear();
            copy->GetPositionCurves().clear();
            copy->GetScaleCurves().clear();
            copy->GetFloatCurves().clear();
            copy->GetPPtrCurves().clear();
            const float rate = clip->GetSampleRate();
            // Frames become seconds through the sample rate: frames 15 to 45 at 30 per second give
            // 0.5 to 1.5.
            clip->CopyCurveRange(*copy, addLoopFrame, static_cast<float>(firstFrame) / rate, static_cast<float>(lastFrame) / rate);
            copy->ClipWasModified();
        }
        const InstanceID id = copy->GetInstanceID();
        auto at = std::lower_bound(m_OwnedClipCopies.begin(), m_OwnedClipCopies.end(), id);
        if (at == m_OwnedClipCopies.end() || *at != id)
            m_OwnedClipCopies.insert(at, id);
        clip = copy;
    }
    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* existing = entry.Get(); existing != nullptr && std::strcmp(existing->GetName(), newName.c_str()) == 0)
        {
            entry = PPtr<AnimationClip>(clip);
            replaced = true;
            break;
        }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    // With no states built yet the clip list is enough, as the lookups build them later.
    if (m_States.empty())
        return;
    m_RebuildFlags |= kAnimationRebuildBoundCurves;
    for (size_t i = 0; i < m_States.size(); ++i)
        if (SameName(m_States[i]->GetName(), newName))
        {
            DeleteOrFlagState(i);
            break;
        }
    AnimationState* state = new AnimationState();
    m_States.push_back(state);
    state->Init(newName, clip, StateWrapModeFor(*clip), false, PlaybackCurrentTime());
    m_RebuildFlags |= kAnimationResortStates;
}

void Animation::RemoveClip(AnimationClip* clip)
{
    bool removed = false;
    // Backwards, so that an erase does not shift entries still to be visited. A null clip compares
    // as ID 0.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    // Queued clones share the clip and so go with it.
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetClip() == clip)
            DeleteOrFlagState(i);
    m_RebuildFlags |= kAnimationRebuildBoundCurves;
}

void Animation::RemoveClipNamed(const String& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (AnimationClip* clip = m_Animations[i].Get(); clip != nullptr && std::strcmp(clip->GetName(), name.c_str()) == 0)
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (SameName(m_States[i]->GetName(), name))
            DeleteOrFlagState(i);
    m_RebuildFlags |= kAnimationRebuildBoundCurves;
}

// Kept sorted for the binary search and without duplicates, so syncing a layer twice has no
// further effect.
void Animation::SyncLayer(int32_t layer)
{
    auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}
} // namespace morix
