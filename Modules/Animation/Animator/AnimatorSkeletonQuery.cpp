/*
 * Gathers what bone matching needs from an Animator into an AnimatorSkeletonSource and hands it on
 * to MapBonesToSkeleton. The mapping runs only once the query has found an avatar constant.
 */
#include "Modules/Animation/Animator/AnimatorSkeletonQuery.h"

#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Human/SkeletonBoneMapping.h"

namespace morix
{
bool QueryAnimatorSkeleton(Animator& animator, AnimatorSkeletonSource& source)
{
    source.hasTransformHierarchy = animator.GetHasTransformHierarchy();
    const Avatar* avatar = animator.GetAvatar();
    source.avatarName = avatar != nullptr ? avatar->GetName() : nullptr;
    source.avatarInstanceID = avatar != nullptr ? avatar->GetInstanceID() : 0;
    const AvatarConstant* constant = animator.GetAvatarBindingSet().constant;
    // The bound constant wins and the avatar's own asset is the fallback. With neither, the other
    // fields of source are still filled, though the result is false.
    if (constant == nullptr && avatar != nullptr)
        constant = avatar->GetAsset();
    source.avatarConstant = constant;
    return constant != nullptr;
}

bool MapAnimatorBonesToSkeleton(Animator& animator, const uint32_t* hashes, uint32_t count, uint16_t* indices)
{
    AnimatorSkeletonSource source;
    return QueryAnimatorSkeleton(animator, source) && MapBonesToSkeleton(source, hashes, count, indices);
}
} // namespace morix
