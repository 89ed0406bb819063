// Compute programs and constant buffers. Program code and constant data always stream, into
// the worker's data buffer. A command names at most 16 constant buffers: the writer refuses
// more, and the reader, which sized its arrays for 16, treats more as a corrupt stream.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Programs/ComputeShaderKernel.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// The count is signed, so negative values must be refused before the writers cast it to unsigned:
// -1 would become 4294967295. Writers call this before the command id goes out, so a refusal
// leaves the stream as it was.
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
    // On failure count still holds the value that was read, so callers must return without using
    // it as a loop bound or array size.
    count = stream.ReadValue<uint32_t>();
    if (count <= static_cast<uint32_t>(kMaxComputeConstantBuffers))
        return true;
    worker.OnCommandNotHandled(id, stream);
    return false;
}

// The handle made here is kept in the record, and later uniform, resource and destroy replays
// fetch it from there. This lets the recording side name a program before the backend has created
// it.
void ReplayCreateComputeProgramCode(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientComputeProgram*>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    const auto* code = static_cast<const uint8_t*>(worker.ReadStreamedBlock(stream, size));
    // If no code pointer came back, the size is passed as 0 as well, so the backend never sees a
    // length without bytes.
    const ComputeProgramHandle program = worker.GetBackend()->CreateComputeProgram(code, code != nullptr ? static_cast<size_t>(size) : 0);
    if (record != nullptr)
        record->backend = program;
}

// Deletes the backend program first, because its handle lives in the record that is freed right
// after.
void ReplayDestroyComputeProgramRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientComputeProgram*>();
    if (record == nullptr)
        return;
    worker.GetBackend()->DestroyComputeProgram(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}

// Gathers all records first, creates the buffers with a single backend call, then spreads the new
// handles back over the records.
void ReplayCreateComputeConstantBufferRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    uint32_t count = 0;
    if (!ReadConstantBufferCount(worker, stream, kGfxCmd_CreateComputeConstantBuffers, count))
        return;
    // The arrays have a fixed length, so the count check above must stay ahead of every loop that
    // fills them.
    ClientConstantBuffer* records[kMaxComputeConstantBuffers] = {};
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    ConstantBufferHandle created[kMaxComputeConstantBuffers] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        records[i] = stream.ReadValue<ClientConstantBuffer*>();
        // The size is read from the record at replay and is not in the stream, so it must not
        // change after recording. A null record keeps its slot with size 0, so sizes and created
        // handles stay lined up with the records.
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
        // A null record leaves a default handle in its slot, and the count passed to the backend
        // still includes it.
        if (record == nullptr)
            continue;
        // The handle is copied out before the record is freed, because the backend call comes only
        // after the loop. The same record must not appear twice in one command: its second turn
        // would read freed memory.
        buffers[i] = record->backend;
        MORIX_DELETE(record, kMemGfxThread);
    }
    worker.GetBackend()->DestroyComputeConstantBuffers(static_cast<int>(count), buffers);
}

// One entry of the update command, written and read as a single value, so writer and replay share
// this exact layout. With 8-byte pointers the fields take 20 bytes and the struct is padded to 24.
struct ConstantBufferUpdateWords
{
    ClientConstantBuffer* record;
    uint32_t size;
    uint32_t offset;
    int32_t bindPoint;
};

