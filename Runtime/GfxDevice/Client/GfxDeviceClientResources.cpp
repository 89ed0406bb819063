/*
 * Carries resource, draw, geometry-job, skinning and compute calls from a client device to the
 * real one by either of two routes: as a command in a stream replayed by the render thread, or as
 * a direct call. Callers hold client records in place of back-end objects, and a record's backend
 * field links the two. While recording, a create call returns its record before the back-end
 * object exists, so commands are written with client pointers; the direct route swaps in the
 * backend fields first. A record has to outlive the commands that name it, so on the recorded
 * route the replay frees it, and on the direct route it is freed here after the back end's object.
 * The forwarding geometry buffer keeps no chunks itself and lends out those of the back end.
 */
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// Forwarding of the operations that carry client buffers, vertex declarations, skinning data
// and compute handles, geometry jobs and the client's dynamic geometry buffer (a forwarding
// client's; a recording client's is ThreadedDynamicGeometryBuffer).

#include "Foundation/Containers/VersionedIndexPool.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/Client/ThreadedDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// Size of the local stream arrays in the three draw calls. BackendStreams checks the count against
// it before writing, so the arrays and the check must keep using the same constant.
constexpr int kMaxClientDrawStreams = 32;

// The downcast is unchecked: the pointer must be a record made by the client's CreateBuffer, not a
// buffer of the back end. Null stays null.
ClientBuffer* AsClientBuffer(GfxBuffer* buffer) { return static_cast<ClientBuffer*>(buffer); }

// Resolves on first use: the back end is asked for the declaration by key and the answer is cached
// in the client's record. Later calls return the cached pointer whatever back end is passed, so a
// record serves one back end. With no back end and nothing cached the result is null. The cache is
// written without a lock; the callers in the chunk buffer hold a BorrowedBackend around it.
VertexDeclaration* ResolveClientDeclaration(GfxDevice* backend, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    ClientVertexDeclaration* client = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    if (client->backend == nullptr && backend != nullptr)
        client->backend = backend->GetVertexDeclaration(client->key);
    return client->backend;
}

// Returns true when the call must be given up. An excessive count refuses the whole operation
// rather than shortening it, because the callers copy into local arrays of
// kMaxForwardedConstantBuffers entries. Zero and negative counts pass this test, so callers reject
// them beforehand.
bool RefusesConstantBufferCount(int count, const char* operation)
{
    if (count <= GfxDeviceClient::kMaxForwardedConstantBuffers)
        return false;
    MORIX_LOG_ERROR("%s: %d compute constant buffers, at most %d can be forwarded", operation, count,
                    GfxDeviceClient::kMaxForwardedConstantBuffers);
    return true;
}

// While a render thread owns the back end, the calling thread borrows it for each step of the
// chunk protocol (the ownership calls do nothing without a render thread): everything recorded
// before is replayed first, and the back end's buffer is never used by two threads at once.
class BorrowedBackend
{
public:
    // Ownership lasts for the scope of the object, so a value returned from a back-end call is
    // computed before the destructor gives ownership back.
    explicit BorrowedBackend(GfxDevice* client) : m_Client(client) { m_Client->AcquireThreadOwnership(); }
    ~BorrowedBackend() { m_Client->ReleaseThreadOwnership(); }
    // A copy would release ownership a second time for one acquire.
    BorrowedBackend(const BorrowedBackend&) = delete;
    BorrowedBackend& operator=(const BorrowedBackend&) = delete;

private:
    GfxDevice* m_Client;
};

