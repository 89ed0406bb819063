// Plain log records written to a file on tmpfs through the log's outputs, with and without the
// cleaned log, against the C library writing and flushing the same line itself.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Logging/LogTypes.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr const char kMessage[] = "Plain record written by the log benchmark";

// The process id in the name keeps benchmark processes running at the same time from writing to
// each other's files.
std::string TmpfsPath(const char* name) { return std::string("/dev/shm/morix_bench_") + std::to_string(getpid()) + "_" + name; }

LogRecord PlainRecord()
{
    LogRecord record;
    record.message = kMessage;
    record.strippedStackTrace = "";
    record.stackTrace = "";
    record.mode = kLogModeScriptLog;
    return record;
}

// Redirects the log to a temporary file, times one record per iteration, then undoes the
// redirection. The outputs are set through free functions rather than a local object, so the
// teardown matters to whatever logs next.
void RecordsMorix(benchmark::State& state, bool cleaned)
{
    const std::string logPath = TmpfsPath("player.log");
    const std::string cleanedPath = TmpfsPath("cleaned.log");
    SetLogFile(logPath.c_str());
    // The stream is handed over at once and no pointer is kept here, so it can only be ended
    // through CloseLogListenerFile below.
    if (cleaned)
        AddLogFileListener(std::fopen(cleanedPath.c_str(), "we"));
    // Built once outside the loop, so that only the writing is timed.
    const LogRecord record = PlainRecord();
    for (auto _ : state)
        WriteLogRecordToOutputs(record);
    if (cleaned)
        CloseLogListenerFile();
    // Moves the log off the temporary file before its name is removed.
    SetLogFile("-");
    unlink(logPath.c_str());
    unlink(cleanedPath.c_str());
}

void RecordsPeer(benchmark::State& state, bool cleaned)
{
    const std::string logPath = TmpfsPath("peer.log");
    const std::string cleanedPath = TmpfsPath("peer-cleaned.log");
    FILE* log = std::fopen(logPath.c_str(), "w");
    // The null pointer doubles as the switch inside the loop and at closing time.
    FILE* cleanedLog = cleaned ? std::fopen(cleanedPath.c_str(), "w") : nullptr;
    for (auto _ : state)
    {
        if (cleanedLog != nullptr)
        {
            // The cleaned log gets an empty line after each message, while the plain log gets a
            // single newline.
            std::fprintf(cleanedLog, "%s\n\n", kMessage);
            std::fflush(cleanedLog);
        }
        std::fprintf(log, "%s\n", kMessage);
        // Flushing after each record passes the line to the kernel at once; otherwise stdio would
        // gather many records into one write and the loop would mostly measure buffering.
        std::fflush(log);
    }
    std::fclose(log);
    if (cleanedLog != nullptr)
        std::fclose(cleanedLog);
    unlink(logPath.c_str());
    // Runs even when no cleaned log was opened; unlink then just returns an error, which is
    // ignored.
    unlink(cleanedPath.c_str());
}

// BENCHMARK registers functions that take only the state, so these wrappers fix the cleaned
// argument.
void LogRecordMorix(benchmark::State& state) { RecordsMorix(state, false); }
void LogRecordPeer(benchmark::State& state) { RecordsPeer(state, false); }
void LogRecordWithCleanedLogMorix(benchmark::State& state) { RecordsMorix(state, true); }
void LogRecordWithCleanedLogPeer(benchmark::State& state) { RecordsPeer(state, true); }
} // namespace

BENCHMARK(LogRecordMorix)->Name("BM_PlainLogRecordToTmpfs/Morix");
BENCHMARK(LogRecordPeer)->Name("BM_PlainLogRecordToTmpfs/Peer");
BENCHMARK(LogRecordWithCleanedLogMorix)->Name("BM_PlainLogRecordToTmpfsWithCleanedLog/Morix");
BENCHMARK(LogRecordWithCleanedLogPeer)->Name("BM_PlainLogRecordToTmpfsWithCleanedLog/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
