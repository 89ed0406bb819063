/*
 * Turns parameter values into a list of weighted clips and a duration. EvaluateBlendTree passes
 * once over the node array from the root at index 0, multiplying each node's weight into the
 * weights of its children; a node must therefore come before its children. ComputeBlendNodeWeights
 * checks that a node's data matches its child count before it calls the weight function of that
 * kind, because those functions index without further checks. The scratch in BlendTreeWorkspace is
 * overwritten for each node, so evaluations that run at the same time need one workspace each.
 */
#include "Modules/Animation/Evaluation/BlendTreeEvaluation.h"

#include <cmath>
#include <cstring>

#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
// The float value of the parameter; false when it is absent, not a float or has no slot.
bool ReadBlendParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    // On failure value is left alone and the caller decides what a missing parameter means: the 1D
    // and 2D kinds then give their children no weight, while the direct kind counts it as 0.
    if (id == BlendTreeNodeConstant::kNoParameter || input.m_Values == nullptr || input.m_ValueArray == nullptr)
        return false;
    const int32_t index = ValueArrayConstant::LookupValueByID(input.m_Values, id);
    if (index < 0)
        return false;
    const ValueConstant& entry = input.m_Values->m_ValueArray[static_cast<uint32_t>(index)];
    // An int or bool parameter named by a blend node is not read as the bits of a float.
    if (entry.m_Type != kFloatType || entry.m_Index >= input.m_ValueArray->m_FloatValues.size())
        return false;
    value = input.m_ValueArray->m_FloatValues[entry.m_Index];
    return true;
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// The signed angle from a to b; 0 when either is the origin.
float SignedAngle(float ax, float ay, float bx, float by)
{
    const float magnitudes = Length(ax, ay) * Length(bx, by);
    if (magnitudes == 0.0f)
        return 0.0f;
    float cosine = (ax * bx + ay * by) / magnitudes;
    // Rounding can carry the cosine of nearly parallel vectors past 1, where acos returns NaN. A
    // cosine that is already NaN passes both tests unchanged.
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const float angle = std::acos(cosine);
    return ax * by - ay * bx < 0.0f ? -angle : angle;
}

// Weights 1, 0.5 and 0.5 become 0.5, 0.25 and 0.25. A sum of 0 gives all children an equal share,
// and so does a NaN sum, because it fails the comparison; a NaN input thus ends in even weights
// instead of NaN ones.
void NormaliseOrSpread(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i];
    if (sum > 0.0f)
    {
        for (uint32_t i = 0; i < count; ++i)
            weights[i] /= sum;
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 1.0f / static_cast<float>(count);
    }
}

// The pair loops index up to count * count - 1 without testing, so the sizes are settled here.
// Data without any neighbour lists is accepted; no pair then lowers a weight.
bool PairDataComplete(const Blend2dDataConstant& data, uint32_t count)
{
    const uint64_t pairs = uint64_t(count) * count;
    const uint32_t lists = data.m_ChildNeighborListArray.size();
    return data.m_ChildPairVectorArray.size() == pairs && data.m_ChildPairAvgMagInvArray.size() == pairs && (lists == 0 || lists == count);
}

} // namespace

// Expects ascending thresholds. The input is held between the first and the last, then shared
// linearly by the two children around it. For thresholds 0, 1 and 3 and an input of 1.5 the first
// child gets 0, the second (1.5 - 3) / (1 - 3) = 0.75 and the third (1.5 - 1) / (3 - 1) = 0.25.
void BlendWeights1D(const Blend1dDataConstant& data, float* weights, float x)
{
    const uint32_t count = data.m_ChildThresholdArray.size();
    if (count == 0)
        return;
    const float* thresholds = data.m_ChildThresholdArray.data();
    // Low end first, then high: a NaN fails the first test and lands on the first threshold.
    x = x >= thresholds[0] ? x : thresholds[0];
    x = x <= thresholds[count - 1] ? x : thresholds[count - 1];
    for (uint32_t i = 0; i < count; ++i)
    {
        const float t = thresholds[i];
        float weight;
        if (x >= t)
        {
            if (i + 1 == count)
                weight = 1.0f;
            else
            {
                const float u = thresholds[i + 1];
                // When two neighbouring thresholds are equal, the input can only lie on both of
                // them here, and the division would be 0 / 0.
                weight = x > u ? 0.0f : (t == u ? 1.0f : (x - u) / (t - u));
            }
        }
        else
        {
            if (i == 0)
                weight = 1.0f;
            else
            {
                const float u = thresholds[i - 1];
                weight = x < u ? 0.0f : (t == u ? 1.0f : (x - u) / (t - u));
            }
        }
        weights[i] = weight;
    }
}

