// Buffers and constant buffers: commands carry the recorder's ClientBuffer; contents travel as
// data blocks (by pointer when bit 0 of the flags hands the memory over).
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <cstring>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// Far more constant buffers than any shader binds; beyond it the count is refused.
constexpr uint64_t kMaxConstantBufferBindings = 1u << 16;

// Reads the fields in the order WriteGfxCmd_CreateBuffer wrote them, since nothing in the stream
// marks one field from the next. The backend buffer made here is stored in the record, where the
// later update, write and delete replays find it.
void ReplayCreateBufferRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientBuffer*>();
    const bool hasData = stream.ReadValue<uint32_t>() != 0;
    const uint32_t flags = stream.ReadValue<uint32_t>();
    // The size does not travel. Writer and replay both take it from the record's desc, so
    // desc.size must not change between recording and replay, or the two sides would disagree on
    // the length of the block. A null record counts as 0 on both sides.
    const uint64_t size = record != nullptr ? record->desc.size : 0;
    const void* data = hasData ? worker.ReadDataBlock(stream, size, (flags & kBufferDataHandedOver) != 0) : nullptr;
    if (record != nullptr)
        record->backend = worker.GetBackend()->CreateBuffer(record->desc, data);
}

// Here the flags come before the data marker, the reverse of the create command. Both are 32-bit
// words, so a swap on one side alone would not shift the stream but would silently exchange their
// meanings.
void ReplayUpdateBufferRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientBuffer*>();
    const uint32_t flags = stream.ReadValue<uint32_t>();
    const bool hasData = stream.ReadValue<uint32_t>() != 0;
    const uint64_t size = record != nullptr ? record->desc.size : 0;
    const void* data = hasData ? worker.ReadDataBlock(stream, size, (flags & kBufferDataHandedOver) != 0) : nullptr;
    // Without a data block the backend still gets the call, with a null pointer and the full
    // buffer size.
    if (record != nullptr)
        worker.GetBackend()->UpdateBuffer(record->backend, data, static_cast<size_t>(size));
}

// The record is freed here, not by the recording side, because commands recorded earlier still
// point to it and must be replayed first.
void ReplayDeleteBufferRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientBuffer*>();
    if (record == nullptr)
        return;
    // The backend handle is read out of the record, so this has to come before the record is
    // deleted.
    worker.GetBackend()->DeleteBuffer(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}

