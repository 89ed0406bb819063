#pragma once
// The records an animation evaluation pass takes and writes: the animator's constant (the bound
// values' layout, rest pose, root slots and what the outputs carry), the input copied and
// changed on the way down the tree, and the output a playable's result is written into: values
// and mask, and, as the constant asks, a root motion record and one or two human poses.
//
// Threads: a pass's records belong to the job running it.

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/HumanPose.h"
#include "Modules/Animation/Human/MotionOutput.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
struct AvatarConstant;
struct ClipMuscleConstant;
class AnimationClip;

// The root motion of one result (the evaluation core's motion record): time step, linear and
// angular motion vectors, the motion transforms (per-frame delta, motion X, target) and the
// gravity weight.
using RootMotionRecord = MotionOutput;

struct ValueArrayCurveIndex;
struct NodeTQSIndex;

// One clip an animator binds: the clip, the index its bindings give it, its muscle clip (null
// when the clip has none) and where its curves land in the bound values.
struct AnimationClipBindingEntry
{
    const AnimationClip* clip = nullptr;
    int32_t clipIndex = -1;
    const ClipMuscleConstant* muscleClip = nullptr;
    const ValueArrayCurveIndex* curves = nullptr;
};

struct AnimationEvaluationConstant
{
    const ValueArrayConstant* valueConstant = nullptr;
    // The rest pose: where no input writes a value.
    const ValueArray* defaultValues = nullptr;
    // Skeleton path hashes, the root-motion node and the human description; null without avatar.
    const AvatarConstant* avatar = nullptr;
    // The value slots of each avatar skeleton node; null without an avatar skeleton.
    const NodeTQSIndex* nodeSlots = nullptr;
    uint32_t nodeSlotCount = 0;
    const AnimationClipBindingEntry* clipBindings = nullptr;
    int32_t clipBindingCount = 0;
    int32_t gravityWeightIndex = -1;
    // The generic root transform's slots in the value set, -1 when absent.
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    bool hasRootValues = false;
    // Clip playables take their clip index from the binding entry instead of the clip.
    bool clipIndexFromBinding = false;
    // Generic (non-humanoid) root motion is wanted.
    bool rootMotion = false;
    // Outputs carry human poses.
    bool humanoid = false;
    // Set: outputs carry one human pose; clear: a second one as well.
    bool layersAffectMassCenter = false;
    // Every output's source tree converts absolute motion to deltas.
    bool motionConvertedToDelta = false;
};

// What the animator tells its tree about the frame.
struct AnimationAvatarInput
{
    float timeStep = 0.0f;
    // -1 none; 0 root, 1 body, 2 left foot, 3 right foot, 4 left hand, 5 right hand.
    int32_t targetBodyPart = -1;
    float targetNormalizedTime = 0.0f;
    // Motion vectors stay velocities instead of being scaled by the time step.
    bool linearVelocityBlending = false;
};

struct AnimationEvaluationInput
{
    // The pass produces the full value set (off in root-only evaluations).
    bool writeValues = true;
    const ValueArrayMask* valueWriteMask = nullptr;
    const AnimationAvatarInput* avatarInput = nullptr;
    // The current layer is additive: mixes are not completed with defaults.
    bool additive = false;
    // The current layer's human mask; null is the full mask.
    const HumanPoseMask* layerMask = nullptr;
    // Replaces the constant's default values when set.
    const ValueArray* defaultValuesOverride = nullptr;
};

struct AnimationEvaluationOutput
{
    ValueArray* values = nullptr;
    // Written by this result, one entry per value.
    ValueArrayMask* mask = nullptr;
    // Present when the constant asks for root motion or is humanoid.
    RootMotionRecord* rootMotion = nullptr;
    int32_t rootMotionValid = 0;
    // Present when humanoid; the second one only when layersAffectMassCenter is clear.
    HumanPose* humanPose = nullptr;
    HumanPose* secondHumanPose = nullptr;
    int32_t humanPoseValid = 0;
    // The pose pass's holder flag: OR-ed up from the inputs when humanoid.
    bool applyFootIK = false;
};

// The parts the constant asks for, each at rest; false, with what was made given back, when the
// allocator refuses. With a shape (values made for the constant) the value records are sized
// from it instead of from the constant.
bool AnimationEvaluationOutputAlloc(const AnimationEvaluationConstant& constant, BlobAllocator& allocator,
                                    AnimationEvaluationOutput& output, const ValueArray* shape = nullptr);
void AnimationEvaluationOutputFree(AnimationEvaluationOutput& output, BlobAllocator& allocator);
} // namespace morix
