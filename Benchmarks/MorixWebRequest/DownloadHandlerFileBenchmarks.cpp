// A 50 MiB body from Debian's nginx on 127.0.0.1 written to a file through the file download
// handler (a web request begun and waited for), against libcurl's easy handle writing the same
// URL to the same file with its own write callback. Target: at most 1.2x (a guess: the request
// adds its steps on the workers and the handler's lock per block).
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "Foundation/Threads/Thread.h"
#include "Modules/MorixWebRequest/DownloadHandlerFile.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Benchmarks/MorixWebRequest/BenchmarkBodyServer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kBodySize = size_t(50) << 20;

bench::BodyServer& Server()
{
    static bench::BodyServer server(kBodySize, 3);
    return server;
}

void BM_FileDownload50MiB_Morix(benchmark::State& state)
{
    bench::BodyServer& server = Server();
    if (server.url.empty())
    {
        state.SkipWithError("Debian's nginx is needed");
        return;
    }
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Initialize();
    for (auto _ : state)
    {
        DownloadHandlerFile* handler = DownloadHandlerFile::Create(String(server.target.c_str()));
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(server.url.c_str()));
        request->SetDownloadHandler(handler);
        request->Begin();
        while (!request->IsDone())
            Thread::SleepSeconds(0.0005);
        if (handler->GetReceivedBytes() != kBodySize)
            state.SkipWithError("the body did not arrive whole");
        request->Release();
        handler->Release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
    if (WebRequestSystem* system = GetWebRequestSystem())
        system->Shutdown();
}

size_t WriteToFile(char* bytes, size_t size, size_t count, void* file) { return std::fwrite(bytes, size, count, static_cast<FILE*>(file)); }

void BM_FileDownload50MiB_Peer(benchmark::State& state)
{
    bench::BodyServer& server = Server();
    if (server.url.empty())
    {
        state.SkipWithError("Debian's nginx is needed");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state)
    {
        FILE* file = std::fopen(server.target.c_str(), "wb");
        CURL* handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, server.url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
        curl_easy_perform(handle);
        curl_easy_cleanup(handle);
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
    curl_global_cleanup();
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_FileDownload50MiB_Morix)
    ->Name("BM_FileDownload50MiB/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_FileDownload50MiB_Peer)
    ->Name("BM_FileDownload50MiB/Peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
