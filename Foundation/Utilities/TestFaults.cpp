/*
 * Keeps planted and already logged faults as two atomic bit masks, which need no lock because each
 * fault is a single bit.
 */
#include "Foundation/Utilities/TestFaults.h"

#include <atomic>

#include "Foundation/Logging/LogOutput.h"

namespace morix
{
#if MORIX_TEST_FAULTS
namespace
{
std::atomic<uint32_t> s_Planted{0};
std::atomic<uint32_t> s_Logged{0};
} // namespace

void PlantTestFaults(uint32_t faults) { s_Planted.fetch_or(faults, std::memory_order_relaxed); }

void ClearTestFaults()
{
    s_Planted.store(0, std::memory_order_relaxed);
    s_Logged.store(0, std::memory_order_relaxed);
}

bool TestFaultTakesEffect(TestFault fault)
{
    if ((s_Planted.load(std::memory_order_relaxed) & fault) == 0)
        return false;
    // fetch_or returns the mask from before, so when several threads ask at once just one finds
    // the bit clear and logs.
    if ((s_Logged.fetch_or(fault, std::memory_order_relaxed) & fault) == 0)
    {
        for (const TestFaultName& entry : kTestFaultNames)
            if (entry.fault == fault)
                LogPrintf("Test fault %s takes effect\n", entry.name);
    }
    return true;
}
#endif
} // namespace morix