// Splits the recorded entries into the parallel arrays the backend expects, with index i naming
// the same buffer in each. The dirty mask is passed on without being interpreted here.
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
        // The handle is looked up at replay, so an update may be recorded before the buffer exists
        // on the backend, provided its create command comes earlier in the stream.
        buffers[i] = words.record != nullptr ? words.record->backend : ConstantBufferHandle{};
        sizes[i] = words.size;
        offsets[i] = words.offset;
        bindPoints[i] = words.bindPoint;
    }
    // One data block serves all entries. Its size follows them in the stream and has to be read
    // first to know how many bytes to take.
    const uint64_t dataSize = stream.ReadValue<uint64_t>();
    const auto* data = static_cast<const uint8_t*>(worker.ReadStreamedBlock(stream, dataSize));
    worker.GetBackend()->UpdateComputeConstantBuffers(static_cast<int>(count), buffers, dirtyMask, data, sizes, offsets, bindPoints);
}
// Compute resources travel item by item at the current position, the 8-byte values included
// (4-byte aligned, not 8): both sides copy them through memcpy.
void WriteResourceWord(CrossThreadStream& stream, uint32_t value) { stream.WriteValue<uint32_t>(value); }
// Alignment 4 lets the value follow the preceding words directly, wherever they end. The reader
// must ask for the same size and alignment.
void WriteUnalignedWide(CrossThreadStream& stream, uint64_t value)
{
    if (void* destination = stream.WriteAllocate(8, 4))
        std::memcpy(destination, &value, 8);
}
uint64_t ReadUnalignedWide(CrossThreadStream& stream)
{
    // Stays 0 if the stream returns no bytes.
    uint64_t value = 0;
    if (const void* source = stream.ReadBytes(8, 4))
        std::memcpy(&value, source, 8);
    return value;
}
// A null array is recorded as zeros, so every item keeps its fixed number of words. The replay
// cannot tell it from an array that really held zeros.
uint32_t ArrayItem(const uint32_t* values, uint32_t index) { return values != nullptr ? values[index] : 0u; }
uint64_t WideItem(const uint64_t* values, uint32_t index) { return values != nullptr ? values[index] : 0u; }

// The rebuilt arrays live in the two vectors until the call has returned.
struct RebuiltComputeResources
{
    // Its pointers lead into the two vectors below. Neither vector may be resized after
    // ReadComputeResources has set them, and the struct is only usable while both are alive.
    ComputeResources resources;
    dynamic_array<uint32_t> words{kMemTempAlloc};
    dynamic_array<uint64_t> wides{kMemTempAlloc};
};

