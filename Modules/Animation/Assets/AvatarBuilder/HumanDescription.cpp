/*
 * Checks that a human description fits a transform hierarchy, by linear name lookups over the
 * bone, skeleton and transform arrays. CheckHumanBones looks only at the mapping table, while
 * CheckHumanTransforms resolves it against the listed transforms and their parents, and ends with
 * CheckSkeletonParents when the description asks for it. Each check stops at its first failure,
 * with the message for it in the caller's string. That string must be empty on entry, because the
 * last two return whether it is still empty.
 */
#include "Modules/Animation/Assets/AvatarBuilder/HumanDescription.h"

#include <algorithm>
#include <functional>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuildMessages.h"
#include "Modules/Animation/Human/HumanTrait.h"

namespace morix
{
namespace
{
const char* NameOf(const Transform& transform) { return transform.GetName(); }
} // namespace

// The range is half open and may be empty, which gives null. The duplicate checks rely on this
// when they search from the entry after the last one.
const HumanBoneMapping* FindHumanBoneByHumanName(const HumanBoneMapping* first, const HumanBoneMapping* last, const String& name)
{
    for (const HumanBoneMapping* bone = first; bone != last; ++bone)
        if (bone->humanName == name)
            return bone;
    return nullptr;
}

const HumanBoneMapping* FindHumanBoneByHumanName(const HumanBoneMapping* first, const HumanBoneMapping* last, const char* name)
{
    for (const HumanBoneMapping* bone = first; bone != last; ++bone)
        if (bone->humanName == name)
            return bone;
    return nullptr;
}

const HumanBoneMapping* FindHumanBoneByBoneName(const HumanBoneMapping* first, const HumanBoneMapping* last, const String& name)
{
    for (const HumanBoneMapping* bone = first; bone != last; ++bone)
        if (bone->boneName == name)
            return bone;
    return nullptr;
}

const HumanBoneMapping* FindHumanBoneByBoneName(const HumanBoneMapping* first, const HumanBoneMapping* last, const char* name)
{
    for (const HumanBoneMapping* bone = first; bone != last; ++bone)
        if (bone->boneName == name)
            return bone;
    return nullptr;
}

// The result points into the description's own array, so it holds only until skeletonBones is
// changed.
const SkeletonBone* FindSkeletonBoneByName(const HumanDescription& description, const String& name)
{
    for (const SkeletonBone& bone : description.skeletonBones)
        if (bone.name == name)
            return &bone;
    return nullptr;
}

const NamedTransform* FindNamedTransformByName(const NamedTransform* first, const NamedTransform* last, const String& name)
{
    for (const NamedTransform* entry = first; entry != last; ++entry)
        if (entry->name == name)
            return entry;
    return nullptr;
}

const NamedTransform* FindNamedTransformByName(const NamedTransform* first, const NamedTransform* last, const char* name)
{
    for (const NamedTransform* entry = first; entry != last; ++entry)
        if (entry->name == name)
            return entry;
    return nullptr;
}

// The index counts from the first pointer passed in, so a search that starts inside a list gives a
// position relative to that start. With duplicate names the lowest position wins.
int32_t FindTransformIndexByName(const NamedTransform* first, const NamedTransform* last, const String& name)
{
    const NamedTransform* entry = FindNamedTransformByName(first, last, name);
    return entry != nullptr ? int32_t(entry - first) : -1;
}

Transform* FindTransformByName(const NamedTransformList& transforms, const String& name)
{
    const NamedTransform* entry = FindNamedTransformByName(transforms.begin(), transforms.end(), name);
    return entry != nullptr ? entry->transform : nullptr;
}

Transform* FindHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& transforms,
                                  const char* const* names)
{
    // The range test must come before names is indexed. It also lets a caller pass -1 for no bone.
    if (bone < 0 || bone >= HumanTrait::kBoneCount)
        return nullptr;
    const HumanBoneMapping* entry = FindHumanBoneByHumanName(description.humanBones.begin(), description.humanBones.end(), names[bone]);
    return entry != nullptr ? FindTransformByName(transforms, entry->boneName) : nullptr;
}

bool HumanDescription::CheckHumanBones(String& error) const
{
    const HumanBoneMapping* first = humanBones.begin();
    const HumanBoneMapping* last = humanBones.end();
    for (int32_t bone = 0; bone < HumanTrait::BodyBoneCount(); ++bone)
    {
        // An entry with the human name is enough here; whether its transform exists is left to
        // CheckHumanTransforms.
        if (HumanTrait::IsRequiredBone(bone) && FindHumanBoneByHumanName(first, last, HumanTrait::BodyBoneName(bone)) == nullptr)
            return SetAvatarBuildError(error, AvatarBuildMessage::kRequiredBoneMissing, HumanTrait::BodyBoneName(bone));
    }
    // An entry without a transform starts no pair, but a later one may still meet it.
    for (const HumanBoneMapping* entry = first; entry != last; ++entry)
    {
        if (entry->boneName.empty())
            continue;
        if (const HumanBoneMapping* later = FindHumanBoneByHumanName(entry + 1, last, entry->humanName))
            return SetAvatarBuildError(error, AvatarBuildMessage::kDuplicateHumanBone, entry->humanName.c_str(), later->boneName.c_str(),
                                       entry->boneName.c_str());
    }
    for (const HumanBoneMapping* entry = first; entry != last; ++entry)
    {
        if (entry->boneName.empty())
            continue;
        // The reverse of the loop above: one transform serving two human bones. If "Hand_L" is
        // mapped to both LeftHand and RightHand, the first entry meets the second and the message
        // carries the transform and both human names.
        if (const HumanBoneMapping* later = FindHumanBoneByBoneName(entry + 1, last, entry->boneName))
            return SetAvatarBuildError(error, AvatarBuildMessage::kDuplicateTransform, entry->boneName.c_str(), later->humanName.c_str(),
                                       entry->humanName.c_str());
    }
    return true;
}

