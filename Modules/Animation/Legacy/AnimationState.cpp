/*
 * Plays one clip for an Animation component, keeping its time, speed, weight and event position.
 * Each step goes through UpdateAnimation, which advances the unwrapped m_Time, derives
 * m_WrappedTime within the clip's range, fires the events passed on the way and then works on
 * fades. Event callbacks may change the state in the middle of that, so SetTime and Stop request a
 * resync, and the event code checks for one after every callback. OnClipChanged refreshes the
 * states linked to a clip through m_ClipNode.
 */
#include "Modules/Animation/Legacy/AnimationState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Legacy/AnimationStateBindings.h"

namespace morix
{
namespace
{
constexpr float kNoStopTime = std::numeric_limits<float>::infinity();
constexpr float kStateFadeEpsilon = 0.0001f;
constexpr float kStateInstantFadeSpeed = 100000.0f;

bool StopsAtStopTime(ClipWrapMode wrapMode) { return static_cast<uint32_t>(wrapMode) <= static_cast<uint32_t>(kClipWrapOnce); }

int32_t SignOf(float value) { return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0); }

// v = (target - weight) / length for a fade longer than 0.001, else an immediate one; a running
// fade toward (nearly) the same target that is already faster is kept; a fade too slow to move
// becomes immediate.
float ChooseFadeSpeed(float targetWeight, float weight, float length, bool fading, float runningTarget, float runningSpeed)
{
    // From 0.2 to 1.0 over 0.4 gives 2.0 per second. A very short fade gets a speed so high that
    // an ordinary step overshoots and is clamped to the target.
    float speed = static_cast<double>(length) > 0.001 ? (targetWeight - weight) / length : (targetWeight - weight) * kStateInstantFadeSpeed;
    // Without this, asking for the same fade every frame would keep slowing it: 0 to 1 over 0.4
    // starts at 2.5, but asked again at weight 0.5 it would drop to 1.25.
    if (fading && std::fabs(runningTarget - targetWeight) < kStateFadeEpsilon && std::fabs(runningSpeed) > std::fabs(speed))
        speed = runningSpeed;
    if (std::fabs(speed) <= kStateFadeEpsilon)
        speed = kStateInstantFadeSpeed;
    return speed;
}
} // namespace

// Maps an unwrapped time into the range. Times already inside come back unchanged in every mode,
// and so does a NaN, as the negated test lets it through.
float WrapAnimationTime(const ClipRange& range, ClipWrapMode wrapMode, float time)
{
    const float start = range.start;
    const float end = range.stop;
    if (!(time >= end || time < start))
        return time;
    const float length = end - start;
    switch (wrapMode)
    {
        case kClipWrapOnce:
        case kClipWrapClampForever: return time >= end ? end : start;
        case kClipWrapLoop:
            // A one-key clip has no length to repeat over.
            if (length == 0.0f)
                return start;
            // With a range of 1 to 3, time 6 gives 5 - 2 * 2 + 1 = 2; floor makes it work below
            // the start too, where time 0 also gives 2.
            return (time - start) - std::floor((time - start) / length) * length + start;
        case kClipWrapPingPong:
        {
            if (length == 0.0f)
                return start;
            const float d = time - start;
            // The time folds with a period of twice the length. For a range of 0 to 2, time 3
            // gives u = 1 and result 1 on the way back, and time 5 gives u = -1 and again 1 on the
            // way forward.
            const float u = d - std::floor(d / (2.0f * length)) * 2.0f * length - length;
            return length - std::fabs(u) + start;
        }
        default: return time;
    }
}

