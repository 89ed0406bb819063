#pragma once
// The time sources video playback follows.
//
// VideoClockSource: a reference time its owner advances (mode 2 running, 1 paused); the video
// manager keeps one as the internal time reference.
//
// VideoClock: a presentation clock with a state (0 stopped, 1 paused, 2 playing), an optional
// source and the anchors relating it to the source: start (the source time at which the clock
// read 0) and pause time. Two flags mark a drift-correction seek (resyncing) and an owner's
// seek (time set pending); no drift is measured while either is set.
//
// VideoRealtimeClock: the clock every playback embeds; its own time runs on the engine's wall
// clock (TimeManager::SecondsSinceStart) at a rate. Without a time manager it reads 0 and
// ignores start, pause and set-time.
//
// Written on the main thread only; the decode workers read the state and the rate without a
// lock. No operation takes a lock.

#include <atomic>
#include <cstdint>

namespace morix
{
class VideoClockSource
{
public:
    enum Mode : int32_t
    {
        kPaused = 1,
        kRunning = 2,
    };

    Mode GetMode() const { return m_Mode; }
    void SetMode(Mode mode) { m_Mode = mode; }
    void SetRunning() { m_Mode = kRunning; }
    void SetPaused() { m_Mode = kPaused; }
    bool IsPaused() const { return m_Mode == kPaused; }
    double GetTime() const { return m_Time; }
    void SetTime(double seconds) { m_Time = seconds; }
    // A paused clock stays where it is.
    void Advance(double seconds)
    {
        if (m_Mode != kPaused)
            m_Time += seconds;
    }

private:
    Mode m_Mode = kRunning;
    double m_Time = 0.0;
};

class VideoClock
{
public:
    enum State : int32_t
    {
        kStopped = 0,
        kPaused = 1,
        kPlaying = 2,
    };

    VideoClock() = default;
    virtual ~VideoClock() = default;
    VideoClock(const VideoClock&) = delete;
    VideoClock& operator=(const VideoClock&) = delete;

    virtual double GetTime() const = 0;
    virtual double GetRate() const = 0;

    // Clears both flags and plays; with a source, a paused clock skips the paused interval on
    // its anchor and a stopped one anchors at the source's time.
    void Start();
    void Pause();
    void Stop();
    // A playing or paused clock raises its start or pause again on the new source.
    void SetSource(VideoClockSource* source);
    // Clears time set pending; at a rate of 0 or below nothing else. Otherwise t / rate moves
    // the anchor (unless resyncing) and reaches OnSetTime.
    void SetTime(double seconds);
    // rate x (pause time - start) when paused, rate x (source time - start) otherwise; 0 when
    // not paused and without a source.
    double GetSourceTime() const;

    State GetState() const { return m_State.load(std::memory_order_relaxed); }
    bool IsPaused() const { return GetState() == kPaused; }
    bool IsPlaying() const { return GetState() == kPlaying; }
    const VideoClockSource* GetSource() const { return m_Source; }
    void BeginResync() { m_Resyncing = true; }
    void EndResync() { m_Resyncing = false; }
    bool IsResyncing() const { return m_Resyncing; }
    void FlagTimeSet() { m_TimeSetPending = true; }
    bool IsTimeSetPending() const { return m_TimeSetPending; }

    // The source time (clamped to the length, or wrapped when looping) minus the clock's own;
    // false, drift untouched, while resyncing, while a seek is pending or without a source.
    bool ComputeDrift(double length, bool looping, double& drift) const;

protected:
    virtual void OnStart(State previous) { (void)previous; }
    virtual void OnPause(State previous) { (void)previous; }
    virtual void OnStop(State previous) { (void)previous; }
    // The time already divided by the rate.
    virtual void OnSetTime(double seconds) { (void)seconds; }

private:
    double SourceTime() const { return m_Source != nullptr ? m_Source->GetTime() : 0.0; }

    // Atomic: the decode workers read it while the main thread writes.
    std::atomic<State> m_State{kStopped};
    VideoClockSource* m_Source = nullptr;
    double m_Start = 0.0;
    double m_PauseTime = 0.0;
    bool m_Resyncing = false;
    bool m_TimeSetPending = false;
};

class VideoRealtimeClock final : public VideoClock
{
public:
    // Paused: (wall pause - wall start) x rate; playing: (now - wall start) x rate; stopped 0.
    double GetTime() const override;
    double GetRate() const override { return m_Rate.load(std::memory_order_relaxed); }
    // Written directly: the playback re-anchors around a speed change itself.
    void SetRate(double rate) { m_Rate.store(rate, std::memory_order_relaxed); }

protected:
    void OnStart(State previous) override;
    void OnPause(State previous) override;
    void OnSetTime(double seconds) override;

private:
    double m_WallStart = 0.0;
    double m_WallPause = 0.0;
    std::atomic<double> m_Rate{1.0};
};

// The drift correction's step after ComputeDrift (the playback's sync to its time source): the
// drift is clamped to 20 frames; within 5 frames the gain returns to 0.5 and no seek is wanted
// (false). Otherwise a negative drift first resets the gain, the target is the source time plus
// |drift| x gain (wrapped into the clip when looping, then clamped to [0, length]), a positive
// drift raises the gain by 1.5 for the next correction, and the answer is true: seek to target.
bool ComputeVideoResyncTarget(double drift, double sourceTime, double frameRate, double length, bool looping, double& gain, double& target);

inline constexpr double kVideoResyncBaseGain = 0.5;
} // namespace morix
