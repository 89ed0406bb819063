#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// Forwarding of the operations that carry client buffers, vertex declarations, skinning data
// and compute handles, geometry jobs and the client's dynamic geometry buffer.

#include "Runtime/Foundation/Containers/VersionedIndexPool.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/GfxDeviceCallRecords.h"

namespace morix
{
namespace
{
constexpr int kMaxClientDrawStreams = 32;

ClientBuffer* AsClientBuffer(GfxBuffer* buffer) { return static_cast<ClientBuffer*>(buffer); }

VertexDeclaration* ResolveClientDeclaration(GfxDevice* backend, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    ClientVertexDeclaration* client = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    if (client->backend == nullptr && backend != nullptr)
        client->backend = backend->GetVertexDeclaration(client->key);
    return client->backend;
}

bool RefusesConstantBufferCount(int count, const char* operation)
{
    if (count <= GfxDeviceClient::kMaxForwardedConstantBuffers)
        return false;
    MORIX_LOG_ERROR("%s: %d compute constant buffers, at most %d can be forwarded", operation, count,
                    GfxDeviceClient::kMaxForwardedConstantBuffers);
    return true;
}

// Chunks of a forwarding client come from the back end's own buffer; a draw names the
// client's declaration, which reaches the back end as its own. Without a back end no chunk is
// granted.
class ForwardingDynamicGeometryBuffer final : public DynamicGeometryBuffer
{
public:
    ForwardingDynamicGeometryBuffer(GfxDevice* client, GfxDevice* backend) : DynamicGeometryBuffer(client, 1, 0u, 0u), m_Backend(backend) {}

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& outChunk) override
    {
        if (DynamicGeometryBuffer* buffer = Backend())
            return buffer->GetChunk(vertexStride, maxVertices, indexSize, maxIndices, topology, outChunk);
        outChunk.vertexData = nullptr;
        outChunk.indexData = nullptr;
        return false;
    }
    void ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->ReleaseChunk(chunk, verticesWritten, indicesWritten);
    }
    void DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                   VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount) override
    {
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->DrawChunk(chunk, channelMask, layoutChannelMask, ResolveClientDeclaration(m_Backend, declaration), ranges, rangeCount);
    }
    void AdvanceFrame(uint32_t frame) override
    {
        DynamicGeometryBuffer::AdvanceFrame(frame);
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->AdvanceFrame(frame);
    }
    DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create) override
    {
        DynamicGeometryBuffer* buffer = Backend();
        return buffer != nullptr ? buffer->GetChunkInfo(chunk, create) : nullptr;
    }
    // The chunk protocol above runs in the back end's buffer; these are reached only through it.
    void* AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override
    {
        DynamicGeometryBuffer* buffer = Backend();
        return buffer != nullptr ? buffer->AcquireVertexSpace(byteCount, chunk) : nullptr;
    }
    void* AcquireIndexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override
    {
        DynamicGeometryBuffer* buffer = Backend();
        return buffer != nullptr ? buffer->AcquireIndexSpace(byteCount, chunk) : nullptr;
    }
    void DrawChunkBuffers(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                          VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t vertexStride,
                          uint32_t indexSize) override
    {
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->DrawChunkBuffers(chunk, channelMask, layoutChannelMask, ResolveClientDeclaration(m_Backend, declaration), ranges,
                                     rangeCount, vertexStride, indexSize);
    }
    void CommitChunk(const DynamicGeometryChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override
    {
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->CommitChunk(chunk, vertexCount, indexCount);
    }

private:
    DynamicGeometryBuffer* Backend() const { return m_Backend != nullptr ? m_Backend->GetDynamicGeometryBuffer() : nullptr; }

    GfxDevice* m_Backend;
};
} // namespace

GfxBuffer* ResolveClientGeometryJobBuffer(GfxBuffer* record) { return record != nullptr ? AsClientBuffer(record)->backend : nullptr; }

