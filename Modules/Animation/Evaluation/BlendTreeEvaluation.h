#pragma once
// Blend-tree evaluation: the current float parameters of a controller turn into a weight per
// clip of a state's blend tree, and the tree's effective duration.
//
// The tree is a flat node array in which every node's children come after it, so one pass in
// array order carries each node's weight (the product of the weights on its path, the root's 1)
// down to its children, with no recursion. A node weights its children by its kind: 1D
// thresholds, three 2D blend spaces over child positions, or one parameter per child (direct).
// The leaves that get weight are appended to the output in array order, each with its clip, its
// time scale, mirror flag, cycle offset and leaf number (the leaves before it, weighted or not),
// until the clip index BlendTreeLeafEntry::kEndOfLeaves.
//
//   input.m_Values = controllerConstant.m_Values.Get();
//   input.m_ValueArray = memory.m_Values.Get();
//   EvaluateBlendTree(tree, input, *output, *workspace, &clips);
//
// The output and workspace come from CreateBlendTreeOutput / CreateBlendTreeWorkspace sized for
// at least the tree's node count (the state machine's largest tree); a tree larger than the
// workspace evaluates to no leaves and duration 1. Nothing is allocated.
//
// Where a node's weights cannot be computed (a parameter missing or not a float, a direct node
// without ids, data not one per child, an unknown kind) its children get weight 0.
//
// Threads: evaluation jobs, each with its own output and workspace; trees and values are shared
// read-only.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Evaluation/AnimatorClipTable.h"

namespace morix
{
// 1 / pi, as the freeform directional blend scales angles.
constexpr float kBlendInversePi = 0.31830987f;

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimatorClipTable* clips);

// One weight per child of the node by its kind; false (nothing written) when the node's data do
// not hold one entry per child or the kind is unknown. A direct node's weights are 0 here: its
// values are read by EvaluateBlendTree.
bool ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y);

void BlendWeights1D(const Blend1dDataConstant& data, float* weights, float x);
void BlendWeightsSimpleDirectional2D(const Blend2dDataConstant& data, float* weights, float x, float y);
// Weights, or with neighbourMode one limiting neighbour per child (-1 for none) into
// neighbours, over every other child; pairs holds one scratch entry per child.
void BlendWeightsFreeformDirectional2D(const Blend2dDataConstant& data, float* weights, int32_t* neighbours, Vector2f* pairs,
                                       bool neighbourMode, float x, float y);
void BlendWeightsFreeformCartesian2D(const Blend2dDataConstant& data, float* weights, int32_t* neighbours, Vector2f* pairs,
                                     bool neighbourMode, float x, float y);

// The polar input of each child for the freeform directional blend: (angle from the child's
// direction to the input, input magnitude minus the child's).
void ComputeFreeformDirectionalPolarInput(const Blend2dDataConstant& data, Vector2f* polar, float x, float y);
// The influence h of child j on child i's weight at the polar input, and 1 - h; false for a pair
// whose influence is undefined (two children at one position), which then limits nothing.
bool FreeformDirectionalPairInfluence(const Blend2dDataConstant& data, const Vector2f* polar, uint32_t i, uint32_t j, float x, float y,
                                      float& influence, float& complement);
} // namespace morix
