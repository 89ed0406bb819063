// State objects: the command carries the recorder's record; the render thread creates the back
// end's state object from the record's description and stores it there.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// The id goes first because the replay functions start reading at the pointer. The description
// itself does not travel: it is read from the record at replay, so the record must stay alive and
// its sourceState unchanged until then.
template<class Record>
void WriteStateRecordCommand(CrossThreadStream& stream, GfxCommandId id, Record* record)
{
    gfx_codec::WriteCommandId(stream, id);
    stream.WriteValue<Record*>(record);
}

// Reads the pointer back, builds the state from sourceState and stores it in the record's backend.
// The other three replays follow the same pattern with their own record type.
void ReplayCreateBlendStateRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    // The pointer is consumed before it is tested, so a null record creates nothing and still
    // leaves the stream at the next command.
    if (auto* record = stream.ReadValue<ClientBlendState*>())
        record->backend = worker.GetBackend()->CreateBlendState(record->sourceState);
}
void ReplayCreateDepthStateRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    if (auto* record = stream.ReadValue<ClientDepthState*>())
        record->backend = worker.GetBackend()->CreateDepthState(record->sourceState);
}
void ReplayCreateStencilStateRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    if (auto* record = stream.ReadValue<ClientStencilState*>())
        record->backend = worker.GetBackend()->CreateStencilState(record->sourceState);
}
void ReplayCreateRasterStateRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    if (auto* record = stream.ReadValue<ClientRasterState*>())
        record->backend = worker.GetBackend()->CreateRasterState(record->sourceState);
}
} // namespace

void WriteGfxCmd_CreateBlendState(CrossThreadStream& stream, ClientBlendState* record)
{
    WriteStateRecordCommand(stream, kGfxCmd_CreateBlendState, record);
}
void WriteGfxCmd_CreateDepthState(CrossThreadStream& stream, ClientDepthState* record)
{
    WriteStateRecordCommand(stream, kGfxCmd_CreateDepthState, record);
}
void WriteGfxCmd_CreateStencilState(CrossThreadStream& stream, ClientStencilState* record)
{
    WriteStateRecordCommand(stream, kGfxCmd_CreateStencilState, record);
}
void WriteGfxCmd_CreateRasterState(CrossThreadStream& stream, ClientRasterState* record)
{
    WriteStateRecordCommand(stream, kGfxCmd_CreateRasterState, record);
}

namespace gfx_codec
{
// The stream carries no type information, so an id must be paired with the replay that reads the
// record type its writer sent. A swapped pair would treat one record as another.
void RegisterStateCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_CreateBlendState, &ReplayCreateBlendStateRecord);
    SetReplay(table, kGfxCmd_CreateDepthState, &ReplayCreateDepthStateRecord);
    SetReplay(table, kGfxCmd_CreateStencilState, &ReplayCreateStencilStateRecord);
    SetReplay(table, kGfxCmd_CreateRasterState, &ReplayCreateRasterStateRecord);
}
} // namespace gfx_codec
} // namespace morix
