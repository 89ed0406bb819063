#pragma once
// The audio manager (class 11, global manager slot 3, module "Audio"): the project's audio
// settings, loaded with the global managers, and the one sound system of the process, started
// by the manager's awake from those settings (output, speaker mode, format, buffer, voices; the
// null output when no device opens), its four channel groups under the master group, and the one
// SoundManager created under "Audio" after it. Its frame: the manager's own update (every loaded
// mixer's update with the frame's time step), SoundManager::Update, then the system's update. At
// shutdown every clip's sound is unloaded, the SoundManager destroyed, the system closed and
// released.
//
// Stored form: "m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode",
// "m_SampleRate", "m_DSPBufferSize", "m_VirtualVoiceCount", "m_RealVoiceCount",
// "m_SpatializerPlugin", "m_AmbisonicDecoderPlugin" (strings, each aligned), "m_DisableAudio",
// "m_VirtualizeEffects", align.
//
// Programs without a loaded manager (tools, the layers' tests, benchmarks) reach a stand-alone
// manager of the process through GetAudioManager; it starts only when asked to.
//
// Threads: main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

#include "Modules/Audio/Public/AudioRegistry.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
class AudioStreamSource;
class GameObject;
class SampleClip;
class SoundInstance;
class AudioClip;
class SoundManager;
class ScriptSampleArrays;
struct AudioEffectDefinition;
enum AudioEffectDefinitionFlags : uint32_t;
class AudioMixer;
class AudioMixerGroup;

// A holder of a filter unit (a built-in filter, a script filter): listed with the manager that
// made its unit, which lets it go before the sound system closes (its units die with it) and
// may make it again after a restart.
class AudioFilterUnitHolder
{
public:
    AudioFilterUnitHolder() : m_UnitNode(this) {}
    virtual ~AudioFilterUnitHolder() = default;
    AudioFilterUnitHolder(const AudioFilterUnitHolder&) = delete;
    AudioFilterUnitHolder& operator=(const AudioFilterUnitHolder&) = delete;

    // Before the system closes: the unit is released and forgotten.
    virtual void ReleaseUnitBeforeClose() = 0;
    // After a restart.
    virtual void RestoreUnitAfterStart() {}

    AudioRegistryNode m_UnitNode;
};

// When a source or listener updates its 3D attributes: auto resolves once to fixed (a Rigidbody
// on the game object or an ancestor's) or dynamic (every frame).
enum AudioVelocityUpdateMode : int32_t
{
    kAudioVelocityUpdateAuto = 0,
    kAudioVelocityUpdateFixed = 1,
    kAudioVelocityUpdateDynamic = 2,
};

// What the audio manager's registries ask of their members: listeners and reverb zones are
// walked through their frame node, sources through it (the updated sources) and their pending
// node (a play asked for this frame, with its time). The components build on these.
class AudioFrameMember
{
public:
    AudioFrameMember() : m_FrameNode(this) {}
    virtual ~AudioFrameMember() = default;
    AudioFrameMember(const AudioFrameMember&) = delete;
    AudioFrameMember& operator=(const AudioFrameMember&) = delete;

    // The Behaviour's frame and fixed-step updates as the manager's walks call them.
    virtual void AudioUpdate() {}
    virtual void AudioFixedUpdate() {}
    // After a restart of the sound system: what the member had made on it is made again.
    virtual void AfterSoundSystemStart() {}

    AudioRegistryNode m_FrameNode;
};

class AudioSourceMember : public AudioFrameMember
{
public:
    AudioSourceMember() : m_PendingNode(static_cast<AudioFrameMember*>(this)) {}

    // The main channel's start on the DSP clock (FMOD_DELAYTYPE_DSPCLOCK_START); a source
    // without a channel answers FMOD_ERR_INVALID_HANDLE.
    virtual FMOD_RESULT SetStartDelay(uint64_t dspClock)
    {
        (void)dspClock;
        return FMOD_ERR_INVALID_HANDLE;
    }
    // Pauses or resumes the source's channels as the manager's pauses and its own state say.
    virtual void ApplyPauseState() {}
    // The mixer of the source's output group (null when it plays straight into the manager's
    // groups), and the source's groups placed under that output again: the manager asks after
    // the mixer's routing changed.
    virtual AudioMixer* GetOutputMixer() const { return nullptr; }
    virtual void ApplyOutputRouting() {}

