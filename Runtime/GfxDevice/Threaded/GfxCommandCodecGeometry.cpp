// Geometry jobs, dynamic batching, buffer draws and the chunks of the recorder's dynamic geometry
// buffer (filled in staging memory, their bytes streamed). The recorder's job records travel whole;
// the render thread hands them to the back end's geometry-job runner with their buffers made
// the back end's own. Draws name the recorder's buffers and vertex declaration; the back end's
// declaration is made on the first draw that needs it and kept in the recorder's record.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// Records are translated a batch at a time into a local copy; the runner reads them only while
// it schedules.
constexpr uint32_t kGeometryJobBatch = 64;

// Records are read one at a time in the order the writer put them down, and each full or last
// partial batch goes to the runner before the array is filled again. A count of zero schedules
// nothing.
void ReplayScheduleGeometryJobRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto function = stream.ReadValue<GeometryJobFunction>();
    const uint32_t count = stream.ReadValue<uint32_t>();
    GfxDevice* device = worker.GetBackend();
    GeometryJobData batch[kGeometryJobBatch];
    for (uint32_t done = 0; done < count;)
    {
        // The last batch takes what is left: a count of 150 is scheduled as 64, 64 and 22 records.
        const uint32_t size = std::min(count - done, kGeometryJobBatch);
        for (uint32_t i = 0; i < size; ++i)
        {
            batch[i] = stream.ReadValue<GeometryJobData>();
            // Only the local copy gets the back end's buffers. The bytes in the stream keep the
            // recorder's pointers, so a recording that is replayed again can be translated again.
            batch[i].vertexBuffer = gfx_codec::ToBackend(batch[i].vertexBuffer);
            batch[i].indexBuffer = gfx_codec::ToBackend(batch[i].indexBuffer);
        }
        device->GetGeometryJobTasks().ScheduleGeometryJobs(*device, function, batch, size, nullptr);
        done += size;
    }
}

void ReplayEndGeometryJobIndex(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    // The recorder's fence handle names the job by its low 24 bits; the back end's own fence
    // pool never saw it, so the runner is asked directly.
    const uint32_t fence = stream.ReadValue<uint32_t>();
    GfxDevice* device = worker.GetBackend();
    // Masking to the low 24 bits leaves the job index: a handle of 0x02000007 ends job 7.
    device->GetGeometryJobTasks().EndGeometryJob(*device, fence & GeometryJobTasks::kJobIndexMask);
}
// Turns the recorder's declaration into the back end's, for the batching, buffer and dynamic
// geometry replays alike. The result is stored in the recorder's record, so later draws with that
// declaration skip the lookup; if the device returns null, nothing is kept and the next draw asks
// again. A null record gives a null declaration, which the callers pass on.
VertexDeclaration* ResolveClientDeclaration(GfxDevice& device, VertexDeclaration* recorded)
{
    ClientVertexDeclaration* record = AsClientVertexDeclaration(recorded);
    if (record == nullptr)
        return nullptr;
    if (record->backend == nullptr)
        record->backend = device.GetVertexDeclaration(record->key);
    return record->backend;
}

// The setup is taken by value, so the declaration can be swapped for the back end's without
// touching the recorded bytes. Its other fields reach the device as they were recorded.
void ReplayBeginDynamicBatchingSetup(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    DynamicBatchSetup setup = stream.ReadValue<DynamicBatchSetup>();
    GfxDevice* device = worker.GetBackend();
    setup.declaration = ResolveClientDeclaration(*device, setup.declaration);
    device->BeginDynamicBatching(setup);
}

// Fixed part of both buffer draw commands. In the stream it is followed by vertexBufferCount
// bindings and then by rangeCount ranges, so these two counts tell the reader how far the command
// extends. The pointers are the recorder's and mean nothing to the back end until the replay
// translates them.
struct DrawBuffersHeader
{
    GfxBuffer* indexBuffer;
    uint32_t topology;
    uint32_t vertexBufferCount;
    uint32_t rangeCount;
    VertexDeclaration* declaration;
    int32_t instanceCount;
};
// With 8-byte pointers the fields fill 32 bytes, and alignment adds 4 after rangeCount and 4 at
// the end. Reordering or adding a field changes what writer and reader exchange.
static_assert(sizeof(DrawBuffersHeader) == 40, "a buffer draw's header is 40 bytes");

