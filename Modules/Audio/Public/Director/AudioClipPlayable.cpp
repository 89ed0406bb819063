/*
 * Turns a playable's state into sound on one channel whose starts and ends are set on the DSP
 * clock. UpdatePlayback drives it: it compares isPlaying with the last walk's value and calls
 * ScheduleStart on a rising edge, a changed delay or a requested restart, and StopAt on a falling
 * edge. PrepareFrame, SetTime and the delay setters leave flags that this walk consumes, while
 * AdvanceTime counts the same delays down in local time. The channel is held by handle and may be
 * gone at any call, so methods fetch its instance afresh and cope with null.
 */
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"

#include <cmath>
#include <limits>

#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
namespace
{
constexpr const char kAudioClipPlayableReportFile[] = "Modules/Audio/Public/Director/AudioClipPlayable";

// A call on a channel that has no instance fails as the engine answers a stale handle.
#define MORIX_AUDIO_CLIP_CALL(handle, call, text)                                                                                          \
    do                                                                                                                                     \
    {                                                                                                                                      \
        const FMOD_RESULT result_ = (handle) != nullptr ? (handle)->call : FMOD_ERR_INVALID_HANDLE;                                        \
        if (result_ != FMOD_OK)                                                                                                            \
            LogAudioPlayableCallError(kAudioClipPlayableReportFile, result_, __LINE__, text);                                              \
    } while (false)

// At an output rate of 48000 this lead is 2048 / 48000, about 0.043 seconds.
constexpr uint32_t kMinimumLeadSamples = 2048;

// Truncation toward zero into a sample index: not a number and anything below 0 give 0, values
// past the range its largest index.
uint32_t ToSampleIndex(double value)
{
    // Written as a negated test so that a NaN, for which every comparison is false, also lands
    // here; converting it to an integer would be undefined.
    if (!(value > 0.0))
        return 0;
    // The largest 32-bit index is exact as a double, so the cast below only sees values that fit.
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// Rounded (0.5 added, then truncated) into a count of DSP-clock samples; past 2^64 it saturates.
uint64_t ToClockSamples(double value)
{
    // For example 2048.4 becomes 2048.9 and truncates to 2048, while 2048.5 becomes 2049.
    const double rounded = value + 0.5;
    if (!(rounded > 0.0))
        return 0;
    // The bound is 2^64 itself, because UINT64_MAX has no exact double and would round up to this
    // value.
    if (rounded >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(rounded);
}

// The clock that many samples after the frame's; past the clock's range it saturates.
uint64_t ClockAfter(uint64_t dspClock, double seconds, double rate)
{
    // With a clock of 480000, 0.5 seconds at a rate of 48000 adds 24000 and gives 504000. The test
    // below compares against the room left, since a wrapped sum would name a moment long past.
    const uint64_t samples = ToClockSamples(rate * seconds);
    return samples > UINT64_MAX - dspClock ? UINT64_MAX : dspClock + samples;
}

// The engine's setDelay takes a 64-bit clock as two 32-bit halves, high half first.
uint32_t HighWord(uint64_t value) { return static_cast<uint32_t>(value >> 32); }
uint32_t LowWord(uint64_t value) { return static_cast<uint32_t>(value); }
} // namespace

// The clip is kept as an instance ID and looked up on each call, so a clip that no longer resolves
// gives null instead of a stale pointer. The type test must come before the cast, as the ID could
// name another kind of object.
AudioClip* AudioClipPlayable::GetClip() const
{
    if (m_Clip == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(m_Clip);
    return object != nullptr && object->IsDerivedFrom(AudioClip::GetStaticTypeRecord()) ? static_cast<AudioClip*>(object) : nullptr;
}

// Leaves the handle in m_Channel as it is; ScheduleStart asks IsValid before it decides to make
// another channel.
void AudioClipPlayable::StopChannel()
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->Stop();
}

// m_WasPlaying is left alone, so a change during play does not start the new clip by itself: that
// takes a rising edge, a changed delay or a new time.
void AudioClipPlayable::SetClip(AudioClip* clip)
{
    StopChannel();
    m_Clip = clip != nullptr ? clip->GetInstanceID() : 0;
    const AudioClip* resolved = GetClip();
    if (resolved == nullptr)
    {
        // A length of 0 makes Seek treat every time as outside the clip.
        m_ClipLength = 0.0;
        return;
    }
    // 96000 samples at 48000 give 2.0 seconds.
    const double frequency = static_cast<double>(resolved->GetFrequency());
    // A clip of no frequency lasts for ever (only Seek reads the length).
    m_ClipLength = frequency > 0.0 ? static_cast<double>(resolved->GetSampleCount()) / frequency : std::numeric_limits<double>::infinity();
}

// The flag is kept for channels made later, and a live channel is switched at once.
void AudioClipPlayable::SetLooped(bool looped)
{
    m_Looped = looped;
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        MORIX_AUDIO_CLIP_CALL(channel, SetLoop(looped), "m_Channel.SetLoop(m_Looped)");
}

// The field holds the delay still to run, not the one first set. After setting 2.0 and counting
// down 0.5 it holds 1.5, so setting 2.0 again counts as a change and is rescheduled from the next
// playing frame.
void AudioClipPlayable::SetStartDelay(double seconds)
{
    if (seconds != m_StartDelay || std::isnan(seconds) || std::isnan(m_StartDelay))
        m_DelaysChanged = true;
    m_StartDelay = seconds;
}

void AudioClipPlayable::SetPauseDelay(double seconds)
{
    if (seconds != m_PauseDelay || std::isnan(seconds) || std::isnan(m_PauseDelay))
        m_DelaysChanged = true;
    m_PauseDelay = seconds;
}

// A failed query counts as not playing.
bool AudioClipPlayable::IsChannelPlaying() const
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    bool playing = false;
    return channel != nullptr && channel->isPlaying(&playing) == FMOD_OK && playing;
}

void AudioClipPlayable::PrepareFrame(PlayableTraversalContext& context)
{
    // Delays already scheduled were divided by the old speed, so a new speed has to schedule them
    // again. The comparison is with the last kept speed, so small drifts add up until they pass
    // the threshold.
    if (context.frame != nullptr && std::fabs(context.frame->effectiveSpeed - m_Speed) > 1e-6f)
    {
        m_Speed = context.frame->effectiveSpeed;
        m_DelaysChanged = true;
    }
    Playable::PrepareFrame(context);
}

void AudioClipPlayable::SetTime(double time)
{
    m_RestartRequested = true;
    Playable::SetTime(time);
}

// Resuming needs no work here: with m_WasPlaying cleared, the next playing walk sees a rising edge
// and schedules a start.
void AudioClipPlayable::OnPauseChanged(bool paused)
{
    if (!paused)
        return;
    StopChannel();
    m_WasPlaying = false;
}

void AudioClipPlayable::OnPlayStateChanged(int32_t state)
{
    if (!m_WasPlaying || state != static_cast<int32_t>(PlayState::Paused))
        return;
    // Cleared at once so that the next walk finds no falling edge and does not also schedule an
    // end through StopAt.
    m_WasPlaying = false;
    // Graphs of native playables only are evaluated by job workers: the channel, the sound
    // layer's and the main thread's, then stops at the next playback walk of the frame.
    if (IsMainThreadRecorded() && !CurrentThreadIsMainThread())
        m_StopRequested = true;
    else
        StopChannel();
}

void AudioClipPlayable::OnDestroy()
{
    // The channel is stopped directly below, so a stop left pending by a job worker has nothing
    // more to do.
    m_StopRequested = false;
    StopChannel();
    AudioPlayable::OnDestroy();
}

void AudioClipPlayable::ReleaseUnitBeforeClose()
{
    StopChannel();
    // An empty handle makes ScheduleStart create a channel instead of rescheduling the old one.
    m_Channel = SoundChannel();
    // The next playing frame after a restart is a rising edge: it starts a new channel.
    m_WasPlaying = false;
    AudioPlayable::ReleaseUnitBeforeClose();
}

// The pause delay is taken first and shortens the step, then the start delay eats into what is
// left. With a delta of 0.1, a pause delay of 0.04 and a start delay of 0.01, the step becomes
// 0.04, then 0.03; local time moves by 0.03 and the playable pauses.
void AudioClipPlayable::AdvanceTime(double delta)
{
    // Time set this frame: the base only clears the mark.
    if (HasFlag(kPlayableTimeSet))
    {
        Playable::AdvanceTime(delta);
        return;
    }
    double step = delta;
    bool pauseNow = false;
    if (m_PauseDelay > 0.0)
    {
        // Reaching the delay exactly also counts, so the pause falls in this frame and not the
        // next.
        if (m_PauseDelay - step <= 0.0)
        {
            step = m_PauseDelay;
            m_PauseDelay = 0.0;
            pauseNow = true;
        }
        else
            m_PauseDelay -= step;
    }
    if (m_StartDelay > 0.0)
    {
        if (m_StartDelay - step < 0.0)
        {
            step -= m_StartDelay;
            m_StartDelay = 0.0;
        }
        else
        {
            // The whole step is used up by waiting, so local time does not move in this frame.
            m_StartDelay -= step;
            step = 0.0;
        }
    }
    // Time advances before Pause is called, so the playable stops with its local time at the pause
    // point.
    Playable::AdvanceTime(step);
    if (pauseNow)
        Pause();
    SetFlag(kPlayableTimeSet, false);
}

void AudioClipPlayable::AttachToChannelGroup(FMOD::System*)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    MORIX_AUDIO_CLIP_CALL(channel, setChannelGroup(m_ChannelGroup), "m_Channel.setChannelGroup(m_ChannelGroup)");
    // Works the pause out again from the play state, which undoes the forced pause of
    // DetachFromChannelGroup for a playable that is not paused.
    channel->m_PlayablePaused = GetPlayState() == static_cast<int32_t>(PlayState::Paused);
    channel->UpdatePauseState();
}

