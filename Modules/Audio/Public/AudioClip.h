#pragma once
// AudioClip (class 83, module "Audio"): the audio asset. Its audio data is one file FMOD reads
// (or a sub-sound of one), outside the asset file at its StreamedResource; the asset keeps the
// metadata recorded when it was made and how it loads (load type, preload, load in background).
// At run time it owns at most one sound of the sound layer and starts channels on it.
//
// Stored form: "m_Name", "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample",
// "m_Length", "m_IsTrackerFormat", "m_Ambisonic" (align), "m_SubsoundIndex",
// "m_PreloadAudioData", "m_LoadInBackground", "m_Legacy3D" (align), "m_Resource",
// "m_CompressionFormat" (align).
//
// Loading: read from an asset file, the loading-thread hook opens the sound at once (a
// preloading clip of a load type other than streaming, with audio on and a resource path; with
// load in background the sound goes on opening in the engine), and the awake hands it to the
// SoundManager. Otherwise the awake of a preloading clip loads it, and the first use does.
//
// A resource whose range is empty or passes its file's end (or the 32-bit offsets the sound
// engine takes) makes no sound; the error names the clip.
//
// Queries answer the recorded metadata, loaded or not. Truncations saturate: NaN gives 0, values
// beyond the integer range its bound; a frequency of 0 gives a length of 0.
//
// Threads: main thread, except the loading-thread hook (the thread that read the clip).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Audio/Public/sound/SampleClip.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

namespace morix
{
class AudioStreamSource;
class MoviePlayback;

// The block of a clip made at run time (a script-generated sound, a download named by URL, a
// movie's audio): how its sound is made and the byte queue a movie fills. Global allocator.
struct LegacyClipData
{
    LegacyClipData();
    ~LegacyClipData();
    LegacyClipData(const LegacyClipData&) = delete;
    LegacyClipData& operator=(const LegacyClipData&) = delete;

    FMOD_SOUND_TYPE soundType = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT soundFormat = FMOD_SOUND_FORMAT_NONE;
    // Under the process-wide queue lock: the queue, and a movie's sound decoded past it, which
    // moves into the queue as reads make room.
    dynamic_array<uint8_t> queue;
    dynamic_array<uint8_t> ahead;
    bool userSound = false;
    int32_t lengthSamples = 0;
    bool stream = true;
    AudioStreamSource* streamSource = nullptr; // one reference held
    bool externalSource = false;
    MoviePlayback* movie = nullptr; // not owned
    uint32_t state = 3; // 0 once the sound is made, 3 while it still has to be
    MonoDomain* managedDomain = nullptr;
    MonoMethod* readerMethod = nullptr;
    MonoMethod* setPositionMethod = nullptr;
    bool streamWhileDownloading = false;
    bool keepCompressed = false;
};

// The most bytes a clip's queue holds at once.
inline constexpr uint32_t kClipQueueLimit = 0xFFFF;

class AudioClip : public SampleClip
{
public:
    explicit AudioClip(MemoryLabel label);
    ~AudioClip() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The sound released and unloaded, then the SampleClip steps.
    void CleanupBeforeDestroy() override;
    // With bit 2 of the mode: the prepared sound handed to the SoundManager; without it a
    // preloading clip of load type 0 or 1 loads at once. Nothing with audio off.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // The loading-thread preparation.
    void AwakeOnLoadingThread() override;

    // The FMOD creation mode; logs the tracker error on each computation with load in
    // background.
    FMOD_MODE ComputeSoundMode() const;
    // A tracker with load type 1, or a mode with FMOD_CREATESTREAM.
    bool IsStreamed(FMOD_MODE mode) const;