// Buffer and stride travel as a pair, so the reader fills both of its arrays in one pass. The 12
// bytes of fields are padded to 16 by the pointer's alignment.
struct VertexBufferBinding
{
    GfxBuffer* buffer;
    int32_t stride;
};
static_assert(sizeof(VertexBufferBinding) == 16, "a vertex buffer binding is 16 bytes");

// A null strides array is allowed and records a stride of 0 for each buffer. The buffers array is
// not checked here: callers pass a count of zero when it is null.
void WriteVertexBufferBindings(CrossThreadStream& stream, GfxBuffer* const* vertexBuffers, const int* strides, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        stream.WriteValue<VertexBufferBinding>(VertexBufferBinding{vertexBuffers[i], strides != nullptr ? strides[i] : 0});
}

// count is at most kMaxDrawVertexBuffers; the buffers become the back end's.
void ReadVertexBufferBindings(CrossThreadStream& stream, uint32_t count, GfxBuffer** buffers, int* strides)
{
    // Just the first count entries are written. The callers zero both arrays beforehand, so the
    // remaining slots hold null buffers and zero strides.
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto binding = stream.ReadValue<VertexBufferBinding>();
        buffers[i] = gfx_codec::ToBackend(binding.buffer);
        strides[i] = binding.stride;
    }
}

// Shared writer of the two buffer draws, which differ only in command id and topology. It returns
// false only when there are too many vertex buffers; a draw without buffers or ranges is still
// recorded and returns true.
bool WriteDrawBuffersCommand(CrossThreadStream& stream, GfxCommandId id, GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                             GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount, const DrawBuffersRange* ranges,
                             int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    // A missing array or a count that is not positive becomes zero before the cast, as -1 would
    // otherwise turn into 4294967295 and fail the limit check below.
    const uint32_t buffers = vertexBuffers != nullptr && vertexBufferCount > 0 ? static_cast<uint32_t>(vertexBufferCount) : 0u;
    const uint32_t rangesTravelling = ranges != nullptr && rangeCount > 0 ? static_cast<uint32_t>(rangeCount) : 0u;
    // The limit is checked before the command id is written, so a refused draw leaves no partial
    // command in the stream.
    if (buffers > kMaxDrawVertexBuffers)
    {
        MORIX_LOG_ERROR("DrawBuffers: %u vertex buffers, at most %u can be recorded; nothing was recorded", buffers, kMaxDrawVertexBuffers);
        return false;
    }
    gfx_codec::WriteCommandId(stream, id);
    // The header carries the adjusted counts, not the caller's. With null ranges and a rangeCount
    // of 3 it says 0, which matches the zero bytes of ranges written below.
    stream.WriteValue<DrawBuffersHeader>(
        DrawBuffersHeader{indexBuffer, static_cast<uint32_t>(topology), buffers, rangesTravelling, declaration, instanceCount});
    // Bindings go first and ranges second, because the replay reads them in that order.
    WriteVertexBufferBindings(stream, vertexBuffers, strides, buffers);
    gfx_codec::WriteBytes(stream, ranges, rangesTravelling * static_cast<uint32_t>(sizeof(DrawBuffersRange)));
    return true;
}

// One body replays both commands, since their layout is the same. The version without topology
// ignores header.topology, which its writer always sets to triangles.
template<bool WithTopology>
void ReplayDrawBuffersRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto header = stream.ReadValue<DrawBuffersHeader>();
    // The arrays below have a fixed size, so the count is tested before a single binding is read.
    // The writer refuses larger counts, which means one found here does not come from a command it
    // recorded.
    if (header.vertexBufferCount > kMaxDrawVertexBuffers)
    {
        worker.OnCommandNotHandled(WithTopology ? kGfxCmd_DrawBuffersWithTopology : kGfxCmd_DrawBuffers, stream);
        return;
    }
    GfxBuffer* buffers[kMaxDrawVertexBuffers] = {};
    int strides[kMaxDrawVertexBuffers] = {};
    ReadVertexBufferBindings(stream, header.vertexBufferCount, buffers, strides);
    // The ranges are passed on as the recorder wrote them: they hold nothing that this replay
    // translates.
    const auto* ranges =
        static_cast<const DrawBuffersRange*>(gfx_codec::ReadBytes(stream, header.rangeCount * static_cast<uint32_t>(sizeof(DrawBuffersRange))));
    GfxDevice* device = worker.GetBackend();
    VertexDeclaration* declaration = ResolveClientDeclaration(*device, header.declaration);
    const int bufferCount = static_cast<int>(header.vertexBufferCount);
    const int rangeCount = static_cast<int>(header.rangeCount);
    if constexpr (WithTopology)
        device->DrawBuffersWithTopology(static_cast<GfxPrimitiveType>(header.topology), gfx_codec::ToBackend(header.indexBuffer), buffers,
                                        strides, bufferCount, ranges, rangeCount, declaration, header.instanceCount);
    else
        device->DrawBuffers(gfx_codec::ToBackend(header.indexBuffer), buffers, strides, bufferCount, ranges, rangeCount, declaration,
                            header.instanceCount);
}
// The product is formed in 64 bits before the size is settled: 70000 times 70000 is 4900000000,
// which would wrap in 32 bits. The writer hands the same 64-bit product to WriteStreamedBlock.
uint32_t ChunkBytes(uint32_t stride, uint32_t count) { return gfx_codec::TravellingBlockSize(uint64_t(stride) * count); }

