// Runs the registered benchmarks and then prints, for every pair named "<Name>/Morix" and
// "<Name>/Peer", how the engine path compares with its peer in this very run. With
// repetitions the ratio is that of the two medians.

#include <benchmark/benchmark.h>

#include "Foundation/Threads/MainThread.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Player/PlayerLayer.h"
#include "Benchmarks/Support/BenchmarkAssetFiles.h"
#include "Benchmarks/Support/BenchmarkFreshProcess.h"
#include "Benchmarks/Support/BenchmarkProcessState.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Benchmarks/Support/BenchmarkVulkanWindow.h"
#include "Benchmarks/Support/RawSampleVulkanFrame.h"
#include "Benchmarks/Support/ScriptRPCSender.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace
{
struct PairTimes
{
    double morix = 0;
    double peer = 0;
    bool hasMorix = false;
    bool hasPeer = false;
    bool morixIsMedian = false;
    bool peerIsMedian = false;
};

// Collects per-iteration CPU times while the console reporter prints as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colour only on a terminal, so that logs of scripts/run stay plain text.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        CheckProcessStateAfter(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
            {
                if (run.error_message == morix::benchmarks::kVulkanWindowRowInOwnProcess)
                    m_InOwnProcess.insert(run.run_name.function_name);
                else if (run.error_message == morix::bench::kFreshProcessRow)
                    NoteFreshProcessRow(run.run_name.function_name);
                continue;
            }
            // A median, when repetitions make one, stands for the pair over any single run.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const std::string base = name.substr(0, slash);
            const std::string side = name.substr(slash + 1, 5);
            PairTimes& times = m_Pairs[base];
            if (side.rfind("Morix", 0) == 0 && (median || !times.morixIsMedian))
            {
                times.morix = run.GetAdjustedRealTime();
                times.hasMorix = true;
                times.morixIsMedian = median;
            }
            else if (side.rfind("Peer", 0) == 0 && (median || !times.peerIsMedian))
            {
                times.peer = run.GetAdjustedRealTime();
                times.hasPeer = true;
                times.peerIsMedian = median;
            }
        }
    }

    // The state every row must leave as it found it, taken before the first row.
    void TakeProcessState()
    {
        m_State = morix::bench::CaptureProcessState();
        m_StartCapabilities = morix::GraphicsCapabilitiesInstance();
        if (const morix::ShaderPassContext* global = morix::GetGlobalShaderPassContext())
        {
            m_StartGlobals = std::make_unique<morix::ShaderPassContext>(morix::kMemShader);
            m_StartGlobals->CopyFrom(*global);
        }
    }

    // Frees the copies of the start state while the memory system is still up.
    void DropProcessState() { m_StartGlobals.reset(); }

    // The rows that left the process changed, each with what it changed.
    const std::vector<std::string>& ChangedRows() const { return m_ChangedRows; }

    // Rows skipped because they need an X11 window where SDL's video runs on another driver.
    const std::set<std::string>& RowsForOwnProcess() const { return m_InOwnProcess; }

    // The families to run each in a fresh process, in the order they came, with their rows.
    const std::vector<std::pair<std::string, std::set<std::string>>>& FreshProcessFamilies() const { return m_FreshFamilies; }

    // The pairs of this run, one "name morix peer" line each, for the process that started it.
    bool WritePairs(const char* path) const
    {
        FILE* file = std::fopen(path, "w");
        if (file == nullptr)
            return false;
        for (const auto& [name, times] : m_Pairs)
            if (times.hasMorix && times.hasPeer)
                std::fprintf(file, "%s %.17g %.17g\n", name.c_str(), times.morix, times.peer);
        return std::fclose(file) == 0;
    }

    // Takes in the pairs a process of its own wrote with WritePairs.
    void ReadPairs(const char* path)
    {
        FILE* file = std::fopen(path, "r");
        if (file == nullptr)
            return;
        char name[256];
        double morix = 0;
        double peer = 0;
        while (std::fscanf(file, "%255s %lf %lf", name, &morix, &peer) == 3)
        {
            PairTimes& times = m_Pairs[name];
            times.morix = morix;
            times.peer = peer;
            times.hasMorix = times.hasPeer = true;
        }
        std::fclose(file);
    }

    void PrintRatios() const
    {
        std::printf("\nEngine path against its peer (time ratio; below 1.00 means the engine is faster):\n");
        for (const auto& [name, times] : m_Pairs)
        {
            if (!times.hasMorix || !times.hasPeer || times.peer <= 0)
                continue;
            std::printf("  %-48s %6.2fx\n", name.c_str(), times.morix / times.peer);
        }
    }

