#pragma once
// AudioClipPlayable: the audio playable that plays one AudioClip in a graph. It owns at most one
// channel of the sound layer, made when the playable starts to play. Starts and ends are
// scheduled on the sound engine's DSP clock: a channel is made paused, at least 2048 output
// samples ahead of the frame's clock (further into the clip by the time it starts late), and
// started by a start delay; a pause delay ends it. The output's playback walk calls
// UpdatePlayback every frame with the clock and the output rate; the graph's notices stop it.
//
// Delays are kept in local-time seconds and counted down by AdvanceTime; they become real
// seconds (divided by the playable's effective speed) when they are scheduled.
//
// Threads: main thread only.

#include <atomic>
#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"

namespace morix
{
class AudioClip;

class AudioClipPlayable : public AudioPlayable
{
public:
    AudioClipPlayable() = default;
    ~AudioClipPlayable() override = default;

    // A change of the effective speed above 1e-6 is kept and flags the delays as changed.
    void PrepareFrame(PlayableTraversalContext& context) override;
    // A time set from outside restarts the sound at the new time in the next playing frame.
    void SetTime(double time) override;
    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AudioClipPlayable; }
    bool IsOfClass(PlayableManagedClass managedClass) const override
    {
        return managedClass == PlayableManagedClass::AudioClipPlayable || AudioPlayable::IsOfClass(managedClass);
    }
    // The director's pause stops the channel.
    void OnPauseChanged(bool paused) override;
    void OnPlayStateChanged(int32_t state) override;
    void OnDestroy() override;
    // Counts the pause delay, then the start delay (local time stands still while it runs).
    void AdvanceTime(double delta) override;
    // A clip playable has no inputs.
    bool ConnectInput(Playable*, int32_t) override { return false; }

    void AttachToChannelGroup(FMOD::System* system) override;
    void UpdatePlayback(FMOD::System* system, AudioSource* target, bool isPlaying, uint64_t dspClock, uint32_t sampleRate) override;
    void DetachFromChannelGroup(FMOD::System* system) override;
    void SetAttenuation(float attenuation) override;
    void ReleaseUnitBeforeClose() override;

    // Stops the channel; the clip sounds at the next start.
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    // No range check: a value of 0 or less is no delay.
    void SetStartDelay(double seconds);
    void SetPauseDelay(double seconds);
    double GetStartDelay() const { return m_StartDelay; }
    double GetPauseDelay() const { return m_PauseDelay; }
    bool IsChannelPlaying() const;
    // Moves the sound to the current local time (starts it, positions it or stops it).
    void Seek(uint64_t dspClock, uint32_t sampleRate);
    // The channel ends when the DSP clock reaches dspClock.
    void StopAt(uint64_t dspClock);
    void ScheduleStart(uint64_t dspClock, uint32_t sampleRate);

    const SoundChannel& GetChannel() const { return m_Channel; }
    float GetSpeed() const { return m_Speed; }
    double GetClipLength() const { return m_ClipLength; }
    bool WasPlaying() const { return m_WasPlaying; }

private:
    void StopChannel();

    InstanceID m_Clip = 0;
    bool m_Looped = false;
    bool m_WasPlaying = false;
    double m_StartDelay = 0.0;
    double m_PauseDelay = 0.0;
    bool m_RestartRequested = false;
    bool m_DelaysChanged = false;
    // A pause seen off the main thread: the next playback walk stops the channel.
    std::atomic<bool> m_StopRequested{false};
    float m_Speed = 1.0f;
    double m_ClipLength = 0.0;
    SoundChannel m_Channel;
};
} // namespace morix