DynamicGeometryBuffer* CreateForwardingDynamicGeometryBuffer(GfxDevice* client, GfxDevice* backend)
{
    return MORIX_NEW(ForwardingDynamicGeometryBuffer, client->GetMemoryLabel(), client, backend);
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer() { return CreateForwardingDynamicGeometryBuffer(this, m_RealDevice); }

// ---- Buffers.

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData)
{
    ClientBuffer* buffer = MORIX_NEW(ClientBuffer, kMemGfxThread);
    buffer->desc = desc;
    RegisterBuffer(buffer);
    buffer->backend = Forward(&GfxDevice::CreateBuffer, desc, initialData);
    return buffer;
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return Forward(&GfxDevice::BeginBufferWrite, buffer, offset, size);
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->linked)
        UnregisterBuffer(buffer);
    Forward(&GfxDevice::DeleteBuffer, buffer);
    MORIX_DELETE(AsClientBuffer(buffer), kMemGfxThread);
}

void GfxDeviceClient::AllocateConstantBufferData(void** outputs, const size_t* sizes, size_t count)
{
    if (m_RecordCommands)
    {
        for (size_t i = 0; i < count; ++i)
            outputs[i] = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizes[i], 16);
        return;
    }
    Forward(&GfxDevice::AllocateConstantBufferData, outputs, sizes, count);
}

// ---- Draws: every stream's buffer and the declaration reach the back end as its own.

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    if (m_RealDevice == nullptr)
        return;
    if (vertexBufferCount < 0 || vertexBufferCount > kMaxClientDrawStreams)
    {
        MORIX_LOG_ERROR("DrawBuffers: %d vertex streams, at most %d", vertexBufferCount, kMaxClientDrawStreams);
        return;
    }
    GfxBuffer* streams[kMaxClientDrawStreams];
    for (int i = 0; i < vertexBufferCount; ++i)
        streams[i] = BackendBuffer(vertexBuffers[i]);
    m_RealDevice->DrawBuffers(BackendBuffer(indexBuffer), vertexBuffers != nullptr ? streams : nullptr, strides, vertexBufferCount, ranges,
                              rangeCount, BackendDeclaration(declaration), instanceCount);
}

void GfxDeviceClient::DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                              const int* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                              VertexDeclaration* declaration, int instanceCount)
{
    if (m_RealDevice == nullptr)
        return;
    if (vertexBufferCount < 0 || vertexBufferCount > kMaxClientDrawStreams)
    {
        MORIX_LOG_ERROR("DrawBuffersWithTopology: %d vertex streams, at most %d", vertexBufferCount, kMaxClientDrawStreams);
        return;
    }
    GfxBuffer* streams[kMaxClientDrawStreams];
    for (int i = 0; i < vertexBufferCount; ++i)
        streams[i] = BackendBuffer(vertexBuffers[i]);
    m_RealDevice->DrawBuffersWithTopology(topology, BackendBuffer(indexBuffer), vertexBuffers != nullptr ? streams : nullptr, strides,
                                          vertexBufferCount, ranges, rangeCount, BackendDeclaration(declaration), instanceCount);
}

// ---- Geometry jobs run on the back end's runner; the fences are the client's.

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count)
{
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().ScheduleGeometryJobs(*m_RealDevice, function, jobs, count, true);
}

void GfxDeviceClient::ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                                  DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                                  GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk)
{
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().ScheduleDynamicGeometryJobs(*m_RealDevice, fill, combine, finish, jobData, count, topology,
                                                                        outChunk);
}

void GfxDeviceClient::EndGeometryJob(uint32_t fence)
{
    if (fence == 0 || !IsGeometryJobFenceValid(fence))
        return;
    GfxDevice::EndGeometryJob(fence);
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().EndGeometryJob(*m_RealDevice, fence & VersionedIndexPool::kIndexMask);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    GfxDevice::EndAllGeometryJobs();
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().EndAllGeometryJobs(*m_RealDevice);
}

// ---- Records that name client objects reach the back end as copies naming its own.

void GfxDeviceClient::BeginDynamicBatching(const DynamicBatchSetup& setup)
{
    if (m_RealDevice == nullptr)
        return;
    DynamicBatchSetup translated = setup;
    translated.declaration = BackendDeclaration(setup.declaration);
    m_RealDevice->BeginDynamicBatching(translated);
}