    // Asks the SoundManager again every time; a non-preloading clip registers as modified.
    bool LoadAudioData();
    bool UnloadAudioData() override;
    void ReloadFromDisk() override;
    // A channel on the clip's sound (obtained first when missing); a start time schedules it on
    // the DSP clock. Empty with audio off.
    SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
    SoundHandle CreateSound();
    bool LoadSoundNow();
    void ReleaseSound();
    // A run-time clip waiting for its download makes its sound here once it can.
    bool IsReadyToPlay();
    bool SetData(const float* samples, uint32_t frames, uint32_t offset);
    bool GetData(float* buffer, uint32_t frames, uint32_t offset) const;

    // An asset clip answers its recorded metadata; a run-time clip (with legacy data, audio on,
    // no movie attached) asks its sound, which answers 0 until it is loaded.
    uint32_t GetSampleCount() const;
    int32_t GetChannelCount() const;
    uint32_t GetFrequency() const;
    int32_t GetBitsPerSample() const;
    float GetLengthSeconds() const;
    int32_t GetLengthMilliseconds() const;
    uint32_t GetMemorySize() const;
    int32_t GetMusicChannelCount() const;

    SoundHandle::Instance* GetPreparedSound() const { return m_PreparedSound; }

    // Run-time clips. A script-generated PCM float sound whose samples the managed reader
    // writes; false with audio off or a layout that cannot make a sound (logged).
    bool InitUserSound(const char* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    // A clip over a download (source and URL); soundType 0 takes it from the URL's extension.
    bool InitStream(AudioStreamSource* source, const char* url, MoviePlayback* movie, bool streamWhileDownloading, bool keepCompressed,
                    int32_t soundType);
    // A recording's clip: the clip's sound becomes the instance (which the sound layer then owns);
    // false with audio off.
    bool InitFromSoundInstance(SoundHandle::Instance* instance);
    void CreateLegacyData();
    void EnsureLegacyData();
    LegacyClipData* GetLegacyData() const { return m_LegacyData; }
    void BindScriptCallbacks();
    // The byte queue (main thread pushes, the sound engine's thread pulls), under one lock.
    bool QueueAudioData(const void* data, uint32_t size);
    // A movie's sound: into the queue while it has room and nothing waits past it, else past
    // the queue, up to kMovieClipAheadBytes, in order; false when neither takes it. A read
    // moves what waits past the queue into it, as far as the queue holds.
    bool QueueAudioDataAhead(const void* data, uint32_t size);
    // The bytes waiting past the queue, and those with the queue's.
    uint32_t GetAheadAudioBytes() const;
    uint32_t GetHeldAudioBytes() const;
    bool GetQueuedAudioData(void** buffer, uint32_t size);
    // Empties the queue and what waits past it.
    void ClearQueue();
    MoviePlayback* GetMoviePlayback() const;
    MoviePlayback* GetMovieIfAttached() const;
    // Makes the clip a 16-bit stream of the movie's channels and rate, fed by the movie's queue
    // (null unlinks); its sound is made later, when it is first asked for. Nothing with audio off.
    void SetMoviePlayback(MoviePlayback* movie);

    // The sound engine's callbacks; the clip is found by the sound's user data.
    static FMOD_RESULT moviepcmread(FMOD_SOUND* sound, void* data, uint32_t length);
    static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, uint32_t length);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int32_t subsound, uint32_t position, FMOD_TIMEUNIT postype);

private:
    // The sound of a run-time clip: from its stream source, or the script-generated sound.
    SoundHandle CreateLegacySound();
    void FreeLegacyData();

    // The clip's sound from the resource (with audio on and a path).
    void GetSoundFromResource();

    SoundHandle::Instance* m_PreparedSound = nullptr;
    LegacyClipData* m_LegacyData = nullptr;
};

// The clip a sound engine callback's sound belongs to: null when the sound's user data is not a
// sound instance's record or its clip is being destroyed.
AudioClip* FindClipOfSound(FMOD_SOUND* sound);

// Whether audio is off for the clips: the audio manager's "m_DisableAudio" (the stand-alone
// manager's in a program without a loaded one).
bool IsAudioDisabledForClips();

// Class 83. Main thread, before type indices are assigned.
void RegisterClass_AudioClip();
} // namespace morix