// Counts lengths since the start of the range. For 0 to 2, time 3 is in pass 1 and time -1 in pass
// -1. Zero length and NaN give pass 0.
int32_t PingPongPassIndex(const ClipRange& range, double time)
{
    const float length = range.stop - range.start;
    if (length == 0.0f)
        return 0;
    const float c = static_cast<float>((time - range.start) / length);
    if (std::isnan(c))
        return 0;
    // Toward minus infinity: a negative value loses just under one before truncation, in double
    // so that an exact negative integer stays itself (in float -1 - 0.99999994 rounds to -2).
    const double rounded = c < 0.0f ? static_cast<double>(c) - 0.99999994 : static_cast<double>(c);
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

AnimationState::AnimationState() : m_Name(kMemString), m_ParentName(kMemString), m_MixingTransforms(kMemAnimation)
{
    m_ClipNode.state = this;
}

AnimationState::~AnimationState()
{
    m_MixingTransforms.clear();
    m_Name.clear();
    m_ParentName.clear();
    FreeCurveArray();
    // The clip's list must not keep a node of a deleted state, which OnClipChanged would write
    // through.
    m_ClipNode.RemoveFromList();
    // A live wrapper then refers to no state: its calls raise the null-reference exception.
    if (m_ScriptHandle.HasHandle())
        ForgetManagedAnimationState(*this);
    if (void* wrapper = ManagedObjectHandle::GetScriptObject(m_ScriptHandle))
        SetManagedObjectNativePointer(static_cast<MonoObject*>(wrapper), nullptr);
    ManagedObjectHandle::Release(m_ScriptHandle);
}

// Prepares the state for playing from time 0 at speed 1, disabled and with weight 0. With a null
// clip the name and range stay as they were and the state joins no list.
void AnimationState::Init(const String& name, AnimationClip* clip, ClipWrapMode wrapMode, bool isClone, double currentTime)
{
    m_Flags = static_cast<uint8_t>(m_Flags & ~kAnimationStateHasEvents);
    m_Clip = clip;
    m_EventFlags = isClone ? kAnimationStateCloned : 0;
    if (clip != nullptr)
    {
        m_Range = clip->GetRange();
        clip->GetStateList().PushBack(m_ClipNode);
        m_Name = name;
        if (!clip->GetEvents().empty())
            m_Flags |= kAnimationStateHasEvents;
    }
    m_BlendMode = kAnimationBlendModeBlend;
    m_Weight = 0.0f;
    m_EventCursor = -1;
    m_AutoFadeOutLength = 0.0f;
    RequestEventResync();
    m_WrappedTime = 0.0f;
    m_Time = 0.0;
    m_LastUpdateTime = currentTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    // Curve ownership has to survive, or FreeCurveArray would no longer delete the array; the
    // enabled and fading flags go.
    m_Flags = static_cast<uint8_t>(m_Flags & (kAnimationStateOwnsCurves | kAnimationStateHasEvents));
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapAnimationTime(m_Range, wrapMode, 0.0f);
    m_StopTime = StopsAtStopTime(wrapMode) ? m_Range.stop : kNoStopTime;
    m_DirtyFlags = kAnimationStateDirtyCurves | kAnimationStateDirtyLayer;
}

// Backward playback ends at the start of the range: for 0 to 2 at speed -1 the stop time is 0.
// Modes without an end get an infinity in the direction of play.
void AnimationState::UpdateStopTime()
{
    if (StopsAtStopTime(m_WrapMode))
        m_StopTime = m_Speed >= 0.0f ? m_Range.stop : m_Range.start;
    else
        m_StopTime = m_Speed >= 0.0f ? kNoStopTime : -kNoStopTime;
}

// m_Time keeps the unwrapped value: 5 on a loop of 0 to 2 is stored as 5 with a wrapped time of 1.
// The event cursor belongs to the old position, hence the resync.
void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapAnimationTime(m_Range, m_WrapMode, time);
    RequestEventResync();
}

