// The Animator's script operations on its controller playables, its avatar and its playback:
// parameters (result bits ORed over every controller playable; reads from the first), layer and
// state queries with neutral answers when there is nothing to ask, root, body and IK values of
// the bound human, target matching and speed.
#include "Modules/Animation/Animator/Animator.h"

#include <bit>
#include <cmath>

#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"

namespace morix
{
namespace
{
// 0.707107 as the single-precision value with bits 0x3F3504F7.
constexpr float kHalfSqrt2 = std::bit_cast<float>(uint32_t(0x3F3504F7u));

// Gates every goal and hint index before it reaches m_GoalArray: a negative or too large index
// makes the getters answer neutrally and the setters store nothing.
bool ValidGoal(int32_t goal) { return goal >= 0 && goal < kAvatarIKGoalCount; }

// These four copy member by member between the script-side and the pose-side math types; no axis,
// sign or scale changes on the way, and quaternions keep the order x, y, z, w.
Vector3f ToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
float3 ToFloat3(const Vector3f& v) { return float3(v.x, v.y, v.z); }
Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
float4 ToFloat4(const Quaternionf& q) { return float4(q.x, q.y, q.z, q.w); }

// Normalized, or the identity for a (near) zero quaternion.
Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    // This is the squared length, so the root is still to be taken in the division below. The
    // limit of 1e-30 stands for a length of about 1e-15; a NaN fails the comparison too and ends
    // as the identity.
    const float length = SqrMagnitude(q);
    return length > 1e-30f ? q / std::sqrt(length) : Quaternionf::identity();
}

// Runs one setter over every controller playable and merges the result bits, so a caller sees in
// one value what any of them reported. With an empty list the loop does nothing and the starting
// value is the answer.
template<class Setter>
uint32_t SetOnEvery(const Animator& animator, Setter setter)
{
    if (!animator.HasBoundPlayables())
        return kAnimatorParameterNoBoundOutput;
    uint32_t result = kAnimatorParameterNoControllerPlayable;
    for (AnimatorControllerPlayable* playable : animator.GetControllerPlayables())
        result |= setter(*playable);
    return result;
}
} // namespace

// The fixed turn between the goal rotation that scripts see and the one kept in the human pose.
// Each value has unit length (four times 0.5 squared, or twice about 0.7071 squared, is 1), so
// Inverse undoes it as a pure rotation. Both feet share one offset, while the hands differ.
Quaternionf GetGoalOrientationOffset(int32_t goal)
{
    // There is no default case: an index outside the four goals leaves the switch and gets the
    // identity, so a conversion with it changes nothing.
    switch (static_cast<AvatarIKGoal>(goal))
    {
        case AvatarIKGoal::LeftFoot:
        case AvatarIKGoal::RightFoot: return Quaternionf(0.5f, -0.5f, 0.5f, 0.5f);
        case AvatarIKGoal::LeftHand: return Quaternionf(kHalfSqrt2, 0.0f, kHalfSqrt2, 0.0f);
        case AvatarIKGoal::RightHand: return Quaternionf(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2);
    }
    return Quaternionf::identity();
}

// The offset is taken off on the right, and GoalRotationFromStored puts it back on the same side:
// rotation * Inverse(offset) * offset gives rotation again. Swapping the order in one of the two
// would break that round trip.
Quaternionf GoalRotationToStored(int32_t goal, const Quaternionf& rotation) { return rotation * Inverse(GetGoalOrientationOffset(goal)); }

// Normalizes on the way out because SetIKRotation stores what it is given; a rotation without
// length reads back as the identity.
Quaternionf GoalRotationFromStored(int32_t goal, const Quaternionf& stored)
{
    return NormalizeOrIdentity(stored * GetGoalOrientationOffset(goal));
}

// Parameters.

uint32_t Animator::SetFloat(uint32_t id, float value)
{
    return SetOnEvery(*this, [&](AnimatorControllerPlayable& playable) { return playable.SetFloat(id, value); });
}

