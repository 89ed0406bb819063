// Frames, signals and the hand-over of the device between threads: presents, the CPU fence
// counter, frame statistics, quit and end-of-recording, thread ownership and GPU fences. The
// done signal and the publishes of these commands are the worker's (GfxCommands.inc says
// which); the readers here store results before it posts.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
constexpr int kPresentWithoutParameter = -1;

struct PresentWords
{
    uint32_t signal;
    int32_t parameter;
    uint32_t presentNumber;
};
static_assert(sizeof(PresentWords) == 12, "a present is 12 bytes");

void ReplayPresentFrameAndSignal(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const PresentWords words = stream.ReadValue<PresentWords>();
    GfxDevice* device = worker.GetBackend();
    if (words.parameter == kPresentWithoutParameter)
        device->PresentFrame(kPresentWithoutParameter);
    else
        device->PresentFrameWithParam(words.parameter);
    // The number goes out before the signal, so a thread woken by this present reads its
    // number and not the previous one.
    worker.StorePresentNumber(words.presentNumber);
    if ((words.signal & 0xFF) != 0)
        worker.PostPresent();
}

void ReplayHandleInvalidStateInto(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* result = stream.ReadValue<bool*>();
    const bool valid = worker.GetBackend()->HandleInvalidState();
    if (result != nullptr)
        *result = valid;
}

void ReplayCheckValidState(GfxDeviceWorker& worker, CrossThreadStream&) { worker.NoteBackendValidity(worker.GetBackend()->IsValidState()); }
void ReplayFinishRenderingOnBackend(GfxDeviceWorker& worker, CrossThreadStream&) { worker.GetBackend()->FinishRendering(); }
void ReplayCountCpuFence(GfxDeviceWorker& worker, CrossThreadStream&) { worker.IncrementCpuFence(); }

void ReplayBeginFrameStatsTiming(GfxDeviceWorker& worker, CrossThreadStream&)
{
    worker.GetBackend()->BeginFrameStats();
    ResetRenderThreadWaitMicroseconds();
}

// Time blocked waiting for commands is not time spent rendering. The statistics record gains
// its render-thread time with the device's frame timing; until then there is nothing to take
// the wait from.
template<class Stats>
void SubtractRenderThreadWait(Stats& stats, double seconds)
{
    if constexpr (requires { stats.renderThreadSeconds; })
        stats.renderThreadSeconds -= static_cast<decltype(stats.renderThreadSeconds)>(seconds);
}

void ReplayEndFrameStatsTiming(GfxDeviceWorker& worker, CrossThreadStream&)
{
    GfxDevice* device = worker.GetBackend();
    device->EndFrameStats();
    SubtractRenderThreadWait(device->GetFrameStats(), static_cast<double>(GetRenderThreadWaitMicroseconds()) * 1000.0 * 1e-9);
}

// The values go into the list's bytes first: this replay has finished with the previous call's
// before the next call's values are copied in. A call read from another list's bytes (a
// read-only stream) is that list's to hold: its reference stays for the next replay.
void ReplayCallDisplayListPatched(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const bool heldByCallingList = stream.GetMode() == CrossThreadStream::kModeReadOnly;
    auto* list = stream.ReadValue<DisplayListRecord*>();
    if (list == nullptr)
        return;
    const uint64_t size = list->patches.GetValueBytes();
    const void* values = gfx_codec::ReadBytes(stream, static_cast<uint32_t>(size));
    if (values != nullptr)
        list->patches.WriteValues(static_cast<const uint8_t*>(values), list->bytes.data());
    worker.ReplayRecording(list->bytes.data(), static_cast<uint32_t>(list->bytes.size()));
    if (!heldByCallingList)
        list->Release();
}

// A job's stream is chained: reading blocks until the job has written the next commands, and
// the job always ends it with kGfxCmd_ReleaseClientDevice.
void ReplayGraphicsJobStream(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* jobStream = stream.ReadValue<CrossThreadStream*>();
    if (jobStream == nullptr)
        return;
    while (!worker.RunCommand(*jobStream))
    {
    }
}

void ReplayReleaseClientDevice(GfxDeviceWorker&, CrossThreadStream& stream)
{
    auto* jobClient = stream.ReadValue<GfxDeviceClient*>();
    if (const GfxJobClientRelease release = stream.ReadValue<GfxJobClientRelease>())
        release(jobClient);
}

void ReplaySynchronizeStatsCopy(GfxDeviceWorker& worker, CrossThreadStream&) { worker.CopyStatsFromBackend(); }
void ReplayEndOfReplay(GfxDeviceWorker&, CrossThreadStream&) {}

void ReplayAcquireOwnershipOnRenderThread(GfxDeviceWorker& worker, CrossThreadStream&)
{
    worker.GetBackend()->AcquireThreadOwnership();
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    worker.SetOwnsDevice(true);
}

void ReplayReleaseOwnershipOnRenderThread(GfxDeviceWorker& worker, CrossThreadStream&)
{
    worker.GetBackend()->ReleaseThreadOwnership();
    worker.SetOwnsDevice(false);
}

template<bool Insert>
void ReplayGpuFenceAndRelease(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* fence = stream.ReadValue<GpuFenceRecord*>();
    (void)stream.ReadValue<uint32_t>(); // the stage: this build's devices have one queue
    if (Insert)
        worker.GetBackend()->InsertGpuFence(fence);
    else
        worker.GetBackend()->WaitOnGpuFence(fence);
    // The recorder took a reference for us.
    if (fence != nullptr)
        ReleaseGpuFenceReference(fence);
}