void AudioClipPlayable::DetachFromChannelGroup(FMOD::System* system)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel != nullptr)
    {
        // Paused before it is moved, or the channel could be heard through the master group,
        // outside the graph's weights.
        channel->m_PlayablePaused = true;
        channel->UpdatePauseState();
    }
    // The move to the master group takes the channel out of a group that the same walk may release
    // afterwards.
    FMOD::ChannelGroup* master = nullptr;
    MORIX_AUDIO_CLIP_CALL(system, getMasterChannelGroup(&master), "fmodSystem->getMasterChannelGroup(&masterGroup)");
    if (channel != nullptr)
        MORIX_AUDIO_CLIP_CALL(channel, setChannelGroup(master), "m_Channel.setChannelGroup(masterGroup)");
}

void AudioClipPlayable::SetAttenuation(float attenuation)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    channel->m_PlayableVolume = attenuation;
    channel->UpdateVolume();
}

// Without a valid channel this makes one at the current local time; with one it only sets the
// delays again and leaves the position alone. A caller that wants a new position must stop the
// channel first, as UpdatePlayback does for a restart.
void AudioClipPlayable::ScheduleStart(uint64_t dspClock, uint32_t sampleRate)
{
    AudioClip* clip = GetClip();
    if (clip == nullptr)
        return;
    // A delay that is not a number is no delay.
    double startDelay = std::isnan(m_StartDelay) ? 0.0 : m_StartDelay;
    double pauseDelay = std::isnan(m_PauseDelay) ? 0.0 : m_PauseDelay;
    // Delays are in local time: 2 seconds at speed 2 pass in 1 real second. Speeds at or near
    // zero, and negative ones, are not divided by.
    if (m_Speed > 1e-5f && std::fabs(m_Speed - 1.0f) > 1e-6f)
    {
        startDelay /= static_cast<double>(m_Speed);
        pauseDelay /= static_cast<double>(m_Speed);
    }
    const double rate = static_cast<double>(sampleRate);
    if (!m_Channel.IsValid())
    {
        const double frequency = static_cast<double>(clip->GetFrequency());
        const double minLead = static_cast<double>(kMinimumLeadSamples) / rate;
        // Positions count samples at the clip's frequency, while delays count samples at the
        // output rate; the two must not be mixed.
        uint32_t position = ToSampleIndex(frequency * GetTime());
        // Never sooner than the lead after this frame's clock; a late start starts that much
        // further into the clip, in step with local time.
        if (minLead > startDelay)
        {
            // With no start delay, a 44100 clip on a 48000 output moves on by 44100 * 2048 /
            // 48000, truncated to 1881 samples.
            position += ToSampleIndex(frequency * (minLead - startDelay));
            startDelay = minLead;
        }
        const uint32_t samples = clip->GetSampleCount();
        if (position > samples)
        {
            // Past the end, an unlooped clip makes no channel. The zero test also guards the
            // modulo below, which takes position 100000 in a looped clip of 96000 samples to 4000.
            if (!m_Looped || samples == 0)
                return;
            position %= samples;
        }
        // Created paused, so position, group, loop and delays are all in place before anything can
        // sound.
        m_Channel = clip->CreateChannel(true);
        SoundChannelInstance* channel = m_Channel.GetInstance();
        if (channel != nullptr)
        {
            channel->m_Pitch = m_Speed;
            channel->UpdatePitch();
        }
        MORIX_AUDIO_CLIP_CALL(channel, SetPositionPCM(position), "m_Channel.SetPositionPCM(totalSeekPCM)");
        MORIX_AUDIO_CLIP_CALL(channel, setChannelGroup(m_ChannelGroup), "m_Channel.setChannelGroup(m_ChannelGroup)");
        MORIX_AUDIO_CLIP_CALL(channel, SetLoop(m_Looped), "m_Channel.SetLoop(m_Looped)");
        // Tested after the calls above so that each of them logs its failure on the missing
        // channel.
        if (channel == nullptr)
            return;
    }
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (startDelay > 0.0)
    {
        // Counted from this frame's clock, the same base as the end below, so start and end keep
        // their distance.
        const uint64_t startSampleAbsolute = ClockAfter(dspClock, startDelay, rate);
        MORIX_AUDIO_CLIP_CALL(channel, setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, HighWord(startSampleAbsolute), LowWord(startSampleAbsolute)),
                              "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Morix_HiWord(startSampleAbsolute), "
                              "Morix_LoWord(startSampleAbsolute))");
    }
    if (pauseDelay > 0.0)
    {
        const uint64_t pauseSampleAbsolute = ClockAfter(dspClock, pauseDelay, rate);
        MORIX_AUDIO_CLIP_CALL(channel, setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, HighWord(pauseSampleAbsolute), LowWord(pauseSampleAbsolute)),
                              "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Morix_HiWord(pauseSampleAbsolute), "
                              "Morix_LoWord(pauseSampleAbsolute))");
    }
    if (channel != nullptr)
    {
        // Unpaused last: the start delay on the clock now holds the sound back, not the pause.
        channel->m_Paused = false;
        channel->m_PlayablePaused = false;
        channel->UpdatePauseState();
    }
}

