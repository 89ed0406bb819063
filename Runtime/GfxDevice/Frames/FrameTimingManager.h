#pragma once
// The interface scripts capture and read GPU and CPU frame timings through. This player has no
// timing source, so the one instance is the null implementation: capturing does nothing and
// every query reports nothing. Engine initialisation makes it, engine shutdown destroys it.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
struct FrameTiming
{
    uint64_t cpuTimePresentCalled;
    uint64_t cpuTimeFrameComplete;
    double cpuFrameTime;
    double gpuFrameTime;
    float heightScale;
    float widthScale;
    uint32_t syncInterval;
};

class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() = default;
    virtual void CaptureFrameTimings() = 0;
    // Marks the end of a captured frame on platforms that time frames.
    virtual void FrameTimingsEnded() = 0;
    virtual float GetVSyncsPerSecond() = 0;
    virtual uint64_t GetGpuTimerFrequency() = 0;
    virtual uint64_t GetCpuTimerFrequency() = 0;
    // Writes up to count timings into out; returns how many it wrote.
    uint32_t GetLatestTimings(uint32_t count, FrameTiming* out);

protected:
    virtual uint32_t GetLatestTimingsImpl(uint32_t count, FrameTiming* out) = 0;
};

class NullFrameTimingManager final : public FrameTimingManager
{
public:
    void CaptureFrameTimings() override {}
    void FrameTimingsEnded() override {}
    float GetVSyncsPerSecond() override { return 0.0f; }
    uint64_t GetGpuTimerFrequency() override { return 0; }
    uint64_t GetCpuTimerFrequency() override { return 0; }

protected:
    uint32_t GetLatestTimingsImpl(uint32_t, FrameTiming*) override { return 0; }
};

// Make (once) and destroy the process-wide instance; GetFrameTimingManager is null outside.
void CreateFrameTimingManager();
void DestroyFrameTimingManager();
FrameTimingManager* GetFrameTimingManager();
} // namespace morix