// Asks the back end for a chunk of the recorded size, streams the vertices and then the indices
// into its memory, releases it and notes its number for the draws that follow. Without a valid
// device, a buffer or a granted chunk the bytes are still consumed, and no number is noted.
void ReplayDynamicGeometryReleaseIntoBackend(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto record = stream.ReadValue<DynamicGeometryReleaseRecord>();
    GfxDevice* device = worker.GetBackend();
    DynamicGeometryBuffer* buffer = device != nullptr && worker.IsBackendValid() ? device->GetDynamicGeometryBuffer() : nullptr;
    // The back end's chunk of exactly what was written, numbered as the recorder numbered it.
    DynamicGeometryChunkHandle chunk = record.chunk;
    // The copied handle still carries the recorder's staging pointers. They are cleared so that
    // the data pointers used below can only be those GetChunk supplies.
    chunk.vertexData = nullptr;
    chunk.indexData = nullptr;
    const bool granted = buffer != nullptr && buffer->GetChunk(record.vertexStride, record.vertexCount, record.indexStride, record.indexCount,
                                                               static_cast<GfxPrimitiveType>(record.topology), chunk);
    // Null destinations read the bytes and drop them: the next command starts after them.
    stream.ReadStreamingData(granted ? chunk.vertexData : nullptr, ChunkBytes(record.vertexStride, record.vertexCount),
                             gfx_codec::kStreamAlignment, gfx_codec::kStreamChunkSize);
    // The index block exists in the stream only when indexCount is not zero, while the vertex
    // block is always there. The writer tests the same condition; the two have to stay alike or
    // the following command is read from the wrong place.
    if (record.indexCount != 0)
        stream.ReadStreamingData(granted ? chunk.indexData : nullptr, ChunkBytes(record.indexStride, record.indexCount),
                                 gfx_codec::kStreamAlignment, gfx_codec::kStreamChunkSize);
    if (granted)
    {
        // Released only after both blocks have arrived, because the reads above write straight
        // into the chunk's memory.
        buffer->ReleaseChunk(chunk, record.vertexCount, record.indexCount);
        // Within its frame the chunk keeps its number; a list replayed later gets a new one.
        const GfxDeviceWorker::DynamicChunkKey recorded{record.chunk.chunkIndex, record.chunk.frameAndSide};
        const GfxDeviceWorker::DynamicChunkKey given{chunk.chunkIndex, chunk.frameAndSide};
        // Noted when the number changed, and also when an earlier replay left a different one. If
        // chunk 5 was once replayed as 9 and now gets 5 again, the lookup still yields 9 and must
        // be overwritten.
        if (!(given == recorded) || !(worker.ReplayedDynamicChunk(recorded) == recorded))
            worker.NoteReplayedDynamicChunk(recorded, given);
    }
}

