// Device objects across scene reloads, through the player's own start-up on the sample game:
// before the main loop the "scene-reloads" scenario loads the first scene again a hundred
// times, each time drawing a frame and collecting the unused assets, and prints how every
// count of the device that makes the objects (and the object store's waiting reference checks)
// differs from the one after the first load. On
// the null device of batch mode and on the OpenGL device on llvmpipe nothing may stay behind;
// a buffer planted on each reload is reported with its kind and count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/UnloadUnusedAssetsOperation.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerEntry.h"
#include "Player/PlayerLoop.h"
#include "Player/Tests/Fixtures/EntryScenario.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "Tools/TestSupport/CHeapFigures.h"
#include "Tools/TestSupport/ChildProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;

// Step 37 comes before the main loop, with the first scene loaded.
constexpr int kStepBeforeMainLoop = 37;
constexpr int kReloads = 100;
// The reloads of a run (kReloads unless set: the long run makes 400).
constexpr const char kReloadsVariable[] = "MORIX_TEST_RELOADS";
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

// Where the process's memory is: each of the engine's allocators (used and reserved), the
// managed heap and the C heap, in kilobytes, so that a growth names its owner.
std::string MemoryBreakdown()
{
    std::string text;
    const auto add = [&text](const char* name, uint64_t used, uint64_t reserved) {
        text += std::string("  ") + name + " " + std::to_string(used / 1024) + "/" + std::to_string(reserved / 1024) + "\n";
    };
    MemorySystem& memory = GetMemorySystem();
    for (int i = 0; i < memory.GetListedAllocatorCount(); ++i)
    {
        const MemorySystem::ListedAllocator& listed = memory.GetListedAllocator(i);
        for (const AllocatorBase* allocator : {listed.allocator, listed.mainThreadHeap, listed.otherThreadHeap})
            if (allocator != nullptr)
                add(allocator->GetName(), allocator->GetUsedBytes(), allocator->GetReservedBytes());
    }
    for (const AllocatorBase* allocator : {memory.GetBucketAllocator(), memory.GetFallbackHeap()})
        if (allocator != nullptr)
            add(allocator->GetName(), allocator->GetUsedBytes(), allocator->GetReservedBytes());
    add("managed heap", uint64_t(GetManagedGCUsedSize()), uint64_t(GetManagedGCHeapSize()));
    const test::CHeapFigures heap = test::ReadCHeapFigures();
    add("C heap", heap.used, heap.reserved);
    return text;
}

