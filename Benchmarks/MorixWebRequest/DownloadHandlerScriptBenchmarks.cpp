// A 64 MiB body from Debian's nginx on 127.0.0.1 handed to a script's DownloadHandlerScript
// with a pre-allocated 64 KiB buffer (the script counts the pieces' bytes), against the same
// body kept by a DownloadHandlerBuffer and read once by the script at the end. Both requests are
// made and sent from C# and run to their end with frames back to back (the script handlers'
// pump, then the main-thread callbacks). Target: at most 1.5x wall time (a guess: the pieces
// cross into managed code and the transfer thread waits whenever 1 MiB is queued).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/MorixWebRequest/WebRequestBindings.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Benchmarks/MorixWebRequest/BenchmarkBodyServer.h"
#include "Benchmarks/Support/BenchmarkJobs.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kBodySize = size_t(64) << 20;
constexpr int32_t kScriptBufferSize = 64 * 1024;

bench::BodyServer& Server()
{
    static bench::BodyServer server(kBodySize, 5);
    return server;
}

// The benchmarks' runtime with the module's internal calls, once.
MonoClass* DownloadsClass()
{
    static MonoClass* klass = [] {
        if (!bench::StartBenchmarkRuntime())
            return static_cast<MonoClass*>(nullptr);
        RegisterWebRequestModuleBindings();
        return bench::FindBenchmarkClass("WebRequestDownloads");
    }();
    return klass;
}

MonoObject* Invoke(MonoClass* klass, const char* name, void** arguments, int count)
{
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, name, count);
    MonoObject* exception = nullptr;
    MonoObject* result = method != nullptr ? g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception) : nullptr;
    return exception == nullptr ? result : nullptr;
}

void Frame()
{
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->UpdateMainThreadHandlers();
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
}

// One download as the script makes it, run with frames until the request is done; false when
// the script did not see the whole body.
bool Download(MonoClass* klass, const std::string& url, int32_t scriptBufferSize)
{
    void* start[] = {NewManagedString(url.c_str()), &scriptBufferSize};
    Invoke(klass, "Start", start, 2);
    for (;;)
    {
        Frame();
        MonoObject* done = Invoke(klass, "IsDone", nullptr, 0);
        if (done == nullptr)
            return false;
        if (*static_cast<bool*>(UnboxManagedValue(done)))
            break;
    }
    MonoObject* length = Invoke(klass, "Finish", nullptr, 0);
    return length != nullptr && *static_cast<int64_t*>(UnboxManagedValue(length)) == static_cast<int64_t>(kBodySize);
}

void Run(benchmark::State& state, int32_t scriptBufferSize)
{
    bench::BodyServer& server = Server();
    MonoClass* klass = DownloadsClass();
    if (server.url.empty() || klass == nullptr)
    {
        state.SkipWithError(server.url.empty() ? "Debian's nginx is needed" : "the scripting runtime did not start");
        return;
    }
    // The main-thread callbacks (the script's completion among them) need the background queue.
    bench::UseJobSystemForRow();
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Initialize();
    bool ok = true;
    for (auto _ : state)
    {
        ok = Download(klass, server.url, scriptBufferSize);
        if (!ok)
            break;
    }
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Shutdown();
    bench::CollectBenchmarkRuntimeGarbage();
    if (!ok)
        state.SkipWithError("the body did not reach the script whole");
    else
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

void BM_ScriptDownload64MiB_Morix(benchmark::State& state) { Run(state, kScriptBufferSize); }
void BM_ScriptDownload64MiB_Peer(benchmark::State& state) { Run(state, 0); }
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ScriptDownload64MiB_Morix)
    ->Name("BM_ScriptDownload64MiB/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ScriptDownload64MiB_Peer)
    ->Name("BM_ScriptDownload64MiB/Peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