// Picks the child direction closest to the input on either side and solves input = wa * a + wb * b
// for that pair. The remainder 1 - wa - wb goes to the child at the origin, or evenly to all
// children when there is none. One child takes everything whatever the input.
void BlendWeightsSimpleDirectional2D(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t count = data.m_ChildPositionArray.size();
    const BlendVector2f* positions = data.m_ChildPositionArray.data();
    if (positions == nullptr || count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = 0.0f;
    if (count == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    // An input at the origin has no direction, so the search for a pair below could not tell the
    // sides apart. A child at the origin takes it all; otherwise the children share evenly.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (positions[i].x == 0.0f && positions[i].y == 0.0f)
            {
                weights[i] = 1.0f;
                return;
            }
        }
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 1.0f / static_cast<float>(count);
        return;
    }
    int32_t centre = -1;
    int32_t positive = -1;
    int32_t negative = -1;
    float positiveDot = -100000.0f;
    float negativeDot = -100000.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float px = positions[i].x;
        const float py = positions[i].y;
        if (px == 0.0f && py == 0.0f)
        {
            // Two centre children leave the blend undefined: nothing gets weight.
            if (centre >= 0)
            {
                for (uint32_t k = 0; k < count; ++k)
                    weights[k] = 0.0f;
                return;
            }
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = Length(px, py);
        const float dx = px / length;
        const float dy = py / length;
        const float dot = dx * x + dy * y;
        // Positive when the input lies counterclockwise of the child; a child exactly in line with
        // the input falls in the other group. The child's direction has length 1, so a larger dot
        // means a smaller angle, however far out the child is.
        const float cross = dx * y - dy * x;
        if (cross > 0.0f)
        {
            if (dot > positiveDot)
            {
                positiveDot = dot;
                positive = static_cast<int32_t>(i);
            }
        }
        else if (dot > negativeDot)
        {
            negativeDot = dot;
            negative = static_cast<int32_t>(i);
        }
    }
    float c = 1.0f;
    if (positive >= 0 && negative >= 0)
    {
        const BlendVector2f& a = positions[positive];
        const BlendVector2f& b = positions[negative];
        const float det = a.x * b.y - a.y * b.x;
        // Opposite directions span nothing: the input is treated as having no pair around it.
        if (det != 0.0f)
        {
            // For children (1, 0) and (0, 1) and the input (0.5, 0.25) the weights are 0.5 and
            // 0.25, which leaves 0.25 for the centre.
            float wa = (x * b.y - y * b.x) / det;
            float wb = (y * a.x - x * a.y) / det;
            c = 1.0f - wa - wb;
            if (c < 0.0f)
            {
                // The input lies beyond the line through the two children, so the centre gets
                // nothing and the pair is scaled to sum to 1: the input (1, 1) between (1, 0) and
                // (0, 1) gives 1 and 1, then 0.5 each.
                c = 0.0f;
                const float sum = wa + wb;
                wa /= sum;
                wb /= sum;
            }
            else if (c > 1.0f)
            {
                // The input points away from the pair: (-1, -1) with children (1, 0) and (0, 1)
                // gives -1 for both and a remainder of 3. Negative weights are avoided by leaving
                // everything to the centre.
                c = 1.0f;
                wa = 0.0f;
                wb = 0.0f;
            }
            weights[positive] = wa;
            weights[negative] = wb;
        }
    }
    if (centre >= 0)
        weights[centre] = c;
    else
    {
        // The share is added on top of the pair's weights. In the example of 0.5 and 0.25 with two
        // children and no centre, each gains 0.125 and they end at 0.625 and 0.375.
        const float share = c / static_cast<float>(count);
        for (uint32_t i = 0; i < count; ++i)
            weights[i] += share;
    }
}

