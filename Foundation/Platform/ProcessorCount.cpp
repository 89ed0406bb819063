#include "Foundation/Platform/ProcessorCount.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morix
{
namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
// 0 until the first question: the mask and the quota are read once.
std::atomic<int> s_UsableProcessorCount{0};

constexpr size_t kLineCapacity = 2048;
constexpr size_t kPathCapacity = 1024;

// Reads a small file whole into text (NUL-terminated); false when it cannot be opened or read.
bool ReadSmallFile(const char* path, char* text, size_t capacity)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t used = 0;
    while (used + 1 < capacity)
    {
        const ssize_t got = read(fd, text + used, capacity - 1 - used);
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    text[used] = '\0';
    return used > 0;
}

// Parses a whole decimal integer (optional sign, surrounding blanks allowed); false otherwise.
bool ParseInteger(const char* begin, const char* end, long long& value)
{
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n'))
        --end;
    if (begin == end || end - begin > 20)
        return false;
    char digits[24];
    memcpy(digits, begin, static_cast<size_t>(end - begin));
    digits[end - begin] = '\0';
    char* stop = nullptr;
    value = strtoll(digits, &stop, 10);
    return stop == digits + (end - begin);
}

int ProcessorsForQuota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    const long long processors = (quota + period - 1) / period;
    return processors > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(processors);
}

int AffinityProcessorCount()
{
    // The mask is as wide as the kernel's processor count, which may exceed cpu_set_t's.
    for (int width = 1024; width <= (1 << 20); width *= 4)
    {
        cpu_set_t* set = CPU_ALLOC(width);
        if (set == nullptr)
            return 0;
        const size_t bytes = CPU_ALLOC_SIZE(width);
        CPU_ZERO_S(bytes, set);
        const int result = sched_getaffinity(0, bytes, set);
        const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (result == 0)
            return count;
    }
    return 0;
}

// Calls visit(line, length) for each line of a file, read through a small buffer so that any
// thread's stack holds it; a line longer than the buffer is skipped.
template<typename Visit>
void ForEachLine(const char* path, Visit&& visit)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[kLineCapacity];
    size_t used = 0;
    bool skipping = false;
    for (;;)
    {
        const ssize_t got = read(fd, buffer + used, sizeof buffer - used);
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
        size_t start = 0;
        for (size_t i = 0; i < used; ++i)
        {
            if (buffer[i] != '\n')
                continue;
            if (!skipping)
                visit(buffer + start, i - start);
            skipping = false;
            start = i + 1;
        }
        if (start == 0 && used == sizeof buffer)
        {
            skipping = true;
            used = 0;
            continue;
        }
        memmove(buffer, buffer + start, used - start);
        used -= start;
    }
    if (used > 0 && !skipping)
        visit(buffer, used);
    close(fd);
}

// The n-th blank-separated field of a line; false when it has fewer.
bool Field(const char* line, size_t length, int n, const char*& begin, size_t& size)
{
    size_t i = 0;
    for (int field = 0;; ++field)
    {
        while (i < length && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < length && line[i] != ' ')
            ++i;
        if (start == i)
            return false;
        if (field == n)
        {
            begin = line + start;
            size = i - start;
            return true;
        }
    }
}

bool HasToken(const char* list, size_t length, const char* token, char separator)
{
    const size_t tokenLength = strlen(token);
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && list[i] != separator)
            continue;
        if (i - start == tokenLength && memcmp(list + start, token, tokenLength) == 0)
            return true;
        start = i + 1;
    }
    return false;
}

bool CopyText(char* target, size_t capacity, const char* text, size_t length)
{
    if (length + 1 > capacity)
        return false;
    memcpy(target, text, length);
    target[length] = '\0';
    return true;
}

struct CgroupMount
{
    char root[kPathCapacity] = {};
    char mountPoint[kPathCapacity] = {};
    bool found = false;
};

// Finds the cgroup2 mount (version 2) or the version 1 mount carrying the "cpu" controller.
void FindCgroupMount(const char* mountInfoPath, bool version2, CgroupMount& mount)
{
    ForEachLine(mountInfoPath, [&](const char* line, size_t length) {
        if (mount.found)
            return;
        // "<id> <parent> <dev> <root> <mount point> <options> [tags...] - <type> <source> <super options>"
        const char* separator = nullptr;
        for (size_t i = 0; i + 2 < length; ++i)
            if (line[i] == ' ' && line[i + 1] == '-' && line[i + 2] == ' ')
            {
                separator = line + i + 3;
                break;
            }
        if (separator == nullptr)
            return;
        const size_t rest = length - static_cast<size_t>(separator - line);
        const char *type = nullptr, *superOptions = nullptr, *root = nullptr, *point = nullptr;
        size_t typeSize = 0, superSize = 0, rootSize = 0, pointSize = 0;
        if (!Field(separator, rest, 0, type, typeSize) || !Field(line, length, 3, root, rootSize) ||
            !Field(line, length, 4, point, pointSize))
            return;
        if (version2)
        {
            if (typeSize != 7 || memcmp(type, "cgroup2", 7) != 0)
                return;
        }
        else if (typeSize != 6 || memcmp(type, "cgroup", 6) != 0 || !Field(separator, rest, 2, superOptions, superSize) ||
                 !HasToken(superOptions, superSize, "cpu", ','))
            return;
        mount.found = CopyText(mount.root, sizeof mount.root, root, rootSize) &&
                      CopyText(mount.mountPoint, sizeof mount.mountPoint, point, pointSize);
    });
}

