#pragma once
// How a transform hierarchy maps onto the human body (HumanDescription with its
// HumanBoneMapping and SkeletonBone entries), the flat transform list the avatar builder works
// on (NamedTransform) and the checks that run before an avatar is built. A failing check
// writes one message into the caller's error string and returns false; the builder wraps it
// with the game object's name. Names are compared exactly (length and bytes, case-sensitive).
//
// Main thread: the checks read the transform hierarchy, which must not change meanwhile.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class Transform;

struct HumanBoneLimit
{
    // Degrees per axis.
    Vector3f min;
    Vector3f max;
    // Carried for scripts; the builder reads neither.
    Vector3f center;
    float axisLength = 0.0f;
    // Set when the scripts' use-default-values flag is not 1: min and max replace the trait
    // defaults.
    bool useCustomLimit = false;
};

// The description's HumanBone entry: the bone-index enum of the trait tables holds that name.
struct HumanBoneMapping
{
    // The transform's name, and the human bone's (a body or finger name).
    String boneName;
    String humanName;
    HumanBoneLimit limit;
};

// The rest pose of one transform; entry 0 of a description stands for the avatar root.
struct SkeletonBone
{
    String name;
    String parentName;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
};

// One entry of a transform list: its path runs from the avatar root (empty for the root).
// pathHash is the CRC-32 of the path (TransformPathHash), which the walk that lists the
// transforms extends from the parent's along the path.
struct NamedTransform
{
    String name;
    String path;
    Transform* transform = nullptr;
    uint32_t pathHash = 0;
};

using NamedTransformList = dynamic_array<NamedTransform>;

enum AvatarType : int32_t
{
    kAvatarTypeGeneric = 2,
    kAvatarTypeHuman = 3,
};

struct AvatarBuildOptions
{
    // Any value other than kAvatarTypeHuman builds a generic avatar; only kAvatarTypeGeneric
    // itself checks the root-motion transform.
    int32_t avatarType = kAvatarTypeGeneric;
    // Keep only the transforms named in skeletonBones (when there are any).
    bool filterBySkeleton = false;
};

struct HumanDescription
{
    dynamic_array<HumanBoneMapping> humanBones{kMemDynamicArray};
    dynamic_array<SkeletonBone> skeletonBones{kMemDynamicArray};
    // These seven lie together in this order and are copied into the human as one block.
    float armTwist = 0.5f;
    float foreArmTwist = 0.5f;
    float upperLegTwist = 0.5f;
    float legTwist = 0.5f;
    float armStretch = 0.05f;
    float legStretch = 0.05f;
    float feetSpacing = 0.0f;
    // Generic avatars: the root-motion transform and the rotation of its xform.
    String rootMotionBoneName;
    Quaternionf rootMotionBoneRotation = Quaternionf::identity();
    bool hasTranslationDoF = false;
    // Carried for scripts; the builder does not read it.
    bool carriedFlag = false;
    bool checkSkeletonParents = true;

    // Every required body bone named, no human bone mapped twice, no transform mapped twice.
    bool CheckHumanBones(String& error) const;
    // Every mapped transform present in the list, the hips with a listed parent, every bone
    // below its nearest required ancestor, every listed transform's parent listed; then the
    // skeleton parents when asked for.
    bool CheckHumanTransforms(const NamedTransformList& transforms, const Transform& root, String& error) const;
    // Every listed transform below another one named in skeletonBones, with the parent named
    // there. True exactly when the error string is empty on return.
    bool CheckSkeletonParents(const NamedTransformList& transforms, const Transform& root, String& error) const;
};

// First matches in order, or null / -1.
const HumanBoneMapping* FindHumanBoneByHumanName(const HumanBoneMapping* first, const HumanBoneMapping* last, const String& name);
const HumanBoneMapping* FindHumanBoneByHumanName(const HumanBoneMapping* first, const HumanBoneMapping* last, const char* name);
const HumanBoneMapping* FindHumanBoneByBoneName(const HumanBoneMapping* first, const HumanBoneMapping* last, const String& name);
const HumanBoneMapping* FindHumanBoneByBoneName(const HumanBoneMapping* first, const HumanBoneMapping* last, const char* name);
const SkeletonBone* FindSkeletonBoneByName(const HumanDescription& description, const String& name);
const NamedTransform* FindNamedTransformByName(const NamedTransform* first, const NamedTransform* last, const String& name);
const NamedTransform* FindNamedTransformByName(const NamedTransform* first, const NamedTransform* last, const char* name);
// The index from first.
int32_t FindTransformIndexByName(const NamedTransform* first, const NamedTransform* last, const String& name);
Transform* FindTransformByName(const NamedTransformList& transforms, const String& name);
// The listed transform named by the boneName of the entry whose humanName is bone's name
// (bone 0..54, names the 55 bone names); null when either lookup fails.
Transform* FindHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& transforms,
                                  const char* const* names);
} // namespace morix
