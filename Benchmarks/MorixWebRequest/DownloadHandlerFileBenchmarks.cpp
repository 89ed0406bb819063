// A 50 MiB body from Debian's nginx on 127.0.0.1 written to a file through the file download
// handler (a web request begun and waited for), against libcurl's easy handle writing the same
// URL to the same file with its own write callback. Target: at most 1.2x (a guess: the request
// adds its steps on the workers and the handler's lock per block).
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
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Modules/MorixWebRequest/DownloadHandlerFile.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/WebRequestSystem.h"

extern char** environ;

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr size_t kBodySize = size_t(50) << 20;

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool Answers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answered;
}

// nginx serving a folder with the 50 MiB body, for the run of the program.
struct BodyServer
{
    std::string folder;
    std::string url;
    std::string target;
    pid_t pid = -1;

    BodyServer()
    {
        char pattern[] = "/tmp/morix-file-download-XXXXXX";
        if (access("/usr/sbin/nginx", X_OK) != 0 || mkdtemp(pattern) == nullptr)
            return;
        folder = pattern;
        std::filesystem::create_directories(folder + "/www");
        {
            std::vector<char> bytes(kBodySize);
            std::mt19937 random(3);
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            std::ofstream(folder + "/www/body.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const int port = FreePort();
        std::ofstream(folder + "/nginx.conf") << "daemon off;\nmaster_process off;\nuser root;\nworker_processes 1;\npid " << folder
                                              << "/nginx.pid;\nerror_log " << folder << "/error.log;\nevents { worker_connections 64; }\n"
                                              << "http {\n  access_log off;\n  client_body_temp_path " << folder << "/body;\n"
                                              << "  proxy_temp_path " << folder << "/proxy;\n  fastcgi_temp_path " << folder << "/fcgi;\n"
                                              << "  uwsgi_temp_path " << folder << "/uwsgi;\n  scgi_temp_path " << folder << "/scgi;\n"
                                              << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << folder
                                              << "/www;\n  }\n}\n";
        std::vector<std::string> arguments = {"/usr/sbin/nginx", "-p", folder, "-c", folder + "/nginx.conf"};
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
            return;
        for (int i = 0; i < 2000 && !Answers(port); ++i)
            Thread::SleepSeconds(0.005);
        url = "http://127.0.0.1:" + std::to_string(port) + "/body.bin";
        target = folder + "/downloaded.bin";
    }
    ~BodyServer()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

BodyServer& Server()
{
    static BodyServer server;
    return server;
}

void BM_FileDownload50MiB_Morix(benchmark::State& state)
{
    BodyServer& server = Server();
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
    BodyServer& server = Server();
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
