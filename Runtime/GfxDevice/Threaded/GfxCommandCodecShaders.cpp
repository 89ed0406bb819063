// GPU programs, shader property blocks, plug-in events with data, and GPU skinning records.
// A copied property block travels serialized (its 8-byte size, then the bytes padded to 4) and
// is rebuilt on the render thread as a view of the stream's bytes; a shared one travels as its
// address with a reference the recorder took and the render thread drops.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// The command has no payload: it is just the prompt for the worker to serve the program requests
// it can reach itself.
void ReplayServeGpuProgramRequests(GfxDeviceWorker& worker, CrossThreadStream&) { worker.ServeProgramRequests(); }

// The size is read first because it decides the form of what follows: that many copied bytes, or a
// single pointer.
void ReplayIssuePluginEventAndDataBytes(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto function = stream.ReadValue<PluginEventAndDataFunction>();
    const int eventId = stream.ReadValue<int32_t>();
    const uint64_t size = stream.ReadValue<uint64_t>();
    // Copied bytes when there is a size, else the caller's pointer as it is.
    void* data = nullptr;
    // The writer never records a size above 32 bits, so the zero in this expression only keeps the
    // cast from cutting a larger value short.
    if (size != 0)
        data = const_cast<void*>(gfx_codec::ReadBytes(stream, size > UINT32_MAX ? 0u : static_cast<uint32_t>(size)));
    else
        data = stream.ReadValue<void*>();
    worker.GetBackend()->IssuePluginEventAndData(function, eventId, static_cast<size_t>(size), data);
}

// The parameters are copied out of the stream so that the destination can be replaced with the
// back end's. The callback's pointer refers to this local copy, which ends with the function.
void ReplayIssuePluginCustomBlitRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto callback = stream.ReadValue<PluginEventAndDataFunction>();
    PluginCustomBlitParams params = stream.ReadValue<PluginCustomBlitParams>();
    params.destination = gfx_codec::ToBackend(params.destination);
    worker.GetBackend()->IssuePluginCustomBlit(callback, &params);
}

// The back end's object is stored in the recorder's own record. Its backend field is therefore set
// when the command is replayed, not when it is recorded.
void ReplayCreateGpuSkinningRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    if (auto* record = stream.ReadValue<ClientGpuSkinningData*>())
        record->backend = worker.GetBackend()->CreateGpuSkinningData();
}

// Ends what the create command began: first the back end's object, if there is one, then the
// record itself. The record is freed here, so the recorder must not use it after writing this
// command.
void ReplayDeleteGpuSkinningRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientGpuSkinningData*>();
    if (record == nullptr)
        return;
    if (record->backend != nullptr)
        worker.GetBackend()->DeleteGpuSkinningData(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}
// Callback for ApplySerialized, which hands back the rebuilt block together with the device passed
// as its last argument.
void ApplyCopiedPropertyBlock(const ShaderPropertyBlock& block, void* device)
{
    static_cast<GfxDevice*>(device)->SetShaderPropertiesCopied(block);
}

void ReplaySetShaderPropertiesFromBytes(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const uint64_t size = stream.ReadValue<uint64_t>();
    const uint32_t travelling = size > UINT32_MAX ? 0u : static_cast<uint32_t>(size);
    // The bytes are read before the hooks are tested, so the stream stands at the next command
    // even when the block cannot be applied.
    const void* bytes = gfx_codec::ReadBytes(stream, travelling);
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    if (hooks == nullptr || hooks->ApplySerialized == nullptr || bytes == nullptr)
        return;
    hooks->ApplySerialized(bytes, travelling, &ApplyCopiedPropertyBlock, worker.GetBackend());
}

void ReplaySetShaderPropertiesSharedBlock(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const auto* block = stream.ReadValue<const ShaderPropertyBlock*>();
    if (block == nullptr)
        return;
    // The device uses the block before the reference is dropped, since that reference may be the
    // last one keeping it alive.
    worker.GetBackend()->SetShaderPropertiesShared(*block);
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    if (hooks != nullptr && hooks->Release != nullptr)
        hooks->Release(*block);
}
// Sent as one piece so that all stages' pointers can be copied with two memcpy calls: programs
// from offset 0, layouts from offset 48. The value blocks follow it, one for each stage that has a
// program.
struct StagePrograms
{
    GpuProgram* programs[kGpuProgramStageCount];
    const GpuProgramParameters* layouts[kGpuProgramStageCount];
};
static_assert(sizeof(StagePrograms) == 96, "six programs, then six layouts");

