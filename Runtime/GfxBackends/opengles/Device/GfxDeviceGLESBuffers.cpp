// The OpenGL device's buffer operations over pooled GL buffers, and its constant buffers.

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/VertexDeclarationGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"

namespace morix
{
namespace
{
// Creates, fills, maps and deletes the device's buffers, each one a BufferGLES record whose GL
// storage comes from the shared BufferManagerGLES pool and may be null. A write either uploads at
// once or runs as a pair: BeginBufferWrite hands out a mapped range or a place in the record's
// staging copy, and EndBufferWrite flushes or uploads it, steered by the mapped and writeOffset
// fields that the first call left. Constant buffers take a separate path, addressed by id through
// m_ConstantBuffers. ReleaseProgramsAndBuffers destroys the pool as its last step.
constexpr GLbitfield kMapDynamicWrite = 0x3A; // write, invalidate buffer, flush explicit, unsynchronised
// No invalidate bit, unlike the dynamic flags: a streamed write may append behind data that
// earlier draws still read, and invalidating the buffer would discard that data.
constexpr GLbitfield kMapStreamWrite = 0x32;  // write, flush explicit, unsynchronised

// The tests are exclusive: a target with both bits counts as vertex data, and one with neither bit
// is not counted.
void CountBufferUpload(GfxDeviceStats& stats, const GfxBuffer& buffer, uint64_t bytes)
{
    // Vertex and index uploads are the device's two further counters.
    if ((uint32_t(buffer.desc.target) & kBufferTargetVertex) != 0)
        stats.furtherCounters[0] += int64_t(bytes);
    else if ((uint32_t(buffer.desc.target) & kBufferTargetIndex) != 0)
        stats.furtherCounters[1] += int64_t(bytes);
}
} // namespace

// The record is returned even when the pool gave it no GL buffer, so users of the record have to
// test its buffer field first.
GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData)
{
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    BufferGLES* buffer = MORIX_NEW(BufferGLES, kMemGfxDevice);
    buffer->desc = desc;
    const bool compute = (m_Api.GetCapabilities().shaderCaps & kShaderRequireCompute) != 0;
    const uint32_t target = uint32_t(desc.target);
    buffer->usage = ChooseBufferUsageGLES(target, static_cast<BufferModeGLES>(desc.usage), compute);
    // False just for a compute-kind target on a context without compute shaders; such a buffer
    // gets no counter either.
    buffer->hasStorage = compute || (target & kBufferTargetComputeKinds) == 0;
    buffer->EnsureBuffer(pool, desc.size);
    if ((target & kBufferTargetCounterKinds) != 0 && buffer->hasStorage)
        buffer->EnsureCounter(pool);
    if (initialData != nullptr && buffer->buffer != nullptr)
    {
        buffer->buffer->Upload(0, desc.size, initialData);
        CountBufferUpload(GetFrameStats(), *buffer, desc.size);
    }
    m_Compute.OnBufferCreated(*buffer);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* gfxBuffer, const void* data, size_t size)
{
    if (gfxBuffer == nullptr)
        return;
    BufferGLES& buffer = *static_cast<BufferGLES*>(gfxBuffer);
    // The update covers the buffer; a longer one is cut to it.
    const uint64_t bytes = size < buffer.desc.size ? size : buffer.desc.size;
    // Asks for the full size, not the cut one, so that a short update still leaves storage for the
    // whole buffer.
    buffer.EnsureBuffer(BufferManagerGLES::Instance(), buffer.desc.size);
    if (buffer.buffer == nullptr)
        return;
    buffer.buffer->Upload(0, bytes, data);
    CountBufferUpload(GetFrameStats(), buffer, bytes);
}