// Chunks of a forwarding client come from the back end's own buffer; a draw names the
// client's declaration, which reaches the back end as its own. Without a back end no chunk is
// granted.
class ForwardingDynamicGeometryBuffer final : public DynamicGeometryBuffer
{
public:
    ForwardingDynamicGeometryBuffer(GfxDevice* client, GfxDevice* backend)
        : DynamicGeometryBuffer(client, kDynamicGeometryBufferPerChunk, 0u, 0u), m_Client(client), m_Backend(backend)
    {
    }

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicGeometryChunkHandle& outChunk) override
    {
        // The borrow starts before Backend() because looking up the buffer already calls into the
        // back end.
        BorrowedBackend borrowed(m_Client);
        if (DynamicGeometryBuffer* buffer = Backend())
            return buffer->GetChunk(vertexStride, maxVertices, indexSize, maxIndices, topology, outChunk);
        // Both pointers are cleared so that a caller testing them instead of the result finds no
        // memory. The other members of the handle are left as they were.
        outChunk.vertexData = nullptr;
        outChunk.indexData = nullptr;
        return false;
    }
    void ReleaseChunk(DynamicGeometryChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        BorrowedBackend borrowed(m_Client);
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->ReleaseChunk(chunk, verticesWritten, indicesWritten);
    }
    void DrawChunk(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                   VertexDeclaration* declaration, const DynamicChunkRange* ranges, int rangeCount) override
    {
        // The declaration has to be resolved inside the borrow as well, since its first use calls
        // GetVertexDeclaration on the back end.
        BorrowedBackend borrowed(m_Client);
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->DrawChunk(chunk, channelMask, layoutChannelMask, ResolveClientDeclaration(m_Backend, declaration), ranges, rangeCount);
    }
    void AdvanceFrame(uint32_t frame) override
    {
        // The base class state of this object advances too, and with the same frame number, so
        // that it keeps step with the back end's buffer. It belongs to the client side and needs
        // no borrow.
        DynamicGeometryBuffer::AdvanceFrame(frame);
        BorrowedBackend borrowed(m_Client);
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->AdvanceFrame(frame);
    }
    DynamicChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create) override
    {
        BorrowedBackend borrowed(m_Client);
        DynamicGeometryBuffer* buffer = Backend();
        // Null can mean that there is no back end, that the back end has no buffer, or that its
        // buffer returned null for this chunk.
        return buffer != nullptr ? buffer->GetChunkInfo(chunk, create) : nullptr;
    }
    // The chunk protocol above runs in the back end's buffer; these are reached only through it.
    void* AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk) override
    {
        // Unlike the chunk calls, this takes no borrow of its own. A new direct caller would have
        // to hold ownership already while a render thread is running.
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
        BorrowedBackend borrowed(m_Client);
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->DrawChunkBuffers(chunk, channelMask, layoutChannelMask, ResolveClientDeclaration(m_Backend, declaration), ranges,
                                     rangeCount, vertexStride, indexSize);
    }
    void CommitChunk(const DynamicGeometryChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount) override
    {
        BorrowedBackend borrowed(m_Client);
        if (DynamicGeometryBuffer* buffer = Backend())
            buffer->CommitChunk(chunk, vertexCount, indexCount);
    }

private:
    // Looked up for each call instead of being stored, so this object does not depend on when the
    // back end creates its buffer. Null covers both a missing back end and one without a buffer,
    // which leaves callers a single test.
    DynamicGeometryBuffer* Backend() const { return m_Backend != nullptr ? m_Backend->GetDynamicGeometryBuffer() : nullptr; }

    // Used for taking and releasing thread ownership; the work itself goes to m_Backend. Neither
    // device is owned here, and both must outlive this object.
    GfxDevice* m_Client;
    GfxDevice* m_Backend;
};
} // namespace

// Handed to the back end's job runner as a callback by ScheduleGeometryJobs, so that the runner
// can turn the client buffers named in the jobs into its own. The result is also null for a record
// whose back-end buffer has not been made.
GfxBuffer* ResolveClientGeometryJobBuffer(GfxBuffer* record) { return record != nullptr ? AsClientBuffer(record)->backend : nullptr; }

// The object is allocated under the client's memory label and returned as a raw pointer, which the
// caller has to keep and delete. The back end may be null.
DynamicGeometryBuffer* CreateForwardingDynamicGeometryBuffer(GfxDevice* client, GfxDevice* backend)
{
    return MORIX_NEW(ForwardingDynamicGeometryBuffer, client->GetMemoryLabel(), client, backend);
}