namespace
{
// The freeform directional pair data resolved once per call: the loops below read them for
// every pair, and resolving the offsets each time cost a third of the blend.
struct DirectionalPairs
{
    const BlendVector2f* positions;
    const BlendVector2f* vectors;
    const float* factors;
    uint32_t count;
    bool inputAtOrigin;

    // Holds pointers into data, so it must not outlive it. The array sizes are taken on trust from
    // the caller.
    DirectionalPairs(const Blend2dDataConstant& data, float x, float y)
        : positions(data.m_ChildPositionArray.data())
        , vectors(data.m_ChildPairVectorArray.data())
        , factors(data.m_ChildPairAvgMagInvArray.data())
        , count(data.m_ChildPositionArray.size())
        , inputAtOrigin(x == 0.0f && y == 0.0f)
    {
    }

    // h of child j on child i; false for a pair without a defined influence. A NaN input gives
    // a NaN h, which neither zeroes nor lowers a weight.
    bool Influence(const Vector2f* polar, uint32_t i, uint32_t j, float& h) const
    {
        const size_t pair = i + size_t(count) * j;
        const BlendVector2f& v = vectors[pair];
        float e;
        float f;
        // A child at the origin has no direction, and its stored pair angle is 0, so the angle
        // from the other child to the input stands in. With i at the origin, polar[i].x is 0: the
        // numerator keeps just the magnitude part, while the angle to j enlarges the denominator
        // and weakens the limit the further the input turns away from j. Children in the same
        // direction are compared by magnitude alone.
        if (positions[i].x == 0.0f && positions[i].y == 0.0f)
        {
            e = polar[i].x;
            f = polar[j].x;
        }
        else if (positions[j].x == 0.0f && positions[j].y == 0.0f)
            e = f = polar[i].x;
        else if (v.x == 0.0f)
            e = f = 0.0f;
        else if (inputAtOrigin)
            e = f = v.x;
        else
        {
            e = polar[i].x;
            f = v.x;
        }
        const float denominator = f * f + v.y * v.y;
        // Zero (two children at one position) or not a number: the pair limits nothing.
        if (!(denominator > 0.0f))
            return false;
        // Projects the input's offset from child i onto the step from i to j: 1 at child i, 0 at
        // child j. For (1, 0) and (0, 1) the pair vector is (pi/2, 0), and an input at 45 degrees
        // gives 1 - (pi/4 * pi/2) / (pi/2 * pi/2) = 0.5.
        h = 1.0f - (e * f + factors[pair] * polar[i].y * v.y) / denominator;
        return true;
    }
};
} // namespace

// Leaves the signed angle from each child to the input in x and the input's length minus the
// child's magnitude in y. The length difference stays unscaled, since the scale differs from pair
// to pair and Influence applies it.
void ComputeFreeformDirectionalPolarInput(const Blend2dDataConstant& data, Vector2f* polar, float x, float y)
{
    const uint32_t count = data.m_ChildPositionArray.size();
    const BlendVector2f* positions = data.m_ChildPositionArray.data();
    const float* magnitudes = data.m_ChildMagnitudeArray.data();
    const float inputLength = Length(x, y);
    for (uint32_t i = 0; i < count; ++i)
    {
        polar[i].x = SignedAngle(positions[i].x, positions[i].y, x, y);
        polar[i].y = inputLength - magnitudes[i];
    }
}

// The polar values must come from ComputeFreeformDirectionalPolarInput with the same x and y. When
// the pair has no defined influence, neither output is written.
bool FreeformDirectionalPairInfluence(const Blend2dDataConstant& data, const Vector2f* polar, uint32_t i, uint32_t j, float x, float y,
                                      float& influence, float& complement)
{
    const DirectionalPairs pairs(data, x, y);
    if (!pairs.Influence(polar, i, j, influence))
        return false;
    complement = 1.0f - influence;
    return true;
}

