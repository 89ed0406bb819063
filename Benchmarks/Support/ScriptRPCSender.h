#pragma once

// The sending player of the two-process script call row ("ScriptRPCMove_100k_TwoProcesses",
// ScriptRPCBenchmarks.cpp): the row starts the benchmark program again with the option below,
// the server's port and the number of calls a batch; that process joins as a client and, each
// time the server asks, packs and sends the batch to the server's script and then one closing
// call. Main thread only.

namespace morix::benchmarks
{
inline constexpr const char* kScriptRPCSenderOption = "--script-rpc-sender";
// The program's whole work under that option; the process's exit status.
int RunScriptRPCSenderProcess(const char* port, const char* count);
} // namespace morix::benchmarks
