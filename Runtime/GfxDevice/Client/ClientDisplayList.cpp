#include "Runtime/GfxDevice/Client/ClientDisplayList.h"

// Display lists of the client: BeginRecording and EndRecording, the shader binding that notes
// which recorded values a call refreshes, and the call itself.

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
bool ClientDisplayList::Build(const uint8_t* recorded, uint32_t size, ClientRecordingState& state, bool asRecorded)
{
    bytes.assign(recorded, recorded + size);
    patches.Clear();
    if (!asRecorded)
        patches.AppendShifted(state.m_Patches, 0);
    shadersSet = state.m_ShadersSet;
    std::memcpy(stageActive, state.m_StageActive, sizeof(stageActive));
    stencilRefBits = state.m_StencilRefBits;
    calledLists.swap(state.m_CalledLists);
    if (patches.FitsWithin(size))
        return true;
    // A parameter layout that disagrees with the values it wrote: patching would write past
    // the commands. The list runs once as recorded.
    MORIX_LOG_ERROR("A display list's shader values lie outside its %u recorded bytes; the list is not kept", size);
    patches.Clear();
    return false;
}

void ClientDisplayList::Replay(const ShaderPropertyStore* properties) { m_Owner.CallDisplayList(*this, properties); }

bool GfxDeviceClient::BeginRecording()
{
    // One level only: a begin while a recording is open is refused and changes nothing.
    if (m_RecordingDepth != 0)
        return false;
    SetRecordingFlag(true);
    const ClientRecordingState& previous = *m_CurrentRecordingState;
    m_RecordingDepth = 1;
    if (++m_RecordingNumber == 0)
        m_RecordingNumber = 1;
    ClientRecordingState& state = m_RecordingStates[1];
    std::memcpy(state.m_StageActive, previous.m_StageActive, sizeof(state.m_StageActive));
    state.m_ShadersSet = false;
    state.m_StencilRefBits = 0;
    m_CurrentRecordingState = &state;
    m_RecordCommands = true;
    m_CommandStream = state.m_Stream;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertyStore* parameters)
{
    return FinishRecording(outList, parameters, false);
}

bool GfxDeviceClient::EndRecordingAsRecorded(GfxDisplayList** outList) { return FinishRecording(outList, nullptr, true); }

bool GfxDeviceClient::FinishRecording(GfxDisplayList** outList, const ShaderPropertyStore* parameters, bool asRecorded)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingDepth == 0)
        return false;
    ClientRecordingState& state = m_RecordingStates[1];
    CrossThreadStream& stream = *state.m_Stream;
    WriteGfxCmd_DisplayListEnd(stream);
    bool cannotKeep = state.m_CannotKeep || (state.m_ValuesUnrefreshable && !asRecorded);
    ClientDisplayList* list = MORIX_NEW(ClientDisplayList, kMemGfxDevice, *this);
    if (!list->Build(stream.GetReadBuffer(), stream.GetWritePosition(), state, asRecorded))
        cannotKeep = true;

    state.m_CannotKeep = state.m_ValuesUnrefreshable = state.m_ShadersSet = false;
    std::memset(state.m_StageActive, 0, sizeof(state.m_StageActive));
    state.m_StencilRefBits = 0;
    stream.ResetGrowable();
    state.m_Patches.Clear();

    m_RecordingDepth = 0;
    SetRecordingFlag(false);
    m_RecordCommands = m_Serialize;
    m_CurrentRecordingState = &m_RecordingStates[0];
    m_CommandStream = m_RecordingStates[0].m_Stream;

    // The captured calls take effect now; a recorded call holds a reference of its own.
    list->Replay(parameters);
    if (cannotKeep || outList == nullptr)
    {
        list->Release();
        return false;
    }
    *outList = list;
    return true;
}

GfxDeviceWorker* GfxDeviceClient::DisplayListReplayer()
{
    if (m_Worker != nullptr)
        return m_Worker;
    if (m_RealDevice == nullptr)
        return nullptr;
    if (m_ReplayWorker == nullptr)
    {
        m_ReplayWorker = MORIX_NEW(GfxDeviceWorker, kMemGfxThread, nullptr);
        if (GfxThreadableDevice* threadable = AsThreadableDevice(m_RealDevice))
            m_ReplayWorker->AttachBackend(threadable);
        else
            m_ReplayWorker->AttachBackend(m_RealDevice);
    }
    return m_ReplayWorker;
}