// Turns the item-by-item stream back into one array per field. The read order must follow
// WriteGfxCmd_UpdateComputeResources exactly, as only the counts separate the groups.
void ReadComputeResources(CrossThreadStream& stream, RebuiltComputeResources& out)
{
    ComputeResources& r = out.resources;
    // Counts first, then the arrays in stream order; offsets into the vectors become pointers
    // once every item is in (the vectors grow while reading).
    size_t textureStart = 0, samplerStart = 0, bufferStart = 0, randomWriteStart = 0, bufferWideStart = 0, randomWriteWideStart = 0;
    // Regroups items by field: field k of item i lands at start + k * count + i. For two textures
    // the stream holds id0 dim0 bind0 id1 dim1 bind1, and the vector ends up with id0 id1 dim0
    // dim1 bind0 bind1; the last one sits at 2 * 2 + 1 = 5.
    auto readWords = [&](uint32_t count, uint32_t perItem, size_t& start) {
        start = out.words.size();
        // The cast comes before the multiplication so that the product is formed in size_t, not in
        // 32 bits. Leaving the new words uninitialized is fine because the loops below fill each
        // of them.
        out.words.resize_uninitialized(start + static_cast<size_t>(count) * perItem);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t k = 0; k < perItem; ++k)
                out.words[start + static_cast<size_t>(k) * count + i] = stream.ReadValue<uint32_t>();
    };
    r.textureCount = stream.ReadValue<uint32_t>();
    readWords(r.textureCount, 3, textureStart);
    r.samplerCount = stream.ReadValue<uint32_t>();
    readWords(r.samplerCount, 1, samplerStart);
    // Buffers cannot go through readWords, because each item ends with a 64-bit counter between
    // its words and the next item. Words and counters are therefore split over the two vectors as
    // they arrive.
    r.bufferCount = stream.ReadValue<uint32_t>();
    bufferStart = out.words.size();
    bufferWideStart = out.wides.size();
    out.words.resize_uninitialized(bufferStart + static_cast<size_t>(r.bufferCount) * 2);
    out.wides.resize_uninitialized(bufferWideStart + r.bufferCount);
    for (uint32_t i = 0; i < r.bufferCount; ++i)
    {
        out.words[bufferStart + i] = stream.ReadValue<uint32_t>();
        out.words[bufferStart + r.bufferCount + i] = stream.ReadValue<uint32_t>();
        out.wides[bufferWideStart + i] = ReadUnalignedWide(stream);
    }
    r.randomWriteCount = stream.ReadValue<uint32_t>();
    randomWriteStart = out.words.size();
    randomWriteWideStart = out.wides.size();
    out.words.resize_uninitialized(randomWriteStart + static_cast<size_t>(r.randomWriteCount) * 4);
    out.wides.resize_uninitialized(randomWriteWideStart + r.randomWriteCount);
    // Each item has four words and then a counter. With three items, word 2 of item 1 goes to 2 *
    // 3 + 1 = 7 places after the start of this group.
    for (uint32_t i = 0; i < r.randomWriteCount; ++i)
    {
        for (uint32_t k = 0; k < 4; ++k)
            out.words[randomWriteStart + static_cast<size_t>(k) * r.randomWriteCount + i] = stream.ReadValue<uint32_t>();
        out.wides[randomWriteWideStart + i] = ReadUnalignedWide(stream);
    }
    // Taken only after the last resize: growing a vector can move its storage, and earlier
    // pointers would then dangle.
    const uint32_t* words = out.words.data();
    const uint64_t* wides = out.wides.data();
    r.textureIds = words + textureStart;
    // The offsets repeat the k * count spacing used while reading, so a change to the field order
    // there must be made here too. A group with count 0 still gets pointers, which must not be
    // read.
    r.textureDimensions = words + textureStart + r.textureCount;
    r.textureBindPoints = words + textureStart + 2 * static_cast<size_t>(r.textureCount);
    r.samplers = words + samplerStart;
    r.bufferIds = words + bufferStart;
    r.bufferBindPoints = words + bufferStart + r.bufferCount;
    r.bufferCounters = wides + bufferWideStart;
    r.randomWriteBufferIds = words + randomWriteStart;
    r.randomWriteTextureIds = words + randomWriteStart + r.randomWriteCount;
    r.randomWriteDimensions = words + randomWriteStart + 2 * static_cast<size_t>(r.randomWriteCount);
    r.randomWriteBindPoints = words + randomWriteStart + 3 * static_cast<size_t>(r.randomWriteCount);
    r.randomWriteCounters = wides + randomWriteWideStart;
}

// The arrays vanish with the local when this returns, so the resources are valid only for the
// duration of the backend call.
void ReplayUpdateComputeResourceItems(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    RebuiltComputeResources rebuilt;
    ReadComputeResources(stream, rebuilt);
    worker.GetBackend()->UpdateComputeResources(rebuilt.resources);
}

// The limit is inclusive: a value of 65536 bytes is recorded and 65537 is refused.
constexpr uint64_t kMaxComputeUniformBytes = 64 * 1024;

// The parameter's fields go one by one: its name is a property id.
struct ComputeUniformRecord
{
    ClientComputeProgram* program;
    int32_t name;
    int32_t type;
    int32_t offset;
    int32_t arraySize;
    int32_t rowCount;
    int32_t colCount;
    uint32_t size;
    // Fills the struct up to 40 bytes with 8-byte pointers, a multiple of 8, so no hidden padding
    // is left at the end.
    uint32_t reserved;
};