DynamicGeometryBuffer* GfxDeviceClient::CreateDynamicGeometryBuffer()
{
    // A recording client's chunks cross to the render thread in its stream; a forwarding
    // client's come from the back end's own buffer.
    if (m_Serialize)
        return MORIX_NEW(ThreadedDynamicGeometryBuffer, GetMemoryLabel(), *this);
    return CreateForwardingDynamicGeometryBuffer(this, m_RealDevice);
}

// ---- Buffers.

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData)
{
    // The record's address is the handle the caller gets, so it is made before the route is chosen
    // and is the same kind of object on both.
    ClientBuffer* buffer = MORIX_NEW(ClientBuffer, kMemGfxThread);
    // The description stays with the record because BeginBufferWrite needs the size while the back
    // end's buffer may not exist yet.
    buffer->desc = desc;
    RegisterBuffer(buffer);
    if (CrossThreadStream* stream = RecordingStream())
    {
        // The initial contents are copied into the stream; the render thread makes the buffer.
        WriteGfxCmd_CreateBuffer(*stream, buffer, initialData, kBufferDataCopied);
        return buffer;
    }
    buffer->backend = Dispatch<&GfxDevice::CreateBuffer>(desc, initialData);
    return buffer;
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // The null test comes before either route, since the recorded one reads the record straight
    // away.
    if (buffer == nullptr)
        return nullptr;
    if (!m_RecordCommands)
        return Dispatch<&GfxDevice::BeginBufferWrite>(buffer, offset, size);
    // The caller writes into staging memory; EndBufferWrite sends what it wrote.
    ClientBuffer* record = AsClientBuffer(buffer);
    // Offset 0 with size 0 means the whole buffer: for a desc.size of 4096 the staging block gets
    // 4096 bytes. Size 0 at another offset, such as 256, is not widened and yields null.
    if (offset == 0 && size == 0)
        size = static_cast<size_t>(record->desc.size);
    // Starting another write discards the staging block of an earlier one, so a pointer returned
    // before this call is no longer valid.
    MORIX_FREE(kMemGfxThread, record->stagingMemory);
    record->stagingMemory = size != 0 ? static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemGfxThread, size, 32)) : nullptr;
    // The block holds only the requested range, so its first byte stands for this offset in the
    // buffer, not for the buffer's start.
    record->stagingOffset = offset;
    // The size follows the memory: for an empty range or a failed allocation it is 0 and does not
    // describe bytes that are not there.
    record->stagingSize = record->stagingMemory != nullptr ? size : 0;
    return record->stagingMemory;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The record has to leave the client's register before it can be freed, or the register would
    // keep a dangling pointer.
    if (buffer->linked)
        UnregisterBuffer(buffer);
    ClientBuffer* record = AsClientBuffer(buffer);
    // A write still open is dropped here on both routes. The pointer is then cleared because a
    // recorded deletion leaves the record alive until it is replayed.
    MORIX_FREE(kMemGfxThread, record->stagingMemory);
    record->stagingMemory = nullptr;
    if (CrossThreadStream* stream = RecordingStream())
    {
        // The render thread deletes the back end's buffer and frees the record.
        WriteGfxCmd_DeleteBuffer(*stream, record);
        // From the moment the command is written the record belongs to the replay, so nothing
        // after this point may touch it.
        CommitCommands();
        return;
    }
    // The back end's buffer goes first: its pointer is held in the record, which must still be
    // alive for this call.
    Dispatch<&GfxDevice::DeleteBuffer>(buffer);
    MORIX_DELETE(record, kMemGfxThread);
}

