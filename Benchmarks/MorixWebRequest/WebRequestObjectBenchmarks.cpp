// A web request made, given three settings and released, against a libcurl easy handle made,
// given the same three options and cleaned up. Reported, no target: the request also keeps its
// headers and registers with the web request system.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include "Foundation/Strings/String.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

void BM_WebRequestCreateSetRelease_Morix(benchmark::State& state)
{
    const String url("http://127.0.0.1:8080/report");
    const String name("X-Report");
    const String value("1");
    // Initialised as at engine start, so that each request registers.
    WebRequestSystem* system = GetWebRequestSystem();
    if (system != nullptr)
        system->Initialize();
    for (auto _ : state)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(url);
        request->SetMethod(kWebRequestPost);
        request->SetRequestHeader(name, value);
        benchmark::DoNotOptimize(request);
        request->Release();
    }
    if (system != nullptr)
        system->Shutdown();
}

void BM_WebRequestCreateSetRelease_Peer(benchmark::State& state)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state)
    {
        CURL* handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:8080/report");
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 1000L);
        benchmark::DoNotOptimize(handle);
        curl_easy_cleanup(handle);
    }
    curl_global_cleanup();
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_WebRequestCreateSetRelease_Morix)->Name("BM_WebRequestCreateSetRelease/Morix");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_WebRequestCreateSetRelease_Peer)->Name("BM_WebRequestCreateSetRelease/Peer");
