#pragma once
// The scripting runtime of the benchmarks, booted once from their data folder as the player
// starts it. Main thread only.

namespace morix::bench
{
// False when the runtime could not be started.
bool StartBenchmarkRuntime();
} // namespace morix::bench
