#pragma once
// The scripting runtime of the benchmarks, booted once from their data folder as the player
// starts it. Main thread only.

namespace morix
{
struct MonoClass;
} // namespace morix

namespace morix::bench
{
// False when the runtime could not be started.
bool StartBenchmarkRuntime();
// A class of namespace "Morix.Benchmarks" in the benchmarks' assembly; null without a runtime.
MonoClass* FindBenchmarkClass(const char* name);
} // namespace morix::bench
