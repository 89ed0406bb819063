#pragma once
// What the profiler asks of the layers above it (see Foundation/Callbacks/UpCallSlot.h):
// the GPU timer queries of the calling thread's graphics device, whether the player settings
// run graphics jobs, whether the device supports timer queries and whether the world was
// playing when the frame began. The platform layer installs the record. Without it (or a
// member) no query exists, graphics jobs count as off and the other two as false, so GPU
// samples are never taken.
//
// Threads: the timer members act on the calling thread's device; the others any thread.

#include <cstdint>

namespace morix
{
// A device's timer query; the device defines it.
class GfxTimerQuery;

// The answers of a query that has no result (yet).
constexpr uint64_t kTimerQueryNotReady = ~uint64_t(0);     // -1
constexpr uint64_t kTimerQueryDisjoint = ~uint64_t(0) - 1; // -2

struct ProfilerServices
{
    GfxTimerQuery* (*createTimerQuery)() = nullptr;
    void (*deleteTimerQuery)(GfxTimerQuery* query) = nullptr;
    void (*beginTimerQueries)() = nullptr;
    void (*endTimerQueries)() = nullptr;
    // Records the GPU time stamp.
    void (*issueTimerQuery)(GfxTimerQuery* query) = nullptr;
    // Nanoseconds since the previous query of the frame, or one of the two answers above.
    uint64_t (*readElapsedNanoseconds)(GfxTimerQuery* query, int32_t readMode) = nullptr;
    bool (*areGraphicsJobsEnabled)() = nullptr;
    bool (*hasTimerQuerySupport)() = nullptr;
    bool (*wasWorldPlayingAtFrameStart)() = nullptr;
};

void SetProfilerServices(const ProfilerServices* services);
const ProfilerServices* GetProfilerServices();

// The forwarders, answering as above without the record.
GfxTimerQuery* ProfilerCreateTimerQuery();
void ProfilerDeleteTimerQuery(GfxTimerQuery* query);
void ProfilerBeginTimerQueries();
void ProfilerEndTimerQueries();
void ProfilerIssueTimerQuery(GfxTimerQuery* query);
uint64_t ProfilerReadTimerQuery(GfxTimerQuery* query, int32_t readMode);
bool ProfilerGraphicsJobsEnabled();
bool ProfilerHasTimerQuerySupport();
bool ProfilerWorldWasPlayingAtFrameStart();
} // namespace morix
