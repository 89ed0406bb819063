// Device objects across scene reloads, through the player's own start-up on the sample game:
// before the main loop the "scene-reloads" scenario loads the first scene again a hundred
// times, each time drawing a frame and collecting the unused assets, and prints how every
// count of the device that makes the objects differs from the one after the first load. On
// the null device of batch mode and on the OpenGL device on llvmpipe nothing may stay behind;
// a buffer planted on each reload is reported with its kind and count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/UnloadUnusedAssetsOperation.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceObjectCounts.h"
#include "Runtime/Player/PlayerEngine.h"
#include "Runtime/Player/PlayerEntry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Tests/Fixtures/EntryScenario.h"
#include "Runtime/Player/Tests/Fixtures/TestRunFolder.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// Step 37 comes before the main loop, with the first scene loaded.
constexpr int kStepBeforeMainLoop = 37;
constexpr int kReloads = 100;
constexpr int kMostFramesPerOperation = 600;
constexpr const char kPlantLeakVariable[] = "MORIX_TEST_PLANT_DEVICE_LEAK";
// The frames drawn after each load (1 unless set: the long run draws 100).
constexpr const char kFramesPerLoadVariable[] = "MORIX_TEST_FRAMES_PER_LOAD";

// The process's resident memory in kilobytes, from /proc/self/statm; 0 when unreadable.
long ResidentKilobytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0;
    long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%ld %ld", &size, &resident) == 2;
    std::fclose(file);
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

size_t PlayableGraphCount()
{
    const DirectorManager* director = GetDirectorManager();
    return director != nullptr ? director->GetGraphCount() : 0;
}

GfxDevice* ObjectMaker()
{
    GfxDevice* backend = BackendGfxDevice();
    return backend != nullptr ? backend : GetMainGfxDevice();
}

// Frames until the operation is done; false when it never was.
bool RunFramesUntilDone(AsyncOperation* operation)
{
    for (int frame = 0; frame < kMostFramesPerOperation && !operation->IsDone(); ++frame)
        PlayerLoop();
    return operation->IsDone();
}

bool CollectUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::Create(true);
    if (operation == nullptr)
        return false;
    GetPreloadQueue().AddOperation(operation);
    const bool done = RunFramesUntilDone(operation);
    operation->Release();
    return done;
}

void ReloadTheFirstScene(int step)
{
    if (step != kStepBeforeMainLoop)
        return;
    GfxDevice* device = ObjectMaker();
    if (device == nullptr)
    {
        std::printf("no device\n");
        return;
    }
    const bool plantLeak = std::getenv(kPlantLeakVariable) != nullptr;
    const char* framesText = std::getenv(kFramesPerLoadVariable);
    const int framesPerLoad = framesText != nullptr && std::atoi(framesText) > 0 ? std::atoi(framesText) : 1;
    std::vector<GfxBuffer*> planted;
    GfxDeviceObjectSnapshot firstLoad;
    size_t firstGraphs = 0;
    for (int reload = 0; reload <= kReloads; ++reload)
    {
        if (reload > 0)
        {
            AsyncOperation* load = GetSceneManager().LoadSceneByNameOrIndex(String(), 0, SceneLoadMode::Single, true);
            if (load == nullptr)
            {
                std::printf("reload %d: the scene did not load\n", reload);
                break;
            }
            const bool loaded = RunFramesUntilDone(load);
            load->Release();
            if (!loaded)
            {
                std::printf("reload %d: the load never finished\n", reload);
                break;
            }
            if (plantLeak)
            {
                GfxBufferDesc desc;
                desc.size = 16;
                planted.push_back(device->CreateBuffer(desc, nullptr));
            }
        }
        for (int frame = 0; frame < framesPerLoad; ++frame)
            PlayerLoop();
        if (!CollectUnusedAssets())
        {
            std::printf("reload %d: the unused assets were not collected\n", reload);
            break;
        }
        const GfxDeviceObjectSnapshot now = device->GetObjectCounts().Snapshot();
        // The game's scripts own playable graphs: a reload leaves as many as the first load.
        const size_t graphs = PlayableGraphCount();
        if (reload == 0)
        {
            firstLoad = now;
            firstGraphs = graphs;
            std::printf("first load: %s, playable graphs %zu\n", now.Format().c_str(), graphs);
            continue;
        }
        std::string difference = now.Difference(firstLoad).c_str();
        if (graphs != firstGraphs)
            difference += (difference.empty() ? "" : ", ") + std::string("playable graphs ") + std::to_string(firstGraphs) + " -> " +
                          std::to_string(graphs);
        std::printf("reload %d: %s\n", reload, difference.empty() ? "same" : difference.c_str());
        if (reload == 1 || reload == kReloads)
            std::printf("resident after reload %d: %ld kB, device objects %s\n", reload, ResidentKilobytes(), now.Format().c_str());
    }
    for (GfxBuffer* buffer : planted)
        device->DeleteBuffer(buffer);
    std::fflush(stdout);
}

