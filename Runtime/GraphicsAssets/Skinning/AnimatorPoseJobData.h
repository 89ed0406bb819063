#pragma once
// AnimatorPoseJobData: what the animation module's pose job needs to write one animator-bound
// renderer's bone matrices straight into its skinning record. Made on the main thread from
// the renderer's animator binding; the pose job frees it (flag B set) on a job worker.
//
//     AnimatorPoseSource source{animator, indices, indexCount, root, mesh, animatorTransform};
//     AnimatorPoseJobData* data = CreateAnimatorPoseJobData(source, record->boneMatrices, bones, true, 0);
//     if (data == nullptr) give up skinning this renderer for the frame;
//     else schedule GetAnimationInterface()->AnimatorPoseJob with data after the animator's fence.
//
// The meaning of flags A and B belongs to the pose job: skinning passes A = 0 and B = 1.

#include <cstdint>

#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

namespace morix
{
class Animator;
class Matrix4x4f;
struct MeshSharedData;

struct alignas(16) AnimatorPoseJobData
{
    Animator* animator = nullptr;
    // One skeleton index per bone of the mesh.
    const uint16_t* skeletonIndices = nullptr;
    uint32_t rootIndex = 0;
    int32_t boneCount = 0;
    // A counted reference, or null.
    MeshSharedData* sharedMeshData = nullptr;
    uint8_t flagA = 0;
    TransformHierarchyHandle animatorTransform;
    uint8_t flagB = 0;
    Matrix4x4f* output = nullptr;

    // Logs "Skin matrices must be 16-byte aligned" for a misaligned output, then stores it.
    void SetOutput(Matrix4x4f* matrices);
};

// The renderer's animator binding, as the renderer hands it over.
struct AnimatorPoseSource
{
    Animator* animator = nullptr;
    const uint16_t* skeletonIndices = nullptr;
    uint32_t skeletonIndexCount = 0;
    uint16_t rootIndex = 0;
    MeshSharedData* mesh = nullptr;
    TransformHierarchyHandle animatorTransform;
};

// False, leaving data unspecified, without skeleton indices, with more bones than skeleton
// indices, or without a registered pose job; otherwise every field is filled (the mesh
// reference taken only with holdMesh) and the output cleared. Main thread.
bool FillAnimatorPoseJobData(AnimatorPoseJobData& data, const AnimatorPoseSource& source, int32_t boneCount, bool holdMesh, uint8_t flagA,
                             uint8_t flagB);
// A block under "TempJobAlloc" filled with flag B = 1 and the output, or null (nothing kept)
// when it cannot be filled. Main thread.
AnimatorPoseJobData* CreateAnimatorPoseJobData(const AnimatorPoseSource& source, Matrix4x4f* output, int32_t boneCount, bool holdMesh,
                                               uint8_t flagA);
// Drops the mesh reference and frees a block made by CreateAnimatorPoseJobData; the pose job
// calls it when flag B is set. Any thread; null does nothing.
void DestroyAnimatorPoseJobData(AnimatorPoseJobData* data);
} // namespace morix
