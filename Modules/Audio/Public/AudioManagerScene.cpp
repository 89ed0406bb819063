// The audio manager's side that reaches the engine's audio objects by their classes: the
// scripts' sample arrays and the mixers' list and routing (AudioManager.h declares them).
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"

namespace morix
{
ScriptSampleArrays& AudioManager::GetScriptSampleArrays()
{
    if (ScriptSampleArrays* arrays = GetScriptSampleArraysIfCreated())
        return *arrays;
    MutexLock lock(m_ScriptSampleArraysLock);
    ScriptSampleArrays* arrays = m_ScriptSampleArrays.load(std::memory_order_relaxed);
    if (arrays == nullptr)
    {
        arrays = MORIX_NEW(ScriptSampleArrays, kMemAudio);
        m_ScriptSampleArrays.store(arrays, std::memory_order_release);
    }
    return *arrays;
}

void AudioManager::OnScriptingDomainUnloading()
{
    ScriptSampleArrays* arrays = GetScriptSampleArraysIfCreated();
    if (arrays == nullptr)
        return;
    arrays->Release();
    m_ScriptSampleArraysPending = true;
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    mixer.m_ManagerNode.Unlink();
    m_Mixers.PushFront(mixer.m_ManagerNode);
}

void AudioManager::RemoveMixer(AudioMixer& mixer)
{
    if (mixer.m_ManagerNode.IsIn(m_Mixers))
        mixer.m_ManagerNode.Unlink();
}

namespace
{
// By instance ID: a mixer being destroyed no longer resolves, and it unloads its feeders then.
bool IsRoutedInto(const AudioMixer& feeder, const AudioMixer& mixer)
{
    const AudioMixerGroup* output = feeder.GetOutputAudioMixerGroup();
    return &feeder != &mixer && output != nullptr && mixer.GetInstanceID() != 0 &&
           output->GetAudioMixerReference().GetInstanceID() == mixer.GetInstanceID();
}
} // namespace

void AudioManager::UnloadMixersRoutedInto(const AudioMixer& mixer)
{
    m_Mixers.ForEach<AudioMixer>([&](AudioMixer* feeder) {
        // A feeder that is already unloaded has nothing left to lose (this also ends a cycle).
        if ((feeder->GetConstant() != nullptr || feeder->GetRuntime() != nullptr) && IsRoutedInto(*feeder, mixer))
            feeder->Unload();
    });
}

void AudioManager::RerouteOutputsTo(const AudioMixer& mixer)
{
    m_Sources.ForEach<AudioFrameMember>([&](AudioFrameMember* member) {
        auto* source = static_cast<AudioSourceMember*>(member);
        if (source->GetOutputMixer() == &mixer)
            source->ApplyOutputRouting();
    });
    m_PendingSources.ForEach<AudioFrameMember>([&](AudioFrameMember* member) {
        auto* source = static_cast<AudioSourceMember*>(member);
        if (!source->m_FrameNode.IsIn(m_Sources) && source->GetOutputMixer() == &mixer)
            source->ApplyOutputRouting();
    });
    m_Mixers.ForEach<AudioMixer>([&](AudioMixer* feeder) {
        if (IsRoutedInto(*feeder, mixer))
            feeder->ApplyOutputRouting();
    });
}

void AudioManager::UnloadMixerRuntimes()
{
    m_Mixers.ForEach<AudioMixer>([](AudioMixer* mixer) { mixer->UnloadRuntime(); });
}
} // namespace morix