void GfxDeviceClient::SkinOnGpu(const SkinOnGpuRecord& skin)
{
    if (m_RealDevice == nullptr)
        return;
    SkinOnGpuRecord translated = skin;
    translated.skinning = BackendSkinning(skin.skinning);
    translated.sourceBuffer = BackendBuffer(skin.sourceBuffer);
    translated.destinationBuffer = BackendBuffer(skin.destinationBuffer);
    translated.boneBuffer = BackendBuffer(skin.boneBuffer);
    translated.skinBuffer = BackendBuffer(skin.skinBuffer);
    m_RealDevice->SkinOnGpu(translated);
}

// ---- Skinning data.

GpuSkinningData* GfxDeviceClient::CreateGpuSkinningData()
{
    ClientGpuSkinningData* record = MORIX_NEW(ClientGpuSkinningData, kMemGfxThread);
    record->backend = Forward(&GfxDevice::CreateGpuSkinningData);
    return AsDeviceSkinningData(record);
}

void GfxDeviceClient::DeleteGpuSkinningData(GpuSkinningData* skinning)
{
    if (skinning == nullptr)
        return;
    ClientGpuSkinningData* record = AsClientSkinningData(skinning);
    if (record->backend != nullptr && m_RealDevice != nullptr)
        m_RealDevice->DeleteGpuSkinningData(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}

// ---- Compute handles: the client hands out its own records, each holding the back end's.

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    ClientComputeProgram* record = MORIX_NEW(ClientComputeProgram, kMemGfxThread);
    record->backend = Forward(&GfxDevice::CreateComputeProgram, code, size);
    return AsComputeHandle(record);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program.object == 0)
        return;
    ClientComputeProgram* record = AsClientComputeProgram(program);
    if (m_RealDevice != nullptr && record->backend.object != 0)
        m_RealDevice->DestroyComputeProgram(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
    program = ComputeProgramHandle{};
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs)
{
    if (count <= 0 || RefusesConstantBufferCount(count, "CreateComputeConstantBuffers"))
        return;
    ConstantBufferHandle backend[kMaxForwardedConstantBuffers] = {};
    if (m_RealDevice != nullptr)
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, backend);
    for (int i = 0; i < count; ++i)
    {
        ClientConstantBuffer* record = MORIX_NEW(ClientConstantBuffer, kMemGfxThread);
        record->size = sizes != nullptr ? sizes[i] : 0;
        record->backend = backend[i];
        outputs[i].object = reinterpret_cast<uintptr_t>(record);
    }
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    if (count <= 0 || RefusesConstantBufferCount(count, "DestroyComputeConstantBuffers"))
        return;
    ConstantBufferHandle backend[kMaxForwardedConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        if (buffers[i].object != 0)
            backend[i] = reinterpret_cast<ClientConstantBuffer*>(buffers[i].object)->backend;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->DestroyComputeConstantBuffers(count, backend);
    for (int i = 0; i < count; ++i)
    {
        if (buffers[i].object != 0)
            MORIX_DELETE(reinterpret_cast<ClientConstantBuffer*>(buffers[i].object), kMemGfxThread);
        buffers[i] = ConstantBufferHandle{};
    }
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    if (count <= 0 || RefusesConstantBufferCount(count, "UpdateComputeConstantBuffers") || m_RealDevice == nullptr)
        return;
    ConstantBufferHandle backend[kMaxForwardedConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        if (buffers[i].object != 0)
            backend[i] = reinterpret_cast<ClientConstantBuffer*>(buffers[i].object)->backend;
    }
    m_RealDevice->UpdateComputeConstantBuffers(count, backend, dirtyMask, data, sizes, offsets, bindPoints);
}

bool GfxDeviceClient::PrepareComputeProgram(ComputeProgramHandle program)
{
    if (program.object == 0)
        return false;
    return Forward(&GfxDevice::PrepareComputeProgram, program);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    if (program.object != 0)
        Forward(&GfxDevice::DispatchComputeProgram, program, groupsX, groupsY, groupsZ);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle program, GfxBuffer* arguments, uint32_t offset)
{
    if (program.object != 0)
        Forward(&GfxDevice::DispatchComputeProgramIndirect, program, arguments, offset);
}
} // namespace morix
