/*
 * Deforms the vertices of one record: it waits for the job the record depends on, then copies,
 * blends, skins, or blends and then skins. The job body wraps this, choosing the output beforehand
 * and possibly dropping a reference afterwards. When both blending and skinning are needed, the
 * blended copy takes the place of the record's source pointer for a while, so nothing else may use
 * the record meanwhile.
 */
#include "Runtime/GraphicsAssets/Skinning/SkinnedMeshDeformation.h"

#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"
#include "Runtime/GraphicsAssets/Skinning/SkinningKernels.h"

namespace morix
{
namespace
{
// Stream 0 copied out; when the strides differ each vertex takes the bytes both hold.
void CopySkinnedStream(const SkinningRecord& record, const void* source)
{
    if (record.outputStride == record.sourceStride)
    {
        std::memcpy(record.outputVertices, source, size_t(record.vertexCount) * size_t(record.sourceStride));
        return;
    }
    if (record.outputStride <= 0)
        return;
    // Going from a stride of 40 to 32, each vertex copies 32 bytes; going from 32 to 40, the last
    // 8 bytes of each output vertex are not written.
    const size_t bytes = size_t(record.outputStride < record.sourceStride ? record.outputStride : record.sourceStride);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(record.outputVertices);
    for (int32_t v = 0; v < record.vertexCount; ++v, from += record.sourceStride, to += record.outputStride)
        std::memcpy(to, from, bytes);
}

// The cloth matrix turns the copied vertices in place of skinning them.
void TurnClothVertices(const SkinningRecord& record)
{
    // Or-ing addresses and strides gathers their low bits, so one test against 3 finds any that is
    // not a multiple of 4; a stride of 30, for example, sets bit 1.
    const uintptr_t alignment = reinterpret_cast<uintptr_t>(record.sourceVertices) | reinterpret_cast<uintptr_t>(record.outputVertices) |
                                uintptr_t(record.sourceStride) | uintptr_t(record.outputStride);
    if (record.sourceStride < 12 || record.outputStride < 12 || (alignment & 3) != 0)
    {
        MORIX_LOG_ERROR("Skinning skipped the cloth matrix: vertex strides %d/%d do not hold aligned positions", record.sourceStride,
                        record.outputStride);
        return;
    }
    TransformPoints3x3(*record.boneMatrices, static_cast<const Vector3f*>(record.sourceVertices), size_t(record.sourceStride),
                       static_cast<Vector3f*>(record.outputVertices), size_t(record.outputStride), record.vertexCount);
}
} // namespace

void DeformSkinnedMesh(SkinningRecord& record)
{
    // The wait precedes every check and read, so the group has finished even when the record is
    // then skipped.
    if (record.dependsOn.IsSet())
        SyncJobGroup(record.dependsOn);
    if (record.outputVertices == nullptr || record.sourceVertices == nullptr || record.vertexCount <= 0 || record.sourceStride <= 0)
        return;
    const size_t bytes = size_t(record.vertexCount) * size_t(record.sourceStride);
    const bool blendShapes = record.blendShapeCount > 0 && record.blendShapeWeights != nullptr && record.blendShapeData != nullptr;
    if (record.boneCount <= 0 && !blendShapes)
    {
        // Copying first brings the bytes after the position into the output; the cloth turn then
        // rewrites only positions, reading them from the source again.
        CopySkinnedStream(record, record.sourceVertices);
        if (record.boneMatrices != nullptr)
            TurnClothVertices(record);
        return;
    }
    if (!blendShapes)
    {
        SkinVertices(record);
        return;
    }
    void* blended = MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bytes, 16);
    // Without scratch memory the output is left as it was.
    if (blended == nullptr)
        return;
    ApplyBlendShapes(record, blended);
    if (record.boneCount > 0)
    {
        const void* source = record.sourceVertices;
        // Skinning takes its source from the record, so the pointer is swapped for the call and
        // restored before the scratch block is freed; otherwise the record would keep a dangling
        // pointer.
        record.sourceVertices = blended;
        SkinVertices(record);
        record.sourceVertices = source;
    }
    else
        CopySkinnedStream(record, blended);
    MORIX_FREE(kMemTempAlloc, blended);
}

void DeformSkinnedMeshJob(void* data)
{
    SkinningRecord& record = *static_cast<SkinningRecord*>(data);
    if (record.writeTarget != nullptr)
        record.outputVertices = record.writeTarget;
    DeformSkinnedMesh(record);
    // Must stay last, since the record may no longer exist once its reference is dropped.
    if (record.releaseAfterJob)
        SkinningRecord::Release(&record);
}
} // namespace morix
