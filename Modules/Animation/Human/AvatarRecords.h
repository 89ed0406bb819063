#pragma once
// The run-time records an animator (and each animation playable) evaluates an avatar with:
// the avatar constant it builds when it has no avatar, the per-evaluation input, the avatar
// memory, scratch poses of the human skeleton and the output records. Every record is created
// through a caller's BlobAllocator, written with its defaults only when the allocation
// succeeded, and freed through the same allocator (inner pieces first; null does nothing).
// A piece whose allocation fails stays null, which every evaluation step tests before use.
//
// An animator binds: avatar constant, avatar memory, frame input, human workspace, evaluation
// output, then later the output's values; it unbinds in the reverse kind order.
//
// Threads: the records belong to one animator or playable and are filled on its job thread;
// creation and freeing happen where it binds (the main thread).

#include <cstdint>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Math/AnimationMath.h"

namespace morix
{
struct HumanPose;
struct HumanPoseMask;
struct MotionOutput;
struct SkeletonMatrixPose;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;

// Written by the animator before each evaluation.
struct AvatarFrameInput
{
    // Seconds since the previous evaluation.
    float m_DeltaTime = 0.0f;
    // The animator's match target (0..5) and its time; not read by the avatar steps.
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    // Scales the root-XZ weight of the feet pivot correction.
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    // The animator's own, written each evaluation.
    bool m_AnimatorFlag = false;
    // Runs the foot goals step.
    bool m_FeetIK = false;
};

// The human bone count: at most one rotation override per bone.
constexpr uint32_t kAvatarRotationOverrideCapacity = 55;

struct alignas(16) AvatarHumanWorkspace
{
    // Poses of the human skeleton; null unless the avatar is a humanoid with an avatar skeleton.
    SkeletonPose* m_LocalPose = nullptr;
    SkeletonPose* m_GlobalPose = nullptr;
    SkeletonPose* m_WorkPose = nullptr;
    xform m_BodyX = XformIdentity();
    bool m_ComputeHints = false;
    // The animator runs the IK and the human pose write only when it is set.
    bool m_RunIK = false;
    bool m_AnimatorFlag = false;
    // Local rotations scripts set for human skeleton nodes; AvatarApplyRotationOverrides puts
    // them into m_LocalPose after the IK solve and empties the list. One entry per node (a human
    // bone maps to one node), so the list never holds more than the bone count.
    struct RotationOverride
    {
        int32_t node;
        float4 q;
    };
    uint32_t m_RotationOverrideCount = 0;
    RotationOverride m_RotationOverrides[kAvatarRotationOverrideCapacity];
};

// The output of one animator evaluation.
struct AvatarEvalOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    SkeletonPose* m_AvatarPose = nullptr;
    SkeletonMatrixPose* m_AvatarMatrixPose = nullptr;
    MotionOutput* m_Motion = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPose2 = nullptr;
    bool m_Flag = false;
};

// The output of one animation playable.
struct PlayableEvalOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    MotionOutput* m_Motion = nullptr;
    bool m_MotionValid = false;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPose2 = nullptr;
    bool m_HumanValid = false;
};

// A constant pointing at the given records (which the caller keeps owning). With a human, the
// forward map (each human node to the first avatar node of its id, or -1) and its reverse are
// built, when there is an avatar skeleton to map onto; without one, a root-motion node gets
// the map of the root-motion skeleton onto the avatar's. All null and -1: the minimal constant
// of an animator without avatar.
AvatarConstant* AvatarConstantCreate(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionNode, const xform& rootMotionX,
                                     BlobAllocator& allocator);
// The three index arrays, then the record.
void AvatarConstantDestroy(AvatarConstant* constant, BlobAllocator& allocator);

AvatarFrameInput* AvatarFrameInputCreate(BlobAllocator& allocator);
void AvatarFrameInputDestroy(AvatarFrameInput* input, BlobAllocator& allocator);
AvatarEvalMemory* AvatarEvalMemoryCreate(BlobAllocator& allocator);
void AvatarEvalMemoryDestroy(AvatarEvalMemory* memory, BlobAllocator& allocator);

AvatarHumanWorkspace* AvatarHumanWorkspaceCreate(const AvatarConstant& constant, BlobAllocator& allocator);
void AvatarHumanWorkspaceDestroy(AvatarHumanWorkspace* workspace, BlobAllocator& allocator);
// Stores q as the local rotation override of human skeleton node `node` (replacing an earlier
// one of the node); false when the node is outside the workspace's local pose.
bool AvatarSetRotationOverride(AvatarHumanWorkspace& workspace, int32_t node, const float4& q);
// Writes the stored overrides into m_LocalPose and empties the list.
void AvatarApplyRotationOverrides(AvatarHumanWorkspace& workspace);

// The avatar poses (only the local one with humanOnly, and then only for an avatar with a
// human) and, for an avatar with a human, the two human poses at rest.
AvatarEvalOutput* AvatarEvalOutputCreate(const AvatarConstant& constant, bool humanOnly, BlobAllocator& allocator);
// Values and value mask of the constant, and a motion record at rest when asked for.
void AvatarEvalOutputBindValues(AvatarEvalOutput& output, bool withMotion, const ValueArrayConstant& values, BlobAllocator& allocator);
void AvatarEvalOutputUnbindValues(AvatarEvalOutput* output, BlobAllocator& allocator);
void AvatarEvalOutputDestroy(AvatarEvalOutput* output, BlobAllocator& allocator);

// Values and mask of the constant; a motion record for root motion or a humanoid; the human
// pose for a humanoid and the second one unless told otherwise.
PlayableEvalOutput* PlayableEvalOutputCreate(const ValueArrayConstant& values, bool rootFlag, bool humanoidFlag, bool noSecondPose,
                                             BlobAllocator& allocator);
void PlayableEvalOutputDestroy(PlayableEvalOutput* output, BlobAllocator& allocator);
void PlayableEvalOutputCopyValues(const PlayableEvalOutput& source, PlayableEvalOutput& destination);
void PlayableEvalOutputCopyMotion(const PlayableEvalOutput& source, PlayableEvalOutput& destination, bool rootFlag, bool humanoidFlag,
                                  const HumanPoseMask& mask);
void PlayableEvalOutputCopyHuman(const PlayableEvalOutput& source, PlayableEvalOutput& destination, const HumanPoseMask& mask);
void PlayableEvalOutputCopy(const PlayableEvalOutput& source, PlayableEvalOutput& destination, bool rootFlag, bool humanoidFlag,
                            const HumanPoseMask& mask);
void PlayableEvalOutputResetMotion(PlayableEvalOutput& output);
void PlayableEvalOutputResetHuman(PlayableEvalOutput& output);
} // namespace morix