void GfxDeviceClient::AllocateConstantBufferData(void** outputs, const size_t* sizes, size_t count)
{
    if (m_RecordCommands)
    {
        // While recording, each output gets a separate block with 16-byte alignment, so the caller
        // can fill the data without waiting for the back end. Sizes of 64 and 256, for example,
        // give two independent blocks.
        for (size_t i = 0; i < count; ++i)
            outputs[i] = MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizes[i], 16);
        return;
    }
    Dispatch<&GfxDevice::AllocateConstantBufferData>(outputs, sizes, count);
}

// ---- Draws: every stream's buffer and the declaration reach the back end as its own.

bool GfxDeviceClientForwarding::BackendStreams(const char* operation, GfxBuffer* const* vertexBuffers, int count, GfxBuffer** out)
{
    // The range is checked before the first write because out has room for kMaxClientDrawStreams
    // entries. On false the caller drops the whole draw.
    if (count < 0 || count > kMaxClientDrawStreams)
    {
        MORIX_LOG_ERROR("%s: %d vertex streams, at most %d", operation, count, kMaxClientDrawStreams);
        return false;
    }
    // Count 0 succeeds and writes nothing, and it is the one count for which vertexBuffers may be
    // null. Entries from count onwards stay unset.
    for (int i = 0; i < count; ++i)
        out[i] = BackendBuffer(vertexBuffers[i]);
    return true;
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        // The writer gets the client's own pointers, because the creation of those objects may
        // still be waiting in the same stream.
        if (WriteGfxCmd_DrawBuffers(*m_CommandStream, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration,
                                    instanceCount))
            CommitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // Left uninitialised: BackendStreams fills the first vertexBufferCount entries, and the same
    // count tells the back end how many to read.
    GfxBuffer* streams[kMaxClientDrawStreams];
    if (!BackendStreams("DrawBuffers", vertexBuffers, vertexBufferCount, streams))
        return;
    // A null array from the caller is passed on as null, not as the local array, which then holds
    // no valid entries.
    m_RealDevice->DrawBuffers(BackendBuffer(indexBuffer), vertexBuffers != nullptr ? streams : nullptr, strides, vertexBufferCount, ranges,
                              rangeCount, BackendDeclaration(declaration), instanceCount);
}

void GfxDeviceClient::DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                              const int* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                              VertexDeclaration* declaration, int instanceCount)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        // Topology is a plain value and needs no translation on either route, unlike the buffers
        // and the declaration.
        if (WriteGfxCmd_DrawBuffersWithTopology(*m_CommandStream, topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges,
                                                rangeCount, declaration, instanceCount))
            CommitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    GfxBuffer* streams[kMaxClientDrawStreams];
    if (!BackendStreams("DrawBuffersWithTopology", vertexBuffers, vertexBufferCount, streams))
        return;
    m_RealDevice->DrawBuffersWithTopology(topology, BackendBuffer(indexBuffer), vertexBuffers != nullptr ? streams : nullptr, strides,
                                          vertexBufferCount, ranges, rangeCount, BackendDeclaration(declaration), instanceCount);
}

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                          VertexDeclaration* declaration, uint32_t channelMask, GfxPrimitiveType topology,
                                          GfxBuffer* arguments, uint32_t offset)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        if (WriteGfxCmd_DrawBuffersIndirect(*m_CommandStream, indexBuffer, vertexBuffers, strides, vertexBufferCount, declaration, channelMask,
                                            topology, arguments, offset))
            CommitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    GfxBuffer* streams[kMaxClientDrawStreams];
    if (!BackendStreams("DrawBuffersIndirect", vertexBuffers, vertexBufferCount, streams))
        return;
    // The argument buffer is a client record like the index and vertex buffers and has to be
    // translated with them; its offset applies unchanged.
    m_RealDevice->DrawBuffersIndirect(BackendBuffer(indexBuffer), vertexBuffers != nullptr ? streams : nullptr, strides, vertexBufferCount,
                                      BackendDeclaration(declaration), channelMask, topology, BackendBuffer(arguments), offset);
}

// ---- Geometry jobs run on the back end's runner; the fences are the client's.