// The process's group path for version 2 ("0::<path>") or for version 1's "cpu" controller.
bool FindCgroupPath(const char* cgroupPath, bool version2, char* path, size_t capacity)
{
    bool found = false;
    ForEachLine(cgroupPath, [&](const char* line, size_t length) {
        if (found)
            return;
        const char* firstColon = static_cast<const char*>(memchr(line, ':', length));
        if (firstColon == nullptr)
            return;
        const char* controllers = firstColon + 1;
        const char* secondColon = static_cast<const char*>(memchr(controllers, ':', length - static_cast<size_t>(controllers - line)));
        if (secondColon == nullptr)
            return;
        const size_t controllersSize = static_cast<size_t>(secondColon - controllers);
        const bool matches = version2 ? (firstColon - line == 1 && line[0] == '0' && controllersSize == 0)
                                      : HasToken(controllers, controllersSize, "cpu", ',');
        if (matches)
            found = CopyText(path, capacity, secondColon + 1, length - static_cast<size_t>(secondColon + 1 - line));
    });
    return found;
}

// The smallest quota set on the process's group or any group above it, up to the mount's root.
int CgroupQuotaProcessors(const char* mountInfoPath, const char* cgroupPath, bool version2)
{
    CgroupMount mount;
    FindCgroupMount(mountInfoPath, version2, mount);
    char groupPath[kPathCapacity];
    if (!mount.found || !FindCgroupPath(cgroupPath, version2, groupPath, sizeof groupPath))
        return 0;
    // The mount shows the hierarchy from its root down; a group outside it (a namespace's own
    // root) is the mount point itself.
    const size_t rootLength = strcmp(mount.root, "/") == 0 ? 0 : strlen(mount.root);
    const char* relative = groupPath;
    if (rootLength > 0)
        relative = strncmp(groupPath, mount.root, rootLength) == 0 && (groupPath[rootLength] == '/' || groupPath[rootLength] == '\0')
                       ? groupPath + rootLength
                       : "";
    char directory[kPathCapacity];
    if (snprintf(directory, sizeof directory, "%s%s", mount.mountPoint, relative) >= static_cast<int>(sizeof directory))
        return 0;
    const size_t mountLength = strlen(mount.mountPoint);
    int smallest = 0;
    for (;;)
    {
        size_t length = strlen(directory);
        while (length > mountLength && directory[length - 1] == '/')
            directory[--length] = '\0';
        char first[kPathCapacity + 32];
        char second[kPathCapacity + 32];
        int processors = 0;
        if (version2)
        {
            snprintf(first, sizeof first, "%s/cpu.max", directory);
            processors = CgroupV2CpuQuotaProcessors(first);
        }
        else
        {
            snprintf(first, sizeof first, "%s/cpu.cfs_quota_us", directory);
            snprintf(second, sizeof second, "%s/cpu.cfs_period_us", directory);
            processors = CgroupV1CpuQuotaProcessors(first, second);
        }
        if (processors > 0 && (smallest == 0 || processors < smallest))
            smallest = processors;
        if (length <= mountLength)
            break;
        char* slash = strrchr(directory, '/');
        if (slash == nullptr || static_cast<size_t>(slash - directory) < mountLength)
            break;
        *slash = '\0';
    }
    return smallest;
}

int UsableProcessorCount()
{
    int count = AffinityProcessorCount();
    if (count <= 0)
    {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online <= 0 ? 1 : (online > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(online));
    }
    const int quota = CgroupCpuQuotaProcessors("/proc/self/mountinfo", "/proc/self/cgroup");
    return quota > 0 && quota < count ? quota : count;
}
} // namespace

int CgroupCpuQuotaProcessors(const char* mountInfoPath, const char* cgroupPath)
{
    int smallest = 0;
    for (const bool version2 : {true, false})
    {
        const int quota = CgroupQuotaProcessors(mountInfoPath, cgroupPath, version2);
        if (quota > 0 && (smallest == 0 || quota < smallest))
            smallest = quota;
    }
    return smallest;
}

int CgroupV2CpuQuotaProcessors(const char* cpuMaxPath)
{
    char text[128];
    if (!ReadSmallFile(cpuMaxPath, text, sizeof text))
        return 0;
    const char* end = text + strlen(text);
    const char* space = static_cast<const char*>(memchr(text, ' ', static_cast<size_t>(end - text)));
    if (space == nullptr)
        return 0;
    long long quota = 0;
    long long period = 0;
    if (!ParseInteger(text, space, quota) || !ParseInteger(space + 1, end, period))
        return 0;
    return ProcessorsForQuota(quota, period);
}

int CgroupV1CpuQuotaProcessors(const char* quotaPath, const char* periodPath)
{
    char quotaText[64];
    char periodText[64];
    if (!ReadSmallFile(quotaPath, quotaText, sizeof quotaText) || !ReadSmallFile(periodPath, periodText, sizeof periodText))
        return 0;
    long long quota = 0;
    long long period = 0;
    if (!ParseInteger(quotaText, quotaText + strlen(quotaText), quota) ||
        !ParseInteger(periodText, periodText + strlen(periodText), period))
        return 0;
    return ProcessorsForQuota(quota, period);
}

int OnlineProcessorCount()
{
    const int injected = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (injected > 0)
        return injected;
    int count = s_UsableProcessorCount.load(std::memory_order_relaxed);
    if (count == 0)
    {
        // Two threads asking first both read the same answer; either store is right.
        count = UsableProcessorCount();
        s_UsableProcessorCount.store(count, std::memory_order_relaxed);
    }
    return count;
}

void SetOnlineProcessorCountOverride(int count) { s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed); }
} // namespace morix
