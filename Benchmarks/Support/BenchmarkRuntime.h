#pragma once
// The scripting runtime of the benchmarks, booted once from their data folder as the player
// starts it. Main thread only.

#include <vector>

namespace benchmark
{
class State;
} // namespace benchmark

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
// A row calling the static method of the benchmarks' class with the arguments once an
// iteration; the row is skipped with an error when the runtime or the method is missing.
void RunStaticMethodRow(benchmark::State& state, const char* className, const char* method, std::vector<void*> arguments);
// A full collection of the managed heap once the runtime has started (nothing before): run after
// every row, so that no row leaves the rows after it a collection of its garbage (in a whole run
// the managed rows' heap grew until a collection's worker kept half a core busy beside the next
// rows).
void CollectBenchmarkRuntimeGarbage();
} // namespace morix::bench
