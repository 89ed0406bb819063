#pragma once
// A listed scene's Animator ("animator") on its skinned ribbon's rig (Scenes/SkinnedRibbon): its
// controller and clips.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A key of a bone's rotation about z in an Animator clip ("animator" "clips" "bones"): its
// four quaternion components (0, 0, sin(degrees / 2), cos(degrees / 2)) are keyed at the time.
struct ListedBoneKey
{
    float time = 0.0f;
    float degrees = 0.0f;
};

// A clip of the ribbon's Animator: per bone a key table of its local rotation, whose tangents
// are the neighbouring slopes (AnimatorBoneSlopes), and whether it loops.
struct ListedAnimatorClip
{
    std::string name;
    bool loop = false;
    std::vector<ListedBoneKey> bones[2];
};

// A scene's Animator ("animator") on the ribbon's rig: its controller of one layer whose state
// rest plays its clip once and leaves by a transition at an exit time, of a fixed duration and
// offset and without conditions, to the state sway, a 1D blend tree on the float parameter over
// two looping clips at their thresholds; the driver sets the parameter and the capture frame
// rate when the scene loads and logs the bones' local rotations every frame.
struct ListedAnimator final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kAnimator;

    int32_t captureFramerate = 10;
    std::string parameter;
    float parameterValue = 0.0f;
    std::string controllerName;
    std::string layerName;
    std::string restState;
    int32_t restClip = 0;
    float exitTime = 1.0f;
    float transitionDuration = 0.0f;
    float transitionOffset = 0.0f;
    std::string swayState;
    int32_t swayClips[2] = {1, 2};
    float thresholds[2] = {0.0f, 1.0f};
    std::vector<ListedAnimatorClip> clips;
};

// The slopes of a bone key table's rotation component values at its keys: the slope between the
// neighbouring keys (the one segment's at the first and last key; 0 for a single key).
std::vector<Quaternionf> AnimatorBoneSlopes(const std::vector<ListedBoneKey>& keys);
// The four keyed components of a key: (0, 0, sin(degrees / 2), cos(degrees / 2)).
Quaternionf AnimatorBoneValue(const ListedBoneKey& key);
} // namespace morix