// Moves the parameter part of the way to the value, by step / (dampTime + step). From 0 towards 10
// with dampTime 0.1 and deltaTime 0.1 the fraction is 0.1 / 0.2, so the first call sets 5 and the
// next 7.5. The value is approached and not overshot, and a larger dampTime slows it.
uint32_t Animator::SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime)
{
    float target = value;
    // Without a positive damp time the value is set directly. This also keeps the division below
    // from becoming 0 / 0 when deltaTime is zero as well.
    if (dampTime > 0.0f)
    {
        float current = 0.0f;
        for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
            playable->GetFloat(id, current);
        // The magnitude is taken so that a negative deltaTime, as in reversed playback, still
        // moves towards the value. A zero step leaves the target at the current value.
        const float step = std::fabs(deltaTime);
        target = current + (value - current) * step / (dampTime + step);
    }
    // One blended target goes to all playables, and the bound check and result bits come from
    // SetFloat, so a damped set reports the same way as a plain one.
    return SetFloat(id, target);
}

uint32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    return SetOnEvery(*this, [&](AnimatorControllerPlayable& playable) { return playable.SetInteger(id, value); });
}

uint32_t Animator::SetBool(uint32_t id, bool value)
{
    return SetOnEvery(*this, [&](AnimatorControllerPlayable& playable) { return playable.SetBool(id, value); });
}

uint32_t Animator::SetTrigger(uint32_t id)
{
    return SetOnEvery(*this, [&](AnimatorControllerPlayable& playable) { return playable.SetTrigger(id); });
}

uint32_t Animator::ResetTrigger(uint32_t id)
{
    return SetOnEvery(*this, [&](AnimatorControllerPlayable& playable) { return playable.ResetTrigger(id); });
}

// The output is zeroed before any check, so the caller has a defined value even when the result
// says there was nothing to read. GetInteger and GetBool follow the same rule.
uint32_t Animator::GetFloat(uint32_t id, float& value)
{
    value = 0.0f;
    if (!HasBoundPlayables())
        return kAnimatorParameterNoBoundOutput;
    return m_ControllerPlayables.empty() ? kAnimatorParameterNoControllerPlayable : m_ControllerPlayables[0]->GetFloat(id, value);
}

uint32_t Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    if (!HasBoundPlayables())
        return kAnimatorParameterNoBoundOutput;
    return m_ControllerPlayables.empty() ? kAnimatorParameterNoControllerPlayable : m_ControllerPlayables[0]->GetInteger(id, value);
}

uint32_t Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    if (!HasBoundPlayables())
        return kAnimatorParameterNoBoundOutput;
    return m_ControllerPlayables.empty() ? kAnimatorParameterNoControllerPlayable : m_ControllerPlayables[0]->GetBool(id, value);
}

uint32_t Animator::IsParameterControlledByCurve(uint32_t id)
{
    if (!HasBoundPlayables())
        return kAnimatorParameterNoBoundOutput;
    return m_ControllerPlayables.empty() ? kAnimatorParameterNoControllerPlayable
                                         : m_ControllerPlayables[0]->IsParameterControlledByCurve(id);
}

// Builds the whole parameter list in temporary memory just to count it, so a loop over the
// parameters should keep the count instead of asking again on each turn.
int32_t Animator::GetParameterCount()
{
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    GetParameters(parameters);
    return int32_t(parameters.size());
}

// Earlier contents of the list are dropped even when there is no playable to ask, so an empty list
// is the neutral answer and nothing is appended to old entries.
void Animator::GetParameters(dynamic_array<AnimatorControllerParameter>& parameters)
{
    parameters.clear();
    if (HasBoundPlayables() && !m_ControllerPlayables.empty())
        m_ControllerPlayables[0]->GetParameters(parameters);
}

// The player keeps these silent: the controller playable's own reports warn, and the texts
// ("Parameter '%s' does not exist." and the like) would only repeat them.
void Animator::ReportParameterError(uint32_t, const char*) const {}

void Animator::ReportParameterErrorByHash(uint32_t, int32_t) const {}

// Layers and states.

int32_t Animator::GetLayerCount()
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() ? m_ControllerPlayables[0]->GetLayerCount() : 0;
}

String Animator::GetLayerName(int32_t layer)
{
    if (HasBoundPlayables() && !m_ControllerPlayables.empty())
        return m_ControllerPlayables[0]->GetLayerName(layer);
    return String(kMemString);
}

