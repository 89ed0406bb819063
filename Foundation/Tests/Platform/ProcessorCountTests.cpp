/*
 * Checks the processor count against three sources: the thread's affinity mask, a count injected
 * by the test, and CPU quotas in cgroup files of version 1 and 2. The injected count outlives the
 * call that sets it, so tests that need the system's own answer clear it first. The quota tests
 * write their files to a temporary folder and pass the paths in, so the machine's real groups play
 * no part. One test starts this same program again under taskset and reads the count from its
 * output.
 */
#include "Foundation/Platform/ProcessorCount.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/Tests/Fixtures/LogTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace
{
// Set only in the command for the child. Its presence selects the branch that prints and returns,
// which also keeps the child from starting a child of its own.
constexpr char kChildVariable[] = "MORIX_PROCESSOR_COUNT_CHILD";
constexpr char kChildMarker[] = "usable processors: ";

// Pid 0 means the calling thread. A failed call gives 0, which no real mask can hold, so the
// caller can tell it apart.
int MaskProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}
} // namespace

TEST(ProcessorCount, AnswersAtMostTheProcessorsOfTheAffinityMask)
{
    SetOnlineProcessorCountOverride(0);
    const int mask = MaskProcessorCount();
    ASSERT_GT(mask, 0);
    EXPECT_GE(OnlineProcessorCount(), 1);
    // Only bounds are checked: a count below the mask, down to 1, passes as well.
    EXPECT_LE(OnlineProcessorCount(), mask);
}

// Started with a two-processor mask by taskset, the program counts two, not the machine's.
TEST(ProcessorCount, ChildStartedUnderATwoProcessorMaskCountsTwo)
{
    SetOnlineProcessorCountOverride(0);
    // Must come before the check for three processors: the child has only two and would skip
    // without printing its count.
    if (getenv(kChildVariable) != nullptr)
    {
        printf("%s%d\n", kChildMarker, OnlineProcessorCount());
        return;
    }
    if (OnlineProcessorCount() < 3)
        GTEST_SKIP() << "needs three usable processors to tell a two-processor mask from the machine";
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    std::string processors;
    // Takes the two lowest processors that are set, since a mask may have gaps: 1, 4 and 6 give
    // "1,4". Numbers outside the mask could make taskset fail.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &set))
        {
            processors += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
        }
    // readlink writes no terminator. The zeroed buffer and the byte held back from it keep the
    // path a valid string.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Out of CTest's shards: under a shard other than the first, the one filtered test would not run.
    const std::string command = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS " + std::string(kChildVariable) + "=1 taskset -c " +
                                processors + " '" + self +
                                "' --gtest_filter=ProcessorCount.ChildStartedUnderATwoProcessorMaskCountsTwo 2>&1";
    const std::string output = test::CommandOutput(command);
    const size_t marker = output.find(kChildMarker);
    ASSERT_NE(marker, std::string::npos) << output;
    // The size of the marker includes its terminator, hence the minus one to land on the first
    // digit; atoi stops at the line end.
    EXPECT_EQ(atoi(output.c_str() + marker + sizeof kChildMarker - 1), 2) << output;
}

TEST(ProcessorCount, InjectedCountReplacesTheSystemsUntilRemoved)
{
    const int system = OnlineProcessorCount();
    SetOnlineProcessorCountOverride(200);
    EXPECT_EQ(OnlineProcessorCount(), 200);
    // A negative count removes the override, so the answer read before the injection must come
    // back.
    SetOnlineProcessorCountOverride(-3);
    EXPECT_EQ(OnlineProcessorCount(), system);
}

TEST(ProcessorCount, ReadsTheVersion2QuotaRoundedUp)
{
    // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, while 1 / 100000 still
    // gives 1. Zero stands for no usable quota, be it "max", a missing or malformed period, a
    // negative quota or a period of 0.
    const struct
    {
        const char* text;
        int processors;
    } cases[] = {
        {"max 100000\n", 0},
        {"150000 100000\n", 2},
        {"100000 100000\n", 1},
        {"1 100000\n", 1},
        {"400000 100000", 4},
        {"garbage\n", 0},
        {"150000\n", 0},
        {"150000 1000x0\n", 0},
        {"-5 100000\n", 0},
        {"50000 0\n", 0},
        {"", 0},
    };
    test::LogTempFolder folder;
    for (const auto& c : cases)
    {
        const std::string path = folder.File("cpu.max");
        test::WriteWholeFile(path, c.text);
        EXPECT_EQ(CgroupV2CpuQuotaProcessors(path.c_str()), c.processors) << '"' << c.text << '"';
    }
    EXPECT_EQ(CgroupV2CpuQuotaProcessors(folder.File("missing").c_str()), 0);
}