void AnimationState::SetSpeed(float speed)
{
    // Both event flags together mean that a callback set the speed to 0 on an event and playback
    // rests exactly there.
    const bool paused = (m_EventFlags & (kAnimationStateResync | kAnimationStateNoEventAhead)) ==
                        (kAnimationStateResync | kAnimationStateNoEventAhead);
    if (paused)
    {
        if (speed == 0.0f)
        {
            m_Speed = m_EffectiveSpeed = 0.0f;
            UpdateStopTime();
            return;
        }
        // The cursor moves in clip time, so in an odd ping-pong pass, which runs mirrored, a
        // positive speed moves it down.
        int32_t direction = speed > 0.0f ? 1 : -1;
        if (m_WrapMode == kClipWrapPingPong && (PingPongPassIndex(m_Range, m_Time) & 1) != 0)
            direction = -direction;
        m_EventFlags = static_cast<uint8_t>(m_EventFlags & ~(kAnimationStateResync | kAnimationStateNoEventAhead));
        // Past the event paused on, so that it does not fire again.
        m_EventCursor += direction;
    }
    else if (SignOf(m_Speed) != SignOf(speed))
        RequestEventResync();
    m_Speed = m_EffectiveSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetWrapMode(ClipWrapMode wrapMode)
{
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapAnimationTime(m_Range, wrapMode, static_cast<float>(m_Time));
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock, so time spent disabled is not played: off at 10, on again at 15, a step
    // at 15.02 advances by 0.02 and not by 5.02. Enabling an enabled state leaves the clock alone.
    if (enabled && !GetEnabled())
        if (const TimeManager* time = TimeManagerInstance())
            m_LastUpdateTime = time->GetCurrentTime();
    m_Flags = enabled ? static_cast<uint8_t>(m_Flags | kAnimationStateEnabled) : static_cast<uint8_t>(m_Flags & ~kAnimationStateEnabled);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags = static_cast<uint8_t>(m_Flags & ~(kAnimationStateFading | kAnimationStateAutoFadeStarted | kAnimationStateStopWhenFaded));
    if (stopWhenFaded)
        m_Flags |= kAnimationStateStopWhenFaded;
}

void AnimationState::Blend(float targetWeight, float fadeLength, bool stopWhenFaded)
{
    // Computed first, while m_FadeTarget and m_FadeSpeed still describe the running fade.
    m_FadeSpeed = ChooseFadeSpeed(targetWeight, m_Weight, fadeLength, (m_Flags & kAnimationStateFading) != 0, m_FadeTarget, m_FadeSpeed);
    m_FadeTarget = targetWeight;
    m_Flags = static_cast<uint8_t>((m_Flags | kAnimationStateFading) & ~(kAnimationStateStopWhenFaded | kAnimationStateAutoFadeStarted));
    if (stopWhenFaded)
        m_Flags |= kAnimationStateStopWhenFaded;
}

void AnimationState::Stop()
{
    if ((m_Flags & (kAnimationStateEnabled | kAnimationStateQueuedClone)) == (kAnimationStateEnabled | kAnimationStateQueuedClone))
        m_Flags |= kAnimationStateDestroy;
    m_Flags = static_cast<uint8_t>(m_Flags & ~(kAnimationStateEnabled | kAnimationStateFading | kAnimationStateStopWhenFaded));
    m_Time = 0.0;
    m_WrappedTime = WrapAnimationTime(m_Range, m_WrapMode, 0.0f);
    RequestEventResync();
}

// The stop used by UpdateAnimation when a fade has run out. It keeps the last wrapped time, so
// that BeginFinalFrameSample can go back to it after the reset to 0; the true is passed on as
// UpdateAnimation's result.
bool AnimationState::RunStopSequence()
{
    m_SavedWrappedTime = m_WrappedTime;
    if ((m_Flags & (kAnimationStateEnabled | kAnimationStateQueuedClone)) == (kAnimationStateEnabled | kAnimationStateQueuedClone))
        m_Flags |= kAnimationStateDestroy;
    m_Time = 0.0;
    m_Flags = static_cast<uint8_t>(m_Flags & ~(kAnimationStateEnabled | kAnimationStateStopWhenFaded));
    m_WrappedTime = WrapAnimationTime(m_Range, m_WrapMode, 0.0f);
    RequestEventResync();
    return true;
}

bool AnimationState::UpdateAnimation(Component* owner, double currentTime)
{
    const float dt = static_cast<float>(currentTime - m_LastUpdateTime);
    m_LastUpdateTime = currentTime;
    const float delta = m_EffectiveSpeed * dt;
    // A speed of 0 skips time and events, but the fades below still run on dt.
    if (delta != 0.0f)
    {
        const double entryTime = m_Time;
        m_Time = m_Time + delta;
        const float entryWrapped = m_WrappedTime;
        const float start = m_Range.start;
        const float end = m_Range.stop;
        const float length = end - start;
        float wrapped = entryWrapped + delta;
        switch (m_WrapMode)
        {
            case kClipWrapOnce:
            case kClipWrapClampForever:
                wrapped = start > m_Time ? start : (m_Time > end ? end : static_cast<float>(m_Time));
                break;
            case kClipWrapLoop:
                // Inside the range the sum is used as it is. At an edge the value is taken anew
                // from m_Time in double: in a range of 0 to 2, m_Time 6.1 gives 6.1 - 3 * 2 = 0.1.
                if (entryWrapped + delta >= end || entryWrapped + delta < start)
                {
                    if (length == 0.0f)
                        wrapped = start;
                    else
                    {
                        const double offset = m_Time - static_cast<double>(start);
                        const double span = static_cast<double>(length);
                        wrapped = static_cast<float>((offset - std::floor(offset / span) * span) + static_cast<double>(start));
                    }
                }
                break;
            case kClipWrapPingPong:
                if (length == 0.0f)
                    wrapped = start;
                else
                {
                    const float r = static_cast<float>(m_Time) - start;
                    const float u = r - std::floor(r / (2.0f * length)) * 2.0f * length - length;
                    wrapped = length - std::fabs(u) + start;
                }
                break;
            case kClipWrapDefault: break;
            default: PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__, "Unknown wrapMode"); break;
        }
        if ((m_Flags & kAnimationStateHasEvents) != 0)
            FireEvents(owner, entryTime, entryWrapped, wrapped, delta);
        // A callback that moved the wrapped time keeps its value.
        if (m_WrappedTime == entryWrapped)
            m_WrappedTime = wrapped;
    }

    if ((m_Flags & kAnimationStateAutoFadeStarted) == 0 && StopsAtStopTime(m_WrapMode))
    {
        // How far the time is past the point where the fade-out begins. With a stop time of 2.0
        // and a length of 0.3 that point is 1.7, so time 1.75 gives 0.05; playing backward to 0 it
        // is 0.3, and time 0.2 gives 0.1.
        const double fadeStart = m_Speed >= 0.0f ? m_Time - (static_cast<double>(m_StopTime) - m_AutoFadeOutLength)
                                                 : (static_cast<double>(m_StopTime) + m_AutoFadeOutLength) - m_Time;
        const float overshoot = static_cast<float>(fadeStart);
        if (overshoot > 0.0f)
        {
            m_FadeSpeed = ChooseFadeSpeed(0.0f, m_Weight, m_AutoFadeOutLength, (m_Flags & kAnimationStateFading) != 0, m_FadeTarget, m_FadeSpeed);
            m_Flags |= kAnimationStateFading | kAnimationStateStopWhenFaded | kAnimationStateAutoFadeStarted;
            m_FadeTarget = 0.0f;
            m_Weight = m_Weight + overshoot * m_FadeSpeed;
            // A length of 0 means no fade: the state stops as soon as the time is past the stop
            // time.
            if (m_AutoFadeOutLength == 0.0f || (m_FadeSpeed > 0.0f && m_Weight > 0.0f) || (m_FadeSpeed <= 0.0f && m_Weight < 0.0f))
            {
                m_Weight = 0.0f;
                return RunStopSequence();
            }
        }
    }

    if ((m_Flags & kAnimationStateFading) != 0)
    {
        // Uses dt without the speed, so a clip at half speed fades as fast as one at full speed.
        m_Weight = m_Weight + m_FadeSpeed * dt;
        const bool arrived = (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
        if (arrived)
        {
            m_Weight = m_FadeTarget;
            m_Flags = static_cast<uint8_t>(m_Flags & ~(kAnimationStateFading | kAnimationStateAutoFadeStarted));
            if ((m_Flags & kAnimationStateStopWhenFaded) != 0)
                return RunStopSequence();
        }
    }
    return false;
}

// Puts a stopped state back for one more sample at the position RunStopSequence saved. Has to be
// paired with EndFinalFrameSample, which restores the weight and makes the same swap again to
// bring back the reset time.
void AnimationState::BeginFinalFrameSample()
{
    m_Flags |= kAnimationStateEnabled;
    m_SavedWeight = m_Weight;
    float weight;
    std::memcpy(&weight, &kFinalFrameSampleWeightPattern, sizeof(weight));
    m_Weight = weight;
    std::swap(m_WrappedTime, m_SavedWrappedTime);
}

void AnimationState::EndFinalFrameSample()
{
    m_Flags = static_cast<uint8_t>(m_Flags & ~kAnimationStateEnabled);
    m_Weight = m_SavedWeight;
    std::swap(m_WrappedTime, m_SavedWrappedTime);
}

// Clearing both flags keeps the next RunEventPass from searching with the entry time, which
// belongs to the stretch before the wrap or turn.
void AnimationState::SetCursorBetweenPasses(int32_t cursor)
{
    m_EventCursor = cursor;
    m_EventFlags = static_cast<uint8_t>(m_EventFlags & ~(kAnimationStateResync | kAnimationStateNoEventAhead));
}

// Fires the events from the cursor to pass.limit, in the direction of the pass. kInterrupted means
// a callback moved the time, turned playback or cost the state its clip, and the caller must not
// start another pass. m_Clip must not be null on entry.
AnimationState::PassResult AnimationState::RunEventPass(Component* owner, const EventPass& pass, float entryWrappedTime, float speedAtStart)
{
    if ((m_EventFlags & (kAnimationStateResync | kAnimationStateNoEventAhead)) == kAnimationStateResync)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const int32_t count = static_cast<int32_t>(events.size());
        int32_t found = -1;
        // Finds the nearest event in the direction of the pass, one at the entry time included.
        // With events at 0.5, 1.0 and 1.5 and entry at 1.0, both directions find index 1. The
        // search expects the events in time order.
        if (pass.forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= entryWrappedTime)
                    found = i;
        }
        else
        {
            for (int32_t i = count; i-- > 0 && found < 0;)
                if (events[size_t(i)].time <= entryWrappedTime)
                    found = i;
        }
        if (found >= 0)
        {
            m_EventCursor = found;
            m_EventFlags = static_cast<uint8_t>(m_EventFlags & ~(kAnimationStateResync | kAnimationStateNoEventAhead));
        }
        else
            m_EventFlags = static_cast<uint8_t>((m_EventFlags | kAnimationStateNoEventAhead) & ~kAnimationStateResync);
    }
    const int32_t step = pass.forward ? 1 : -1;
    // The clip (and with it the list) is read again after every call: a callback may replace
    // the events or destroy the clip.
    while (m_Clip != nullptr && m_EventCursor >= 0 && m_EventCursor < static_cast<int32_t>(m_Clip->GetEvents().size()))
    {
        const float eventTime = m_Clip->GetEvents()[size_t(m_EventCursor)].time;
        // An event exactly on the limit fires now, and the cursor then stands past it, so the next
        // step does not fire it again.
        if (pass.forward ? eventTime > pass.limit : eventTime < pass.limit)
            break;
        // Fired from a copy: the callback may replace the list the event lives in.
        AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventCursor)];
        const float wrappedBefore = m_WrappedTime;
        if (owner != nullptr)
            FireAnimationEvent(event, *owner, this, nullptr, nullptr);
        if ((m_EventFlags & (kAnimationStateResync | kAnimationStateNoEventAhead)) == kAnimationStateResync)
        {
            if (SignOf(speedAtStart) != SignOf(m_EffectiveSpeed) && m_WrappedTime == wrappedBefore)
            {
                // Turned around on this event: playback continues from it.
                m_WrappedTime = eventTime;
                // Turns the event's clip time back into an unwrapped time. In a loop of 0 to 2
                // whose cycle began at 4, an event at 1.5 gives 5.5; in mirrored ping-pong pass 1
                // the anchor is also 4, and the event gives 2.5.
                const double along = static_cast<double>(eventTime) - pass.origin;
                m_Time = pass.mirrored ? pass.anchor - along : pass.anchor + along;
                // The cursor stays on the event, and SetSpeed moves it on when playback resumes.
                if (m_EffectiveSpeed == 0.0f)
                    m_EventFlags |= kAnimationStateResync | kAnimationStateNoEventAhead;
                else
                {
                    // The event has just fired, so playback goes on with its neighbour on the
                    // other side: from index 2 going up, the cursor becomes 1.
                    m_EventCursor -= step;
                    m_EventFlags = static_cast<uint8_t>(m_EventFlags & ~(kAnimationStateResync | kAnimationStateNoEventAhead));
                }
            }
            return PassResult::kInterrupted;
        }
        m_EventCursor += step;
    }
    return m_Clip != nullptr ? PassResult::kCompleted : PassResult::kInterrupted;
}