int32_t Animator::GetLayerIndex(const char* name, size_t length)
{
    // The neutral answer is -1, since 0 would name a real layer.
    return HasBoundPlayables() && !m_ControllerPlayables.empty() ? m_ControllerPlayables[0]->GetLayerIndex(name, length) : -1;
}

float Animator::GetLayerWeight(int32_t layer)
{
    // The neutral answer is -1 because 0 is a weight a layer can really have.
    return HasBoundPlayables() && !m_ControllerPlayables.empty() ? m_ControllerPlayables[0]->GetLayerWeight(layer) : -1.0f;
}

// Goes to every controller playable, while GetLayerWeight reads the first one. The weight is
// passed on as given, with no clamping at this level.
void Animator::SetLayerWeight(int32_t layer, float weight)
{
    if (!HasBoundPlayables())
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->SetLayerWeight(layer, weight);
}

// When there is nothing to ask, the chain stops before the playable call and info keeps what the
// caller had in it, so the return value must be checked before info is read. The transition and
// clip queries below work the same way.
bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info)
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() &&
           m_ControllerPlayables[0]->GetAnimatorStateInfo(layer, static_cast<AnimatorStateSelector>(which), info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info)
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() && m_ControllerPlayables[0]->GetAnimatorTransitionInfo(layer, info);
}

int32_t Animator::GetAnimatorClipInfoCount(int32_t layer, bool current)
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() ? m_ControllerPlayables[0]->GetAnimatorClipInfoCount(layer, current) : 0;
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& clips)
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() && m_ControllerPlayables[0]->GetAnimatorClipInfo(layer, current, clips);
}

bool Animator::IsInTransition(int32_t layer)
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() && m_ControllerPlayables[0]->IsInTransition(layer);
}

bool Animator::HasState(int32_t layer, int32_t stateID)
{
    return HasBoundPlayables() && !m_ControllerPlayables.empty() && m_ControllerPlayables[0]->HasState(layer, stateID);
}

// Asks the playable of the Animator's own controller, not the first of the bound list, so it needs
// an assigned controller; otherwise the string is empty.
String Animator::ResolveHash(int32_t hash)
{
    if (m_Controller.GetInstanceID() != 0 && m_ControllerPlayable != nullptr)
        return m_ControllerPlayable->ResolveHash(hash);
    return String(kMemString);
}

