/*
 * Times a playback by two anchors, the source time and the wall time at which it read 0, the first
 * kept by VideoClock and the second by VideoRealtimeClock. Start, Pause and SetTime update the
 * source side first and then call a hook for the wall side. ComputeDrift subtracts the two
 * readings, and ComputeVideoResyncTarget turns a large difference into a seek target.
 */
#include "Modules/Video/Playback/VideoClock.h"

#include <algorithm>
#include <cmath>

#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix
{
void VideoClock::Start()
{
    const State previous = GetState();
    m_Resyncing = false;
    m_TimeSetPending = false;
    m_State.store(kPlaying, std::memory_order_relaxed);
    if (m_Source != nullptr)
    {
        // Shifting the anchor by the length of the pause keeps the reading: with start 1, pause
        // time 4 and source time 10, start becomes 7 and 10 - 7 is still 3 at rate 1.
        if (previous == kPaused)
            m_Start += m_Source->GetTime() - m_PauseTime;
        else if (previous == kStopped)
            m_Start = m_Source->GetTime();
    }
    OnStart(previous);
}

void VideoClock::Pause()
{
    const State previous = GetState();
    m_State.store(kPaused, std::memory_order_relaxed);
    m_PauseTime = SourceTime();
    OnPause(previous);
}

void VideoClock::Stop()
{
    const State previous = GetState();
    m_State.store(kStopped, std::memory_order_relaxed);
    OnStop(previous);
}

void VideoClock::SetSource(VideoClockSource* source)
{
    m_Source = source;
    if (GetState() == kPlaying)
    {
        m_State.store(kPlaying, std::memory_order_relaxed);
        m_Resyncing = false;
        m_TimeSetPending = false;
        // Passing the current state as the previous one makes VideoRealtimeClock leave its wall
        // anchor alone, so a change of source does not move its own time.
        OnStart(kPlaying);
    }
    else if (GetState() == kPaused)
    {
        m_State.store(kPaused, std::memory_order_relaxed);
        m_PauseTime = SourceTime();
        OnPause(kPaused);
    }
}

void VideoClock::SetTime(double seconds)
{
    m_TimeSetPending = false;
    const double rate = GetRate();
    if (rate <= 0.0)
        return;
    const double scaled = seconds / rate;
    // At rate 2 and source time 10, a seek to 6 gives 3 and start 7, so GetSourceTime returns 2 x
    // (10 - 7) = 6. A resync keeps the anchor, since it brings the clock to the source and not the
    // source to the clock.
    if (!m_Resyncing)
        m_Start = (GetState() == kPaused ? m_PauseTime : SourceTime()) - scaled;
    OnSetTime(scaled);
}

double VideoClock::GetSourceTime() const
{
    if (GetState() == kPaused)
        return GetRate() * (m_PauseTime - m_Start);
    if (m_Source == nullptr)
        return 0.0;
    return GetRate() * (m_Source->GetTime() - m_Start);
}

bool VideoClock::ComputeDrift(double length, bool looping, double& drift) const
{
    if (m_Resyncing || m_TimeSetPending || m_Source == nullptr)
        return false;
    const double reference = GetSourceTime();
    const double own = GetTime();
    if (!looping)
    {
        drift = std::min(reference, length) - own;
        return true;
    }
    const double wrapped = std::fmod(reference, length);
    // With length 10, source 0.5 and own time 9.5 the plain drift is -9; the second case below
    // makes it (10 - 9.5) + 0.5 = 1.
    drift = wrapped - own;
    // Across the loop point the short way round is the drift.
    if (wrapped > own && wrapped + drift > length && own - drift < 0.0)
        drift = (length - wrapped) + own;
    else if (own > wrapped && own - drift > length && wrapped + drift < 0.0)
        drift = (length - own) + wrapped;
    return true;
}

namespace
{
bool WallClock(double& now)
{
    const TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return false;
    now = time->SecondsSinceStart();
    return true;
}
} // namespace

double VideoRealtimeClock::GetTime() const
{
    double now = 0.0;
    if (!WallClock(now))
        return 0.0;
    if (IsPaused())
        return (m_WallPause - m_WallStart) * GetRate();
    if (IsPlaying())
        return (now - m_WallStart) * GetRate();
    return 0.0;
}

void VideoRealtimeClock::OnStart(State previous)
{
    double now = 0.0;
    if (!WallClock(now))
        return;
    // Wall start 100, pause 103 and a restart at 110 give start 107, so the clock goes on from 3.
    if (previous == kPaused)
        m_WallStart += now - m_WallPause;
    else if (previous == kStopped)
        m_WallStart = now;
}

void VideoRealtimeClock::OnPause(State previous)
{
    double now = 0.0;
    if (!WallClock(now) || previous == kPaused)
        return;
    m_WallPause = now;
    // Paused from stopped: the clock reads 0.
    if (previous == kStopped)
        m_WallStart = now;
}

void VideoRealtimeClock::OnSetTime(double seconds)
{
    double now = 0.0;
    if (!WallClock(now))
        return;
    m_WallStart = (IsPaused() ? m_WallPause : now) - seconds;
}

bool ComputeVideoResyncTarget(double drift, double sourceTime, double frameRate, double length, bool looping, double& gain, double& target)
{
    // Without a rate or a finite drift (a looping clip of length 0) there is nothing to correct.
    if (!(frameRate > 0.0) || !std::isfinite(drift))
    {
        gain = kVideoResyncBaseGain;
        return false;
    }
    const double frame = 1.0 / frameRate;
    drift = std::clamp(drift, -20.0 * frame, 20.0 * frame);
    if (std::fabs(drift) <= 5.0 * frame)
    {
        gain = kVideoResyncBaseGain;
        return false;
    }
    if (drift < 0.0)
        gain = kVideoResyncBaseGain;
    // At 30 frames per second, drift 0.4, source time 10 and gain 0.5 give target 10.2, and the
    // gain becomes 0.75 for the next call.
    target = sourceTime + std::fabs(drift) * gain;
    if (looping)
    {
        if (target >= length)
            target = std::fmod(target, length);
        else if (target < 0.0)
            target = length + target;
    }
    // Not std::clamp: a length below 0 would make its bounds cross.
    target = std::max(0.0, std::min(target, length));
    if (drift > 0.0)
        gain *= 1.5;
    return true;
}
} // namespace morix