void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        WriteGfxCmd_ScheduleGeometryJobs(*m_CommandStream, function, jobs, count);
        CommitCommands();
        return;
    }
    // The job array is const and is passed through still naming client buffers. The resolver goes
    // with it so that the runner can look up the back end's buffers itself.
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().ScheduleGeometryJobs(*m_RealDevice, function, jobs, count, &ResolveClientGeometryJobBuffer);
}

void GfxDeviceClient::ScheduleDynamicGeometryJobs(DynamicGeometryJobFillFunction fill, DynamicGeometryJobCombineFunction combine,
                                                  DynamicGeometryJobFinishFunction finish, DynamicGeometryJobData* jobData, uint32_t count,
                                                  GfxPrimitiveType topology, DynamicGeometryChunkHandle& outChunk)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        // The caller draws the chunk before the render thread has filled it: its handle is
        // made here, on the calling thread.
        if (DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer())
            DynamicGeometryBuffer::MakeChunkHandle(outChunk, *buffer);
        // The handle must be complete before this line, since the command is written with it and
        // the caller goes on using the same one.
        WriteGfxCmd_ScheduleDynamicGeometryJobs(*m_CommandStream, fill, combine, finish, jobData, count, topology, outChunk);
        CommitCommands();
        return;
    }
    // On the direct route the runner fills outChunk itself, so no handle is made beforehand.
    // Without a back end outChunk is left unchanged.
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().ScheduleDynamicGeometryJobs(*m_RealDevice, fill, combine, finish, jobData, count, topology,
                                                                        outChunk);
}

void GfxDeviceClient::EndGeometryJob(uint32_t fence)
{
    // Fence 0 and fences that are no longer valid are ignored, so ending such a job does nothing
    // on either side. The test has to come before the base call, which acts on the same fence.
    if (fence == 0 || !IsGeometryJobFenceValid(fence))
        return;
    // Ends the job in the client's own bookkeeping on both routes; the back end is told separately
    // below.
    GfxDevice::EndGeometryJob(fence);
    if (m_Serialize && m_CommandStream != nullptr)
    {
        // No commit is made here, unlike in EndAllGeometryJobs, so the command stays with whatever
        // is committed next.
        WriteGfxCmd_EndGeometryJob(*m_CommandStream, fence);
        return;
    }
    // The fence was issued by the client, and its version part means nothing to the back end's
    // runner, so only the index is passed on. Two fences for the same index with different
    // versions therefore reach the runner as the same number.
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().EndGeometryJob(*m_RealDevice, fence & VersionedIndexPool::kIndexMask);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    // The client's own fences are dealt with first on either route, and also when there is no back
    // end.
    GfxDevice::EndAllGeometryJobs();
    if (m_Serialize && m_CommandStream != nullptr)
    {
        WriteGfxCmd_EndAllGeometryJobs(*m_CommandStream);
        CommitCommands();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->GetGeometryJobTasks().EndAllGeometryJobs(*m_RealDevice);
}

// ---- Records that name client objects reach the back end as copies naming its own.

void GfxDeviceClient::BeginDynamicBatching(const DynamicBatchSetup& setup)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        WriteGfxCmd_BeginDynamicBatching(*m_CommandStream, setup);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    DynamicBatchSetup translated = setup;
    // This is the one member replaced; the rest is copied as it stands. Another member naming a
    // client object would need its own translation here.
    translated.declaration = BackendDeclaration(setup.declaration);
    m_RealDevice->BeginDynamicBatching(translated);
}

