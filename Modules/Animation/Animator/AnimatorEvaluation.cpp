/*
 * Evaluates an Animator's playables into its avatar output, in one pass for the root motion and
 * one for the pose, both through EvaluateEntries. That function rebinds each playable's tree, has
 * the playable write its result, and either keeps it directly or blends it by weight through a
 * temporary output. The root-motion pass goes on to turn the motion record into rates, run the
 * avatar's body step, let a running target match correct the delta, move the stored root transform
 * and publish world-space results. These steps depend on their order, since the match and the
 * results are both measured from the root before it moves.
 */
#include "Modules/Animation/Animator/AnimatorEvaluation.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorPassAccess.h"
#include "Modules/Animation/Human/AvatarEvaluation.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
enum class EvaluationKind
{
    // The write mask passes the root position, rotation and scale and nothing else.
    RootMotion,
    // The reverse: each value passes except the root's.
    Pose,
};

bool NeedsRebind(const AnimationPlayable& playable) { return playable.GetNeedsBind() || !playable.IsBound(); }

// The old bindings are released before new ones are allocated, and the request is cleared last so
// that the next walk does not bind again.
void Rebind(AnimationPlayable& playable, const AnimationEvaluationConstant& constant)
{
    playable.DeallocateBindings();
    playable.AllocateBindings(constant);
    playable.SetNeedsBind(false);
}

// Goes depth first, binding a playable before its inputs. It descends below inputs that need no
// bind themselves, because one further down may, and clears each subtree flag only once everything
// under it has been visited.
void WalkInputs(AnimationPlayable& playable, const AnimationEvaluationConstant& constant)
{
    for (int32_t port = 0; port < playable.GetInputCount(); ++port)
    {
        AnimationPlayable* input = ResolveAnimationInput(&playable, port);
        // A port that resolves to no animation playable is passed over; the remaining ports are
        // still walked.
        if (input == nullptr)
            continue;
        if (NeedsRebind(*input))
            Rebind(*input, constant);
        WalkInputs(*input, constant);
        input->SetSubtreeNeedsBind(false);
    }
}

// Gives null for a handle without a playable, for a destroyed playable and for one of another
// type. The type test is what makes the static_cast valid.
AnimationPlayable* AnimationPlayableOf(const PlayableHandle& handle)
{
    Playable* playable = Playable::FromHandle(handle);
    return playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation
               ? static_cast<AnimationPlayable*>(playable)
               : nullptr;
}

// Copies pointers only, so whatever is written through the wrapper lands in the avatar output. The
// wrapper owns nothing and, unlike the temporary output, is not freed.
AnimationEvaluationOutput WrapAvatarOutput(AvatarEvalOutput& output)
{
    AnimationEvaluationOutput wrapped;
    wrapped.values = output.m_Values;
    wrapped.mask = output.m_ValueMask;
    wrapped.rootMotion = output.m_Motion;
    wrapped.humanPose = output.m_HumanPose;
    wrapped.secondHumanPose = output.m_HumanPose2;
    return wrapped;
}

void SetRootMask(const AnimationEvaluationConstant& constant, ValueArrayMask& mask, bool value)
{
    ValueArrayMaskSetTQS(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, mask, value);
}

// Whether the constant names a root position, rotation or scale among the values.
bool HasRootSlot(const AnimationEvaluationConstant& constant, const ValueArray& values)
{
    // A negative index means there is no such slot, and so does one past the end. Each index is
    // held against its own array, as positions, rotations and scales are counted separately.
    const auto inRange = [](int32_t index, uint32_t count) { return index >= 0 && static_cast<uint32_t>(index) < count; };
    return inRange(constant.rootPositionIndex, values.m_PositionValues.size()) ||
           inRange(constant.rootRotationIndex, values.m_QuaternionValues.size()) ||
           inRange(constant.rootScaleIndex, values.m_ScaleValues.size());
}

// Needed before each entry because the temporary output is used again: a mask bit left from the
// previous playable would make FillUnwritten take a stale value for a written one.
void ClearDestination(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output)
{
    ValueArrayMaskClear(*output.mask);
    if (constant.humanoid)
        for (HumanPose* pose : {output.humanPose, output.secondHumanPose})
            if (pose != nullptr)
                HumanPoseClear(*pose);
}