    AudioRegistryNode m_PendingNode;
    double m_PendingTime = 0.0;
    bool m_HasScheduledStart = false;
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

// The sound type of a file extension (lower-cased, compared whole): "ogg" 14, "mp2" and "mp3" 13
// (MPEG), "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12, anything else 0.
FMOD_SOUND_TYPE DetectAudioTypeFromExtension(const char* extension);
// Known and not MPEG.
bool IsStreamableAudioExtension(const char* extension);
// The same for the extension of a URL's path (or the whole text without one).
bool IsStreamableAudioURL(const char* url);

// A stream sound's mode: software, 3D, no loop; MPEG (13) searches for its frames, any other type
// ignores tags; a stream, a compressed sample or a sample; raw data (16) opens raw.
FMOD_MODE StreamSoundMode(FMOD_SOUND_TYPE type, bool streaming, bool compressed);

// The file callbacks of stream sounds. The sound's name names the source (FormatStreamSourceName);
// open answers FMOD_ERR_NOTREADY while nothing has arrived, read copies what has arrived from the
// position (FMOD_ERR_FILE_EOF when short of the request), seek refuses a target past the bytes
// there or the file's size (FMOD_ERR_FILE_COULDNOTSEEK); each answers FMOD_ERR_INVALID_PARAM
// without a source or handle and works under the source's lock. Positions are 64-bit.
void FormatStreamSourceName(const AudioStreamSource* source, char (&name)[64]);
AudioStreamSource* ParseStreamSourceName(const char* name);
FMOD_RESULT StreamSourceOpen(const char* name, int32_t unicode, uint32_t* filesize, void** handle, void** userdata);
FMOD_RESULT StreamSourceClose(void* handle, void* userdata);
FMOD_RESULT StreamSourceRead(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void* userdata);
FMOD_RESULT StreamSourceSeek(void* handle, uint32_t position, void* userdata);

// The memory label of the sound engine's blocks of a memory type (its low 16 bits).
MemoryLabel MemoryLabelOfSoundMemoryType(FMOD_MEMORY_TYPE type);

// The master DSP's read: the block's frames added to the host state's mix clock (the unit's user
// data), the input copied to the output (shared channels, silence in the rest when the counts
// differ).
FMOD_RESULT AudioManagerMasterDSPRead(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, uint32_t length, int32_t inchannels,
                                      int32_t outchannels);

// The system callback: a changed device list has the manager of slot 3 choose its output device
// again (when drivers are listed); type 7 refuses a second command argument; every other type
// answers success.
FMOD_RESULT AudioManagerSystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commandData1, void* commandData2);

// The 3D rolloff callback: the distance attenuation of the channel's sound-layer instance, 1 for
// any other channel (no user data, another type, no instance). The distance is not used.
float AudioManagerRolloffCallback(FMOD_CHANNEL* channel, float distance);

// The recorder output the capture switches to ("MorixAudioRenderer": one driver; its init keeps
// the output state, channel count and rate, and answers float samples).
const FMOD_OUTPUT_DESCRIPTION& GetAudioRecorderOutputDescription();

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
    String spatializerPlugin;
    String ambisonicDecoderPlugin;
    bool disableAudio = false;
    bool virtualizeEffects = true;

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

class AudioManager : public GlobalGameManager
{
public:
    explicit AudioManager(MemoryLabel label = kMemAudio);
    ~AudioManager() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The settings' defaults.
    void Reset() override;
    // The settings' clamps.
    void CheckConsistency() override;
    // The start (or reset) from the settings: AwakeFromSettings.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The running system is shut down before the manager goes.
    void CleanupBeforeDestroy() override;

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
    const AudioSettings& GetSettings() const { return m_Settings; }
    const AudioActiveConfig& GetActiveConfig() const { return m_ActiveConfig; }
    // The speaker mode the output driver reported at the last start (stereo before any).
    int32_t GetDriverCapsSpeakerMode() const { return m_DriverCapsSpeakerMode; }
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
    // The frame (nothing without a system): the loaded mixers with deltaTime (or
    // unscaledDeltaTime), the pending sources, the listeners', sources' and reverb zones'
    // updates, the host state's rate and flags, the system's update, a pending reset, a pending
    // configuration notice, then the managed InvokeOnAudioManagerUpdate. The module's frame
    // runs SoundManager::Update after it.
    void Update(float deltaTime = 0.0f, float unscaledDeltaTime = 0.0f);
    // The fixed step (nothing without a system): listeners, then sources.
    void FixedUpdate();
    // One DSP-clock read for the pass; each pending source with a time t != 0 gets its start
    // delay (t > 0: pausedTicks + rate x t; t < 0: clock + (-t) x rate) and its scheduled-start
    // flag; every one moves to the sources and applies its pause state; the list is emptied.
    void ProcessPendingSources();