// The condition and the loop look at different things: an assigned controller with its internal
// playable must exist, but the request then goes to every controller playable in the list. Without
// that controller the call does nothing, even if the list holds other playables.
void Animator::CrossFade(int32_t layer, int32_t stateID, float normalizedTime, float transitionDuration, float normalizedTransitionTime)
{
    if (m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoState(layer, stateID, normalizedTime, transitionDuration, normalizedTransitionTime);
}

// Same condition and same spread over the list as CrossFade; the difference is the playable call,
// which takes the start as a fixed time and not as a normalized one.
void Animator::CrossFadeInFixedTime(int32_t layer, int32_t stateID, float fixedTime, float transitionDuration,
                                    float normalizedTransitionTime)
{
    if (m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr)
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoStateInFixedTime(layer, stateID, fixedTime, transitionDuration, normalizedTransitionTime);
}

// Root, body and IK.

HumanPose* Animator::BoundHumanPose() const
{
    // The one entry to the human pose for the body, IK and look-at functions below. The pointer
    // leads into the binding set's output, so it is fetched anew in each call and not kept.
    if (!m_AvatarBindingSet.bound || m_AvatarBindingSet.constant == nullptr || m_AvatarBindingSet.output == nullptr)
        return nullptr;
    // A generic avatar can be bound and have an output, yet it counts as having no human pose;
    // this comes after the null check because it reads the constant.
    if (!AvatarConstantIsHumanoid(*m_AvatarBindingSet.constant))
        return nullptr;
    // The second pose: the retargeting leaves the placed body and goals there, and the IK job
    // solves from it, so it is what the IK callbacks read and set.
    return m_AvatarBindingSet.output->m_HumanPose2;
}

Vector3f Animator::GetRootPosition() const
{
    // The root comes from the avatar memory and not from the human pose, so it is available for
    // generic avatars as well.
    return m_AvatarBindingSet.bound && m_AvatarBindingSet.memory != nullptr ? ToVector(m_AvatarBindingSet.memory->m_AvatarX.t)
                                                                            : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (m_AvatarBindingSet.bound && m_AvatarBindingSet.memory != nullptr)
        m_AvatarBindingSet.memory->m_AvatarX.t = ToFloat3(position);
}

Quaternionf Animator::GetRootRotation() const
{
    if (!m_AvatarBindingSet.bound || m_AvatarBindingSet.memory == nullptr)
        return Quaternionf::identity();
    // SetRootRotation stores its argument unchanged, so the length is put right here, on reading.
    return NormalizeOrIdentity(ToQuaternion(m_AvatarBindingSet.memory->m_AvatarX.q));
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (m_AvatarBindingSet.bound && m_AvatarBindingSet.memory != nullptr)
        m_AvatarBindingSet.memory->m_AvatarX.q = ToFloat4(rotation);
}

Vector3f Animator::GetBodyPosition() const
{
    const HumanPose* pose = BoundHumanPose();
    return pose != nullptr ? ToVector(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_RootX.t = ToFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const HumanPose* pose = BoundHumanPose();
    // Without a human pose the answer is the all-zero quaternion and not the identity that the
    // root and IK getters give, so it must not be applied as a rotation unchecked. A stored
    // rotation is returned without normalizing.
    return pose != nullptr ? ToQuaternion(pose->m_RootX.q) : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_RootX.q = ToFloat4(rotation);
}

Vector3f Animator::GetIKPosition(int32_t goal) const
{
    // The index is tested first, so an invalid goal ends in the same null path as a missing human
    // pose and the array is not indexed. The goal and hint functions below share this pattern.
    const HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr;
    return pose != nullptr ? ToVector(pose->m_GoalArray[goal].m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKPosition(int32_t goal, const Vector3f& position)
{
    if (HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr)
        pose->m_GoalArray[goal].m_X.t = ToFloat3(position);
}

Quaternionf Animator::GetIKRotation(int32_t goal) const
{
    const HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr;
    return pose != nullptr ? GoalRotationFromStored(goal, ToQuaternion(pose->m_GoalArray[goal].m_X.q)) : Quaternionf::identity();
}

void Animator::SetIKRotation(int32_t goal, const Quaternionf& rotation)
{
    // The stored form has the goal's offset taken off; code that reads m_X.q directly sees that
    // form and must go through GoalRotationFromStored to get the script's rotation.
    if (HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr)
        pose->m_GoalArray[goal].m_X.q = ToFloat4(GoalRotationToStored(goal, rotation));
}

float Animator::GetIKPositionWeight(int32_t goal) const
{
    const HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr;
    return pose != nullptr ? pose->m_GoalArray[goal].m_WeightT : 0.0f;
}

// Returns the weight it was given, whether or not it was stored, so the result does not tell if a
// human pose was bound. The weight is not clamped here. The other weight setters that return a
// float do the same.
float Animator::SetIKPositionWeight(int32_t goal, float weight)
{
    if (HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr)
        pose->m_GoalArray[goal].m_WeightT = weight;
    return weight;
}

float Animator::GetIKRotationWeight(int32_t goal) const
{
    const HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr;
    return pose != nullptr ? pose->m_GoalArray[goal].m_WeightR : 0.0f;
}

float Animator::SetIKRotationWeight(int32_t goal, float weight)
{
    if (HumanPose* pose = ValidGoal(goal) ? BoundHumanPose() : nullptr)
        pose->m_GoalArray[goal].m_WeightR = weight;
    return weight;
}

// Hints have no array of their own: hint i lives in the goal entry i, which is why the goal range
// check serves for hints too.
Vector3f Animator::GetIKHintPosition(int32_t hint) const
{
    const HumanPose* pose = ValidGoal(hint) ? BoundHumanPose() : nullptr;
    return pose != nullptr ? ToVector(pose->m_GoalArray[hint].m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetIKHintPosition(int32_t hint, const Vector3f& position)
{
    if (HumanPose* pose = ValidGoal(hint) ? BoundHumanPose() : nullptr)
        pose->m_GoalArray[hint].m_HintT = ToFloat3(position);
}

float Animator::GetIKHintPositionWeight(int32_t hint) const
{
    const HumanPose* pose = ValidGoal(hint) ? BoundHumanPose() : nullptr;
    return pose != nullptr ? pose->m_GoalArray[hint].m_HintWeightT : 0.0f;
}

float Animator::SetIKHintPositionWeight(int32_t hint, float weight)
{
    if (HumanPose* pose = ValidGoal(hint) ? BoundHumanPose() : nullptr)
        pose->m_GoalArray[hint].m_HintWeightT = weight;
    return weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_LookAtPosition = ToFloat3(position);
}

// Packs the weights as x clamp, y body, z head, w eyes. The overall weight is multiplied into the
// three parts but not into the clamp: weight 0.5, body 0.4, head 1, eyes 0.2 and clamp 0.6 are
// stored as (0.6, 0.2, 0.5, 0.1). The overall weight itself is not kept.
void Animator::SetLookAtWeights(float weight, float body, float head, float eyes, float clamp)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_LookAtWeight = float4(clamp, weight * body, weight * head, weight * eyes);
}

// Replaces one component as it is. The overall weight of SetLookAtWeights is not applied here or
// in the head and eyes setters, so a caller who wants it must multiply it in first.
void Animator::SetLookAtBodyWeight(float weight)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_LookAtWeight.y = weight;
}

void Animator::SetLookAtHeadWeight(float weight)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_LookAtWeight.z = weight;
}

void Animator::SetLookAtEyesWeight(float weight)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_LookAtWeight.w = weight;
}

void Animator::SetLookAtClampWeight(float weight)
{
    if (HumanPose* pose = BoundHumanPose())
        pose->m_LookAtWeight.x = weight;
}

// Gives the packed order, clamp first, and the already multiplied parts, not the factors that were
// passed to SetLookAtWeights.
Vector4f Animator::GetLookAtWeights() const
{
    const HumanPose* pose = BoundHumanPose();
    return pose != nullptr ? Vector4f(pose->m_LookAtWeight.x, pose->m_LookAtWeight.y, pose->m_LookAtWeight.z, pose->m_LookAtWeight.w)
                           : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// This and the avatar queries below answer from the avatar asset, not from the binding, so IsHuman
// can be true while BoundHumanPose still returns null.
bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsHuman();
}

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsValid();
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->HasRootMotion();
}

float Animator::GetHumanScale() const
{
    const Avatar* avatar = GetAvatar();
    // The neutral scale is 1, so that multiplying by it changes nothing.
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetLeftFootBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetRightFootBottomHeight() : 0.0f;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    const AnimatorBindingSet* set = m_ControllerBindingSet.set;
    // A negative slot means that the controller's bindings have no root curve of that kind; one of
    // the two is enough for a yes.
    return set != nullptr && (set->rootPositionSlot >= 0 || set->rootRotationSlot >= 0);
}

float Animator::GetGravityWeight() const
{
    if (!m_AvatarBindingSet.bound || m_AvatarBindingSet.output == nullptr || m_AvatarBindingSet.output->m_Motion == nullptr)
        return 0.0f;
    return m_AvatarBindingSet.output->m_Motion->m_GravityWeight;
}

float Animator::GetPivotWeight() const
{
    return m_AvatarBindingSet.bound && m_AvatarBindingSet.memory != nullptr ? m_AvatarBindingSet.memory->m_PivotWeight : 0.0f;
}

float Animator::GetFeetPivotActive() const
{
    return m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr ? m_AvatarBindingSet.input->m_FeetPivotActive : 0.0f;
}

// The value lives in the bound avatar's input and nowhere else, so a call before binding is
// dropped and not remembered for later. The same holds for SetStabilizeFeet and
// SetLayersAffectMassCenter.
void Animator::SetFeetPivotActive(float value)
{
    if (m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr)
        m_AvatarBindingSet.input->m_FeetPivotActive = value;
}

void Animator::SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation)
{
    // The pose is asked for only as a test that a human is bound; the rotation itself goes to the
    // workspace.
    const Avatar* avatar = BoundHumanPose() != nullptr ? GetAvatar() : nullptr;
    AvatarHumanWorkspace* workspace = m_AvatarBindingSet.workspace;
    if (avatar == nullptr || workspace == nullptr)
        return;
    // The index is a node of the human skeleton, not of the avatar skeleton; a negative one means
    // the avatar does not map this bone.
    const int32_t node = avatar->HumanBoneToSkeletonIndex(humanBone);
    if (node < 0)
        return;
    // Read by the next IK job, after its solve and before the human pose is written; a rotation
    // without length stands for none.
    AvatarSetRotationOverride(*workspace, node, ToFloat4(NormalizeOrIdentity(rotation)));
}