// Draws a chunk that an earlier release command filled. Record and ranges are both read before the
// early returns, so a draw that is dropped still leaves the stream at the next command.
void ReplayDynamicGeometryDrawOnBackend(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto record = stream.ReadValue<DynamicGeometryDrawRecord>();
    const auto* ranges = static_cast<const DynamicChunkRange*>(
        gfx_codec::ReadBytes(stream, gfx_codec::TravellingBlockSize(uint64_t(record.rangeCount) * sizeof(DynamicChunkRange))));
    GfxDevice* device = worker.GetBackend();
    if (device == nullptr || !worker.IsBackendValid())
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    VertexDeclaration* declaration = ResolveClientDeclaration(*device, AsDeviceVertexDeclaration(record.declaration));
    // If no range bytes came back the count drops to zero as well, so DrawChunk gets either a
    // pointer with a positive count or null with zero.
    const int rangeCount = ranges != nullptr ? static_cast<int>(record.rangeCount) : 0;
    DynamicGeometryChunkHandle chunk = record.chunk;
    // The draw names the chunk by the recorder's number. If the release of chunk 5 was given 9 by
    // the back end, this lookup turns the draw to 9; the other fields of the handle stay as
    // recorded.
    const GfxDeviceWorker::DynamicChunkKey replayed = worker.ReplayedDynamicChunk({chunk.chunkIndex, chunk.frameAndSide});
    chunk.chunkIndex = replayed.chunkIndex;
    chunk.frameAndSide = replayed.frameAndSide;
    buffer->DrawChunk(chunk, record.channelMask, record.layoutChannelMask, declaration, rangeCount != 0 ? ranges : nullptr,
                      rangeCount);
}

// Three 8-byte pointers and four 4-byte values make 40 bytes without padding. Vertex buffer
// bindings follow, but no ranges, as the draw's counts are in the arguments buffer at offset.
struct DrawBuffersIndirectHeader
{
    GfxBuffer* indexBuffer;
    GfxBuffer* arguments;
    VertexDeclaration* declaration;
    uint32_t vertexBufferCount;
    uint32_t channelMask;
    uint32_t topology;
    uint32_t offset;
};
static_assert(sizeof(DrawBuffersIndirectHeader) == 40, "an indirect buffer draw's header is 40 bytes");

void ReplayDrawBuffersIndirectRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto header = stream.ReadValue<DrawBuffersIndirectHeader>();
    // Same guard as in the direct draws: the count must fit the fixed arrays before the bindings
    // are read.
    if (header.vertexBufferCount > kMaxDrawVertexBuffers)
    {
        worker.OnCommandNotHandled(kGfxCmd_DrawBuffersIndirect, stream);
        return;
    }
    GfxBuffer* buffers[kMaxDrawVertexBuffers] = {};
    int strides[kMaxDrawVertexBuffers] = {};
    ReadVertexBufferBindings(stream, header.vertexBufferCount, buffers, strides);
    GfxDevice* device = worker.GetBackend();
    // Three kinds of recorder pointer are translated for this call: the index and arguments
    // buffers here, the vertex buffers while reading the bindings, and the declaration through its
    // record.
    device->DrawBuffersIndirect(gfx_codec::ToBackend(header.indexBuffer), buffers, strides, static_cast<int>(header.vertexBufferCount),
                                ResolveClientDeclaration(*device, header.declaration), header.channelMask,
                                static_cast<GfxPrimitiveType>(header.topology), gfx_codec::ToBackend(header.arguments), header.offset);
}
} // namespace

// Both blocks are put into the stream during the call, sized by the strides and counts in the
// record, so these must describe the memory behind vertices and indices.
void WriteGfxCmd_DynamicGeometryReleaseChunk(CrossThreadStream& stream, const DynamicGeometryReleaseRecord& record, const void* vertices,
                                             const void* indices)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DynamicGeometryReleaseChunk);
    stream.WriteValue<DynamicGeometryReleaseRecord>(record);
    gfx_codec::WriteStreamedBlock(stream, vertices, uint64_t(record.vertexStride) * record.vertexCount);
    if (record.indexCount != 0)
        gfx_codec::WriteStreamedBlock(stream, indices, uint64_t(record.indexStride) * record.indexCount);
}

// The byte size comes from record.rangeCount, so that field has to match the number of entries
// behind ranges. The replay derives the same size from the same field.
void WriteGfxCmd_DynamicGeometryDrawChunk(CrossThreadStream& stream, const DynamicGeometryDrawRecord& record, const DynamicChunkRange* ranges)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DynamicGeometryDrawChunk);
    stream.WriteValue<DynamicGeometryDrawRecord>(record);
    gfx_codec::WriteBytes(stream, ranges, gfx_codec::TravellingBlockSize(uint64_t(record.rangeCount) * sizeof(DynamicChunkRange)));
}

