#pragma once
// Builds an avatar from a game object's transform hierarchy: the checks of the human
// description (HumanDescription.h), then an AvatarConstant with one avatar node per listed
// transform, its default and rest poses and node name ids, and either a human with its
// skeleton, hands, bone limits and axes (human avatars) or a root-motion chain (generic ones).
// The constant and the table of node paths go to the avatar (Avatar::SetAsset), which keeps its
// own copies and tells its users; every working blob lives in one temporary allocator freed when
// the build returns.
//
//   String error = AvatarBuilder::BuildAvatar(avatar, gameObject, description, options);
//   // empty: the avatar holds the new constant; else "AvatarBuilder '<name>': <check message>"
//   // and the avatar kept what it had.
//
// Main thread only: reads the transform hierarchy, which must not change meanwhile.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/HumanDescription.h"

namespace morix
{
class GameObject;
class Transform;
struct AvatarConstant;
struct Skeleton;
struct SkeletonPose;

class AvatarBuilder
{
public:
    // The working allocator's smallest block.
    static constexpr size_t kMinimumBlockSize = 30720;

    // Empty when the avatar received its new constant, else the wrapped check message.
    static String BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                              AvatarBuildOptions options);
    // Builds and hands over the constant of a checked build list; nothing fails here.
    static void BuildAvatarConstant(Avatar& avatar, const NamedTransformList& transforms, GameObject& gameObject,
                                    const HumanDescription& description, AvatarBuildOptions options);

    // The root's subtree, depth first and children in order, appended to the list; paths start
    // with the root's own path below its top-most ancestor. With a filter only transforms of
    // those names are listed, but the children of every transform are visited.
    static void CollectTransforms(Transform& root, NamedTransformList& transforms, const dynamic_array<String>& filter);
    // The build list and the (pruned) list the human checks run on; false with the message
    // when a check refuses. The check list's names and paths refer to the build list's: it is
    // read while the build list stays as it is (both live for one build).
    static bool PrepareTransforms(GameObject& gameObject, NamedTransformList& buildList, NamedTransformList& checkList,
                                  const HumanDescription& description, AvatarBuildOptions options, String& error);
    // Erases, from the last entry up, each entry no listed child follows and no human bone
    // names: branches that lead to no human bone go from the leaves up.
    static void RemoveUnusedLeafTransforms(NamedTransformList& transforms, const HumanDescription& description);
    // The same choice as flags, one per entry (true: kept), without touching the list.
    static void MarkUsedTransforms(const NamedTransformList& transforms, const HumanDescription& description, dynamic_array<bool>& keep);
    // Each listed transform's local position, rotation and scale into the pose element of its
    // index.
    static void ReadLocalPose(SkeletonPose& pose, const NamedTransformList& transforms);

    // For a built human avatar, the nodes from the one of "LeftUpperLeg" on whose position in
    // the human's own default pose lies more than 1 mm (at the human's scale) from the
    // transforms' captured pose, and the nodes carrying no bone whose rotation differs by more
    // than 0.05 degrees: one line each, appended to the two reports and named from the list the
    // constant was built from. True when nothing was reported (always for a generic avatar).
    // (AvatarPoseReport.cpp)
    static bool ReportPoseErrors(const AvatarConstant& constant, const NamedTransformList& transforms, String& positionReport,
                                 String& rotationReport);
};

// Sets the bit of the node and of each ancestor up to and including the stop node (or the root,
// when the stop is no ancestor).
void SkeletonMarkChain(dynamic_array<bool>& marks, const Skeleton& skeleton, int32_t node, int32_t stop);
} // namespace morix