// Finds the transform in two steps: human bone to human skeleton node, then through
// m_HumanSkeletonIndexArray to the avatar skeleton node that the bindings are keyed by. Using the
// first index on the bindings directly would pick a wrong transform.
Transform* Animator::GetBoneTransform(int32_t humanBone) const
{
    const Avatar* avatar = BoundHumanPose() != nullptr ? GetAvatar() : nullptr;
    const AvatarTransformBindings* bindings = m_AvatarBindingSet.skeletonBindings;
    if (avatar == nullptr || bindings == nullptr)
        return nullptr;
    // The bone's node is one of the human skeleton; the bindings follow the avatar skeleton.
    const int32_t humanNode = avatar->HumanBoneToSkeletonIndex(humanBone);
    const AvatarConstant* constant = m_AvatarBindingSet.constant;
    if (humanNode < 0 || constant == nullptr || uint32_t(humanNode) >= constant->m_HumanSkeletonIndexCount ||
        constant->m_HumanSkeletonIndexArray.IsNull())
        return nullptr;
    const int32_t node = constant->m_HumanSkeletonIndexArray[uint32_t(humanNode)];
    if (node < 0)
        return nullptr;
    // With a transform hierarchy the table has an entry per node and is indexed directly. Without
    // one just the exposed transforms exist, so the list is searched by node index, and a bone
    // that is not exposed gives null.
    if (m_HasTransformHierarchy)
        return uint64_t(node) < bindings->nodeCount ? bindings->transforms[node] : nullptr;
    for (uint64_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].nodeIndex == node)
            return bindings->exposed[i].transform;
    return nullptr;
}