// Stored references the object store still means to check: a scene's references into a file
// let go (the managers' file, whose scripts every scene names) must not wait on every load.
size_t DeferredReferenceCheckCount()
{
    ObjectStore* store = GetObjectStorePtr();
    return store != nullptr ? store->GetDeferredReferenceCheckCount() : 0;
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
    size_t firstDeferredChecks = 0;
    const char* reloadsText = std::getenv(kReloadsVariable);
    const int reloads = reloadsText != nullptr && std::atoi(reloadsText) > 0 ? std::atoi(reloadsText) : kReloads;
    for (int reload = 0; reload <= reloads; ++reload)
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
        const size_t deferredChecks = DeferredReferenceCheckCount();
        if (reload == 0)
        {
            firstLoad = now;
            firstGraphs = graphs;
            firstDeferredChecks = deferredChecks;
            std::printf("first load: %s, playable graphs %zu, deferred reference checks %zu\n", now.Format().c_str(), graphs,
                        deferredChecks);
            continue;
        }
        std::string difference = now.Difference(firstLoad).c_str();
        if (graphs != firstGraphs)
            difference += (difference.empty() ? "" : ", ") + std::string("playable graphs ") + std::to_string(firstGraphs) + " -> " +
                          std::to_string(graphs);
        if (deferredChecks != firstDeferredChecks)
            difference += (difference.empty() ? "" : ", ") + std::string("deferred reference checks ") +
                          std::to_string(firstDeferredChecks) + " -> " + std::to_string(deferredChecks);
        std::printf("reload %d: %s\n", reload, difference.empty() ? "same" : difference.c_str());
        // Every hundredth too, so that a long run shows whether the memory still rises.
        if (reload == 1 || reload == reloads || reload % 100 == 0)
            std::printf("resident after reload %d: %ld kB, device objects %s\n", reload, ResidentKilobytes(), now.Format().c_str());
        if (reload == 1 || reload == reloads || reload == 100)
        {
            std::printf("memory after reload %d (used/reserved kB):\n%s", reload, MemoryBreakdown().c_str());
        }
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
    static std::string Changes(const std::string& output, int reloads = kReloads)
    {
        std::string changes;
        if (output.find("first load: ") == std::string::npos)
            changes += "no first load line\n";
        for (int reload = 1; reload <= reloads; ++reload)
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

// The figures of one "memory after reload N" block: used kilobytes by name.
std::map<std::string, long> UsedKilobytesAfter(const std::string& output, int reload)
{
    std::map<std::string, long> used;
    const std::string header = "memory after reload " + std::to_string(reload) + " (used/reserved kB):\n";
    const size_t at = output.find(header);
    if (at == std::string::npos)
        return used;
    std::istringstream lines(output.substr(at + header.size()));
    std::string line;
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0)
    {
        const size_t space = line.rfind(' ');
        used[line.substr(2, space - 2)] = std::atol(line.c_str() + space + 1);
    }
    return used;
}

// The "resident after reload N" figures of a run, in kilobytes by N.
std::map<int, long> ResidentKilobytesByReload(const std::string& output)
{
    std::map<int, long> resident;
    const std::string prefix = "resident after reload ";
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
    {
        int reload = 0;
        long kilobytes = 0;
        if (std::sscanf(output.c_str() + at + prefix.size(), "%d: %ld kB", &reload, &kilobytes) == 2)
            resident[reload] = kilobytes;
    }
    return resident;
}

// The long runs, by hand (--gtest_also_run_disabled_tests, or scripts/soak --reloads): 400
// reloads of 100 frames each, drawing on llvmpipe and on the null device. The counts stay as
// the first load's; the resident memory may not grow by more than a tenth after the first
// reload, nor by more than a twentieth after the hundredth, nor any of the engine's allocators
// or the managed heap by more than 64 kB (what their owners keep across loads, which the
// resident figure hides among the C heap's pages), nor the C heap by more than 64 kB after the
// hundredth.
TEST_F(PlayerSceneReload, DISABLED_ALongDrawingRunKeepsTheCountsAndTheMemoryFlat)
{
    constexpr int kLongReloads = 400;
    constexpr long kMostAllocatorGrowthKilobytes = 64;
    // By then the heaps' pages have all been touched (3 to 6 MB more than after the first reload,
    // with as many bytes in use): from there on a run whose memory still rises leaks.
    constexpr int kWarmReloads = 100;
    // Nothing (0 kB) over the 300 reloads after the hundredth, on llvmpipe and on the null device
    // alike: 64 kB catches a block of more than about 220 bytes left on every reload.
    constexpr long kMostWarmCHeapGrowthKilobytes = 64;
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"OpenGL core on llvmpipe", {"-batchmode", "-force-gfx-direct", "-force-glcore", "-force-gfx-without-build"}},
                          {"the null device", {"-nographics"}}};
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Under AddressSanitizer freed memory waits in its quarantine, and freed pages stay with its
    // allocator, both of which would read as growth.
    const std::string sanitizerOptions = std::string(sanitizer != nullptr ? sanitizer : "") +
                                         ":detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
                                         ":allocator_release_to_os_interval_ms=0";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const test::ChildResult run = Run(c.options, {{"ASAN_OPTIONS", sanitizerOptions},
                                                      {"LP_NUM_THREADS", "2"},
                                                      {kFramesPerLoadVariable, "100"},
                                                      {kReloadsVariable, std::to_string(kLongReloads)}});
        EXPECT_EQ(run.exitCode, GameStatus()) << run.output;
        EXPECT_EQ(Changes(run.output, kLongReloads), "") << run.output;
        const std::map<int, long> resident = ResidentKilobytesByReload(run.output);
        ASSERT_TRUE(resident.count(1) == 1 && resident.count(kWarmReloads) == 1 && resident.count(kLongReloads) == 1) << run.output;
        std::printf("%s: resident kB after reloads", c.name);
        for (const auto& [reload, kilobytes] : resident)
            std::printf(" %d: %ld", reload, kilobytes);
        std::printf("\n");
        const long first = resident.at(1), warm = resident.at(kWarmReloads), last = resident.at(kLongReloads);
        EXPECT_GT(first, 0);
        EXPECT_LE(last, first + first / 10) << "resident memory grew from " << first << " kB to " << last << " kB\n" << run.output;
        EXPECT_LE(last, warm + warm / 20) << "resident memory still rose from " << warm << " kB after reload " << kWarmReloads << " to "
                                          << last << " kB\n"
                                          << run.output;

        const std::map<std::string, long> before = UsedKilobytesAfter(run.output, 1);
        const std::map<std::string, long> warmed = UsedKilobytesAfter(run.output, kWarmReloads);
        const std::map<std::string, long> after = UsedKilobytesAfter(run.output, kLongReloads);
        ASSERT_TRUE(before.count("managed heap") == 1 && after.count("managed heap") == 1) << run.output;
        ASSERT_TRUE(warmed.count("C heap") == 1 && after.count("C heap") == 1) << run.output;
        std::printf("  C heap: %ld kB used after reload %d\n", warmed.at("C heap"), kWarmReloads);
        // The driver's and the scripting runtime's blocks have all been made by then: a block
        // of a few hundred bytes left on every reload from there on shows.
        EXPECT_LE(after.at("C heap") - warmed.at("C heap"), kMostWarmCHeapGrowthKilobytes)
            << "the C heap grew from " << warmed.at("C heap") << " kB after reload " << kWarmReloads << " to " << after.at("C heap")
            << " kB";
        for (const auto& [name, used] : after)
        {
            if (before.count(name) == 0)
                continue;
            if (used != before.at(name))
                std::printf("  %s: %ld kB used after reload 1, %ld kB after reload %d\n", name.c_str(), before.at(name), used,
                            kLongReloads);
            // The C library's heap holds the driver's and the scripting runtime's own blocks.
            if (name == "C heap")
                continue;
            EXPECT_LE(used - before.at(name), kMostAllocatorGrowthKilobytes)
                << name << " grew from " << before.at(name) << " kB to " << used << " kB";
        }
    }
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
