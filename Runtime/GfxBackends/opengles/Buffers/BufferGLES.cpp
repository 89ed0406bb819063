/*
 * Chooses the pooled usage of a buffer and keeps its main and counter buffers fit for writing.
 * Both are borrowed from the pool: one that is too small or still in use goes back, and another
 * takes its place, so the old contents do not carry over.
 */
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"

#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"

namespace morix
{
int ChooseBufferUsageGLES(uint32_t targetBits, BufferModeGLES mode, bool computeSupported)
{
    // Compute bits win over index and vertex bits. Target bits 0x12 give the compute usage where
    // compute is supported, and otherwise an index usage picked by the mode.
    if (computeSupported && (targetBits & kBufferTargetComputeKinds) != 0)
        return kDataBufferCompute;
    if ((targetBits & kBufferTargetIndex) != 0)
    {
        switch (mode)
        {
        case kBufferModeStatic: return kDataBufferStaticIndex;
        case kBufferModeStreamed: return kDataBufferStreamIndex;
        default: return kDataBufferDynamicIndex;
        }
    }
    if ((targetBits & kBufferTargetVertex) != 0)
    {
        switch (mode)
        {
        case kBufferModeStatic: return kDataBufferStaticVertex;
        case kBufferModeStreamed: return kDataBufferStreamVertex;
        case kBufferModeGPUWritten: return kDataBufferGPUWrittenVertex;
        default: return kDataBufferDynamicVertex;
        }
    }
    return kDataBufferStaticVertex;
}

void BufferGLES::EnsureBuffer(BufferManagerGLES& pool, uint64_t size)
{
    if (!hasStorage)
        return;
    if (buffer != nullptr && (buffer->GetSize() < size || buffer->IsInUse()))
    {
        pool.Release(buffer);
        buffer = nullptr;
    }
    // Buffers with a compute kind bit are asked for zero-filled, whether the pool reuses one or
    // makes it.
    if (buffer == nullptr)
        buffer = pool.Acquire(size, usage, (uint32_t(desc.target) & kBufferTargetComputeKinds) != 0);
    if (buffer != nullptr && usage == kDataBufferGPUWrittenVertex)
        buffer->EnsureStorage(size);
}

void BufferGLES::EnsureCounter(BufferManagerGLES& pool)
{
    if (counter != nullptr && (counter->GetSize() < 4 || counter->IsInUse()))
    {
        pool.Release(counter);
        counter = nullptr;
    }
    if (counter == nullptr)
        counter = pool.Acquire(4, kDataBufferCompute, false);
}

void BufferGLES::ReleaseBuffers(BufferManagerGLES& pool)
{
    // Release accepts null, so neither pointer needs a check; clearing them afterwards keeps a
    // buffer from being released twice.
    pool.Release(buffer);
    pool.Release(counter);
    buffer = nullptr;
    counter = nullptr;
}
} // namespace morix