// The stages' prepared values are read in place; the device binds them during the call.
// Each replaying thread keeps one bindings record whose stage fields are all rewritten here:
// zeroing a fresh record and a copy of the stage block for every command cost more than the
// rest of the replay.
void ReplaySetShadersThreadableStages(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    thread_local GpuProgramBindings bindings;
    static_assert(sizeof(bindings.programs) + sizeof(bindings.layouts) == sizeof(StagePrograms), "the stage block is both arrays");
    if (const auto* stages = static_cast<const uint8_t*>(stream.ReadBytes(sizeof(StagePrograms), alignof(StagePrograms))))
    {
        std::memcpy(bindings.programs, stages + offsetof(StagePrograms, programs), sizeof(bindings.programs));
        std::memcpy(bindings.layouts, stages + offsetof(StagePrograms, layouts), sizeof(bindings.layouts));
    }
    else
    {
        // The bindings outlive the command, so without this the programs of the previous one would
        // still be set. With all of them null, the loop below reads no values either.
        std::fill(std::begin(bindings.programs), std::end(bindings.programs), nullptr);
        std::fill(std::begin(bindings.layouts), std::end(bindings.layouts), nullptr);
    }
    for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
    {
        // Cleared for stages without a program too, because the reused record may still point at
        // values from an earlier command.
        bindings.values[stage] = nullptr;
        bindings.valueSizes[stage] = 0;
        // Such a stage has neither size nor values in the stream. With programs in stages 0 and 4
        // only, exactly two size and value pairs are read.
        if (bindings.programs[stage] == nullptr)
            continue;
        bindings.valueSizes[stage] = stream.ReadValue<uint32_t>();
        bindings.values[stage] = static_cast<const uint8_t*>(gfx_codec::ReadBytes(stream, bindings.valueSizes[stage]));
    }
    GfxDevice* device = worker.GetBackend();
    // The threadable interface is preferred when the worker has one; otherwise the same bindings
    // go through the device's main-thread entry.
    if (GfxThreadableDevice* threadable = worker.GetThreadableBackend())
        threadable->SetShadersThreadable(bindings, nullptr);
    else
        device->SetShadersMainThread(bindings, nullptr);
    // The prepared values already hold the view and projection the matrices changed to.
    device->ClearMatrixChangedBits();
}
} // namespace

void WriteGfxCmd_CreateGpuProgram(CrossThreadStream& stream) { gfx_codec::WriteCommandId(stream, kGfxCmd_CreateGpuProgram); }

// With a size the data is copied now and the caller may reuse its memory. With size zero only the
// pointer travels, so whatever it points to must stay valid until the event is replayed.
void WriteGfxCmd_IssuePluginEventAndData(CrossThreadStream& stream, PluginEventAndDataFunction function, int eventId, const void* data,
                                         uint64_t size)
{
    // Sizes that do not fit 32 bits are turned into zero, which selects the pointer form below.
    if (size > UINT32_MAX)
        size = 0;
    gfx_codec::WriteCommandId(stream, kGfxCmd_IssuePluginEventAndData);
    stream.WriteValue<PluginEventAndDataFunction>(function);
    stream.WriteValue<int32_t>(eventId);
    stream.WriteValue<uint64_t>(size);
    if (size != 0)
        gfx_codec::WriteBytes(stream, data, static_cast<uint32_t>(size));
    else
        stream.WriteValue<const void*>(data);
}

void WriteGfxCmd_IssuePluginCustomBlit(CrossThreadStream& stream, PluginEventAndDataFunction callback, const PluginCustomBlitParams& params)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_IssuePluginCustomBlit);
    stream.WriteValue<PluginEventAndDataFunction>(callback);
    stream.WriteValue<PluginCustomBlitParams>(params);
}

// Only the address is recorded, so the record must exist until the replay has filled in its
// backend field.
void WriteGfxCmd_CreateGpuSkinningData(CrossThreadStream& stream, ClientGpuSkinningData* record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CreateGpuSkinningData);
    stream.WriteValue<ClientGpuSkinningData*>(record);
}

