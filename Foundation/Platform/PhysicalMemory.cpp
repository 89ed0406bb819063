#include "Foundation/Platform/PhysicalMemory.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace morix
{
namespace
{
constexpr uint64_t kPhysicalMemoryBytesPerMB = 1024 * 1024;
constexpr uint64_t kMinimumPhysicalMemoryMB = 64;
std::atomic<int> s_PhysicalMemoryOverrideMB{0};
} // namespace

int GetPhysicalMemoryMB()
{
    if (const int injected = s_PhysicalMemoryOverrideMB.load(std::memory_order_relaxed); injected > 0)
        return injected;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t megabytes =
        pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / kPhysicalMemoryBytesPerMB : 0;
    return megabytes < kMinimumPhysicalMemoryMB ? static_cast<int>(kMinimumPhysicalMemoryMB) : static_cast<int>(megabytes);
}

void SetPhysicalMemoryOverrideMB(int megabytes)
{
    s_PhysicalMemoryOverrideMB.store(megabytes > 0 ? megabytes : 0, std::memory_order_relaxed);
}
} // namespace morix