const PlayerStartupObserver kReloadObserver = {&ReloadTheFirstScene};

class PlayerSceneReload : public testing::Test
{
protected:
    test::ChildResult Run(std::vector<std::string> options, std::vector<std::pair<std::string, std::string>> environment = {})
    {
        fs::create_directories(home / ".config");
        // The game asks to quit in its first frame, which comes before the main loop: the
        // engine's teardown then runs on the way out.
        options.insert(options.end(), {"-logfile", log.string(), "-quit-after-frames", "1"});
        environment.insert(environment.end(), {{"HOME", home.string()},
                                               {"XDG_CONFIG_HOME", (home / ".config").string()},
                                               {"SDL_VIDEODRIVER", "offscreen"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"MESA_SHADER_CACHE_DIR", test::kMesaShaderCacheFolder}});
        return test::RunEntryScenario("scene-reloads", MORIX_SAMPLE_GAME_FOLDER "/SampleGame", options, environment);
    }

    // The reload lines that are not "same", or what is missing.
    static std::string Changes(const std::string& output)
    {
        std::string changes;
        if (output.find("first load: ") == std::string::npos)
            changes += "no first load line\n";
        for (int reload = 1; reload <= kReloads; ++reload)
        {
            const std::string prefix = "reload " + std::to_string(reload) + ": ";
            const size_t at = output.find(prefix);
            if (at == std::string::npos)
            {
                changes += prefix + "missing\n";
                break;
            }
            const size_t end = output.find('\n', at);
            const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line != prefix + "same")
                changes += line + "\n";
        }
        return changes;
    }

    std::string Logged() const
    {
        std::ifstream file(log, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The status the game ends with: its checks, run again by every reloaded driver after its
    // one frame, fail on what the reloads did to its counts (status 1), or they all pass.
    int GameStatus() const { return Logged().find("SampleGame: check failed: ") != std::string::npos ? 1 : 0; }
    // How often the game's driver woke: once per load of the scene.
    static int Occurrences(const std::string& text, const std::string& line)
    {
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }

    test::TestRunFolder folder{"reloads"};
    const fs::path& root = folder.Path();
    const fs::path home = root / "home";
    const fs::path log = root / "player.log";
};
} // namespace MORIX_TEST_LOCAL

int test::RunSceneReloadsScenario(int argc, char** argv)
{
    using namespace MORIX_TEST_LOCAL;
    SetPlayerStartupObserver(&kReloadObserver);
    engine::InstallPlayerEngine();
    return PlayerEntry(argc, argv, engine::GetPlayerEngineSteps());
}