// In neighbour mode this writes, per child, the index of the child that limits it most, or -1, and
// leaves weights alone, so weights may be null. Otherwise it writes normalised weights and does
// not use neighbours. The pairs scratch needs one entry per child in both modes.
void BlendWeightsFreeformDirectional2D(const Blend2dDataConstant& data, float* weights, int32_t* neighbours, Vector2f* pairs,
                                       bool neighbourMode, float x, float y)
{
    const uint32_t count = data.m_ChildPositionArray.size();
    if (count == 0)
        return;
    ComputeFreeformDirectionalPolarInput(data, pairs, x, y);
    const DirectionalPairs resolved(data, x, y);
    const MotionNeighborList* lists = data.m_ChildNeighborListArray.data();
    const uint32_t listCount = data.m_ChildNeighborListArray.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The upper bound before any pair is looked at falls as the input turns away from the
        // child. A child at the origin has angle 0 and starts at 1. A pair only counts as limiting
        // when it goes below this bound.
        float limit = 1.0f - std::fabs(pairs[i].x) * kBlendInversePi;
        if (neighbourMode)
        {
            int32_t limiting = -1;
            for (uint32_t j = 0; j < count; ++j)
            {
                float h;
                if (j == i || !resolved.Influence(pairs, i, j, h))
                    continue;
                if (h <= 0.0f)
                {
                    // A child without weight at this input has no limiting neighbour, so one found
                    // earlier in the loop has to be forgotten as well.
                    limiting = -1;
                    break;
                }
                if (h < limit)
                {
                    limiting = static_cast<int32_t>(j);
                    limit = h;
                }
            }
            neighbours[i] = limiting;
            continue;
        }
        if (i < listCount)
        {
            // Testing just the listed neighbours replaces the loop over all children. An index
            // outside the positions is skipped, because it would read beyond the pair tables.
            const uint32_t* neighbour = lists[i].m_NeighborArray.data();
            const uint32_t* end = neighbour + lists[i].m_NeighborArray.size();
            for (; neighbour != end; ++neighbour)
            {
                float h;
                if (*neighbour >= count || *neighbour == i || !resolved.Influence(pairs, i, *neighbour, h))
                    continue;
                if (h <= 0.0f)
                {
                    limit = 0.0f;
                    break;
                }
                limit = h < limit ? h : limit;
            }
        }
        weights[i] = limit;
    }
    // Neighbour mode stops before this step, as it produces no weights to normalise.
    if (!neighbourMode)
        NormaliseOrSpread(weights, count);
}

// Works like the directional blend, but on plain offsets, and each child starts from a bound of 1.
// Children at (0, 0) and (2, 0) have a pair vector of (2, 0) and a factor of 0.25; the input (0.5,
// 0) gives the first 1 - 0.5 * 2 * 0.25 = 0.75 and the second 1 - 1.5 * 2 * 0.25 = 0.25.
void BlendWeightsFreeformCartesian2D(const Blend2dDataConstant& data, float* weights, int32_t* neighbours, Vector2f* pairs,
                                     bool neighbourMode, float x, float y)
{
    const uint32_t count = data.m_ChildPositionArray.size();
    if (count == 0)
        return;
    const BlendVector2f* positions = data.m_ChildPositionArray.data();
    const BlendVector2f* vectors = data.m_ChildPairVectorArray.data();
    const float* factors = data.m_ChildPairAvgMagInvArray.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        pairs[i].x = x - positions[i].x;
        pairs[i].y = y - positions[i].y;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        float limit = 1.0f;
        int32_t limiting = -1;
        // A NaN h (a NaN input) neither zeroes nor lowers a weight.
        auto influence = [&](uint32_t j, float& h) {
            const size_t pair = i + size_t(count) * j;
            const float a = factors[pair];
            // Two children at one position: the pair limits nothing.
            if (!std::isfinite(a))
                return false;
            h = 1.0f - (pairs[i].x * vectors[pair].x + pairs[i].y * vectors[pair].y) * a;
            return true;
        };
        if (neighbourMode)
        {
            for (uint32_t j = 0; j < count; ++j)
            {
                float h;
                if (j == i || !influence(j, h))
                    continue;
                if (h <= 0.0f)
                {
                    limiting = -1;
                    break;
                }
                if (h < limit)
                {
                    limiting = static_cast<int32_t>(j);
                    limit = h;
                }
            }
            neighbours[i] = limiting;
            continue;
        }
        if (i < data.m_ChildNeighborListArray.size())
        {
            for (uint32_t neighbour : data.m_ChildNeighborListArray[i].m_NeighborArray)
            {
                float h;
                if (neighbour >= count || neighbour == i || !influence(neighbour, h))
                    continue;
                if (h < 0.0f)
                {
                    limit = 0.0f;
                    break;
                }
                // An h of exactly 0 gets here and lowers the limit to 0, the same weight as the
                // early exit.
                limit = h < limit ? h : limit;
            }
        }
        weights[i] = limit;
    }
    if (!neighbourMode)
        NormaliseOrSpread(weights, count);
}