    // The registries.
    void AddActiveSource(AudioSourceMember& source) { m_Sources.PushFront(source.m_FrameNode); }
    // Also out of the pending sources.
    void RemoveActiveSource(AudioSourceMember& source);
    void SchedulePendingSource(AudioSourceMember& source, double time);
    void AddListener(AudioFrameMember& listener) { m_Listeners.PushFront(listener.m_FrameNode); }
    void RemoveListener(AudioFrameMember& listener);
    void AddReverbZone(AudioFrameMember& zone) { m_ReverbZones.PushFront(zone.m_FrameNode); }
    // A unit made by this manager's system; its holder leaves the list when it releases it.
    void AddFilterUnitHolder(AudioFilterUnitHolder& holder) { m_FilterUnitHolders.PushFront(holder.m_UnitNode); }
    const AudioRegistryList& GetFilterUnitHolders() const { return m_FilterUnitHolders; }
    void RemoveReverbZone(AudioFrameMember& zone);
    // The sound system's shared SFX reverb, found beside the master group's head, moved to feed
    // the master group's chain (at the start and whenever a reverb zone makes its reverb).
    void RerouteSFXReverb();
    // The front listener, or null.
    AudioFrameMember* GetActiveListener() const;
    const AudioRegistryList& GetSources() const { return m_Sources; }
    const AudioRegistryList& GetPendingSources() const { return m_PendingSources; }
    const AudioRegistryList& GetListeners() const { return m_Listeners; }
    const AudioRegistryList& GetReverbZones() const { return m_ReverbZones; }

