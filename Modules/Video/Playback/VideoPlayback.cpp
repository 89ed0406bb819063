/*
 * Gives the shared transport controls, written against the virtual operations that a concrete
 * playback supplies. A control runs the subclass's hook or seek and then brings the clock into
 * line with it. Seeks finish later through static completions that receive the playback as user
 * data, so it must outlive any seek it has started. Owner seeks and drift corrections use separate
 * completions and callback slots.
 */
#include "Modules/Video/Playback/VideoPlayback.h"

#include <cmath>

#include "Modules/Video/Playback/VideoClock.h"

namespace morix
{
void VideoPlayback::SetPlaybackSpeed(float speed)
{
    // The clock's own time, re-anchored at the new rate so the picture does not jump.
    const double time = GetClock().GetTime();
    SetRate(speed);
    GetClock().SetTime(time);
}

void VideoPlayback::Play()
{
    OnPlay();
    GetClock().Start();
}

void VideoPlayback::Pause()
{
    OnPause();
    GetClock().Pause();
}

void VideoPlayback::Stop()
{
    OnStop();
    GetClock().Stop();
}

bool VideoPlayback::IsActive() const
{
    // Paused counts as active; any other state, stopped included, does not.
    const VideoClock::State state = GetClock().GetState();
    return state == VideoClock::kPlaying || state == VideoClock::kPaused;
}

void VideoPlayback::SetTime(double seconds, VideoPlaybackCallbackFunction callback, void* userData)
{
    // The single callback slot is filled before the seek starts, so its completion finds it. A
    // second call made before that completion replaces the first callback, which is then not
    // called.
    GetClock().FlagTimeSet();
    m_SeekCallback = callback;
    m_SeekUserData = userData;
    SeekToTime(seconds, OnSeekComplete, this);
}

void VideoPlayback::SetFrame(int64_t frame, VideoPlaybackCallbackFunction callback, void* userData)
{
    GetClock().FlagTimeSet();
    m_SeekCallback = callback;
    m_SeekUserData = userData;
    SeekToFrame(frame, OnSeekComplete, this);
}

void VideoPlayback::OnSeekComplete(void* userData)
{
    auto* playback = static_cast<VideoPlayback*>(userData);
    playback->GetClock().SetTime(playback->GetTime());
    // Once for the seek that set it: a later seek's completion (a rewind's, say) must not report
    // this one's again.
    const VideoPlaybackCallbackFunction callback = playback->m_SeekCallback;
    void* const callbackData = playback->m_SeekUserData;
    // Emptied before the call because the callback may itself start a seek and store a new pair,
    // which clearing afterwards would wipe.
    playback->m_SeekCallback = nullptr;
    playback->m_SeekUserData = nullptr;
    if (callback != nullptr)
        callback(callbackData);
}

void VideoPlayback::StepForward()
{
    StepClock();
    VideoClock& clock = GetClock();
    // SetTime clears the time-set-pending flag before it re-anchors.
    clock.SetTime(GetTime());
}

void VideoPlayback::SetTimeSource(VideoClockSource* source, VideoPlaybackResyncFunction callback, void* userData)
{
    GetClock().SetSource(source);
    m_ResyncCallback = callback;
    m_ResyncUserData = userData;
}

void VideoPlayback::SyncToTimeSource()
{
    if (!CanSetTime() || !IsPlaying())
        return;
    const double length = GetDuration();
    const bool looping = IsLooping();
    double drift = 0.0;
    VideoClock& clock = GetClock();
    if (!clock.ComputeDrift(length, looping, drift))
        return;
    double target = 0.0;
    if (!ComputeVideoResyncTarget(drift, clock.GetSourceTime(), GetFrameRate(), length, looping, m_ResyncGain, target))
        return;
    // Opened before the seek, since ResyncComplete closes it.
    clock.BeginResync();
    SeekToTime(target, ResyncComplete, this);
}

void VideoPlayback::ResyncComplete(void* userData)
{
    auto* playback = static_cast<VideoPlayback*>(userData);
    playback->GetClock().EndResync();
    if (playback->m_ResyncCallback != nullptr)
        playback->m_ResyncCallback(playback->m_ResyncUserData, playback->GetTime());
}
} // namespace morix