bool HumanDescription::CheckHumanTransforms(const NamedTransformList& transforms, const Transform& root, String& error) const
{
    const char* const* names = HumanTrait::AllBoneNames();
    // Only body bones must resolve. A finger mapped to an unlisted transform gets a null slot in
    // the table below and is skipped.
    for (int32_t bone = 0; bone < HumanTrait::BodyBoneCount(); ++bone)
    {
        const HumanBoneMapping* entry = FindHumanBoneByHumanName(humanBones.begin(), humanBones.end(), names[bone]);
        if (entry != nullptr && FindNamedTransformByName(transforms.begin(), transforms.end(), entry->boneName) == nullptr)
            return SetAvatarBuildError(error, AvatarBuildMessage::kBoneTransformMissing, entry->boneName.c_str(), names[bone]);
    }

    // Each bone's transform, looked up once for the checks below that ask for it again.
    const Transform* boneTransforms[HumanTrait::kBoneCount];
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        boneTransforms[bone] = FindHumanBoneTransform(bone, *this, transforms, names);

    // Slot 0 is the hips. Their parent must exist and be listed too, and it is looked up by name
    // rather than by pointer.
    if (const Transform* hips = boneTransforms[0])
    {
        const Transform* parent = hips->GetParent();
        if (parent == nullptr)
            return SetAvatarBuildError(error, AvatarBuildMessage::kHipsWithoutParent, NameOf(*hips));
        if (FindNamedTransformByName(transforms.begin(), transforms.end(), NameOf(*parent)) == nullptr)
            return SetAvatarBuildError(error, AvatarBuildMessage::kHipsParentNotListed, NameOf(*parent));
    }

    // Each bone lies at or below the transform of its nearest required ancestor in the trait
    // parent table (finger bones are never required, so a finger is checked against its hand).
    for (int32_t bone = 0; bone < HumanTrait::kBoneCount; ++bone)
    {
        const Transform* transform = boneTransforms[bone];
        if (transform == nullptr)
            continue;
        // Optional ancestors are stepped over because they may be unmapped. If a bone's parent is
        // optional and its grandparent required, the grandparent is the one compared. A walk that
        // ends below zero leaves nothing to check.
        int32_t ancestor = HumanTrait::ParentBone(bone);
        while (ancestor >= 0 && !HumanTrait::IsRequiredBone(ancestor))
            ancestor = HumanTrait::ParentBone(ancestor);
        if (ancestor < 0)
            continue;
        const Transform* above = boneTransforms[ancestor];
        if (above != nullptr && !transform->IsChildOf(*above))
            return SetAvatarBuildError(error, AvatarBuildMessage::kNotAnAncestor, NameOf(*above), NameOf(*transform));
    }

    // The listed transforms ordered once, each parent then found by a binary search.
    dynamic_array<const Transform*> listedTransforms(kMemTempAlloc);
    // Uninitialized storage is fine because the next loop writes every slot before the sort reads
    // any.
    listedTransforms.resize_uninitialized(transforms.size());
    for (size_t i = 0; i < transforms.size(); ++i)
        listedTransforms[i] = transforms[i].transform;
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator does not promise. The binary search must use the same comparator.
    std::sort(listedTransforms.begin(), listedTransforms.end(), std::less<const Transform*>());
    for (const NamedTransform& entry : transforms)
    {
        // The root's own parent lies outside the avatar, so it is not required. Direct children of
        // the root pass as well, even when the root itself is not listed. For root/A/B with B
        // listed but not A, the check fails and names B and A.
        if (entry.transform == &root)
            continue;
        const Transform* parent = entry.transform->GetParent();
        if (parent == nullptr || parent == &root)
            continue;
        const bool listed = std::binary_search(listedTransforms.begin(), listedTransforms.end(), parent, std::less<const Transform*>());
        if (!listed)
            return SetAvatarBuildError(error, AvatarBuildMessage::kParentNotListed, NameOf(*entry.transform), NameOf(*parent));
    }

    if (checkSkeletonParents)
        return CheckSkeletonParents(transforms, root, error);
    return error.empty();
}

// Compares parents by name, for every listed transform that has one, the root included if it sits
// under another object.
bool HumanDescription::CheckSkeletonParents(const NamedTransformList& transforms, const Transform&, String& error) const
{
    for (const NamedTransform& entry : transforms)
    {
        const Transform* parent = entry.transform->GetParent();
        if (parent == nullptr)
            continue;
        const SkeletonBone* bone = FindSkeletonBoneByName(*this, entry.name);
        if (bone == nullptr)
            return SetAvatarBuildError(error, AvatarBuildMessage::kNotInDescription, entry.name.c_str());
        // An entry without a parent name accepts any parent.
        if (bone->parentName.empty())
            continue;
        // A parent named as the first entry (the avatar root) stands for any parent.
        if (bone->parentName == skeletonBones[0].name)
            continue;
        // For example, "Hand" described under "Arm" but sitting under "Twist" fails, and the
        // message carries "Hand", "Twist" and "Arm" in that order.
        if (!(bone->parentName == NameOf(*parent)))
            return SetAvatarBuildError(error, AvatarBuildMessage::kParentDiffers, entry.name.c_str(), NameOf(*parent),
                                       bone->parentName.c_str());
    }
    return error.empty();
}
} // namespace morix
