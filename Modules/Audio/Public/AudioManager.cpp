#include "Modules/Audio/Public/AudioManager.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
namespace
{
FMOD::System* CreateSystem(FMOD_OUTPUTTYPE output, int32_t maxChannels)
{
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK || system == nullptr)
        return nullptr;
    system->setOutput(output);
    system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 2, 6);
    system->setDSPBufferSize(1024, 4);
    if (system->init(maxChannels, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        system->release();
        return nullptr;
    }
    return system;
}
} // namespace

bool AudioManager::StartSoundSystem(FMOD_OUTPUTTYPE output, int32_t maxChannels)
{
    if (m_System != nullptr)
        return true;
    m_System = CreateSystem(output, maxChannels);
    // No device is no fault: the null output keeps the clock and the channels running.
    if (m_System == nullptr && output == FMOD_OUTPUTTYPE_AUTODETECT)
        m_System = CreateSystem(FMOD_OUTPUTTYPE_NOSOUND, maxChannels);
    if (m_System == nullptr)
        return false;
    m_SoundManager = MORIX_NEW(SoundManager, kMemAudio);
    if (m_ScriptSampleArrays != nullptr)
        m_ScriptSampleArrays->Allocate();
    return true;
}

AudioManager::~AudioManager() { delete m_ScriptSampleArrays; }

ScriptSampleArrays& AudioManager::GetScriptSampleArrays()
{
    if (m_ScriptSampleArrays == nullptr)
        m_ScriptSampleArrays = new ScriptSampleArrays();
    return *m_ScriptSampleArrays;
}

void AudioManager::OnScriptingDomainUnloading()
{
    if (m_ScriptSampleArrays == nullptr)
        return;
    m_ScriptSampleArrays->Release();
    m_ScriptSampleArraysPending = true;
}

void AudioManager::ShutdownSoundSystem()
{
    if (m_System == nullptr)
        return;
    if (m_ScriptSampleArrays != nullptr)
        m_ScriptSampleArrays->Release();
    if (m_SoundManager != nullptr)
    {
        // Every clip's sound goes back first (no clip: every sound without a live owner).
        m_SoundManager->UnloadClip(nullptr);
        SoundManager* manager = m_SoundManager;
        MORIX_DELETE(manager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_System->close();
    m_System->release();
    m_System = nullptr;
}

void AudioManager::Update(float deltaTime, float unscaledDeltaTime)
{
    if (m_System == nullptr)
        return;
    if (m_ScriptSampleArraysPending && !m_Disabled && GetCorlibClassTable() != nullptr)
    {
        m_ScriptSampleArraysPending = false;
        m_ScriptSampleArrays->Allocate();
    }
    if (!m_Disabled)
        for (AudioMixerFrameEntry* entry : m_LoadedMixers)
            if (entry->constant != nullptr && entry->memory != nullptr)
                UpdateAudioMixer(*entry->constant, *entry->memory, m_System, entry->unscaledTime ? unscaledDeltaTime : deltaTime,
                                 entry->suspendThreshold);
    if (m_SoundManager != nullptr)
        m_SoundManager->Update();
    m_System->update();
}

void AudioManager::AddLoadedMixer(AudioMixerFrameEntry* entry)
{
    if (entry != nullptr)
        m_LoadedMixers.push_back(entry);
}

void AudioManager::RemoveLoadedMixer(AudioMixerFrameEntry* entry)
{
    for (size_t i = 0; i < m_LoadedMixers.size(); ++i)
        if (m_LoadedMixers[i] == entry)
        {
            m_LoadedMixers.erase(m_LoadedMixers.begin() + i);
            return;
        }
}

size_t AudioManager::GetLoadedMixerCount() const { return m_LoadedMixers.size(); }

int32_t AudioManager::GetOutputSpeakerCount() const
{
    int32_t channels = 0;
    if (m_System == nullptr || m_System->getSoftwareFormat(nullptr, nullptr, &channels, nullptr) != FMOD_OK)
        return 2;
    switch (channels)
    {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 8: return channels;
        default: return 2;
    }
}

const AudioEffectDefinition* AudioManager::FindAmbisonicDecoderDefinition(int32_t) const { return nullptr; }

AudioManager& GetAudioManager()
{
    static AudioManager manager;
    return manager;
}
} // namespace morix