// Compares pointers with all transforms of the skeleton bindings and does not ask for a human
// pose, so it also answers for generic avatars and for nodes that are no human bones. Null is
// turned away first so that it cannot match an empty entry.
bool Animator::IsBoneTransform(const Transform* transform) const
{
    const AvatarTransformBindings* bindings = m_AvatarBindingSet.skeletonBindings;
    if (transform == nullptr || bindings == nullptr)
        return false;
    if (m_HasTransformHierarchy)
    {
        for (uint64_t i = 0; i < bindings->nodeCount; ++i)
            if (bindings->transforms[i] == transform)
                return true;
        return false;
    }
    for (uint64_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].transform == transform)
            return true;
    return false;
}

Transform* Animator::GetAvatarRoot() const { return FindBindingRoot(); }

bool Animator::GetStabilizeFeet() const
{
    return m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr && m_AvatarBindingSet.input->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr)
        m_AvatarBindingSet.input->m_StabilizeFeet = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr && m_AvatarBindingSet.input->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr)
        m_AvatarBindingSet.input->m_LayersAffectMassCenter = value;
}

Quaternionf Animator::GetTargetRotation() const
{
    // Unbound gives part -1, hence goal -3, which fails ValidGoal and leaves the match rotation as
    // it is. For part 2 the goal is 0 and for part 5 it is 3, and the goal's offset is then
    // applied.
    const int32_t part = m_AvatarBindingSet.bound && m_AvatarBindingSet.input != nullptr ? m_AvatarBindingSet.input->m_TargetIndex : -1;
    // Body parts 2 to 5 are the four goals.
    const int32_t goal = part - 2;
    if (!ValidGoal(goal))
        return m_MatchRotation;
    return m_MatchRotation * NormalizeOrIdentity(GetGoalOrientationOffset(goal));
}