// False means that the node's data is missing or does not match its child count, or that the
// freeform scratch is absent; the child weights are then unwritten and must not be used.
bool ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x, float y)
{
    const uint32_t count = node.m_ChildCount;
    switch (node.m_BlendType)
    {
        case kBlendTreeSimple1D:
            if (node.m_Blend1dData.IsNull() || node.m_Blend1dData->m_ChildThresholdArray.size() != count)
                return false;
            BlendWeights1D(*node.m_Blend1dData, childWeights, x);
            return true;
        case kBlendTreeSimpleDirectional2D:
            if (node.m_Blend2dData.IsNull() || node.m_Blend2dData->m_ChildPositionArray.size() != count)
                return false;
            BlendWeightsSimpleDirectional2D(*node.m_Blend2dData, childWeights, x, y);
            return true;
        case kBlendTreeFreeformDirectional2D:
            if (node.m_Blend2dData.IsNull() || node.m_Blend2dData->m_ChildPositionArray.size() != count ||
                node.m_Blend2dData->m_ChildMagnitudeArray.size() != count || !PairDataComplete(*node.m_Blend2dData, count) ||
                workspace.m_ChildPairs == nullptr)
                return false;
            BlendWeightsFreeformDirectional2D(*node.m_Blend2dData, childWeights, nullptr, workspace.m_ChildPairs, false, x, y);
            return true;
        case kBlendTreeFreeformCartesian2D:
            if (node.m_Blend2dData.IsNull() || node.m_Blend2dData->m_ChildPositionArray.size() != count ||
                !PairDataComplete(*node.m_Blend2dData, count) || workspace.m_ChildPairs == nullptr)
                return false;
            BlendWeightsFreeformCartesian2D(*node.m_Blend2dData, childWeights, nullptr, workspace.m_ChildPairs, false, x, y);
            return true;
        case kBlendTreeDirect:
            if (node.m_BlendDirectData.IsNull() || node.m_BlendDirectData->m_ChildBlendEventIDArray.size() != count)
                return false;
            // Direct weights depend on one parameter per child, which this signature does not
            // carry. EvaluateBlendTree works them out itself and does not come here for a direct
            // node.
            std::memset(childWeights, 0, sizeof(float) * count);
            return true;
        default: return false;
    }
}

