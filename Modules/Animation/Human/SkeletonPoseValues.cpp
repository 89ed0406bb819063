/*
 * Moves node transforms between poses and flat value arrays, through a table that gives each node
 * separate slots for position, rotation and scale, with -1 for a part that has none. On top of
 * this it derives the root-motion node: it finds the node's chain, reads the chain's local
 * transforms from the values, composes them with the avatar root held at the identity, and applies
 * the avatar's reference transform. Writing such a transform back solves the same relation for the
 * node's local position and rotation.
 */
#include "Modules/Animation/Human/SkeletonPoseValues.h"

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace skeleton_pose_values_detail
{
// Each part falls back on its own: a node with only a rotation slot takes its rotation from the
// values, and its position and scale from the fallback.
xform ReadNode(const ValueArray& values, const NodeTQSIndex& entry, const xform& fallback)
{
    xform x;
    x.t = entry.m_PositionIndex != -1 ? values.m_PositionValues[entry.m_PositionIndex] : fallback.t;
    x.q = entry.m_QuaternionIndex != -1 ? values.m_QuaternionValues[entry.m_QuaternionIndex] : fallback.q;
    x.s = entry.m_ScaleIndex != -1 ? values.m_ScaleValues[entry.m_ScaleIndex] : fallback.s;
    return x;
}

void WriteNode(ValueArray& values, const NodeTQSIndex& entry, const xform& x)
{
    if (entry.m_PositionIndex != -1)
        values.m_PositionValues[entry.m_PositionIndex] = x.t;
    if (entry.m_QuaternionIndex != -1)
        values.m_QuaternionValues[entry.m_QuaternionIndex] = x.q;
    if (entry.m_ScaleIndex != -1)
        values.m_ScaleValues[entry.m_ScaleIndex] = x.s;
}

// Calls handle(n') for the node and its ancestors below the stop node, the topmost first. The
// ancestors are found again per depth rather than kept: no stack to grow with a deep
// hierarchy, and chains are short.
template<class Handle>
void ForChainTopDown(const Skeleton& skeleton, int32_t node, int32_t stop, Handle&& handle)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    int32_t depth = 0;
    for (int32_t n = node; n != -1 && n != stop; n = nodes[n].m_ParentId)
        ++depth;
    // d counts the steps up from node. When 7 has parent 4, 4 has parent 1 and stop is 1, depth is
    // 2: d = 1 reaches 4, then d = 0 gives 7. A node equal to stop handles nothing.
    for (int32_t d = depth; d-- > 0;)
    {
        int32_t n = node;
        for (int32_t up = 0; up < d; ++up)
            n = nodes[n].m_ParentId;
        handle(n);
    }
}
} // namespace skeleton_pose_values_detail

using namespace skeleton_pose_values_detail;

void SkeletonPoseFromValuesChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                 const NodeTQSIndex* table, const int32_t* nodeMap, SkeletonPose& pose, int32_t node, int32_t stop)
{
    ForChainTopDown(skeleton, node, stop, [&](int32_t n) {
        // Two index spaces meet here: n belongs to the skeleton and pose passed in, k to the table
        // and the default pose. nodeMap must hold a valid k for each node handled, since -1 is not
        // checked.
        const int32_t k = nodeMap[n];
        pose.m_X[n] = ReadNode(values, table[k], defaultPose.m_X[k]);
    });
}

void SkeletonPoseToValuesChain(const Skeleton& skeleton, const SkeletonPose& pose, const NodeTQSIndex* table, const int32_t* nodeMap,
                               ValueArray& values, int32_t node, int32_t stop)
{
    ForChainTopDown(skeleton, node, stop, [&](int32_t n) { WriteNode(values, table[nodeMap[n]], pose.m_X[n]); });
}

void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const NodeTQSIndex* table, ValueArray& values)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        WriteNode(values, table[i], pose.m_X[i]);
}

void SkeletonPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const NodeTQSIndex* table,
                            SkeletonPose& pose, const int32_t* exclusion, bool skipRoot)
{
    // An exclusion entry other than -1, 0 included, leaves the node's element in pose as it was;
    // skipRoot does the same for node 0.
    for (uint32_t i = skipRoot ? 1 : 0; i < skeleton.m_Count; ++i)
        if (exclusion == nullptr || exclusion[i] == -1)
            pose.m_X[i] = ReadNode(values, table[i], defaultPose.m_X[i]);
}

void SkeletonMatrixPoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                  const NodeTQSIndex* table, SkeletonMatrixPose& pose, const int32_t* exclusion, bool skipRoot)
{
    for (uint32_t i = skipRoot ? 1 : 0; i < skeleton.m_Count; ++i)
        if (exclusion == nullptr || exclusion[i] == -1)
            pose.m_X[i] = XformToMatrix(ReadNode(values, table[i], defaultPose.m_X[i]));
}

namespace skeleton_pose_values_detail
{
// The root-motion skeleton's chain down to the root-motion node, each node mapped onto a slot
// entry and a default element; top is the avatar root.
struct RootMotionChain
{
    // Borrowed from the avatar, as are map and defaults, so nothing in this record is to be freed.
    const Skeleton* chain = nullptr;
    const int32_t* map = nullptr;
    const SkeletonPose* defaults = nullptr;
    // node and top index the chain, not the avatar skeleton; map leads from one to the other.
    int32_t node = -1;
    int32_t top = -1;
};

bool FindRootMotionChain(const AvatarConstant& avatar, const NodeTQSIndex* table, uint32_t tableCount, RootMotionChain& out)
{
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    const int32_t* map = avatar.m_RootMotionSkeletonIndexArray.Get();
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    // map needs an entry for every chain node before the loops below may index it.
    if (avatar.m_RootMotionBoneIndex < 0 || chain == nullptr || chain->m_Count == 0 || map == nullptr ||
        avatar.m_RootMotionSkeletonIndexCount < chain->m_Count || skeleton == nullptr || table == nullptr)
        return false;
    const SkeletonPose* defaults = avatar.m_DefaultPose.Get();
    // A default pose shorter than the avatar skeleton is passed over for the avatar skeleton pose,
    // which must meet the same length.
    if (defaults == nullptr || defaults->m_Count < skeleton->m_Count)
        defaults = avatar.m_AvatarSkeletonPose.Get();
    if (defaults == nullptr || defaults->m_Count < skeleton->m_Count)
        return false;

    int32_t node = -1;
    for (uint32_t i = 0; i < chain->m_Count && node == -1; ++i)
        if (map[i] == avatar.m_RootMotionBoneIndex)
            node = int32_t(i);
    if (node == -1)
        return false;
    int32_t top = node;
    for (int32_t n = node; n != -1; n = chain->m_Node[n].m_ParentId)
    {
        // The mapped index is later used on both table and defaults, so it is checked here against
        // the table and the skeleton length that defaults covers. One bad ancestor rejects the
        // whole chain.
        if (map[n] < 0 || uint32_t(map[n]) >= tableCount || uint32_t(map[n]) >= skeleton->m_Count)
            return false;
        top = n;
    }
    out = RootMotionChain{chain, map, defaults, node, top};
    return true;
}

// The chain's global transforms relative to the avatar root (the identity) from the values;
// null when the allocator refuses a pose. Both poses go back to the allocator.
SkeletonPose* RootMotionChainGlobals(const RootMotionChain& c, const ValueArray& values, const NodeTQSIndex* table, BlobAllocator& scratch,
                                     SkeletonPose*& local)
{
    local = SkeletonPoseAlloc(*c.chain, scratch);
    SkeletonPose* global = local != nullptr ? SkeletonPoseAlloc(*c.chain, scratch) : nullptr;
    if (global == nullptr)
        return nullptr;
    SkeletonPoseFromValuesChain(*c.chain, *c.defaults, values, table, c.map, *local, c.node, c.top);
    // The read above leaves out top, because it is the stop node; pinning it to the identity makes
    // the results relative to the avatar root.
    local->m_X[c.top] = XformIdentity();
    // -1 matches no node, so the conversion runs up to top, a root, and needs no global element
    // filled beforehand.
    SkeletonPoseComputeGlobalChain(*c.chain, *local, *global, c.node, -1);
    return global;
}
} // namespace skeleton_pose_values_detail

