#pragma once
// The avatar steps that follow the blending of an animator's clips: they move the body by the
// root motion while the supporting foot stays planted (the feet pivot), turn the blended human
// pose into a pose of the human skeleton with its foot goals set, steadied and spaced, run the
// IK pass, remember the feet and write the human skeleton into the avatar's skeleton pose.
// The animator calls them once per evaluation in this order:
//
//   AvatarEvaluateBodyX(constant, input, memory, workspace, output);
//   AvatarApplyRootMotion(constant, input, output, memory.m_AvatarX);
//   AvatarEvaluateRetarget(constant, input, output, memory, workspace, copyPose);
//   ... the animator's own IK stage sets goal weights in human pose 2 ...
//   if (workspace.m_RunIK)
//   {
//       AvatarEvaluateIK(constant, input, output, memory, workspace, workspace.m_ComputeHints);
//       AvatarWriteHumanPose(constant, output, memory.m_AvatarX, workspace);
//   }
//   AvatarEvalMemoryUpdateFirstEval(memory, input.m_DeltaTime);
//
// Every step but AvatarApplyRootMotion does nothing for an avatar that is not humanoid, or
// whose records lack the pieces it needs (a failed allocation leaves them null). The goal,
// hint and look-at weights of human pose 2 act for one pass only: the steps clear them.
//
// Threads: each call touches the records of one animator; the constant is shared read-only.
// Nothing allocates.

#include "Modules/Animation/Human/AvatarRecords.h"

namespace morix
{
// The motion delta corrected so the pivot between the feet stays where it was (after the first
// evaluation), the new pivot and its weight, and the body transform.
void AvatarEvaluateBodyX(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalMemory& memory,
                         AvatarHumanWorkspace& workspace, AvatarEvalOutput& output);
// x composed with the motion delta (its translation in units of the human scale for a
// humanoid).
void AvatarApplyRootMotion(const AvatarConstant& constant, const AvatarFrameInput& input, const AvatarEvalOutput& output, xform& x);
// Human pose (copyPose: human pose 2 wholly; otherwise its root with the goals and values of
// human pose 2) onto the workspace's local pose, placed at the avatar; human pose 2 receives
// the placed root and goals with their weights cleared; the foot goals when feet IK is on.
void AvatarEvaluateRetarget(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalOutput& output,
                            AvatarEvalMemory& memory, AvatarHumanWorkspace& workspace, bool copyPose);
// The left or right foot goal of human pose 2 at full weight, held toward the remembered foot
// while the body and the foot move slowly (with stabilisation, after the first evaluation),
// then moved sideways by the feet spacing. A time step not above 0 holds the remembered foot.
void AvatarEvaluateFootGoal(bool left, const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalMemory& memory,
                            AvatarHumanWorkspace& workspace, AvatarEvalOutput& output);
// The IK pass on the workspace's local pose (hints first when asked), then the feet remembered
// and the weights cleared.
void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarFrameInput& input, AvatarEvalOutput& output, AvatarEvalMemory& memory,
                      AvatarHumanWorkspace& workspace, bool computeHints);
// The twisted human skeleton pose written into the avatar pose, the avatar's root at rootX.
void AvatarWriteHumanPose(const AvatarConstant& constant, AvatarEvalOutput& output, const xform& rootX, AvatarHumanWorkspace& workspace);
} // namespace morix