private:
    // A row's runs are reported once it has ended, before the next row starts: what differs from
    // the state before it is the row's doing. The next row is held to the state found now.
    void CheckProcessStateAfter(const std::vector<Run>& runs)
    {
        if (runs.empty())
            return;
        morix::bench::EndRowScope();
        // A row's device fills the process's graphics capabilities for itself (an OpenGL, Vulkan
        // or GI row's formats and texture kinds); the next row gets those the process started
        // with. Left filled, they made InitializeBuiltinTextures on the null device, whose
        // textures follow the formats and kinds supported, 2.7x costlier.
        morix::GraphicsCapabilitiesInstance() = m_StartCapabilities;
        RestoreGlobalShaderState();
        morix::bench::CollectBenchmarkRuntimeGarbage();
        morix::bench::ProcessState now = morix::bench::CaptureProcessState();
        const std::string change = morix::bench::DescribeProcessStateChange(m_State, now);
        m_State = std::move(now);
        if (change.empty())
            return;
        const std::string row = runs.front().run_name.str();
        std::printf("%s left the process changed: %s\n", row.c_str(), change.c_str());
        std::fflush(stdout);
        m_ChangedRows.push_back(row + ": " + change);
    }

    // The global shader properties and keywords go back to those the process started with (none
    // when it had no global context). Rows that set globals, or make the global context and keep
    // it, left a store hundreds of entries long: the next row to set a global searched it and
    // grew it (GlobalVectorSet's ordinary name 3x slower than alone, the shadow caster row's
    // passes read a longer store).
    void RestoreGlobalShaderState()
    {
        if (m_StartGlobals == nullptr)
        {
            if (morix::GetGlobalShaderPassContext() != nullptr)
                morix::DestroyGlobalShaderPassContext();
            return;
        }
        morix::CreateGlobalShaderPassContext();
        morix::GetGlobalShaderPassContext()->CopyFrom(*m_StartGlobals);
    }

    void NoteFreshProcessRow(const std::string& row)
    {
        const std::string family = row.substr(0, row.find('/'));
        for (auto& [name, rows] : m_FreshFamilies)
            if (name == family)
            {
                rows.insert(row);
                return;
            }
        m_FreshFamilies.push_back({family, {row}});
    }

    std::map<std::string, PairTimes> m_Pairs;
    std::vector<std::pair<std::string, std::set<std::string>>> m_FreshFamilies;
    morix::bench::ProcessState m_State;
    morix::GraphicsCapabilities m_StartCapabilities;
    std::unique_ptr<morix::ShaderPassContext> m_StartGlobals;
    std::vector<std::string> m_ChangedRows;
    std::set<std::string> m_InOwnProcess;
};

// The process of its own writes its pairs to the file this names.
constexpr char kPairFileVariable[] = "MORIX_BENCHMARK_PAIR_FILE";

bool IsOption(const std::string& argument, const char* option) { return argument.rfind(option, 0) == 0; }

// The SDL video driver the program was started with: rows may set another in the environment.
std::string g_StartVideoDriver;
bool g_HadStartVideoDriver = false;

// Runs the named rows again in a new process of this program with the same options, its JSON
// output beside this run's (with the suffix), its environment this one's without the variables
// named in unset and with the settings given; the pairs it measured join this run's ratios.
// False when it failed.
bool RunRowsInNewProcess(const std::vector<std::string>& arguments, const std::set<std::string>& rows, const std::string& outSuffix,
                         std::vector<std::string> settings, const std::vector<std::string>& unset, RatioReporter& reporter)
{
    std::string filter = "--benchmark_filter=^(";
    for (const std::string& row : rows)
    {
        if (filter.back() != '(')
            filter += '|';
        for (char c : row)
        {
            if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr)
                filter += '\\';
            filter += c;
        }
    }
    filter += ")(/|$)";
    char pairFile[] = "/tmp/morix-benchmark-pairs-XXXXXX";
    const int descriptor = mkstemp(pairFile);
    if (descriptor < 0)
        return false;
    close(descriptor);
    std::vector<std::string> childArguments = {"/proc/self/exe"};
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        // The rows' results go to a file of their own beside this run's.
        if (IsOption(arguments[i], "--benchmark_out="))
            childArguments.push_back(arguments[i] + outSuffix);
        else if (!IsOption(arguments[i], "--benchmark_filter="))
            childArguments.push_back(arguments[i]);
    }
    childArguments.push_back(filter);
    std::vector<char*> argv;
    for (std::string& argument : childArguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    settings.push_back(std::string(kPairFileVariable) + "=" + pairFile);
    std::vector<std::string> replaced = unset;
    for (const std::string& setting : settings)
        replaced.push_back(setting.substr(0, setting.find('=')));
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string name(*entry, std::strcspn(*entry, "="));
        bool kept = true;
        for (const std::string& other : replaced)
            kept = kept && name != other;
        if (kept)
            settings.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0 && waitpid(child, &status, 0) == child &&
                     WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ran)
        reporter.ReadPairs(pairFile);
    unlink(pairFile);
    return ran;
}

