#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// Graphics jobs of the recording client (threading modes 3 and 4): each job records into a
// pooled secondary client on a job-system thread, and the main stream gets, per job, the command
// that makes the render thread replay that job's stream at this point. The jobs therefore run
// in parallel while their commands replay in job order between the main commands around them.

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientPool.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

namespace morix
{
namespace
{
struct GraphicsJobRecord
{
    GraphicsJobFunction function;
    GraphicsJobContext* context;
    void* userData;
    uint64_t reserved;
};
static_assert(sizeof(GraphicsJobRecord) == 32, "a job record is 32 bytes");

bool IsGraphicsJobsMode(GfxThreadingMode mode) { return mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs; }
} // namespace

void GfxDeviceClient::ResendJobSettings()
{
    // Sent even when unchanged: the stream before this point may be another client's.
    Dispatch<&GfxDevice::SetInvertProjectionMatrix>(GetInvertProjectionMatrix());
    SetInvertCulling(GetInvertCulling());
    SetForcedCullMode(GetForcedCullMode());
    SetGlobalDepthBias(GetGlobalDepthBias(), GetGlobalSlopeDepthBias());
    SetSRGBWrite(m_SRGBWrite);
}

void GfxDeviceClient::ExecuteGraphicsJobs(int count, GraphicsJobFunction function, GraphicsJobContext* const* contexts, void* userData,
                                          JobGroupHandle fence)
{
    // Jobs run in order here when nothing records, outside the job modes, inside a display list
    // (its bytes cannot hold a stream that is refilled for the next job), on a job's own client,
    // and without a job system to run them on.
    if (!m_RecordCommands || !IsGraphicsJobsMode(GetGfxThreadingMode()) || m_RecordingDepth != 0 || m_SecondaryClient ||
        !JobQueueExists() || contexts == nullptr)
    {
        GfxDevice::ExecuteGraphicsJobs(count, function, contexts, userData, fence);
        return;
    }
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, 1);
    for (int i = 0; i < count; ++i)
    {
        GraphicsJobContext* context = contexts[i];
        if (context == nullptr)
            continue;
        GraphicsJobRecord* record = MORIX_NEW(GraphicsJobRecord, kMemTempJobAlloc, GraphicsJobRecord{function, context, userData, 0});
        GfxDeviceClient* job = GetGfxDeviceClientPool().AcquireClientDevice(m_Worker);
        job->CopyContextDataFrom(*this);
        job->FollowPrimary(*this);
        context->AddReference();
        context->device = job;
        WriteGfxCmd_ExecuteGraphicsJobs(*m_CommandStream, job->m_RecordingStates[0].m_Stream);
        AddJobFence(&GfxDeviceClient::GraphicsJobBody, record, fence, batcher);
    }
    ResendJobSettings();
    CommitCommands();
    batcher.Flush();
}

void GfxDeviceClient::GraphicsJobBody(void* jobRecord)
{
    auto* record = static_cast<GraphicsJobRecord*>(jobRecord);
    GraphicsJobContext* context = record->context;
    auto* job = static_cast<GfxDeviceClient*>(context->device);
    GfxDevice* previous = CurrentGfxDevice();
    SetCurrentGfxDevice(job);
    job->ResendJobSettings();
    if (record->function != nullptr)
        record->function(context, record->userData);
    context->Finish();
    if (job->m_RecordingDepth != 0)
    {
        // The pooled client must come back without a recording open for the next job.
        MORIX_LOG_ERROR("A graphics job left a display list recording open; it is ended here");
        GfxDisplayList* list = nullptr;
        job->EndRecording(&list, nullptr);
        if (list != nullptr)
            list->Release();
    }
    // The render thread replays this stream until this command, whatever the job did: it goes
    // to the job's own stream even when the job left a recording or the device's ownership open.
    CrossThreadStream& stream = *job->m_RecordingStates[0].m_Stream;
    WriteGfxCmd_ReleaseClientDevice(stream, job,
                                    [](GfxDeviceClient* jobClient) { GetGfxDeviceClientPool().ReleaseClientDevice(jobClient); });
    stream.WriteSubmitData();
    // The client may already be back in the pool and another job's: it is not touched again.
    context->device = nullptr;
    context->Release();
    SetCurrentGfxDevice(previous);
    MORIX_DELETE(record, kMemTempJobAlloc);
}
} // namespace morix
