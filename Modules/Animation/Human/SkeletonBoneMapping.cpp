/*
 * Resolves the avatar's skeleton, then translates bone hashes to 16-bit node indices with one
 * linear SkeletonFindNode search each. Entries ahead of a failing hash are already written when it
 * returns false, so the result decides whether the array can be used.
 */
#include "Modules/Animation/Human/SkeletonBoneMapping.h"

#include "Foundation/Logging/Log.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Skeleton.h"
#include "Modules/Animation/Human/SkeletonOperations.h"

namespace morix
{
namespace
{
constexpr uint16_t kNoNode = 0xFFFFu;
} // namespace

bool MapBonesToSkeleton(const AnimatorSkeletonSource& source, const uint32_t* hashes, uint32_t count, uint16_t* indices)
{
    if (source.hasTransformHierarchy)
        return false;
    const Skeleton* skeleton = source.avatarConstant != nullptr ? source.avatarConstant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t node = SkeletonFindNode(*skeleton, hashes[i]);
        // The index keeps its low 16 bits: node 5 is stored as 5, and a missing node's -1 as
        // 0xFFFF, equal to kNoNode.
        indices[i] = static_cast<uint16_t>(static_cast<int16_t>(node));
        if (node < 0)
        {
            indices[i] = kNoNode;
            MORIX_LOG_ERROR_OBJECT(source.avatarInstanceID,
                                   "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
                                   "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                                   source.avatarName != nullptr ? source.avatarName : "NULL");
            return false;
        }
    }
    return true;
}
} // namespace morix
