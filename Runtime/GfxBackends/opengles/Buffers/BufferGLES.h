#pragma once
// BufferGLES: the OpenGL device's GfxBuffer. It holds a pooled DataBufferGLES (and a 4-byte
// counter buffer for buffers with a hidden counter); a write that needs more room, or finds
// the GPU still reading, swaps in another pooled buffer instead of waiting. Writes go through
// a GL mapping where ranges can be mapped, else through a CPU staging copy.
//
// Threads: the thread that drives the OpenGL device.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class BufferManagerGLES;
class DataBufferGLES;
struct ComputeBufferRecordGLES;

enum BufferTargetBitsGLES : uint32_t
{
    kBufferTargetVertex = 1u << 0,
    kBufferTargetIndex = 1u << 1,
    kBufferTargetComputeKinds = 0x7Cu,
    kBufferTargetCounterKinds = (1u << 4) | (1u << 5),
};
enum BufferModeGLES : int32_t
{
    kBufferModeStatic = 0,
    kBufferModeDynamic = 1,
    kBufferModeStreamed = 2,
    kBufferModeGPUWritten = 3,
};

// The pooled usage kind of a buffer description.
int ChooseBufferUsageGLES(uint32_t targetBits, BufferModeGLES mode, bool computeSupported);

struct BufferGLES : GfxBuffer
{
    DataBufferGLES* buffer = nullptr;
    DataBufferGLES* counter = nullptr;
    int32_t usage = 0;
    dynamic_array<uint8_t> staging{kMemGfxDevice};
    bool mapped = false;
    uint64_t writeOffset = 0;
    // Buffers with compute bits on a device without compute make no storage.
    bool hasStorage = true;
    // Buffers with a compute kind bit only (ComputeGLES).
    ComputeBufferRecordGLES* compute = nullptr;

    // A main buffer of at least size bytes that the GPU does not read.
    void EnsureBuffer(BufferManagerGLES& pool, uint64_t size);
    void EnsureCounter(BufferManagerGLES& pool);
    void ReleaseBuffers(BufferManagerGLES& pool);
};
} // namespace morix
