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

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Modules/Audio/Public/SampleClip.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

namespace morix
{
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
    bool IsReadyToPlay() const;
    bool SetData(const float* samples, uint32_t frames, uint32_t offset);
    bool GetData(float* buffer, uint32_t frames, uint32_t offset) const;

    uint32_t GetSampleCount() const;
    int32_t GetChannelCount() const { return m_Channels; }
    uint32_t GetFrequency() const { return m_Frequency < 0 ? 0u : static_cast<uint32_t>(m_Frequency); }
    int32_t GetBitsPerSample() const { return m_BitsPerSample; }
    float GetLengthSeconds() const { return m_Length; }
    int32_t GetLengthMilliseconds() const;
    uint32_t GetMemorySize() const;
    int32_t GetMusicChannelCount() const;

    SoundHandle::Instance* GetPreparedSound() const { return m_PreparedSound; }

private:
    // The clip's sound from the resource (with audio on and a path).
    void GetSoundFromResource();

    SoundHandle::Instance* m_PreparedSound = nullptr;
};

// Whether audio is off for the clips: the audio manager's "m_DisableAudio" (the stand-alone
// manager's in a program without a loaded one).
bool IsAudioDisabledForClips();

// Class 83. Main thread, before type indices are assigned.
void RegisterClass_AudioClip();
} // namespace morix