    // The global and the listener pause: nothing when unchanged, else the pause bookkeeping
    // (the DSP clock's paused ticks) and every source's pause state.
    void SetAudioPause(bool paused);
    void SetListenerPause(bool paused);
    bool GetAudioPause() const { return m_Paused; }
    bool GetListenerPause() const { return m_ListenerPaused; }
    // The global pause, or the listener pause unless ignored.
    bool IsPausedFor(bool ignoreListenerPause) const { return m_Paused || (m_ListenerPaused && !ignoreListenerPause); }
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    uint64_t GetPauseStartClock() const { return m_PauseStartClock; }
    // The DSP clock without paused time, in seconds; it stands still while paused. 0 without a
    // system.
    double GetDSPTime() const;
    // The system's DSP clock (0 without a system).
    uint64_t GetDSPClock() const;
    // The system's output rate, DSP buffer length and output driver count (0 without a system).
    int32_t GetOutputSampleRate() const;
    int32_t GetDSPBufferSize() const;
    int32_t GetNumOutputDrivers() const;
    // The channel count of the active speaker mode: 1, 2, 4, 5, 6, 8 for modes 1 to 6; 2 for
    // any other mode and without a system.
    int32_t GetSpeakerModeChannels() const;
    // The listener volume on both "UseVol" groups (nothing but the value without a system).
    void SetVolume(float volume);
    float GetVolume() const { return m_ListenerVolume; }
    // The listener's 3D attributes handed to the system (listener 0).
    void Set3DListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                                 const FMOD_VECTOR& forward);
    // How sources and listeners of the game object resolve their automatic velocity update: 1
    // (fixed update) when it or a transform ancestor's game object has a Rigidbody, else 2 (frame
    // update; always 2 while no class of that name is registered).
    static int32_t GetAutomaticUpdateMode(const GameObject* gameObject);

    // A reset at the next frame (the system callback's device failure).
    void SetResetPending() { m_ResetPending = true; }
    bool IsResetPending() const { return m_ResetPending; }

    // A sound read from a stream source through the stream file callbacks below (decode buffer
    // 16384, the mode of StreamSoundMode), made for the clip; null without a system or on
    // failure (the engine's text and result kept as the last error).
    SoundInstance* CreateStreamSound(void* userData, FMOD_SOUND_TYPE type, FMOD_SOUND_FORMAT format, int32_t frequency, int32_t channels,
                                     AudioStreamSource* stream, bool streaming, bool compressed, SampleClip* clip);
    // A movie clip's sound: an endless 16-bit stream of the movie's channels and rate that pulls
    // from the clip's queue (AudioClip::moviepcmread); null without a system, the clip's movie
    // or its audio, or on failure (kept as the last error).
    SoundInstance* CreateMovieSound(AudioClip& clip);
    // The output driver whose GUID is device (null or all zero: the default driver); true
    // without change when it is the current one. A change marks the configuration as changed.
    bool SetOutputDevice(const FMOD_GUID* device);
    // The system callback's device-list change: the output device chosen again, or a reset at
    // the next frame with a warning when that fails.
    void OnOutputDeviceListChanged();

    // Recording from the machine's capture devices (the sound system's record drivers) into
    // clips named "Microphone". The device names are unique: a name listed already gets " 1",
    // " 2" ... after it. Without a system the listing is empty and the others answer -1, 0 or
    // false.
    dynamic_array<String> GetRecordDevices();
    // The driver of the name; an unknown or empty name the driver whose GUID is the record
    // device GUID, else 0; -1 when there are no record drivers.
    int32_t GetRecordDeviceIndex(const String& name);
    // The instance ID of a new clip recording the device (mono, the first sample format the
    // driver offers of PCM16, PCM8, PCM24, PCM32, float; PCM16 otherwise), or 0 (logged).
    InstanceID StartRecording(int32_t deviceIndex, bool loop, int32_t lengthSeconds, int32_t frequency);
    bool StopRecording(int32_t deviceIndex);
    bool IsRecordingDevice(int32_t deviceIndex);
    int32_t GetRecordPosition(int32_t deviceIndex);
    // The driver's frequency range into the two (unchanged on failure, logged).
    void GetRecordDeviceCaps(int32_t deviceIndex, int32_t* minFrequency, int32_t* maxFrequency);
    // Null clears it.
    void SetRecordDeviceGUID(const FMOD_GUID* device);

    // Capture of the output mix (the renderer): while it runs the sound system's output is the
    // recorder, which never plays: the mix advances only when RenderCapture pulls it, on the
    // main thread. Each call logs and answers false or 0 in the wrong state. A device change
    // that arrives meanwhile is applied at the stop.
    bool StartCapture();
    bool StopCapture();
    bool IsCapturing() const { return m_CaptureRecording; }
    // Whole blocks owed for the frame at the capture frame rate (or 1 / delta time).
    int32_t GetSampleCountForCaptureFrame();
    bool AddMixerGroupSink(AudioMixerGroup* group, float* buffer, int32_t capacity, bool muteOutput);
    // Renders the whole blocks that fit into the buffer's length (floats).
    bool RenderCapture(float* buffer, int32_t length);
    double GetCaptureCarry() const { return m_CaptureCarry; }
    bool IsDeviceChangePending() const { return m_DeviceChangePending; }

    // The mixers the frame updates (each with its own time step), in the order of their awake
    // (a mixer already listed is listed again at the front).
    void AddMixer(AudioMixer& mixer);
    void RemoveMixer(AudioMixer& mixer);
    size_t GetMixerCount() const { return m_Mixers.Count(); }
    const AudioRegistryList& GetMixers() const { return m_Mixers; }
    // Every listed mixer whose output group belongs to the mixer loses its runtime and constant.
    void UnloadMixersRoutedInto(const AudioMixer& mixer);
    // Every source and every listed mixer whose output group belongs to the mixer is placed
    // under it again.
    void RerouteOutputsTo(const AudioMixer& mixer);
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

    // The native effects the settings name: "m_SpatializerPlugin" among the spatializers (kind
    // 2), "m_AmbisonicDecoderPlugin" among the definitions of the given kind; null for an empty
    // setting or none of that name and kind.
    bool HasSpatializerPlugin() const { return !m_Settings.spatializerPlugin.empty(); }
    const AudioEffectDefinition* GetSpatializerDefinition() const;
    const AudioEffectDefinition* GetAmbisonicDecoderDefinition(AudioEffectDefinitionFlags kind) const;
    // The cached name when the setting equals it, else the definition's name (empty for none),
    // which the cache then keeps.
    const char* GetSpatializerPluginName();
    const char* GetAmbisonicDecoderPluginName(AudioEffectDefinitionFlags kind);
    // The effect registry's definitions (room for 1024 made on first use).
    dynamic_array<const AudioEffectDefinition*>& GetEffectDefinitions();

    // The sample arrays script callbacks borrow, made on first use; their arrays are made again
    // when the output starts (its format may have changed) and given back when it shuts down.
    ScriptSampleArrays& GetScriptSampleArrays();
    // Any thread (the script filter and reader call it from the mixer thread): one holder is made,
    // under a lock, and no caller sees it half made.
    ScriptSampleArrays* GetScriptSampleArraysIfCreated() const { return m_ScriptSampleArrays.load(std::memory_order_acquire); }
    // The arrays live in the scripting domain: they are given back before it unloads, and made
    // again by the first frame after a new domain's classes are known.
    void OnScriptingDomainUnloading();
    void OnScriptingDomainCreated() { m_ScriptSampleArraysPending = GetScriptSampleArraysIfCreated() != nullptr; }

