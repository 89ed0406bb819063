/*
 * Keeps the legacy animation component in step with its clips, its place in the manager's lists
 * and the objects its curves drive. Clips become states, and the states' curves share one index
 * space with the bound properties, so slot i of a state's curve array drives bound property i.
 * Most changes just set bits in m_RebuildFlags, and SampleInternal does the rebinding and sorting
 * before it blends. A step advances the states, deletes flagged ones, starts queued clones and
 * then samples. Renderer visibility and the enabled, active and play-mode conditions decide
 * whether the manager's lists hold the component at all.
 */
#include "Modules/Animation/Legacy/Animation.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/Animation/Events/AnimationEvent.h"
#include "Modules/Animation/Legacy/AnimationManager.h"
#include "Modules/Animation/Legacy/AnimationStateBindings.h"
#include "Modules/Animation/Legacy/ClipSampling.h"
#include "Modules/Animation/Legacy/CurveKeyMap.h"

namespace morix
{
namespace
{
// Falls back to 0.0 while there is no time manager, so states can be built without one.
double AnimationCurrentTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

bool Contributes(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > 0.0001f;
}

// Resolves the script a float curve names. ID 0 is taken as no script without a lookup, and the
// type test makes the static_cast valid, since the ID may lead to an object of another type.
MonoScript* AnimationCurveScript(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()) ? static_cast<MonoScript*>(object) : nullptr;
}

// Folds 2 and 3 into 1 and passes other values through, so the rest of the class compares against
// just the two named types.
int32_t StoredCullingType(int32_t value) { return value == 2 || value == 3 ? kLegacyCullingBasedOnRenderers : value; }

// Both records have static storage, so the installed addresses stay valid and CleanupClass can
// recognise its own by comparing them.
constexpr AnimationClipStateHooks kClipStateHooks{.clipChanged = &AnimationState::OnClipChanged};
constexpr AnimationEventStateHooks kEventStateHooks{.managedAnimationState = &GetManagedAnimationState};
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Animation);

Animation::Animation(MemoryLabel label)
    : Behaviour(label)
    , m_NotifiedTransforms(kMemAnimation)
    , m_CullingRenderers(kMemAnimation)
    , m_BoundProperties(label)
    , m_States(kMemAnimation)
    , m_SyncedLayers(kMemAnimation)
    , m_Animations(kMemAnimation)
    , m_OwnedClipCopies(kMemAnimation)
    , m_PlayQueue(kMemAnimation)
{
    // The owner is what tells a component's node from a list head: IsInFixedStepList stops at the
    // node whose owner is null.
    m_ManagerLink.owner = this;
}

Animation::~Animation()
{
    // The renderers hold a callback with a raw pointer to this object, so it is removed before the
    // memory goes.
    ClearCullingRenderers();
    ReleaseBoundProperties();
}

// The order of the calls is the stored layout, so fields must not be reordered, and the Align
// calls belong to that layout too. The wrap mode travels through an int32_t because the member is
// an enum; when writing, the copy back changes nothing.
template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Align();
    int32_t wrapMode = m_WrapMode;
    transfer.Transfer(wrapMode, "m_WrapMode");
    m_WrapMode = static_cast<ClipWrapMode>(wrapMode);
    // Compiled just for the type-tree read, the kind that can meet data of an older version.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        // Version 2 told only whether to animate while visible.
        if (transfer.IsStoredVersion(2))
        {
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? kLegacyCullingBasedOnRenderers : kLegacyCullingAlwaysAnimate;
        }
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    // Data may hold 2 or 3, which SetCullingType would have folded, so a read folds them here as
    // well.
    if (transfer.IsReading())
        m_CullingType = StoredCullingType(m_CullingType);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Animation);

