#pragma once
// SkinningRecord: one frame's deformation work for one skinned renderer, handed from the main
// thread to the job workers or the device. One block holds the header, the cached pose (bone
// matrices, 64-byte aligned, at least one slot) and the blend-shape weights.
//
//     SkinningRecord* record = SkinningRecord::Create(boneCount, blendShapeCount);
//     if (record == nullptr) skip the renderer this frame;
//     ... fill the fields, hand it to a job (the job body releases it) ...
//     SkinningRecord::Release(record); // any holder, any thread
//
// Threads: created and filled on the main thread; the count is atomic and whichever thread
// drops the last reference waits for dependsOn, drops the mesh reference and frees the block.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Jobs/JobGroupHandle.h"

namespace morix
{
class Matrix4x4f;
struct BlendShapeData;
struct MeshSharedData;

struct SkinningRecord
{
    // The device's write path fills these four first: the mapped destinations and their sizes.
    void* writeTarget = nullptr;
    void* writeTarget2 = nullptr;
    uint32_t writeSize = 0;
    uint32_t writeSize2 = 0;
    int32_t bonesPerVertex = 0;
    // bonesPerVertex influences per vertex: int32 indices, BoneWeights2 or BoneWeights4.
    const void* boneInfluences = nullptr;
    int32_t boneCount = 0;
    const void* sourceVertices = nullptr;
    void* outputVertices = nullptr;
    int32_t sourceStride = 0;
    int32_t outputStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    uint8_t hasNormals = 0;
    uint8_t hasTangents = 0;
    int32_t vertexCount = 0;
    Matrix4x4f* boneMatrices = nullptr;
    float* blendShapeWeights = nullptr;
    int32_t blendShapeCount = 0;
    const BlendShapeData* blendShapeData = nullptr;
    JobGroupHandle dependsOn;
    uint8_t releaseAfterJob = 0;
    uint8_t skinOnGpu = 0;
    const void* gpuSkinSource = nullptr;
    // A counted reference, released with the record.
    MeshSharedData* sharedMeshData = nullptr;
    std::atomic<int32_t> refCount{0};

    // Bytes of the header rounded up to 64; the matrices start there.
    static size_t GetHeaderSize();
    // The whole block for these counts, in 64 bits; 0 when a count is negative.
    static uint64_t GetBlockSize(int32_t boneCount, int32_t blendShapeCount);

    // A zeroed header with refCount 1 and releaseAfterJob 1, or null (logged) when the counts
    // are negative or the block cannot be had. Main thread.
    static SkinningRecord* Create(int32_t boneCount, int32_t blendShapeCount);
    // Null does nothing; the last reference destroys and frees the record. Any thread.
    static void Release(SkinningRecord* record);
    void Release() { Release(this); }
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Waits for dependsOn and drops the mesh reference; the block itself is freed by Release.
    void Destroy();
};
} // namespace morix
