#include "Modules/MNET/Time/NetClock.h"

#include <ctime>

#include "Foundation/Math/Random.h"
#include "Foundation/Time/Clocks.h"

namespace morix::mnet
{
uint32_t NetTimeMs() { return static_cast<uint32_t>(static_cast<uint64_t>(SecondsSinceLaunch() * 1000.0)); }

double NetTimeMsPrecise() { return SecondsSinceLaunch() * 1000.0; }

uint32_t NetRandom32()
{
    static XorshiftRandom generator(static_cast<uint32_t>(std::time(nullptr)));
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
