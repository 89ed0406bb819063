#pragma once
// The number of processors this process may run on, which sizes the main job queue: the
// processors of its affinity mask, lowered to its control group's CPU quota when one is set
// (a quota of 1.5 processors counts 2). Taken once and kept; tests may inject a count in its
// place to exercise the job system's clamps.
// Any thread.

namespace morix
{
// The processors the process may use; 1 when the system answers 0 or an error.
int OnlineProcessorCount();

// While a positive count is injected, OnlineProcessorCount answers it instead of asking
// the system; 0 or a negative count removes the injection.
void SetOnlineProcessorCountOverride(int count);

// The processors a control group's CPU quota allows, quota ÷ period rounded up and at least
// 1, or 0 when the files set no quota ("max", a negative quota) or cannot be read or parsed.
// Version 2 keeps both in "cpu.max" ("<quota|max> <period>"); version 1 in
// "cpu.cfs_quota_us" and "cpu.cfs_period_us".
int CgroupV2CpuQuotaProcessors(const char* cpuMaxPath);
int CgroupV1CpuQuotaProcessors(const char* quotaPath, const char* periodPath);

// The smallest quota of the process's groups, version 2 and version 1 alike, and of the groups
// above them, found through a mount table and a group list as "/proc/self/mountinfo" and
// "/proc/self/cgroup" write them; 0 when none sets one.
int CgroupCpuQuotaProcessors(const char* mountInfoPath, const char* cgroupPath);
} // namespace morix