void Animation::InitializeClass()
{
    // The clips tell the states of their changes, and the events fired by a state carry its
    // scripts' object, through the records the class installs.
    SetAnimationClipStateHooks(&kClipStateHooks);
    // Installed before any state can run; CleanupClass takes both records out again.
    SetAnimationEventStateHooks(&kEventStateHooks);
    AnimationManager::Create();
    RegisterFieldRename(&s_TypeRecord, "m_PlayFixedFrameRate", "m_AnimatePhysics");
    // The new name here is the one Transfer asks for in its version 2 branch, not a member, so the
    // older field name ends in m_CullingType through that branch.
    RegisterFieldRename(&s_TypeRecord, "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationManager::Destroy();
    // Cleared just when the installed record is still this class's own, so a record someone else
    // installed since then stays.
    if (GetAnimationEventStateHooks() == &kEventStateHooks)
        SetAnimationEventStateHooks(nullptr);
    if (GetAnimationClipStateHooks() == &kClipStateHooks)
        SetAnimationClipStateHooks(nullptr);
}

void RegisterClass_Animation()
{
    // Module "Animation": its managed class lives in the animation module's assembly.
    RegisterClass<Animation>({.className = "Animation",
                              .module = "Animation",
                              .classID = 111,
                              .base = &Behaviour::s_TypeRecord,
                              .initializeClass = &Animation::InitializeClass,
                              .cleanupClass = &Animation::CleanupClass});
}

void Animation::CleanupBeforeDestroy()
{
    if (m_UpdateDepth > 0 && AnimationManager::Get() != nullptr)
    {
        // A callback of one of the states destroys the component: the state is still running,
        // so the states are freed once the step returned.
        AnimationManager::Get()->DeferStateDeletion(m_States);
    }
    // Deletes what is still listed, so DeferStateDeletion has to leave m_States without the states
    // it took over, or they would be freed twice.
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_PlayQueue.clear();
    m_ActiveStateCount = 0;
    m_ManagerLink.Unlink();
    // Copies are kept by instance ID and looked up here, because one may already have been
    // destroyed; such an entry is skipped.
    for (InstanceID id : m_OwnedClipCopies)
        if (Object* copy = FindInInstanceIDMap(id, false))
            DestroyObjectImmediate(copy);
    m_OwnedClipCopies.clear();
    Behaviour::CleanupBeforeDestroy();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    ClearCullingRenderers();
    // With no states yet there is nothing to cull: BuildAnimationStates collects the renderers
    // itself once it has made some.
    if (m_CullingType == kLegacyCullingBasedOnRenderers && !m_States.empty())
        RecomputeCullingRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    // Playback starts just for modes sharing a bit with 13 (8 + 4 + 1): a mode of 4 passes, a mode
    // of 2 does not.
    if (m_PlayAutomatically && (awakeMode & 13) != 0 && gameObject != nullptr && gameObject->IsActiveInHierarchy() && IsPlayModeActive())
        PlayDefaultAnimation(kLegacyPlayAllLayers);
}

void Animation::Deactivate(DeactivateOperation reason)
{
    Behaviour::Deactivate(reason);
    for (AnimationState* state : m_States)
        state->Stop();
    m_PlayQueue.clear();
    // Without bindings there is nothing to release. Otherwise the flag makes the next
    // SampleInternal bind afresh, since the state curve arrays are of no use without the bound
    // list.
    if (!m_BoundProperties.empty())
    {
        ReleaseBoundProperties();
        m_RebuildFlags |= kAnimationRebuildBoundCurves;
    }
}

void Animation::ReleaseBoundProperties()
{
    // Clearing alone may keep the capacity, so the shrink gives the memory back while the
    // component is inactive.
    m_BoundProperties.clear();
    m_BoundProperties.shrink_to_fit();
}

// Picks the list by m_AnimatePhysics. The node must be unlinked on entry, as both callers see to,
// and it stays unlinked when there is no manager.
void Animation::LinkIntoManager()
{
    AnimationManager* manager = AnimationManager::Get();
    if (manager == nullptr)
        return;
    m_ManagerLink.InsertAfter(m_AnimatePhysics ? manager->GetFixedStepList() : manager->GetUpdateList());
}

// Decides membership from scratch: the node is unlinked first, so each early return leaves the
// component out of the lists. In play mode it must be enabled, active, have states, and be visible
// unless it always animates. Outside play mode an active object is enough, and the update list is
// used whatever m_AnimatePhysics says.
void Animation::AddToManager()
{
    m_ManagerLink.Unlink();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if (IsPlayModeActive())
    {
        if (!GetEnabled() || (!m_IsVisible && m_CullingType != kLegacyCullingAlwaysAnimate) || !active || m_States.empty())
            return;
        LinkIntoManager();
        return;
    }
    if (active)
        if (AnimationManager* manager = AnimationManager::Get())
            m_ManagerLink.InsertAfter(manager->GetUpdateList());
}

void Animation::RemoveFromManager() { m_ManagerLink.Unlink(); }

bool Animation::IsInFixedStepList() const
{
    const AnimationManager* manager = AnimationManager::Get();
    if (manager == nullptr || !m_ManagerLink.IsLinked())
        return false;
    // The lists are circular, so following next from the component's node reaches the head of
    // whichever list holds it, and comparing that head gives the answer.
    for (const AnimationManagerNode* node = m_ManagerLink.next; node != nullptr; node = node->next)
    {
        if (node->owner == nullptr)
            return node == &const_cast<AnimationManager*>(manager)->GetFixedStepList();
    }
    return false;
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    // An unlinked component just keeps the new value; LinkIntoManager reads it when the component
    // is next linked in play mode.
    if (m_ManagerLink.IsLinked())
    {
        m_ManagerLink.Unlink();
        LinkIntoManager();
    }
}

void Animation::SetWrapMode(ClipWrapMode wrapMode)
{
    m_WrapMode = wrapMode;
    // Existing states all take the new mode, even where the clip has a mode of its own;
    // StateWrapModeFor prefers the clip's mode when a state is built.
    for (AnimationState* state : m_States)
        state->SetWrapMode(wrapMode);
}

void Animation::SetCullingType(int32_t cullingType)
{
    const int32_t newType = StoredCullingType(cullingType);
    // Undo what the old type set up before storing the new one. Leaving type 1 drops the renderer
    // callbacks; leaving type 0 unlinks the component, which now has to earn its place by
    // visibility.
    if (m_CullingType == kLegacyCullingBasedOnRenderers)
        ClearCullingRenderers();
    else if (m_CullingType == kLegacyCullingAlwaysAnimate)
        RemoveFromManager();
    m_CullingType = newType;
    if (newType == kLegacyCullingBasedOnRenderers)
    {
        // The recomputation ends in SetVisible, which links the component again if one of the
        // renderers is visible.
        if (!m_States.empty())
            RecomputeCullingRenderers();
    }
    else if (newType == kLegacyCullingAlwaysAnimate && !m_ManagerLink.IsLinked())
        AddToManager();
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        Object::RemoveEventCallback(renderer, &Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

// Walks the hierarchy depth first from the component's own transform and registers for the events
// of each renderer found. The old list is cleared first so that no renderer calls back twice. A
// hierarchy without renderers counts as invisible. Linking at the end may run a whole step at
// once.
void Animation::RecomputeCullingRenderers()
{
    ClearCullingRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (root != nullptr)
    {
        dynamic_array<Transform*> stack(kMemTempAlloc);
        stack.push_back(root);
        while (!stack.empty())
        {
            Transform* transform = stack.back();
            stack.pop_back();
            if (Renderer* renderer = transform->GetGameObject().QueryComponent<Renderer>())
            {
                m_CullingRenderers.push_back(renderer);
                Object::AddEventCallback(renderer, &Animation::OnRendererEvent, this);
            }
            // Pushed in reverse so that the children come off in child order.
            for (uint32_t i = transform->GetChildCount(); i-- > 0;)
                stack.push_back(transform->GetChild(i));
        }
    }
    CheckVisibility();
}

// One visible renderer is enough; an empty list gives false.
void Animation::CheckVisibility()
{
    for (const Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
        {
            SetVisible(true);
            return;
        }
    SetVisible(false);
}

void Animation::OnRendererEvent(void* userData, Object* object, ObjectEventKind eventKind)
{
    Animation& self = *static_cast<Animation*>(userData);
    switch (eventKind)
    {
        // One renderer becoming visible settles the answer, while one becoming invisible needs a
        // look at the others.
        case kObjectEventBecameVisible: self.SetVisible(true); break;
        case kObjectEventBecameInvisible: self.CheckVisibility(); break;
        case kObjectEventDestroyed:
        {
            // The destroyed renderer leaves the list before CheckVisibility, which would otherwise
            // query it. The last entry fills its place, as the order of the list does not matter.
            auto at = std::find(self.m_CullingRenderers.begin(), self.m_CullingRenderers.end(), object);
            if (at != self.m_CullingRenderers.end())
            {
                *at = self.m_CullingRenderers.back();
                self.m_CullingRenderers.pop_back();
            }
            self.CheckVisibility();
            break;
        }
        default: break;
    }
}

void Animation::SetVisible(bool visible)
{
    m_IsVisible = visible;
    if (!IsPlayModeActive())
        return;
    // A component that has just entered a list is stepped at once, so it does not show an old pose
    // until the manager's next step. One that was linked already waits for its normal turn.
    const bool wasLinked = m_ManagerLink.IsLinked();
    AddToManager();
    if (m_ManagerLink.IsLinked() && !wasLinked)
        UpdateAnimation(AnimationCurrentTime());
}

ClipWrapMode Animation::StateWrapModeFor(const AnimationClip& clip) const
{
    return clip.GetWrapMode() != kClipWrapDefault ? clip.GetWrapMode() : m_WrapMode;
}

AnimationClip* Animation::ValidateLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacy())
        return clip;
    MORIX_LOG_WARNING_OBJECT(clip->GetInstanceID(), "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                             clip->GetName(), GetName());
    return nullptr;
}

// Does nothing once states exist. Empty slots and non-legacy clips are skipped, so state and clip
// indices can differ: clips A, null, B give state 0 for A and state 1 for B.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double time = AnimationCurrentTime();
    for (size_t i = 0; i < m_Animations.size(); ++i)
    {
        AnimationClip* clip = ValidateLegacyClip(m_Animations[i].Get());
        if (clip == nullptr)
            continue;
        AnimationState* state = new AnimationState();
        m_States.push_back(state);
        state->Init(String(clip->GetName()), clip, StateWrapModeFor(*clip), false, time);
    }
    if (m_CullingType == kLegacyCullingBasedOnRenderers)
        RecomputeCullingRenderers();
    m_RebuildFlags |= kAnimationRebuildBoundCurves;
    // Needed here because AddToManager turns away a component without states in play mode.
    AddToManager();
}

bool Animation::IsAnyStatePlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

// Queue entries hold raw state pointers, so they go before the state does. Zeroing the active
// count drops the pointers cached in m_ActiveStates, which may include this one.
void Animation::DeleteState(AnimationState* state)
{
    for (size_t i = 0; i < m_PlayQueue.size();)
    {
        if (m_PlayQueue[i].state == state)
            m_PlayQueue.erase(m_PlayQueue.begin() + i);
        else
            ++i;
    }
    delete state;
    m_ActiveStateCount = 0;
    m_RebuildFlags |= kAnimationResortStates;
}

void Animation::DeleteOrFlagState(size_t index)
{
    AnimationState* state = m_States[index];
    if (m_UpdateDepth > 0)
    {
        // The step is walking the list: the state stops now and goes at its deletion point.
        state->Stop();
        state->SetFlags(AnimationStateFlags(state->GetFlags() | kAnimationStateDestroy));
        for (size_t i = 0; i < m_PlayQueue.size();)
        {
            if (m_PlayQueue[i].state == state)
                m_PlayQueue.erase(m_PlayQueue.begin() + i);
            else
                ++i;
        }
        return;
    }
    DeleteState(state);
    m_States.erase(m_States.begin() + index);
}

// Advances the enabled states, removes flagged ones, serves the queue and samples if there is
// anything to show. Callbacks run inside the state updates, so the walk goes by index and re-reads
// the list's size each round.
void Animation::UpdateAnimation(double time)
{
    // Copied to a local because a callback may destroy this object, after which no member may be
    // read, not even to look the component up.
    const InstanceID self = GetInstanceID();
    ++m_UpdateDepth;
    for (int32_t layer : m_SyncedLayers)
        SyncLayerTime(layer);

    // States that ended in this step. They still get one sampling pass, so the pose ends on their
    // final frame.
    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    bool somethingToSample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->GetEnabled())
        {
            const bool stoppedNow = state->UpdateAnimation(this, time);
            // A callback may have destroyed the component.
            if (FindInInstanceIDMap(self, false) != this)
                return;
            // A state already flagged for deletion is left out, since it is freed below and the
            // pointer would dangle.
            if (stoppedNow && (state->GetFlags() & kAnimationStateDestroy) == 0)
                stopped.push_back(state);
        }
        if (Contributes(*state))
            somethingToSample = true;
        // Collected before a possible deletion, so a change made by a state that goes now still
        // causes its rebuild or sort.
        m_RebuildFlags |= state->GetDirtyFlags();
        state->ClearDirtyFlags();
        if ((state->GetFlags() & kAnimationStateDestroy) != 0)
        {
            auto at = std::find(stopped.begin(), stopped.end(), state);
            if (at != stopped.end())
                stopped.erase(at);
            // The list entry goes first, as DeleteState leaves that to its caller. i is not
            // advanced: after erasing index 1, the former index 2 stands at 1.
            m_States.erase(m_States.begin() + i);
            DeleteState(state);
            continue;
        }
        ++i;
    }
    // States flagged by callbacks behind the walk go now.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if ((state->GetFlags() & kAnimationStateDestroy) != 0 && !state->GetEnabled())
        {
            auto at = std::find(stopped.begin(), stopped.end(), state);
            if (at != stopped.end())
                stopped.erase(at);
            m_States.erase(m_States.begin() + i);
            DeleteState(state);
            continue;
        }
        ++i;
    }
    --m_UpdateDepth;

    // Runs with the walk over, so adding to the state list cannot disturb it. The flag goes in by
    // reference, letting a clone started now be sampled in this same step.
    ProcessQueue(somethingToSample);
    if (!stopped.empty())
    {
        for (AnimationState* state : stopped)
            state->BeginFinalFrameSample();
        somethingToSample = true;
    }
    else if (!somethingToSample)
        return;
    SampleInternal();
    for (AnimationState* state : stopped)
        state->EndFinalFrameSample();
}