// The values the playable left unwritten, from the defaults.
void FillUnwritten(const ValueArray& defaults, AnimationEvaluationOutput& output)
{
    ValueArrayCopyUnmasked(defaults, *output.values, *output.mask);
}

// The write mask of one evaluation sits on the job's stack when it fits (a mask byte per
// value: rigs of up to a few thousand values), else in the pass's scratch.
constexpr size_t kStackWriteMaskBytes = 4096;

// The common frame of both evaluations. The avatar output must carry values and a mask.
void EvaluateEntries(const AnimatorWorkItem& item, EvaluationKind kind)
{
    Animator& animator = *item.animator;
    const AnimationEvaluationConstant& constant = animator.GetEvaluationConstant();
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    // Without these records there is nowhere to write or nothing to fill from, so the output is
    // left as it was.
    if (avatar.output == nullptr || avatar.output->m_Values == nullptr || avatar.output->m_ValueMask == nullptr ||
        constant.valueConstant == nullptr || constant.defaultValues == nullptr)
        return;
    AnimationAllocator scratch(kMemTempJobAlloc);
    const bool pose = kind == EvaluationKind::Pose;
    // The pose pass writes every value but the root's. Without root values its mask would pass
    // everything, which no mask says too: none is made and filled for it.
    const bool everyValue = pose && !HasRootSlot(constant, *avatar.output->m_Values);
    alignas(16) uint8_t writeMaskBytes[kStackWriteMaskBytes];
    BufferBlobAllocator stack(writeMaskBytes, sizeof(writeMaskBytes));
    // A null result from the stack buffer means the mask did not fit, and the scratch allocator is
    // tried next. With everyValue, null is the intended mask.
    ValueArrayMask* writeMask = everyValue ? nullptr : ValueArrayMaskAllocLike(*avatar.output->m_Values, stack);
    // Also true when no mask was needed, so the frees below run only for a mask that came from
    // scratch.
    const bool maskOnStack = everyValue || writeMask != nullptr;
    if (!maskOnStack && (writeMask = ValueArrayMaskAllocLike(*avatar.output->m_Values, scratch)) == nullptr)
        return;
    if (writeMask != nullptr)
    {
        // Filled with one value, then the root slots are set to the opposite: the pose pass gets
        // all true with a false root, the root pass all false with a true root.
        ValueArrayMaskFill(*writeMask, pose);
        SetRootMask(constant, *writeMask, !pose);
    }

    AnimationAvatarInput avatarInput;
    // Without an avatar input the step and target fields keep the defaults of
    // AnimationAvatarInput.
    if (avatar.input != nullptr)
    {
        avatarInput.timeStep = avatar.input->m_DeltaTime;
        avatarInput.targetBodyPart = avatar.input->m_TargetIndex;
        avatarInput.targetNormalizedTime = avatar.input->m_TargetTime;
    }
    avatarInput.linearVelocityBlending = animator.GetLinearVelocityBlending();
    AnimationEvaluationInput input;
    input.writeValues = true;
    input.valueWriteMask = writeMask;
    input.avatarInput = &avatarInput;

    AnimationEvaluationOutput target = WrapAvatarOutput(*avatar.output);
    // The comparison is exact. A single entry of weight 0.5 still goes through the blend, so that
    // the finishing step learns that the weights sum to 0.5. An empty list is not direct either:
    // it is prepared and finished with a total of 0.
    const bool direct = item.playables.size() == 1 && item.playables[0].weight == 1.0f;
    AnimationEvaluationOutput temporary;
    ValueArrayWeight* weights = nullptr;
    if (!direct)
    {
        // The weights are allocated only after the temporary output succeeded, so on failure they
        // are null and just the output and a scratch mask have to be released.
        if (!AnimationEvaluationOutputAlloc(constant, scratch, temporary, avatar.output->m_Values) ||
            (weights = ValueArrayWeightAllocLike(*avatar.output->m_Values, scratch)) == nullptr)
        {
            AnimationEvaluationOutputFree(temporary, scratch);
            if (!maskOnStack)
                ValueArrayMaskFree(writeMask, scratch);
            return;
        }
        // The blended path opens the target here, adds each live playable to it in the loop and
        // closes it with the summed weight. The direct path skips all three, because its playable
        // writes the target itself.
        if (pose)
            PreparePosePass(constant, target);
        else
            PrepareRootPass(constant, input, target);
    }
    // Root values are filled with defaults in the root pass only when there are any to fill.
    const bool fillRoot = pose || constant.hasRootValues;
    float totalWeight = 0.0f;
    bool applyFootIK = false;
    for (const AnimatorPlayableEntry& entry : item.playables)
    {
        AnimationPlayable* playable = AnimationPlayableOf(entry.playable);
        // A dead entry adds no weight: of two entries at 0.5 with one destroyed, the total reaches
        // the finishing step as 0.5.
        if (playable == nullptr)
            continue;
        // Must precede the processing calls, which work on the bindings.
        RebindAnimationSubtree(*playable, constant);
        AnimationEvaluationOutput& destination = direct ? target : temporary;
        ClearDestination(constant, destination);
        if (pose)
            playable->ProcessAnimation(constant, input, destination);
        else
        {
            // Only the root pass prepares, and only a playable that asks for it; preparation runs
            // before its root motion is processed.
            if (playable->GetPrepareRequested())
                playable->PrepareEvaluation();
            playable->ProcessRootMotion(constant, input, destination);
        }
        if (fillRoot)
            FillUnwritten(*constant.defaultValues, destination);
        // One playable that asks for foot IK is enough, whatever its weight.
        applyFootIK = applyFootIK || destination.applyFootIK;
        if (!direct)
        {
            if (pose)
                BlendPosePassInput(target, constant, destination, *weights, entry.weight);
            else
                BlendRootPassInput(target, constant, input, destination, *weights, entry.weight);
            totalWeight += entry.weight;
        }
    }
    if (!direct)
    {
        if (pose)
            FinishPosePass(constant, input, target, *weights, totalWeight);
        else
            FinishRootPass(constant, input, target, *weights, totalWeight);
        ValueArrayWeightFree(weights, scratch);
        AnimationEvaluationOutputFree(temporary, scratch);
    }
    // Stored by the pose pass alone, so the root pass leaves the flag of the last pose evaluation
    // in place.
    if (pose && constant.humanoid)
        avatar.output->m_Flag = applyFootIK;
    if (!maskOnStack)
        ValueArrayMaskFree(writeMask, scratch);
}

