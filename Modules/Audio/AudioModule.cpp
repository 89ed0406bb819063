#include "Modules/Audio/AudioModule.h"

#include "Runtime/Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix
{
namespace
{
void AudioFrameUpdate()
{
    const TimeManager* time = TimeManagerInstance();
    GetAudioManager().Update(time != nullptr ? time->GetDeltaTime() : 0.0f,
                             time != nullptr ? time->GetDynamicTime().unscaledDeltaTime : 0.0f);
}

void AudioDomainCreated() { GetAudioManager().OnScriptingDomainCreated(); }
void AudioDomainUnloading() { GetAudioManager().OnScriptingDomainUnloading(); }

bool AudioOutputAvailable() { return !GetAudioManager().IsAudioDisabled(); }
uint64_t AudioMixClock() { return GetAudioManager().GetHostState().mixClock.load(std::memory_order_relaxed); }
uint32_t AudioOutputSampleRate() { return GetAudioManager().GetHostState().sampleRate.load(std::memory_order_relaxed); }
uint32_t AudioDSPBufferLength() { return GetAudioManager().GetHostState().bufferLength.load(std::memory_order_relaxed); }

const AudioModuleInterface kAudioInterface = {.IsAudioOutputAvailable = &AudioOutputAvailable,
                                              .GetDSPClock = &AudioMixClock,
                                              .GetOutputSampleRate = &AudioOutputSampleRate,
                                              .GetDSPBufferLength = &AudioDSPBufferLength};

void AudioModuleInitialize()
{
    // The interface first: the frame slots written below may reach it.
    SetAudioInterface(&kAudioInterface);
    // The start from the audio settings: the device the system chooses, or the null output.
    GetAudioManager().AwakeFromSettings();
    // The script sample arrays belong to the scripting domain of the moment.
    RegisterDomainCallbacks(&AudioDomainCreated, &AudioDomainUnloading);
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopAudioFrameUpdate, &AudioFrameUpdate);
}

// The module has no internal calls of its own yet.
void AudioModuleRegisterBindings() {}

void AudioModuleCleanup()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr &&
        frame->GetFrameCallback(kPlayerLoopAudioFrameUpdate) == &AudioFrameUpdate)
        frame->SetFrameCallback(kPlayerLoopAudioFrameUpdate, nullptr);
    GetAudioManager().ShutdownSoundSystem();
    if (GetAudioInterface() == &kAudioInterface)
        SetAudioInterface(nullptr);
}
} // namespace

void RegisterAudioModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &AudioModuleInitialize, &AudioModuleRegisterBindings, &AudioModuleCleanup);
}
} // namespace morix
