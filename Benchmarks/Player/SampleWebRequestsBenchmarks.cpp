// "SampleWebRequests": the game playing its web-request scene alone, headless, against nginx and
// the echo server on 127.0.0.1 (Tools/SampleGame/Scenes/WebRequests/web_servers.py, serving the
// files the builder wrote) over a download cache emptied before each run: the scene's own time
// from its first request's start to its last completion, as its log gives it ("web requests: done
// in N ms"; each awaited operation costs at least a frame); beside it Debian's curl making the
// same downloads one after another from a shell (the PNG, the text through its two hops, the two
// POSTs, the bundle, the streamed body, the closed port). The player starts once per run, outside
// the time.

#include <benchmark/benchmark.h>
#include "Benchmarks/Player/PlayerGameRuns.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix::bench::game_runs;

const std::string kScene = "WebRequests";

std::string DataFolder() { return std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data"; }

// The servers of a temporary folder, stopped at the end; their base URL, empty when they did not start.
struct Servers
{
    explicit Servers(const std::string& folder_) : folder(folder_ + "/servers")
    {
        const std::string baseFile = folder_ + "/base.txt";
        const std::string start = "/usr/bin/python3 " MORIX_BENCHMARK_WEB_SERVERS_SCRIPT " start " + folder + " " + DataFolder() +
                                  "/WebServed > " + baseFile + " 2>/dev/null";
        if (std::system(start.c_str()) == 0)
        {
            std::ifstream in(baseFile);
            std::getline(in, base);
        }
    }
    ~Servers()
    {
        const std::string stop = "/usr/bin/python3 " MORIX_BENCHMARK_WEB_SERVERS_SCRIPT " stop " + folder + " >/dev/null 2>&1";
        if (std::system(stop.c_str()) != 0)
            std::fprintf(stderr, "SampleWebRequests: the servers of %s did not stop\n", folder.c_str());
    }
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;

    std::string folder;
    std::string base;
};

void SampleWebRequests_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-web");
    if (temporary.path.empty())
        return;
    const Servers servers(temporary.path);
    if (servers.base.empty())
    {
        state.SkipWithError("the web-request scene's servers did not start (nginx-light, scripts/install-deps)");
        return;
    }
    const std::string cache = temporary.path + "/cache";
    const std::string log = temporary.path + "/web.log";
    const std::regex done("SampleGame: web requests: done in ([0-9]+) ms");
    for (auto _ : state)
    {
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
        std::filesystem::create_directories(cache, ignored);
        const bool ran = RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME, "-nographics", "-logfile", log, "-quit-after-frames", "150",
                                   "-sample-scene", kScene, "-sample-web-requests", servers.base},
                                  {"HOME=" + temporary.path, "XDG_CACHE_HOME=" + cache, "SDL_AUDIODRIVER=dummy"});
        std::smatch found;
        const std::string text = ReadText(log);
        if (!ran || !std::regex_search(text, found, done))
        {
            state.SkipWithError("the web-request scene did not end its requests");
            return;
        }
        state.SetIterationTime(std::stod(found[1].str()) / 1000.0);
    }
}
BENCHMARK(SampleWebRequests_Morix)
    ->Name("SampleWebRequests/Morix")
    ->Iterations(morix::bench::Runs(5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SampleWebRequests_Peer(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-web-curl");
    if (temporary.path.empty())
        return;
    const Servers servers(temporary.path);
    if (servers.base.empty() || access("/usr/bin/curl", X_OK) != 0)
    {
        state.SkipWithError("the servers did not start or curl is missing (scripts/install-deps)");
        return;
    }
    const std::string& base = servers.base;
    const std::string post = " -H 'Content-Type: application/octet-stream' -H 'X-Sample-Post: web requests' --data-binary 'The sample game "
                             "posts this body to the echo server.' ";
    const std::string downloads = "/usr/bin/curl -sS -o /dev/null " + base + "/pattern.png && /usr/bin/curl -sS -L -o /dev/null " + base +
                                  "/hop302 && /usr/bin/curl -sS -o /dev/null" + post + base + "/echo && /usr/bin/curl -sS -L -o /dev/null" +
                                  post + base + "/echo307 && /usr/bin/curl -sS -o /dev/null " + base +
                                  "/material.bundle && /usr/bin/curl -sS -o /dev/null " + base +
                                  "/body.bin && { /usr/bin/curl -sS -o /dev/null http://127.0.0.1:1/closed 2>/dev/null; true; }";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool ran = RunToEnd({"/bin/sh", "-c", downloads}, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ran)
        {
            state.SkipWithError("curl did not make the downloads");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(SampleWebRequests_Peer)
    ->Name("SampleWebRequests/Peer")
    ->Iterations(morix::bench::Runs(5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
