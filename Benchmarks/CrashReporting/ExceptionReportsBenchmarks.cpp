// A repeated managed exception written to a log file on tmpfs, with the exception reporter
// among the log callbacks (a repeat is two bounded hashes and a map lookup under its lock)
// against the same record written without it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Modules/CrashReporting/ExceptionReporter.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

const std::string kMessage = "NullReferenceException: Object reference not set to an instance of an object";
const std::string kStrippedTrace = "Enemy.UpdateTarget () (at Assets/Scripts/Enemy.cs:42)\n"
                                   "Enemy.Update () (at Assets/Scripts/Enemy.cs:17)\n"
                                   "GameLoop.Tick (System.Single deltaTime) (at Assets/Scripts/GameLoop.cs:88)\n";

std::string TmpfsPath(const char* name) { return std::string("/dev/shm/morix_bench_") + std::to_string(getpid()) + "_" + name; }

LogRecord ExceptionRecord()
{
    LogRecord record;
    record.message = kMessage.c_str();
    record.strippedStackTrace = kStrippedTrace.c_str();
    record.stackTrace = kStrippedTrace.c_str();
    record.mode = kLogModeException | kLogModeScriptError;
    return record;
}

// Repeats are counted until a flush: the reporter is flushed and the exception seen anew, off
// the clock, long before the 10,000 repeats that would stop it.
constexpr int kRepeatsBetweenFlushes = 5000;

void RepeatedExceptionMorix(benchmark::State& state)
{
    const std::string logPath = TmpfsPath("exceptions.log");
    SetLogFile(logPath.c_str());
    // No service listens there: the first occurrence's post fails on the worker.
    ExceptionReporter reporter(String("http://127.0.0.1:1"), String("benchmark"), 1);
    const LogRecord record = ExceptionRecord();
    WriteLogRecordToOutputs(record);
    int repeats = 0;
    for (auto _ : state)
    {
        WriteLogRecordToOutputs(record);
        if (++repeats == kRepeatsBetweenFlushes)
        {
            state.PauseTiming();
            reporter.FlushPendingCounts();
            WriteLogRecordToOutputs(record);
            repeats = 0;
            state.ResumeTiming();
        }
    }
    reporter.Stop();
    StopWebRequestWorker();
    SetLogFile("-");
    unlink(logPath.c_str());
}

void RepeatedExceptionPeer(benchmark::State& state)
{
    const std::string logPath = TmpfsPath("exceptions-peer.log");
    SetLogFile(logPath.c_str());
    const LogRecord record = ExceptionRecord();
    int repeats = 0;
    for (auto _ : state)
    {
        WriteLogRecordToOutputs(record);
        // The same pauses, so both sides pay the same.
        if (++repeats == kRepeatsBetweenFlushes)
        {
            state.PauseTiming();
            WriteLogRecordToOutputs(record);
            repeats = 0;
            state.ResumeTiming();
        }
    }
    SetLogFile("-");
    unlink(logPath.c_str());
}
} // namespace

BENCHMARK(RepeatedExceptionMorix)->Name("BM_RepeatedExceptionToLogFile/Morix");
BENCHMARK(RepeatedExceptionPeer)->Name("BM_RepeatedExceptionToLogFile/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
