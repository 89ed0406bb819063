#include "Modules/Director/DirectorModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Modules/Director/PlayableDirectorBindings.h"

namespace morix
{
namespace
{
float DeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
float FixedDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}
float UnscaledDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDynamicTime().unscaledDeltaTime : 0.0f;
}
float TimeScale()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetTimeScale() : 1.0f;
}
// The frame's flags through the player's door; without it, as a frame table starts them.
bool PlayingAtFrameStart()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame != nullptr && frame->WasPlayingAtFrameStart != nullptr && frame->WasPlayingAtFrameStart();
}
bool FrameRenderingEnabled()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame == nullptr || frame->IsFrameRenderingEnabled == nullptr || frame->IsFrameRenderingEnabled();
}
bool DeviceIsValid()
{
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr && device->IsValidState();
}

// The audio clock comes from the audio module's interface, when a module gives one.
bool HasAudioClock()
{
    const AudioModuleInterface* audio = GetAudioInterface();
    return audio != nullptr && audio->GetDSPClock != nullptr;
}
uint64_t DSPClock()
{
    const AudioModuleInterface* audio = GetAudioInterface();
    return audio != nullptr && audio->GetDSPClock != nullptr ? audio->GetDSPClock() : 0;
}
uint32_t OutputSampleRate()
{
    const AudioModuleInterface* audio = GetAudioInterface();
    return audio != nullptr && audio->GetOutputSampleRate != nullptr ? audio->GetOutputSampleRate() : 0;
}
uint32_t DSPBufferLength()
{
    const AudioModuleInterface* audio = GetAudioInterface();
    return audio != nullptr && audio->GetDSPBufferSize != nullptr ? audio->GetDSPBufferSize() : 0;
}

const DirectorFrameServices kFrameServices = {&DeltaTime,           &FixedDeltaTime,        &UnscaledDeltaTime, &TimeScale,
                                              &PlayingAtFrameStart, &FrameRenderingEnabled, &DeviceIsValid,     &DSPClock,
                                              &OutputSampleRate,    &DSPBufferLength,       &HasAudioClock};

template<int Phase>
void PhaseSlot()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->RunPhaseSlot(Phase);
}
void FrameStart()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->BeginFrame();
}
void FixedTime()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->SampleFixedTime();
}
void QueuedEvaluations()
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->EvaluatePendingGraphs();
}

struct SlotRow
{
    PlayerLoopPosition position;
    PlayerLoopCallback callback;
};
constexpr SlotRow kSlots[] = {
    {kPlayerLoopDirectorFrameStart, &FrameStart},
    {kPlayerLoopDirectorFixedTimeUpdate, &FixedTime},
    {kPlayerLoopDirectorEvaluationPhase0, &PhaseSlot<0>},
    {kPlayerLoopDirectorEvaluationPhase1, &PhaseSlot<1>},
    {kPlayerLoopDirectorEvaluationPhase2, &PhaseSlot<2>},
    {kPlayerLoopDirectorEvaluationPhase3, &PhaseSlot<3>},
    {kPlayerLoopDirectorEvaluationPhase4, &PhaseSlot<4>},
    {kPlayerLoopDirectorQueuedEvaluations, &QueuedEvaluations},
    {kPlayerLoopDirectorEvaluationPhase5, &PhaseSlot<5>},
    {kPlayerLoopDirectorEvaluationPhase6, &PhaseSlot<6>},
};

void DirectorModuleInitialize()
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        for (const SlotRow& row : kSlots)
            frame->SetFrameCallback(row.position, row.callback);
    SetDirectorFrameServices(&kFrameServices);
}

// Only the slots that still hold the director's callbacks are cleared.
void DirectorModuleCleanup()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr)
        for (const SlotRow& row : kSlots)
            if (frame->GetFrameCallback(row.position) == row.callback)
                frame->SetFrameCallback(row.position, nullptr);
    if (GetDirectorFrameServices() == &kFrameServices)
        SetDirectorFrameServices(nullptr);
}
} // namespace

// The PlayableDirector class registers itself with the module's classes (module "Director");
// the module adds its frame slots, the director's internal calls and their clean-up.
void RegisterDirectorModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &DirectorModuleInitialize, &RegisterPlayableDirectorBindings, &DirectorModuleCleanup);
}

void SetDirectorPaused(bool paused)
{
    if (DirectorManager* manager = GetDirectorManager())
        manager->SetPaused(paused);
}
} // namespace morix
