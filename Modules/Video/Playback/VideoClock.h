#pragma once
// The time sources video playback follows. VideoClockSource is a plain reference clock: a mode
// (running or paused) and a time in seconds that its owner advances; the video manager keeps one
// as the internal time reference of players that follow it.
//
// Main thread, no lock.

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
} // namespace morix
