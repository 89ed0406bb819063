/*
 * Gates a human description before use and upgrades bone maps stored without an upper chest. The
 * check runs in dependency order: the skeleton first, since its node count bounds the indices
 * tested later, then the reference pose, the body and collider indices, and last the fingers of
 * whichever hands exist. It stops at the first fault.
 */
#include "Modules/Animation/Human/Human.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
void Human::InsertUpperChest()
{
    // Runs downwards so that each entry is read before it is overwritten; going upwards would copy
    // one entry through the whole tail.
    for (int32_t i = kHumanBodyBoneCount - 1; i > kUpperChest; --i)
        m_HumanBoneIndex[i] = m_HumanBoneIndex[i - 1];
    m_HumanBoneIndex[kUpperChest] = -1;
}

namespace
{
// -1 means absent and passes even with a count of 0. Other negatives fail before the cast could
// turn them into large unsigned values.
bool IndexInRange(int32_t index, uint32_t count) { return index == -1 || (index >= 0 && static_cast<uint32_t>(index) < count); }
} // namespace

bool HumanValidate(const Human* human, const char* owner)
{
    if (human == nullptr)
    {
        MORIX_LOG_ERROR("%s: the human description is missing", owner);
        return false;
    }
    if (!SkeletonValidate(human->m_Skeleton.Get(), owner))
        return false;
    const Skeleton& skeleton = *human->m_Skeleton;
    if (!SkeletonPoseValidate(human->m_SkeletonPose.Get(), skeleton, owner))
        return false;
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        if (!IndexInRange(human->m_HumanBoneIndex[bone], skeleton.m_Count))
        {
            MORIX_LOG_ERROR("%s: human bone %s maps to node %d of %u", owner, HumanBoneName(bone), human->m_HumanBoneIndex[bone],
                            skeleton.m_Count);
            return false;
        }
        if (!IndexInRange(human->m_ColliderIndex[bone], human->m_ColliderCount))
        {
            MORIX_LOG_ERROR("%s: human bone %s names collider %d of %u", owner, HumanBoneName(bone), human->m_ColliderIndex[bone],
                            human->m_ColliderCount);
            return false;
        }
    }
    for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
    {
        // A human without this hand is still valid.
        if (hand == nullptr)
            continue;
        for (int32_t finger = 0; finger < kHandBoneCount; ++finger)
        {
            if (!IndexInRange(hand->m_HandBoneIndex[finger], skeleton.m_Count))
            {
                MORIX_LOG_ERROR("%s: finger bone %d of the %s hand maps to node %d of %u", owner, finger,
                                hand == human->m_LeftHand.Get() ? "left" : "right", hand->m_HandBoneIndex[finger], skeleton.m_Count);
                return false;
            }
        }
    }
    return true;
}
} // namespace morix