// Returns false, with nothing in the stream, when there are more vertex buffers than the replay's
// arrays hold. A null array or a negative count records a draw with no vertex buffers.
bool WriteGfxCmd_DrawBuffersIndirect(CrossThreadStream& stream, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                     int vertexBufferCount, VertexDeclaration* declaration, uint32_t channelMask, GfxPrimitiveType topology,
                                     GfxBuffer* arguments, uint32_t offset)
{
    const uint32_t buffers = vertexBuffers != nullptr && vertexBufferCount > 0 ? static_cast<uint32_t>(vertexBufferCount) : 0u;
    if (buffers > kMaxDrawVertexBuffers)
    {
        MORIX_LOG_ERROR("DrawBuffersIndirect: %u vertex buffers, at most %u can be recorded; nothing was recorded", buffers,
                        kMaxDrawVertexBuffers);
        return false;
    }
    gfx_codec::WriteCommandId(stream, kGfxCmd_DrawBuffersIndirect);
    stream.WriteValue<DrawBuffersIndirectHeader>(
        DrawBuffersIndirectHeader{indexBuffer, arguments, declaration, buffers, channelMask, static_cast<uint32_t>(topology), offset});
    WriteVertexBufferBindings(stream, vertexBuffers, strides, buffers);
    return true;
}

void WriteGfxCmd_ScheduleGeometryJobs(CrossThreadStream& stream, GeometryJobFunction function, const GeometryJobData* jobs, uint32_t count)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_ScheduleGeometryJobs);
    stream.WriteValue<GeometryJobFunction>(function);
    // A null jobs pointer is recorded as a count of zero, in step with the loop below, which then
    // writes no records.
    stream.WriteValue<uint32_t>(jobs != nullptr ? count : 0u);
    for (uint32_t i = 0; jobs != nullptr && i < count; ++i)
        stream.WriteValue<GeometryJobData>(jobs[i]);
}

void WriteGfxCmd_EndGeometryJob(CrossThreadStream& stream, uint32_t fence)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_EndGeometryJob);
    stream.WriteValue<uint32_t>(fence);
}

// The setup goes out with the recorder's declaration pointer inside; the replay exchanges it for
// the back end's.
void WriteGfxCmd_BeginDynamicBatching(CrossThreadStream& stream, const DynamicBatchSetup& setup)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_BeginDynamicBatching);
    stream.WriteValue<DynamicBatchSetup>(setup);
}

// The topology is there only to fill the shared header; the replay of this command does not read
// it.
bool WriteGfxCmd_DrawBuffers(CrossThreadStream& stream, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                             int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             int instanceCount)
{
    return WriteDrawBuffersCommand(stream, kGfxCmd_DrawBuffers, kPrimitiveTriangles, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges,
                                   rangeCount, declaration, instanceCount);
}

bool WriteGfxCmd_DrawBuffersWithTopology(CrossThreadStream& stream, GfxPrimitiveType topology, GfxBuffer* indexBuffer,
                                         GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                         const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    return WriteDrawBuffersCommand(stream, kGfxCmd_DrawBuffersWithTopology, topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges,
                                   rangeCount, declaration, instanceCount);
}

namespace gfx_codec
{
// Ties each command id to the reader that undoes its writer. Writer and reader must agree on the
// order and types of their values, since the stream carries no description of them. The two buffer
// draws share one template, told apart by its flag.
void RegisterGeometryCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_BeginDynamicBatching, &ReplayBeginDynamicBatchingSetup);
    SetReplay(table, kGfxCmd_DrawBuffers, &ReplayDrawBuffersRecords<false>);
    SetReplay(table, kGfxCmd_DrawBuffersWithTopology, &ReplayDrawBuffersRecords<true>);
    SetReplay(table, kGfxCmd_DrawBuffersIndirect, &ReplayDrawBuffersIndirectRecord);
    SetReplay(table, kGfxCmd_ScheduleGeometryJobs, &ReplayScheduleGeometryJobRecords);
    SetReplay(table, kGfxCmd_EndGeometryJob, &ReplayEndGeometryJobIndex);
    SetReplay(table, kGfxCmd_DynamicGeometryReleaseChunk, &ReplayDynamicGeometryReleaseIntoBackend);
    SetReplay(table, kGfxCmd_DynamicGeometryDrawChunk, &ReplayDynamicGeometryDrawOnBackend);
}
} // namespace gfx_codec
} // namespace morix
