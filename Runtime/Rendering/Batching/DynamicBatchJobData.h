#pragma once
// The job data of one group of a dynamic batch: one block (header, the chunks' geometry records,
// the chunks) allocated whole under "TempJobAlloc". The group's set-up fills it and hands it to
// the device's dynamic geometry jobs, which point each record into the group's reservation and
// run CombineDynamicBatchChunk once per chunk, then FreeDynamicBatchJobData once.
//
// Threads: filled on the drawing thread; from scheduling on, read by the combine jobs (each job
// writes only its record's vertex and index regions) and freed by the last step of the job.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
inline constexpr uint32_t kDynamicBatchChunkNodes = 64;
inline constexpr uint32_t kDynamicBatchGroupChunks = 88;
// A node joins an open chunk only while the group's indices stay at or below this.
inline constexpr uint32_t kDynamicBatchGroupIndexLimit = 31999;
// Rebased 16-bit indices must not wrap: a group's vertices stay at or below this.
inline constexpr uint32_t kDynamicBatchGroupVertexLimit = 65535;

// Fill flags of a node, as the vertex kernel takes them.
enum DynamicBatchFillFlags : uint32_t
{
    kDynamicBatchFillNormal = 0x1,
    kDynamicBatchFillColor = 0x2,
    kDynamicBatchFillTexCoord0 = 0x4,
    kDynamicBatchFillTangent = 0x8,
    kDynamicBatchInverseTransposeNormals = 0x10,
};
MORIX_ENUM_FLAGS(DynamicBatchFillFlags);

// A copy of one mesh's vertex description (the chunk reads the mesh's bytes through it).
struct BatchMeshVertexDescription
{
    ChannelLayout channels;
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;
};

struct DynamicBatchChunk
{
    uint32_t fillFlags[kDynamicBatchChunkNodes];
    Matrix4x4f matrices[kDynamicBatchChunkNodes];
    BatchMeshVertexDescription sources[kDynamicBatchChunkNodes];
    const uint16_t* indices[kDynamicBatchChunkNodes];
    uint32_t indexCounts[kDynamicBatchChunkNodes];
    uint32_t firstVertices[kDynamicBatchChunkNodes];
    uint32_t vertexCounts[kDynamicBatchChunkNodes];
    int32_t topology;
    uint32_t baseVertex;
    uint32_t channelMask;
    uint32_t nodeCount;
    uint32_t vertexStride;
};

// Where the vertex kernel puts each channel of a batch vertex and where the batch's packed
// layout wants it; the two differ only when the missing channels include one the kernel does not
// write, or a default texcoord0 lands after a copied run.
struct DynamicBatchPacking
{
    ChannelLayout packed;
    uint32_t packedStride = 0;
    // Kernel byte offset per channel; -1 when the kernel writes nothing for it.
    int16_t kernelOffsets[kShaderChannelCount];
    uint32_t kernelStride = 0;
    bool direct = true;
};

struct DynamicBatchJobData : DynamicGeometryJobData
{
    DynamicBatchChunk* chunks = nullptr;
    uint32_t capacity = 0;
    DynamicBatchPacking packing;
};

// The packing of a batch: packed layout of the batch and missing masks, the kernel's own order
// for the fill flags of the missing mask.
DynamicBatchPacking MakeDynamicBatchPacking(uint32_t batchChannelMask, const ChannelFormats& formats, uint32_t missingChannelMask);

// One block for the given chunk capacity ("TempJobAlloc"), header filled, or null.
DynamicBatchJobData* AllocateDynamicBatchJobData(uint32_t chunkCapacity);
// The job function: writes chunk index's vertices and indices where its record points; nothing
// when a write pointer is null or the chunk is empty.
void CombineDynamicBatchChunk(void* jobData, uint32_t chunkIndex);
// The job's last step: frees the block.
void FreeDynamicBatchJobData(void* jobData);
} // namespace morix
