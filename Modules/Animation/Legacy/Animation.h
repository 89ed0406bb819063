#pragma once
// The legacy Animation component (class 111): a list of legacy clips and a default clip, one
// AnimationState per clip built on first use, a play queue of clones waiting for their scope
// to finish, and the bound curves its states' clips drive on its hierarchy. The
// AnimationManager steps it once per frame, or once per fixed step with m_AnimatePhysics;
// each step advances the enabled states, starts queued clones and blends the states onto the
// bound targets (AnimationBlending.cpp). With culling type 1 it is stepped only while a
// renderer of its hierarchy is visible.
//
//   animation->AddClip(walk, String("Walk"), kAnimationWholeClipFirstFrame, kAnimationWholeClipLastFrame, false);
//   animation->Play(String("Walk"), kLegacyPlaySameLayer);
//   animation->CrossFade(String("Run"), kLegacyPlaySameLayer, 0.3f);
//
// Animation events fired inside the step may stop, remove, queue or destroy: states are
// deleted only at the step's own deletion point, and a component destroyed by a callback is
// noticed after each state (its states are freed by the manager once the step returns).
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/LegacyCurveBinding.h"

namespace morix
{
class Animation;
class CurveKeyMap;
class Renderer;
class Transform;

// How a command picks the states it affects (bit 2 is what is tested for "all").
enum LegacyPlayMode : int32_t
{
    kLegacyPlaySameLayer = 0,
    kLegacyPlayQueued = 1,
    kLegacyPlayAllLayers = 4,
};

// 0 waits for the scope to be about to finish; any other value starts the clone at once.
enum LegacyQueueMode : int32_t
{
    kLegacyQueueCompleteOthers = 0,
    kLegacyQueuePlayNow = 2,
};

// 2 and 3 are taken from data and scripts and stored as 1.
enum LegacyCullingType : int32_t
{
    kLegacyCullingAlwaysAnimate = 0,
    kLegacyCullingBasedOnRenderers = 1,
};

enum AnimationRebuildFlags : int32_t
{
    kAnimationRebuildBoundCurves = 1,
    kAnimationResortStates = 2,
};

// AddClip's frames that ask for the whole clip (with no loop frame).
constexpr int32_t kAnimationWholeClipFirstFrame = INT32_MIN;
constexpr int32_t kAnimationWholeClipLastFrame = INT32_MAX;

// The component's node in one list of the AnimationManager; next is null while unlinked.
struct AnimationManagerNode
{
    AnimationManagerNode* next = nullptr;
    AnimationManagerNode* previous = nullptr;
    Animation* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
    // Right after the head of a circular list.
    void InsertAfter(AnimationManagerNode& head);
};

struct QueuedAnimation
{
    LegacyPlayMode playMode;
    LegacyQueueMode queueMode;
    float fadeLength;
    AnimationState* state;
};

class Animation final : public Behaviour
{
public:
    static constexpr int32_t kClassVersion = 3;
    static constexpr size_t kMaxActiveStates = 32;

    using States = dynamic_array<AnimationState*>;

    explicit Animation(MemoryLabel label);
    ~Animation() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Deletes the states, leaves the manager, destroys the clips AddClip made.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Stops every state and empties the queue; the bindings are released.
    void Deactivate(DeactivateOperation reason) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();

    // The step of the manager and of a component that became visible.
    void UpdateAnimation(double time);
    // Samples the current poses (times stay, the queue waits, nothing is built).
    void Sample();
    void SampleInternal();
    void BuildAnimationStates();
    // The clip when it is legacy; otherwise null, with the legacy warning for a clip.
    AnimationClip* ValidateLegacyClip(AnimationClip* clip);
    void SampleDefaultClip(float time);

    // Fields and their script setters.
    ClipWrapMode GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(ClipWrapMode wrapMode);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t cullingType);
    bool IsVisible() const { return m_IsVisible; }
    void SetVisible(bool visible);
    void CheckVisibility();
    void RecomputeCullingRenderers();
    PPtr<AnimationClip> GetDefaultClip() const { return m_Animation; }
    void SetDefaultClip(InstanceID clip) { m_Animation.SetInstanceID(clip); }
    dynamic_array<PPtr<AnimationClip>>& GetClipList() { return m_Animations; }
    // Any state enabled; builds nothing.
    bool IsAnyStatePlaying() const;

