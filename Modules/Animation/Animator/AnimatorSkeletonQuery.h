#pragma once
// What skinned-mesh bone matching asks of an Animator (Human/SkeletonBoneMapping.h): whether its
// hierarchy keeps real bone transforms and the avatar constant it binds. The animation
// interface's MapBoneHashes entry is MapAnimatorBonesToSkeleton.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class Animator;
struct AnimatorSkeletonSource;

// The Animator's flag, its bound avatar constant (its avatar's while none is bound) and its
// avatar's name and ID. False without an avatar constant.
bool QueryAnimatorSkeleton(Animator& animator, AnimatorSkeletonSource& source);
// MapBonesToSkeleton with the Animator's answer; false when it has none.
bool MapAnimatorBonesToSkeleton(Animator& animator, const uint32_t* hashes, uint32_t count, uint16_t* indices);
} // namespace morix