void WriteCommandAlone(CrossThreadStream& stream, GfxCommandId id) { gfx_codec::WriteCommandId(stream, id); }

void WriteFenceCommand(CrossThreadStream& stream, GfxCommandId id, GpuFenceRecord* fence, uint32_t stage)
{
    gfx_codec::WriteCommandId(stream, id);
    stream.WriteValue<GpuFenceRecord*>(fence);
    stream.WriteValue<uint32_t>(stage);
}
} // namespace

void WriteGfxCmd_PresentFrame(CrossThreadStream& stream, bool signal, int parameter, uint32_t presentNumber)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_PresentFrame);
    stream.WriteValue(PresentWords{signal ? 1u : 0u, parameter, presentNumber});
}

void WriteGfxCmd_HandleInvalidState(CrossThreadStream& stream, bool* result)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_HandleInvalidState);
    stream.WriteValue<bool*>(result);
}

void WriteGfxCmd_CheckValidState(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_CheckValidState); }
void WriteGfxCmd_FinishRendering(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_FinishRendering); }
void WriteGfxCmd_InsertCpuFence(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_InsertCpuFence); }
void WriteGfxCmd_BeginFrameStats(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_BeginFrameStats); }
void WriteGfxCmd_EndFrameStats(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_EndFrameStats); }
void WriteGfxCmd_SynchronizeStats(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_SynchronizeStats); }
void WriteGfxCmd_Quit(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_Quit); }
void WriteGfxCmd_DisplayListEnd(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_DisplayListEnd); }
void WriteGfxCmd_CallDisplayList(CrossThreadStream& stream, DisplayListRecord* list, const void* values, uint32_t size)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_CallDisplayList);
    stream.WriteValue<DisplayListRecord*>(list);
    gfx_codec::WriteBytes(stream, values, size);
}
void WriteGfxCmd_ExecuteGraphicsJobs(CrossThreadStream& stream, CrossThreadStream* jobStream)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_ExecuteGraphicsJobs);
    stream.WriteValue<CrossThreadStream*>(jobStream);
}
void WriteGfxCmd_ReleaseClientDevice(CrossThreadStream& stream, GfxDeviceClient* jobClient, GfxJobClientRelease release)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_ReleaseClientDevice);
    stream.WriteValue<GfxDeviceClient*>(jobClient);
    stream.WriteValue<GfxJobClientRelease>(release);
}
void WriteGfxCmd_AcquireThreadOwnership(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_AcquireThreadOwnership); }
void WriteGfxCmd_ReleaseThreadOwnership(CrossThreadStream& stream) { WriteCommandAlone(stream, kGfxCmd_ReleaseThreadOwnership); }

void WriteGfxCmd_InsertGpuFence(CrossThreadStream& stream, GpuFenceRecord* fence, uint32_t stage)
{
    WriteFenceCommand(stream, kGfxCmd_InsertGpuFence, fence, stage);
}

void WriteGfxCmd_WaitOnGpuFence(CrossThreadStream& stream, GpuFenceRecord* fence, uint32_t stage)
{
    WriteFenceCommand(stream, kGfxCmd_WaitOnGpuFence, fence, stage);
}

namespace gfx_codec
{
void RegisterFrameCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_PresentFrame, &ReplayPresentFrameAndSignal);
    SetReplay(table, kGfxCmd_HandleInvalidState, &ReplayHandleInvalidStateInto);
    SetReplay(table, kGfxCmd_CheckValidState, &ReplayCheckValidState);
    SetReplay(table, kGfxCmd_FinishRendering, &ReplayFinishRenderingOnBackend);
    SetReplay(table, kGfxCmd_InsertCpuFence, &ReplayCountCpuFence);
    SetReplay(table, kGfxCmd_BeginFrameStats, &ReplayBeginFrameStatsTiming);
    SetReplay(table, kGfxCmd_EndFrameStats, &ReplayEndFrameStatsTiming);
    SetReplay(table, kGfxCmd_SynchronizeStats, &ReplaySynchronizeStatsCopy);
    SetReplay(table, kGfxCmd_Quit, &ReplayEndOfReplay);
    SetReplay(table, kGfxCmd_DisplayListEnd, &ReplayEndOfReplay);
    SetReplay(table, kGfxCmd_CallDisplayList, &ReplayCallDisplayListPatched);
    SetReplay(table, kGfxCmd_ExecuteGraphicsJobs, &ReplayGraphicsJobStream);
    SetReplay(table, kGfxCmd_ReleaseClientDevice, &ReplayReleaseClientDevice);
    SetReplay(table, kGfxCmd_AcquireThreadOwnership, &ReplayAcquireOwnershipOnRenderThread);
    SetReplay(table, kGfxCmd_ReleaseThreadOwnership, &ReplayReleaseOwnershipOnRenderThread);
    SetReplay(table, kGfxCmd_InsertGpuFence, &ReplayGpuFenceAndRelease<true>);
    SetReplay(table, kGfxCmd_WaitOnGpuFence, &ReplayGpuFenceAndRelease<false>);
}
} // namespace gfx_codec
} // namespace morix
