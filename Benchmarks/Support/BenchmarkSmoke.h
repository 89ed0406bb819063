#pragma once
// The smoke run of the test command runs every row once at its least time, to see that each runs
// whole and leaves the process as it found it; it sets MORIX_BENCH_SMOKE=1. The rows that fix
// their own iteration count for a steady figure (three plays of the drawn game, forty attaches)
// run one iteration then: the figure of a smoke run is not read. A measurement leaves it unset.

#include <cstdlib>
#include <cstring>

namespace morix::bench
{
inline bool IsSmokeRun()
{
    static const bool smoke = [] {
        const char* value = std::getenv("MORIX_BENCH_SMOKE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return smoke;
}

// A row's fixed iteration count: its own in a measurement, one in the smoke run.
inline int Runs(int measured) { return IsSmokeRun() ? 1 : measured; }

// A row's problem size where a smoke run at the measured one would take many seconds (the
// peers' plain code compiles at -O0 under the sanitizers): the smoke size then.
inline int Size(int measured, int smoke) { return IsSmokeRun() ? smoke : measured; }
} // namespace morix::bench