// Rebuilds the parameter from the plain fields of the record and passes on the value bytes that
// follow it in the stream.
void ReplaySetComputeUniformValue(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const ComputeUniformRecord record = stream.ReadValue<ComputeUniformRecord>();
    const void* data = gfx_codec::ReadBytes(stream, record.size);
    ComputeShaderParam parameter;
    // Only the numeric id crosses over, so it must stand for the same name on both sides.
    parameter.name = FastPropertyName::FromId(record.name);
    parameter.type = record.type;
    parameter.offset = record.offset;
    parameter.arraySize = record.arraySize;
    parameter.rowCount = record.rowCount;
    parameter.colCount = record.colCount;
    // With no program the backend is still called, with a default handle; the resource replay
    // below skips its call instead.
    const ComputeProgramHandle program = record.program != nullptr ? record.program->backend : ComputeProgramHandle{};
    worker.GetBackend()->SetComputeUniform(program, parameter, record.size, data);
}

void ReplayApplyComputeProgramResourcesRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto record = stream.ReadValue<ComputeProgramResourcesRecord>();
    // The whole record has been read by now, so returning early leaves the stream at the next
    // command.
    if (record.program == nullptr || record.kernel == nullptr || record.constantBuffers == nullptr || record.looseParams == nullptr)
        return;
    // Kernel, constant buffers and loose parameters are dereferenced here, during replay. The
    // recording side must keep them alive and unchanged until then.
    worker.GetBackend()->ApplyComputeProgramResources(record.program->backend, *record.kernel, *record.constantBuffers, *record.looseParams,
                                                      record.resourcesResolved);
}
} // namespace

// The size goes ahead of the code because the replay needs it to read the block.
void WriteGfxCmd_CreateComputeProgram(CrossThreadStream& stream, ClientComputeProgram* record, const uint8_t* code, uint64_t size)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CreateComputeProgram);
    stream.WriteValue<ClientComputeProgram*>(record);
    stream.WriteValue<uint64_t>(size);
    gfx_codec::WriteStreamedBlock(stream, code, size);
}

// The replay frees the record under kMemGfxThread, so it must have been allocated there and must
// not be used by the recording side after this call.
void WriteGfxCmd_DestroyComputeProgram(CrossThreadStream& stream, ClientComputeProgram* record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DestroyComputeProgram);
    stream.WriteValue<ClientComputeProgram*>(record);
}

// Records pointers only: sizes are read from the records, and handles stored into them, at replay.
// Returns false for a count outside 0 to the limit, in which case no handles will ever arrive from
// this call.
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

// When this returns true the records belong to the replay, which frees them. When it returns false
// nothing was recorded and they remain the caller's.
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
    // The entries are copied into the stream, so the caller's array may go away after the call,
    // but the records they point to must live until replay.
    for (int i = 0; i < count; ++i)
        stream.WriteValue(ConstantBufferUpdateWords{buffers[i].record, buffers[i].size, buffers[i].offset, buffers[i].bindPoint});
    stream.WriteValue<uint64_t>(dataSize);
    gfx_codec::WriteStreamedBlock(stream, data, dataSize);
    return true;
}

bool WriteGfxCmd_SetComputeUniform(CrossThreadStream& stream, ClientComputeProgram* program, const ComputeShaderParam& parameter,
                                   const void* data, uint64_t size)
{
    // Null data is accepted only together with size 0. The check runs before anything is written,
    // so a refused uniform leaves no partial command behind.
    if (size > kMaxComputeUniformBytes || (data == nullptr && size != 0))
    {
        MORIX_LOG_ERROR("SetComputeUniform: a value of %llu bytes cannot be recorded (at most %llu); nothing was recorded",
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(kMaxComputeUniformBytes));
        return false;
    }
    // The empty braces zero the reserved word too, so no uninitialized bytes enter the stream.
    ComputeUniformRecord record{};
    record.program = program;
    record.name = parameter.name.GetId();
    record.type = parameter.type;
    record.offset = parameter.offset;
    record.arraySize = parameter.arraySize;
    record.rowCount = parameter.rowCount;
    record.colCount = parameter.colCount;
    // Cannot lose bits, because the size was limited to 65536 above. The replay uses this field as
    // the length of the bytes that follow.
    record.size = static_cast<uint32_t>(size);
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetComputeUniform);
    stream.WriteValue<ComputeUniformRecord>(record);
    gfx_codec::WriteBytes(stream, data, record.size);
    return true;
}

