/*
 * Forwards profiler calls to a table of function pointers installed at run time, so this code
 * needs no direct link to the functions behind it. Each wrapper looks up its entry anew on every
 * call; with no table or a null entry, it does nothing or answers null, false or the not-ready
 * value.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ProfilerServices*> s_ProfilerServices;

// Copies the entry out of the table in one read of the slot, so a wrapper tests and calls the same
// pointer even if another table is installed in between.
template<class Member>
Member Find(Member ProfilerServices::*member)
{
    const ProfilerServices* services = s_ProfilerServices.Get();
    return services != nullptr ? services->*member : nullptr;
}
} // namespace

void SetProfilerServices(const ProfilerServices* services) { s_ProfilerServices.Set(services); }
const ProfilerServices* GetProfilerServices() { return s_ProfilerServices.Get(); }

GfxTimerQuery* ProfilerCreateTimerQuery()
{
    auto create = Find(&ProfilerServices::createTimerQuery);
    return create != nullptr ? create() : nullptr;
}

void ProfilerDeleteTimerQuery(GfxTimerQuery* query)
{
    if (auto remove = Find(&ProfilerServices::deleteTimerQuery); remove != nullptr && query != nullptr)
        remove(query);
}

void ProfilerBeginTimerQueries()
{
    if (auto begin = Find(&ProfilerServices::beginTimerQueries))
        begin();
}

void ProfilerEndTimerQueries()
{
    if (auto end = Find(&ProfilerServices::endTimerQueries))
        end();
}

void ProfilerIssueTimerQuery(GfxTimerQuery* query)
{
    if (auto issue = Find(&ProfilerServices::issueTimerQuery); issue != nullptr && query != nullptr)
        issue(query);
}

uint64_t ProfilerReadTimerQuery(GfxTimerQuery* query, int32_t readMode)
{
    auto read = Find(&ProfilerServices::readElapsedNanoseconds);
    // A missing reader or query looks like a result still pending, not like a measured time of 0.
    return read != nullptr && query != nullptr ? read(query, readMode) : kTimerQueryNotReady;
}

bool ProfilerGraphicsJobsEnabled()
{
    auto enabled = Find(&ProfilerServices::areGraphicsJobsEnabled);
    return enabled != nullptr && enabled();
}

bool ProfilerHasTimerQuerySupport()
{
    auto supported = Find(&ProfilerServices::hasTimerQuerySupport);
    return supported != nullptr && supported();
}

bool ProfilerWorldWasPlayingAtFrameStart()
{
    auto playing = Find(&ProfilerServices::wasWorldPlayingAtFrameStart);
    return playing != nullptr && playing();
}
} // namespace morix
