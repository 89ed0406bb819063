#pragma once
// The least form of the audio manager the sound layer stands on: the one sound system, made
// and initialised at engine start-up, and the one SoundManager created under "Audio" after it.
// Its frame: the manager's own update (every loaded mixer's update with the frame's time step),
// SoundManager::Update, then the system's update. At shutdown every clip's sound is unloaded, the SoundManager destroyed, the system
// closed and released.
//
// Threads: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
class SoundManager;
class ScriptSampleArrays;
struct AudioEffectDefinition;
struct AudioMixerConstant;
struct AudioMixerMemory;

// A loaded mixer as the frame updates it: its constant and runtime record, the threshold its
// asset passes (10^(dB / 10) when suspend is enabled, else 0) and whether it runs on unscaled
// time. The mixer asset adds its entry when it builds the runtime and removes it before
// destroying it.
struct AudioMixerFrameEntry
{
    const AudioMixerConstant* constant = nullptr;
    AudioMixerMemory* memory = nullptr;
    float suspendThreshold = 0.0f;
    bool unscaledTime = false;
};

class AudioManager
{
public:
    AudioManager() = default;
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    // Makes the system on the given output. The automatic choice tries the sound device and
    // falls back silently to the null output when none opens. False (and no system) when even
    // that fails.
    bool StartSoundSystem(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT, int32_t maxChannels = 256);
    void ShutdownSoundSystem();
    // The frame: the loaded mixers with deltaTime (or unscaledDeltaTime), then the sound layer.
    void Update(float deltaTime = 0.0f, float unscaledDeltaTime = 0.0f);

    void AddLoadedMixer(AudioMixerFrameEntry* entry);
    void RemoveLoadedMixer(AudioMixerFrameEntry* entry);
    size_t GetLoadedMixerCount() const;
    // 1, 2, 4, 5, 6 or 8 by the output's channel count; 2 for any other count or while no
    // system runs.
    int32_t GetOutputSpeakerCount() const;

    FMOD::System* GetFMODSystem() const { return m_System; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // While disabled every mixer operation returns at once.
    bool IsAudioDisabled() const { return m_System == nullptr || m_Disabled; }
    void SetAudioDisabled(bool disabled) { m_Disabled = disabled; }
    // The registered definition of the selected ambisonic decoder sharing a kind bit with
    // kindFlags; null while no definitions are registered.
    const AudioEffectDefinition* FindAmbisonicDecoderDefinition(int32_t kindFlags) const;

    // The sample arrays script callbacks borrow, made on first use; their arrays are made again
    // when the output starts (its format may have changed) and given back when it shuts down.
    ScriptSampleArrays& GetScriptSampleArrays();
    ScriptSampleArrays* GetScriptSampleArraysIfCreated() const { return m_ScriptSampleArrays; }
    // The arrays live in the scripting domain: they are given back before it unloads, and made
    // again by the first frame after a new domain's classes are known.
    void OnScriptingDomainUnloading();
    void OnScriptingDomainCreated() { m_ScriptSampleArraysPending = m_ScriptSampleArrays != nullptr; }

private:
    FMOD::System* m_System = nullptr;
    SoundManager* m_SoundManager = nullptr;
    bool m_Disabled = false;
    ScriptSampleArrays* m_ScriptSampleArrays = nullptr;
    bool m_ScriptSampleArraysPending = false;
    dynamic_array<AudioMixerFrameEntry*> m_LoadedMixers{kMemAudio};
};

AudioManager& GetAudioManager();
} // namespace morix
