#pragma once
// The audio manager: the one sound system, started at engine start-up from the audio settings
// (output, speaker mode, format, buffer, voices; the null output when no device opens), its four
// channel groups under the master group, and the one SoundManager created under "Audio" after it.
// Its frame: the manager's own update (every loaded mixer's update with the frame's time step),
// SoundManager::Update, then the system's update. At shutdown every clip's sound is unloaded, the SoundManager destroyed, the system
// closed and released.
//
// Threads: main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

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

// What the mixer thread tells the main thread: the master DSP adds each block's frames to the
// mix clock; flags bit 0 (updated) and bit 1 (player pause). Rate and buffer length are written
// at start-up.
struct AudioHostState
{
    std::atomic<uint64_t> mixClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> bufferLength{0};
};

// The memory label of the sound engine's blocks of a memory type (its low 16 bits).
MemoryLabel MemoryLabelOfSoundMemoryType(FMOD_MEMORY_TYPE type);

// The 3D rolloff callback: the distance attenuation of the channel's sound-layer instance, 1 for
// any other channel (no user data, another type, no instance). The distance is not used.
float AudioManagerRolloffCallback(FMOD_CHANNEL* channel, float distance);

// Logs a failed sound-engine call with the line and the call's text, and goes on.
void LogFMODCallError(FMOD_RESULT result, int line, const char* call);

// The configuration scripts read and set: five 32-bit ints in this order (the managed layout).
struct AudioConfiguration
{
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t realVoiceCount = 0;
    int32_t virtualVoiceCount = 0;
};
static_assert(sizeof(AudioConfiguration) == 20, "the managed configuration's layout");

// The project's audio settings (defaults and clamps of CheckConsistency).
struct AudioSettings
{
    float volume = 1.0f;
    float rolloffScale = 1.0f;
    float dopplerFactor = 1.0f;
    int32_t speakerMode = FMOD_SPEAKERMODE_STEREO;
    int32_t sampleRate = 0;    // 0: the sound engine's own rate
    int32_t dspBufferSize = 0; // 0: the sound engine's own length
    int32_t virtualVoiceCount = 512;
    int32_t realVoiceCount = 32;
    bool disableAudio = false;

    void CheckConsistency();
};

// The configuration the running system was started with.
struct AudioActiveConfig
{
    int32_t speakerMode = 0;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoiceCount = 0;
    int32_t realVoiceCount = 0;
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

    // The full start from the settings; a failing step logs its message followed by the sound
    // engine's error text (kept in GetLastErrorText) and ends the start with false.
    bool InitFMOD();
    // The output and format part of the start.
    bool InitSystem();
    // Releases what the start made; the system is closed, not released.
    void CloseFMOD();
    // Close, start again (unless audio is disabled) and mark the configuration as changed.
    void ResetSoundSystem();
    // The settings applied to the running system: volumes and 3D settings; a system is started
    // first when none runs, and reset when the settings differ from the active configuration.
    void AwakeFromSettings();

    // False without a system; else the settings take the configuration (clamped), the system is
    // reset, and the answer is whether it then runs.
    bool SetConfiguration(const AudioConfiguration& configuration);
    // All zeros without a system; the buffer length and rate as the running system reports them.
    AudioConfiguration GetConfiguration() const;
    // The configuration-changed notice (the engine callbacks), guarded against scripts that
    // change the configuration from it: the third nested notice is refused with an error.
    void InvokeOnAudioConfigurationChanged();
    int32_t GetConfigChangeDepth() const { return m_ConfigChangeDepth; }

    AudioSettings& GetSettings() { return m_Settings; }
    const AudioActiveConfig& GetActiveConfig() const { return m_ActiveConfig; }
    const char* GetLastErrorText() const { return m_LastErrorText; }
    FMOD_RESULT GetLastError() const { return m_LastError; }
    bool IsConfigChangedPending() const { return m_ConfigChangedPending; }
    void ClearConfigChangedPending() { m_ConfigChangedPending = false; }
    FMOD::ChannelGroup* GetChannelGroupFXIgnoreVolume() const { return m_GroupFXIgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroupFXUseVolume() const { return m_GroupFXUseVolume; }
    FMOD::ChannelGroup* GetChannelGroupNoFXIgnoreVolume() const { return m_GroupNoFXIgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroupNoFXUseVolume() const { return m_GroupNoFXUseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    const AudioHostState& GetHostState() const { return m_HostState; }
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
    bool IsAudioDisabled() const { return m_System == nullptr || m_Disabled || m_Settings.disableAudio; }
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
    bool ReportInitError(FMOD_RESULT result, const char* message);
    void ReleaseChannelGroups();

    FMOD::System* m_System = nullptr;
    AudioSettings m_Settings;
    AudioActiveConfig m_ActiveConfig;
    // A test's or tool's output of its own (the automatic choice otherwise).
    FMOD_OUTPUTTYPE m_ForcedOutput = FMOD_OUTPUTTYPE_AUTODETECT;
    uint32_t m_DefaultDSPBufferLength = 0;
    const char* m_LastErrorText = "";
    FMOD_RESULT m_LastError = FMOD_OK;
    bool m_ConfigChangedPending = false;
    bool m_DeviceWasChanged = false;
    int32_t m_ConfigChangeDepth = 0;
    FMOD::ChannelGroup* m_GroupMaster = nullptr;
    FMOD::ChannelGroup* m_GroupFXIgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_GroupFXUseVolume = nullptr;
    FMOD::ChannelGroup* m_GroupNoFXIgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_GroupNoFXUseVolume = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    AudioHostState m_HostState;
    SoundManager* m_SoundManager = nullptr;
    bool m_Disabled = false;
    ScriptSampleArrays* m_ScriptSampleArrays = nullptr;
    bool m_ScriptSampleArraysPending = false;
    dynamic_array<AudioMixerFrameEntry*> m_LoadedMixers{kMemAudio};
};

AudioManager& GetAudioManager();
} // namespace morix
