// 200 downloads of 1 MiB each from a local nginx (started by the row on a free port of
// 127.0.0.1, skipped without it), all begun at once through the engine's requests, against the
// same 200 on one curl_multi loop written here, five rounds after one off the clock on each side.
// Target: at most 1.3x the wall time.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Threads/Thread.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"
#include "Tools/TestSupport/LoopbackPorts.h"

extern char** environ;

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kDownloads = 200;
// A round takes about a fifth of a second: one alone, as the shortest measuring time gives, is
// as far off as the machine's moment.
constexpr int kRounds = 5;

class LocalNginx
{
public:
    LocalNginx()
    {
        if (access("/usr/sbin/nginx", X_OK) != 0)
            return;
        m_Folder = "/dev/shm/morix_bench_nginx_" + std::to_string(getpid());
        m_Port = morix::test::FindFreeLoopbackPort();
        std::system(("mkdir -p " + m_Folder + "/www && head -c 1048576 /dev/urandom > " + m_Folder + "/www/mb.bin").c_str());
        FILE* config = std::fopen((m_Folder + "/nginx.conf").c_str(), "w");
        std::fprintf(config,
                     "daemon off;\nmaster_process off;\nuser root;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                     "events { worker_connections 1024; }\nhttp { access_log off; client_body_temp_path %s/body; proxy_temp_path %s/p;\n"
                     "fastcgi_temp_path %s/f; uwsgi_temp_path %s/u; scgi_temp_path %s/s;\n"
                     "server { listen 127.0.0.1:%d backlog=1024; root %s/www; } }\n",
                     m_Folder.c_str(), m_Folder.c_str(), m_Folder.c_str(), m_Folder.c_str(), m_Folder.c_str(), m_Folder.c_str(),
                     m_Folder.c_str(), m_Port, m_Folder.c_str());
        std::fclose(config);
        std::string arguments[] = {"/usr/sbin/nginx", "-p", m_Folder, "-c", m_Folder + "/nginx.conf"};
        char* pointers[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                            arguments[3].data(), arguments[4].data(), nullptr};
        if (posix_spawn(&m_Pid, pointers[0], nullptr, nullptr, pointers, environ) != 0)
            m_Pid = -1;
        for (int i = 0; i < 2000 && m_Pid > 0; ++i)
        {
            if (morix::test::LoopbackPortAnswers(m_Port))
            {
                m_Ready = true;
                break;
            }
            usleep(10000);
        }
    }
    ~LocalNginx()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            waitpid(m_Pid, &status, 0);
        }
        if (!m_Folder.empty())
            std::system(("rm -rf " + m_Folder).c_str());
    }
    bool IsReady() const { return m_Ready; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/mb.bin"; }

private:
    std::string m_Folder;
    pid_t m_Pid = -1;
    int m_Port = 0;
    bool m_Ready = false;
};

void DownloadAllMorix(const String& url)
{
    std::vector<MorixWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> handlers;
    for (int i = 0; i < kDownloads; ++i)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(url);
        DownloadHandlerBuffer* handler = DownloadHandlerBuffer::CreateForEngine();
        request->SetDownloadHandler(handler);
        request->Begin();
        requests.push_back(request);
        handlers.push_back(handler);
    }
    for (int i = 0; i < kDownloads; ++i)
    {
        while (!requests[i]->IsDone())
            Thread::SleepSeconds(0.0005);
        benchmark::DoNotOptimize(handlers[i]->GetDataSize());
        requests[i]->Release();
        handlers[i]->Release();
    }
}

void BM_ParallelDownloads_Morix(benchmark::State& state)
{
    LocalNginx nginx;
    if (!nginx.IsReady())
    {
        state.SkipWithError("nginx is not installed");
        return;
    }
    const String url(nginx.Url().c_str());
    // Initialised as at engine start, and left as found: its own reference keeps libcurl set up.
    WebRequestSystem* system = GetWebRequestSystem();
    const bool startedSystem = system != nullptr && !system->IsInitialized();
    if (startedSystem)
        system->Initialize();
    // One round off the clock on each side: the first one also pays for the server's first
    // connections, the workers' start and the heap's growth to the bodies' size.
    DownloadAllMorix(url);
    for (auto _ : state)
        DownloadAllMorix(url);
    if (startedSystem)
        system->Shutdown();
}

size_t KeepBody(char* data, size_t size, size_t count, void* user)
{
    std::string* body = static_cast<std::string*>(user);
    body->append(data, size * count);
    return size * count;
}

void DownloadAllPeer(const std::string& url)
{
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::vector<std::string> bodies(kDownloads);
    for (int i = 0; i < kDownloads; ++i)
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &KeepBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
        curl_multi_add_handle(multi, easy);
        handles.push_back(easy);
    }
    int running = 1;
    while (running > 0)
    {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_wait(multi, nullptr, 0, 10, nullptr);
    }
    for (CURL* easy : handles)
    {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    benchmark::DoNotOptimize(bodies.back().size());
}

void BM_ParallelDownloads_Peer(benchmark::State& state)
{
    LocalNginx nginx;
    if (!nginx.IsReady())
    {
        state.SkipWithError("nginx is not installed");
        return;
    }
    const std::string url = nginx.Url();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    DownloadAllPeer(url);
    for (auto _ : state)
        DownloadAllPeer(url);
    curl_global_cleanup();
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ParallelDownloads_Morix)
    ->Name("BM_ParallelDownloads/Morix")
    ->Iterations(MORIX_BENCHMARK_LOCAL::kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ParallelDownloads_Peer)
    ->Name("BM_ParallelDownloads/Peer")
    ->Iterations(MORIX_BENCHMARK_LOCAL::kRounds)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