// SDL runs one video driver a process, and the GL rows start it on the offscreen one: the rows
// that need an X11 window run again in a new process of this program, alone, with the same
// options; their pairs join this run's ratios.
void RunRowsInOwnProcess(const std::vector<std::string>& arguments, RatioReporter& reporter)
{
    const std::set<std::string>& rows = reporter.RowsForOwnProcess();
    if (rows.empty())
        return;
    std::printf("\nThe rows that need an X11 window, again in a process of their own:\n");
    // Rows of this run may have set SDL's driver in the environment (the window event pump's
    // offscreen one); these rows need X11's.
    if (!RunRowsInNewProcess(arguments, rows, ".x11-window-rows", {"SDL_VIDEODRIVER=x11"}, {}, reporter))
        std::printf("The process of the X11 window rows failed\n");
}

// The families whose subject is the heap's history, each in a fresh process of its own, so that
// both sides start from the same heap whichever rows ran before. One that fails fails the run.
bool RunFreshProcessFamilies(const std::vector<std::string>& arguments, RatioReporter& reporter)
{
    bool ran = true;
    for (const auto& [family, rows] : reporter.FreshProcessFamilies())
    {
        std::printf("\n%s, in a fresh process of its own:\n", family.c_str());
        std::vector<std::string> settings = {std::string(morix::bench::kFreshProcessVariable) + "=1"};
        // The process starts as this one did, not with a video driver a row set since.
        std::vector<std::string> unset;
        if (g_HadStartVideoDriver)
            settings.push_back("SDL_VIDEODRIVER=" + g_StartVideoDriver);
        else
            unset.push_back("SDL_VIDEODRIVER");
        if (!RunRowsInNewProcess(arguments, rows, ".fresh-process." + family, settings, unset, reporter))
        {
            std::printf("The fresh process of %s failed\n", family.c_str());
            ran = false;
        }
    }
    return ran;
}
} // namespace

int main(int argc, char** argv)
{
    // The engine starts as the player does, up to the highest layer the benchmarks time, so
    // every path runs on its real allocators, file system and class registry. The benchmarks
    // run on this thread, the player's main thread: it is recorded first, as the player's
    // start does, so that the main thread's heaps and waits are the ones timed whichever
    // benchmark runs first (or alone).
    morix::RecordCurrentThreadAsMainThread();
    if (const char* driver = std::getenv("SDL_VIDEODRIVER"))
    {
        g_StartVideoDriver = driver;
        g_HadStartVideoDriver = true;
    }
    morix::InitializePlayerLayer(argc, argv);
    // The benchmarks' own classes joined the registry at start-up, with the engine's.
    morix::bench::EnsureBenchClassesRegistered();
    // A row's raw program run in a process of its own (its option, then the file for its figure).
    if (argc == 3 && std::strcmp(argv[1], morix::benchmarks::kRawSampleVulkanFrameOption) == 0)
    {
        const int status = morix::benchmarks::RunRawSampleVulkanFrameProcess(argv[2]);
        morix::CleanupPlayerLayer();
        return status;
    }
    if (argc == 4 && std::strcmp(argv[1], morix::benchmarks::kScriptRPCSenderOption) == 0)
    {
        const int status = morix::benchmarks::RunScriptRPCSenderProcess(argv[2], argv[3]);
        morix::CleanupPlayerLayer();
        return status;
    }
    const std::vector<std::string> arguments(argv, argv + argc);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        morix::CleanupPlayerLayer();
        return 1;
    }
    RatioReporter reporter;
    reporter.TakeProcessState();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int result = 0;
    if (const char* pairFile = std::getenv(kPairFileVariable))
    {
        // A process of its own for the X11 window rows: its pairs go back to the one that
        // started it, which prints them.
        result = reporter.WritePairs(pairFile) ? 0 : 1;
    }
    else
    {
        RunRowsInOwnProcess(arguments, reporter);
        if (!RunFreshProcessFamilies(arguments, reporter))
            result = 1;
        reporter.PrintRatios();
    }
    // A row that leaves the process changed makes the figures of the rows after it depend on
    // the order they ran in: the run fails, naming it.
    if (!reporter.ChangedRows().empty())
    {
        std::printf("\nRows that left the process changed (each must put back what it changed):\n");
        for (const std::string& row : reporter.ChangedRows())
            std::printf("  %s\n", row.c_str());
        result = 1;
    }
    benchmark::Shutdown();
    reporter.DropProcessState();
    morix::CleanupPlayerLayer();
    return result;
}