private:
    bool ReportInitError(FMOD_RESULT result, const char* message);
    // Every mixer's runtime goes (before the groups they hang under do).
    void UnloadMixerRuntimes();
    void ReleaseChannelGroups();
    // The steps of the sound system's life that reach the audio objects by their classes
    // (AudioManagerScene.cpp): the scripts' sample arrays made and given back, every live
    // source, listener, zone and clip letting its engine objects go before the close, clips and
    // sources made again after a restart, and the mixers' frame.
    void AllocateScriptSampleArrays();
    void ReleaseScriptSampleArrays();
    void ReleaseAudioObjectsBeforeClose();
    void ReloadAudioObjectsAfterStart();
    void UpdateMixers(float deltaTime, float unscaledDeltaTime);

    FMOD::System* m_System = nullptr;
    AudioSettings m_Settings;
    AudioActiveConfig m_ActiveConfig;
    int32_t m_DriverCapsSpeakerMode = FMOD_SPEAKERMODE_STEREO;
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
    std::atomic<ScriptSampleArrays*> m_ScriptSampleArrays{nullptr};
    Mutex m_ScriptSampleArraysLock;
    bool m_ScriptSampleArraysPending = false;
    AudioRegistryList m_Mixers;
    AudioRegistryList m_Sources;
    AudioRegistryList m_PendingSources;
    AudioRegistryList m_Listeners;
    AudioRegistryList m_ReverbZones;
    AudioRegistryList m_FilterUnitHolders;
    // The holders that let their units go at the last close, for the restart to make again.
    AudioRegistryList m_FilterUnitsToRestore;
    bool m_Paused = false;
    bool m_ListenerPaused = false;
    float m_ListenerVolume = 1.0f;
    bool m_ResetPending = false;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartClock = 0;
    uint32_t m_RecorderOutputHandle = 0;
    String m_CachedSpatializerName;
    String m_CachedAmbisonicName;
    FMOD_GUID m_OutputDeviceGUID = {};
    bool m_CaptureRecording = false;
    bool m_RecorderRunning = false;
    FMOD_OUTPUTTYPE m_SavedOutputType = FMOD_OUTPUTTYPE_AUTODETECT;
    uint32_t m_SavedOutputPlugin = 0;
    double m_CaptureCarry = 0.0;
    bool m_DeviceChangePending = false;
    FMOD_GUID m_PendingDeviceGUID = {};
    struct RecordDeviceName
    {
        String name;
        int32_t driver;
    };
    dynamic_array<RecordDeviceName> m_RecordDeviceNames;
    FMOD_GUID m_RecordDeviceGUID = {};

    void UpdatePauseState();
};

// The native plug-ins' effect definitions joined to the registry (JoinPluginAudioEffectDefinitions),
// nothing while the manager's settings disable audio (count 0); otherwise the registry's count.
// The manager refreshes at every start of the sound system.
size_t RefreshAudioEffectRegistry();

// The manager of slot 3, or else the stand-alone manager of the process.
AudioManager& GetAudioManager();
// The manager of slot 3, or null.
AudioManager* GetAudioManagerPtr();

// Class 11 (module "Audio"). Main thread, before type indices are assigned.
void RegisterClass_AudioManager();
} // namespace morix