void GfxDeviceClient::DestroyDisplayListReplayer()
{
    if (m_ReplayWorker == nullptr)
        return;
    // The back end is this client's owner's, not the replayer's to destroy.
    m_ReplayWorker->AttachBackend(static_cast<GfxDevice*>(nullptr));
    MORIX_DELETE(m_ReplayWorker, kMemGfxThread);
    m_ReplayWorker = nullptr;
}

void GfxDeviceClient::CallDisplayList(ClientDisplayList& list, const ShaderPropertyStore* properties)
{
    const uint64_t valueBytes = list.patches.GetValueBytes();
    dynamic_array<uint8_t> values(kMemTempAlloc);
    if (valueBytes != 0)
    {
        values.resize_initialized(static_cast<size_t>(valueBytes), 0);
        const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
        if (hooks != nullptr && hooks->ResolvePatches != nullptr)
            hooks->ResolvePatches(list.patches, properties, values.data());
    }
    if (m_RecordCommands && m_CommandStream != nullptr)
    {
        list.Retain();
        // Captured inside another recording, the call's reference is the outer list's: its
        // replays keep it, and the outer list drops it when it goes.
        if (m_RecordingDepth != 0)
            m_CurrentRecordingState->m_CalledLists.push_back(&list);
        WriteGfxCmd_CallDisplayList(*m_CommandStream, &list, values.data(), static_cast<uint32_t>(valueBytes));
        CommitCommands();
    }
    else
    {
        if (valueBytes != 0)
            list.patches.WriteValues(values.data(), list.bytes.data());
        if (GfxDeviceWorker* replayer = DisplayListReplayer())
            replayer->ReplayRecording(list.bytes.data(), static_cast<uint32_t>(list.bytes.size()));
    }
    if (list.shadersSet)
        std::memcpy(m_CurrentRecordingState->m_StageActive, list.stageActive, sizeof(list.stageActive));
    SetStencilRefBits(list.stencilRefBits);
}

void GfxDeviceClient::RecordShadersWithPatches(const GpuProgramBindings& programs)
{
    ClientRecordingState& state = *m_CurrentRecordingState;
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    if (hooks == nullptr || hooks->RecordValues == nullptr || (programs.localProperties == nullptr && programs.globalProperties == nullptr))
    {
        // Values prepared from stores nobody named cannot be refreshed by a later call.
        for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
            if (programs.programs[stage] != nullptr && programs.valueSizes[stage] != 0)
                state.m_ValuesUnrefreshable = true;
        WriteGfxCmd_SetShadersThreadable(*m_CommandStream, programs);
        return;
    }
    // The values again, noting where those a call refreshes (global, built-in and default
    // ones) land; relative to each block, then moved to the block's place in the recording.
    GpuProgramBindings recorded = programs;
    dynamic_array<uint8_t> blobs[kGpuProgramStageCount] = {dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
                                                           dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc),
                                                           dynamic_array<uint8_t>(kMemTempAlloc), dynamic_array<uint8_t>(kMemTempAlloc)};
    ValuePatchList stagePatches[kGpuProgramStageCount];
    bool textureDefaulted = false;
    for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
    {
        if (programs.programs[stage] == nullptr || programs.layouts[stage] == nullptr)
            continue;
        programs.layouts[stage]->RecordValues(programs.localProperties, programs.globalProperties, blobs[stage], 0, &stagePatches[stage],
                                              &textureDefaulted);
        recorded.values[stage] = blobs[stage].data();
        recorded.valueSizes[stage] = static_cast<uint32_t>(blobs[stage].size());
    }
    uint32_t positions[kGpuProgramStageCount] = {};
    WriteGfxCmd_SetShadersThreadable(*m_CommandStream, recorded, positions);
    for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
        if (recorded.programs[stage] != nullptr)
            state.m_Patches.AppendShifted(stagePatches[stage], positions[stage]);
    // A texture that fell back to a default was found nowhere a call could refresh it from.
    if (textureDefaulted)
        state.m_ValuesUnrefreshable = true;
}
} // namespace morix
