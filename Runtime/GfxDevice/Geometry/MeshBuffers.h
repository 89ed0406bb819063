#pragma once
// MeshBuffers: the reference-counted set of device buffers made from one mesh's geometry (an
// index buffer, one vertex buffer and stride per stream, and the vertex layout of the streams).
// Draw records keep a reference until their draw has run, so the owner may replace the set
// meanwhile: an owner that finds the count above 1 makes a fresh set (taking the handles by
// value) before it changes buffers, and the last reference frees the set. Destroying a set
// releases no device buffer: its owner calls ReleaseAll first.
//
// Threads: the count is atomic, any thread may drop a reference; buffers are made, updated and
// released only where a graphics device is current (CurrentGfxDevice).

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class VertexLayout;

class MeshBuffers
{
public:
    struct VertexStream
    {
        GfxBuffer* buffer = nullptr;
        int32_t stride = 0;
    };

    explicit MeshBuffers(MemoryLabel label) { Init(label); }
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    // Label stored, count 1, nothing made.
    void Init(MemoryLabel label);
    // The index buffer and the four vertex buffers that exist go back to the current device;
    // the layout pointer (not owned) is cleared.
    void ReleaseAll();
    void ReleaseIndexBuffer();
    void ReleaseVertexBuffer(int stream);
    // Updates the index buffer in place when its descriptor equals desc and its usage is 1 or 2
    // (the dynamic kinds), else replaces it by a new one made from desc and data.
    void UpdateOrCreateIndexBuffer(const GfxBufferDesc& desc, const void* data);
    // The descriptor sizes of the buffers that exist.
    uint64_t GetMemorySize() const;

    // The handles, strides and layout of source, by value.
    void CopyHandlesFrom(const MeshBuffers& source);

    MemoryLabel GetLabel() const { return m_Label; }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    GfxBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    void SetIndexBuffer(GfxBuffer* buffer) { m_IndexBuffer = buffer; }
    const VertexStream& GetVertexStream(int stream) const { return m_VertexStreams[stream]; }
    void SetVertexStream(int stream, GfxBuffer* buffer, int32_t stride) { m_VertexStreams[stream] = VertexStream{buffer, stride}; }
    VertexLayout* GetVertexLayout() const { return m_VertexLayout; }
    void SetVertexLayout(VertexLayout* layout) { m_VertexLayout = layout; }
    // True the first time only: a draw that cannot be bound is reported once per set.
    bool MarkTooManyStreamsReported() const { return !m_TooManyStreamsReported.exchange(true, std::memory_order_relaxed); }

private:
    friend MeshBuffers* CreateMeshBuffers(MemoryLabel label);
    friend void RetainMeshBuffers(MeshBuffers* buffers);
    friend void ReleaseMeshBuffers(MeshBuffers* buffers);

    MemoryLabel m_Label = kMemDefault;
    std::atomic<int32_t> m_ReferenceCount{1};
    GfxBuffer* m_IndexBuffer = nullptr;
    VertexStream m_VertexStreams[4];
    VertexLayout* m_VertexLayout = nullptr;
    mutable std::atomic<bool> m_TooManyStreamsReported{false};
};

// A fresh set under label (count 1), or null when memory ran out.
MeshBuffers* CreateMeshBuffers(MemoryLabel label);
void RetainMeshBuffers(MeshBuffers* buffers);
// Drops one reference; the last frees the set (no device buffer is released). Any thread.
void ReleaseMeshBuffers(MeshBuffers* buffers);
} // namespace morix