// Leaves beyond the output's capacity are dropped, and a null leaf list still yields the duration.
// Without a clip table the lengths count as 0.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                       const AnimatorClipTable* clips)
{
    BlendTreeLeafEntry* leaves = output.m_Leaves;
    const uint32_t capacity = leaves != nullptr ? output.m_LeafCapacity : 0;
    // The whole list is marked as ended first, so a reader stops after the last leaf written below
    // and meets none from an earlier evaluation.
    for (uint32_t i = 0; i < capacity; ++i)
        leaves[i].m_ClipIndex = BlendTreeLeafEntry::kEndOfLeaves;
    output.m_Duration = 0.0f;
    const uint32_t nodeCount = tree.m_NodeArray.size();
    float* nodeWeights = workspace.m_NodeWeights;
    float* childWeights = workspace.m_ChildWeights;
    // A tree larger than its scratch cannot be walked: it plays nothing.
    if (nodeCount == 0 || nodeCount > workspace.m_Capacity || nodeWeights == nullptr || childWeights == nullptr)
    {
        output.m_Duration = 1.0f;
        return;
    }
    // Nodes no parent reaches keep no weight from an earlier evaluation.
    std::memset(nodeWeights, 0, sizeof(float) * nodeCount);
    // The root carries the full weight, so a leaf's weight is the product of the child weights on
    // the way down to it.
    nodeWeights[0] = 1.0f;
    uint32_t appended = 0;
    int32_t leafNumber = 0;
    float duration = 0.0f;
    float leafWeightSum = 0.0f;
    for (uint32_t j = 0; j < nodeCount; ++j)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[j].Get();
        if (node == nullptr)
            continue;
        const float weight = nodeWeights[j];
        if (node->m_ClipID != BlendTreeNodeConstant::kNoClip)
        {
            if (weight > 0.0f)
            {
                if (appended < capacity)
                {
                    BlendTreeLeafEntry& leaf = leaves[appended++];
                    leaf.m_Weight = weight;
                    leaf.m_ClipIndex = node->m_ClipID;
                    // The inverse of the node's duration factor: a factor of 2 plays at scale 0.5.
                    // A factor of 0 is taken as 1 to avoid the division.
                    leaf.m_TimeScale = node->m_Duration == 0.0f ? 1.0f : 1.0f / node->m_Duration;
                    leaf.m_Mirror = node->m_Mirror;
                    leaf.m_CycleOffset = node->m_CycleOffset;
                    leaf.m_LeafNumber = leafNumber;
                }
                // Counted even when the leaf list is full, so the duration does not depend on its
                // capacity.
                const float length = clips != nullptr ? clips->GetClipLength(node->m_ClipID) : 0.0f;
                duration += std::fabs(length * node->m_Duration) * weight;
                leafWeightSum += weight;
            }
            // Clips without weight are numbered too, so a leaf keeps its number while the weights
            // around it change.
            ++leafNumber;
            continue;
        }
        const uint32_t childCount = node->m_ChildCount;
        const uint32_t* children = node->m_ChildIndices.Get();
        if (childCount == 0 || children == nullptr)
            continue;
        bool computed = false;
        // The child weights scratch is sized by the workspace's capacity. A node with more
        // children is not computed, and its children get weight 0.
        if (childCount <= workspace.m_Capacity)
        {
            float x = 0.0f;
            float y = 0.0f;
            switch (node->m_BlendType)
            {
                case kBlendTreeSimple1D:
                    computed =
                        ReadBlendParameter(input, node->m_BlendEventID, x) && ComputeBlendNodeWeights(*node, workspace, childWeights, x, y);
                    break;
                case kBlendTreeSimpleDirectional2D:
                case kBlendTreeFreeformDirectional2D:
                case kBlendTreeFreeformCartesian2D:
                    computed = ReadBlendParameter(input, node->m_BlendEventID, x) && ReadBlendParameter(input, node->m_BlendEventYID, y) &&
                               ComputeBlendNodeWeights(*node, workspace, childWeights, x, y);
                    break;
                case kBlendTreeDirect:
                {
                    const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get();
                    if (direct == nullptr || direct->m_ChildBlendEventIDArray.size() != childCount)
                        break;
                    float total = 0.0f;
                    for (uint32_t k = 0; k < childCount; ++k)
                    {
                        float value = 0.0f;
                        if (!ReadBlendParameter(input, direct->m_ChildBlendEventIDArray[k], value))
                            value = 0.0f;
                        childWeights[k] = value > 0.0f ? value : 0.0f;
                        // Negative values lower the total that decides the normalisation.
                        total += value;
                    }
                    // Values 1.5, -0.5 and 1 total 2 and become 0.75, 0 and 0.5. A total of 1 or
                    // less is left as it is, so small values are not raised to fill the blend.
                    if (direct->m_NormalizedBlendValues && total > 1.0f)
                    {
                        for (uint32_t k = 0; k < childCount; ++k)
                            childWeights[k] /= total;
                    }
                    computed = true;
                    break;
                }
                default: break;
            }
        }
        for (uint32_t k = 0; k < childCount; ++k)
        {
            // A node that could not be computed passes on 0: its branch adds no leaves to the
            // output, though its clips are still numbered.
            if (children[k] < nodeCount)
                nodeWeights[children[k]] = computed ? weight * childWeights[k] : 0.0f;
        }
    }
    // Weights 0.5 and 0.25 on two clips of length 2 add up to 1.5, and dividing by their sum of
    // 0.75 restores 2. With no weighted leaf the duration is 1 instead of 0. A sum of 1 or more is
    // not divided.
    if (leafWeightSum == 0.0f)
        duration = 1.0f;
    else if (leafWeightSum < 1.0f)
        duration /= leafWeightSum;
    output.m_Duration = duration;
}
} // namespace morix
