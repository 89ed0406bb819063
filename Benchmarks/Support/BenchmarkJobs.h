#pragma once
// The job system of one benchmark row. The program runs without one, as a player does before
// its start; a row that times jobs asks for the queue it needs, which lives for the row's runs
// and goes when the row ends (BenchmarkRowScope.h), so that no later row runs with its workers.
// Main thread only.

#include <cstdint>

namespace morix::bench
{
// The job system as the player starts it (a main queue of one worker per processor but one, the
// background queue and the global batcher), for the current row; none is made when one runs.
void UseJobSystemForRow();

// The main queue at this many workers (0: none, so that jobs run on the calling thread) for the
// current row; the queue there was before, or none, comes back when the row ends.
void UseJobWorkersForRow(int32_t workerCount);
} // namespace morix::bench