namespace MORIX_TEST_LOCAL
{
TEST_F(PlayerSceneReload, OnTheNullDeviceAHundredReloadsLeaveEveryCountAsTheFirstLoad)
{
    const test::ChildResult run = Run({"-nographics", "-print-device-objects"});
    EXPECT_EQ(run.exitCode, GameStatus()) << run.output;
    EXPECT_EQ(Changes(run.output), "") << run.output;
    EXPECT_NE(run.output.find("first load: programs "), std::string::npos) << run.output;
    const std::string logged = Logged();
    EXPECT_EQ(Occurrences(logged, "SampleGame: Awake\n"), kReloads + 1);
    // The quit line of the option, once the engine's teardown released what it held.
    EXPECT_NE(logged.find("Device objects at quit: programs "), std::string::npos) << logged;
}

TEST_F(PlayerSceneReload, OnOpenGLCoreAHundredReloadsLeaveEveryCountAsTheFirstLoad)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    // Batch mode: the first scene is in before the main loop, with no splash to wait for.
    const test::ChildResult run = Run({"-batchmode", "-force-gfx-direct", "-force-glcore", "-force-gfx-without-build"},
                                      {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    EXPECT_EQ(run.exitCode, GameStatus()) << "signal " << run.signal << "\n" << run.output << Logged();
    EXPECT_EQ(Changes(run.output), "") << run.output;
    const std::string logged = Logged();
    EXPECT_NE(logged.find("Forcing GfxDevice: OpenGL Core"), std::string::npos) << logged;
    EXPECT_EQ(Occurrences(logged, "SampleGame: Awake\n"), kReloads + 1);
}

// The long drawing run, by hand (--gtest_also_run_disabled_tests): 10,000 frames on llvmpipe
// with a reload every 100, the counts and the resident memory printed after the first reload and
// the last. The counts stay as the first load's; the memory may not grow by more than a tenth.
TEST_F(PlayerSceneReload, DISABLED_ALongDrawingRunKeepsTheCountsAndTheMemoryFlat)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Under AddressSanitizer freed memory waits in its quarantine, which would read as growth.
    const std::string noLeakCheck =
        std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    const test::ChildResult run = Run({"-batchmode", "-force-gfx-direct", "-force-glcore", "-force-gfx-without-build"},
                                      {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}, {kFramesPerLoadVariable, "100"}});
    EXPECT_EQ(run.exitCode, GameStatus()) << run.output;
    EXPECT_EQ(Changes(run.output), "") << run.output;
    long first = 0, last = 0;
    const size_t firstAt = run.output.find("resident after reload 1: ");
    const size_t lastAt = run.output.find("resident after reload " + std::to_string(kReloads) + ": ");
    ASSERT_NE(firstAt, std::string::npos) << run.output;
    ASSERT_NE(lastAt, std::string::npos) << run.output;
    std::sscanf(run.output.c_str() + firstAt, "resident after reload 1: %ld", &first);
    std::sscanf(run.output.c_str() + lastAt + std::string("resident after reload ").size() + std::to_string(kReloads).size() + 2, "%ld", &last);
    std::printf("%s", run.output.substr(firstAt, run.output.find('\n', firstAt) - firstAt + 1).c_str());
    std::printf("%s", run.output.substr(lastAt, run.output.find('\n', lastAt) - lastAt + 1).c_str());
    EXPECT_GT(first, 0);
    EXPECT_LE(last, first + first / 10) << "resident memory grew from " << first << " kB to " << last << " kB";
}

// One buffer made on each reload and kept until the end: the check names the kind and how
// many stayed.
TEST_F(PlayerSceneReload, APlantedBufferLeakIsReportedWithItsKindAndCount)
{
    const test::ChildResult run = Run({"-nographics"}, {{kPlantLeakVariable, "1"}});
    EXPECT_EQ(run.exitCode, GameStatus()) << run.output;
    const std::string changes = Changes(run.output);
    ASSERT_NE(changes.find("reload 1: buffers "), std::string::npos) << changes;
    EXPECT_NE(changes.find("(+1)\n"), std::string::npos) << changes;
    EXPECT_NE(changes.find("reload 100: buffers "), std::string::npos) << changes;
    EXPECT_NE(changes.find("(+100)\n"), std::string::npos) << changes;
    EXPECT_EQ(changes.find("programs"), std::string::npos) << changes;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