    // Commands (AnimationPlayback.cpp).
    AnimationState* GetState(const String& name);
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetStateCount();
    bool Play(const String& name, LegacyPlayMode playMode);
    void CrossFade(const String& name, LegacyPlayMode playMode, float fadeLength);
    void Blend(const String& name, float targetWeight, float fadeLength);
    AnimationState* PlayQueued(const String& name, LegacyQueueMode queueMode, LegacyPlayMode playMode, float fadeLength);
    void Stop();
    void StopNamed(const String& name);
    void Rewind();
    void RewindNamed(const String& name);
    bool IsPlaying(const String& name);
    bool PlayDefaultAnimation(LegacyPlayMode playMode);
    void AddClip(AnimationClip* clip, const String& newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip* clip);
    void RemoveClipNamed(const String& name);
    int32_t GetClipCount() const { return static_cast<int32_t>(m_Animations.size()); }
    void SyncLayer(int32_t layer);
    AnimationClip* GetClip(const String& name);
    AnimationState* GetStateByClip(AnimationClip* clip);
    bool HasState(const AnimationState* state);
    bool IsLayerPlaying(int32_t layer) const;

    void CrossFadeState(AnimationState* state, LegacyPlayMode playMode, bool pruneQueue, float fadeLength);
    void PlayState(AnimationState* state, LegacyPlayMode playMode);
    void BlendState(AnimationState* state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFadeState(AnimationState* state, LegacyQueueMode queueMode, LegacyPlayMode playMode, float fadeLength);
    AnimationState* CreateQueuedClone(AnimationState* state);
    void ProcessQueue(bool& somethingToSample);

    // Blending (AnimationBlending.cpp).
    void SortStates();
    bool UpdateActiveStates();
    void BlendMaskedCurves();
    void BlendCurves();
    void ApplyAdditiveCurves();
    void SyncLayerTime(int32_t layer);

    // For tests and the network records.
    const States& GetStates() const { return m_States; }
    const dynamic_array<QueuedAnimation>& GetPlayQueue() const { return m_PlayQueue; }
    const dynamic_array<LegacyBoundProperty>& GetBoundProperties() const { return m_BoundProperties; }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    const dynamic_array<int32_t>& GetSyncedLayers() const { return m_SyncedLayers; }
    const dynamic_array<InstanceID>& GetOwnedClipCopies() const { return m_OwnedClipCopies; }
    int32_t GetActiveStateCount() const { return m_ActiveStateCount; }
    AnimationManagerNode& GetManagerNode() { return m_ManagerLink; }
    bool IsInFixedStepList() const;

private:
    static void OnRendererEvent(void* userData, Object* object, ObjectEventKind eventKind);
    void ClearCullingRenderers();
    void LinkIntoManager();
    void ValidateBoundProperties();
    void RebuildBoundProperties();
    void CollectCurveKeys(CurveKeyMap& map, AnimationClip& clip);
    void WireStateCurves(const CurveKeyMap& map, AnimationState& state);
    void AssignStateCurve(const CurveKeyMap& map, const CurveBindingKey& key, void* curve, bool vectorCurve, bool quaternionCurve,
                          AnimationState& state);
    void ReleaseBoundProperties();
    // Deletes a state and drops its queue entries; its place in the list is the caller's.
    void DeleteState(AnimationState* state);
    // Inside the step, deletion waits for the step's deletion point.
    void DeleteOrFlagState(size_t index);
    ClipWrapMode StateWrapModeFor(const AnimationClip& clip) const;
    uint64_t WriteMask() const;
    template<bool kMasked>
    void BlendBoundCurves();

    ClipWrapMode m_WrapMode = kClipWrapDefault;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_IsVisible = false;
    int32_t m_CullingType = kLegacyCullingAlwaysAnimate;
    dynamic_array<Transform*> m_NotifiedTransforms;
    dynamic_array<Renderer*> m_CullingRenderers;
    dynamic_array<LegacyBoundProperty> m_BoundProperties;
    States m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    int32_t m_RebuildFlags = 0;
    AnimationManagerNode m_ManagerLink;
    dynamic_array<int32_t> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations;
    dynamic_array<InstanceID> m_OwnedClipCopies;
    dynamic_array<QueuedAnimation> m_PlayQueue;
    // Nesting of UpdateAnimation: deletions from callbacks wait while it is above 0.
    int32_t m_UpdateDepth = 0;
};

// Class 111 under Behaviour. Main thread, before type indices are assigned.
void RegisterClass_Animation();
} // namespace morix