TEST(ProcessorCount, ReadsTheVersion1QuotaAndPeriod)
{
    // Here the quota and the period have a file each, and a quota of -1 means no limit. 250000 /
    // 100000 is 2.5 and gives 3.
    const struct
    {
        const char* quota;
        const char* period;
        int processors;
    } cases[] = {
        {"-1\n", "100000\n", 0},  {"250000\n", "100000\n", 3}, {"100000\n", "100000\n", 1},
        {"abc\n", "100000\n", 0}, {"50000\n", "x\n", 0},       {"50000\n", "0\n", 0},
    };
    test::LogTempFolder folder;
    const std::string quota = folder.File("cpu.cfs_quota_us");
    const std::string period = folder.File("cpu.cfs_period_us");
    for (const auto& c : cases)
    {
        test::WriteWholeFile(quota, c.quota);
        test::WriteWholeFile(period, c.period);
        EXPECT_EQ(CgroupV1CpuQuotaProcessors(quota.c_str(), period.c_str()), c.processors) << c.quota << " / " << c.period;
    }
    EXPECT_EQ(CgroupV1CpuQuotaProcessors(quota.c_str(), folder.File("missing").c_str()), 0);
}

// The quota is found through the mount table and the group list, on the process's group or a
// group above it, whichever sets the smaller one; a group outside the mount's root is the
// mount point itself.
TEST(ProcessorCount, FindsTheSmallestQuotaOnTheGroupsPathInBothVersions)
{
    test::LogTempFolder folder;
    const std::string v2 = folder.File("unified");
    const std::string v1 = folder.File("cpu");
    std::filesystem::create_directories(v2 + "/team/job");
    std::filesystem::create_directories(v1 + "/batch/run");
    const std::string mountInfo = folder.File("mountinfo");
    const std::string groups = folder.File("cgroup");
    // The cpuset mount and its group are there to be passed over. The "shared:9" field stands
    // before the dash on one line only, so the file system type has no fixed column and has to be
    // found from the dash.
    const std::string mounts = "24 1 0:21 / /proc rw - proc proc rw\n"
                               "36 27 0:33 / " +
                               v1 +
                               " rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
                               "37 27 0:34 / " +
                               folder.File("cpuset") +
                               " rw,relatime - cgroup cgroup rw,cpuset\n"
                               "38 27 0:35 / " +
                               v2 + " rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
    test::WriteWholeFile(mountInfo, mounts);
    test::WriteWholeFile(groups, "3:cpuset:/elsewhere\n2:cpu,cpuacct:/batch/run\n0::/team/job\n");
    EXPECT_EQ(CgroupCpuQuotaProcessors(mountInfo.c_str(), groups.c_str()), 0);

    test::WriteWholeFile(v2 + "/team/job/cpu.max", "max 100000\n");
    test::WriteWholeFile(v2 + "/team/cpu.max", "350000 100000\n");
    // The group's own file sets no limit, so the one above it decides: 3.5 gives 4.
    EXPECT_EQ(CgroupCpuQuotaProcessors(mountInfo.c_str(), groups.c_str()), 4);

    test::WriteWholeFile(v1 + "/batch/run/cpu.cfs_quota_us", "-1\n");
    test::WriteWholeFile(v1 + "/batch/run/cpu.cfs_period_us", "100000\n");
    test::WriteWholeFile(v1 + "/cpu.cfs_quota_us", "200000\n");
    test::WriteWholeFile(v1 + "/cpu.cfs_period_us", "100000\n");
    // Version 1 has its quota at the mount point, two levels above the group: 2, smaller than the
    // 4 of version 2.
    EXPECT_EQ(CgroupCpuQuotaProcessors(mountInfo.c_str(), groups.c_str()), 2);

    // A namespace whose mount shows its own group as the root: the group lies at the mount point.
    test::WriteWholeFile(mountInfo, "38 27 0:35 /team/job " + v2 + " rw - cgroup2 cgroup2 rw\n");
    test::WriteWholeFile(groups, "0::/team/job\n");
    test::WriteWholeFile(v2 + "/cpu.max", "120000 100000\n");
    // 120000 / 100000 is 1.2 and gives 2. The version 1 mount is no longer listed, so its quota
    // cannot be the source.
    EXPECT_EQ(CgroupCpuQuotaProcessors(mountInfo.c_str(), groups.c_str()), 2);

    EXPECT_EQ(CgroupCpuQuotaProcessors(folder.File("missing").c_str(), groups.c_str()), 0);
    test::WriteWholeFile(groups, "garbage without colons\n");
    EXPECT_EQ(CgroupCpuQuotaProcessors(mountInfo.c_str(), groups.c_str()), 0);
}
} // namespace morix