// Writes the same end delay as ScheduleStart does for a pause delay, so the later of the two calls
// decides.
void AudioClipPlayable::StopAt(uint64_t dspClock)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        MORIX_AUDIO_CLIP_CALL(channel, setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, HighWord(dspClock), LowWord(dspClock)),
                              "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, Morix_HiWord(dspClock), Morix_LoWord(dspClock))");
}

void AudioClipPlayable::Seek(uint64_t dspClock, uint32_t sampleRate)
{
    double length = 0.0;
    // An unlooped sound ends at the shorter of clip and duration: a clip of 3 seconds with a
    // duration of 5 gives 3. A looped one is bounded by the duration alone.
    if (m_ClipLength > 0.0)
        length = m_Looped ? GetDuration() : std::fmin(m_ClipLength, GetDuration());
    const double time = GetTime();
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
    {
        if (time > 0.0 && time < length)
            ScheduleStart(dspClock, sampleRate);
        return;
    }
    // The negated range test also stops the channel when the time is NaN.
    if (!(time >= 0.0 && time < length))
    {
        StopChannel();
        return;
    }
    const AudioClip* clip = GetClip();
    const double frequency = clip != nullptr ? static_cast<double>(clip->GetFrequency()) : 0.0;
    MORIX_AUDIO_CLIP_CALL(channel, SetPositionPCM(ToSampleIndex(frequency * time)), "m_Channel.SetPositionPCM(seekTimePCM)");
}