void GfxDeviceClient::SkinOnGpu(const SkinOnGpuRecord& skin)
{
    if (m_Serialize && m_CommandStream != nullptr)
    {
        WriteGfxCmd_SkinOnGpu(*m_CommandStream, skin);
        CommitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // The caller's record is const, so a copy is changed. It carries five client handles, one for
    // skinning data and four for buffers, and a handle left untranslated would reach the back end
    // as a pointer to a client record.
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
    if (m_Serialize && m_CommandStream != nullptr)
    {
        WriteGfxCmd_CreateGpuSkinningData(*m_CommandStream, record);
        // The returned pointer is the client's record under the device's type. It must go back
        // through AsClientSkinningData and must not be used as a real GpuSkinningData.
        return AsDeviceSkinningData(record);
    }
    record->backend = Dispatch<&GfxDevice::CreateGpuSkinningData>();
    return AsDeviceSkinningData(record);
}

void GfxDeviceClient::DeleteGpuSkinningData(GpuSkinningData* skinning)
{
    if (skinning == nullptr)
        return;
    ClientGpuSkinningData* record = AsClientSkinningData(skinning);
    if (m_Serialize && m_CommandStream != nullptr)
    {
        // The render thread deletes the back end's object and frees the record.
        WriteGfxCmd_DeleteGpuSkinningData(*m_CommandStream, record);
        return;
    }
    // A record without a back-end object is still freed below; only the back end's deletion is
    // skipped.
    if (record->backend != nullptr && m_RealDevice != nullptr)
        m_RealDevice->DeleteGpuSkinningData(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}

// ---- Compute handles: the client hands out its own records, each holding the back end's.

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size)
{
    ClientComputeProgram* record = MORIX_NEW(ClientComputeProgram, kMemGfxThread);
    if (CrossThreadStream* stream = RecordingStream())
    {
        // The state is used without a null test, so a non-null result from RecordingStream is
        // taken to imply a current recording state.
        m_CurrentRecordingState->m_CannotKeep = true;
        WriteGfxCmd_CreateComputeProgram(*stream, record, code, size);
        return AsComputeHandle(record);
    }
    record->backend = Dispatch<&GfxDevice::CreateComputeProgram>(code, size);
    return AsComputeHandle(record);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    // An object value of 0 marks an empty handle. Both routes reset the caller's handle to it, so
    // destroying through the same variable again does nothing, but other copies of the handle are
    // not cleared.
    if (program.object == 0)
        return;
    ClientComputeProgram* record = AsClientComputeProgram(program);
    if (CrossThreadStream* stream = RecordingStream())
    {
        WriteGfxCmd_DestroyComputeProgram(*stream, record);
        program = ComputeProgramHandle{};
        return;
    }
    // The back end's handle is read from the record, so this has to happen before the record is
    // deleted.
    if (m_RealDevice != nullptr && record->backend.object != 0)
        m_RealDevice->DestroyComputeProgram(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
    program = ComputeProgramHandle{};
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* outputs)
{
    // When the count is rejected, outputs is not written, so the caller's handles keep their
    // earlier values.
    if (count <= 0 || RefusesConstantBufferCount(count, "CreateComputeConstantBuffers"))
        return;
    if (CrossThreadStream* stream = RecordingStream())
    {
        ClientConstantBuffer* records[kMaxForwardedConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            records[i] = MORIX_NEW(ClientConstantBuffer, kMemGfxThread);
            records[i]->size = sizes != nullptr ? sizes[i] : 0;
            // The handle is the record's address and can be used in further recorded commands at
            // once, before the render thread has made the buffer.
            outputs[i].object = reinterpret_cast<uintptr_t>(records[i]);
        }
        WriteGfxCmd_CreateComputeConstantBuffers(*stream, count, records);
        return;
    }
    // Zeroed so that without a back end each record gets an empty backend handle. The caller still
    // receives count non-zero handles, which must be destroyed as usual.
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
    if (CrossThreadStream* stream = RecordingStream())
    {
        // The render thread destroys the back end's buffers and frees the records.
        ClientConstantBuffer* records[kMaxForwardedConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            // An empty handle becomes a null entry and keeps its position. The caller's handles
            // are cleared now, although the records live on until the replay.
            records[i] = reinterpret_cast<ClientConstantBuffer*>(buffers[i].object);
            buffers[i] = ConstantBufferHandle{};
        }
        WriteGfxCmd_DestroyComputeConstantBuffers(*stream, count, records);
        return;
    }
    // Works in two passes: the back end's handles are gathered and destroyed in one call, and only
    // then are the records freed. An empty handle leaves a zero in its slot, so three buffers with
    // an empty middle one are passed as first, zero, third.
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
        // A record must appear only once in the array, because each non-empty entry is deleted.
        if (buffers[i].object != 0)
            MORIX_DELETE(reinterpret_cast<ClientConstantBuffer*>(buffers[i].object), kMemGfxThread);
        buffers[i] = ConstantBufferHandle{};
    }
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, ConstantBufferHandle* buffers, uint32_t dirtyMask, const uint8_t* data,
                                                   const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    if (count <= 0 || RefusesConstantBufferCount(count, "UpdateComputeConstantBuffers"))
        return;
    if (CrossThreadStream* stream = RecordingStream())
    {
        ComputeConstantBufferUpdate updates[kMaxForwardedConstantBuffers] = {};
        // Becomes the end of the furthest dirty range, which is how much of data is recorded. With
        // sizes 64, 128, 32, offsets 0, 64, 192 and dirtyMask 5, slot 0 gives 64, slot 1 is
        // skipped and slot 2 gives 224. The 224 bytes include the gap of the clean slot, so the
        // offsets stay valid. The sum is formed in 64 bits because two 32-bit values could wrap.
        uint64_t dataSize = 0;
        // Slot i is tested against bit i of a 32-bit mask, so kMaxForwardedConstantBuffers must
        // not exceed 32.
        for (int i = 0; i < count; ++i)
        {
            // Each optional array that is null gets a default per slot: size 0, offset 0 and bind
            // point -1.
            updates[i].record = reinterpret_cast<ClientConstantBuffer*>(buffers[i].object);
            updates[i].size = sizes != nullptr ? sizes[i] : 0;
            updates[i].offset = offsets != nullptr ? offsets[i] : 0;
            updates[i].bindPoint = bindPoints != nullptr ? bindPoints[i] : -1;
            // The data holds each dirty buffer's bytes at its offset.
            if ((dirtyMask & (1u << i)) != 0 && static_cast<uint64_t>(updates[i].offset) + updates[i].size > dataSize)
                dataSize = static_cast<uint64_t>(updates[i].offset) + updates[i].size;
        }
        // With null data the size is forced to 0, but the command is still written with its sizes,
        // offsets and bind points.
        WriteGfxCmd_UpdateComputeConstantBuffers(*stream, count, updates, dirtyMask, data, data != nullptr ? dataSize : 0);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    ConstantBufferHandle backend[kMaxForwardedConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        if (buffers[i].object != 0)
            backend[i] = reinterpret_cast<ClientConstantBuffer*>(buffers[i].object)->backend;
    }
    // Only the handles are translated. The optional arrays go on as given, null included, without
    // the defaults used when recording.
    m_RealDevice->UpdateComputeConstantBuffers(count, backend, dirtyMask, data, sizes, offsets, bindPoints);
}

bool GfxDeviceClient::PrepareComputeProgram(ComputeProgramHandle program)
{
    // An empty handle is reported as not prepared without going through Dispatch.
    if (program.object == 0)
        return false;
    return Dispatch<&GfxDevice::PrepareComputeProgram>(program);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    // An empty program makes this a silent no-op. Otherwise the client's handle is passed to
    // Dispatch as it is, without being unwrapped here.
    if (program.object != 0)
        Dispatch<&GfxDevice::DispatchComputeProgram>(program, groupsX, groupsY, groupsZ);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle program, GfxBuffer* arguments, uint32_t offset)
{
    // Only the program is checked; arguments is passed on unchecked and is still the client's
    // buffer at this point.
    if (program.object != 0)
        Dispatch<&GfxDevice::DispatchComputeProgramIndirect>(program, arguments, offset);
}
} // namespace morix
