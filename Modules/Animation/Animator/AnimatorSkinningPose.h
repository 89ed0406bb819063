#pragma once
// The Animator's evaluated skeleton as world-space matrices, for skinned meshes whose bones
// exist only in the Animator's skeleton (Animator::GetGlobalSkeletonPose).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
struct AnimatorSkeletonPose
{
    uint32_t nodeCount = 0;
    // nodeCount matrices, 16-byte aligned; the bottom rows are (0, 0, 0, 1).
    Matrix4x4f* matrices = nullptr;
};
} // namespace morix