void WriteGfxCmd_DeleteGpuSkinningData(CrossThreadStream& stream, ClientGpuSkinningData* record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DeleteGpuSkinningData);
    stream.WriteValue<ClientGpuSkinningData*>(record);
}

// Returns false without touching the stream when a needed hook is missing, the block has no
// properties, or its size is zero or beyond 32 bits. The caller can tell from this that no command
// was recorded.
bool WriteGfxCmd_SetShaderPropertiesCopied(CrossThreadStream& stream, const ShaderPropertyBlock& block)
{
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    if (hooks == nullptr || hooks->HasProperties == nullptr || hooks->GetSerializedSize == nullptr || hooks->SerializeTo == nullptr ||
        !hooks->HasProperties(block))
        return false;
    const size_t size = hooks->GetSerializedSize(block);
    if (size == 0 || size > UINT32_MAX)
        return false;
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetShaderPropertiesCopied);
    stream.WriteValue<uint64_t>(size);
    // The block is serialized directly into the stream, which spares a temporary copy. Later
    // changes to the block do not reach the replay.
    if (void* destination = stream.WriteAllocate(static_cast<uint32_t>(size), gfx_codec::kStreamAlignment))
        hooks->SerializeTo(block, destination);
    return true;
}

bool WriteGfxCmd_SetShaderPropertiesShared(CrossThreadStream& stream, const ShaderPropertyBlock& block)
{
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    if (hooks == nullptr || hooks->HasProperties == nullptr || hooks->Retain == nullptr || !hooks->HasProperties(block))
        return false;
    // Taken before the address is written: from then on the render thread may replay the command
    // and release the block. As only the address travels, the replay sees the block as it is at
    // that time.
    hooks->Retain(block);
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetShaderPropertiesShared);
    stream.WriteValue<const ShaderPropertyBlock*>(&block);
    return true;
}

// Records the programs and layouts of all stages, then the prepared values of those with a
// program. When blockPositions is given, it receives the write position just after each size word;
// entries of stages without a program are left alone.
void WriteGfxCmd_SetShadersThreadable(CrossThreadStream& stream, const GpuProgramBindings& bindings, uint32_t* blockPositions)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetShadersThreadable);
    // The stage block is filled where it lies in the stream.
    if (auto* stages = static_cast<StagePrograms*>(stream.WriteAllocate(sizeof(StagePrograms), alignof(StagePrograms))))
    {
        for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
        {
            stages->programs[stage] = bindings.programs[stage];
            // A stage without a program gets a null layout, so no leftover pointer from the
            // bindings is recorded.
            stages->layouts[stage] = bindings.programs[stage] != nullptr ? bindings.layouts[stage] : nullptr;
        }
    }
    for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
    {
        if (bindings.programs[stage] == nullptr)
            continue;
        // A stage with a program but no values still writes its size, as zero, because the replay
        // reads a size for every program it finds.
        const uint32_t size = bindings.values[stage] != nullptr ? bindings.valueSizes[stage] : 0u;
        stream.WriteValue<uint32_t>(size);
        if (blockPositions != nullptr)
            blockPositions[stage] = stream.GetWritePosition();
        gfx_codec::WriteBytes(stream, bindings.values[stage], size);
    }
}

namespace gfx_codec
{
// Both property block commands end in the same back end but differ in ownership: the copied one
// reads its bytes from the stream, the shared one gives up a reference.
void RegisterShaderCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_CreateGpuProgram, &ReplayServeGpuProgramRequests);
    SetReplay(table, kGfxCmd_SetShaderPropertiesCopied, &ReplaySetShaderPropertiesFromBytes);
    SetReplay(table, kGfxCmd_SetShaderPropertiesShared, &ReplaySetShaderPropertiesSharedBlock);
    SetReplay(table, kGfxCmd_SetShadersThreadable, &ReplaySetShadersThreadableStages);
    SetReplay(table, kGfxCmd_IssuePluginEventAndData, &ReplayIssuePluginEventAndDataBytes);
    SetReplay(table, kGfxCmd_IssuePluginCustomBlit, &ReplayIssuePluginCustomBlitRecord);
    SetReplay(table, kGfxCmd_CreateGpuSkinningData, &ReplayCreateGpuSkinningRecord);
    SetReplay(table, kGfxCmd_DeleteGpuSkinningData, &ReplayDeleteGpuSkinningRecord);
}
} // namespace gfx_codec
} // namespace morix