// Carries out a whole buffer write in one command: it maps the range, copies the recorded bytes
// and ends the write.
void ReplayEndBufferWriteRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientBuffer*>();
    const uint64_t offset = stream.ReadValue<uint64_t>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    // The block is read before any check, so that a refused write still leaves the stream at the
    // start of the next command.
    const void* data = worker.ReadDataBlock(stream, size, false);
    GfxBuffer* buffer = record != nullptr ? record->backend : nullptr;
    // The offset is tested first, so bufferSize - offset cannot go below zero. With a 256-byte
    // buffer and offset 192, a size of 64 passes because 64 bytes remain, and 65 is refused.
    // Offset 256 passes only with size 0.
    const uint64_t bufferSize = buffer != nullptr ? buffer->desc.size : 0;
    // Compared without forming offset + size, which could wrap.
    if (buffer == nullptr || offset > bufferSize || size > bufferSize - offset)
    {
        MORIX_LOG_ERROR("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    GfxDevice* device = worker.GetBackend();
    void* mapped = device->BeginBufferWrite(buffer, static_cast<size_t>(offset), static_cast<size_t>(size));
    // The copy needs both pointers, but the end call below runs either way, so begin and end stay
    // paired.
    if (mapped != nullptr && data != nullptr)
        std::memcpy(mapped, data, static_cast<size_t>(size));
    device->EndBufferWrite(buffer, static_cast<size_t>(size));
}

// A size of 0 has no block in the stream, matching the writer's own test. The backend is then
// called with a null pointer and size 0.
void ReplayUpdateConstantBufferBlock(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const uint64_t id = stream.ReadValue<uint64_t>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    const void* data = size != 0 ? worker.ReadDataBlock(stream, size, false) : nullptr;
    worker.GetBackend()->UpdateConstantBuffer(id, data, static_cast<size_t>(size));
}

void ReplaySetConstantBufferIds(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const uint64_t count = stream.ReadValue<uint64_t>();
    // This must precede the narrowing below: at the limit of 65536 ids the array takes 524288
    // bytes, which fits in 32 bits, while an unchecked 64-bit count might not.
    if (count > kMaxConstantBufferBindings)
    {
        // The arrays and the stage mask are left unread on this path, and the backend is not
        // called.
        worker.OnCommandNotHandled(kGfxCmd_SetConstantBuffers, stream);
        return;
    }
    const auto bytes = static_cast<uint32_t>(count * sizeof(uint64_t));
    // With a count of 0 the writer reserves no arrays, so none may be read here; the stage mask
    // then follows the count directly. Otherwise the current ids come first and the previous ids
    // second, each as its own piece.
    const auto* ids = count != 0 ? static_cast<const uint64_t*>(stream.ReadBytes(bytes, 8)) : nullptr;
    const auto* previous = count != 0 ? static_cast<const uint64_t*>(stream.ReadBytes(bytes, 8)) : nullptr;
    const uint32_t stageMask = stream.ReadValue<uint32_t>();
    worker.GetBackend()->SetConstantBuffers(static_cast<size_t>(count), ids, previous, stageMask);
}

// Size comes before offset here, unlike in the end-write command, which sends the offset first.
// Both are 64-bit values, so a mix-up would go unnoticed by the stream.
void ReplaySetComputeBufferDataBlock(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientBuffer*>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    const uint64_t offset = stream.ReadValue<uint64_t>();
    const void* data = worker.ReadDataBlock(stream, size, false);
    worker.GetBackend()->SetComputeBufferData(gfx_codec::ToBackend(static_cast<GfxBuffer*>(record)), data, static_cast<size_t>(size),
                                              static_cast<size_t>(offset));
}

// The destination is a raw pointer from the recording side and is handed to the backend during
// replay. The memory must therefore stay valid until then, and nothing in this command tells the
// caller when the data has arrived.
void ReplayGetComputeBufferDataInto(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientBuffer*>();
    auto* destination = stream.ReadValue<void*>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    const uint64_t offset = stream.ReadValue<uint64_t>();
    worker.GetBackend()->GetComputeBufferData(gfx_codec::ToBackend(static_cast<GfxBuffer*>(record)), destination, static_cast<size_t>(size),
                                              static_cast<size_t>(offset));
}
// Travels as one value, so its layout is part of the stream format shared by the writer and the
// replay below.
struct ConstantUploadHeader
{
    JobGroupHandle fence;
    uint64_t count;
};
// The count takes 8 of the 24 bytes, which leaves 16 for the fence and any padding. A change in
// the handle's size stops the build here instead of altering the stream format unnoticed.
static_assert(sizeof(ConstantUploadHeader) == 24, "the upload header is the fence and the count");

// The blocks were filled by jobs the fence ends; each is uploaded, then freed here.
void ReplayUploadConstantBufferBlocks(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto header = stream.ReadValue<ConstantUploadHeader>();
    // Each array takes count * 8 bytes and that product must fit in 32 bits. The largest count
    // allowed is 536870911, giving 4294967288 bytes; anything above is handled as 0, by the same
    // limit the writer applies.
    const uint32_t count = header.count > UINT32_MAX / 8 ? 0u : static_cast<uint32_t>(header.count);
    // The three arrays are separate reads in the writer's order: blocks, ids, sizes. They are read
    // for a count of 0 as well, because the writer makes its three reservations in that case too.
    const auto* blocks = static_cast<void* const*>(stream.ReadBytes(count * 8, 8));
    const auto* ids = static_cast<const uint64_t*>(stream.ReadBytes(count * 8, 8));
    const auto* sizes = static_cast<const uint64_t*>(stream.ReadBytes(count * 8, 8));
    // The stream holds pointers to the blocks, not their contents, so the command can be recorded
    // while jobs are still filling them. The wait must end before the loop reads the first block.
    if (header.fence.IsSet())
        header.fence.Wait();
    GfxDevice* device = worker.GetBackend();
    for (uint32_t i = 0; i < count; ++i)
    {
        void* block = nullptr;
        uint64_t id = 0;
        uint64_t size = 0;
        std::memcpy(&block, blocks + i, sizeof(block));
        std::memcpy(&id, ids + i, sizeof(id));
        std::memcpy(&size, sizes + i, sizeof(size));
        device->UpdateConstantBuffer(id, block, static_cast<size_t>(size));
        // Ownership of the block ends here, after the backend has taken the upload call. Blocks
        // must come from kMemTempJobAlloc, the caller must not free them, and one block may appear
        // only once in the array.
        MORIX_FREE(kMemTempJobAlloc, block);
    }
}
} // namespace

