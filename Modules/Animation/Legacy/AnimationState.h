#pragma once
// One clip as the legacy Animation component plays it: an unwrapped play time and the wrapped
// time the clip is sampled at, speed, weight, layer, blend and wrap mode. A state fades its
// weight toward a target, stops itself at the end of non-looping playback (with an automatic
// fade-out before it), fires its clip's events as its time passes them and may be restricted to
// a set of mixing transforms. The component owns its states, initialises them, advances each
// enabled one once per update and samples their curves; scripts reach one through the managed
// "MorixEngine.AnimationState", which the state holds strongly once handed out.
//
//   AnimationState state;
//   state.Init(String("Walk"), clip, kClipWrapLoop, false, time);
//   state.SetEnabled(true);
//   bool stopped = state.UpdateAnimation(component, time + 0.02);
//
// Wrap modes: 0 default (no wrapping; stops like once), 1 once (clamps, stops), 2 loop, 4
// ping-pong, 8 clamp forever (never stops by itself); any other value logs "Unknown wrapMode"
// on every advancing update and adds the step unwrapped.
//
// Threads: main thread only (the component's update, script calls, event callbacks, which may
// call back into the same state).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace morix
{
class Component;
class Transform;

// Bits of the first flag word.
enum AnimationStateFlags : uint8_t
{
    kAnimationStateFading = 1u << 0,
    kAnimationStateEnabled = 1u << 1,
    kAnimationStateStopWhenFaded = 1u << 2,
    kAnimationStateQueuedClone = 1u << 3,
    kAnimationStateOwnsCurves = 1u << 4,
    kAnimationStateAutoFadeStarted = 1u << 5,
    kAnimationStateDestroy = 1u << 6,
    kAnimationStateHasEvents = 1u << 7,
};

// Bits of the second flag word. Resync alone: find the event cursor again before the next
// pass; NoEventAhead alone: nothing lies ahead in the current direction; both: paused on the
// event at the cursor (a callback set the speed to 0).
enum AnimationStateEventFlags : uint8_t
{
    kAnimationStateCloned = 1u << 0,
    kAnimationStateResync = 1u << 1,
    kAnimationStateNoEventAhead = 1u << 2,
};

// How the blending combines a state with the layers below (scripts' AnimationBlendMode).
enum AnimationBlendMode : int32_t
{
    kAnimationBlendModeBlend = 0,
    kAnimationBlendModeAdditive = 1,
};

// Bit 0: curves or mixing set changed; bit 1: the layer changed.
enum AnimationStateDirty : int32_t
{
    kAnimationStateDirtyCurves = 1,
    kAnimationStateDirtyLayer = 2,
};

// The wrap rule over the range for a time; see the modes above. A range of length 0 in loop or
// ping-pong mode gives its start.
float WrapAnimationTime(const ClipRange& range, ClipWrapMode wrapMode, float time);
// The ping-pong pass index of a time: (time - start) / length rounded toward minus infinity,
// saturated to the int32 range, 0 for NaN and for a zero length.
int32_t PingPongPassIndex(const ClipRange& range, double time);

class AnimationState
{
public:
    // The weight of the final-frame sample, as a bit pattern: just above the 0.0001 a state
    // must exceed to contribute.
    static constexpr uint32_t kFinalFrameSampleWeightPattern = 0x38D1ECC8u;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const String& name, AnimationClip* clip, ClipWrapMode wrapMode, bool isClone, double currentTime);

    void SetTime(float time);
    void SetSpeed(float speed);
    void SetWrapMode(ClipWrapMode wrapMode);
    // Enabling a disabled state first takes the TimeManager's current time as its last update,
    // so that its next update does not jump.
    void SetEnabled(bool enabled);
    // Ends any fade.
    void SetWeight(float weight, bool stopWhenFaded);
    void Blend(float targetWeight, float fadeLength, bool stopWhenFaded);
    void SetAutoFadeOutLength(float length) { m_AutoFadeOutLength = length; }
    void Stop();
    // Advances by one update with the engine's current time; true when the state stopped in it.
    // Events fire on the owner's game object.
    bool UpdateAnimation(Component* owner, double currentTime);
    void UpdateStopTime();

    // The sample that lets a state that stopped reach its last pose: enabled, a tiny weight and
    // the wrapped time it had when it stopped; End puts everything back.
    void BeginFinalFrameSample();
    void EndFinalFrameSample();

    // Restrictions by instance ID, iterated in ascending order; an existing entry keeps its flag.
    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;
    uint32_t GetMixingTransformCount() const { return static_cast<uint32_t>(m_MixingTransforms.size()); }

    // One pointer per binding key of the owning component (null entries), owned or borrowed.
    void AllocateCurveArray(size_t count);
    void ShareCurveArray(const AnimationState& owner);
    void FreeCurveArray();
    void** GetCurveArray() const { return m_Curves; }

    // Field access for the component and the script calls.
    bool GetEnabled() const { return (m_Flags & kAnimationStateEnabled) != 0; }
    float GetWeight() const { return m_Weight; }
    // The script setter: the weight alone (a running fade goes on).
    void SetWeightField(float weight) { m_Weight = weight; }
    float GetWrappedTime() const { return m_WrappedTime; }
    double GetTime() const { return m_Time; }
    double GetLastUpdateTime() const { return m_LastUpdateTime; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyFlags |= kAnimationStateDirtyLayer;
    }
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    // Both speeds at once, nothing else (no stop time, no resynchronisation).
    void SetSpeedFields(float speed) { m_Speed = m_EffectiveSpeed = speed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    float GetStopTime() const { return m_StopTime; }
    float GetAutoFadeOutLength() const { return m_AutoFadeOutLength; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    uint8_t GetFlags() const { return m_Flags; }
    void SetFlags(AnimationStateFlags flags) { m_Flags = flags; }
    uint8_t GetEventFlags() const { return m_EventFlags; }
    int32_t GetEventCursor() const { return m_EventCursor; }
    int32_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags() { m_DirtyFlags = 0; }
    ClipWrapMode GetWrapMode() const { return m_WrapMode; }
    AnimationBlendMode GetBlendMode() const { return m_BlendMode; }
    // Any value is stored, as scripts give it.
    void SetBlendMode(AnimationBlendMode blendMode) { m_BlendMode = blendMode; }
    float GetSavedWrappedTime() const { return m_SavedWrappedTime; }
    const ClipRange& GetRange() const { return m_Range; }
    // The range end, which scripts see as the length.
    float GetLength() const { return m_Range.stop; }
    AnimationClip* GetClip() const { return m_Clip; }
    const String& GetName() const { return m_Name; }
    void SetName(const String& name) { m_Name = name; }
    const String& GetParentName() const { return m_ParentName; }
    void SetParentName(const String& name) { m_ParentName = name; }
    ManagedObjectHandle& GetScriptHandle() { return m_ScriptHandle; }

    // Called by the clip for its states: a changed clip's states take its new range and event
    // flag; a destroyed clip's states drop it and the list is emptied.
    static void OnClipChanged(AnimationClip* clip, AnimationClipStateList& states);

private:
    struct MixingEntry
    {
        InstanceID instanceID;
        bool recursive;
    };
    // The direction, limit and wrapped-to-unwrapped mapping of one event pass.
    struct EventPass
    {
        bool forward;
        float limit;
        float origin;
        double anchor;
        bool mirrored;
    };
    enum class PassResult
    {
        kCompleted,
        kInterrupted,
    };

    void RequestEventResync()
    {
        m_EventFlags = static_cast<uint8_t>((m_EventFlags | kAnimationStateResync) & ~kAnimationStateNoEventAhead);
    }
    bool RunStopSequence();
    void StartFade(float targetWeight, float fadeSpeed);
    void FireEvents(Component* owner, double entryTime, float entryWrappedTime, float wrappedTime, float delta);
    PassResult RunEventPass(Component* owner, const EventPass& pass, float entryWrappedTime, float speedAtStart);
    void SetCursorBetweenPasses(int32_t cursor);

    // First: GetOrCreateManagedObjectForHandle takes a record that begins with its handle.
    ManagedObjectHandle m_ScriptHandle;
    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastUpdateTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_EffectiveSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_AutoFadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    uint8_t m_Flags = 0;
    uint8_t m_EventFlags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_DirtyFlags = 0;
    ClipWrapMode m_WrapMode = kClipWrapDefault;
    AnimationBlendMode m_BlendMode = kAnimationBlendModeBlend;
    float m_FadeSpeed = 0.0f;
    float m_SavedWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    ClipRange m_Range = {0.0f, 0.0f};
    AnimationClip* m_Clip = nullptr;
    AnimationClipStateNode m_ClipNode;
    String m_Name;
    String m_ParentName;
    dynamic_array<MixingEntry> m_MixingTransforms;
};
} // namespace morix