// Splits the step into one pass, or two when it wraps or turns, each with the limit and the anchor
// that fit its stretch. A step longer than the clip still makes no more than two passes.
void AnimationState::FireEvents(Component* owner, double entryTime, float entryWrappedTime, float wrappedTime, float delta)
{
    if (m_Clip == nullptr)
        return;
    const float speedAtStart = m_EffectiveSpeed;
    const bool forward = speedAtStart >= 0.0f;
    const float start = m_Range.start;
    const float end = m_Range.stop;
    const float length = end - start;
    const double time = m_Time;
    const float reached = entryWrappedTime + delta;
    switch (m_WrapMode)
    {
        case kClipWrapOnce:
        case kClipWrapClampForever:
            RunEventPass(owner, EventPass{forward, static_cast<float>(time), start, start, false}, entryWrappedTime, speedAtStart);
            return;
        case kClipWrapDefault:
            RunEventPass(owner, EventPass{forward, reached, start, start, false}, entryWrappedTime, speedAtStart);
            return;
        case kClipWrapLoop:
        {
            // The unwrapped time at which the current cycle began: time 6.1 with wrapped time 0.1
            // gives 6.0. The stretch before a forward wrap uses one length less.
            const double anchor = time - (wrappedTime - start);
            if (reached >= start && reached < end)
                RunEventPass(owner, EventPass{forward, wrappedTime, start, anchor, false}, entryWrappedTime, speedAtStart);
            else if (reached >= end)
            {
                if (RunEventPass(owner, EventPass{forward, end, start, anchor - length, false}, entryWrappedTime, speedAtStart) ==
                    PassResult::kInterrupted)
                    return;
                SetCursorBetweenPasses(0);
                RunEventPass(owner, EventPass{forward, wrappedTime, start, anchor, false}, entryWrappedTime, speedAtStart);
            }
            else
            {
                const double backAnchor = time + (end - wrappedTime);
                if (RunEventPass(owner, EventPass{forward, start, start, backAnchor, false}, entryWrappedTime, speedAtStart) ==
                    PassResult::kInterrupted)
                    return;
                if (m_Clip == nullptr)
                    return;
                SetCursorBetweenPasses(static_cast<int32_t>(m_Clip->GetEvents().size()) - 1);
                RunEventPass(owner, EventPass{forward, wrappedTime, start, backAnchor - length, false}, entryWrappedTime, speedAtStart);
            }
            return;
        }
        case kClipWrapPingPong:
        {
            // Each stretch maps wrapped to unwrapped times by its own pass index: even passes run
            // forward in clip time, odd ones are mirrored.
            const int32_t before = PingPongPassIndex(m_Range, entryTime);
            const int32_t after = PingPongPassIndex(m_Range, time);
            auto stretch = [&](bool passForward, float limit, int32_t index) {
                const bool odd = (index & 1) != 0;
                // An odd pass counts down from its far end: with a range of 0 to 2, passes 1 and 2
                // both have anchor 4, and clip time 0.5 is 3.5 in pass 1 and 4.5 in pass 2.
                const double anchor = static_cast<double>(start) + (static_cast<double>(index) + (odd ? 1.0 : 0.0)) * length;
                return EventPass{passForward, limit, start, anchor, odd};
            };
            if (before == after)
            {
                const bool direction = (after & 1) != 0 ? !forward : forward;
                RunEventPass(owner, stretch(direction, wrappedTime, after), entryWrappedTime, speedAtStart);
                return;
            }
            const bool newRunsForward = (after & 1) != 0 ? !forward : forward;
            if (newRunsForward)
            {
                if (RunEventPass(owner, stretch(false, start, before), entryWrappedTime, speedAtStart) == PassResult::kInterrupted)
                    return;
                const AnimationClip::Events& events = m_Clip->GetEvents();
                // An event lying exactly on the start belongs to the pass that came down to it, so
                // the way up begins with the second one.
                SetCursorBetweenPasses(!events.empty() && events[0].time == start ? 1 : 0);
                RunEventPass(owner, stretch(true, wrappedTime, after), entryWrappedTime, speedAtStart);
            }
            else
            {
                if (RunEventPass(owner, stretch(true, end, before), entryWrappedTime, speedAtStart) == PassResult::kInterrupted)
                    return;
                const AnimationClip::Events& events = m_Clip->GetEvents();
                const int32_t count = static_cast<int32_t>(events.size());
                // The same at the other end: with three events, the last one on the end, the
                // cursor starts at 1. An empty list gives -1, and the pass fires nothing.
                SetCursorBetweenPasses(count > 0 && events[size_t(count - 1)].time == end ? count - 2 : count - 1);
                RunEventPass(owner, stretch(false, wrappedTime, after), entryWrappedTime, speedAtStart);
            }
            return;
        }
        default: return;
    }
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    const InstanceID id = transform.GetInstanceID();
    // The list is sorted by ID and holds each ID once; adding a transform again keeps its first
    // recursive setting.
    auto at = std::lower_bound(m_MixingTransforms.begin(), m_MixingTransforms.end(), id,
                               [](const MixingEntry& entry, InstanceID value) { return entry.instanceID < value; });
    if (at == m_MixingTransforms.end() || at->instanceID != id)
        m_MixingTransforms.insert(at, MixingEntry{id, recursive});
    m_DirtyFlags |= kAnimationStateDirtyCurves;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    const InstanceID id = transform.GetInstanceID();
    auto at = std::lower_bound(m_MixingTransforms.begin(), m_MixingTransforms.end(), id,
                               [](const MixingEntry& entry, InstanceID value) { return entry.instanceID < value; });
    if (at != m_MixingTransforms.end() && at->instanceID == id)
        m_MixingTransforms.erase(at);
    else
        PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                             "RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove "
                             "transforms that have been added through AddMixingTransform",
                             transform.GetName());
    m_DirtyFlags |= kAnimationStateDirtyCurves;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const InstanceID id = transform.GetInstanceID();
    for (const MixingEntry& entry : m_MixingTransforms)
    {
        if (entry.recursive)
        {
            // Looked up by ID on each call, so an entry that resolves to no object does not match.
            // The type is checked before the cast.
            Object* object = DereferenceInstanceID(entry.instanceID);
            if (object != nullptr && object->IsDerivedFrom(Transform::GetStaticTypeRecord()) &&
                transform.IsChildOf(*static_cast<Transform*>(object)))
                return true;
        }
        else if (entry.instanceID == id)
            return true;
    }
    return false;
}

