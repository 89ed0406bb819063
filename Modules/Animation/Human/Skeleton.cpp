/*
 * Decides whether skeletons and poses can be indexed by their counts and links. A stream read
 * whose node and id arrays differ in size ends in MarkUnequalArrays, which leaves a count without
 * arrays, and SkeletonValidate refuses that form.
 */
#include "Modules/Animation/Human/Skeleton.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"

namespace morix
{
void Skeleton::MarkUnequalArrays(uint32_t nodeCount)
{
    // m_Count holds the id count by now, the ids being read last; nodeCount was saved by the
    // caller before that.
    const uint32_t idCount = m_ID.IsNull() ? 0 : m_Count;
    if (nodeCount == idCount)
        return;
    // The storage stays with the blob's allocator, as every read array does.
    m_Node.Set(nullptr);
    m_ID.Set(nullptr);
    // Unequal counts make the larger one nonzero, so 3 nodes with no ids leave 3 and trip the
    // validator's missing-array test.
    m_Count = std::max(nodeCount, idCount);
}

bool SkeletonValidate(const Skeleton* skeleton, const char* owner)
{
    if (skeleton == nullptr)
    {
        MORIX_LOG_ERROR("%s: the skeleton is missing", owner);
        return false;
    }
    const uint32_t count = skeleton->m_Count;
    if (count != 0 && (skeleton->m_Node.IsNull() || skeleton->m_ID.IsNull()))
    {
        MORIX_LOG_ERROR("%s: the skeleton's %u nodes lack their node or id array (the stored arrays differ in size)", owner, count);
        return false;
    }
    if (skeleton->m_AxesCount != 0 && skeleton->m_AxesArray.IsNull())
    {
        MORIX_LOG_ERROR("%s: the skeleton's %u axes are missing", owner, skeleton->m_AxesCount);
        return false;
    }
    const SkeletonNode* nodes = skeleton->m_Node.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        // Node 0 can only be a root and node 3 may name -1 to 2. This rules out cycles and lets a
        // pass in index order meet parents first.
        if (parent < -1 || (parent >= 0 && static_cast<uint32_t>(parent) >= i))
        {
            MORIX_LOG_ERROR("%s: skeleton node %u has parent %d, which does not come before it", owner, i, parent);
            return false;
        }
        const int32_t axes = nodes[i].m_AxesId;
        if (axes < -1 || (axes >= 0 && static_cast<uint32_t>(axes) >= skeleton->m_AxesCount))
        {
            MORIX_LOG_ERROR("%s: skeleton node %u names axes %d of %u", owner, i, axes, skeleton->m_AxesCount);
            return false;
        }
    }
    return true;
}

bool SkeletonPoseValidate(const SkeletonPose* pose, const Skeleton& skeleton, const char* owner)
{
    const uint32_t count = pose == nullptr || pose->m_X.IsNull() ? 0 : pose->m_Count;
    // A null pose is refused even for an empty skeleton; extra xforms are accepted.
    if (pose == nullptr || count < skeleton.m_Count)
    {
        MORIX_LOG_ERROR("%s: the pose holds %u xforms for a skeleton of %u nodes", owner, count, skeleton.m_Count);
        return false;
    }
    return true;
}
} // namespace morix