// The caller's data must hold at least record->desc.size bytes, because the length is taken from
// the record and not passed in.
void WriteGfxCmd_CreateBuffer(CrossThreadStream& stream, ClientBuffer* record, const void* data, BufferDataFlags flags)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CreateBuffer);
    stream.WriteValue<ClientBuffer*>(record);
    // Whether data exists is sent as its own word, because a null pointer writes no block and the
    // replay must know not to look for one.
    stream.WriteValue<uint32_t>(data != nullptr ? 1u : 0u);
    stream.WriteValue<uint32_t>(flags);
    if (data != nullptr)
        gfx_codec::WriteDataBlock(stream, data, record != nullptr ? record->desc.size : 0, (flags & kBufferDataHandedOver) != 0);
}

void WriteGfxCmd_UpdateBuffer(CrossThreadStream& stream, ClientBuffer* record, const void* data, BufferDataFlags flags)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_UpdateBuffer);
    stream.WriteValue<ClientBuffer*>(record);
    stream.WriteValue<uint32_t>(flags);
    stream.WriteValue<uint32_t>(data != nullptr ? 1u : 0u);
    if (data != nullptr)
        gfx_codec::WriteDataBlock(stream, data, record != nullptr ? record->desc.size : 0, (flags & kBufferDataHandedOver) != 0);
}

// After this call the recording side must not touch the record or put it in another command, since
// the replay deletes it. The record must have been allocated under kMemGfxThread, the label it is
// freed with.
void WriteGfxCmd_DeleteBuffer(CrossThreadStream& stream, ClientBuffer* record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DeleteBuffer);
    stream.WriteValue<ClientBuffer*>(record);
}

// The range is not checked here but at replay, where the backend buffer's size is known. A block
// is written even for size 0, because the replay reads one unconditionally.
void WriteGfxCmd_EndBufferWrite(CrossThreadStream& stream, ClientBuffer* record, uint64_t offset, const void* data, uint64_t size)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_EndBufferWrite);
    stream.WriteValue<ClientBuffer*>(record);
    stream.WriteValue<uint64_t>(offset);
    stream.WriteValue<uint64_t>(size);
    gfx_codec::WriteDataBlock(stream, data, size, false);
}

void WriteGfxCmd_UpdateConstantBuffer(CrossThreadStream& stream, uint64_t bufferId, const void* data, uint64_t size)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_UpdateConstantBuffer);
    stream.WriteValue<uint64_t>(bufferId);
    stream.WriteValue<uint64_t>(size);
    if (size != 0)
        gfx_codec::WriteDataBlock(stream, data, size, false);
}

void WriteGfxCmd_SetConstantBuffers(CrossThreadStream& stream, uint64_t count, const uint64_t* bufferIds, const uint64_t* previousIds,
                                    uint32_t stageMask)
{
    // Refusal comes before the command id is written, so the stream stays unchanged. Both arrays
    // are required once the count is above 0; a count of 0 is recorded with null arrays accepted.
    if (count > kMaxConstantBufferBindings || (count != 0 && (bufferIds == nullptr || previousIds == nullptr)))
    {
        MORIX_LOG_ERROR("SetConstantBuffers: %llu bindings cannot be recorded", static_cast<unsigned long long>(count));
        return;
    }
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetConstantBuffers);
    stream.WriteValue<uint64_t>(count);
    const auto bytes = static_cast<uint32_t>(count * sizeof(uint64_t));
    if (count != 0)
    {
        // Size and alignment must equal those of the matching ReadBytes call in the replay, or the
        // two sides would step to different positions.
        if (void* ids = stream.WriteAllocate(bytes, 8))
            std::memcpy(ids, bufferIds, bytes);
        if (void* previous = stream.WriteAllocate(bytes, 8))
            std::memcpy(previous, previousIds, bytes);
    }
    stream.WriteValue<uint32_t>(stageMask);
}

