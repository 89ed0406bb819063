/*
 * Builds the block of data that a pose job reads, and frees it again. Creation allocates the
 * block, lets the fill step check and copy the source, and stores the output pointer last, because
 * filling clears it. A mesh reference taken while filling belongs to the block until the destroy
 * function gives it back, so a created block must be destroyed exactly once.
 */
#include "Runtime/GraphicsAssets/Skinning/AnimatorPoseJobData.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
void AnimatorPoseJobData::SetOutput(Matrix4x4f* matrices)
{
    if ((reinterpret_cast<uintptr_t>(matrices) & 15) != 0)
        MORIX_LOG_CORE_ERROR("Skin matrices must be 16-byte aligned");
    output = matrices;
}

bool FillAnimatorPoseJobData(AnimatorPoseJobData& data, const AnimatorPoseSource& source, int32_t boneCount, bool holdMesh, uint8_t flagA,
                             uint8_t flagB)
{
    // The pose job reads one skeleton index per bone.
    if (source.skeletonIndices == nullptr || source.skeletonIndexCount == 0 || boneCount < 0 ||
        uint32_t(boneCount) > source.skeletonIndexCount)
        return false;
    // Checked before any field is written or the mesh retained, so a refused request leaves no
    // reference to give back.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || animation->AnimatorPoseJob == nullptr)
        return false;
    data.animator = source.animator;
    data.skeletonIndices = source.skeletonIndices;
    data.rootIndex = source.rootIndex;
    data.boneCount = boneCount;
    // Set to a mesh only together with the retain below, so a non-null pointer here means that
    // this data owns a reference.
    data.sharedMeshData = nullptr;
    if (holdMesh && source.mesh != nullptr)
    {
        RetainMeshSharedData(source.mesh);
        data.sharedMeshData = source.mesh;
    }
    data.flagA = flagA;
    data.animatorTransform = source.animatorTransform;
    data.flagB = flagB;
    data.output = nullptr;
    return true;
}

AnimatorPoseJobData* CreateAnimatorPoseJobData(const AnimatorPoseSource& source, Matrix4x4f* output, int32_t boneCount, bool holdMesh,
                                               uint8_t flagA)
{
    void* block = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorPoseJobData), alignof(AnimatorPoseJobData));
    if (block == nullptr)
        return nullptr;
    AnimatorPoseJobData* data = new (block) AnimatorPoseJobData();
    if (!FillAnimatorPoseJobData(*data, source, boneCount, holdMesh, flagA, 1))
    {
        // Freeing the raw block is enough here, since a failed fill has taken no mesh reference.
        MORIX_FREE(kMemTempJobAlloc, block);
        return nullptr;
    }
    data->SetOutput(output);
    return data;
}

void DestroyAnimatorPoseJobData(AnimatorPoseJobData* data)
{
    if (data == nullptr)
        return;
    ReleaseMeshSharedData(data->sharedMeshData);
    MORIX_FREE(kMemTempJobAlloc, data);
}
} // namespace morix
