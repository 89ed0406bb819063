// The audio manager's side that reaches the engine's audio objects by their classes: the
// scripts' sample arrays, what every live source, listener, zone and clip does as the sound
// system closes and starts again, and the mixers' list, frame and routing (AudioManager.h
// declares them).
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"

namespace morix
{
namespace
{
// Every live object of the class (none before the classes are registered).
template<class T, class Visit>
void ForEachLiveObject(Visit visit)
{
    if (T::GetStaticTypeRecord()->descendantCount == 0)
        return;
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindAllOfType(T::GetStaticTypeRecord(), objects, false);
    for (Object* object : objects)
        visit(*static_cast<T*>(object));
}

template<class Visit>
void ForEachAudioClip(Visit visit)
{
    ForEachLiveObject<AudioClip>(visit);
}
} // namespace

// The manager owns the arrays it made.
AudioManager::~AudioManager()
{
    if (ScriptSampleArrays* arrays = m_ScriptSampleArrays.exchange(nullptr))
        MORIX_DELETE(arrays, kMemAudio);
}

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

void AudioManager::AllocateScriptSampleArrays()
{
    if (ScriptSampleArrays* arrays = GetScriptSampleArraysIfCreated())
        arrays->Allocate();
}

void AudioManager::ReleaseScriptSampleArrays()
{
    if (ScriptSampleArrays* arrays = GetScriptSampleArraysIfCreated())
        arrays->Release();
}

void AudioManager::ReleaseAudioObjectsBeforeClose()
{
    // The sources' channels, groups and spatializers go; their next play makes them again.
    ForEachLiveObject<AudioSource>([](AudioSource& source) { source.ReleaseGroupsAndDSPs(); });
    // And, after the holders kept what they restore, every listener's units and every zone's
    // reverb, listed or not (the engine frees them all as it closes).
    ForEachLiveObject<AudioListener>([](AudioListener& listener) { listener.ReleaseFilterDSPs(); });
    ForEachLiveObject<AudioReverbZone>([](AudioReverbZone& zone) { zone.ReleaseReverb(); });
    // Every clip lets its sound go before the sound layer does.
    if (m_SoundManager != nullptr)
        ForEachAudioClip([](AudioClip& clip) { clip.ReleaseSound(); });
}

void AudioManager::ReloadAudioObjectsAfterStart()
{
    // Clips read from asset files read themselves again (and load as their awake says).
    ForEachAudioClip([](AudioClip& clip) { clip.ReloadFromDisk(); });
    if (m_System != nullptr)
        ForEachLiveObject<AudioSource>([](AudioSource& source) { source.AwakeFromLoad(kAwakeModeDefault); });
}

void AudioManager::UpdateMixers(float deltaTime, float unscaledDeltaTime)
{
    m_Mixers.ForEach<AudioMixer>(
        [&](AudioMixer* mixer) { mixer->Update(mixer->GetUpdateMode() == kAudioMixerUpdateScaledTime ? deltaTime : unscaledDeltaTime); });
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