void WriteGfxCmd_SetComputeBufferData(CrossThreadStream& stream, ClientBuffer* record, const void* data, uint64_t size, uint64_t offset)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetComputeBufferData);
    stream.WriteValue<ClientBuffer*>(record);
    stream.WriteValue<uint64_t>(size);
    stream.WriteValue<uint64_t>(offset);
    gfx_codec::WriteDataBlock(stream, data, size, false);
}

// Only the pointer is recorded, so the destination must outlive the replay of this command.
void WriteGfxCmd_GetComputeBufferData(CrossThreadStream& stream, ClientBuffer* record, void* destination, uint64_t size, uint64_t offset)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_GetComputeBufferData);
    stream.WriteValue<ClientBuffer*>(record);
    stream.WriteValue<void*>(destination);
    stream.WriteValue<uint64_t>(size);
    stream.WriteValue<uint64_t>(offset);
}

void WriteGfxCmd_UploadConstantBufferData(CrossThreadStream& stream, JobGroupHandle& fence, size_t count, void* const* blocks,
                                          const uint64_t* bufferIds, const size_t* sizes)
{
    // A count whose arrays could not travel in one piece each is refused as empty.
    const uint64_t travelling = blocks != nullptr && bufferIds != nullptr && sizes != nullptr && count <= UINT32_MAX / 8 ? count : 0u;
    gfx_codec::WriteCommandId(stream, kGfxCmd_UploadConstantBufferData);
    // The header carries a copy of the fence, taken before the caller's handle is cleared at the
    // end.
    stream.WriteValue<ConstantUploadHeader>(ConstantUploadHeader{fence, travelling});
    // Each array is one reservation, as the reader takes it: near the ring's end both sides
    // then wrap at the same place.
    const uint32_t arrayBytes = static_cast<uint32_t>(travelling * 8);
    // Pointers and ids are copied as whole arrays, which relies on pointers being 8 bytes wide.
    if (auto* destination = static_cast<uint8_t*>(stream.WriteAllocate(arrayBytes, 8)))
        std::memcpy(destination, blocks, arrayBytes);
    if (auto* destination = static_cast<uint8_t*>(stream.WriteAllocate(arrayBytes, 8)))
        std::memcpy(destination, bufferIds, arrayBytes);
    if (auto* destination = static_cast<uint8_t*>(stream.WriteAllocate(arrayBytes, 8)))
    {
        // Sizes are widened one at a time, so the stream holds 64-bit values whatever the width of
        // size_t.
        for (uint64_t i = 0; i < travelling; ++i)
        {
            const uint64_t size = sizes[i];
            std::memcpy(destination + 8 * i, &size, 8);
        }
    }
    // The render thread waits for the fence now; the caller's handle no longer names it.
    fence.Clear();
}

namespace gfx_codec
{
// Each writer above has its replay entered here under the same command id. A new command needs
// both halves, with matching field order, and a line in this table.
void RegisterBufferCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_CreateBuffer, &ReplayCreateBufferRecord);
    SetReplay(table, kGfxCmd_UpdateBuffer, &ReplayUpdateBufferRecord);
    SetReplay(table, kGfxCmd_DeleteBuffer, &ReplayDeleteBufferRecord);
    SetReplay(table, kGfxCmd_EndBufferWrite, &ReplayEndBufferWriteRecord);
    SetReplay(table, kGfxCmd_UpdateConstantBuffer, &ReplayUpdateConstantBufferBlock);
    SetReplay(table, kGfxCmd_UploadConstantBufferData, &ReplayUploadConstantBufferBlocks);
    SetReplay(table, kGfxCmd_SetConstantBuffers, &ReplaySetConstantBufferIds);
    SetReplay(table, kGfxCmd_SetComputeBufferData, &ReplaySetComputeBufferDataBlock);
    SetReplay(table, kGfxCmd_GetComputeBufferData, &ReplayGetComputeBufferDataInto);
}
} // namespace gfx_codec
} // namespace morix