// The range test subtracts instead of adding, so a huge size cannot wrap around: with 1000 bytes
// in all and offset 200, a size above 800 is refused.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* gfxBuffer, size_t offset, size_t size)
{
    if (gfxBuffer == nullptr)
        return nullptr;
    BufferGLES& buffer = *static_cast<BufferGLES*>(gfxBuffer);
    const uint64_t total = buffer.desc.size;
    // A range past the buffer's end maps nothing.
    if (offset > total || (size != 0 && size > total - offset))
        return nullptr;
    // Size 0 means the rest of the buffer: offset 200 of 1000 bytes gives a length of 800.
    const uint64_t length = size == 0 ? total - offset : size;
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    buffer.mapped = m_Api.GetGLCapabilities().hasMapBufferRange;
    if (buffer.mapped)
    {
        void* pointer = nullptr;
        if (buffer.desc.usage == kBufferModeDynamic)
        {
            // The dynamic flags discard the old contents, so the storage only has to reach the end
            // of this write.
            buffer.EnsureBuffer(pool, offset + length);
            if (buffer.buffer != nullptr)
                pointer = buffer.buffer->Map(offset, length, kMapDynamicWrite);
        }
        else if (buffer.desc.usage == kBufferModeStreamed)
        {
            // Appending behind data the GPU may still read keeps the buffer; a write from the
            // start may take another one.
            if (offset == 0)
                buffer.EnsureBuffer(pool, total);
            else if (buffer.buffer == nullptr || buffer.buffer->GetSize() < offset + length)
                return nullptr;
            if (buffer.buffer != nullptr)
                pointer = buffer.buffer->Map(offset, length, kMapStreamWrite);
        }
        // Usages other than dynamic and streamed are not mapped above, so they arrive here with
        // null as well.
        if (pointer == nullptr)
        {
            buffer.mapped = false;
            return nullptr;
        }
        buffer.writeOffset = offset;
        return pointer;
    }
    // The staging copy spans the whole buffer, which lets a buffer offset index it directly.
    if (buffer.staging.size() != total)
        buffer.staging.resize_initialized(size_t(total), uint8_t(0), true);
    buffer.writeOffset = offset;
    return buffer.staging.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* gfxBuffer, size_t bytesWritten)
{
    if (gfxBuffer == nullptr)
        return;
    BufferGLES& buffer = *static_cast<BufferGLES*>(gfxBuffer);
    if (buffer.mapped)
    {
        if (buffer.buffer != nullptr)
        {
            // The position counts from the start of the mapped range, not of the buffer. The map
            // flags ask for explicit flushing, so bytes left out of this call are not guaranteed
            // to reach the GPU.
            buffer.buffer->FlushMapped(0, bytesWritten);
            buffer.buffer->Unmap();
        }
        buffer.mapped = false;
    }
    else
    {
        const uint64_t offset = buffer.writeOffset;
        if (offset > buffer.staging.size())
            return;
        // Cuts the count to what the staging copy holds: 900 bytes reported at offset 200 of 1000
        // upload as 800.
        const uint64_t bytes = bytesWritten < buffer.staging.size() - offset ? bytesWritten : buffer.staging.size() - offset;
        buffer.EnsureBuffer(BufferManagerGLES::Instance(), offset + bytes);
        if (buffer.buffer != nullptr)
            buffer.buffer->Upload(offset, bytes, buffer.staging.data() + offset);
        // Static buffers give their staging memory back after the upload, and the next write
        // allocates it again; other usages keep theirs between writes.
        if (buffer.desc.usage == kBufferModeStatic)
        {
            buffer.staging.clear();
            buffer.staging.shrink_to_fit();
        }
    }
    CountBufferUpload(GetFrameStats(), buffer, bytesWritten);
}

DynamicGeometryBuffer* GfxDeviceGLES::CreateDynamicGeometryBuffer()
{
    // With range mapping the chunks of a frame share buffers (1 MiB of vertices, 64 KiB of
    // indices to start with); without it every chunk uploads a buffer of its own.
    if (m_Api.GetGLCapabilities().hasMapBufferRange)
        return MORIX_NEW(DeviceDynamicGeometryBuffer, GetMemoryLabel(), this, kDynamicGeometryBufferShared, 1048576u, 65536u);
    return MORIX_NEW(DeviceDynamicGeometryBuffer, GetMemoryLabel(), this, kDynamicGeometryBufferPerChunk, 0u, 0u);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    UnregisterBuffer(gfxBuffer);
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    // Told while the record and its GL buffers still exist; both are gone after the next two
    // calls.
    m_Compute.OnBufferDestroyed(*buffer);
    buffer->ReleaseBuffers(BufferManagerGLES::Instance());
    MORIX_DELETE(buffer, kMemGfxDevice);
}

// The result is the GL buffer name widened to an integer, not an address; 0 means there is no GL
// buffer.
intptr_t GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr || static_cast<BufferGLES*>(gfxBuffer)->buffer == nullptr)
        return 0;
    return intptr_t(static_cast<BufferGLES*>(gfxBuffer)->buffer->GetName());
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* gfxBuffer, const char* name)
{
    if (gfxBuffer == nullptr || name == nullptr || static_cast<BufferGLES*>(gfxBuffer)->buffer == nullptr)
        return;
    m_Api.SetObjectLabel(kGLObjectBuffer, static_cast<BufferGLES*>(gfxBuffer)->buffer->GetName(), name);
}

void GfxDeviceGLES::ReleaseProgramsAndBuffers()
{
    m_ActiveProgram = nullptr;
    m_ActiveParameters = nullptr;
    m_ConstantBuffers.ReleaseAll();
    if (m_Declarations != nullptr)
        MORIX_DELETE(m_Declarations, kMemGfxDevice);
    // Back to null so that GetVertexDeclaration builds a new cache if the device is used again.
    m_Declarations = nullptr;
    BufferManagerGLES::DestroyInstance();
}

void GfxDeviceGLES::UpdateConstantBuffer(uint64_t bufferId, const void* data, size_t size)
{
    m_ConstantBuffers.SetData(bufferId, data, size);
}

void GfxDeviceGLES::SetConstantBuffers(size_t count, const uint64_t* bufferIds, const uint64_t* previousIds, uint32_t instancingArraySize)
{
    SetConstantBufferBindings(previousIds, bufferIds, count, static_cast<int>(instancingArraySize));
}

void GfxDeviceGLES::SetConstantBufferBindings(const uint64_t* previousIds, const uint64_t* newIds, size_t count, int instancingArraySize)
{
    // A null id array moves no binding, yet the instancing size below is still stored.
    for (size_t i = 0; previousIds != nullptr && newIds != nullptr && i < count; ++i)
    {
        if (previousIds[i] == newIds[i])
            continue;
        // Called without data for the index it returns, which is where the previous buffer's
        // binding moves.
        const int to = m_ConstantBuffers.SetData(newIds[i], nullptr, 0);
        m_ConstantBuffers.MoveBinding(m_ConstantBuffers.Find(previousIds[i]), to);
    }
    // ApplyProgramStateForDraw picks the program variant with this value, and DrawInputsUnchanged
    // compares it, so a new size ends the reuse of the last draw's state.
    m_InstancingArraySize = instancingArraySize;
}
} // namespace morix
