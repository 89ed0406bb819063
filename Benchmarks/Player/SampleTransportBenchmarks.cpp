// "SampleTransportFrame": the host's frame in the game's transport scene, drawn at 320 x 240,
// while a second player process, headless, joins it on 127.0.0.1 over UDP and both exchange
// their cubes' states and the numbered reliable messages: the median period between the host's
// frames 30 to 330 of its exchange (its own count from the connect event, 30 warm-up frames
// first), as its log gives it ("frame time median N us over frames 30 to 330"). Beside it the
// same scene with the transport's calls off (-sample-transport-calls off, the block's "calls"):
// the host plays the same frames alone, its cube on its path, its messages made and hashed, the
// library never called; their ratio is the transport's share of a frame (guessed at most 1.05).
// Both sides pause a little each frame (the scene's own pause, so that two players share a small
// machine), in both rows alike. Each run's processes are ended and waited for before the next,
// so that their ports are free again and nothing is left running.

#include <benchmark/benchmark.h>
#include "Benchmarks/Player/PlayerGameRuns.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix::bench::game_runs;

const std::string kScene = "Transport";
const std::string kMedianMarker = "SampleGame: transport host: frame time median ";

// A UDP port of 127.0.0.1 free a moment ago (0 when none could be had).
int FreeUdpPort()
{
    const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

// A player process of the run, its output thrown away; ended (killed if still running) and
// waited for when the value goes, so that no run leaves a process or a bound port behind.
class Child
{
public:
    Child(const std::vector<std::string>& command, const std::vector<std::string>& settings)
        : m_Pid(morix::bench::game_runs::SpawnQuiet(command, settings))
    {
    }
    ~Child()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            Reap();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_Pid > 0; }
    bool Running()
    {
        if (m_Pid <= 0)
            return false;
        int status = 0;
        const pid_t done = waitpid(m_Pid, &status, WNOHANG);
        if (done == m_Pid)
        {
            m_Status = status;
            m_Pid = -1;
            return false;
        }
        return true;
    }
    // Waits up to the seconds for the process to end (killing it after them); true when it ended
    // by itself with status 0.
    bool Wait(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGKILL);
            Reap();
            return false;
        }
        return WIFEXITED(m_Status) && WEXITSTATUS(m_Status) == 0;
    }

private:
    void Reap()
    {
        int status = 0;
        while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        m_Status = status;
        m_Pid = -1;
    }

    pid_t m_Pid = -1;
    int m_Status = 0;
};

// One run of the host (with the joiner when the calls are on): the host's median frame in
// seconds, or a negative value with the state told why.
double HostMedianFrame(benchmark::State& state, const std::string& home, bool calls)
{
    const int port = FreeUdpPort();
    if (port <= 0)
    {
        state.SkipWithError("no free UDP port on 127.0.0.1");
        return -1.0;
    }
    const std::string hostLog = home + "/host.log";
    const std::string joinLog = home + "/join.log";
    std::error_code ignored;
    std::filesystem::remove(hostLog, ignored);
    std::filesystem::remove(joinLog, ignored);
    const std::vector<std::string> side = {"-quit-after-frames",      "20",
                                           "-sample-scene",           kScene,
                                           "-sample-transport-port",  std::to_string(port),
                                           "-sample-transport-calls", calls ? "on" : "off",
                                           "-sample-frame-times"};
    std::vector<std::string> host = {MORIX_BENCHMARK_SAMPLE_GAME,
                                     "-force-gfx-direct",
                                     "-screen-width",
                                     std::to_string(kDrawnFrameWidth),
                                     "-screen-height",
                                     std::to_string(kDrawnFrameHeight),
                                     "-sample-windowed",
                                     "-logfile",
                                     hostLog,
                                     "-sample-transport-role",
                                     "host"};
    host.insert(host.end(), side.begin(), side.end());
    const std::vector<std::string> settings = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "SDL_AUDIODRIVER=dummy",
                                               "SDL_VIDEODRIVER=offscreen"};
    Child hostProcess(host, settings);
    if (!hostProcess.Started())
    {
        state.SkipWithError("the host did not start");
        return -1.0;
    }
    // The joiner once the host listens (its log says so), or never when the host ended first.
    const std::string listening = "SampleGame: transport host: listening on 127.0.0.1:" + std::to_string(port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (calls && hostProcess.Running() && ReadText(hostLog).find(listening) == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> join = {MORIX_BENCHMARK_SAMPLE_GAME, "-nographics", "-logfile", joinLog, "-sample-transport-role", "join"};
    join.insert(join.end(), side.begin(), side.end());
    std::optional<Child> joinProcess;
    if (calls)
        joinProcess.emplace(join, settings);
    const bool hostEnded = hostProcess.Wait(300.0);
    const bool joinEnded = !joinProcess || joinProcess->Wait(60.0);
    const std::string text = ReadText(hostLog);
    const size_t at = text.find(kMedianMarker);
    if (!hostEnded || !joinEnded || text.find("checks passed") == std::string::npos || at == std::string::npos)
    {
        state.SkipWithError(calls ? "the host and the joiner did not play the transport scene to its end with its frame times"
                                  : "the host did not play the transport scene alone to its end with its frame times");
        return -1.0;
    }
    return std::atof(text.c_str() + at + kMedianMarker.size()) * 1e-6;
}

void SampleTransportFrame(benchmark::State& state, bool calls)
{
    const TemporaryHome temporary(state, calls ? "morix-transport" : "morix-transport-off");
    if (temporary.path.empty())
        return;
    for (auto _ : state)
    {
        const double seconds = HostMedianFrame(state, temporary.path, calls);
        if (seconds < 0.0)
            return;
        state.SetIterationTime(seconds);
    }
}
BENCHMARK_CAPTURE(SampleTransportFrame, Exchanging, true)
    ->Name("SampleTransportFrame/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SampleTransportFrame, CallsOff, false)
    ->Name("SampleTransportFrame/Peer")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
