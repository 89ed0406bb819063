#pragma once
// The argument records of the device operations that take more than a few values: the
// programs a pass binds, a texture region copy, the read-back target of ReadbackImage, the compute resources of a dispatch,
// the two dynamic-batching calls and GPU skinning. The records hold what the caller passes and
// nothing the device works out; a device reads them during the call only.
//
// Pure data: any thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class VertexDeclaration;
class GpuProgramParameters;

// The programs a pass binds, one slot per shader stage (null: the stage is unused), with their
// parameter layouts and, for a threadable binding, each stage's prepared parameter values.
constexpr int kGpuProgramStageCount = 6;
struct GpuProgramBindings
{
    GpuProgram* programs[kGpuProgramStageCount] = {};
    const GpuProgramParameters* layouts[kGpuProgramStageCount] = {};
    const uint8_t* values[kGpuProgramStageCount] = {};
    uint32_t valueSizes[kGpuProgramStageCount] = {};
    // The stores the values were prepared from (null when unknown): a display list being
    // recorded notes which values came from the second and may change between replays.
    const ShaderPropertyBlock* localProperties = nullptr;
    const ShaderPropertyBlock* globalProperties = nullptr;
};

// CopyTextureRegion: a rectangle of one element and mip of the source into the destination.
struct GfxTextureCopyRegion
{
    uint32_t sourceTexture = 0;
    uint32_t sourceElement = 0;
    uint32_t sourceMip = 0;
    uint32_t sourceX = 0;
    uint32_t sourceY = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t destinationTexture = 0;
    uint32_t destinationElement = 0;
    uint32_t destinationMip = 0;
    uint32_t destinationX = 0;
    uint32_t destinationY = 0;
    uint32_t sourceDimension = 0;
    uint32_t destinationDimension = 0;
};
static_assert(sizeof(GfxTextureCopyRegion) == 56, "a region copy is fourteen 4-byte values");

// ReadbackImage's destination: RGBA bytes of width x height, rows of `rowBytes`.
struct GfxImageTarget
{
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t format = 0;
};

// The resources of a compute dispatch, as arrays the caller owns (the lists of its kernel,
// ComputeShaderKernel.h): per texture its id, dimension and bind point; per built-in sampler
// the sampler shifted left 16 bits with the bind point in the low bits; per input buffer its id,
// bind point and counter; per output its buffer id, texture id, texture dimension, bind point
// (bit 31 set for a texture) and counter. Counters are packed as PackComputeBufferCounter
// makes them. Ids of 0 bind nothing.
struct ComputeResources
{
    uint32_t textureCount = 0;
    const uint32_t* textureIds = nullptr;
    const uint32_t* textureDimensions = nullptr;
    const uint32_t* textureBindPoints = nullptr;
    uint32_t samplerCount = 0;
    const uint32_t* samplers = nullptr;
    uint32_t bufferCount = 0;
    const uint32_t* bufferIds = nullptr;
    const uint32_t* bufferBindPoints = nullptr;
    const uint64_t* bufferCounters = nullptr;
    uint32_t randomWriteCount = 0;
    const uint32_t* randomWriteBufferIds = nullptr;
    const uint32_t* randomWriteTextureIds = nullptr;
    const uint32_t* randomWriteDimensions = nullptr;
    const uint32_t* randomWriteBindPoints = nullptr;
    const uint64_t* randomWriteCounters = nullptr;
};

// BeginDynamicBatching: the channels read from the meshes and their strides, the layout of the
// batch's vertices (on a recording device the recorder's declaration record) and the limits.
struct DynamicBatchSetup
{
    uint32_t channelMask = 0;
    uint32_t sourceStride = 0;
    uint32_t destinationStride = 0;
    VertexDeclaration* declaration = nullptr;
    uint64_t maxVertices = 0;
    uint64_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
};
static_assert(sizeof(DynamicBatchSetup) == 48, "the batching setup travels as 48 bytes");

// Where a batched mesh's vertices come from: the bytes, their stride and each channel's offset.
struct DynamicBatchVertexSource
{
    const uint8_t* vertices = nullptr;
    uint32_t stride = 0;
    uint32_t channelMask = 0;
    uint8_t channelOffsets[16] = {};
    uint8_t channelFormats[16] = {};
    uint8_t channelDimensions[16] = {};
    uint8_t channelStreams[16] = {};
    uint32_t vertexCount = 0;
    uint32_t streamCount = 0;
    // The second vertex stream's bytes; null for a mesh with one stream.
    const uint8_t* secondStream = nullptr;
};
static_assert(sizeof(DynamicBatchVertexSource) == 96, "a batched mesh's vertex source");

// DynamicBatchMesh: one mesh transformed into the batch.
struct DynamicBatchMeshRecord
{
    Matrix4x4f matrix;
    DynamicBatchVertexSource source;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t channelFlags = 0;
    uint32_t extra = 0;
};

// SkinOnGpu: the skinning object with its bone count, the source, destination and bone
// buffers, the vertex count, bones per vertex, the channels skinned, whether this request ends
// a batch (the device then runs every request queued so far), and the skin buffer.
struct SkinOnGpuRecord
{
    GpuSkinningData* skinning = nullptr;
    uint32_t boneCount = 0;
    GfxBuffer* sourceBuffer = nullptr;
    GfxBuffer* destinationBuffer = nullptr;
    GfxBuffer* boneBuffer = nullptr;
    uint32_t vertexCount = 0;
    uint32_t bonesPerVertex = 0;
    uint32_t channelMask = 0;
    bool flush = false;
    // The per-vertex bone weights and indices (transform-feedback skinning reads them as its skin
    // stream, the compute path as a buffer).
    GfxBuffer* skinBuffer = nullptr;
};

// The bone matrices of one skinned renderer for a frame: the job that computes them, the
// matrices (64 bytes each) and how the holder gives the record back.
struct SkinBonePoses
{
    JobGroupHandle fence;
    const Matrix4x4f* matrices = nullptr;
    uint32_t boneCount = 0;
    void (*release)(const SkinBonePoses* poses) = nullptr;
};
} // namespace morix
