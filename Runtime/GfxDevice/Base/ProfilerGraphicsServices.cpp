/*
 * Gives the profiler a table of plain functions through which it reaches timer queries, the
 * graphics-jobs setting and timer-query support. The functions that make, delete or bracket
 * queries look up the current device at each call, so they follow a device change and do nothing,
 * or return null, when there is none.
 */
#include "Runtime/GfxDevice/Base/ProfilerGraphicsServices.h"

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Diagnostics/Profiler/ProfilerServices.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
namespace
{
GfxTimerQuery* CreateTimerQuery()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->CreateTimerQuery() : nullptr;
}

void DeleteTimerQuery(GfxTimerQuery* query)
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->DeleteTimerQuery(query);
}

void BeginTimerQueries()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->BeginTimerQueries();
}

void EndTimerQueries()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->EndTimerQueries();
}

// The query must not be null: CreateTimerQuery returns null without a device, and that result
// can't be passed on to here.
void IssueTimerQuery(GfxTimerQuery* query) { query->Issue(); }

uint64_t ReadTimerQuery(GfxTimerQuery* query, int32_t readMode) { return query->GetElapsedNanoseconds(readMode); }

bool AreGraphicsJobsEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->graphicsJobs;
}

bool HasTimerQuerySupport() { return GraphicsCapabilitiesInstance().hasTimerQuery; }

const ProfilerServices kProfilerGraphicsServices = [] {
    ProfilerServices services;
    services.createTimerQuery = &CreateTimerQuery;
    services.deleteTimerQuery = &DeleteTimerQuery;
    services.beginTimerQueries = &BeginTimerQueries;
    services.endTimerQueries = &EndTimerQueries;
    services.issueTimerQuery = &IssueTimerQuery;
    services.readElapsedNanoseconds = &ReadTimerQuery;
    services.areGraphicsJobsEnabled = &AreGraphicsJobsEnabled;
    services.hasTimerQuerySupport = &HasTimerQuerySupport;
    return services;
}();
} // namespace

void InstallProfilerGraphicsServices() { SetProfilerServices(&kProfilerGraphicsServices); }

// Clears the record only if it is still this one, so a table installed later by other code stays.
void RemoveProfilerGraphicsServices()
{
    if (GetProfilerServices() == &kProfilerGraphicsServices)
        SetProfilerServices(nullptr);
}
} // namespace morix
