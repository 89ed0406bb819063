// 1,000 sequential "file://" GETs of a 64 KiB file into buffer handlers, each begun and waited
// for, against the same 1,000 reads of the file through VfsFile in a loop. Target: at most
// 1.5x (the requests pay a job submission and their steps each).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kRequests = 1000;

// Writes 64 * 1024 bytes of 'w' and returns the path; the caller must unlink it. Both rows call
// this, so they read the same content.
std::string MakeFile()
{
    // /dev/shm is held in memory, which keeps disk speed out of the figures; the process id keeps
    // two runs at once from sharing a file.
    const std::string path = std::string("/dev/shm/morix_bench_") + std::to_string(getpid()) + "_web.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    const std::vector<char> bytes(64 * 1024, 'w');
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

void BM_FileWebRequests_Morix(benchmark::State& state)
{
    const std::string path = MakeFile();
    const String url(("file://" + path).c_str());
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Initialize();
    for (auto _ : state)
    {
        for (int i = 0; i < kRequests; ++i)
        {
            MorixWebRequest* request = MorixWebRequest::Create();
            request->SetUrl(url);
            DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
            request->SetDownloadHandler(handler);
            request->Begin();
            // A zero sleep, since a pause of 0.5 ms per request could add half a second over 1,000
            // of them.
            while (!request->IsDone())
                Thread::SleepSeconds(0.0);
            // The size has to be read before the handler is released below.
            benchmark::DoNotOptimize(handler->GetDataSize());
            request->Release();
            handler->Release();
        }
    }
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Shutdown();
    unlink(path.c_str());
}

void BM_FileWebRequests_Peer(benchmark::State& state)
{
    const std::string path = MakeFile();
    // Must match the size MakeFile writes, as body.size() is the length asked for; allocated once,
    // outside the timed loop.
    std::vector<uint8_t> body(64 * 1024);
    for (auto _ : state)
    {
        for (int i = 0; i < kRequests; ++i)
        {
            // Declared inside the loop so that each read pays for its own open, as each request
            // does.
            VfsFile file;
            file.OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone);
            uint64_t read = 0;
            file.Read(body.size(), body.data(), &read);
            benchmark::DoNotOptimize(read);
        }
    }
    unlink(path.c_str());
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Wall time counts the waiting too; one iteration is 1,000 requests, so 20 ms means 20
// microseconds each.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_FileWebRequests_Morix)->Name("BM_FileWebRequests/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_FileWebRequests_Peer)->Name("BM_FileWebRequests/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
