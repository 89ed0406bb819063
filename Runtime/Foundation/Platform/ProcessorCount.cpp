/*
 * Asks sysconf for the online processors unless a positive override is stored, and keeps the
 * answer between 1 and the largest int.
 */
#include "Runtime/Foundation/Platform/ProcessorCount.h"

#include <unistd.h>

#include <atomic>

namespace morix
{
namespace
{
std::atomic<int> s_ProcessorCountOverride{0};
} // namespace

int OnlineProcessorCount()
{
    // Relaxed order is enough: the count publishes no other data.
    const int injected = s_ProcessorCountOverride.load(std::memory_order_relaxed);
    if (injected > 0)
        return injected;
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
        return 1;
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
}

void SetOnlineProcessorCountOverride(int count) { s_ProcessorCountOverride.store(count > 0 ? count : 0, std::memory_order_relaxed); }
} // namespace morix
