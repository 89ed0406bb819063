/*
 * Places a record, its matrices and its weights in one temporary job block, so a single free
 * returns all three when the last reference goes.
 */
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
// Adding 63 and clearing the low six bits rounds up to a multiple of 64: 200 would become 256, and
// 256 stays 256.
size_t SkinningRecord::GetHeaderSize() { return (sizeof(SkinningRecord) + 63) & ~size_t(63); }

uint64_t SkinningRecord::GetBlockSize(int32_t boneCount, int32_t blendShapeCount)
{
    if (boneCount < 0 || blendShapeCount < 0)
        return 0;
    const uint64_t matrixSlots = boneCount > 0 ? uint64_t(boneCount) : 1;
    return uint64_t(GetHeaderSize()) + matrixSlots * sizeof(Matrix4x4f) + uint64_t(blendShapeCount) * sizeof(float);
}

SkinningRecord* SkinningRecord::Create(int32_t boneCount, int32_t blendShapeCount)
{
    const uint64_t size = GetBlockSize(boneCount, blendShapeCount);
    if (size == 0)
    {
        MORIX_LOG_ERROR("Skinning record with %d bones and %d blend shapes is not valid", boneCount, blendShapeCount);
        return nullptr;
    }
    void* block = MORIX_MALLOC_MAY_FAIL(kMemTempJobAlloc, size_t(size), 64);
    if (block == nullptr)
        return nullptr;
    SkinningRecord* record = new (block) SkinningRecord();
    record->refCount.store(1, std::memory_order_relaxed);
    // The count fields stay 0 here; whoever fills the record sets them.
    record->releaseAfterJob = 1;
    uint8_t* matrices = static_cast<uint8_t*>(block) + GetHeaderSize();
    record->boneMatrices = reinterpret_cast<Matrix4x4f*>(matrices);
    // The slot count repeats GetBlockSize's minimum of one; if the two differed, the weights could
    // run past the end of the block.
    if (blendShapeCount != 0)
        record->blendShapeWeights = reinterpret_cast<float*>(matrices + uint64_t(boneCount > 0 ? boneCount : 1) * sizeof(Matrix4x4f));
    if ((reinterpret_cast<uintptr_t>(record->boneMatrices) & 63) != 0)
        MORIX_LOG_CORE_ERROR("cachedPose should be 64-byte aligned");
    return record;
}

void SkinningRecord::Destroy()
{
    // The wait comes before the mesh reference is dropped, as the job may still be reading that
    // data.
    if (dependsOn.IsSet())
        SyncJobGroup(dependsOn);
    ReleaseMeshSharedData(sharedMeshData);
    sharedMeshData = nullptr;
}

void SkinningRecord::Release(SkinningRecord* record)
{
    if (record == nullptr)
        return;
    // The old value 1 marks the last holder; acquire-release ordering lets it see the other
    // holders' writes before it destroys the record.
    if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    record->Destroy();
    record->~SkinningRecord();
    MORIX_FREE(kMemTempJobAlloc, record);
}
} // namespace morix
