#pragma once
// PipelineKey: everything a Vulkan graphics pipeline depends on, hashed and compared as raw
// bytes by a program's pipeline map. Clear it before filling it. The key has no implicit
// padding (the gaps are fields of their own, zero), so a copy carries every byte that a
// comparison reads.
//
// Threads: a plain record; any thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Targets/RenderPassKey.h"

namespace morix
{
class VertexDeclaration;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct PipelineProgram;

constexpr int kPipelineMaxStreams = 4;

// Bits of PipelineKey::flags. The front face is clockwise when the three inversion bits hold an
// even number of ones.
enum PipelineKeyFlags : uint8_t
{
    kPipelineSubpassMask = 0x0F,
    kPipelineInvertCulling = 0x10,
    kPipelineSecondCullingInversion = 0x20,
    kPipelineInvertProjection = 0x40,
    kPipelineWireframe = 0x80,
    kPipelineFrontFaceBits = kPipelineInvertCulling | kPipelineSecondCullingInversion | kPipelineInvertProjection,
};

// The cull override: the raster state's cull mode unless it is 0, 1 or 2.
enum PipelineCullOverride : int8_t
{
    kPipelineCullFromState = -1,
    kPipelineCullOff = 0,
    kPipelineCullFront = 1,
    kPipelineCullBack = 2,
};

struct PipelineKey
{
    const PipelineProgram* program;
    int32_t streamCount;
    uint16_t strides[kPipelineMaxStreams];
    uint32_t padding0;
    const VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    RenderPassKey renderPassKey;
    uint16_t padding1;
    float depthBias;
    float slopeDepthBias;
    uint32_t padding2;
    uint64_t variantMask;
    int8_t cullOverride;
    int8_t topology;
    uint8_t flags;
    uint8_t reserved;
    uint32_t padding3;

    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint32_t GetSubpass() const { return flags & kPipelineSubpassMask; }
    bool operator==(const PipelineKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(offsetof(PipelineKey, vertexDeclaration) == 24 && offsetof(PipelineKey, renderPassKey) == 64 &&
                  offsetof(PipelineKey, depthBias) == 452 && offsetof(PipelineKey, variantMask) == 464 &&
                  offsetof(PipelineKey, padding3) == 476 && sizeof(PipelineKey) == 480,
              "the key's fields leave no implicit padding");
} // namespace morix