// Writes each group as a count followed by whole items: 12 bytes per texture, 4 per sampler, 16
// per buffer and 24 per random-write target. Two textures, one sampler, no buffers and one
// random-write target take 4 + 24 + 4 + 4 + 4 + 4 + 24 = 68 bytes after the command id.
void WriteGfxCmd_UpdateComputeResources(CrossThreadStream& stream, const ComputeResources& resources)
{
    const ComputeResources& r = resources;
    gfx_codec::WriteCommandId(stream, kGfxCmd_UpdateComputeResources);
    WriteResourceWord(stream, r.textureCount);
    for (uint32_t i = 0; i < r.textureCount; ++i)
    {
        WriteResourceWord(stream, ArrayItem(r.textureIds, i));
        WriteResourceWord(stream, ArrayItem(r.textureDimensions, i));
        WriteResourceWord(stream, ArrayItem(r.textureBindPoints, i));
    }
    WriteResourceWord(stream, r.samplerCount);
    for (uint32_t i = 0; i < r.samplerCount; ++i)
        WriteResourceWord(stream, ArrayItem(r.samplers, i));
    WriteResourceWord(stream, r.bufferCount);
    for (uint32_t i = 0; i < r.bufferCount; ++i)
    {
        WriteResourceWord(stream, ArrayItem(r.bufferIds, i));
        WriteResourceWord(stream, ArrayItem(r.bufferBindPoints, i));
        // The counter has to be written last in its item, after both words, as the reader takes it
        // there.
        WriteUnalignedWide(stream, WideItem(r.bufferCounters, i));
    }
    WriteResourceWord(stream, r.randomWriteCount);
    for (uint32_t i = 0; i < r.randomWriteCount; ++i)
    {
        WriteResourceWord(stream, ArrayItem(r.randomWriteBufferIds, i));
        WriteResourceWord(stream, ArrayItem(r.randomWriteTextureIds, i));
        WriteResourceWord(stream, ArrayItem(r.randomWriteDimensions, i));
        WriteResourceWord(stream, ArrayItem(r.randomWriteBindPoints, i));
        WriteUnalignedWide(stream, WideItem(r.randomWriteCounters, i));
    }
}

// Copies the record itself but not what its pointers lead to. If one of the four pointers is null,
// the command is still recorded and the replay drops it.
void WriteGfxCmd_ApplyComputeProgramResources(CrossThreadStream& stream, const ComputeProgramResourcesRecord& record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_ApplyComputeProgramResources);
    stream.WriteValue<ComputeProgramResourcesRecord>(record);
}

namespace gfx_codec
{
// Pairs each command id written above with the replay that reads the same fields; registering a
// replay under another id would make it misread the stream.
void RegisterComputeCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_CreateComputeProgram, &ReplayCreateComputeProgramCode);
    SetReplay(table, kGfxCmd_DestroyComputeProgram, &ReplayDestroyComputeProgramRecord);
    SetReplay(table, kGfxCmd_CreateComputeConstantBuffers, &ReplayCreateComputeConstantBufferRecords);
    SetReplay(table, kGfxCmd_DestroyComputeConstantBuffers, &ReplayDestroyComputeConstantBufferRecords);
    SetReplay(table, kGfxCmd_UpdateComputeConstantBuffers, &ReplayUpdateComputeConstantBufferData);
    SetReplay(table, kGfxCmd_SetComputeUniform, &ReplaySetComputeUniformValue);
    SetReplay(table, kGfxCmd_UpdateComputeResources, &ReplayUpdateComputeResourceItems);
    SetReplay(table, kGfxCmd_ApplyComputeProgramResources, &ReplayApplyComputeProgramResourcesRecord);
}
} // namespace gfx_codec
} // namespace morix
