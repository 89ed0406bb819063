#include "Modules/MNET/Time/NetClock.h"

#include <cstdint>
#include <ctime>

#include "Foundation/Math/Random.h"
#include "Foundation/Time/Clocks.h"

namespace morix::mnet
{
uint32_t NetTimeMs() { return static_cast<uint32_t>(static_cast<uint64_t>(SecondsSinceLaunch() * 1000.0)); }

double NetTimeMsPrecise() { return SecondsSinceLaunch() * 1000.0; }

uint32_t NetRandom32()
{
    // One generator per thread: the main thread, the reactor and the workers all draw sessions
    // and packet ids; the thread's stack address tells their seeds apart.
    int local = 0;
    thread_local XorshiftRandom generator(static_cast<uint32_t>(std::time(nullptr)) ^
                                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&local) >> 4));
    return generator.Get();
}

void* ExchangePointer(void** cell, void* value)
{
    void* previous = __atomic_load_n(cell, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(cell, &previous, value, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
    {
    }
    return previous;
}
} // namespace morix::mnet