// Target matching.

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart, const MatchTargetWeightMask& mask,
                           float startNormalizedTime, float targetNormalizedTime)
{
    // A request made while another match runs is ignored, not queued; InterruptMatchTarget has to
    // come first.
    if (bodyPart < 0 || bodyPart >= kAvatarTargetCount || IsMatchingTarget() || !IsInitialized())
        return;
    AnimatorControllerPlayable* internal =
        m_ControllerPlayable != nullptr && m_ControllerPlayable->IsInitialized() ? m_ControllerPlayable : nullptr;
    // In a transition layer 0 has two states, so there is no single time to measure the match
    // against.
    if (internal != nullptr && internal->LayerInTransition(0))
        return;
    if (m_AvatarBindingSet.output == nullptr || m_AvatarBindingSet.output->m_Motion == nullptr)
        return;
    // Layer 0's current state: its time splits into loops and a fraction.
    AnimatorStateInfo state;
    const bool hasState = internal != nullptr && internal->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, state);
    // A state without length has no time to match over.
    if (hasState && !(state.length > 0.0f))
        return;
    // The caller's times lie within one loop, while the state's time counts loops too, so both
    // ends are moved into the current loop. With start 0.2 and target 0.8, a state at 2.1 gives
    // 2.2 to 2.8.
    const float loops = std::floor(state.normalizedTime);
    const float fraction = state.normalizedTime - loops;
    float start = startNormalizedTime + loops;
    float end = targetNormalizedTime + loops;
    // The start has already passed. At 2.3 the target is still ahead, so the match begins at once
    // and runs from 2.3 to 2.8. At 2.9 the window is over and the next loop's is taken, 3.2 to
    // 3.8.
    if (fraction > startNormalizedTime)
    {
        if (fraction < targetNormalizedTime)
            start = loops + fraction;
        else
        {
            start += 1.0f;
            end += 1.0f;
        }
    }
    const bool looping = hasState && state.loop != 0;
    // A state that does not loop has no next window. At 0.9 with a window of 0.2 to 0.8 the start
    // has become 1.2, beyond the target of 0.8, so the request is dropped before any match field
    // is changed.
    if (!looping && targetNormalizedTime < start)
        return;
    m_MatchWeightMask = mask;
    m_MatchStartTime = start;
    // The state is remembered with the start time, which is measured on that state's own clock.
    m_MatchStateID = state.fullPathHash;
    m_MatchPosition = position;
    // An all-zero quaternion is no rotation and is taken as the identity; other values are kept
    // without normalizing.
    m_MatchRotation = SqrMagnitude(rotation) == 0.0f ? Quaternionf::identity() : rotation;
    m_MatchComplete = false;
    m_AvatarBindingSet.input->m_TargetIndex = bodyPart;
    // A target that lies before the start in the loop belongs to the following one: in a looping
    // state at 0.5, start 0.8 and target 0.2 give an end of 1.2.
    m_AvatarBindingSet.input->m_TargetTime = start > end ? end + 1.0f : end;
}

// Completing just raises the flag and leaves the start time and state in place; interrupting
// without completion resets both to -1. The target index and time in the avatar input stay as they
// are in either case.
void Animator::InterruptMatchTarget(bool completeMatch)
{
    if (completeMatch)
    {
        m_MatchComplete = true;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchStateID = -1;
}

// Writes the same two input fields as MatchTarget and does not check for a running match, so a
// call during one replaces its body part and end time. The time is stored as given, with no loop
// count added.
void Animator::SetTarget(int32_t bodyPart, float normalizedTime)
{
    if (bodyPart < 0 || bodyPart >= kAvatarTargetCount || !IsInitialized() || m_AvatarBindingSet.input == nullptr)
        return;
    m_AvatarBindingSet.input->m_TargetIndex = bodyPart;
    m_AvatarBindingSet.input->m_TargetTime = normalizedTime;
}

// Speed (the recorder's controls are in AnimatorRecording.cpp).

void Animator::SetSpeed(float speed)
{
    // A negative speed is accepted only while the recorder is in use: with the recorder off, -1
    // becomes 0.
    if (m_RecorderMode == AnimatorRecorderMode::Off && speed < 0.0f)
        speed = 0.0f;
    // Kept even without a controller playable, so the Animator's own value holds the speed after
    // the clamp.
    m_Speed = speed;
    if (m_Controller.GetInstanceID() != 0 && m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetSpeed(speed);
        // Negative speed counts as reverse playback in Record mode alone; in another mode that
        // lets it through the sign is kept but this flag is false.
        m_ReversePlayback = m_RecorderMode == AnimatorRecorderMode::Record && speed < 0.0f;
    }
}
} // namespace morix