// Dirty flags are gathered even when no state contributes; they then wait in m_RebuildFlags for
// the next SampleInternal.
void Animation::Sample()
{
    bool contributes = false;
    for (AnimationState* state : m_States)
    {
        if (Contributes(*state))
            contributes = true;
        m_RebuildFlags |= state->GetDirtyFlags();
        state->ClearDirtyFlags();
    }
    if (contributes)
        SampleInternal();
}

// The mask is 0 unless the component animates physics and a dispatcher exists; then it is the
// combined interest registered for animation changes.
uint64_t Animation::WriteMask() const
{
    if (!m_AnimatePhysics)
        return 0;
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    return dispatch != nullptr ? dispatch->GetCombinedInterestMask(kTransformChangeAnimation) : 0;
}

void Animation::SampleInternal()
{
    // Must come first: it may find a dead target and set the rebuild flag tested next.
    ValidateBoundProperties();
    if ((m_RebuildFlags & kAnimationRebuildBoundCurves) != 0)
    {
        RebuildBoundProperties();
        if ((m_RebuildFlags & kAnimationResortStates) != 0)
            SortStates();
    }
    else if ((m_RebuildFlags & kAnimationResortStates) != 0)
        SortStates();
    if (m_BoundProperties.empty())
        return;
    // A false result takes the unmasked blend. With a true result and no active state the plain
    // blend is skipped, but the additive pass below still runs.
    if (!UpdateActiveStates())
        BlendCurves();
    else if (m_ActiveStateCount != 0)
        BlendMaskedCurves();
    ApplyAdditiveCurves();
    for (Transform* transform : m_NotifiedTransforms)
        transform->QueueChangeDispatch();
}

