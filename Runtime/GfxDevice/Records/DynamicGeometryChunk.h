#pragma once
// DynamicGeometryChunkHandle: a caller's hold on one chunk of a device's dynamic geometry
// buffer (Geometry/DynamicGeometryBuffer.h), which the device's own batches and blits keep too.

#include <cstdint>

namespace morix
{
// The caller's handle of one chunk. A fresh handle is {null, null, -1, 0}; callers that reset a
// handle keep the side bit of frameAndSide.
struct DynamicGeometryChunkHandle
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    int32_t chunkIndex = -1;
    // Low 31 bits the frame stamp; the top bit marks the render-thread side.
    uint32_t frameAndSide = 0;
};
static_assert(sizeof(DynamicGeometryChunkHandle) == 24, "a chunk handle is 24 bytes");

constexpr uint32_t kDynamicChunkRenderThreadSideBit = 0x80000000u;
constexpr uint32_t kDynamicChunkFrameMask = 0x7FFFFFFFu;
} // namespace morix
