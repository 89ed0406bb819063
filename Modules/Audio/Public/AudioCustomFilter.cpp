/*
 * Feeds mixer blocks through a managed method on the owning behaviour. CreateDSP stores the
 * filter's own pointer as the unit's user data, and ReadCallback takes it back out, attaches the
 * mixer thread to the domain recorded at creation and passes the block on to ProcessPiece. One
 * hold of the filter lock covers the whole block, because the managed array is shared between
 * filters. Around a restart of the sound system, ReleaseUnitBeforeClose has to run before
 * RestoreUnitAfterStart, as m_SavedBypassState carries the bypass from one to the other.
 */
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"

namespace morix
{
namespace
{
constexpr char kCustomFilterReportFile[] = "Modules/Audio/Public/AudioCustomFilter";
// The lines the filter's failures are reported at, as players have always printed them.
constexpr int kCreateReportLine = 86;
constexpr int kReleaseReportLine = 107;

// The line is passed in as a constant instead of __LINE__, so the logged text stays the same when
// code in this file moves.
void ReportFailure(FMOD_RESULT result, int line, const char* call)
{
    MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", kCustomFilterReportFile, line, call, FMOD_ErrorString(result));
}
} // namespace

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* owner) : m_OwnerBehaviour(owner)
{
    if (!GetAudioManager().GetSettings().disableAudio)
        CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter() { ReleaseDSP(); }

void AudioCustomFilter::CreateDSP()
{
    FMOD_DSP_DESCRIPTION dspdesc;
    // Zeroing leaves the callbacks that are not set below null, so the engine gets nothing but a
    // read function to call.
    std::memset(&dspdesc, 0, sizeof(dspdesc));
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    dspdesc.userdata = this;
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    // A missing system becomes an ordinary error result, so both kinds of failure go through the
    // same report.
    const FMOD_RESULT result = system != nullptr ? system->createDSP(&dspdesc, &m_DSP) : FMOD_ERR_UNINITIALIZED;
    if (result != FMOD_OK)
    {
        m_DSP = nullptr;
        ReportFailure(result, kCreateReportLine, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
    }
    if (m_DSP != nullptr)
    {
        m_DSP->setBypass(true);
        GetAudioManager().AddFilterUnitHolder(*this);
    }
    // A process without the scripting runtime (tools, the sound layer's tests) has no domain.
    m_ScriptDomain = g_ScriptingRuntime.mono_domain_get != nullptr ? GetCurrentManagedDomain() : nullptr;
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    // The result can be null, with audio disabled or after a failed creation. A failure is not
    // remembered, so the next call tries again.
    if (m_DSP != nullptr || GetAudioManager().GetSettings().disableAudio)
        return m_DSP;
    CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    // Makes a repeated release harmless, as when the destructor follows ReleaseUnitBeforeClose.
    if (m_DSP == nullptr)
        return;
    // A source playing the unit as its generator stops first, so no channel outlives the unit.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    // The engine's release waits for a block in progress; no lock of ours is held here.
    const FMOD_RESULT result = m_DSP->release();
    if (result != FMOD_OK)
        ReportFailure(result, kReleaseReportLine, "m_DSP->release()");
    m_DSP = nullptr;
    m_UnitNode.Unlink();
}

void AudioCustomFilter::ReleaseUnitBeforeClose()
{
    // The bypass can be read only while the unit exists, so this comes before ReleaseDSP.
    if (m_DSP != nullptr)
        m_DSP->getBypass(&m_SavedBypassState);
    ReleaseDSP();
}

void AudioCustomFilter::RestoreUnitAfterStart()
{
    // CreateDSP leaves a new unit bypassed, so the saved value is written even when it is false.
    if (FMOD::DSP* unit = GetOrCreateDSP())
        unit->setBypass(m_SavedBypassState);
}

void AudioCustomFilter::ProcessPiece(MonoArray* array, const float* in, float* out, int32_t samples, int32_t inChannels)
{
    std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(float)), in, static_cast<size_t>(samples) * sizeof(float));
    MonoObject* target = GetOrCreateManagedObject(m_OwnerBehaviour);
    MonoMethod* method = m_OwnerBehaviour->GetMethod(kScriptMethodOnAudioFilterRead);
    if (target == nullptr || method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitInstance(target, method);
    call.Arguments().AddArray(array);
    call.Arguments().AddInt(inChannels);
    call.SetInstanceID(m_OwnerBehaviour->GetInstanceID());
    MonoException* exception = nullptr;
    call.InvokeForObject(&exception);
    // The script edits the array in place, so the memory that carried the input is read back as
    // the output.
    if (exception == nullptr)
        std::memcpy(out, ManagedArrayElementAddress(array, 0, sizeof(float)), static_cast<size_t>(samples) * sizeof(float));
}

// Each exit returns FMOD_OK, so a disabled behaviour or a script exception does not reach the
// engine as an error.
FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
                                            int32_t outChannels)
{
    (void)outChannels;
    void* userData = nullptr;
    if (state == nullptr || reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return FMOD_OK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter->m_OwnerBehaviour == nullptr || !filter->m_OwnerBehaviour->GetEnabled())
        return FMOD_OK;
    ScriptSampleArrays* arrays = GetAudioManager().GetScriptSampleArraysIfCreated();
    // The channel check also protects the division that sizes a piece.
    if (arrays == nullptr || inChannels <= 0)
        return FMOD_OK;

    // Raised before the lock is taken, so IsInReadCallback is already true while this thread waits
    // for another filter.
    filter->m_InReadCallback.store(true, std::memory_order_release);
    AttachThreadToScripting(filter->m_ScriptDomain);
    {
        MutexLock lock(arrays->FilterLock());
        // Whole frames per piece, so the script always sees its channels interleaved.
        const int32_t capacity = arrays->GetFilterCapacity();
        // With a capacity of 4096 and 6 channels a piece is 682 frames, or 4092 samples; a block
        // of 1024 frames (6144 samples) then runs as 4092 and 2052. More channels than capacity
        // gives 0, and the loop does not run.
        const int32_t pieceFrames = capacity / inChannels;
        const int64_t total = static_cast<int64_t>(length) * inChannels;
        for (int64_t done = 0; pieceFrames > 0 && done < total;)
        {
            const int32_t samples = static_cast<int32_t>(std::min<int64_t>(total - done, static_cast<int64_t>(pieceFrames) * inChannels));
            MonoArray* array = arrays->GetFilterArray(samples);
            if (array == nullptr)
                break;
            filter->ProcessPiece(array, inBuffer + done, outBuffer + done, samples, inChannels);
            done += samples;
        }
        filter->m_InReadCallback.store(false, std::memory_order_release);
    }
    // Pairs with the attach above; the early returns all come before it, so no path leaves the
    // thread attached.
    DetachThreadFromScripting();
    return FMOD_OK;
}
} // namespace morix