bool RootMotionNodeFromValues(const AvatarConstant& avatar, const ValueArray& values, const NodeTQSIndex* table, uint32_t tableCount,
                              BlobAllocator& scratch, xform& out)
{
    RootMotionChain c;
    if (!FindRootMotionChain(avatar, table, tableCount, c))
        return false;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = RootMotionChainGlobals(c, values, table, scratch, local);
    // out is written only on success; a caller's value survives a false result.
    if (global != nullptr)
        out = XformMul(global->m_X[c.node], avatar.m_RootMotionBoneX);
    // When the second pose is refused, global is null while local still has to be freed; the free
    // function accepts the null.
    SkeletonPoseFree(global, scratch);
    SkeletonPoseFree(local, scratch);
    return global != nullptr;
}

bool RootMotionNodeToValues(const AvatarConstant& avatar, const xform& nodeX, const NodeTQSIndex* table, uint32_t tableCount,
                            BlobAllocator& scratch, ValueArray& values, ValueArrayMask* mask, const ValueArrayMask* writeMask)
{
    RootMotionChain c;
    // A node that is itself top has no parent to be placed under, and its transform is pinned to
    // the identity.
    if (!FindRootMotionChain(avatar, table, tableCount, c) || c.node == c.top)
        return false;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = RootMotionChainGlobals(c, values, table, scratch, local);
    if (global != nullptr)
    {
        // The node's global transform that, with the reference applied, is nodeX; its own scale
        // stays as animated.
        const xform& reference = avatar.m_RootMotionBoneX;
        const float4 inverse = QuatConj(reference.q);
        xform wanted;
        // Rotation comes first because the offset below depends on it. The conjugate acts as the
        // inverse only for a reference rotation of unit length.
        wanted.q = QuatMul(nodeX.q, inverse);
        wanted.s = global->m_X[c.node].s;
        // The reference translation as wanted would carry it. With no rotation, a scale of 2 and
        // reference.t (0, 1, 0) the offset is (0, 2, 0), so a nodeX.t of (0, 3, 0) gives wanted.t
        // (0, 1, 0).
        const float3 offset =
            QuatMulVec(wanted.q, float3(wanted.s.x * reference.t.x, wanted.s.y * reference.t.y, wanted.s.z * reference.t.z, 0.0f));
        wanted.t = float3(nodeX.t.x - offset.x, nodeX.t.y - offset.y, nodeX.t.z - offset.z, 0.0f);
        const int32_t parent = c.chain->m_Node[c.node].m_ParentId;
        // The value arrays hold local transforms, so the result is expressed relative to the
        // parent. Its scale is not stored.
        const xform placed = XformInvMul(global->m_X[parent], wanted);
        const NodeTQSIndex& entry = table[c.map[c.node]];
        // A null writeMask lets every slot through, and mask collects the slots written. The
        // function still returns true when neither slot is written.
        if (entry.m_PositionIndex != -1 && (writeMask == nullptr || writeMask->m_PositionValues[entry.m_PositionIndex]))
        {
            values.m_PositionValues[entry.m_PositionIndex] = placed.t;
            if (mask != nullptr)
                mask->m_PositionValues[entry.m_PositionIndex] = true;
        }
        if (entry.m_QuaternionIndex != -1 && (writeMask == nullptr || writeMask->m_QuaternionValues[entry.m_QuaternionIndex]))
        {
            values.m_QuaternionValues[entry.m_QuaternionIndex] = QuatNormalizeSafe(placed.q);
            if (mask != nullptr)
                mask->m_QuaternionValues[entry.m_QuaternionIndex] = true;
        }
    }
    SkeletonPoseFree(global, scratch);
    SkeletonPoseFree(local, scratch);
    return global != nullptr;
}
} // namespace morix