void AudioClipPlayable::UpdatePlayback(FMOD::System*, AudioSource* target, bool isPlaying, uint64_t dspClock, uint32_t sampleRate)
{
    // Done before any start, or the late stop would end the channel that this same walk makes.
    if (m_StopRequested)
    {
        m_StopRequested = false;
        StopChannel();
    }
    const bool changed = isPlaying != m_WasPlaying;
    if (isPlaying)
    {
        if (changed || m_DelaysChanged || m_RestartRequested)
        {
            // ScheduleStart keeps a valid channel where it is, so the old one has to go before the
            // sound can start at the new time.
            if (m_RestartRequested)
                StopChannel();
            ScheduleStart(dspClock, sampleRate);
        }
    }
    else if (changed)
        // Ends at this frame's clock rather than at once.
        StopAt(dspClock);
    // The flags are consumed even when nothing plays; a later start is then found by its rising
    // edge.
    m_WasPlaying = isPlaying;
    m_RestartRequested = false;
    m_DelaysChanged = false;
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    if (target == nullptr)
    {
        // Plain 2D and dry, every frame.
        MORIX_AUDIO_CLIP_CALL(channel, set3DPanLevel(0.0f), "m_Channel->set3DPanLevel(0.0f)");
        MORIX_AUDIO_CLIP_CALL(channel, setPan(0.0f), "m_Channel->setPan(0.0f)");
        // The current properties are read first so that writing them back changes only Room.
        FMOD_REVERB_CHANNELPROPERTIES props = {};
        MORIX_AUDIO_CLIP_CALL(channel, getReverbProperties(&props), "m_Channel->getReverbProperties(&props)");
        props.Room = -10000;
        MORIX_AUDIO_CLIP_CALL(channel, setReverbProperties(&props), "m_Channel->setReverbProperties(&props)");
        return;
    }
    target->AppendLiveChannel(m_Channel);
}
} // namespace morix
#undef MORIX_AUDIO_CLIP_CALL
