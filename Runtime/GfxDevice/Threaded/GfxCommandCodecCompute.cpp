// Compute programs and constant buffers. Program code and constant data always stream, into
// the worker's data buffer. A command names at most 16 constant buffers: the writer refuses
// more, and the reader, which sized its arrays for 16, treats more as a corrupt stream.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
bool ConstantBufferCountFits(int count, const char* command)
{
    if (count >= 0 && count <= kMaxComputeConstantBuffers)
        return true;
    MORIX_LOG_ERROR("%s: %d constant buffers, at most %d can be recorded; nothing was recorded", command, count, kMaxComputeConstantBuffers);
    return false;
}

// Reads a count the writer bounded; a larger one means the stream is not what was written.
bool ReadConstantBufferCount(GfxDeviceWorker& worker, CrossThreadStream& stream, GfxCommandId id, uint32_t& count)
{
    count = stream.ReadValue<uint32_t>();
    if (count <= static_cast<uint32_t>(kMaxComputeConstantBuffers))
        return true;
    worker.OnCommandNotHandled(id, stream);
    return false;
}

void ReplayCreateComputeProgramCode(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientComputeProgram*>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    const auto* code = static_cast<const uint8_t*>(worker.ReadStreamedBlock(stream, size));
    const ComputeProgramHandle program = worker.GetBackend()->CreateComputeProgram(code, code != nullptr ? static_cast<size_t>(size) : 0);
    if (record != nullptr)
        record->backend = program;
}

void ReplayDestroyComputeProgramRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientComputeProgram*>();
    if (record == nullptr)
        return;
    worker.GetBackend()->DestroyComputeProgram(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}

void ReplayCreateComputeConstantBufferRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    uint32_t count = 0;
    if (!ReadConstantBufferCount(worker, stream, kGfxCmd_CreateComputeConstantBuffers, count))
        return;
    ClientConstantBuffer* records[kMaxComputeConstantBuffers] = {};
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    ConstantBufferHandle created[kMaxComputeConstantBuffers] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        records[i] = stream.ReadValue<ClientConstantBuffer*>();
        sizes[i] = records[i] != nullptr ? records[i]->size : 0;
    }
    worker.GetBackend()->CreateComputeConstantBuffers(static_cast<int>(count), sizes, created);
    for (uint32_t i = 0; i < count; ++i)
        if (records[i] != nullptr)
            records[i]->backend = created[i];
}

void ReplayDestroyComputeConstantBufferRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    uint32_t count = 0;
    if (!ReadConstantBufferCount(worker, stream, kGfxCmd_DestroyComputeConstantBuffers, count))
        return;
    ConstantBufferHandle buffers[kMaxComputeConstantBuffers] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* record = stream.ReadValue<ClientConstantBuffer*>();
        if (record == nullptr)
            continue;
        buffers[i] = record->backend;
        MORIX_DELETE(record, kMemGfxThread);
    }
    worker.GetBackend()->DestroyComputeConstantBuffers(static_cast<int>(count), buffers);
}

struct ConstantBufferUpdateWords
{
    ClientConstantBuffer* record;
    uint32_t size;
    uint32_t offset;
    int32_t bindPoint;
};

void ReplayUpdateComputeConstantBufferData(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    uint32_t count = 0;
    if (!ReadConstantBufferCount(worker, stream, kGfxCmd_UpdateComputeConstantBuffers, count))
        return;
    const uint32_t dirtyMask = stream.ReadValue<uint32_t>();
    ConstantBufferHandle buffers[kMaxComputeConstantBuffers] = {};
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    uint32_t offsets[kMaxComputeConstantBuffers] = {};
    int bindPoints[kMaxComputeConstantBuffers] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto words = stream.ReadValue<ConstantBufferUpdateWords>();
        buffers[i] = words.record != nullptr ? words.record->backend : ConstantBufferHandle{};
        sizes[i] = words.size;
        offsets[i] = words.offset;
        bindPoints[i] = words.bindPoint;
    }
    const uint64_t dataSize = stream.ReadValue<uint64_t>();
    const auto* data = static_cast<const uint8_t*>(worker.ReadStreamedBlock(stream, dataSize));
    worker.GetBackend()->UpdateComputeConstantBuffers(static_cast<int>(count), buffers, dirtyMask, data, sizes, offsets, bindPoints);
}
} // namespace

void WriteGfxCmd_CreateComputeProgram(CrossThreadStream& stream, ClientComputeProgram* record, const uint8_t* code, uint64_t size)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CreateComputeProgram);
    stream.WriteValue<ClientComputeProgram*>(record);
    stream.WriteValue<uint64_t>(size);
    gfx_codec::WriteStreamedBlock(stream, code, size);
}

void WriteGfxCmd_DestroyComputeProgram(CrossThreadStream& stream, ClientComputeProgram* record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DestroyComputeProgram);
    stream.WriteValue<ClientComputeProgram*>(record);
}

bool WriteGfxCmd_CreateComputeConstantBuffers(CrossThreadStream& stream, int count, ClientConstantBuffer* const* records)
{
    if (!ConstantBufferCountFits(count, "CreateComputeConstantBuffers"))
        return false;
    gfx_codec::WriteCommandId(stream, kGfxCmd_CreateComputeConstantBuffers);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        stream.WriteValue<ClientConstantBuffer*>(records[i]);
    return true;
}

bool WriteGfxCmd_DestroyComputeConstantBuffers(CrossThreadStream& stream, int count, ClientConstantBuffer* const* records)
{
    if (!ConstantBufferCountFits(count, "DestroyComputeConstantBuffers"))
        return false;
    gfx_codec::WriteCommandId(stream, kGfxCmd_DestroyComputeConstantBuffers);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        stream.WriteValue<ClientConstantBuffer*>(records[i]);
    return true;
}

bool WriteGfxCmd_UpdateComputeConstantBuffers(CrossThreadStream& stream, int count, const ComputeConstantBufferUpdate* buffers, uint32_t dirtyMask,
                                              const uint8_t* data, uint64_t dataSize)
{
    if (!ConstantBufferCountFits(count, "UpdateComputeConstantBuffers"))
        return false;
    gfx_codec::WriteCommandId(stream, kGfxCmd_UpdateComputeConstantBuffers);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(count));
    stream.WriteValue<uint32_t>(dirtyMask);
    for (int i = 0; i < count; ++i)
        stream.WriteValue(ConstantBufferUpdateWords{buffers[i].record, buffers[i].size, buffers[i].offset, buffers[i].bindPoint});
    stream.WriteValue<uint64_t>(dataSize);
    gfx_codec::WriteStreamedBlock(stream, data, dataSize);
    return true;
}

namespace gfx_codec
{
void RegisterComputeCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_CreateComputeProgram, &ReplayCreateComputeProgramCode);
    SetReplay(table, kGfxCmd_DestroyComputeProgram, &ReplayDestroyComputeProgramRecord);
    SetReplay(table, kGfxCmd_CreateComputeConstantBuffers, &ReplayCreateComputeConstantBufferRecords);
    SetReplay(table, kGfxCmd_DestroyComputeConstantBuffers, &ReplayDestroyComputeConstantBufferRecords);
    SetReplay(table, kGfxCmd_UpdateComputeConstantBuffers, &ReplayUpdateComputeConstantBufferData);
}
} // namespace gfx_codec
} // namespace morix
