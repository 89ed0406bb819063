/*
 * Moves data blocks and byte runs through the command stream and builds the replay functions of
 * the plain commands. WriteDataBlock does not record which form it chose, so a reader must reach
 * the same answer through ChooseReadForm from the same size and byPointer, or it misreads what
 * follows. The command list is expanded twice: once to define a replay function per plain command,
 * once to enter each in the table under its identifier.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace gfx_codec
{
DataBlockForm ChooseWriteForm(const CrossThreadStream& stream, uint64_t size, bool byPointer)
{
    if (byPointer)
        return DataBlockForm::ByPointer;
    // Compares the travelling size, not the caller's: a 5 GiB block counts as 0 bytes, so it goes
    // in line as an empty block.
    if (stream.GetMode() == CrossThreadStream::kModeGrowable || TravellingBlockSize(size) <= stream.GetChunkSize())
        return DataBlockForm::InLine;
    return DataBlockForm::Streamed;
}

DataBlockForm ChooseReadForm(const CrossThreadStream& stream, uint64_t size, bool byPointer)
{
    if (byPointer)
        return DataBlockForm::ByPointer;
    const CrossThreadStream::Mode mode = stream.GetMode();
    // A read-only stream replays a recording, which was growable when written.
    if (mode == CrossThreadStream::kModeReadOnly || mode == CrossThreadStream::kModeGrowable ||
        TravellingBlockSize(size) <= stream.GetReaderChunkSize())
        return DataBlockForm::InLine;
    return DataBlockForm::Streamed;
}

void WriteDataBlock(CrossThreadStream& stream, const void* data, uint64_t size, bool byPointer)
{
    // By pointer there is no 32-bit limit, since only the address is written.
    if (!byPointer && size > UINT32_MAX)
        MORIX_LOG_ERROR("A data block of %llu bytes cannot be sent to the render thread", static_cast<unsigned long long>(size));
    const uint32_t travelling = TravellingBlockSize(size);
    switch (ChooseWriteForm(stream, size, byPointer))
    {
        case DataBlockForm::ByPointer:
            // The bytes stay where they are, so the memory must remain valid until the replay has
            // used it.
            stream.WriteValue<const void*>(data);
            stream.WriteSubmitData();
            return;
        case DataBlockForm::Streamed:
            stream.WriteStreamingData(data, travelling, kStreamAlignment, kStreamChunkSize);
            return;
        case DataBlockForm::InLine:
            break;
    }
    // The reader takes in-line bytes in place: everything before them must be visible first.
    stream.WriteSubmitData();
    WriteBytes(stream, data, travelling);
    stream.WriteSubmitData();
}

void WriteStreamedBlock(CrossThreadStream& stream, const void* data, uint64_t size)
{
    if (size > UINT32_MAX)
        MORIX_LOG_ERROR("A data block of %llu bytes cannot be sent to the render thread", static_cast<unsigned long long>(size));
    const uint32_t travelling = TravellingBlockSize(size);
    stream.WriteStreamingData(travelling != 0 ? data : nullptr, travelling, kStreamAlignment, kStreamChunkSize);
}

void WriteBytes(CrossThreadStream& stream, const void* data, uint32_t size)
{
    // Matches ReadBytes, which leaves the stream untouched for 0 bytes.
    if (size == 0)
        return;
    if (void* destination = stream.WriteAllocate(size, kStreamAlignment))
    {
        // Null data still fills the reserved bytes, with zeros, so the reader finds the length it
        // expects.
        if (data != nullptr)
            std::memcpy(destination, data, size);
        else
            std::memset(destination, 0, size);
    }
}

const void* ReadBytes(CrossThreadStream& stream, uint32_t size) { return size != 0 ? stream.ReadBytes(size, kStreamAlignment) : nullptr; }

namespace
{
// ReadArgument has already exchanged the recorder's records for back-end objects when the lambda
// runs, so the operation gets its arguments as they are.
#define MORIX_GFX_COMMAND_REPLAY_Plain(Name)                                                                                               \
    void ReplayPlain_##Name(GfxDeviceWorker& worker, CrossThreadStream& stream)                                                            \
    {                                                                                                                                      \
        GfxDevice* device = worker.GetBackend();                                                                                           \
        PlainCommand<gfx_operation_signature::Name>::Replay(stream, [device](auto&... arguments) { device->Name(arguments...); });        \
    }
// Special commands expand to nothing here. Kind is pasted onto the macro's name, so a new kind
// needs its own macro both here and in RegisterPlainCommandReplays.
#define MORIX_GFX_COMMAND_REPLAY_Special(Name)
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done) MORIX_GFX_COMMAND_REPLAY_##Kind(Name)
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
#undef MORIX_GFX_COMMAND_REPLAY_Special
#undef MORIX_GFX_COMMAND_REPLAY_Plain
} // namespace

// Fills only the plain commands' entries; those of special commands are left as the caller had
// them.
void RegisterPlainCommandReplays(ReplayTable& table)
{
#define MORIX_GFX_COMMAND_REGISTER_Plain(Name) SetReplay(table, kGfxCmd_##Name, &ReplayPlain_##Name);
#define MORIX_GFX_COMMAND_REGISTER_Special(Name)
#define MORIX_GFX_COMMAND(Id, Name, Kind, Publish, Done) MORIX_GFX_COMMAND_REGISTER_##Kind(Name)
#include "Runtime/GfxDevice/Threaded/GfxCommands.inc"
#undef MORIX_GFX_COMMAND
#undef MORIX_GFX_COMMAND_REGISTER_Special
#undef MORIX_GFX_COMMAND_REGISTER_Plain
}
} // namespace gfx_codec
} // namespace morix