void AnimationState::AllocateCurveArray(size_t count)
{
    FreeCurveArray();
    m_Curves = new void*[count]();
    m_Flags |= kAnimationStateOwnsCurves;
}

void AnimationState::ShareCurveArray(const AnimationState& owner)
{
    // Has to run before the flag is cleared, as it decides by that flag whether to delete the old
    // array. The borrowed array is usable only while the owner keeps it.
    FreeCurveArray();
    m_Curves = owner.m_Curves;
    m_Flags = static_cast<uint8_t>(m_Flags & ~kAnimationStateOwnsCurves);
}

void AnimationState::FreeCurveArray()
{
    if ((m_Flags & kAnimationStateOwnsCurves) != 0)
        delete[] m_Curves;
    m_Curves = nullptr;
    m_Flags = static_cast<uint8_t>(m_Flags & ~kAnimationStateOwnsCurves);
}

// Brings each linked state up to date after its clip changed; with a null clip the states lose
// their clip, which the event code tests for after each callback.
void AnimationState::OnClipChanged(AnimationClip* clip, AnimationClipStateList& states)
{
    for (AnimationClipStateNode* node = states.First(); node != states.End(); node = node->next)
    {
        AnimationState* state = node->state;
        if (state == nullptr)
            continue;
        state->m_DirtyFlags |= kAnimationStateDirtyCurves;
        if (clip != nullptr)
        {
            state->m_Range = clip->GetRange();
            state->m_Flags = clip->GetEvents().empty() ? static_cast<uint8_t>(state->m_Flags & ~kAnimationStateHasEvents)
                                                       : static_cast<uint8_t>(state->m_Flags | kAnimationStateHasEvents);
        }
        else
        {
            state->m_Flags = static_cast<uint8_t>(state->m_Flags & ~kAnimationStateHasEvents);
            state->m_Clip = nullptr;
        }
    }
    // Done after the walk, which needs the links between the nodes.
    if (clip == nullptr)
        states.UnlinkAll();
}
} // namespace morix