Vector3f RootVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
// Drops the fourth component, which plays no part in a position, velocity or scale.
Vector3f RootVector(const float4& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf RootQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
Vector3f ComponentProduct(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

// The two-step normalisation of the target rotation: a reciprocal square root estimate refined
// once, then the exact root.
Quaternionf NormalizeTargetRotation(const Quaternionf& q)
{
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated greater-than so that a NaN length also ends in the identity.
    if (!(n > 1e-30f))
        return Quaternionf::identity();
    float x = std::fmin(0.9999998f / std::sqrt(n), std::numeric_limits<float>::max());
    // One Newton step toward 1 / sqrt(n), in the form x / 2 * (3 - n * x * x). For n = 4 the
    // estimate is about 0.5, and the step gives 0.25 * (3 - 1) = 0.5 again.
    x = x * 0.5f * (3.0000002f - n * x * x);
    Quaternionf refined(q.x * x, q.y * x, q.z * x, q.w * x);
    return NormalizeRootRotation(refined);
}
// The state to match may be given by any of the three hashes, so one equal hash is enough.
bool IsMatchedState(const AnimatorStateInfo& info, int32_t state)
{
    return info.fullPathHash == state || info.nameHash == state || info.pathHash == state;
}

xform CurrentBodyPart(const AnimatorAvatarBindingSet& avatar, int32_t part)
{
    const HumanPose* pose = avatar.output != nullptr ? avatar.output->m_HumanPose : nullptr;
    // Part 1 is the pose's root, and parts from 2 up sit in the goal array two places lower, so
    // part 2 reads goal 0. Any other part, or an output without a human pose, gives the identity.
    if (pose != nullptr && part == 1)
        return pose->m_RootX;
    if (pose != nullptr && part >= 2 && part < kAvatarTargetCount)
        return pose->m_GoalArray[part - 2].m_X;
    return XformIdentity();
}

// Declared ahead because EvaluateAnimatorRootMotion calls it before its definition at the end.
void MatchTargetStep(Animator& animator, const AnimatorAvatarBindingSet& avatar, MotionOutput& motion, float humanScale,
                     const xform& posedBodyPart);
} // namespace

Quaternionf NormalizeRootRotation(const Quaternionf& q)
{
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // An all-zero quaternion gives the identity instead of a division by zero, and the negated
    // test sends NaN the same way.
    if (!(n > 1e-30f))
        return Quaternionf::identity();
    const float length = std::sqrt(n);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

float TargetMatchStepWeight(float normalizedTime, float stepNormalized, float endTime)
{
    if (!std::isfinite(stepNormalized))
        return 0.0f;
    // The span is taken from where the step began. With t = 0.5, u = 0.1 and e = 0.8 it is 0.4 and
    // the weight 0.25; the following steps get 1/3, 1/2 and 1, so equal steps close the gap evenly
    // and arrive at the end time.
    const float remaining = endTime - (normalizedTime - stepNormalized);
    // A step that began at or after the end time takes all that is left at once.
    if (!(remaining > 0.0f))
        return 1.0f;
    const float weight = stepNormalized / remaining;
    // A negative step, as from time running backwards, is held at 0 and does not push away from
    // the goal.
    return weight > 1.0f ? 1.0f : (weight > 0.0f ? weight : 0.0f);
}

xform CorrectDeltaTowardTarget(const xform& root, float humanScale, const xform& delta, const xform& relative, const TargetMatchGoal& goal,
                               float weight)
{
    const Vector3f p = RootVector(root.t);
    const Quaternionf q = NormalizeRootRotation(RootQuaternion(root.q));
    // The delta is in avatar units, so the human scale belongs in the factor that takes it to
    // world space and, further down, in the divisor that brings it back.
    const Vector3f scale = RootVector(root.s) * humanScale;
    const Vector3f movedBy = q * ComponentProduct(scale, RootVector(delta.t));
    // The world rotation of the root after the uncorrected step.
    const Quaternionf after = q * NormalizeRootRotation(RootQuaternion(delta.q));
    const Quaternionf relativeRotation = NormalizeRootRotation(RootQuaternion(relative.q));

    // The turn first, part of the rest taken along the short way: the body part's place below
    // depends on it.
    Quaternionf rest = NormalizeRootRotation(goal.rotation) * Inverse(after * relativeRotation);
    // A quaternion and its negative are the same rotation; the one with w of at least 0 is nearer
    // the identity, so the interpolation takes the shorter turn.
    if (rest.w < 0.0f)
        rest = Quaternionf(-rest.x, -rest.y, -rest.z, -rest.w);
    const float k = weight * goal.rotationWeight;
    // Interpolates from the identity (0, 0, 0, 1) and normalizes. A missing quarter turn about y,
    // (0, 0.707, 0, 0.707), at k = 0.5 becomes (0, 0.354, 0, 0.854), which normalizes to an eighth
    // turn.
    const Quaternionf partial = NormalizeRootRotation(Quaternionf(rest.x * k, rest.y * k, rest.z * k, 1.0f + (rest.w - 1.0f) * k));
    const Quaternionf turnedAfter = partial * after;

    const Vector3f predicted = p + movedBy + turnedAfter * ComponentProduct(scale, RootVector(relative.t));
    // Adds a share of the error that remains after the turn. With a predicted x of 2, a goal of 3,
    // an axis weight of 1 and a step weight of 0.25, the root moves 0.25 further along x.
    const Vector3f corrected = movedBy + ComponentProduct(goal.positionWeight, goal.position - predicted) * weight;
    const Vector3f local = Inverse(q) * corrected;
    // An axis scaled to almost nothing cannot carry the correction back, so its delta becomes 0
    // instead of a huge or infinite number.
    auto divide = [](float value, float by) { return std::fabs(by) > 1e-9f ? value / by : 0.0f; };
    // Starts from the given delta, so its scale passes through unchanged.
    xform result = delta;
    result.t = float3(divide(local.x, scale.x), divide(local.y, scale.y), divide(local.z, scale.z), 0.0f);
    // Takes the root's own rotation off again, since the delta is kept in root space.
    const Quaternionf turned = Inverse(q) * turnedAfter;
    result.q = float4(turned.x, turned.y, turned.z, turned.w);
    return result;
}

void RebindAnimationSubtree(AnimationPlayable& root, const AnimationEvaluationConstant& constant)
{
    // A root that was just rebound has its inputs walked whatever its subtree flag says; otherwise
    // a clear flag ends the work here.
    if (NeedsRebind(root))
        Rebind(root, constant);
    else if (!root.GetSubtreeNeedsBind())
        return;
    WalkInputs(root, constant);
    root.SetSubtreeNeedsBind(false);
}

AnimatorRootMotionResults ComputeRootMotionResults(const xform& root, float humanScale, const xform& delta, const float4& velocity,
                                                   const float4& angularVelocity, const xform& target, const float3& pivot)
{
    const Vector3f p = RootVector(root.t);
    const Quaternionf q = RootQuaternion(root.q);
    const Vector3f s = RootVector(root.s);
    AnimatorRootMotionResults results;
    results.deltaPosition = q * ComponentProduct(s, RootVector(delta.t) * humanScale);
    // Left in the root's own space, whereas the position and velocity are turned by q.
    results.deltaRotation = NormalizeRootRotation(RootQuaternion(delta.q));
    results.velocity = q * ComponentProduct(s, RootVector(velocity) * humanScale);
    // An angular rate is turned but not scaled, as size does not change how fast something
    // rotates.
    results.angularVelocity = q * RootVector(angularVelocity);
    // No human scale here: the caller has already multiplied the target position by it, and a
    // second factor would apply it twice.
    results.targetPosition = p + q * ComponentProduct(s, RootVector(target.t));
    results.targetRotation = NormalizeTargetRotation(q * RootQuaternion(target.q));
    results.pivotPosition = p + q * ComponentProduct(s, RootVector(pivot) * humanScale);
    return results;
}

void EvaluateAnimatorPose(const AnimatorWorkItem& item) { EvaluateEntries(item, EvaluationKind::Pose); }

void EvaluateAnimatorRootMotion(const AnimatorWorkItem& item)
{
    Animator& animator = *item.animator;
    // Cleared first, so that each early return below leaves zero motion and not the results of the
    // previous step.
    AnimatorPassAccess::SetRootMotion(animator, AnimatorRootMotionResults());
    const AnimatorAvatarBindingSet& avatar = animator.GetAvatarBindingSet();
    // The matched body part as the last evaluation posed it: this pass clears the human poses
    // it evaluates into.
    const xform posedBodyPart =
        animator.IsMatchingTarget() && avatar.input != nullptr ? CurrentBodyPart(avatar, avatar.input->m_TargetIndex) : XformIdentity();
    EvaluateEntries(item, EvaluationKind::RootMotion);

    const AvatarConstant* constant = avatar.constant;
    if (constant == nullptr || avatar.output == nullptr || avatar.output->m_Motion == nullptr || avatar.memory == nullptr ||
        avatar.input == nullptr)
        return;
    const Human* human = constant->m_Human.Get();
    // With neither a human nor a root-motion bone there is nothing to take motion from, and the
    // cleared results stand.
    if (human == nullptr && constant->m_RootMotionBoneIndex == -1)
        return;
    MotionOutput& motion = *avatar.output->m_Motion;
    const float h = human != nullptr ? human->m_Scale : 1.0f;
    motion.m_DeltaTime = avatar.input->m_DeltaTime;
    // Without linear velocity blending the record holds the movement of the whole step, which is
    // divided by the step time to give a rate: 0.1 over 0.02 seconds becomes 5. A step of zero
    // time gives zero rates instead of infinite ones.
    if (!animator.GetLinearVelocityBlending())
    {
        const float dt = motion.m_DeltaTime;
        if (dt == 0.0f)
        {
            motion.m_Velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
            motion.m_AngularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
        }
        else
        {
            motion.m_Velocity = float4(motion.m_Velocity.x / dt, motion.m_Velocity.y / dt, motion.m_Velocity.z / dt, 0.0f);
            motion.m_AngularVelocity =
                float4(motion.m_AngularVelocity.x / dt, motion.m_AngularVelocity.y / dt, motion.m_AngularVelocity.z / dt, 0.0f);
        }
    }
    // The results are taken relative to the root transform as it stood before this step.
    const xform root = avatar.memory->m_AvatarX;
    // The avatar's root-motion step: a humanoid's motion corrected so the supporting foot stays
    // planted, with the new pivot and the body transform.
    if (avatar.workspace != nullptr)
        AvatarEvaluateBodyX(*constant, *avatar.input, *avatar.memory, *avatar.workspace, *avatar.output);
    // Placed after the body step, so that it corrects the final motion, and before the root moves,
    // so that the root follows the corrected motion.
    MatchTargetStep(animator, avatar, motion, h, posedBodyPart);
    xform target = motion.m_MotionStopX;
    // Scaled here because ComputeRootMotionResults applies only the root's scale to the target.
    target.t = float3(target.t.x * h, target.t.y * h, target.t.z * h, 0.0f);
    // Then the root transform moves by the step's motion: the built-in root motion puts the
    // game object there.
    AvatarApplyRootMotion(*constant, *avatar.input, *avatar.output, avatar.memory->m_AvatarX);
    // The delta and velocities are read from the record again, so a correction by the target match
    // is part of the results.
    AnimatorPassAccess::SetRootMotion(animator, ComputeRootMotionResults(root, h, MotionOutputGetDeltaX(motion), motion.m_Velocity,
                                                                         motion.m_AngularVelocity, target, avatar.memory->m_Pivot));
}

namespace
{
// A running match corrects this step's motion toward the matched goal; a step of weight 1 ends
// it. Layer 0 leaving the matched state, or a transition on it, completes it at once from the
// body part's current pose.
void MatchTargetStep(Animator& animator, const AnimatorAvatarBindingSet& avatar, MotionOutput& motion, float humanScale,
                     const xform& posedBodyPart)
{
    if (!animator.IsMatchingTarget() || avatar.input == nullptr || avatar.memory == nullptr)
        return;
    const AnimatorControllerPlayable* internal = animator.GetControllerPlayable();
    AnimatorStateInfo info;
    const bool hasState =
        internal != nullptr && internal->IsInitialized() && internal->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, info);
    // The state test comes first, which keeps the later operands from using a null playable or an
    // unfilled info.
    if (!hasState || internal->LayerInTransition(0) || !IsMatchedState(info, animator.GetMatchStateID()))
        AnimatorPassAccess::SetMatchComplete(animator);
    // Read back from the Animator, so a completion set earlier counts as well as one set just
    // above. It keeps the weight at 1 and skips the start-time test.
    const bool complete = animator.GetMatchComplete();
    float weight = 1.0f;
    if (!complete)
    {
        // Before the start time the motion stays untouched and the match goes on waiting; a NaN
        // time returns too.
        if (!(info.normalizedTime >= animator.GetMatchStartTime()))
            return;
        // A state without length has no time to match over: no step.
        const float u = info.length > 0.0f ? avatar.input->m_DeltaTime / info.length : std::numeric_limits<float>::quiet_NaN();
        weight = TargetMatchStepWeight(info.normalizedTime, u, avatar.input->m_TargetTime);
    }
    const int32_t part = avatar.input->m_TargetIndex;
    TargetMatchGoal goal;
    goal.position = animator.GetTargetPosition();
    const Quaternionf rotation = AnimatorPassAccess::MatchRotation(animator);
    // Goal parts are matched in the rotation form the human pose stores, with the same shift by
    // two as in CurrentBodyPart; other parts take the rotation as given.
    goal.rotation = part >= 2 && part < kAvatarTargetCount ? GoalRotationToStored(part - 2, rotation) : rotation;
    goal.positionWeight = animator.GetMatchWeightMask().positionXYZWeight;
    goal.rotationWeight = animator.GetMatchWeightMask().rotationWeight;
    // A completed match starts from the pose saved before the evaluation cleared it, a running one
    // from the relative transform in the motion record.
    const xform relative = complete ? posedBodyPart : motion.m_ExtraX;
    const xform corrected =
        CorrectDeltaTowardTarget(avatar.memory->m_AvatarX, humanScale, MotionOutputGetDeltaX(motion), relative, goal, weight);
    // The correction is written back into the motion record, from which the caller then moves the
    // root and derives the results.
    MotionOutputSetVelocity(motion, corrected);
    MotionOutputSetAngularVelocity(motion, corrected.q);
    // Reached by the last step of a running match and by a completed one, whose weight is 1 from
    // the start, so the latter ends in the same evaluation.
    if (weight >= 1.0f)
        AnimatorPassAccess::EndMatch(animator);
}
} // namespace
} // namespace morix
