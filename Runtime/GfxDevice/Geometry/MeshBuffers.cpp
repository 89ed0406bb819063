/*
 * Owns the life of a mesh's device buffer set: the set is allocated holding one reference, filled,
 * shared by counting and freed by the last release. Device buffers live apart from that count,
 * because they go back through the release methods on a thread with a current device, while
 * ReleaseMeshBuffers frees the set's own memory. After CopyHandlesFrom two sets name the same
 * buffers, so just one of them may release them.
 */
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
namespace
{
void DeleteMeshBufferOnCurrentDevice(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->DeleteBuffer(buffer);
}

bool SameMeshBufferDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    // Equal size is not enough for an update in place: a different target, usage, stride or flags
    // also calls for a new buffer.
    return a.size == b.size && a.target == b.target && a.usage == b.usage && a.stride == b.stride && a.flags == b.flags &&
           a.reserved == b.reserved;
}
} // namespace

void MeshBuffers::Init(MemoryLabel label)
{
    m_Label = label;
    // Relaxed is enough while no other thread knows the set. Calling Init on a shared set would
    // wipe out the other holders' references.
    m_ReferenceCount.store(1, std::memory_order_relaxed);
    m_IndexBuffer = nullptr;
    for (VertexStream& stream : m_VertexStreams)
        stream = VertexStream();
    m_VertexLayout = nullptr;
}

void MeshBuffers::ReleaseAll()
{
    ReleaseIndexBuffer();
    for (int stream = 0; stream < 4; ++stream)
        ReleaseVertexBuffer(stream);
    m_VertexLayout = nullptr;
}

void MeshBuffers::ReleaseIndexBuffer()
{
    DeleteMeshBufferOnCurrentDevice(m_IndexBuffer);
    m_IndexBuffer = nullptr;
}

void MeshBuffers::ReleaseVertexBuffer(int stream)
{
    if (stream < 0 || stream >= 4)
        return;
    DeleteMeshBufferOnCurrentDevice(m_VertexStreams[stream].buffer);
    // Buffer and stride are cleared together. MeshDrawSource::FillStreams stops at the first slot
    // without a buffer, so emptying slot 1 also hides slots 2 and 3 from draws.
    m_VertexStreams[stream] = VertexStream();
}

void MeshBuffers::UpdateOrCreateIndexBuffer(const GfxBufferDesc& desc, const void* data)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    if (m_IndexBuffer != nullptr && SameMeshBufferDesc(m_IndexBuffer->desc, desc) && (desc.usage == 1 || desc.usage == 2))
    {
        device->UpdateBuffer(m_IndexBuffer, data, static_cast<size_t>(desc.size));
        return;
    }
    // The old buffer goes before desc is read again, so desc must not refer to that buffer's own
    // descriptor.
    ReleaseIndexBuffer();
    m_IndexBuffer = device->CreateBuffer(desc, data);
}

uint64_t MeshBuffers::GetMemorySize() const
{
    uint64_t size = m_IndexBuffer != nullptr ? m_IndexBuffer->desc.size : 0;
    for (const VertexStream& stream : m_VertexStreams)
        size += stream.buffer != nullptr ? stream.buffer->desc.size : 0;
    return size;
}

void MeshBuffers::CopyHandlesFrom(const MeshBuffers& source)
{
    // Overwrites the handles without releasing them, so whatever this set held must be released
    // first. Label and reference count stay its own.
    m_IndexBuffer = source.m_IndexBuffer;
    for (int stream = 0; stream < 4; ++stream)
        m_VertexStreams[stream] = source.m_VertexStreams[stream];
    m_VertexLayout = source.m_VertexLayout;
}

MeshBuffers* CreateMeshBuffers(MemoryLabel label)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(MeshBuffers), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) MeshBuffers(label);
}

void RetainMeshBuffers(MeshBuffers* buffers)
{
    if (buffers != nullptr)
        buffers->m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseMeshBuffers(MeshBuffers* buffers)
{
    // fetch_sub returns the count before the drop: 2 means another holder remains, 1 means this
    // was the last. Acquire-release makes the other holders' earlier writes visible before the set
    // is destroyed.
    if (buffers == nullptr || buffers->m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The label lives inside the set, so it is copied out before the destructor runs.
    const MemoryLabel label = buffers->m_Label;
    buffers->~MeshBuffers();
    MORIX_FREE(label, buffers);
}
} // namespace morix