// A target is stale when its instance ID no longer leads to the recorded pointer. One stale entry
// discards the whole list, because the states' curve arrays are indexed by position in it.
void Animation::ValidateBoundProperties()
{
    for (const LegacyBoundProperty& bound : m_BoundProperties)
    {
        if (FindInInstanceIDMap(bound.targetInstanceID, false) != bound.target)
        {
            ReleaseBoundProperties();
            m_RebuildFlags |= kAnimationRebuildBoundCurves;
            return;
        }
    }
}

// Enters a key for each curve of the clip, valid range or not. WireStateCurves builds its keys in
// the same way, and the two must stay alike or a curve would not find its index.
void Animation::CollectCurveKeys(CurveKeyMap& map, AnimationClip& clip)
{
    const TypeRecord* transform = Transform::GetStaticTypeRecord();
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        map.FindOrInsert(MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalRotation", nullptr, curve.bindingHash));
    for (Vector3Curve& curve : clip.GetEulerCurves())
        map.FindOrInsert(MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalEuler", nullptr, curve.bindingHash));
    for (Vector3Curve& curve : clip.GetPositionCurves())
        map.FindOrInsert(MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalPosition", nullptr, curve.bindingHash));
    for (Vector3Curve& curve : clip.GetScaleCurves())
        map.FindOrInsert(MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalScale", nullptr, curve.bindingHash));
    for (FloatCurve& curve : clip.GetFloatCurves())
        map.FindOrInsert(
            MakeCurveBindingKey(curve.path.c_str(), curve.classType, curve.attribute.c_str(), AnimationCurveScript(curve.script), curve.bindingHash));
}

// Stores the curve in the state's slot for its bound property, provided the types agree. The slot
// is a raw pointer into the clip, so it holds just as long as the clip's curve does.
void Animation::AssignStateCurve(const CurveKeyMap& map, const CurveBindingKey& key, void* curve, bool vectorCurve, bool quaternionCurve,
                                 AnimationState& state)
{
    const int32_t index = map.Find(key);
    if (index < 0 || static_cast<size_t>(index) >= m_BoundProperties.size())
        return;
    const LegacyBoundProperty& bound = m_BoundProperties[static_cast<size_t>(index)];
    const uint32_t kind = bound.GetKind();
    const bool transformKind = kind >= kLegacyBindLocalPosition && kind <= kLegacyBindLocalEuler;
    if (transformKind)
    {
        // The blending reads the curve as the bound kind's type: a float curve that names a
        // whole transform property is not wired.
        const bool quaternionKind = kind == kLegacyBindLocalRotation;
        // A rotation needs the quaternion flag and no vector flag; the other transform kinds need
        // the reverse. A float curve on a position has both flags false, so vectorCurve equals
        // quaternionKind and it is turned away.
        if (quaternionKind != quaternionCurve || vectorCurve == quaternionKind)
            return;
        // The mixing filter of the state applies to transform properties alone; other bound curves
        // are wired whatever it holds.
        if (!state.ShouldMixTransform(*static_cast<Transform*>(bound.target)))
            return;
    }
    else if (vectorCurve || quaternionCurve)
    {
        if (kind != kLegacyBindNone)
            return;
    }
    state.GetCurveArray()[index] = curve;
}

void Animation::WireStateCurves(const CurveKeyMap& map, AnimationState& state)
{
    AnimationClip& clip = *state.GetClip();
    const TypeRecord* transform = Transform::GetStaticTypeRecord();
    // Curves without a valid range are passed over here, so their slot stays as AllocateCurveArray
    // left it.
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        if (curve.curve.HasValidRange())
            AssignStateCurve(map, MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalRotation", nullptr, curve.bindingHash),
                             &curve.curve, false, true, state);
    for (Vector3Curve& curve : clip.GetEulerCurves())
        if (curve.curve.HasValidRange())
            AssignStateCurve(map, MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalEuler", nullptr, curve.bindingHash),
                             &curve.curve, true, false, state);
    for (Vector3Curve& curve : clip.GetPositionCurves())
        if (curve.curve.HasValidRange())
            AssignStateCurve(map, MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalPosition", nullptr, curve.bindingHash),
                             &curve.curve, true, false, state);
    for (Vector3Curve& curve : clip.GetScaleCurves())
        if (curve.curve.HasValidRange())
            AssignStateCurve(map, MakeCurveBindingKey(curve.path.c_str(), transform, "m_LocalScale", nullptr, curve.bindingHash),
                             &curve.curve, true, false, state);
    for (FloatCurve& curve : clip.GetFloatCurves())
        if (curve.curve.HasValidRange())
            AssignStateCurve(
                map,
                MakeCurveBindingKey(curve.path.c_str(), curve.classType, curve.attribute.c_str(), AnimationCurveScript(curve.script), curve.bindingHash),
                &curve.curve, false, false, state);
}

// Gathers the keys of all states in one map first, so clips driving the same property share an
// index, then binds the keys and wires each state. Wiring has to follow binding, as
// AssignStateCurve checks the bound kind.
void Animation::RebuildBoundProperties()
{
    CurveKeyMap map;
    map.Reserve();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (root != nullptr)
    {
        for (AnimationState* state : m_States)
            if (state->GetClip() != nullptr)
                CollectCurveKeys(map, *state->GetClip());
        // Records of an earlier build must not keep their targets.
        m_BoundProperties.clear();
        BindLegacyCurves(GetBindingTypeTreeCache(), map, *root, m_BoundProperties, m_NotifiedTransforms);
        for (AnimationState* state : m_States)
        {
            state->FreeCurveArray();
            // Sized by the shared map and not by the state's own clip: if the clips need 10
            // indices together, a state whose clip has 3 curves still gets 10 slots.
            state->AllocateCurveArray(map.GetIndexCount());
            if (state->GetClip() != nullptr)
                WireStateCurves(map, *state);
        }
    }
    m_RebuildFlags &= ~kAnimationRebuildBoundCurves;
    m_ActiveStateCount = 0;
}

// Samples the default clip straight onto the object, without states, weights or the queue; with no
// clip or no object it does nothing.
void Animation::SampleDefaultClip(float time)
{
    AnimationClip* clip = m_Animation.Get();
    GameObject* gameObject = GetGameObjectPtr();
    if (clip == nullptr || gameObject == nullptr)
        return;
    SampleAnimation(*gameObject, *clip, StateWrapModeFor(*clip), time);
}
} // namespace morix
