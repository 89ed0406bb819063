#pragma once
// AudioCustomFilter: the native side of a script component whose class has
// "OnAudioFilterRead". A plain object (allocated by the audio module, deleted through its
// virtual destructor) that owns one sound-engine unit made from a description with only a read
// callback; the unit's user data is the filter, which is how owners find it from a unit. The
// owner (a source's chain, a source playing it as generator, or the listener's effects)
// places the unit, as for a built-in filter.
//
// Each block the mixer hands the callback is copied into the shared managed filter array of
// the audio manager's ScriptSampleArrays (under its filter lock), given to the script with the
// input channel count, and copied back as the unit's output only when the script raised no
// exception. A block longer than the array is processed in array-sized pieces.
//
// Threads: construction, GetOrCreateDSP, ReleaseDSP and destruction on the main thread; the
// read callback on the mixer thread. Releasing the unit waits for a block in progress (the
// engine's release takes the mixer's lock), so the filter is freed only after its last block.

#include <atomic>
#include <cstdint>

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix
{
class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter : public AudioFilterUnitHolder
{
public:
    // Makes the unit (bypassed) unless audio is disabled.
    explicit AudioCustomFilter(MonoBehaviour* owner);
    // As ReleaseDSP.
    ~AudioCustomFilter() override;
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // The unit; made when missing (recording the current domain) unless audio is disabled.
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Releases the unit (a failure is logged); the unit is gone either way.
    void ReleaseDSP();
    // Around a restart of the sound system: the bypass is saved and the unit let go, then the
    // unit is made again with the saved bypass.
    void ReleaseUnitBeforeClose() override;
    void RestoreUnitAfterStart() override;

    MonoBehaviour* GetOwnerBehaviour() const { return m_OwnerBehaviour; }
    MonoDomain* GetScriptDomain() const { return m_ScriptDomain; }
    bool IsInReadCallback() const { return m_InReadCallback.load(std::memory_order_acquire); }

    // Kept by the audio manager across a restart of the sound system.
    bool m_SavedBypassState = false;
    // The source that plays this unit as its generator, or null; set and cleared by the source.
    AudioSource* m_PlayingSource = nullptr;
    // The listener that took this unit into its effects, or null.
    AudioListener* m_OwnerListener = nullptr;

    // The unit's read callback (mixer thread).
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, uint32_t length, int32_t inChannels,
                                    int32_t outChannels);

private:
    void CreateDSP();
    // One piece of a block, at most the array's capacity of samples.
    void ProcessPiece(MonoArray* array, const float* in, float* out, int32_t samples, int32_t inChannels);

    MonoDomain* m_ScriptDomain = nullptr;
    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_OwnerBehaviour;
    std::atomic<bool> m_InReadCallback{false};
};
} // namespace morix
