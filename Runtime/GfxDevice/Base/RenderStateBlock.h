#pragma once
// RenderStateBlock: device states that a render loop lays over a pass's own when it applies
// the pass; the flag bits choose which: 1 blend, 2 raster, 4 depth, 8 stencil state and
// reference.
//
// Threads: a plain value.

#include <cstdint>

namespace morix
{
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

enum RenderStateBlockFlags : uint32_t
{
    kRenderStateBlockBlend = 1,
    kRenderStateBlockRaster = 2,
    kRenderStateBlockDepth = 4,
    kRenderStateBlockStencil = 8,
};

struct RenderStateBlock
{
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    int32_t stencilReference = 0;
    uint32_t flags = 0;
};
} // namespace morix
