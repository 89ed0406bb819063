// The sample game run end to end as a user would run it: the built player under the game's
// name beside the data the builder wrote, each run a child process with a home and a
// configuration folder of its own and the test's folder as its working directory, on SDL's
// offscreen driver (the windowed close under an X server of its own). What the game does is
// chosen by its own options (quit after N frames, quit in Awake, cancel the first quit, crash);
// variants of its data are written by the builder into the test's folder, over the built game's
// runtime and assemblies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Foundation/Platform/ProcessorCount.h"
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Player/Tests/Fixtures/TestRunFolder.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string kGame = MORIX_SAMPLE_GAME_FOLDER "/SampleGame";
const std::string kGameData = MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data";
// Mesa's Vulkan driver (lavapipe), whose ICD the loader is pointed at.
const std::string kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
// Headless is batch mode: the forwarding client device in front of the null device.
const std::vector<std::string> kHeadless = {"-nographics"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The environment with the given names replaced (not merely added after the old ones).
std::vector<std::string> EnvironmentWith(const Environment& settings)
{
    std::vector<std::string> result;
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        bool replaced = false;
        for (const auto& [name, value] : settings)
            replaced = replaced || text.rfind(name + "=", 0) == 0;
        if (!replaced)
            result.push_back(text);
    }
    for (const auto& [name, value] : settings)
        result.push_back(name + "=" + value);
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

struct GameRun
{
    int exitCode = -1;
    int signal = 0;
    std::string output;
};

// Starts the program in the folder with its output in a file; the caller waits.
pid_t Start(const std::string& program, std::vector<std::string> arguments, const Environment& settings, const fs::path& folder,
            const fs::path& output)
{
    arguments.insert(arguments.begin(), program);
    std::vector<std::string> environment = EnvironmentWith(settings);
    std::vector<char*> argumentPointers = Pointers(arguments);
    std::vector<char*> environmentPointers = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argumentPointers.data(), environmentPointers.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Within the children's time limit: a run that hangs fails its test with the player's stacks.
GameRun Wait(pid_t child, const fs::path& output, std::chrono::milliseconds timeLimit = test::kChildTimeLimit)
{
    GameRun run;
    const test::ChildResult end = test::WaitForChild(child, timeLimit);
    run.exitCode = end.exitCode;
    run.signal = end.signal;
    run.output = ReadFile(output);
    return run;
}

// The log's records other than the game's own "SampleGame: " messages: each record ends with
// its "(Filename: ..." line and a blank line, and a clean run logs no other (errors, warnings
// and exceptions all are records; the engine's progress lines are printed, not records).
// On the null device the realtime GI logs, for each system whose albedo it tries to draw, that
// it has no device to draw with; the sample game expects that record in such a run.
constexpr char kNoDeviceAlbedoRecord[] = "Error: Global Illumination requires a graphics device to render albedo.\n";

std::vector<std::string> RecordsOtherThanTheGames(const std::string& log);

// The records other than the game's and the null device's albedo records (a record block may
// begin with lines printed just before it), and how many of those.
std::vector<std::string> RecordsOtherThanTheGamesAndNoDeviceAlbedo(const std::string& log, size_t& albedoRecords)
{
    std::vector<std::string> others;
    albedoRecords = 0;
    for (const std::string& record : RecordsOtherThanTheGames(log))
        if (record.find(kNoDeviceAlbedoRecord) != std::string::npos)
            ++albedoRecords;
        else
            others.push_back(record);
    return others;
}

std::vector<std::string> RecordsOtherThanTheGames(const std::string& log)
{
    std::vector<std::string> others;
    std::istringstream lines(log);
    std::string line;
    std::string block;
    bool game = false;
    while (std::getline(lines, line))
    {
        if (line.empty())
        {
            block.clear();
            game = false;
            continue;
        }
        if (line.rfind("(Filename: ", 0) == 0)
        {
            if (!game)
                others.push_back(block);
            block.clear();
            game = false;
            continue;
        }
        block += line + "\n";
        game = game || line.rfind("SampleGame: ", 0) == 0;
    }
    return others;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += text + "--\n";
    return joined;
}

bool HasCrashFiles(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("mono_crash", 0) == 0)
            return true;
    return false;
}

bool WaitForText(const fs::path& file, const std::string& text)
{
    for (int i = 0; i < 600; ++i)
    {
        if (ReadFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class SampleGame : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(root.empty());
        ASSERT_TRUE(fs::exists(kGame)) << "the sample game is built with the tests";
        fs::create_directories(home / ".config");
    }

    // The extra settings take the place of the run's own of the same name.
    Environment Settings(const Environment& extra = {}) const
    {
        Environment settings;
        for (const auto& own : Environment{{"HOME", home.string()},
                                           {"XDG_CONFIG_HOME", (home / ".config").string()},
                                           {"SDL_VIDEODRIVER", "offscreen"},
                                           {"SDL_AUDIODRIVER", "dummy"},
                                           {"MESA_SHADER_CACHE_DIR", test::kMesaShaderCacheFolder}})
        {
            bool replaced = false;
            for (const auto& setting : extra)
                replaced = replaced || setting.first == own.first;
            if (!replaced)
                settings.push_back(own);
        }
        settings.insert(settings.end(), extra.begin(), extra.end());
        return settings;
    }
    GameRun Play(const std::string& game, const std::vector<std::string>& options, const Environment& extra = {})
    {
        const fs::path output = root / "output.txt";
        const pid_t child = Start(game, options, Settings(extra), root, output);
        EXPECT_GT(child, 0);
        return child > 0 ? Wait(child, output) : GameRun();
    }
    // A run of the game on Mesa's OpenGL with two drawing threads; Mesa's driver keeps blocks of
    // its own to the end of the process, so the run checks no leaks.
    GameRun PlayOnOpenGL(const std::string& game, const std::vector<std::string>& options, Environment extra = {})
    {
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
        extra.push_back({"ASAN_OPTIONS", noLeakCheck});
        extra.push_back({"LP_NUM_THREADS", "2"});
        return Play(game, options, extra);
    }
    std::vector<std::string> WithLog(std::vector<std::string> options) const
    {
        options.push_back("-logfile");
        options.push_back(log.string());
        return options;
    }

    // A game written by the builder beside the test's other files.
    std::string BuildVariant(const std::string& name, const std::vector<std::string>& options)
    {
        const fs::path data = root / (name + "_Data");
        std::vector<std::string> arguments = {MORIX_SAMPLE_GAME_BUILDER, data.string(), "--template", kGameData, "--player",
                                              MORIX_PLAYER_EXECUTABLE};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, arguments);
        EXPECT_EQ(built.exitCode, 0) << built.output;
        // Writing a game logs no warning or error (each such record ends with its file and line).
        EXPECT_EQ(built.output.find("(Filename: "), std::string::npos) << built.output;
        return (root / name).string();
    }
    fs::path PreferencesFolder() const { return home / ".config/morix3d/Morix Samples/SampleGame"; }
    // The game on OpenGL core in a 320x240 window with the given threading options: its run
    // ends well, it made a render thread when one is expected, and its screenshot of frame 30
    // passes the scene's checker. Returns the screenshot's bytes (empty when there is none).
    std::string CheckedFrame30OnOpenGL(const fs::path& shot, const std::vector<std::string>& threading, bool renderThread);
    // A run on lavapipe in a window of an X server of its own (SDL's offscreen driver offers no
    // Vulkan), the validation layer on with synchronisation validation and its errors written
    // to the test's validation log; SDL's X libraries keep blocks to the end: no leak check.
    Environment VulkanSettings() const;
    // The game on Vulkan in a 320x240 window with the given threading options, as
    // CheckedFrame30OnOpenGL: its run ends well, its log holds the Vulkan device's lines and no
    // error, the layer stayed silent, and the screenshot of frame 30 passes the scene's checker.
    std::string CheckedFrame30OnVulkan(const fs::path& shot, const std::vector<std::string>& threading, bool renderThread);
    // The realtime-GI scene of the surface changes (the closed box, --realtime-gi-surface-changes)
    // played on OpenGL or on Vulkan, its converged probes and GPU lightmap checked against the
    // NumPy reference before and after each change.
    void ExpectSurfaceChangesFollowTheNumPyReference(bool vulkan);
    // The realtime-GI scene of the GI debug view (the closed box, --realtime-gi-debug-view) played
    // on OpenGL or on Vulkan, its screenshot checked by check_gi_debug_view.py.
    void ExpectGIDebugViewDrawnAsPredicted(bool vulkan);

    test::TestRunFolder folder{"sample"};
    const fs::path& root = folder.Path();
    const fs::path home = root / "home";
    const fs::path log = root / "SampleGame.log";
    const fs::path validationLog = root / "validation.log";
};

// The first scene's pause and focus reach the scripts in this order, Application.isFocused
// already true when the focus message arrives.
const std::vector<std::string> kInitialPauseAndFocus = {"SampleGame: OnApplicationPause false, focused false",
                                                        "SampleGame: OnApplicationFocus true, focused true"};

const std::vector<std::string> kGameLines = {"Preloaded 'libSampleGameNative.so'",
                                             "Initialize engine version: ",
                                             "Forcing GfxDevice: Null",
                                             "SampleGame: Awake",
                                             kInitialPauseAndFocus[0],
                                             kInitialPauseAndFocus[1],
                                             "SampleGame: 600 frames, checks passed",
                                             "SampleGame: OnApplicationQuit after 600 frames",
                                             "SampleGame: OnDestroy"};

// The frames, the checks, the quit through Application.Quit and then the engine's teardown,
// which destroys the scene while the scripts still run; nothing but the game's own lines is
// logged as a record.
TEST_F(SampleGame, HeadlessItRunsItsFramesAndQuits)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "600"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, kGameLines)) << text;
    EXPECT_EQ(text.find("check failed"), std::string::npos) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// The sound system starts with the player on SDL's dummy driver and says which output and device
// it chose; quitting closes it without a record of its own.
TEST_F(SampleGame, HeadlessTheLogSaysWhichOutputTheSoundSystemChose)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "5"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string prefix = "AudioManager: Using Unknown: ";
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, at + prefix.size()) << "the device is named: " << text.substr(at, end - at);
    EXPECT_EQ(text.find("FMOD failed"), std::string::npos) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// With the project's "m_DisableAudio" the player makes no sound system: no output is chosen, the
// frames and the quit go on as ever.
TEST_F(SampleGame, HeadlessWithAudioDisabledNoSoundSystemStarts)
{
    const std::string game = BuildVariant("NoAudio", {"--disable-audio"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "5"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_EQ(text.find("AudioManager: Using"), std::string::npos) << text;
    EXPECT_EQ(text.find("FMOD failed"), std::string::npos) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// The first scene's lightmap settings ask the realtime-GI module for its scene set-up, which makes
// the update manager: its command thread starts the tier's one worker (the sample game's tiers
// leave the GI budget at 0), which logs its set-up lines; the teardown joins them again, and the
// sanitizers see nothing left.
TEST_F(SampleGame, HeadlessTheFirstSceneStartsTheRealtimeGIWorker)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "30"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Setting up 1 worker threads for Enlighten.", "  Thread -> id: ",
                                             "SampleGame: OnApplicationQuit after 30 frames"}))
        << text;
    const std::string setUp = "Setting up 1 worker threads for Enlighten.";
    EXPECT_EQ(text.find(setUp, text.find(setUp) + 1), std::string::npos) << "one update manager for the run: " << text;
}

// A game whose graphics tiers give realtime GI half the processors: its update manager starts
// that many workers (the share of the processors this process may use, as the child inherits
// them), each logging its line once.
TEST_F(SampleGame, HeadlessTheTiersShareOfTheProcessorsSizesTheRealtimeGIWorkers)
{
    const std::string game = BuildVariant("HalfGI", {"--realtime-gi-cpu-usage", "50"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "30"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const int32_t workers = RealtimeGIManager::WorkerCountFor(50, OnlineProcessorCount());
    const std::string setUp = "Setting up " + std::to_string(workers) + " worker threads for Enlighten.";
    EXPECT_TRUE(test::HasLinesInOrder(text, {setUp, "SampleGame: OnApplicationQuit after 30 frames"})) << text;
    size_t threadLines = 0;
    for (size_t at = text.find("  Thread -> id: "); at != std::string::npos; at = text.find("  Thread -> id: ", at + 1))
        ++threadLines;
    EXPECT_EQ(threadLines, static_cast<size_t>(workers)) << text;
}

// The game's script builds a graph of two script playables under a script output and plays it:
// the player applies the play at its first director slot and from then on calls the behaviours
// in the walks' order every frame (the game's check counts the frames).
TEST_F(SampleGame, HeadlessItsScriptPlayablesHearTheirCallbacksInOrder)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "30"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: Awake",
                                             "SampleGame: playables: mixer.OnPlayableCreate clip.OnPlayableCreate mixer.OnGraphStart "
                                             "mixer.OnBehaviourPlay clip.OnGraphStart clip.OnBehaviourPlay mixer.PrepareFrame clip.PrepareFrame "
                                             "mixer.ProcessFrame clip.ProcessFrame",
                                             "SampleGame: 30 frames, checks passed"}))
        << text;
}

// Headless (batch mode) the game draws through the forwarding client in front of the null
// device; "-force-gfx-direct" drives the null device itself and makes no client.
TEST_F(SampleGame, HeadlessItDrawsThroughTheForwardingClientUnlessDirect)
{
    for (const bool direct : {false, true})
    {
        std::vector<std::string> options = WithLog(kHeadless);
        if (direct)
            options.push_back("-force-gfx-direct");
        options.insert(options.end(), {"-quit-after-frames", "600"});
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        const bool client = text.find("GfxDevice: creating device client; threaded=0\n") != std::string::npos;
        EXPECT_EQ(client, !direct) << text;
        std::vector<std::string> expected = {"Forcing GfxDevice: Null\n"};
        if (!direct)
            expected.push_back("GfxDevice: creating device client; threaded=0\n");
        expected.insert(expected.end(), {"NullGfxDevice:\n", "SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit after 600 frames"});
        EXPECT_TRUE(test::HasLinesInOrder(text, expected)) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
    }
}

// Headless with a render thread asked for ("-force-gfx-mt", mode 2; "-force-gfx-jobs legacy",
// mode 3) the game records its device calls for the render thread, which replays them on the
// null device: its frames, checks and quit as without one.
TEST_F(SampleGame, HeadlessItDrawsThroughTheRenderThreadWhenAskedFor)
{
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-force-gfx-mt"}, std::vector<std::string>{"-force-gfx-jobs", "legacy"}})
    {
        SCOPED_TRACE(mode.front());
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), mode.begin(), mode.end());
        options.insert(options.end(), {"-quit-after-frames", "600"});
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_TRUE(test::HasLinesInOrder(text, {"GfxDevice: creating device client; threaded=1\n", "NullGfxDevice:\n",
                                                 "SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit after 600 frames"}))
            << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
    }
}

// Outside batch mode (the game's null device in an offscreen window) every frame renders the
// scene's camera: the game checks that its camera received one pre-cull, pre-render and
// post-render message per frame, in that order, and its camera's culling group logs the
// sphere in front of the camera coming into view.
TEST_F(SampleGame, OutsideBatchModeItsCameraRendersEveryFrame)
{
    std::vector<std::string> options = WithLog({"-force-gfx-direct", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(), {"-quit-after-frames", "600", "-sample-windowed"});
    // The window's video libraries keep blocks to the end of the process (as in the X run
    // below), so this run checks no leaks.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: the culling group's sphere in front of the camera became visible",
                                             "SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit"}))
        << text;
    EXPECT_EQ(text.find("check failed"), std::string::npos) << text;
}

// A size option below the smallest the player starts with (300 x 200) is not taken, and the
// start says so and which size the window takes instead: here the width an earlier run of
// 400 x 300 stored, beside the 320 asked for.
TEST_F(SampleGame, ASizeOptionBelowTheSmallestSaysWhichSizeTheWindowTakes)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (const char* width : {"400", "240"})
    {
        std::vector<std::string> options = WithLog({"-force-gfx-direct", "-screen-width", width, "-screen-height", width[0] == '4' ? "300" : "320"});
        options.insert(options.end(), {"-quit-after-frames", "5", "-sample-windowed"});
        const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}});
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    const std::string text = ReadFile(log);
    EXPECT_TRUE(test::HasLinesInOrder(text, {"-screen-width 240 is below 300, the smallest the player starts with: the window is 400 wide "
                                             "(the stored or the project's width)",
                                             "resizing window to 400 x 320"}))
        << text;
    EXPECT_EQ(text.find("-screen-height"), std::string::npos) << text;
}

// On "-force-glcore" the device is the OpenGL one on Mesa, and the game runs its frames on it.
// Mesa's driver is unloaded at exit with a few blocks of its own still allocated, and their
// stacks cannot be told apart from ours any more: the leak check stays off for this run.
TEST_F(SampleGame, OnOpenGLCoreItRunsItsFramesOnTheGLDevice)
{
    std::vector<std::string> options = WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320",
                                                "-screen-height", "240"});
    options.insert(options.end(), {"-quit-after-frames", "600", "-sample-windowed"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Forcing GfxDevice: OpenGL Core", "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
                                             "SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit"}))
        << text;
    EXPECT_EQ(text.find("check failed"), std::string::npos) << text;
}

// Mesa's llvmpipe frees a finished batch of drawing's fence when it begins a later batch and
// reads the fence as passed without its lock, while the rasteriser thread that signalled it may
// still be unlocking it; on a loaded machine that unlock lands in freed heap memory and the game
// aborts minutes later. The back end holds a fence sync on every batch it ends until a later
// one passed. The probe preloaded into the game (Tests/Fixtures/RasteriserLockProbe.cpp) makes
// each rasteriser thread sleep 200 us inside its signal, holding the fence's lock, and counts
// the mutexes destroyed while held: a fence freed early is caught there every time (a dozen
// times in 300 frames without the holds).
TEST_F(SampleGame, OnOpenGLNoRasteriserFenceIsFreedWhileItsThreadStillHoldsIt)
{
    const fs::path report = root / "lock-probe.txt";
    std::vector<std::string> options = WithLog({"-force-glcore", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(), {"-quit-after-frames", "300", "-sample-windowed"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(kGame, options,
                             {{"ASAN_OPTIONS", noLeakCheck},
                              {"LP_NUM_THREADS", "2"},
                              {"LD_PRELOAD", MORIX_RASTERISER_LOCK_PROBE},
                              {"MORIX_LOCK_PROBE_DELAY_US", "200"},
                              {"MORIX_LOCK_PROBE_REPORT", report.string()}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: 300 frames, checks passed", "SampleGame: OnApplicationQuit"})) << text;
    long destroyed = -1, held = -1;
    const std::string counts = ReadFile(report);
    ASSERT_EQ(std::sscanf(counts.c_str(), "mutexes destroyed %ld, held %ld", &destroyed, &held), 2) << counts;
    // A sanitizer runtime that binds the driver's calls to its own interceptors leaves the probe
    // nothing to see.
    if (destroyed == 0)
        GTEST_SKIP() << "the driver's mutex calls do not reach the preloaded probe in this build";
    EXPECT_GT(destroyed, 100) << "the driver made and freed its batches' fences";
    EXPECT_EQ(held, 0) << "mutexes destroyed while a thread held them, of " << destroyed;
}

// With "-screenshot PATH" on the OpenGL device the game asks for a screenshot at its last frame,
// the one that runs its checks; the file is a PNG of the screen in 8-bit RGB, read back by pypng. Before that the
// game takes the screen as a texture and runs the image conversion calls on it.
TEST_F(SampleGame, OnOpenGLCoreItsScreenshotIsAnRGBPngOfTheScreen)
{
    const fs::path shot = root / "shot.png";
    std::vector<std::string> options =
        WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(),
                   {"-quit-after-frames", "600", "-sample-windowed", "-screenshot", shot.string(), "-sample-image-conversion"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    // The script calls on the screen as a texture: a PNG, JPEG qualities clamped to 0..100, EXR
    // refused for 8-bit pixels, the PNG loaded back, and the two exceptions.
    const std::string conversion = "SampleGame: image conversion: png True, jpg clamped True True, exr refused True, loaded True, null "
                                   "NullReferenceException \"\", unreadable MorixException \"Texture '' is not readable, the texture "
                                   "memory can not be accessed from scripts. You can make the texture readable in the Texture Import "
                                   "Settings.\"";
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"SampleGame: screenshot requested at frame ", "SampleGame: 600 frames, checks passed", conversion}))
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    const std::string command = "/usr/bin/python3 -c 'import png, sys; w, h, rows, info = png.Reader(filename=sys.argv[1]).read(); "
                                "print(w, h, info[\"alpha\"], info[\"greyscale\"], info[\"bitdepth\"], len(list(rows)))' " +
                                shot.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char answer[128] = {};
    const bool read = std::fgets(answer, sizeof(answer), pipe) != nullptr;
    pclose(pipe);
    ASSERT_TRUE(read);
    // The screen manager's size, 8-bit RGB, every row there.
    int width = 0;
    int height = 0;
    int rows = 0;
    char alpha[8] = {};
    char grey[8] = {};
    int depth = 0;
    ASSERT_EQ(std::sscanf(answer, "%d %d %7s %7s %d %d", &width, &height, alpha, grey, &depth, &rows), 6) << answer;
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_STREQ(alpha, "False");
    EXPECT_STREQ(grey, "False");
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(rows, height);
}

// A checker's report on a screenshot (its exit status and every line it printed).
struct ScreenshotReport
{
    int status = -1;
    std::string text;
};

// A checker run through the shell: every line it printed and its exit status (-1 when it did
// not start).
ScreenshotReport ReportOf(const std::string& command)
{
    ScreenshotReport report;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return report;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        report.text += line;
    report.status = pclose(pipe);
    return report;
}

ScreenshotReport CheckFrame30Screenshot(const fs::path& shot, bool linear = false)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + shot.string() +
                    " " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/SampleScene.json 30" + (linear ? " --linear" : "") + " 2>&1");
}

std::string SampleGame::CheckedFrame30OnOpenGL(const fs::path& shot, const std::vector<std::string>& threading, bool renderThread)
{
    SCOPED_TRACE(shot.filename().string());
    std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(), threading.begin(), threading.end());
    options.insert(options.end(), {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const GameRun run = PlayOnOpenGL(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, renderThread) << text;
    EXPECT_TRUE(fs::exists(shot)) << text;
    if (!fs::exists(shot))
        return {};
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
    return ReadFile(shot);
}

// The picture itself on the OpenGL device: the screenshot of frame 30 against the scene file's
// own definitions (camera, light, flat ambient, the turning checkered cube lit from its normals
// with back faces culled), probed by the checker that casts rays through the scene at the
// picture's size: every cube and background probe within 2 of its shading, at the scene's
// screen size and at a wider one.
TEST_F(SampleGame, OnOpenGLCoreTheScreenshotOfFrame30MatchesTheScene)
{
    for (const auto& [width, height] : {std::pair<const char*, const char*>{"320", "240"}, std::pair<const char*, const char*>{"400", "225"}})
    {
        SCOPED_TRACE(std::string(width) + " x " + height);
        const fs::path shot = root / "frame30.png";
        std::vector<std::string> options =
            WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", width, "-screen-height", height});
        options.insert(options.end(), {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
        const GameRun run = PlayOnOpenGL(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        ASSERT_TRUE(fs::exists(shot)) << text;
        const ScreenshotReport report = CheckFrame30Screenshot(shot);
        EXPECT_EQ(report.status, 0) << report.text;
        EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
    }
}

// The same picture in a real window on an X server of its own: SDL's X11 driver, OpenGL core
// through GLX on Mesa, the back buffer read back from the window's own surface.
TEST_F(SampleGame, UnderAnXServerTheScreenshotOfFrame30MatchesTheScene)
{
    const fs::path shot = root / "x11-frame30.png";
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    // xvfb-run starts the server on a free display and runs the game with DISPLAY set to it.
    // No renderer option: the build's list (OpenGL core, then Vulkan) gives OpenGL core, even
    // where lavapipe offers a Vulkan device.
    const GameRun run = Play("/usr/bin/xvfb-run",
                             {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-gfx-direct", "-screen-width", "320", "-screen-height",
                              "240", "-logfile", log.string(), "-quit-after-frames", "90", "-sample-windowed", "-screenshot",
                              shot.string(), "-screenshot-frame", "30"},
                             {{"SDL_VIDEODRIVER", "x11"},
                              {"ASAN_OPTIONS", noLeakCheck},
                              {"LP_NUM_THREADS", "2"},
                              {"VK_ICD_FILENAMES", kLavapipeIcd}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Desktop is 640 x 480 @ ", "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
                                             "SampleGame: screenshot requested at frame 30", "SampleGame: OnApplicationQuit after 90 frames"}))
        << text;
    EXPECT_EQ(text.find("Forcing GfxDevice"), std::string::npos) << text;
    EXPECT_EQ(text.find("Vulkan renderer="), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
}

// What Tools/SampleGame/check_vulkan_log.py says of a run's log and validation log.
ScreenshotReport CheckVulkanLog(const fs::path& log, const fs::path& validation, int width = 320, int height = 240)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_vulkan_log.py " + log.string() + " " + validation.string() +
                    " " + std::to_string(width) + " " + std::to_string(height) + " 2>&1");
}

Environment SampleGame::VulkanSettings() const
{
    const fs::path settings = root / "vk_layer_settings.txt";
    std::ofstream(settings) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                            << "khronos_validation.report_flags = error\n"
                            << "khronos_validation.log_filename = " << validationLog.string() << "\n";
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    return {{"SDL_VIDEODRIVER", "x11"},
            {"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"},
            {"LP_NUM_THREADS", "2"},
            {"VK_ICD_FILENAMES", kLavapipeIcd},
            {"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"},
            {"VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"},
            {"VK_LAYER_SETTINGS_PATH", settings.string()}};
}

std::string SampleGame::CheckedFrame30OnVulkan(const fs::path& shot, const std::vector<std::string>& threading, bool renderThread)
{
    SCOPED_TRACE(shot.filename().string());
    fs::remove(validationLog);
    std::vector<std::string> arguments = {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-vulkan"};
    arguments.insert(arguments.end(), threading.begin(), threading.end());
    arguments.insert(arguments.end(), {"-screen-width", "320", "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames", "90",
                                       "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const GameRun run = Play("/usr/bin/xvfb-run", arguments, VulkanSettings());
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, renderThread) << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Forcing GfxDevice: Vulkan", "SampleGame: screenshot requested at frame 30",
                                             "SampleGame: 90 frames, checks passed", "SampleGame: OnApplicationQuit after 90 frames"}))
        << text;
    const ScreenshotReport vulkan = CheckVulkanLog(log, validationLog);
    EXPECT_EQ(vulkan.status, 0) << vulkan.text << text;
    EXPECT_TRUE(fs::exists(shot)) << text;
    if (!fs::exists(shot))
        return {};
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
    return ReadFile(shot);
}

// Two pictures of one size, decoded by Pillow: passes (status 0) when at least 99% of the
// pixels are within 2 of each other in every channel, printing the share that is.
const char* const kPicturesWithinTwo = R"(import sys
import numpy
from PIL import Image
a = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=numpy.int16)
b = numpy.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=numpy.int16)
if a.shape != b.shape:
    print("sizes differ: %s and %s" % (a.shape, b.shape))
    sys.exit(1)
close = (numpy.abs(a - b).max(axis=2) <= 2).mean()
print("%.4f of the pixels within 2" % close)
sys.exit(0 if close >= 0.99 else 1)
)";

// The Vulkan run's log checker (used by scripts/run -force-vulkan and by the tests here) on logs
// written by hand: the device's four lines in order, at the window's size, pass, with lavapipe's
// pipeline cache note; a forced device that fell back to OpenGL, a line missing or out of order,
// another size, a device error, an error or hazard of the layer, or no validation log at all fail.
TEST_F(SampleGame, TheVulkanLogCheckerWantsTheDevicesLinesAndASilentLayer)
{
    const std::string detection = "Vulkan detection: 2\n";
    const std::string forcing = "Forcing GfxDevice: Vulkan\n";
    const std::string renderer = "Vulkan renderer=[llvmpipe (LLVM 15.0.6, 256 bits)] id=[0]\n";
    const std::string swapChain = "InitializeOrResetSwapChain 320x240 samples=1\n";
    const std::string cache = "Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]\n";
    const std::string good = detection + "Initialize engine version: 1.0.0f1\n" + forcing + renderer + swapChain + "SampleGame: Awake\n" + cache;
    struct Case
    {
        const char* name;
        std::string log;
        const char* validation; // null: no validation log
        const char* fault;      // null: passes
    };
    const Case cases[] = {
        {"clean", good, "", nullptr},
        {"fallback to OpenGL", detection + forcing + "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>\n", "",
         "the log has no \"Vulkan renderer=[...] id=[...]\" line"},
        {"fallback after the device's lines", good + "OPENGL LOG: Creating OpenGL 4.5 graphics device\n", "",
         "the game fell back to the OpenGL device"},
        {"not forced", detection + renderer + swapChain, "", "the log has no \"Forcing GfxDevice: Vulkan\" line"},
        {"swap chain before the device", detection + forcing + swapChain + renderer, "", "the log has no \"InitializeOrResetSwapChain 320x240"},
        {"another size", detection + forcing + renderer + "InitializeOrResetSwapChain 400x300 samples=1\n", "",
         "the log has no \"InitializeOrResetSwapChain 320x240 samples=1\" line"},
        {"no device", "Vulkan detection: 0\nForced renderer 21 is not supported, exiting\n", "", "the log has no \"Vulkan detection: 2\" line"},
        {"device error", good + "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: VKTaskExecutor.cpp, line: 120\n", "",
         "the log has a Vulkan error: Vulkan error VK_ERROR_DEVICE_LOST (-4)"},
        {"validation error", good, "VUID-x(ERROR): msgNum: 1 - Validation Error: [ VUID-x ] the text\n", "validation: VUID-x"},
        {"hazard", good, "SYNC-HAZARD-WRITE-AFTER-WRITE(ERROR): msgNum: 2 - the text\n", "validation: SYNC-HAZARD-WRITE-AFTER-WRITE"},
        {"no validation log", good, nullptr, "the validation layer wrote no log"},
    };
    const fs::path written = root / "vulkan-check.log";
    const fs::path validation = root / "vulkan-check.validation.log";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(written) << c.log;
        fs::remove(validation);
        if (c.validation != nullptr)
            std::ofstream(validation) << c.validation;
        const ScreenshotReport report = CheckVulkanLog(written, validation);
        if (c.fault == nullptr)
        {
            EXPECT_EQ(report.status, 0) << report.text;
            EXPECT_NE(report.text.find("check_vulkan_log: passed"), std::string::npos) << report.text;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 1) << report.status << report.text;
        EXPECT_NE(report.text.find(std::string("check_vulkan_log: ") + c.fault), std::string::npos) << report.text;
        EXPECT_NE(report.text.find("check_vulkan_log: failed"), std::string::npos) << report.text;
    }
}

// Whether the picture is within 2 of the OpenGL one in every channel on 99% of its pixels.
void ExpectWithinTwoOf(const fs::path& picture, const fs::path& openGL, const fs::path& folder)
{
    const fs::path script = folder / "within_two.py";
    std::ofstream(script) << kPicturesWithinTwo;
    const ScreenshotReport close = ReportOf("/usr/bin/python3 " + script.string() + " " + picture.string() + " " + openGL.string() + " 2>&1");
    EXPECT_EQ(close.status, 0) << picture.filename().string() << ": " << close.text;
}

// The Vulkan device's picture of frame 30 on the render thread behind the recording client (the
// windowed default) and driven directly: one device draws one picture, so the two screenshots
// are equal byte for byte; each passes the scene's checker and is within 2 of the OpenGL
// device's screenshot, the control beside the checker's own reference, on 99% of the pixels.
TEST_F(SampleGame, UnderAnXServerOnVulkanTheRenderThreadAndTheDirectDeviceDrawTheSceneAsOpenGLDoes)
{
    const fs::path openGL = root / "opengl30.png";
    ASSERT_FALSE(CheckedFrame30OnOpenGL(openGL, {"-force-gfx-direct"}, false).empty());
    const std::string threaded = CheckedFrame30OnVulkan(root / "vulkan-threaded30.png", {}, true);
    const std::string direct = CheckedFrame30OnVulkan(root / "vulkan-direct30.png", {"-force-gfx-direct"}, false);
    EXPECT_FALSE(threaded.empty());
    EXPECT_TRUE(threaded == direct) << "the render thread's and the direct device's screenshots differ";
    for (const char* name : {"vulkan-threaded30.png", "vulkan-direct30.png"})
        ExpectWithinTwoOf(root / name, openGL, root);
}

// With native graphics jobs the draw chunks record on job devices into secondaries of the
// device's pass: the screenshot of frame 30 passes the scene's checker and equals, byte for byte,
// the render thread's (itself within 2 of the OpenGL picture in the test above).
TEST_F(SampleGame, UnderAnXServerOnVulkanNativeGraphicsJobsDrawTheSceneAsTheRenderThreadDoes)
{
    const std::string threaded = CheckedFrame30OnVulkan(root / "vulkan-threaded30.png", {}, true);
    // Native graphics jobs drive the device from the main thread, with no client in front.
    const std::string jobs = CheckedFrame30OnVulkan(root / "vulkan-jobs30.png", {"-force-gfx-jobs", "native"}, false);
    EXPECT_FALSE(threaded.empty());
    EXPECT_TRUE(threaded == jobs) << "the render thread's and the graphics jobs' screenshots differ";
}

// The default windowed mode draws on the render thread: the OpenGL device replays the game's
// recorded calls there, and the screenshot of frame 30 passes the scene's checker and equals,
// byte for byte, the one the device draws driven directly.
TEST_F(SampleGame, OnOpenGLCoreTheRenderThreadDrawsTheSceneAsTheDirectDeviceDoes)
{
    const std::string direct = CheckedFrame30OnOpenGL(root / "direct30.png", {"-force-gfx-direct"}, false);
    const std::string threaded = CheckedFrame30OnOpenGL(root / "threaded30.png", {}, true);
    EXPECT_FALSE(direct.empty());
    EXPECT_TRUE(direct == threaded) << "the two screenshots differ";
}

// With graphics jobs ("-force-gfx-jobs legacy", mode 3) the forward draw chunks record on job
// workers into job clients whose streams the render thread replays in order: the screenshot of
// frame 30 passes the scene's checker and equals, byte for byte, the render thread's of mode 2.
TEST_F(SampleGame, OnOpenGLCoreGraphicsJobsDrawTheSceneAsTheRenderThreadDoes)
{
    const std::string renderThread = CheckedFrame30OnOpenGL(root / "mt30.png", {"-force-gfx-mt"}, true);
    const std::string jobs = CheckedFrame30OnOpenGL(root / "jobs30.png", {"-force-gfx-jobs", "legacy"}, true);
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(ReadFile(log))), "") << ReadFile(log);
    EXPECT_FALSE(renderThread.empty());
    EXPECT_TRUE(renderThread == jobs) << "the two screenshots differ";
}

// The game's sound through SDL's disk driver: the capture against the mix check_audio.py computes
// from the scene file (its clip built from the formula and read back from the game's level0.res),
// its verdict and the lines it printed.
ScreenshotReport CheckSound(const fs::path& capture, const std::string& game)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_audio.py " MORIX_SAMPLE_GAME_SOURCE_FOLDER
                    "/SampleScene.json " +
                    capture.string() + " " + game + "_Data/level0.res 2>&1");
}

// The chime plays on awake through the mixer group's fader and echo, drawn on OpenGL core and
// headless: each run's capture is the computed mix, from the onset over the clip and its echoes'
// tail, silent before and quiet after.
TEST_F(SampleGame, ItsSoundIsTheClipThroughTheMixerGroupsFaderAndEcho)
{
    const fs::path capture = root / "sound.raw";
    const struct
    {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"drawn", {"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240", "-sample-windowed"}},
        {"headless", kHeadless},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(capture);
        std::vector<std::string> options = WithLog(c.options);
        options.insert(options.end(), {"-quit-after-frames", "60"});
        const GameRun run = PlayOnOpenGL(kGame, options, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}});
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_NE(text.find("SampleGame: 60 frames, checks passed"), std::string::npos) << text;
        const ScreenshotReport report = CheckSound(capture, kGame);
        EXPECT_EQ(report.status, 0) << report.text;
        EXPECT_NE(report.text.find("check_audio: pass"), std::string::npos) << report.text;
        // Cut short within the echoes' tail, the capture fails on its length, not on an index.
        const size_t onset = report.text.find("onset at capture frame ");
        ASSERT_NE(onset, std::string::npos) << report.text;
        const uintmax_t onsetFrame = std::strtoull(report.text.c_str() + onset + std::strlen("onset at capture frame "), nullptr, 10);
        fs::resize_file(capture, (onsetFrame + 30000) * 8);
        const ScreenshotReport cut = CheckSound(capture, kGame);
        EXPECT_NE(cut.status, 0) << cut.text;
        EXPECT_NE(cut.text.find("the capture has " + std::to_string(onsetFrame + 30000) + " frames"), std::string::npos) << cut.text;
        EXPECT_EQ(cut.text.find("Traceback"), std::string::npos) << cut.text;
    }
}

// The check sees the effect: without the echo every tap reads missing; with the fader at 0 dB the
// taps are there but every gain is twice the expected one.
TEST_F(SampleGame, TheSoundCheckTellsAMissingEchoFromAWrongFader)
{
    const fs::path capture = root / "sound.raw";
    const struct
    {
        const char* name;
        const char* option;
        const char* said;
        const char* unsaid;
    } cases[] = {
        {"NoEcho", "--no-echo", "echo tap 1 at +4800 frames: ", "(present)"},
        {"UnitFader", "--unit-fader", "dry 1.000", "(missing)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string game = BuildVariant(c.name, {c.option});
        fs::remove(capture);
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), {"-quit-after-frames", "30"});
        const GameRun run = Play(game, options, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}});
        EXPECT_EQ(run.exitCode, 0) << run.output << ReadFile(log);
        const ScreenshotReport report = CheckSound(capture, game);
        EXPECT_NE(report.status, 0) << report.text;
        EXPECT_NE(report.text.find("check_audio: FAIL: maximum error"), std::string::npos) << report.text;
        EXPECT_NE(report.text.find(c.said), std::string::npos) << report.text;
        EXPECT_EQ(report.text.find(c.unsaid), std::string::npos) << report.text;
    }
}

// With "m_DisableAudio" no sound system starts: the disk driver writes no capture, and frame 30
// is the scene's picture, byte for byte the sounding game's.
TEST_F(SampleGame, WithAudioDisabledItWritesNoSoundAndDrawsTheSamePicture)
{
    const std::string sounding = CheckedFrame30OnOpenGL(root / "sounding30.png", {"-force-gfx-direct"}, false);
    const std::string game = BuildVariant("Silent", {"--disable-audio"});
    const fs::path capture = root / "silent.raw";
    const fs::path shot = root / "silent30.png";
    std::vector<std::string> options = WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320",
                                                "-screen-height", "240"});
    options.insert(options.end(), {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const GameRun run = PlayOnOpenGL(game, options, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_FALSE(fs::exists(capture)) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_FALSE(sounding.empty());
    EXPECT_TRUE(ReadFile(shot) == sounding) << "the silent game's picture differs from the sounding one's";
}

// The game built with the texels of level0's textures in "level0.resS" beside it: the textures
// go up through the streamed upload, which the first scene's load waits for, on the OpenGL device
// driven directly and behind the render thread, and frame 30 is the scene's picture all the same;
// headless behind a render thread the game runs its frames. Nothing is logged but the game's lines.
TEST_F(SampleGame, AGameWithStreamedTexturesDrawsTheScene)
{
    const std::string game = BuildVariant("Streamed", {"--streamed-textures"});
    const fs::path streamed = root / "Streamed_Data/level0.resS";
    ASSERT_TRUE(fs::exists(streamed));
    const uintmax_t level = fs::file_size(root / "Streamed_Data/level0");
    EXPECT_LT(level, fs::file_size(kGameData + "/level0")) << "the texels left the level";
    EXPECT_GT(fs::file_size(streamed), 0u);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (const bool direct : {true, false})
    {
        SCOPED_TRACE(direct ? "direct" : "render thread");
        const fs::path shot = root / (direct ? "streamed-direct30.png" : "streamed-threaded30.png");
        std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        if (direct)
            options.push_back("-force-gfx-direct");
        options.insert(options.end(), {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
        const GameRun run = Play(game, options, {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, !direct) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
        ASSERT_TRUE(fs::exists(shot)) << text;
        const ScreenshotReport report = CheckFrame30Screenshot(shot);
        EXPECT_EQ(report.status, 0) << report.text;
        EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
    }
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-force-gfx-mt", "-quit-after-frames", "600"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"GfxDevice: creating device client; threaded=1\n", "SampleGame: 600 frames, checks passed"})) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// The sample game with its drawn cube's mesh damaged in "sharedassets0.assets": the file is
// little-endian and every field of an object starts at a multiple of 4 in it.
uint32_t LoadLittleWord(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void StoreLittleWord(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

constexpr uint32_t kCubeVertices = 24;
constexpr uint32_t kCubeIndices = 36;

// Where the cube's index bytes start: the byte count 72, then 36 16-bit indices naming each of
// its 24 vertices (the other meshes have 6 indices or none).
std::vector<size_t> CubeIndexBytes(const std::string& bytes)
{
    std::vector<size_t> found;
    for (size_t at = 0; at + 4 + 2 * kCubeIndices <= bytes.size(); at += 4)
    {
        if (LoadLittleWord(bytes, at) != 2 * kCubeIndices)
            continue;
        uint32_t named = 0;
        bool below = true;
        for (uint32_t i = 0; i < kCubeIndices; ++i)
        {
            const uint32_t index = uint8_t(bytes[at + 4 + 2 * i]) | uint32_t(uint8_t(bytes[at + 5 + 2 * i])) << 8;
            below = below && index < kCubeVertices;
            named |= index < kCubeVertices ? 1u << index : 0u;
        }
        if (below && named == (1u << kCubeVertices) - 1)
            found.push_back(at + 4);
    }
    return found;
}

// Where the cube's stored vertex count lies: 24, then a channel table of 8 entries and a block
// of 768 bytes (positions, normals and one texture coordinate: 32 bytes a vertex).
std::vector<size_t> CubeVertexCount(const std::string& bytes)
{
    std::vector<size_t> found;
    for (size_t at = 0; at + 48 <= bytes.size(); at += 4)
    {
        if (LoadLittleWord(bytes, at) == kCubeVertices && LoadLittleWord(bytes, at + 4) == 8 &&
            LoadLittleWord(bytes, at + 40) == 32 * kCubeVertices)
            found.push_back(at);
    }
    return found;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Frame 30 of the scene without its cube, from the checker's own rays: the cube moved far below
// the ground and the light casting no shadow, every probe must read the sky or the lit ground.
// Prints the checker's cube, ground and sky probe counts, the probes outside its tolerance, and
// how many of the counted probes the cube covers in the scene as it is.
const char* const kSceneWithoutTheCube = R"(import json, sys
import numpy as np
sys.path.insert(0, sys.argv[3])
import check_screenshot as c
image = c.read_png(sys.argv[1])
with open(sys.argv[2]) as handle:
    description = json.load(handle)
height, width = image.shape[:2]
drawn = c.Scene(description, 30, width, height)
description["cube"]["position"] = [0.0, -1000.0, 0.0]
description["light"]["shadowType"] = 0
bare = c.Scene(description, 30, width, height)
counts = c.check(image, bare)
ys, xs = np.mgrid[1:height - 1:c.PROBE_STEP, 1:width - 1:c.PROBE_STEP]
drawn_faces, bare_faces, bare_texels = [], [], []
for dy in c.NEIGHBOUR_OFFSETS:
    for dx in c.NEIGHBOUR_OFFSETS:
        face, _ = drawn.trace(xs + 0.5 + dx, ys + 0.5 + dy)
        drawn_faces.append(face)
        face, texel = bare.trace(xs + 0.5 + dx, ys + 0.5 + dy)
        bare_faces.append(face)
        bare_texels.append(texel)
drawn_faces, bare_faces, bare_texels = np.stack(drawn_faces), np.stack(bare_faces), np.stack(bare_texels)
counted = np.all(bare_faces == bare_faces[0], axis=0) & np.all(bare_texels == bare_texels[0], axis=0)
covered = np.all((drawn_faces >= 0) & (drawn_faces < c.GROUND), axis=0)
print(counts.cube, counts.ground, counts.background, len(counts.worst), int(np.sum(counted & covered)))
for worst in counts.worst[:8]:
    print(worst)
)";

// The drawn cube with its 36 stored indices set to 0xFF00 + i, past its 24 vertices: the load
// says once that its indices are dropped, and the cube is drawn nowhere, nor its shadow: frame
// 30 is the scene without the cube.
TEST_F(SampleGame, ACubeWhoseIndicesPassItsVerticesIsNotDrawn)
{
    const std::string game = BuildVariant("PastIndices", {});
    const fs::path assets = root / "PastIndices_Data/sharedassets0.assets";
    std::string bytes = ReadFile(assets);
    const std::vector<size_t> found = CubeIndexBytes(bytes);
    ASSERT_EQ(found.size(), 1u);
    for (uint32_t i = 0; i < kCubeIndices; ++i)
    {
        const uint32_t index = 0xFF00 + i;
        bytes[found[0] + 2 * i] = static_cast<char>(index & 0xFF);
        bytes[found[0] + 2 * i + 1] = static_cast<char>(index >> 8);
    }
    std::ofstream(assets, std::ios::binary | std::ios::trunc) << bytes;

    const fs::path shot = root / "past-indices30.png";
    std::vector<std::string> options =
        WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(),
                   {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(game, options, {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    // The dropped indices are an error, which fails the game's checks: its status 1.
    EXPECT_EQ(run.exitCode, 1) << run.output << text;
    // Once while scene 0 plays; a listed scene that loads the cube again after one without it
    // reads it again.
    EXPECT_EQ(Occurrences(text.substr(0, text.find("SampleGame: loading the scene")), "its indices are dropped"), 1u) << text;
    EXPECT_NE(text.find("Mesh 'Cube' has sub-mesh index ranges or indices outside its 24 vertices; its indices are dropped"),
              std::string::npos)
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;

    const fs::path script = root / "scene_without_the_cube.py";
    std::ofstream(script) << kSceneWithoutTheCube;
    const std::string command = "/usr/bin/python3 " + script.string() + " " + shot.string() +
                                " " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/SampleScene.json " MORIX_SAMPLE_GAME_SOURCE_FOLDER " 2>&1";
    const ScreenshotReport checked = ReportOf(command);
    const std::string& report = checked.text;
    ASSERT_EQ(checked.status, 0) << report;
    int cube = -1;
    int ground = -1;
    int sky = -1;
    int outside = -1;
    int covered = -1;
    ASSERT_EQ(std::sscanf(report.c_str(), "%d %d %d %d %d", &cube, &ground, &sky, &outside, &covered), 5) << report;
    EXPECT_EQ(cube, 0) << report;
    EXPECT_GE(ground, 300) << report;
    EXPECT_GE(sky, 300) << report;
    // Where the cube stands in the scene the sky or the ground shows, as everywhere else.
    EXPECT_GE(covered, 300) << report;
    EXPECT_EQ(outside, 0) << report;
}

// The drawn cube's stored vertex count set to 10,000,000 over its 768 stored bytes: the load
// refuses the vertices with an error (and then the indices, which name vertices it no longer
// has), each said once, and takes no memory sized from the count. The player's peak memory is
// held against the same run of the undamaged copy.
TEST_F(SampleGame, AVertexCountPastItsBytesIsRefused)
{
    const std::string game = BuildVariant("PastBytes", {});
    const std::string intact = BuildVariant("Intact", {});
    const fs::path assets = root / "PastBytes_Data/sharedassets0.assets";
    std::string bytes = ReadFile(assets);
    const std::vector<size_t> found = CubeVertexCount(bytes);
    ASSERT_EQ(found.size(), 1u);
    StoreLittleWord(bytes, found[0], 10000000);
    std::ofstream(assets, std::ios::binary | std::ios::trunc) << bytes;

    long peakKilobytes[2] = {};
    std::string texts[2];
    for (int damaged = 0; damaged < 2; ++damaged)
    {
        SCOPED_TRACE(damaged != 0 ? "damaged" : "intact");
        std::vector<std::string> options =
            WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        options.insert(options.end(), {"-quit-after-frames", "60", "-sample-windowed"});
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
        const fs::path output = root / "output.txt";
        const pid_t child =
            Start(damaged != 0 ? game : intact, options, Settings({{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}}), root, output);
        ASSERT_GT(child, 0);
        int status = 0;
        rusage usage{};
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR)
        {
        }
        texts[damaged] = ReadFile(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(output) << texts[damaged];
        peakKilobytes[damaged] = usage.ru_maxrss;
    }
    const std::string& text = texts[1];
    EXPECT_EQ(Occurrences(texts[0], "Stored vertex data"), 0u) << texts[0];
    EXPECT_EQ(Occurrences(text, "Stored vertex data holds 768 bytes where its 10000000 vertices need 320000000: the vertices are dropped"),
              1u)
        << text;
    EXPECT_EQ(Occurrences(text, "Mesh 'Cube' has sub-mesh index ranges or indices outside its 0 vertices; its indices are dropped"), 1u)
        << text;
    // The count alone would have made a block of 320 MB, and as much again for the device; two
    // runs of the same game differ by up to about 50 MB at their peak (the collector's and the
    // rasteriser's timing), so the margin is 128 MB. Under
    // ThreadSanitizer the peak also counts the sanitizer's shadow and every thread's history,
    // which differ by tens of megabytes between two runs of the same game.
#if defined(MORIX_CRASH_TESTS_UNDER_THREAD_SANITIZER)
    static_cast<void>(peakKilobytes);
#else
    EXPECT_LT(peakKilobytes[1], peakKilobytes[0] + 128 * 1024)
        << "intact " << peakKilobytes[0] << " KB, damaged " << peakKilobytes[1] << " KB";
#endif
}

// A game whose player settings choose the linear colour space starts on OpenGL (the device has
// sRGB reads and switchable sRGB writes) and draws its scene lit in linear values: the checker
// linearises the scene's colours, lights them and expects the result written sRGB-encoded, on the
// device driven directly and behind the render thread.
TEST_F(SampleGame, ALinearColourSpaceGameDrawsItsLightingSRGBEncoded)
{
    const std::string game = BuildVariant("Linear", {"--linear-color-space"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (const bool direct : {true, false})
    {
        SCOPED_TRACE(direct ? "direct" : "render thread");
        const fs::path shot = root / (direct ? "linear-direct30.png" : "linear-threaded30.png");
        std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        if (direct)
            options.push_back("-force-gfx-direct");
        options.insert(options.end(), {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
        const GameRun run = Play(game, options, {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_EQ(text.find("GPU not supported"), std::string::npos) << text;
        EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, !direct) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
        ASSERT_TRUE(fs::exists(shot)) << text;
        const ScreenshotReport report = CheckFrame30Screenshot(shot, true);
        EXPECT_EQ(report.status, 0) << report.text;
        EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
    }
}

// How many of the probes of a frame-30 screenshot (every third pixel whose 3 x 3 neighbourhood
// of rays agrees) fall on the cube, the ground and the sky, and how many of each are the error
// shader's magenta within 2: the regions come from the scene checker's own ray casting.
struct MagentaProbes
{
    int cube = -1;
    int cubeMagenta = -1;
    int ground = -1;
    int groundMagenta = -1;
    int sky = -1;
    int skyMagenta = -1;
};

// Prints the cube, ground and sky probe counts of a frame-30 screenshot and how many of each
// are magenta.
const char* const kMagentaProbes = R"(import json, sys
import numpy as np
sys.path.insert(0, sys.argv[3])
import check_screenshot as c
image = c.read_png(sys.argv[1]).astype(int)
height, width = image.shape[:2]
with open(sys.argv[2]) as handle:
    scene = c.Scene(json.load(handle), 30, width, height)
ys, xs = np.mgrid[1:height - 1:c.PROBE_STEP, 1:width - 1:c.PROBE_STEP]
faces = np.stack([scene.trace(xs + 0.5 + dx, ys + 0.5 + dy)[0] for dy in c.NEIGHBOUR_OFFSETS for dx in c.NEIGHBOUR_OFFSETS])
agree = np.all(faces == faces[0], axis=0)
magenta = np.all(np.abs(image[ys, xs] - c.MAGENTA) <= c.TOLERANCE, axis=-1)
regions = [(faces[0] >= 0) & (faces[0] < c.GROUND), faces[0] == c.GROUND, faces[0] < 0]
print(' '.join('%d %d' % (np.sum(agree & r), np.sum(agree & r & magenta)) for r in regions))
)";

MagentaProbes CountMagentaProbes(const fs::path& shot)
{
    const fs::path script = shot.parent_path() / "magenta_probes.py";
    std::ofstream(script) << kMagentaProbes;
    const ScreenshotReport report =
        ReportOf("/usr/bin/python3 " + script.string() + " " + shot.string() +
                 " " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/SampleScene.json " MORIX_SAMPLE_GAME_SOURCE_FOLDER " 2>&1");
    MagentaProbes probes;
    if (report.status != 0 || std::sscanf(report.text.c_str(), "%d %d %d %d %d %d", &probes.cube, &probes.cubeMagenta, &probes.ground,
                                          &probes.groundMagenta, &probes.sky, &probes.skyMagenta) != 6)
        ADD_FAILURE() << "the probe count said: " << report.text;
    return probes;
}

// The lit shader's program blob damaged (its LZ4 block garbled, or a decompressed length of
// 0x7FFFFFFF): no program of it can be made, so the cube and the ground, which use it, draw in
// the error shader's magenta, on the OpenGL device driven directly and behind the render thread;
// the sky, whose shader is sound, keeps its colours.
TEST_F(SampleGame, OnOpenGLCoreAShaderWhoseProgramsCannotBeMadeDrawsWithTheErrorShader)
{
    for (const std::string damage : {"lz4", "length"})
    {
        const std::string game = BuildVariant("Blob-" + damage, {"--damaged-shader-blob", damage});
        for (const bool direct : {true, false})
        {
            SCOPED_TRACE(damage + (direct ? ", direct" : ", render thread"));
            const fs::path shot = root / ("blob-" + damage + (direct ? "-direct30.png" : "-threaded30.png"));
            std::vector<std::string> options =
                WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
            if (direct)
                options.push_back("-force-gfx-direct");
            options.insert(options.end(),
                           {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
            const GameRun run = PlayOnOpenGL(game, options);
            const std::string text = ReadFile(log);
            // The damaged blob is an error, which fails the game's checks: its status 1.
            EXPECT_EQ(run.exitCode, 1) << run.output << text;
            EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, !direct) << text;
            EXPECT_NE(text.find("Shader 'Sample/LitTextured': the program blob "), std::string::npos) << text;
            ASSERT_TRUE(fs::exists(shot)) << text;
            const MagentaProbes probes = CountMagentaProbes(shot);
            EXPECT_GT(probes.cube, 300);
            EXPECT_EQ(probes.cubeMagenta, probes.cube);
            EXPECT_GT(probes.ground, 300);
            EXPECT_EQ(probes.groundMagenta, probes.ground);
            EXPECT_GT(probes.sky, 300);
            EXPECT_EQ(probes.skyMagenta, 0);
        }
    }
}

// "sharedassets0.assets" (the scene's shaders, meshes and the driver's notes) removed, or cut
// to its first 100 bytes: the file is reported once in the whole run, a missing one by name and
// a cut one by its header error, and each of the three materials whose shader it held says once
// that it draws with the error shader; the frames go on, nothing else is logged but the game's
// own lines.
TEST_F(SampleGame, AMissingOrTruncatedSharedAssetsFileIsReportedOnce)
{
    struct Case
    {
        const char* name;
        bool removed;
    };
    for (const Case& c : {Case{"Removed", true}, Case{"Truncated", false}})
    {
        SCOPED_TRACE(c.name);
        const std::string game = BuildVariant(c.name, {});
        const fs::path shared = root / (std::string(c.name) + "_Data") / "sharedassets0.assets";
        ASSERT_TRUE(fs::exists(shared));
        if (c.removed)
            fs::remove(shared);
        else
            fs::resize_file(shared, 100);
        std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height",
                                                    "240", "-quit-after-frames", "300", "-sample-windowed"});
        const GameRun run = PlayOnOpenGL(game, options);
        const std::string text = ReadFile(log);
        // The errors fail the game's checks: its status 1.
        EXPECT_EQ(run.exitCode, 1) << run.output << text;
        EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: Awake", "SampleGame: OnApplicationQuit after 300 frames"})) << text;
        const std::string fileMessage =
            c.removed ? "The serialized file \"" + shared.string() + "\" is missing: the objects it holds cannot be loaded.\n"
                      : "Invalid serialized file header (file size ";
        std::vector<std::string> expected = {fileMessage};
        for (const char* material : {"Sky", "Checker", "Ground"})
            expected.push_back(std::string("The shader of material '") + material + "' (path ID ");
        const std::vector<std::string> records = RecordsOtherThanTheGames(text);
        EXPECT_EQ(records.size(), expected.size()) << Joined(records);
        for (const std::string& message : expected)
            EXPECT_EQ(Occurrences(Joined(records), message), 1u) << message << "\n" << Joined(records);
        if (!c.removed)
            EXPECT_NE(text.find("100 bytes readable). File: \"" + shared.string() + "\"\n"), std::string::npos) << text;
    }
}

// A quit asked for while the first scene loads ends the main loop before its first frame,
// without the quit sequence ("OnApplicationQuit"); the engine still comes down with the scene.
TEST_F(SampleGame, AQuitInAwakeEndsBeforeTheFirstFrame)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.push_back("-sample-quit-in-awake");
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: Awake", "SampleGame: quitting in Awake", "SampleGame: OnDestroy"})) << text;
    EXPECT_EQ(text.find("OnApplicationQuit"), std::string::npos) << text;
    EXPECT_EQ(text.find("frames, checks"), std::string::npos) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// "OnApplicationQuit" cancels the first quit: the frames go on until the game quits again.
TEST_F(SampleGame, ACancelledQuitLetsTheFramesGoOn)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "400", "-sample-cancel-first-quit"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: 400 frames, checks passed", "SampleGame: quit cancelled after 400 frames",
                                             "SampleGame: 10 frames after the cancelled quit",
                                             "SampleGame: OnApplicationQuit after 410 frames", "SampleGame: OnDestroy"}))
        << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// The game's checks hold for a run of any length: what is timed (a quarter-second wait, an
// Invoke after a tenth of a second) counts as passed when it happened after its delay or was
// not due yet, so a short run of fast frames passes as a long one does; headless and in a
// window (the game's null device).
TEST_F(SampleGame, ItsChecksHoldForARunOfAnyLength)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    struct Case
    {
        bool windowed;
        const char* frames;
    };
    for (const Case& row : {Case{false, "1"}, Case{false, "2"}, Case{false, "5"}, Case{false, "60"}, Case{true, "1"}, Case{true, "5"}})
    {
        SCOPED_TRACE(std::string(row.windowed ? "windowed, " : "headless, ") + row.frames);
        std::vector<std::string> options =
            WithLog(row.windowed ? std::vector<std::string>{"-force-gfx-direct", "-screen-width", "320", "-screen-height", "240", "-sample-windowed"}
                                 : kHeadless);
        options.insert(options.end(), {"-quit-after-frames", row.frames});
        const GameRun run = Play(kGame, options, row.windowed ? Environment{{"ASAN_OPTIONS", noLeakCheck}} : Environment{});
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_NE(text.find(std::string("SampleGame: ") + row.frames + " frames, checks passed"), std::string::npos) << text;
    }
}

// A relative screenshot path, like a relative log file, is taken from the folder the player was
// started in, not from the data folder the engine works in; its missing folders are made; the
// game names the file it asked for.
TEST_F(SampleGame, ARelativeScreenshotPathIsTakenFromTheStartFolder)
{
    ASSERT_FALSE(fs::exists(root / "shots"));
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(kGame,
                             {"-force-gfx-direct", "-screen-width", "320", "-screen-height", "240", "-sample-windowed", "-logfile",
                              "relative.log", "-quit-after-frames", "60", "-screenshot", "shots/relative.png", "-screenshot-frame", "30"},
                             {{"ASAN_OPTIONS", noLeakCheck}});
    const std::string text = ReadFile(root / "relative.log");
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: screenshot requested at frame 30: " + (root / "shots/relative.png").string() + "\n",
                                             "SampleGame: 60 frames, checks passed"}))
        << run.output << text;
    EXPECT_EQ(ReadFile(root / "shots/relative.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_FALSE(fs::exists(fs::path(kGameData) / "shots"));
}

// A screenshot the engine cannot store (its folder cannot be made) fails the game's checks,
// whether it is of an earlier frame or of the last one (whose outcome the game says a frame
// later, once the file is due): the check names the file as not written, the engine's error
// gives the system's reason, and the player ends with the game's status 1.
TEST_F(SampleGame, AScreenshotThatCannotBeStoredFailsTheChecks)
{
    const std::string nowhere = "/proc/morix-no-such-folder";
    ASSERT_NE(::mkdir(nowhere.c_str(), 0755), 0);
    const std::string reason = std::strerror(errno);
    const fs::path shot = nowhere + "/shot.png";
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    for (const std::vector<std::string>& frame : {std::vector<std::string>{}, std::vector<std::string>{"-screenshot-frame", "30"}})
    {
        SCOPED_TRACE(frame.empty() ? "the last frame" : "frame 30");
        std::vector<std::string> options = WithLog({"-force-gfx-direct", "-screen-width", "320", "-screen-height", "240", "-sample-windowed",
                                                    "-quit-after-frames", "60", "-screenshot", shot.string()});
        options.insert(options.end(), frame.begin(), frame.end());
        const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}});
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 1) << run.output << text;
        // The screenshot's thread hands its error to the game's log handler before it writes the
        // line, so the game's verdict can reach the file first: the verdict names the error it heard.
        const std::string error =
            "Failed to store screen shot (" + shot.string() + "): the folder " + nowhere + " cannot be made: " + reason;
        EXPECT_NE(text.find(error), std::string::npos) << text;
        // The first scene's screenshot, or at frame 30 the first listed scene's after it.
        const size_t verdict = text.find("SampleGame: check failed: ");
        ASSERT_NE(verdict, std::string::npos) << text;
        const std::string line = text.substr(verdict, text.find(" (frame ", verdict) - verdict);
        EXPECT_TRUE(line == "SampleGame: check failed: the screenshot " + shot.string() + " was not written" ||
                    line.find("'s screenshot " + nowhere + "/shot-") != std::string::npos)
            << line;
        EXPECT_NE(line.find(" was not written"), std::string::npos) << line;
        EXPECT_NE(text.find("records: Error: " + error, verdict), std::string::npos) << text;
        EXPECT_EQ(text.find("checks passed"), std::string::npos) << text;
    }
}

// A folder the player cannot make is reported with the system's reason.
TEST_F(SampleGame, AFolderItCannotMakeIsReportedWithTheReason)
{
    const std::string nowhere = "/proc/morix-no-such-folder";
    ASSERT_NE(::mkdir(nowhere.c_str(), 0755), 0);
    const std::string reason = std::strerror(errno);
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "1"});
    const GameRun run = Play(kGame, options, {{"XDG_CONFIG_HOME", nowhere}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("CreateDirectory '" + nowhere + "' failed: " + reason + " (current dir: "), std::string::npos) << text;
}

// A screenshot frame past the run's last frame is an error, and the game's checks fail on it,
// the failure naming the error record it saw with the record's type; a frame inside the run
// asks at that frame. Either way the game quits as usual; batch mode renders nothing, so no
// file is written.
TEST_F(SampleGame, AScreenshotFramePastTheLastFailsTheChecks)
{
    const fs::path shot = root / "past.png";
    struct Case
    {
        const char* frame;
        const char* line;
        bool passes;
    };
    for (const Case& row : {Case{"5000", "SampleGame: the screenshot frame 5000 is past the last frame", false},
                            Case{"5", "SampleGame: screenshot requested at frame 5", true}})
    {
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), {"-quit-after-frames", "400", "-screenshot", shot.string(), "-screenshot-frame", row.frame});
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, row.passes ? 0 : 1) << run.output << text;
        EXPECT_NE(text.find(row.line), std::string::npos) << row.frame << text;
        EXPECT_EQ(text.find("check failed: the screenshot frame is within the run") == std::string::npos, row.passes) << row.frame << text;
        EXPECT_EQ(text.find("SampleGame: 400 frames, checks passed") != std::string::npos, row.passes) << row.frame << text;
        if (!row.passes)
            EXPECT_NE(text.find("\", records: Error: SampleGame: the screenshot frame 5000 is past the last frame 400)\n"), std::string::npos)
                << text;
    }
}

// Application.ForceCrash(0) from a script: the engine's crash handler reports the fault with the
// native stack and the process ends by SIGABRT; the runtime leaves no crash files of its own.
TEST_F(SampleGame, AForcedCrashEndsThroughTheCrashHandler)
{
    // The crash ends the process with the runtime's blocks still held.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    std::vector<std::string> options = WithLog(kHeadless);
    options.push_back("-sample-force-crash");
    const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.signal, SIGABRT) << run.exitCode << "\n" << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: Awake", "Forcing a crash -- Intentionally Dereferencing NULL pointer\n",
                                             "Receiving unhandled NULL exception\n", "#0  0x"}))
        << text;
    EXPECT_EQ(text.find("OnApplicationQuit"), std::string::npos) << text;
    EXPECT_FALSE(HasCrashFiles(root));
    EXPECT_FALSE(HasCrashFiles(kGameData));
}

// An abort on the render thread or on a job worker, with the scripting runtime up (the player's
// test-only request, MORIX_TEST_ABORT_THREAD): one report names the signal and the thread, with
// the aborting function in its trace, and the process ends by SIGABRT within 5 seconds of the
// request (a run past them fails with the player's stacks); the runtime writes no crash files.
TEST_F(SampleGame, AnAbortOnTheRenderThreadOrAJobWorkerEndsWithOneReportWithinSeconds)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    struct Case
    {
        const char* thread;
        const char* asked;
        const char* threadName; // as the system keeps it, 15 characters at most
        const char* frame; // an optimising compiler may name a part of it "[clone .cold]"
    };
    for (const Case& c : {Case{"render", "Aborting on the render thread, as MORIX_TEST_ABORT_THREAD asks\n", "MorixGfxDeviceW",
                               " in morix::(anonymous namespace)::AbortOnTheRenderThread(int)"},
                          Case{"job-worker", "Aborting on a job worker, as MORIX_TEST_ABORT_THREAD asks\n", "Worker Thread",
                               " in morix::(anonymous namespace)::AbortOnAJobWorker(void*)"}})
    {
        const fs::path output = root / "output.txt";
        // Headless with a render thread (mode 2), which replays the device calls.
        std::vector<std::string> options = WithLog(kHeadless);
        options.push_back("-force-gfx-mt");
        const pid_t child = Start(kGame, options, Settings({{"MORIX_TEST_ABORT_THREAD", c.thread}, {"ASAN_OPTIONS", noLeakCheck}}), root, output);
        ASSERT_GT(child, 0);
        const bool asked = WaitForText(log, c.asked);
        const GameRun run = Wait(child, output, asked ? std::chrono::seconds(5) : test::kChildTimeLimit);
        const std::string text = ReadFile(log);
        ASSERT_TRUE(asked) << c.thread << "\n" << run.output << text;
        EXPECT_EQ(run.signal, SIGABRT) << c.thread << " " << run.exitCode << "\n" << run.output << text;
        EXPECT_TRUE(test::HasLinesInOrder(text, {c.asked, std::string("Fatal signal 6 (SIGABRT) on thread \"") + c.threadName + "\" (",
                                                 "Receiving unhandled NULL exception\n#0  0x", c.frame}))
            << c.thread << "\n"
            << text;
        size_t reports = 0;
        for (size_t at = text.find("Receiving unhandled NULL exception"); at != std::string::npos;
             at = text.find("Receiving unhandled NULL exception", at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << text;
        EXPECT_EQ(text.find("did not end"), std::string::npos) << text;
        EXPECT_FALSE(HasCrashFiles(root));
        EXPECT_FALSE(HasCrashFiles(kGameData));
    }
}

// Without "-logfile" the log is "Player.log" in the product's preferences folder.
TEST_F(SampleGame, WithoutALogFileItLogsToThePreferencesFolder)
{
    const GameRun run = Play(kGame, kHeadless);
    const fs::path playerLog = PreferencesFolder() / "Player.log";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Logging to " + playerLog.string()), std::string::npos) << run.output;
    const std::string text = ReadFile(playerLog);
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit"})) << text;
}

// A second instance with "-single-instance" leaves everything of the first as it was.
TEST_F(SampleGame, ASingleInstanceRefusesToRunBesideAnother)
{
    fs::create_directories(PreferencesFolder());
    const fs::path playerLog = PreferencesFolder() / "Player.log";
    const fs::path preferences = PreferencesFolder() / "prefs";
    std::ofstream(playerLog) << "the first instance's log\n";
    std::ofstream(preferences) << "<morix_prefs version_major=\"1\" version_minor=\"1\">\n</morix_prefs>\n";
    const int lock = open((PreferencesFolder() / "Lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const std::string logBefore = ReadFile(playerLog);
    const std::string preferencesBefore = ReadFile(preferences);
    const GameRun run = Play(kGame, {"-nographics", "-single-instance"});
    close(lock);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Player is already running"), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(playerLog), logBefore);
    EXPECT_EQ(ReadFile(preferences), preferencesBefore);
}

// "-screen-fullscreen 0" over preferences an earlier run stored keeps every earlier key.
TEST_F(SampleGame, AFullScreenOptionKeepsTheEarlierPreferences)
{
    fs::create_directories(PreferencesFolder());
    const fs::path preferences = PreferencesFolder() / "prefs";
    std::ofstream(preferences) << "<morix_prefs version_major=\"1\" version_minor=\"1\">\n"
                                  "\t<pref name=\"HighScore\" type=\"int\">4711</pref>\n"
                                  "\t<pref name=\"Screenmanager Is Fullscreen mode\" type=\"int\">1</pref>\n"
                                  "</morix_prefs>\n";
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-screen-fullscreen", "0"});
    const GameRun run = Play(kGame, options);
    EXPECT_EQ(run.exitCode, 0) << run.output << ReadFile(log);
    const std::string text = ReadFile(preferences);
    EXPECT_NE(text.find("<pref name=\"HighScore\" type=\"int\">4711</pref>"), std::string::npos) << text;
    EXPECT_NE(text.find("<pref name=\"Screenmanager Is Fullscreen mode\" type=\"int\">0</pref>"), std::string::npos) << text;
}

// Start-ups that fail name their step, then "Failed to initialize player", status 1.
TEST_F(SampleGame, EngineInitialisationFailuresNameTheirStep)
{
    // Player data in an archive that holds no global managers.
    const fs::path archived = root / "Archived_Data";
    fs::create_directories(archived);
    for (const char* entry : {"boot.config", "Managed", "Mono", "MonoBleedingEdge"})
        fs::create_symlink(fs::path(kGameData) / entry, archived / entry);
    {
        ArchiveWriter writer;
        const char notes[] = "not the managers";
        ASSERT_TRUE(writer.Open((archived / "data.morix3d").c_str(), false));
        ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionNone, 0, 128 * 1024));
        ASSERT_TRUE(writer.AddNodeData("notes.txt", kArchiveNodeNone, notes, sizeof(notes)));
        ASSERT_TRUE(writer.Finish(nullptr));
    }
    fs::create_hard_link(MORIX_PLAYER_EXECUTABLE, root / "Archived");
    GameRun run = Play((root / "Archived").string(), kHeadless);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(test::HasLinesInOrder(run.output, {"Loading player data from " + (archived / "data.morix3d").string() + "\n",
                                                   "No GlobalGameManagers file was found at " + archived.string() + ", quitting player!\n",
                                                   "Failed to initialize player\n"}))
        << run.output;

    // Damaged managers.
    const std::string damaged = BuildVariant("Damaged", {});
    const fs::path managers = root / "Damaged_Data/globalgamemanagers";
    const std::string bytes = ReadFile(managers);
    std::ofstream(managers, std::ios::binary | std::ios::trunc) << bytes.substr(0, 200);
    run = Play(damaged, kHeadless);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(test::HasLinesInOrder(run.output, {"PlayerInitEngineNoGraphics settings: ", "Failed to initialize player"})) << run.output;

    // "-nographics" alone asks for the forwarding client, which starts in front of the null device.
    run = Play(kGame, WithLog({"-nographics", "-quit-after-frames", "1"}));
    EXPECT_EQ(run.exitCode, 0) << run.output << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("Failed to initialize player"), std::string::npos) << ReadFile(log);
}

// Windowed, the renderer is chosen from the build's list or the forced one, before the device.
TEST_F(SampleGame, RenderersItCannotRun)
{
    const std::string unknown = BuildVariant("Unknown", {"--graphics-apis", "11"});
    GameRun run = Play(unknown, WithLog({"-force-gfx-direct"}));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(test::HasLinesInOrder(ReadFile(log), {"Unknown renderer 11", "No supported renderers found, exiting"})) << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("ScreenSelector"), std::string::npos) << "the dialog is off";

    // With the dialog on, the player looks for its library before it picks a renderer.
    const std::string selecting = BuildVariant("Selecting", {"--graphics-apis", "11", "--screen-selector"});
    run = Play(selecting, WithLog({"-force-gfx-direct"}));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(test::HasLinesInOrder(ReadFile(log), {"Error loading ", "Selecting_Data/Plugins/x86_64/ScreenSelector.so", "Unknown renderer 11"}))
        << ReadFile(log);

    run = Play(kGame, WithLog({"-force-gfx-direct", "-force-vulkan"}), {{"VK_ICD_FILENAMES", (root / "nowhere.json").string()}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(test::HasLinesInOrder(ReadFile(log), {"Vulkan detection: 0", "Forced renderer 21 is not supported, exiting"}))
        << ReadFile(log);

    // On lavapipe the Vulkan back end's probe makes its instance and answers 2; but SDL's
    // offscreen driver gives no window Vulkan can present to, and the player says what works
    // instead, also on the standard error, and ends rather than drawing nowhere.
    const fs::path errors = root / "errors.txt";
    const pid_t child = Start(kGame, WithLog({"-force-gfx-direct", "-force-vulkan", "-quit-after-frames", "1", "-sample-windowed"}),
                              Settings({{"VK_ICD_FILENAMES", kLavapipeIcd}}), root, errors);
    ASSERT_GT(child, 0);
    run = Wait(child, errors);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string reason =
        "Vulkan needs a window of an X server or a Wayland compositor, and SDL's video driver \"offscreen\" has none: "
        "run the player on a display (DISPLAY set, or under xvfb-run with SDL_VIDEODRIVER=x11) or draw through OpenGL "
        "(without -force-vulkan)\n";
    EXPECT_TRUE(test::HasLinesInOrder(ReadFile(log),
                                      {"[Vulkan init] extensions: count=", "[Vulkan init] extensions: name=VK_KHR_surface, enabled=1",
                                       "Vulkan detection: 2", reason, "Forced renderer 21 is not supported, exiting"}))
        << ReadFile(log);
    EXPECT_TRUE(test::HasLinesInOrder(
        run.output, {reason, "Forced renderer 21 is not supported, exiting\n(the start-up so far is in the log " + log.string() + ")\n"}))
        << run.output;
    for (const char* unseen : {"Unsupported windowing backend", "Missing Vulkan framebuffer attachment", "SampleGame: Awake"})
        EXPECT_EQ(ReadFile(log).find(unseen), std::string::npos) << unseen << "\n" << ReadFile(log);
}

// On Vulkan (lavapipe, under the validation layer) in a window of an X server of its own: the
// device layer makes the Vulkan device behind the recording client, whose render thread clears
// and presents 600 frames; the device goes at quit. SDL's X libraries keep blocks to the end:
// no leak check.
TEST_F(SampleGame, VulkanFramesRunOnTheRenderThreadUnderValidation)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play("/usr/bin/xvfb-run",
                             {"-a", "-s", "-screen 0 1280x1024x24", kGame, "-force-vulkan", "-force-gfx-mt", "-screen-width", "320",
                              "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames", "600", "-sample-windowed"},
                             {{"SDL_VIDEODRIVER", "x11"},
                              {"ASAN_OPTIONS", noLeakCheck},
                              {"VK_ICD_FILENAMES", kLavapipeIcd},
                              {"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"},
                              {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Forcing GfxDevice: Vulkan", "GfxDevice: creating device client; threaded=1",
                                             "InitializeOrResetSwapChain 320x240 samples=1", "SampleGame: Awake",
                                             "SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit after 600 frames",
                                             "SampleGame: OnDestroy"}))
        << text;
    EXPECT_EQ(run.output.find("Validation Error"), std::string::npos) << run.output;
    EXPECT_EQ(text.find("Vulkan error"), std::string::npos) << text;
}

// The picture through the Vulkan device: the same run as under an X server on OpenGL, on
// lavapipe behind the recording client's render thread with the validation layer on; the
// screenshot of frame 30 passes the scene's checker, and the log shows the Vulkan device drew it
// (a device that could not be made would fall back to OpenGL and pass on the wrong renderer).
TEST_F(SampleGame, UnderAnXServerOnVulkanTheScreenshotOfFrame30MatchesTheScene)
{
    const fs::path shot = root / "vulkan-frame30.png";
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play("/usr/bin/xvfb-run",
                             {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-vulkan", "-force-gfx-without-build", "-screen-width", "320",
                              "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames", "90", "-sample-windowed", "-screenshot",
                              shot.string(), "-screenshot-frame", "30"},
                             {{"SDL_VIDEODRIVER", "x11"},
                              {"ASAN_OPTIONS", noLeakCheck},
                              {"VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
                              {"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"},
                              {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Vulkan detection: 2", "Forcing GfxDevice: Vulkan", "Vulkan renderer=[",
                                             "InitializeOrResetSwapChain 320x240 samples=1", "SampleGame: screenshot requested at frame 30",
                                             "SampleGame: OnApplicationQuit after 90 frames"}))
        << text;
    EXPECT_EQ(run.output.find("Validation Error"), std::string::npos) << run.output;
    EXPECT_EQ(text.find("Vulkan error"), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
}

// A termination request while frames run goes through the quit sequence.
TEST_F(SampleGame, ATerminationRequestQuitsThroughTheScripts)
{
    const fs::path output = root / "endless.txt";
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "0"});
    const pid_t child = Start(kGame, options, Settings(), root, output);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForText(log, "SampleGame: Awake")) << ReadFile(output) << ReadFile(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, SIGTERM);
    const GameRun run = Wait(child, output);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: OnApplicationQuit", "SampleGame: OnDestroy"})) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// With -sample-frame-log the game logs its frame count every so many seconds of real time, which
// is how a watcher of a long run (scripts/soak) sees frames still being made (a value that is not
// a positive number is refused, with the other options' values below).
TEST_F(SampleGame, AFrameLogNamesEverLaterFramesWhileTheRunGoesOn)
{
    const fs::path output = root / "endless.txt";
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "0", "-sample-frame-log", "0.25"});
    const pid_t child = Start(kGame, options, Settings(), root, output);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForText(log, " at 1 s\n")) << ReadFile(output) << ReadFile(log);
    // A loaded machine may stall a frame past a log line's turn: wait for the lines themselves.
    for (int i = 0; i < 600 && Occurrences(ReadFile(log), "SampleGame: frame ") < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child, SIGTERM);
    const GameRun run = Wait(child, output);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    std::vector<std::pair<long, long>> logged;
    for (size_t at = text.find("SampleGame: frame "); at != std::string::npos; at = text.find("SampleGame: frame ", at + 1))
    {
        long frame = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "SampleGame: frame %ld at %ld s", &frame, &seconds), 2) << text.substr(at, 60);
        logged.emplace_back(frame, seconds);
    }
    // Four lines a second: those of seconds 0 and 1 at least.
    ASSERT_GE(logged.size(), 4u) << text;
    for (size_t i = 1; i < logged.size(); ++i)
    {
        EXPECT_GT(logged[i].first, logged[i - 1].first) << text;
        EXPECT_GE(logged[i].second, logged[i - 1].second) << text;
    }
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// The process whose parent is the given one and whose program is the game (the player under
// xvfb-run), or -1.
pid_t GameUnder(pid_t parent)
{
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the fields after it do not.
        const std::string stat = ReadFile(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        const size_t open = stat.find('(');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        pid_t ppid = -1;
        fields >> state >> ppid;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == "SampleGame")
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

// On Vulkan a termination request while frames run also quits through the scripts, and the
// teardown ends the render thread and destroys the device it drove: the validation layer
// reports nothing to the end of the process.
TEST_F(SampleGame, OnVulkanATerminationRequestQuitsThroughTheScriptsAndDestroysTheDevice)
{
    const fs::path output = root / "endless.txt";
    fs::remove(validationLog);
    const pid_t server = Start("/usr/bin/xvfb-run",
                               {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-vulkan", "-screen-width", "320", "-screen-height", "240",
                                "-logfile", log.string(), "-quit-after-frames", "3000", "-sample-windowed"},
                               Settings(VulkanSettings()), root, output);
    ASSERT_GT(server, 0);
    const bool awake = WaitForText(log, "SampleGame: Awake");
    pid_t game = -1;
    for (int i = 0; i < 100 && game < 0; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        game = GameUnder(server);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (game > 0)
        kill(game, SIGTERM);
    const GameRun run = Wait(server, output);
    const std::string text = ReadFile(log);
    ASSERT_TRUE(awake) << run.output << text;
    ASSERT_GT(game, 0) << "no game under xvfb-run";
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Forcing GfxDevice: Vulkan", "GfxDevice: creating device client; threaded=1",
                                             "SampleGame: OnApplicationQuit", "SampleGame: OnDestroy"}))
        << text;
    // The frames are bounded only so that a request that went astray cannot keep the test waiting.
    EXPECT_EQ(text.find("SampleGame: OnApplicationQuit after 3000 frames"), std::string::npos) << "the request did not end the run";
    const ScreenshotReport vulkan = CheckVulkanLog(log, validationLog);
    EXPECT_EQ(vulkan.status, 0) << vulkan.text << text;
}

// In a window on an X server of its own, with the splash screen; the window manager's close
// request quits through the scripts.
TEST_F(SampleGame, TheWindowsCloseRequestQuits)
{
    // SDL closes the X libraries it opened before the process ends, so the blocks they keep to
    // the end cannot be told from leaks of the engine: this run checks no leaks.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run =
        Play("/usr/bin/xvfb-run",
             {"-a", "-s", "-screen 0 1280x1024x24", "/usr/bin/python3", MORIX_PLAYER_CLOSE_WINDOW_SCRIPT, kGame, "-force-gfx-direct",
              "-screen-width", "800", "-screen-height", "600", "-logfile", log.string(), "-quit-after-frames", "0"},
             {{"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", noLeakCheck}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Desktop is 1280 x 1024 @ ", " Hz", "SampleGame: Awake", kInitialPauseAndFocus[0],
                                             kInitialPauseAndFocus[1], "SampleGame: OnApplicationQuit", "SampleGame: OnDestroy"}))
        << text;
}

// A first scene whose file does not open is logged as an error naming the file; the player
// runs on with an empty scene (no script of the game quits it: a termination request does).
TEST_F(SampleGame, AFirstSceneThatDoesNotOpenIsReported)
{
    const std::string tooNew = "because its serialized file version is higher than what this version of Morix supports.";
    struct Case
    {
        const char* name;
        // Rewrites the scene file's bytes; false removes the file.
        bool (*damage)(std::string& bytes);
        std::string message;
    };
    const Case cases[] = {
        // The first four header words inverted: the format version reads as 0xFFFFFFEE.
        {"Inverted",
         [](std::string& bytes) {
             for (size_t i = 0; i < 16 && i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(~bytes[i]);
             return true;
         },
         tooNew},
        {"Format238",
         [](std::string& bytes) {
             bytes[11] = static_cast<char>(238);
             return true;
         },
         tooNew},
        {"Truncated",
         [](std::string& bytes) {
             bytes.resize(10);
             return true;
         },
         "Unknown error occurred while loading '"},
        {"Removed", [](std::string&) { return false; }, "because the file is missing or cannot be read."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string game = BuildVariant(c.name, {});
        const fs::path scene = root / (std::string(c.name) + "_Data") / "level0";
        std::string bytes = ReadFile(scene);
        ASSERT_GT(bytes.size(), 16u);
        ASSERT_EQ(bytes.substr(8, 4), std::string("\0\0\0\x11", 4)) << "format version 17";
        if (c.damage(bytes))
            std::ofstream(scene, std::ios::binary | std::ios::trunc) << bytes;
        else
            fs::remove(scene);

        const fs::path output = root / (std::string(c.name) + ".txt");
        const fs::path sceneLog = root / (std::string(c.name) + ".log");
        std::vector<std::string> options = kHeadless;
        options.insert(options.end(), {"-logfile", sceneLog.string()});
        const pid_t child = Start(game, options, Settings(), root, output);
        ASSERT_GT(child, 0);
        const bool logged = WaitForText(sceneLog, c.message);
        kill(child, SIGTERM);
        const GameRun run = Wait(child, output);
        const std::string text = ReadFile(sceneLog);
        EXPECT_TRUE(logged) << run.output << text;
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        // A record of its own, naming the scene file, and the log line names the source file.
        bool named = false;
        for (const std::string& record : RecordsOtherThanTheGames(text))
            named = named || (record.find(c.message) != std::string::npos && record.find("level0'") != std::string::npos);
        EXPECT_TRUE(named) << text;
        EXPECT_TRUE(test::HasLinesInOrder(text, {c.message, "\n(Filename: Runtime/Assets/SceneLoadOperation.cpp Line: "})) << text;
        EXPECT_EQ(text.find("SampleGame: Awake"), std::string::npos) << text;
    }
}

// The quality level a script chose is stored as a preference and is the current level at the
// next start, without "-screen-quality".
TEST_F(SampleGame, TheStoredQualityLevelIsTheLevelOfTheNextStart)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-quality-level", "1"});
    GameRun run = Play(kGame, options);
    std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    ASSERT_TRUE(test::HasLinesInOrder(text, {"SampleGame: quality level ", "SampleGame: quality level set to 1\n"})) << text;
    ASSERT_EQ(text.find("SampleGame: quality level 1\n"), std::string::npos) << "the game's own level is another: " << text;
    const std::string preferences = ReadFile(PreferencesFolder() / "prefs");
    EXPECT_NE(preferences.find("<pref name=\"MorixGraphicsQuality\" type=\"int\">1</pref>"), std::string::npos) << preferences;

    options = WithLog(kHeadless);
    options.push_back("-sample-quit-in-awake");
    run = Play(kGame, options);
    text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("SampleGame: quality level 1\n"), std::string::npos) << text;
}
// "-screen-quality" chooses a level of the project by its name (the game's own "Medium", in any
// case) or its number; a value that names none changes nothing and says so with the level in
// force; a level the preferences keep in place of the project's default is said at every start,
// with the file it comes from.
TEST_F(SampleGame, TheQualityOptionTakesTheProjectsLevelsAndTheLogSaysWhereALevelCameFrom)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const std::string preferences = (PreferencesFolder() / "prefs").string();
    const std::string kept =
        "is the one the preferences keep (\"MorixGraphicsQuality\" in " + preferences + "), not the project's default 5 \"Ultra\"";
    struct Case
    {
        std::vector<std::string> quality;
        std::vector<std::string> lines;
        std::string unsaid;
    };
    const Case cases[] = {
        {{"-screen-quality", "Nope"},
         {"-screen-quality Nope names no quality level of the project (0 \"Very Low\", 1 \"Low\", 2 \"Medium\", 3 \"High\", 4 \"Very "
          "High\", 5 \"Ultra\", 6 \"Cascades\"): quality level 5 \"Ultra\" stays in force",
          "SampleGame: quality level 5\n"},
         "preferences keep"},
        {{"-screen-quality", "mEdIuM"},
         {"Quality level 2 \"Medium\" from -screen-quality mEdIuM\n", "SampleGame: quality level 2\n"},
         "preferences keep"},
        {{}, {"Quality level 2 \"Medium\" " + kept, "SampleGame: quality level 2\n"}, "from -screen-quality"},
        {{"-screen-quality", "5"},
         {"Quality level 5 \"Ultra\" from -screen-quality 5\n", "SampleGame: quality level 5\n"},
         "preferences keep"},
        {{}, {"SampleGame: quality level 5\n"}, "Quality level"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quality.empty() ? "no option" : c.quality.back());
        std::vector<std::string> options =
            WithLog({"-force-gfx-direct", "-screen-width", "320", "-screen-height", "240", "-sample-windowed", "-quit-after-frames", "2"});
        options.insert(options.end(), c.quality.begin(), c.quality.end());
        const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}});
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_TRUE(test::HasLinesInOrder(text, c.lines)) << text;
        EXPECT_EQ(text.find(c.unsaid), std::string::npos) << text;
        EXPECT_NE(text.find("SampleGame: 2 frames, checks passed"), std::string::npos) << text;
    }
}

// The scenes the scene file lists, which the game plays after its first.
std::vector<ListedScene> ListedScenes()
{
    SceneConstants scene;
    std::string error;
    EXPECT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    EXPECT_FALSE(scene.scenes.empty());
    return scene.scenes;
}

// A listed scene's screenshot as the game's log names it: "SampleGame: scene <name>: frame <k>
// of the scene (frame <n>): screenshot requested: <path>".
struct ListedShot
{
    std::string scene;
    std::string frame;
    std::string path;
};

std::vector<ListedShot> ListedShotsOf(const std::string& log)
{
    std::vector<ListedShot> shots;
    const std::string begin = "SampleGame: scene ";
    const std::string requested = ": screenshot requested: ";
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t name = line.find(begin);
        const size_t frame = line.find(": frame ", name);
        const size_t path = line.find(requested, frame);
        if (name == std::string::npos || frame == std::string::npos || path == std::string::npos)
            continue;
        const size_t frameEnd = line.find(' ', frame + 8);
        shots.push_back({line.substr(name + begin.size(), frame - name - begin.size()), line.substr(frame + 8, frameEnd - frame - 8),
                         line.substr(path + requested.size())});
    }
    return shots;
}

// A listed scene's screenshot beside the first scene's one: <stem>-<name>.png.
std::string ListedShotPath(const fs::path& first, const std::string& scene)
{
    return (first.parent_path() / (first.stem().string() + "-" + scene + ".png")).string();
}

// Frame 30 of the first scene and every listed scene's screenshot the log names, checked by the
// game's checker in one run: each scene's screenshot at its last frame, in the file's order, after
// the one of its earlier frame when it takes two (the occlusion scene, before its door closes).
// The checker's option naming the Box2D peer's poses of a scene with 2D bodies, written beside
// its screenshot ("" for a scene without them); the peer's failure fails the test.
std::string Bodies2DPosesOption(const ListedScene& scene, const std::string& shot)
{
    if (!scene.hasBodies2D)
        return std::string();
    const std::string poses = fs::path(shot).replace_extension(".box2d.json").string();
    const ScreenshotReport peer =
        ReportOf(std::string(MORIX_BOX2D_SCENE_PEER) + " " MORIX_SAMPLE_SCENE_FILE " " + scene.name + " " + poses + " 2>&1");
    EXPECT_EQ(peer.status, 0) << peer.text;
    return " --bodies2d " + scene.name + "=" + poses;
}

// check_animation.py over the log for a listed scene with legacy animation: its report, the
// marker's poses written to the given file.
ScreenshotReport CheckAnimationLog(const std::string& sceneFile, const std::string& scene, const fs::path& log, const std::string& poses)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_animation.py " + sceneFile + " " + scene + " " +
                    log.string() + " --poses " + poses + " 2>&1");
}

// The checker's option naming the marker's poses of a scene with legacy animation, which
// check_animation.py writes beside its screenshot once the scene's lines in the log (its text,
// kept beside the screenshot for the checker) agree with its clips ("" for a scene without it);
// a disagreement fails the test.
std::string AnimationPosesOption(const ListedScene& scene, const std::string& shot, const std::string& logText)
{
    if (!scene.hasLegacyAnimation)
        return std::string();
    const std::string poses = fs::path(shot).replace_extension(".animation.json").string();
    const fs::path log = fs::path(shot).replace_extension(".log");
    std::ofstream(log, std::ios::binary) << logText;
    const ScreenshotReport agreed = CheckAnimationLog(MORIX_SAMPLE_SCENE_FILE, scene.name, log, poses);
    EXPECT_EQ(agreed.status, 0) << agreed.text;
    EXPECT_NE(agreed.text.find("check_animation: " + scene.name + ": the log agrees with the clips' curves"), std::string::npos)
        << agreed.text;
    return " --animation " + scene.name + "=" + poses;
}

// Writes the scene file with one rule of the scene's Animator changed: "lean" the parameter at
// 0.75, "exit" the transition's exit time at 0.5, "swap" the two bones' key tables of every clip.
// <in> <out> <scene> <kind>
const char* const kAnimatorVariant = R"(import json, sys
with open(sys.argv[1]) as handle:
    description = json.load(handle)
animator = next(scene for scene in description["scenes"] if scene["name"] == sys.argv[3])["animator"]
kind = sys.argv[4]
if kind == "lean":
    animator["parameter"]["value"] = 0.75
elif kind == "exit":
    animator["controller"]["transition"]["exitTime"] = 0.5
else:
    for clip in animator["clips"]:
        clip["bones"].reverse()
with open(sys.argv[2], "w") as handle:
    json.dump(description, handle)
)";

ScreenshotReport CheckPoseLog(const std::string& sceneFile, const std::string& scene, const fs::path& log)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_pose.py " + sceneFile + " " + scene + " " + log.string() +
                    " 2>&1");
}

// A listed scene with an Animator: check_pose.py finds the bones' rotations the driver logged
// (the log kept beside the screenshot) to be the controller's pose, and both checkers refuse the
// log and the screenshot against scene files with the blend's parameter, the transition's exit
// time or the bones' clips changed.
void ExpectAnimatorChecks(const ListedScene& scene, const std::string& shot, const std::string& frame, const std::string& logText)
{
    if (!scene.hasAnimator)
        return;
    const fs::path log = fs::path(shot).replace_extension(".log");
    std::ofstream(log, std::ios::binary) << logText;
    const ScreenshotReport agreed = CheckPoseLog(MORIX_SAMPLE_SCENE_FILE, scene.name, log);
    EXPECT_EQ(agreed.status, 0) << agreed.text;
    EXPECT_NE(agreed.text.find("check_pose: " + scene.name + ": the logged bones agree with the controller's pose"), std::string::npos)
        << agreed.text;
    const fs::path variant = fs::path(shot).replace_extension(".variant.py");
    std::ofstream(variant) << kAnimatorVariant;
    for (const char* kind : {"lean", "exit", "swap"})
    {
        SCOPED_TRACE(kind);
        const std::string changed = fs::path(shot).replace_extension(std::string(".") + kind + ".json").string();
        ASSERT_EQ(ReportOf("/usr/bin/python3 " + variant.string() + " " MORIX_SAMPLE_SCENE_FILE " " + changed + " " + scene.name + " " + kind)
                      .status,
                  0);
        const ScreenshotReport pose = CheckPoseLog(changed, scene.name, log);
        EXPECT_EQ(WEXITSTATUS(pose.status), 1) << pose.text;
        EXPECT_NE(pose.text.find("check_pose: " + scene.name + ": the first disagreement, frame "), std::string::npos) << pose.text;
        const ScreenshotReport picture = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + changed + " " +
                                                  shot + " " + scene.name + " " + frame + " 2>&1");
        EXPECT_EQ(WEXITSTATUS(picture.status), 1) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene.name + ": failed"), std::string::npos) << picture.text;
    }
}

void ExpectEveryScenesScreenshotPasses(const fs::path& first, const std::string& log)
{
    std::vector<std::pair<std::string, int32_t>> expected;
    const std::vector<ListedScene> listed = ListedScenes();
    for (const ListedScene& scene : listed)
    {
        if (scene.earlierShot > 0)
            expected.emplace_back(scene.name, scene.earlierShot);
        expected.emplace_back(scene.name, scene.frames);
    }
    const std::vector<ListedShot> shots = ListedShotsOf(log);
    ASSERT_EQ(shots.size(), expected.size()) << log;
    std::string arguments = first.string() + " 30";
    for (size_t i = 0; i < shots.size(); ++i)
    {
        EXPECT_EQ(shots[i].scene, expected[i].first) << log;
        EXPECT_EQ(shots[i].frame, std::to_string(expected[i].second)) << log;
        EXPECT_TRUE(fs::exists(shots[i].path)) << shots[i].path;
        arguments += " " + shots[i].path + " " + shots[i].scene + " " + shots[i].frame;
        for (const ListedScene& scene : listed)
            if (scene.name == shots[i].scene && shots[i].frame == std::to_string(scene.frames))
            {
                arguments += Bodies2DPosesOption(scene, shots[i].path) + AnimationPosesOption(scene, shots[i].path, log);
                ExpectAnimatorChecks(scene, shots[i].path, shots[i].frame, log);
            }
    }
    const ScreenshotReport report = ReportOf(
        "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + arguments + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: all " + std::to_string(expected.size() + 1) + " screenshots passed"), std::string::npos)
        << report.text;
    // A scene whose door closes: the cubes behind it drawn in the screenshot before, not after.
    for (const ListedScene& scene : ListedScenes())
    {
        if (!scene.hasOcclusion || scene.earlierShot == 0)
            continue;
        ASSERT_LT(scene.earlierShot, scene.occlusion.closeAtFrame) << scene.name << ": the door closes before its frame renders";
        const std::string prefix = "check_screenshot: " + scene.name + ": ";
        const std::string behind = " probes where the cubes behind the door are, ";
        EXPECT_TRUE(test::HasLinesInOrder(report.text, {prefix, behind + "drawn at frame " + std::to_string(scene.earlierShot) + "\n",
                                                        prefix, behind + "not drawn at frame " + std::to_string(scene.frames) + "\n"}))
            << report.text;
    }
}

// Every atlas a listed scene's script packs reads its render texture back whole, in the
// colour the scene file clears it to: the line the script logs, worked out from the file.
void ExpectEveryAtlasReadBack(const std::string& log)
{
    for (const ListedScene& scene : ListedScenes())
        for (const ListedScriptMesh& mesh : scene.scriptMeshes)
        {
            if (!mesh.atlasTexture)
                continue;
            const ColorRGBA& clear = mesh.atlasColors.back();
            const int32_t texels = mesh.atlasInputSize * mesh.atlasInputSize;
            std::string bytes;
            for (float channel : {clear.r, clear.g, clear.b, clear.a})
                bytes += (bytes.empty() ? "" : ",") + std::to_string(int(std::lround(channel * 255.0f)));
            const std::string line = "SampleGame: " + mesh.name + " read back " + std::to_string(texels) + " of " + std::to_string(texels) +
                                     " texels of its render texture as " + bytes + "\n";
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
        }
}

// A listed scene that sets the game's pipeline asset is drawn by that pipeline, its light's shadow
// map included, once it has loaded: the line the pipeline logs at its first camera. The scenes'
// checks above find its picture the one the scene file predicts.
void ExpectEveryPipelineSceneDrawnByItsPipeline(const std::string& log)
{
    bool any = false;
    for (const ListedScene& scene : ListedScenes())
    {
        if (!scene.pipeline)
            continue;
        any = true;
        EXPECT_TRUE(test::HasLinesInOrder(log, {"SampleGame: loading the scene " + scene.name + " at frame ",
                                                "SampleGame: the game's render pipeline drew its first camera (shadow map: yes)\n",
                                                "SampleGame: scene " + scene.name + ": frame "}))
            << log;
    }
    EXPECT_TRUE(any) << "the scene file lists no scene drawn by the game's pipeline";
}

// Every custom render texture a listed scene shows gets its zones from the script of the cube
// it textures: the line the script logs, with the zone count the scene file gives.
void ExpectEveryCustomTextureZoned(const std::string& log)
{
    for (const ListedScene& scene : ListedScenes())
        for (size_t i = 0; i < scene.cubes.size(); ++i)
        {
            if (!scene.hasCustomTexture || !scene.cubes[i].customTexture)
                continue;
            const std::string zones = std::to_string(scene.customTexture.zones.size());
            const std::string line =
                "SampleGame: Cube " + std::to_string(i) + " gave " + zones + " update zones to Custom Texture, which holds " + zones + "\n";
            EXPECT_NE(log.find(line), std::string::npos) << line << log;
        }
}

// A screenshot said to be of a scene the file does not list is refused before any picture is
// read, naming the scene and those the file lists: exit status 2, as for an unreadable picture.
TEST_F(SampleGame, TheCheckerRefusesAScreenshotOfASceneTheFileDoesNotList)
{
    std::string listed;
    for (const ListedScene& scene : ListedScenes())
        listed += (listed.empty() ? "" : ", ") + scene.name;
    const ScreenshotReport report =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                 (root / "first.png").string() + " 30 " + (root / "listed.png").string() + " NoSuchScene 4 2>&1");
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 2) << report.status << report.text;
    EXPECT_NE(report.text.find("lists no scene \"NoSuchScene\" (it lists " + listed + ")"), std::string::npos) << report.text;
}

// Writes black RGB PNGs (no filter) of the given sizes: <path> <width> <height> ...
const char* const kBlackPictures = R"(import struct, sys, zlib
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
for i in range(1, len(sys.argv), 3):
    width, height = int(sys.argv[i + 1]), int(sys.argv[i + 2])
    rows = b"".join(b"\0" + bytes(3 * width) for _ in range(height))
    with open(sys.argv[i], "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
)";

// The checker takes several pictures at once: each report comes whole and in the pictures' order
// (scene 0's large picture, the slowest, first) and the status is the worst; a picture that cannot
// be read ends the run there with status 2, after the reports of the pictures before it.
TEST_F(SampleGame, TheCheckerReportsEveryPictureInItsOrder)
{
    const std::vector<ListedScene> listed = ListedScenes();
    ASSERT_GE(listed.size(), 2u);
    const fs::path script = root / "black_pictures.py";
    std::ofstream(script) << kBlackPictures;
    const fs::path first = root / "black-first.png", second = root / "black-second.png", third = root / "black-third.png";
    ASSERT_EQ(ReportOf("/usr/bin/python3 " + script.string() + " " + first.string() + " 320 240 " + second.string() + " 32 24 " +
                       third.string() + " 32 24")
                  .status,
              0);
    const std::string checker = "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " ";
    const std::string rest = " " + listed[0].name + " 4 " + third.string() + " " + listed[1].name + " 4 2>&1";

    const ScreenshotReport report = ReportOf(checker + first.string() + " 30 " + second.string() + rest);
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 1) << report.status << report.text;
    const size_t zero = report.text.find("check_screenshot: failed\n");
    const size_t one = report.text.find("check_screenshot: " + listed[0].name + ": ");
    const size_t two = report.text.find("check_screenshot: " + listed[1].name + ": ");
    ASSERT_NE(zero, std::string::npos) << report.text;
    ASSERT_NE(one, std::string::npos) << report.text;
    ASSERT_NE(two, std::string::npos) << report.text;
    EXPECT_LT(zero, one) << report.text;
    EXPECT_LT(report.text.find("check_screenshot: " + listed[0].name + ": failed\n"), two) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: failed: scene 0, " + listed[0].name + ", " + listed[1].name + "\n"), std::string::npos)
        << report.text;

    std::ofstream(second, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n";
    const ScreenshotReport unreadable = ReportOf(checker + first.string() + " 30 " + second.string() + rest);
    EXPECT_TRUE(WIFEXITED(unreadable.status) && WEXITSTATUS(unreadable.status) == 2) << unreadable.status << unreadable.text;
    EXPECT_NE(unreadable.text.find("check_screenshot: failed\n"), std::string::npos) << unreadable.text;
    EXPECT_NE(unreadable.text.find("check_screenshot: " + second.string() + ": not a PNG file (6 bytes)"), std::string::npos)
        << unreadable.text;
    EXPECT_EQ(unreadable.text.find("check_screenshot: " + listed[1].name + ": "), std::string::npos) << unreadable.text;
}

// The frame a run that takes its first screenshot at frame 30 quits on: 60, or later when the
// listed scenes need more frames to play after it (each its frames and the frame it loads on).
int FramesThroughTheListedScenesAfter30()
{
    int frame = 31;
    for (const ListedScene& scene : ListedScenes())
        frame += scene.frames + 1;
    return std::max(60, frame);
}

// After the first scene's screenshot the game loads each listed scene (its lights, shadows, the
// instanced row, its own quality level and tier), and each one's picture at its last frame is
// the checker's, on the OpenGL device driven directly and behind the render thread; the atlas
// scripts read their render textures back as cleared, and the custom texture's script gives it
// its zones.
TEST_F(SampleGame, OnOpenGLCoreEveryListedScenesScreenshotMatchesItsScene)
{
    for (const bool direct : {true, false})
    {
        SCOPED_TRACE(direct ? "direct" : "render thread");
        const fs::path shot = root / (direct ? "listed-direct.png" : "listed-threaded.png");
        std::vector<std::string> options =
            WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        if (direct)
            options.push_back("-force-gfx-direct");
        const std::string frames = std::to_string(FramesThroughTheListedScenesAfter30());
        options.insert(options.end(),
                       {"-quit-after-frames", frames, "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
        const GameRun run = PlayOnOpenGL(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_NE(text.find("SampleGame: " + frames + " frames, checks passed"), std::string::npos) << text;
        ASSERT_TRUE(fs::exists(shot)) << text;
        ExpectEveryScenesScreenshotPasses(shot, text);
        ExpectEveryAtlasReadBack(text);
        ExpectEveryCustomTextureZoned(text);
        ExpectEveryPipelineSceneDrawnByItsPipeline(text);
    }
}

// Two pictures of one size, decoded by Pillow: passes (status 0) when at most the given number of
// pixels differ by more than 2 in a channel, printing that count and the largest difference.
const char* const kPicturesAgreeingWithin2 = R"(import sys
import numpy
from PIL import Image
a = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=numpy.int16)
b = numpy.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=numpy.int16)
if a.shape != b.shape:
    print("sizes differ: %s and %s" % (a.shape, b.shape))
    sys.exit(1)
difference = numpy.abs(a - b).max(axis=2)
apart = int((difference > 2).sum())
print("%d pixels differ by more than 2, by %d at most" % (apart, int(difference.max())))
sys.exit(0 if apart <= int(sys.argv[3]) else 1)
)";

// The probes come from the scenes' geometry at any picture size: every listed scene played at
// 640x480 (four times the scene file's screen) on the OpenGL device driven directly passes the
// checker, which casts its rays through the picture's own size (the cube room's probes keep the
// cube's blurred texels between its walls out, wherever the picture's columns fall). A scene
// drawn again on a deferred path (its name the forward scene's and more) agrees with the forward
// one within 2 on all but a few edge pixels: the deferred light passes shade what the G-buffer
// holds, thin side faces of the instanced row included, as the forward passes do.
TEST_F(SampleGame, OnOpenGLCoreEveryListedScenesScreenshotMatchesItsSceneAt640x480)
{
    const fs::path shot = root / "listed-640.png";
    std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-force-gfx-direct", "-screen-width", "640", "-screen-height", "480"});
    const std::string frames = std::to_string(FramesThroughTheListedScenesAfter30());
    options.insert(options.end(),
                   {"-quit-after-frames", frames, "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const GameRun run = PlayOnOpenGL(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("SampleGame: " + frames + " frames, checks passed"), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    ExpectEveryScenesScreenshotPasses(shot, text);

    const fs::path script = root / "agreeing_within_2.py";
    std::ofstream(script) << kPicturesAgreeingWithin2;
    const std::vector<ListedScene> listed = ListedScenes();
    int compared = 0;
    for (const ListedScene& forward : listed)
        for (const ListedScene& deferred : listed)
        {
            if (forward.camera.renderingPath != 1 || deferred.camera.renderingPath == 1 || deferred.name.rfind(forward.name, 0) != 0)
                continue;
            SCOPED_TRACE(deferred.name);
            ++compared;
            const ScreenshotReport agree = ReportOf("/usr/bin/python3 " + script.string() + " " + ListedShotPath(shot, forward.name) + " " +
                                                    ListedShotPath(shot, deferred.name) + " 16 2>&1");
            EXPECT_EQ(agree.status, 0) << agree.text;
        }
    EXPECT_GE(compared, 2) << "the scene file lists no scene drawn again on the deferred paths";
}

// The first listed scene with a mirrored cube: one whose scale has an odd number of negative axes.
const ListedScene* SceneWithAMirroredCube(const std::vector<ListedScene>& listed)
{
    for (const ListedScene& scene : listed)
        for (const ListedCube& cube : scene.cubes)
            if (((cube.scale.x < 0.0f ? 1 : 0) + (cube.scale.y < 0.0f ? 1 : 0) + (cube.scale.z < 0.0f ? 1 : 0)) % 2 == 1)
                return &scene;
    return nullptr;
}

// The scene of the mirrored cube played alone ("-sample-scene") in a 320x240 window, on the
// OpenGL device and on the Vulkan device behind the render thread, driven directly and recording
// with native graphics jobs. A mirroring world matrix winds the cube's triangles the other way,
// and each device must turn the front face with it: every screenshot of the scene's last frame
// passes the scene's checker, which expects the cube's outside where the inside of its far faces
// would show otherwise (lit from the other side), and the validation layer stays silent.
TEST_F(SampleGame, UnderAnXServerAMirroredCubeShowsItsOutsideOnEveryDevice)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = SceneWithAMirroredCube(listed);
    ASSERT_NE(scene, nullptr) << "no listed scene has a mirrored cube";
    // The scene loads at frame 1: its last frame is the run's frame 1 + its frames.
    const std::string shotFrame = std::to_string(1 + scene->frames);
    struct Variant
    {
        const char* name;
        std::vector<std::string> options;
        bool vulkan;
        bool renderThread;
    };
    const Variant variants[] = {
        {"opengl-direct", {"-force-glcore", "-force-gfx-without-build", "-force-gfx-direct"}, false, false},
        {"vulkan-render-thread", {"-force-vulkan"}, true, true},
        {"vulkan-direct", {"-force-vulkan", "-force-gfx-direct"}, true, false},
        {"vulkan-native-jobs", {"-force-vulkan", "-force-gfx-jobs", "native"}, true, false},
    };
    for (const Variant& variant : variants)
    {
        SCOPED_TRACE(variant.name);
        const fs::path shot = root / (std::string("mirrored-") + variant.name + ".png");
        fs::remove(validationLog);
        std::vector<std::string> options = variant.options;
        options.insert(options.end(), {"-screen-width", "320", "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames",
                                       std::to_string(3 + scene->frames), "-sample-windowed", "-sample-scene", scene->name, "-screenshot",
                                       shot.string(), "-screenshot-frame", shotFrame});
        GameRun run;
        if (variant.vulkan)
        {
            options.insert(options.begin(), {"-a", "-s", "-screen 0 640x480x24", kGame});
            run = Play("/usr/bin/xvfb-run", options, VulkanSettings());
        }
        else
            run = PlayOnOpenGL(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_NE(text.find("checks passed"), std::string::npos) << text;
        EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, variant.renderThread) << text;
        if (variant.vulkan)
        {
            const ScreenshotReport vulkan = CheckVulkanLog(log, validationLog);
            EXPECT_EQ(vulkan.status, 0) << vulkan.text << text;
        }
        ASSERT_TRUE(fs::exists(shot)) << text;
        const ScreenshotReport report =
            ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                     shot.string() + " " + scene->name + " " + std::to_string(scene->frames) + " 2>&1");
        EXPECT_EQ(report.status, 0) << report.text;
        EXPECT_NE(report.text.find("check_screenshot: " + scene->name + ": mirrored cube "), std::string::npos) << report.text;
        EXPECT_NE(report.text.find("check_screenshot: " + scene->name + ": passed"), std::string::npos) << report.text;
    }
}

// The same scenes in a real window on an X server of its own (OpenGL core through GLX).
TEST_F(SampleGame, UnderAnXServerEveryListedScenesScreenshotMatchesItsScene)
{
    const fs::path shot = root / "x11-listed.png";
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const std::string frames = std::to_string(FramesThroughTheListedScenesAfter30());
    const GameRun run = Play("/usr/bin/xvfb-run",
                             {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-glcore", "-force-gfx-without-build", "-screen-width",
                              "320", "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames", frames, "-sample-windowed",
                              "-screenshot", shot.string(), "-screenshot-frame", "30"},
                             {{"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>", "SampleGame: " + frames + " frames, checks passed"}))
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    ExpectEveryScenesScreenshotPasses(shot, text);
}

// The log lines of the listed scenes played from the frame after the given one: each loads, runs
// its frames from its load and names its last; the next loads on the frame after.
std::vector<std::string> ListedSceneLines(int after)
{
    std::vector<std::string> lines;
    int frame = after + 1;
    const std::vector<ListedScene> listed = ListedScenes();
    for (const ListedScene& scene : listed)
    {
        lines.push_back("SampleGame: loading the scene " + scene.name + " at frame " + std::to_string(frame) + "\n");
        frame += scene.frames;
        lines.push_back("SampleGame: scene " + scene.name + ": frame " + std::to_string(scene.frames) + " of the scene (frame " +
                        std::to_string(frame) + ")\n");
        ++frame;
    }
    lines.push_back("SampleGame: the " + std::to_string(listed.size()) + " listed scenes ran (frame " + std::to_string(frame) + ")\n");
    return lines;
}

// Headless, the listed scenes play after frame 300 (after the screenshot frame when one is asked
// for) in the file's order, each for its frames, and the run's checks pass at its end; in batch
// mode no screenshot is asked for. A run that ends first cuts the list short without failing.
TEST_F(SampleGame, HeadlessTheListedScenesPlayInTheirOrderForTheirFrames)
{
    struct Case
    {
        std::vector<std::string> options;
        int after;
        const char* frames;
    };
    for (const Case& row :
         {Case{{}, 300, "600"}, Case{{"-screenshot", (root / "headless.png").string(), "-screenshot-frame", "20"}, 20, "180"},
          Case{{}, 300, "302"}})
    {
        SCOPED_TRACE(std::string(row.frames) + " frames");
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), row.options.begin(), row.options.end());
        options.insert(options.end(), {"-quit-after-frames", row.frames});
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        std::vector<std::string> expected = ListedSceneLines(row.after);
        if (std::string(row.frames) == "302")
            expected.resize(1);
        else
            // A cube whose material its script makes says so as its scene loads.
            for (const ListedScene& scene : ListedScenes())
                for (size_t i = 0; i < scene.cubes.size(); ++i)
                    if (scene.cubes[i].scriptMaterial)
                        EXPECT_NE(text.find("SampleGame: Cube " + std::to_string(i) + " draws with the material Scripted Cube " +
                                            std::to_string(i) + " made by its script"),
                                  std::string::npos)
                            << scene.name << text;
        expected.push_back(std::string("SampleGame: ") + row.frames + " frames, checks passed");
        expected.push_back(std::string("SampleGame: OnApplicationQuit after ") + row.frames + " frames");
        EXPECT_TRUE(test::HasLinesInOrder(text, expected)) << text;
        // Headless, the scenes with legacy animation or an Animator are checked by their logs alone.
        if (std::string(row.frames) != "302")
            for (const ListedScene& scene : ListedScenes())
                if (scene.hasLegacyAnimation)
                {
                    const ScreenshotReport agreed =
                        CheckAnimationLog(MORIX_SAMPLE_SCENE_FILE, scene.name, log, (root / "headless.animation.json").string());
                    EXPECT_EQ(agreed.status, 0) << agreed.text << text;
                }
                else if (scene.hasAnimator)
                {
                    const ScreenshotReport agreed = CheckPoseLog(MORIX_SAMPLE_SCENE_FILE, scene.name, log);
                    EXPECT_EQ(agreed.status, 0) << agreed.text << text;
                }
        EXPECT_EQ(text.find(": screenshot requested: "), std::string::npos) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
    }
}

// The listed scene with 2D bodies (the one the scene file has).
const ListedScene* Bodies2DScene(const std::vector<ListedScene>& listed)
{
    for (const ListedScene& scene : listed)
        if (scene.hasBodies2D)
            return &scene;
    return nullptr;
}

// The 2D physics scene's checks of one run: the Box2D peer steps the scene file's scene, the
// poses and counts the game logged are held to its (status of check_physics2d_log.py), and the
// screenshot is checked with the boxes at its poses. Returns both reports.
struct Bodies2DReports
{
    ScreenshotReport poses;
    ScreenshotReport picture;
};

Bodies2DReports CheckBodies2DRun(const ListedScene& scene, const std::string& sceneFile, const fs::path& shot, const fs::path& log)
{
    Bodies2DReports reports;
    const std::string peerPoses = fs::path(shot).replace_extension(".box2d.json").string();
    const ScreenshotReport peer =
        ReportOf(std::string(MORIX_BOX2D_SCENE_PEER) + " " + sceneFile + " " + scene.name + " " + peerPoses + " 2>&1");
    EXPECT_EQ(peer.status, 0) << peer.text;
    reports.poses = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_physics2d_log.py " + sceneFile + " " + scene.name +
                             " " + peerPoses + " " + log.string() + " 2>&1");
    reports.picture =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + sceneFile + " " + shot.string() + " " +
                 scene.name + " " + std::to_string(scene.frames) + " --bodies2d " + scene.name + "=" + peerPoses + " 2>&1");
    return reports;
}

// The lines the scene's script logged for its boxes, in their order.
std::string Bodies2DLines(const std::string& text)
{
    std::string lines;
    for (size_t at = text.find("SampleGame: 2D body "); at != std::string::npos; at = text.find("SampleGame: 2D body ", at + 1))
        lines += text.substr(at, text.find('\n', at) - at + 1);
    return lines;
}

// The 2D physics scene played alone ("-sample-scene") for 300 frames in a 320x240 window on
// OpenGL core: the script steps the world through the scene's frames and logs each dynamic box at
// the last of them, asleep for the stack and the bullet; the poses and the "OnCollisionEnter2D"
// and "OnTriggerEnter2D" counts agree with Box2D 2.4.1's for the same scene within the checker's
// tolerances, and the screenshot of that frame passes with the boxes where Box2D put them. A
// second run logs the same lines byte for byte, and so does a third on the Vulkan device in a
// window of an X server of its own, whose screenshot passes too, the validation layer silent.
// The movie scene, played last, under the sanitizers: its script's log of the texture's answers
// passes check_movie_log.py, and the capture passes check_audio.py with the movie's looping sines
// after the chime (its track read back from the scene's level file), while the same capture
// fails the check that allows no sound past the chime's.
TEST_F(SampleGame, HeadlessTheMovieSceneAnswersAsItsMovieAndPlaysItsLoopingSound)
{
    std::string movieScene;
    for (const ListedScene& scene : ListedScenes())
        if (scene.hasMovie)
            movieScene = scene.name;
    ASSERT_FALSE(movieScene.empty()) << "the scene file lists no movie scene";
    const fs::path capture = root / "movie-sound.raw";
    fs::remove(capture);
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "600"});
    const GameRun run = Play(kGame, options, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}});
    const std::string text = ReadFile(log);
    ASSERT_EQ(run.exitCode, 0) << run.output << text;
    const ScreenshotReport answers = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_movie_log.py " MORIX_SAMPLE_SCENE_FILE
                                              " " + movieScene + " " + log.string() + " 2>&1");
    EXPECT_EQ(answers.status, 0) << answers.text << text;
    const ScreenshotReport sound = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_audio.py " MORIX_SAMPLE_SCENE_FILE " " +
                                            capture.string() + " " + kGame + "_Data/level0.res --movie-scene " + movieScene + " 2>&1");
    EXPECT_EQ(sound.status, 0) << sound.text;
    EXPECT_NE(sound.text.find("check_audio: pass: the movie of " + movieScene), std::string::npos) << sound.text;
    const ScreenshotReport chimeAlone = CheckSound(capture, kGame);
    EXPECT_NE(chimeAlone.status, 0) << chimeAlone.text;
    EXPECT_EQ(chimeAlone.text.find("Traceback"), std::string::npos) << chimeAlone.text;
}

TEST_F(SampleGame, UnderAnXServerThe2DPhysicsSceneAgreesWithBox2DAndRepeatsItselfOnOpenGLAndVulkan)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = Bodies2DScene(listed);
    ASSERT_NE(scene, nullptr) << "no listed scene has 2D bodies";
    // The scene loads at frame 1: its last frame is the run's frame 1 + its frames.
    const std::string shotFrame = std::to_string(1 + scene->frames);
    std::string first;
    for (int run = 0; run < 3; ++run)
    {
        const bool vulkan = run == 2;
        SCOPED_TRACE(run == 0 ? "first run" : vulkan ? "on Vulkan" : "second run");
        const fs::path shot = root / ("physics2d-" + std::to_string(run) + ".png");
        fs::remove(validationLog);
        std::vector<std::string> options = WithLog(vulkan ? std::vector<std::string>{"-force-vulkan"}
                                                          : std::vector<std::string>{"-force-glcore", "-force-gfx-without-build"});
        options.insert(options.end(), {"-screen-width", "320", "-screen-height", "240", "-quit-after-frames", "300", "-sample-windowed",
                                       "-sample-scene", scene->name, "-screenshot", shot.string(), "-screenshot-frame", shotFrame});
        GameRun played;
        if (vulkan)
        {
            options.insert(options.begin(), {"-a", "-s", "-screen 0 640x480x24", kGame});
            played = Play("/usr/bin/xvfb-run", options, VulkanSettings());
        }
        else
            played = PlayOnOpenGL(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(played.exitCode, 0) << played.output << text;
        if (vulkan)
        {
            const ScreenshotReport device = CheckVulkanLog(log, validationLog);
            EXPECT_EQ(device.status, 0) << device.text << text;
        }
        EXPECT_NE(text.find("SampleGame: 300 frames, checks passed"), std::string::npos) << text;
        const std::string lines = Bodies2DLines(text);
        size_t dynamic = 0;
        for (const ListedBody2D& body : scene->bodies2D.bodies)
            if (!body.isStatic)
            {
                ++dynamic;
                EXPECT_NE(lines.find("SampleGame: 2D body " + body.name + ": "), std::string::npos) << lines;
            }
        EXPECT_EQ(Occurrences(lines, "\n"), dynamic) << lines;
        EXPECT_EQ(
            Occurrences(lines, " steps " + std::to_string(scene->frames * scene->bodies2D.stepsPerFrame) + " frame " + shotFrame + "\n"),
            dynamic)
            << lines;
        ASSERT_TRUE(fs::exists(shot)) << text;
        const Bodies2DReports reports = CheckBodies2DRun(*scene, MORIX_SAMPLE_SCENE_FILE, shot, log);
        EXPECT_EQ(reports.poses.status, 0) << reports.poses.text << lines;
        EXPECT_NE(reports.poses.text.find("check_physics2d_log: " + scene->name + ": the poses and counts agree with Box2D's"),
                  std::string::npos)
            << reports.poses.text;
        EXPECT_EQ(reports.picture.status, 0) << reports.picture.text;
        EXPECT_NE(reports.picture.text.find("check_screenshot: " + scene->name + ": passed"), std::string::npos) << reports.picture.text;
        if (run == 0)
            first = lines;
        else
            EXPECT_EQ(lines, first);
    }
}

// Writes the scene file with the 2D scene changed: "frictionless" gives the stack's boxes
// friction 0; "plain" makes the bullet a plain body (discrete collision); "control" makes every
// box static at a hand-placed pose (two of them turned), so that nothing moves.
// <in> <out> <scene> <mode>
const char* const kBodies2DVariant = R"(import json, sys
with open(sys.argv[1]) as handle:
    description = json.load(handle)
entry = next(scene for scene in description["scenes"] if scene["name"] == sys.argv[3])
placed = {"StackA": ([-3.0, 0.5], 0.0), "StackB": ([-3.0, 1.5], 0.0), "StackC": ([-2.8, 2.5], 0.3), "Pendulum": ([1.4, 2.55], -0.8),
          "Bullet": ([4.3, 0.1], 0.0)}
for body in entry["bodies2d"]["bodies"]:
    if sys.argv[4] == "frictionless" and body["name"].startswith("Stack"):
        body["friction"] = 0.0
    if sys.argv[4] == "plain":
        body.pop("bullet", None)
    if sys.argv[4] == "control" and body["type"] == "dynamic":
        body["type"] = "static"
        body["position"], body["angle"] = placed[body["name"]]
        for key in ("hinge", "velocity", "bullet"):
            body.pop(key, None)
with open(sys.argv[2], "w") as handle:
    json.dump(description, handle)
)";

// The control's rays: the scene's cubes at the poses the file states and at the peer's, traced
// through every probe of the picture's size; prints how many probes hit the same face and texel
// and how many there are. <scene file> <scene> <peer JSON> <width> <height> <checker folder>
const char* const kBodies2DControlRays = R"(import json, sys
import numpy as np
sys.path.insert(0, sys.argv[6])
import check_screenshot as c
with open(sys.argv[1]) as handle:
    description = json.load(handle)
entry = next(scene for scene in description["scenes"] if scene["name"] == sys.argv[2])
width, height = int(sys.argv[4]), int(sys.argv[5])
stated = []
for body in entry["bodies2d"]["bodies"]:
    if body["type"] != "trigger":
        angle = body.get("angle", 0.0)
        stated.append({"position": body["position"] + [0.0], "rotation": [0.0, 0.0, np.sin(angle / 2.0), np.cos(angle / 2.0)],
                       "scale": body["halfSize"] + [body.get("depth", 0.5)], "texture": "white", "color": body["color"]})
peer, why = c.bodies2d_cubes(entry, sys.argv[3])
if peer is None:
    print(why)
    sys.exit(1)
ys, xs = np.mgrid[1:height - 1:c.PROBE_STEP, 1:width - 1:c.PROBE_STEP]
traced = []
for cubes in (stated, peer):
    scene = c.Scene(description, entry["frames"], width, height, False, dict(entry, cubes=cubes))
    traced.append(scene.trace(xs + 0.5, ys + 0.5))
same = (traced[0][0] == traced[1][0]) & (traced[0][1] == traced[1][1])
print("%d of %d probes agree, %d on boxes" % (int(same.sum()), same.size, int(((traced[0][0] >= 0) & (traced[0][0] < c.GROUND)).sum())))
)";

// The checks can fail, and their rays are the peer's: a game whose stack has friction 0 (the
// scene file it was built from says so, the peer's does not) leaves the top box sliding off
// where Box2D stops it, and both the pose check and the screenshot check fail naming it; a game
// whose bullet is a plain body lets it pass the wall, and both fail again; a hand-placed control whose boxes are all static at stated poses (nothing moves in either
// solver) passes, the peer's poses being the stated ones, so that the rays through both hit the
// same faces and texels at every probe.
TEST_F(SampleGame, OnOpenGLCoreThe2DPhysicsChecksFailAFrictionlessStackOrAPlainBulletAndPassAStillControl)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = Bodies2DScene(listed);
    ASSERT_NE(scene, nullptr) << "no listed scene has 2D bodies";
    const fs::path variant = root / "bodies2d_variant.py";
    std::ofstream(variant) << kBodies2DVariant;
    const std::string shotFrame = std::to_string(1 + scene->frames);
    const auto playVariant = [&](const std::string& mode, std::string& sceneFile) {
        sceneFile = (root / (mode + ".json")).string();
        EXPECT_EQ(
            ReportOf("/usr/bin/python3 " + variant.string() + " " MORIX_SAMPLE_SCENE_FILE " " + sceneFile + " " + scene->name + " " + mode)
                .status,
            0);
        const std::string game = BuildVariant(mode + "-game", {"--scene", sceneFile});
        const fs::path shot = root / (mode + ".png");
        std::vector<std::string> options =
            WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        options.insert(options.end(), {"-quit-after-frames", std::to_string(3 + scene->frames), "-sample-windowed", "-sample-scene",
                                       scene->name, "-screenshot", shot.string(), "-screenshot-frame", shotFrame});
        const GameRun played = PlayOnOpenGL(game, options);
        EXPECT_EQ(played.exitCode, 0) << played.output << ReadFile(log);
        EXPECT_TRUE(fs::exists(shot)) << ReadFile(log);
        return shot;
    };

    std::string frictionlessFile;
    const fs::path frictionless = playVariant("frictionless", frictionlessFile);
    const Bodies2DReports broken = CheckBodies2DRun(*scene, MORIX_SAMPLE_SCENE_FILE, frictionless, log);
    EXPECT_EQ(WEXITSTATUS(broken.poses.status), 1) << broken.poses.text;
    EXPECT_NE(broken.poses.text.find("check_physics2d_log: " + scene->name + ": StackC: position "), std::string::npos)
        << broken.poses.text;
    EXPECT_NE(broken.poses.text.find("check_physics2d_log: " + scene->name + ": failed"), std::string::npos) << broken.poses.text;
    EXPECT_EQ(WEXITSTATUS(broken.picture.status), 1) << broken.picture.text;
    EXPECT_NE(broken.picture.text.find("check_screenshot: " + scene->name + ": failed"), std::string::npos) << broken.picture.text;

    // Box2D stops a fast body at a static wall whether it is a bullet or not; the player only
    // for a body with continuous collision: a plain one passes the thin wall between two steps.
    std::string plainFile;
    const fs::path plain = playVariant("plain", plainFile);
    const Bodies2DReports tunnelled = CheckBodies2DRun(*scene, MORIX_SAMPLE_SCENE_FILE, plain, log);
    EXPECT_EQ(WEXITSTATUS(tunnelled.poses.status), 1) << tunnelled.poses.text;
    EXPECT_NE(tunnelled.poses.text.find("check_physics2d_log: " + scene->name + ": Bullet: position "), std::string::npos)
        << tunnelled.poses.text;
    EXPECT_NE(tunnelled.poses.text.find("check_physics2d_log: " + scene->name +
                                        ": Bullet: collisions with {}, Box2D's with {'Ground': 1, 'Wall': 1}"),
              std::string::npos)
        << tunnelled.poses.text;
    EXPECT_EQ(WEXITSTATUS(tunnelled.picture.status), 1) << tunnelled.picture.text;

    std::string controlFile;
    const fs::path control = playVariant("control", controlFile);
    const Bodies2DReports still = CheckBodies2DRun(*scene, controlFile, control, log);
    EXPECT_EQ(still.poses.status, 0) << still.poses.text;
    EXPECT_EQ(still.picture.status, 0) << still.picture.text;
    EXPECT_NE(still.picture.text.find("check_screenshot: " + scene->name + ": passed"), std::string::npos) << still.picture.text;
    const fs::path rays = root / "bodies2d_control_rays.py";
    std::ofstream(rays) << kBodies2DControlRays;
    const ScreenshotReport agreed =
        ReportOf("/usr/bin/python3 " + rays.string() + " " + controlFile + " " + scene->name + " " +
                 fs::path(control).replace_extension(".box2d.json").string() + " 320 240 " MORIX_SAMPLE_GAME_SOURCE_FOLDER " 2>&1");
    ASSERT_EQ(agreed.status, 0) << agreed.text;
    int same = -1, probes = -2, onBoxes = -1;
    ASSERT_EQ(std::sscanf(agreed.text.c_str(), "%d of %d probes agree, %d on boxes", &same, &probes, &onBoxes), 3) << agreed.text;
    EXPECT_EQ(same, probes) << agreed.text;
    EXPECT_GE(onBoxes, 100) << agreed.text;
}

// A listed scene missing from the game fails the checks naming it, after the engine's own error;
// the list ends there and the run goes on to its last frame.
// The listed scene with legacy animation (the one the scene file has).
const ListedScene* LegacyAnimationScene(const std::vector<ListedScene>& listed)
{
    for (const ListedScene& scene : listed)
        if (scene.hasLegacyAnimation)
            return &scene;
    return nullptr;
}

// Writes the scene file with the scene's Animation component culled by its renderers (culling
// type 1): in batch mode no renderer is ever visible, so the component never steps.
// <in> <out> <scene>
const char* const kCulledAnimationVariant = R"(import json, sys
with open(sys.argv[1]) as handle:
    description = json.load(handle)
entry = next(scene for scene in description["scenes"] if scene["name"] == sys.argv[3])
entry["legacyAnimation"]["cullingType"] = 1
with open(sys.argv[2], "w") as handle:
    json.dump(description, handle)
)";

// The scene with legacy animation played alone, headless: its probe logs every frame, the clip's
// event fires into C# with its int parameter, the cross-fade starts at the commanded frame, and
// check_animation.py finds the states, poses, field values and event calls the clips' curves
// give. A game whose component is culled by its renderers never steps it in batch mode: the
// driver's checks fail naming the scene, and the log check fails too.
TEST_F(SampleGame, HeadlessTheAnimationSceneFollowsItsClipsAndOneWhoseComponentNeverStepsFailsTheChecks)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = LegacyAnimationScene(listed);
    ASSERT_NE(scene, nullptr) << "no listed scene has legacy animation";
    const ListedLegacyAnimation& animated = scene->legacyAnimation;
    const std::string frames = std::to_string(4 + scene->frames);
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", scene->name, "-quit-after-frames", frames});
    GameRun run = Play(kGame, options);
    std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("SampleGame: " + frames + " frames, checks passed"), std::string::npos) << text;
    const std::string prefix = "SampleGame: scene " + scene->name + ": animation frame ";
    const ListedClipEvent& event = animated.clips[0].events.at(0);
    EXPECT_NE(text.find(": event " + event.functionName + " " + std::to_string(event.intParameter) + "\n"), std::string::npos) << text;
    const std::string fade = prefix + std::to_string(animated.crossFadeFrame) + " (";
    ASSERT_NE(text.find(fade), std::string::npos) << text;
    const std::string fadeLine = text.substr(text.find(fade), text.find('\n', text.find(fade)) - text.find(fade));
    EXPECT_NE(fadeLine.find("state " + animated.crossFadeClip + " enabled True weight 0 time 0;"), std::string::npos) << fadeLine;
    const ScreenshotReport agreed = CheckAnimationLog(MORIX_SAMPLE_SCENE_FILE, scene->name, log, (root / "alone.animation.json").string());
    EXPECT_EQ(agreed.status, 0) << agreed.text << text;
    EXPECT_NE(agreed.text.find("check_animation: " + scene->name + ": the log agrees with the clips' curves"), std::string::npos)
        << agreed.text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;

    const fs::path variant = root / "culled_animation.py";
    std::ofstream(variant) << kCulledAnimationVariant;
    const std::string culledFile = (root / "culled.json").string();
    ASSERT_EQ(ReportOf("/usr/bin/python3 " + variant.string() + " " MORIX_SAMPLE_SCENE_FILE " " + culledFile + " " + scene->name).status,
              0);
    const std::string culled = BuildVariant("CulledAnimation", {"--scene", culledFile});
    run = Play(culled, options);
    text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 1) << run.output << text;
    EXPECT_NE(text.find("the listed scene " + scene->name + "'s Animation component advanced none of its states within its "),
              std::string::npos)
        << text;
    const ScreenshotReport refused = CheckAnimationLog(culledFile, scene->name, log, (root / "culled.animation.json").string());
    EXPECT_EQ(WEXITSTATUS(refused.status), 1) << refused.text;
    EXPECT_NE(refused.text.find("check_animation: " + scene->name + ": failed"), std::string::npos) << refused.text;
}

TEST_F(SampleGame, AListedSceneThatDoesNotLoadFailsTheChecksNamingIt)
{
    const std::vector<ListedScene> listed = ListedScenes();
    ASSERT_FALSE(listed.empty());
    const std::string game = BuildVariant("WithoutLevel1", {});
    ASSERT_TRUE(fs::remove(root / "WithoutLevel1_Data/level1"));
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "400"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 1) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene " + listed[0].name + " at frame 301\n",
                                             "SampleGame: check failed: the listed scene " + listed[0].name + " loaded within its " +
                                                 std::to_string(listed[0].frames) + " frames",
                                             "SampleGame: OnApplicationQuit after 400 frames"}))
        << text;
    if (listed.size() > 1)
        EXPECT_EQ(text.find("SampleGame: loading the scene " + listed[1].name), std::string::npos) << text;
    EXPECT_EQ(text.find("checks passed"), std::string::npos) << text;
}
// A game the builder writes holds no link into the build: moved elsewhere it still runs, and it
// logs under a preferences folder of its own name, not the sample game's.
TEST_F(SampleGame, ABuiltGameStandsOnItsOwnUnderItsOwnName)
{
    BuildVariant("OwnGame", {});
    for (const auto& entry : fs::recursive_directory_iterator(root / "OwnGame_Data"))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    const fs::path moved = root / "Moved";
    fs::create_directories(moved);
    fs::rename(root / "OwnGame", moved / "OwnGame");
    fs::rename(root / "OwnGame_Data", moved / "OwnGame_Data");
    std::vector<std::string> options = kHeadless;
    options.insert(options.end(), {"-quit-after-frames", "5"});
    const GameRun run = Play((moved / "OwnGame").string(), options);
    const fs::path playerLog = home / ".config/morix3d/OwnGame/OwnGame/Player.log";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Logging to " + playerLog.string()), std::string::npos) << run.output;
    EXPECT_TRUE(test::HasLinesInOrder(ReadFile(playerLog), {"SampleGame: 5 frames, checks passed"})) << ReadFile(playerLog);
}

// The occlusion scene culls with its baked data on the GL device: the cube behind the wall is
// never reported visible, and the cube seen through the gap stops being seen once the door's
// portal closes (frustum culling alone would keep both); the culling groups of the cubes'
// scripts, culled with the same data, report the same through their events.
TEST_F(SampleGame, OnOpenGLCoreTheOcclusionSceneCullsWhatTheWallAndTheClosedDoorHide)
{
    std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(), {"-sample-windowed", "-sample-scene", "Occlusion", "-quit-after-frames", "8"});
    const GameRun run = PlayOnOpenGL(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: Cube 3 became visible\n",
                                             "SampleGame: the door's portal closed at frame 2 of the scene, open false\n",
                                             "SampleGame: Cube 3 became invisible\n", "SampleGame: 8 frames, checks passed"}))
        << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: the culling group's sphere of Cube 3 became visible\n",
                                             "SampleGame: the door's portal closed at frame 2 of the scene, open false\n",
                                             "SampleGame: the culling group's sphere of Cube 3 became invisible\n"}))
        << text;
    EXPECT_EQ(text.find("SampleGame: Cube 2 became visible"), std::string::npos) << text;
    EXPECT_EQ(text.find("SampleGame: the culling group's sphere of Cube 2"), std::string::npos) << text;
    EXPECT_EQ(text.find("finds no main camera"), std::string::npos) << text;
}

// "-sample-scene NAME" plays that listed scene alone from frame 1 to the run's end (what the
// frame benchmarks time).
TEST_F(SampleGame, HeadlessAListedSceneAskedForPlaysFromTheFirstFrameToTheEnd)
{
    const std::vector<ListedScene> listed = ListedScenes();
    ASSERT_FALSE(listed.empty());
    const ListedScene& last = listed.back();
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", last.name, "-quit-after-frames", "60"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene " + last.name + " at frame 1\n",
                                             "SampleGame: scene " + last.name + ": frame " + std::to_string(last.frames) +
                                                 " of the scene (frame " + std::to_string(1 + last.frames) + ")\n",
                                             "SampleGame: 60 frames, checks passed"}))
        << text;
    EXPECT_EQ(Occurrences(text, "SampleGame: loading the scene "), 1u) << text;
    EXPECT_EQ(text.find("listed scenes ran"), std::string::npos) << text;
}

// An option value the game cannot use is an error, after which the game quits in Awake, before
// its first frame, and the player ends with the game's status 2, not as a success.
TEST_F(SampleGame, OptionValuesTheGameRefusesEndTheRunWithStatus2)
{
    const std::string listed = ListedScenes().front().name;
    struct Case
    {
        std::vector<std::string> options;
        std::string error;
    };
    const Case cases[] = {
        {{"-quit-after-frames", "abc"}, "SampleGame: -quit-after-frames needs a number of frames, not \"abc\""},
        {{"-quit-after-frames", "-5"}, "SampleGame: -quit-after-frames needs a number of frames, not \"-5\""},
        {{"-screenshot-frame", "-3"}, "SampleGame: -screenshot-frame needs a frame number, not \"-3\""},
        {{"-sample-scene", "Nope"}, "SampleGame: -sample-scene names no listed scene: \"Nope\" (the game lists " + listed},
        {{"-sample-frame-log", "often"}, "SampleGame: -sample-frame-log needs a number of seconds, not \"often\""},
        {{"-sample-frame-log", "0"}, "SampleGame: -sample-frame-log needs a number of seconds, not \"0\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), c.options.begin(), c.options.end());
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 2) << run.output << text;
        EXPECT_TRUE(test::HasLinesInOrder(
            text, {c.error, "SampleGame: Awake\n", "SampleGame: quitting in Awake, since an option was refused (exit status 2)\n"}))
            << text;
        EXPECT_EQ(text.find("frames, checks"), std::string::npos) << text;
        EXPECT_EQ(text.find("OnApplicationQuit"), std::string::npos) << text;
    }
}

// The bytes of a file of the realtime-GI scene's GI folder, named by a hash as the player names
// them: two hex digits per byte in memory order, the first two as the folder.
std::vector<uint8_t> ReadGIFile(const fs::path& folder, const Hash128& hash, const std::string& extension)
{
    uint8_t bytes[16];
    memcpy(bytes, &hash, 16);
    char digits[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(digits + 2 * i, 3, "%02x", bytes[i]);
    const std::string text = ReadFile(folder / std::string(digits, 2) / (std::string(digits) + "." + extension));
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A data block of a GI file at the offset: {type, platform, length} then the bytes; the offset
// moves past it. Null when the file is too short.
const uint8_t* GIBlock(const std::vector<uint8_t>& file, size_t& offset, int32_t& length)
{
    if (offset + 8 > file.size())
        return nullptr;
    memcpy(&length, file.data() + offset + 4, 4);
    const uint8_t* data = file.data() + offset + 8;
    offset += 8 + size_t(length < 0 ? 0 : length);
    return offset <= file.size() ? data : nullptr;
}

// An object store for reading a written level back in the test's process, with the level's
// shared assets found by the name the level gives them; whatever was loaded from either goes
// with it (also after a failed assertion).
class ReadBackStore
{
public:
    ReadBackStore(std::string level, const std::string& shared) : m_Level(std::move(level)), m_Own(GetObjectStorePtr() == nullptr)
    {
        if (m_Own)
            CreateObjectStore();
        GetObjectStore().SetPathRemap(String(kShared), String(shared.c_str()));
    }
    ~ReadBackStore()
    {
        ObjectStore& store = GetObjectStore();
        for (const std::string& file : {m_Level, std::string(kShared)})
        {
            dynamic_array<InstanceID> ids(kMemTempAlloc);
            store.Lock();
            store.CollectInstanceIDsOfFile(String(file.c_str()), ids);
            store.Unlock();
            DeleteObjectsBatch(ids.data(), ids.size());
        }
        store.SetPathRemap(String(kShared), String());
        if (m_Own)
            DestroyObjectStore();
    }
    ReadBackStore(const ReadBackStore&) = delete;
    ReadBackStore& operator=(const ReadBackStore&) = delete;

private:
    static constexpr const char* kShared = "sharedassets0.assets";
    std::string m_Level;
    bool m_Own;
};

// The builder's realtime-GI scene, from the closed box of the GI writer's descriptions (six
// walls of 4 x 4 clusters, 96 in all, 2 x 2 texels each: a 20 x 20 output in a 32 x 32 atlas;
// bounce 0.9; two probes): the player loads it through its scene load after level0, and the GI
// module, whose update manager level0's directional lightmap settings made, remakes it at the
// next frame for the scene's non-directional mode; the run's log is clean. Read back, the level
// holds the lightmap settings, the scene mapping, the light probes and the patch renderers the
// GI folder's files name: each quad's lightmap uv covers a texel of the cluster at its place,
// whose material is its renderer's.
TEST_F(SampleGame, HeadlessTheRealtimeGISceneLoadsWithItsGIDataAndRemakesTheUpdateManagerForItsMode)
{
    const std::string game = BuildVariant("RealtimeGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string setUp = "Setting up 1 worker threads for Enlighten.\n";
    // Each worker prints its own line as it starts, on its thread: in order after its set-up, but
    // not before the main thread's next lines.
    // The remade update manager comes at a frame after the load, which need not be before the
    // scene's tenth.
    EXPECT_TRUE(test::HasLinesInOrder(text, {setUp, "SampleGame: loading the scene RealtimeGI at frame 1\n", setUp, "SampleGame: 20 frames, checks passed"}))
        << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                             "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n", "SampleGame: 20 frames, checks passed"}))
        << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {setUp, "  Thread -> id: ", setUp, "  Thread -> id: "})) << text;
    EXPECT_EQ(Occurrences(text, setUp), 2u) << text;
    EXPECT_EQ(Occurrences(text, "  Thread -> id: "), 2u) << text;
    // The scene's one system is queued for its albedo when it goes live: the null device has
    // nothing to draw it with.
    size_t albedoRecords = 0;
    EXPECT_EQ(Joined(RecordsOtherThanTheGamesAndNoDeviceAlbedo(text, albedoRecords)), "") << text;
    EXPECT_GE(albedoRecords, 1u) << text;

    const fs::path data = root / "RealtimeGIGame_Data";
    const std::string level = (data / ("level" + std::to_string(ListedScenes().size() + 1))).string();
    const fs::path giFolder = data / "Assets/Scenes/GI/RealtimeGI";
    ReadBackStore files(level, (data / "sharedassets0.assets").string());
    {
        ObjectStore& store = GetObjectStore();
        test::LogCapture capture;
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        LightmapSettings* settings = nullptr;
        std::vector<MeshRenderer*> renderers;
        for (size_t i = 0; i < pathIDs.size() && i < classes.size(); ++i)
        {
            Object* object = LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i]));
            if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
                settings = static_cast<LightmapSettings*>(object);
            if (object != nullptr && object->IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
                renderers.push_back(static_cast<MeshRenderer*>(object));
        }
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->GetLightmapsMode(), kLightmapsModeNonDirectional);
        const GISettings& gi = settings->GetSharedData().GetGISettings();
        EXPECT_EQ(gi.m_BounceScale, 0.9f);
        EXPECT_EQ(gi.m_IndirectOutputScale, 1.0f);
        EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
        EXPECT_FALSE(gi.m_EnableBakedLightmaps);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetSystems().size(), 1u);
        ASSERT_EQ(mapping.GetRenderers().size(), 6u);
        ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
        const EnlightenSystemInformation& system = mapping.GetSystems()[0];
        EXPECT_EQ(system.rendererIndex, 0u);
        EXPECT_EQ(system.rendererSize, 6u);
        EXPECT_EQ(system.atlasIndex, 0);
        EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, 32);

        // The system's files, named by its data hash; its core names its GUID, the mapping's
        // input system hash, and its 20 x 20 output of 96 clusters.
        const std::vector<uint8_t> core = ReadGIFile(giFolder, system.radiositySystemHash, "rsc.sse");
        const std::vector<uint8_t> workspace = ReadGIFile(giFolder, system.radiositySystemHash, "iws.sse");
        const std::vector<uint8_t> materials = ReadGIFile(giFolder, system.radiositySystemHash, "caw");
        for (const char* extension : {"vis", "rgb", "ecm"})
            EXPECT_FALSE(ReadGIFile(giFolder, system.radiositySystemHash, extension).empty()) << extension;
        ASSERT_GE(core.size(), 56u);
        EXPECT_EQ(memcmp(core.data() + 8, &system.inputSystemHash, 16), 0);
        int32_t head[3];
        memcpy(head, core.data() + 24, 12);
        EXPECT_EQ(head[0], 20);
        EXPECT_EQ(head[1], 20);
        EXPECT_EQ(head[2], 96);
        size_t offset = 56;
        int32_t texelBytes = 0, clusterBytes = 0, materialBytes = 0;
        const uint8_t* texelMap = GIBlock(core, offset, texelBytes);
        offset = 24;
        const uint8_t* clusters = GIBlock(workspace, offset, clusterBytes);
        offset = 24;
        const uint8_t* materialGuids = GIBlock(materials, offset, materialBytes);
        ASSERT_TRUE(texelMap != nullptr && texelBytes == 20 * 20 * 4);
        ASSERT_TRUE(clusters != nullptr && clusterBytes == 96 * 44);
        ASSERT_TRUE(materialGuids != nullptr && materialBytes == 96 * 16);

        // The probes: the description's two positions as the one probe set the mapping names,
        // whose files hold them too.
        dynamic_array<Hash128> probeSets(kMemTempAlloc);
        mapping.GetProbesetHashes(probeSets);
        ASSERT_EQ(probeSets.size(), 1u);
        const LightProbes* probes = static_cast<const LightProbes*>(settings->GetLightProbes());
        ASSERT_NE(probes, nullptr);
        ASSERT_TRUE(probes->IsDerivedFrom(LightProbes::GetStaticTypeRecord()));
        ASSERT_EQ(probes->GetProbeCount(), 2);
        EXPECT_EQ(probes->GetData().m_Positions[0], Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(probes->GetData().m_Positions[1], Vector3f(0.25f, 0.3f, 0.7f));
        ASSERT_EQ(probes->GetData().m_ProbeSets.size(), 1u);
        EXPECT_EQ(probes->GetData().m_ProbeSets[0].m_Hash, probeSets[0]);
        EXPECT_EQ(probes->GetData().m_ProbeSets[0].m_Size, 2);
        EXPECT_FALSE(ReadGIFile(giFolder, probeSets[0], "rpc.sse").empty());
        const std::vector<uint8_t> positions = ReadGIFile(giFolder, probeSets[0], "pos");
        ASSERT_EQ(positions.size(), 4u + 2 * 16);
        float second[3];
        memcpy(second, positions.data() + 4 + 16, 12);
        EXPECT_EQ(Vector3f(second[0], second[1], second[2]), Vector3f(0.25f, 0.3f, 0.7f));

        // The renderers: realtime lightmap 0 at the system's place in the atlas, each quad's
        // lightmap uv over texels of the cluster at its centre, of its renderer's material.
        ASSERT_EQ(renderers.size(), 6u);
        for (MeshRenderer* renderer : renderers)
        {
            SCOPED_TRACE(renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->GetName() : "a renderer");
            EXPECT_EQ(renderer->GetLightmapIndex(kLightmapDynamic), 0);
            const Vector4f& st = renderer->GetRenderData().lightmapST[kLightmapDynamic];
            EXPECT_EQ(st, Vector4f(20.0f / 32.0f, 20.0f / 32.0f, 0.0f, 0.0f));
            const EnlightenRendererInformation* record = mapping.FindRendererInformation(renderer->GetInstanceID());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->systemId, 0);
            const MeshFilter* filter = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObjectPtr()->QueryComponent<MeshFilter>() : nullptr;
            ASSERT_NE(filter, nullptr);
            const Mesh* mesh = static_cast<const Mesh*>(LoadObjectByInstanceID(filter->GetSharedMeshID()));
            ASSERT_NE(mesh, nullptr);
            ASSERT_EQ(mesh->GetVertexCount(), 64u);
            std::vector<Vector3f> vertices(64);
            std::vector<float> uvs(128);
            mesh->GetVertices(vertices.data());
            mesh->GetUVs(1, uvs.data(), 2);
            for (int quad = 0; quad < 16; ++quad)
            {
                Vector3f centre(0, 0, 0);
                float u = 0.0f, v = 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    centre += vertices[size_t(4 * quad + k)] * 0.25f;
                    u += uvs[size_t(2 * (4 * quad + k))] * 0.25f;
                    v += uvs[size_t(2 * (4 * quad + k)) + 1] * 0.25f;
                }
                const int32_t x = int32_t(u * 20.0f), y = int32_t(v * 20.0f);
                ASSERT_TRUE(x >= 0 && x < 20 && y >= 0 && y < 20) << quad;
                int32_t cluster;
                memcpy(&cluster, texelMap + 4 * (y * 20 + x), 4);
                ASSERT_TRUE(cluster >= 0 && cluster < 96) << quad;
                float position[3];
                memcpy(position, clusters + 44 * cluster, 12);
                EXPECT_LT(Magnitude(centre - Vector3f(position[0], position[1], position[2])), 1e-5f) << quad;
                EXPECT_EQ(memcmp(materialGuids + 16 * cluster, &record->instanceHash, 16), 0) << quad;
            }
        }
        EXPECT_TRUE(capture.Messages().empty());
    }
}

// The realtime-GI scenes loaded asynchronously (the GI module's scene-load calls traced): the
// closed box replaces level0 (the loading thread sets the loading flag; the time slices run
// until one is done, that one asking the solver for one relight-all and one update; its set-up
// makes its one system live and publishes its atlas with output), the open floor joins it
// additively (two systems, two atlases), its unload takes its system and atlas out again, and
// the listed scene that replaces the closed box leaves no system and no realtime lightmap.
// The open floor's sun and spot light, written into the realtime-GI scene as Light components,
// reach the solver through the frame step's light list once the scene is live, and the GI
// trace shows the probe output of the converged solution.
TEST_F(SampleGame, HeadlessTheRealtimeGIScenesLightsReachTheSolver)
{
    const std::string game = BuildVariant("GILightsGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/open_floor.txt"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
    const GameRun run = Play(game, options, Environment{{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n", "GI trace: set-up of scene ",
                                             ": 1 live systems, 1 realtime lightmaps (1 with output)\n",
                                             "GI trace: frame step: 2 realtime lights in the solver\n", "GI trace: converged probe output: ",
                                             "SampleGame: 20 frames, checks passed"}))
        << text;
    // Two probes of 27 values each.
    const size_t at = text.rfind("GI trace: converged probe output: ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream values(text.substr(at + 34, text.find('\n', at) - at - 34));
    size_t count = 0;
    for (float value; values >> value;)
        ++count;
    EXPECT_EQ(count, 54u) << text.substr(at, 200);
}

TEST_F(SampleGame, HeadlessAsynchronousLoadsOfRealtimeGIScenesGoLiveInTimeSlicesAndUnloadingTakesThemOut)
{
    const std::string game = BuildVariant("GILoadsGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-scene",
                                                          MORIX_GI_SCENES_FOLDER "/open_floor.txt"});
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-gi-loads", "-quit-after-frames", "200"});
    const GameRun run = Play(game, options, Environment{{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string slice = "GI trace: time slice of scene ";
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"GI trace: on, as MORIX_TEST_GI_TRACE asks\n", "SampleGame: GI loads: loading RealtimeGI asynchronously at frame 1\n",
               "GI trace: scene load begins on the loading thread\n", slice, "; solver requests: RelightAll, Update\n", "GI trace: set-up of scene ",
               ": 1 live systems, 1 realtime lightmaps (1 with output)\n", "SampleGame: GI loads: step 1 done at frame ", "scenes loaded: RealtimeGI\n",
               "SampleGame: GI loads: loading RealtimeGI2 additively", "GI trace: scene load begins on the loading thread\n", slice,
               "; solver requests: RelightAll, Update\n", "GI trace: additive set-up of scene ", ": 2 live systems, 2 realtime lightmaps (2 with output)\n",
               "scenes loaded: RealtimeGI, RealtimeGI2\n", "SampleGame: GI loads: unloading RealtimeGI2", "GI trace: unload of scene ",
               ": 1 live systems, 1 realtime lightmaps (1 with output)\n", "SampleGame: GI loads: loading " + ListedScenes()[0].name + " in their place",
               "GI trace: unload of scene ", ": 0 live systems, 0 realtime lightmaps (0 with output)\n", "GI trace: set-up of scene ",
               ": 0 live systems, 0 realtime lightmaps (0 with output)\n", "SampleGame: GI loads: all done at frame ",
               "SampleGame: 200 frames, checks passed"}))
        << text;
    // Each load's time slices (the listed scene's too, whose empty mapping takes the closed box's
    // system out): those before the last are not done and ask the solver nothing; the last is
    // done and asks for the relight-all and the update once.
    size_t done = 0;
    for (size_t at = text.find(slice); at != std::string::npos; at = text.find(slice, at + 1))
    {
        const std::string line = text.substr(at, text.find('\n', at) - at);
        if (line.find(": done; ") != std::string::npos)
        {
            ++done;
            EXPECT_NE(line.find("solver requests: RelightAll, Update"), std::string::npos) << line;
        }
        else
            EXPECT_NE(line.find(": not done; solver requests: none"), std::string::npos) << line;
    }
    EXPECT_EQ(done, 3u) << text;
    size_t albedoRecords = 0;
    EXPECT_EQ(Joined(RecordsOtherThanTheGamesAndNoDeviceAlbedo(text, albedoRecords)), "") << text;
    EXPECT_GE(albedoRecords, 2u) << "each scene's system queued for its albedo" << text;
}

// The realtime-GI scene drawn on OpenGL: its patches' albedo is drawn through the lit shader's
// meta pass when the scene's system goes live, so no material lacks a meta pass, the device has
// no error to report, and the game's checks of a clean log pass.
TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneDrawsItsAlbedoThroughTheLitShadersMetaPass)
{
    const std::string game = BuildVariant("DrawnGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "160", "-screen-height", "120"});
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20", "-sample-windowed"});
    const GameRun run = PlayOnOpenGL(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                             "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n",
                                             "SampleGame: 20 frames, checks passed"}))
        << text;
    EXPECT_EQ(text.find("does not have Meta pass"), std::string::npos) << text;
    EXPECT_EQ(text.find(kNoDeviceAlbedoRecord), std::string::npos) << text;
    EXPECT_EQ(text.find("GI: Setting up material"), std::string::npos) << text;
}

// The running player on OpenGL lights the realtime-GI scene by itself: the closed box's patches
// drawn through the lit shader's meta pass in their materials' albedo and emission, its point
// light a Light component of the scene, the flat ambient sky sent as its environment. Once the
// solution has converged, the probe output equals the NumPy reference of the description under
// that sky (the ambient colour 0.2 linearised).
TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneLitByItsOwnLightAndSkySolvesToTheNumPyReference)
{
    const std::string game = BuildVariant("LitGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // GammaToLinear(0.2) = ((0.2 + 0.055) / 1.055)^2.4 (NumPy, single precision).
    scene += "sky 0.033104762 0.033104762 0.033104762\n";
    const std::string path = (root / "closed_box_sky.txt").string();
    std::ofstream(path) << scene;
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(path, description.system.clusterCount, int(description.scene.probes.size()));
    ASSERT_TRUE(reference.ok);

    std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "160", "-screen-height", "120"});
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "300", "-sample-windowed"});
    const GameRun run = PlayOnOpenGL(game, options, {{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string marker = "GI trace: converged probe output: ";
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                             "GI trace: frame step: 1 realtime lights in the solver\n", marker,
                                             "SampleGame: 300 frames, checks passed"}))
        << text;
    const size_t at = text.rfind(marker);
    ASSERT_NE(at, std::string::npos) << text;
    std::istringstream values(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
    std::vector<float> output;
    for (float value; values >> value;)
        output.push_back(value);
    ASSERT_EQ(output.size(), reference.probes.size());
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << "probe value " << i;
}

// The running player relights the realtime-GI scene when its lights and sky change: the closed
// box with a spot light added, whose light-changes script at the scene's 120th frame turns the
// ambient sky to 0.4 grey and the point light to (0.5, 1, 0.5) at intensity 1.5 and range 1.8.
// The converged probe output before the change equals the NumPy reference of the description,
// the one after it the reference of the changed lights and sky.
TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneFollowsItsLightAndSkyChangesToTheNumPyReference)
{
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string pointLine = "light point 0.5 0.5 0.5  1 0.9 0.8  2";
    ASSERT_NE(original.find(pointLine), std::string::npos);
    const std::string withSpot = original + "light spot 0.5 0.95 0.5  0 -1 0  0.5 0.5 0.5  1.5 60\n";
    const std::string scenePath = (root / "closed_box_spot.txt").string();
    std::ofstream(scenePath) << withSpot;
    // GammaToLinear of 0.2, of 0.4 and of the changed point light's products 0.75 and 1.5
    // (NumPy, single precision).
    std::string before = withSpot + "sky 0.033104762 0.033104762 0.033104762\n";
    std::string after = withSpot + "sky 0.13286833 0.13286833 0.13286833\n";
    after.replace(after.find(pointLine), pointLine.size(), "light point 0.5 0.5 0.5  0.5225216 2.4400616 0.5225216  1.8");
    const auto solve = [&](const std::string& text, const char* name) {
        const std::string path = (root / name).string();
        std::ofstream(path) << text;
        return PatchSceneFixture::SolveWithNumPy(path, description.system.clusterCount, int(description.scene.probes.size()));
    };
    const PatchSceneFixture::Reference first = solve(before, "before.txt");
    const PatchSceneFixture::Reference second = solve(after, "after.txt");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);

    const std::string game = BuildVariant("GIChangesGame", {"--realtime-gi-scene", scenePath, "--realtime-gi-light-changes"});
    std::vector<std::string> options = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "160", "-screen-height", "120"});
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "400", "-sample-windowed"});
    const GameRun run = PlayOnOpenGL(game, options, {{"MORIX_TEST_GI_TRACE", "1"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string marker = "GI trace: converged probe output: ", changed = "SampleGame: the lights changed at frame 120 of the scene";
    EXPECT_TRUE(test::HasLinesInOrder(text, {"GI trace: frame step: 2 realtime lights in the solver\n", marker, changed, marker,
                                             "SampleGame: 400 frames, checks passed"}))
        << text;
    const auto outputBefore = [&](size_t end) {
        std::vector<float> output;
        const size_t at = text.rfind(marker, end);
        if (at == std::string::npos)
            return output;
        std::istringstream values(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
        for (float value; values >> value;)
            output.push_back(value);
        return output;
    };
    const auto expectProbes = [](const std::vector<float>& output, const PatchSceneFixture::Reference& reference, const char* when) {
        ASSERT_EQ(output.size(), reference.probes.size()) << when;
        for (size_t i = 0; i < output.size(); ++i)
            EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << when << ": probe value " << i;
    };
    ASSERT_NE(text.find(changed), std::string::npos) << text;
    expectProbes(outputBefore(text.find(changed)), first, "before the change");
    expectProbes(outputBefore(std::string::npos), second, "after the change");
}

// The running player relights the realtime-GI scene when its surfaces change colour: the closed
// box, whose surface-changes script at the scene's 150th frame makes its floor glow in (1, 0.5,
// 0) through DynamicGI.SetEmissive (the fast path, drawing nothing) and at its 300th turns its
// red wall's material blue (0.2, 0.2, 0.8) and asks for the wall's GI materials again (drawn
// through the meta pass and read back). The converged probe output before each change and at the
// end equals the NumPy reference of the description as it then stands (the floor's emission
// linearised, the wall's new albedo, the floor still glowing after the wall is drawn again), and
// so does the realtime lightmap that the running player's GPU holds, read back texel by texel.
// On OpenGL, or on Vulkan under an X server.
void SampleGame::ExpectSurfaceChangesFollowTheNumPyReference(bool vulkan)
{
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    // GammaToLinear(0.2), the flat ambient sky (NumPy, single precision).
    const std::string original = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) +
                                 "sky 0.033104762 0.033104762 0.033104762\n";
    const std::string floorLine = "patch 0 0 0  0 0 1  1 0 0  4 4  0.8 0.8 0.8  0 0 0";
    const std::string wallLine = "patch 0 0 0  0 1 0  0 0 1  4 4  0.8 0.2 0.2  0 0 0";
    ASSERT_NE(original.find(floorLine), std::string::npos);
    ASSERT_NE(original.find(wallLine), std::string::npos);
    // The floor's emission (1, 0.5, 0) in linear space: 1, ((0.5 + 0.055) / 1.055)^2.4, 0.
    std::string glowing = original;
    glowing.replace(glowing.find(floorLine), floorLine.size(), "patch 0 0 0  0 0 1  1 0 0  4 4  0.8 0.8 0.8  1 0.21404114 0");
    std::string blue = glowing;
    blue.replace(blue.find(wallLine), wallLine.size(), "patch 0 0 0  0 1 0  0 0 1  4 4  0.2 0.2 0.8  0 0 0");
    const auto solve = [&](const std::string& text, const char* name) {
        const std::string path = (root / name).string();
        std::ofstream(path) << text;
        return PatchSceneFixture::SolveWithNumPy(path, description.system.clusterCount, int(description.scene.probes.size()));
    };
    const PatchSceneFixture::Reference first = solve(original, "as_built.txt");
    const PatchSceneFixture::Reference second = solve(glowing, "glowing_floor.txt");
    const PatchSceneFixture::Reference third = solve(blue, "blue_wall.txt");
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    ASSERT_TRUE(third.ok);

    const std::string game =
        BuildVariant("GISurfacesGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-surface-changes"});
    // X11 windows of the Vulkan runs are at least 320 x 240.
    const std::vector<std::string> common = {"-screen-width", vulkan ? "320" : "160", "-screen-height", vulkan ? "240" : "120", "-logfile",
                                             log.string(), "-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "480",
                                             "-sample-windowed"};
    GameRun run;
    if (vulkan)
    {
        fs::remove(validationLog);
        std::vector<std::string> arguments = {"-a", "-s", "-screen 0 640x480x24", game, "-force-vulkan"};
        arguments.insert(arguments.end(), common.begin(), common.end());
        Environment environment = VulkanSettings();
        environment.push_back({"MORIX_TEST_GI_TRACE", "1"});
        run = Play("/usr/bin/xvfb-run", arguments, environment);
    }
    else
    {
        std::vector<std::string> options = {"-force-glcore", "-force-gfx-without-build"};
        options.insert(options.end(), common.begin(), common.end());
        run = PlayOnOpenGL(game, options, {{"MORIX_TEST_GI_TRACE", "1"}});
    }
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    if (vulkan)
    {
        EXPECT_NE(text.find("Forcing GfxDevice: Vulkan"), std::string::npos) << text;
        const ScreenshotReport validation = CheckVulkanLog(log, validationLog);
        EXPECT_EQ(validation.status, 0) << validation.text << text;
    }
    const std::string marker = "GI trace: converged probe output: ";
    const std::string glows = "SampleGame: the emission of GI Patch 0 changed at frame 150 of the scene: 1 0.5 0\n";
    const std::string turnsBlue = "SampleGame: the colour of GI Patch 2 changed at frame 300 of the scene: 0.2 0.2 0.8\n";
    EXPECT_TRUE(test::HasLinesInOrder(text, {marker, glows, marker, turnsBlue, marker, "SampleGame: 480 frames, checks passed"})) << text;
    EXPECT_EQ(text.find("does not have Meta pass"), std::string::npos) << text;
    const auto outputBefore = [&](size_t end) {
        std::vector<float> output;
        const size_t at = text.rfind(marker, end);
        if (at == std::string::npos)
            return output;
        std::istringstream values(text.substr(at + marker.size(), text.find('\n', at) - at - marker.size()));
        for (float value; values >> value;)
            output.push_back(value);
        return output;
    };
    const auto expectProbes = [](const std::vector<float>& output, const PatchSceneFixture::Reference& reference, const char* when) {
        ASSERT_EQ(output.size(), reference.probes.size()) << when;
        for (size_t i = 0; i < output.size(); ++i)
            EXPECT_NEAR(output[i], reference.probes[i], 1e-4f + 2e-3f * std::fabs(reference.probes[i])) << when << ": probe value " << i;
    };
    // The realtime lightmap as the GPU holds it: every texel of a cluster is that cluster's
    // NumPy output within the format's quantum (and the half floats it was read back through).
    const std::string lightmapMarker = "GI trace: converged realtime lightmap on the GPU: ";
    const auto expectLightmap = [&](size_t end, const PatchSceneFixture::Reference& reference, const char* when) {
        const size_t at = text.rfind(lightmapMarker, end);
        ASSERT_NE(at, std::string::npos) << when;
        std::istringstream values(text.substr(at + lightmapMarker.size(), text.find('\n', at) - at - lightmapMarker.size()));
        std::string word, times;
        int32_t format = 0, width = 0, height = 0;
        char comma = 0;
        values >> word >> format >> comma >> width >> times >> height >> comma;
        std::vector<float> texels;
        for (float value; values >> value;)
            texels.push_back(value);
        ASSERT_EQ(texels.size(), size_t(width) * size_t(height) * 4) << when;
        const int32_t w = description.system.width, h = description.system.height;
        ASSERT_LE(w, width);
        ASSERT_LE(h, height);
        const bool rgb9e5 = format == kTexFormatRGB9E5;
        int checked = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const int32_t cluster = description.system.texelMap[size_t(y) * size_t(w) + size_t(x)];
                if (cluster < 0)
                    continue;
                const float* texel = &texels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // Read back as A, R, G, B.
                float rgb[3] = {texel[1], texel[2], texel[3]};
                if (!rgb9e5)
                {
                    uint8_t bytes[4];
                    for (int c = 0; c < 4; ++c)
                        bytes[c] = uint8_t(std::lround(std::clamp(texel[(c + 1) % 4], 0.0f, 1.0f) * 255.0f));
                    Enlighten::DecodeRgbm(bytes, rgb);
                }
                const float* expected = &reference.output[3 * size_t(cluster)];
                const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
                const float quantum = (rgb9e5 ? largest / 512.0f : largest / 255.0f + 5.0f / 65025.0f) + largest / 1024.0f;
                for (int c = 0; c < 3; ++c)
                    ASSERT_TRUE(PatchSceneFixture::Close(rgb[c], expected[c], quantum))
                        << when << ": texel " << x << "," << y << " channel " << c << ": " << rgb[c] << " against " << expected[c];
                ++checked;
            }
        EXPECT_GT(checked, 0) << when;
    };
    ASSERT_NE(text.find(glows), std::string::npos) << text;
    ASSERT_NE(text.find(turnsBlue), std::string::npos) << text;
    expectProbes(outputBefore(text.find(glows)), first, "as built");
    expectProbes(outputBefore(text.find(turnsBlue)), second, "with the floor glowing");
    expectProbes(outputBefore(std::string::npos), third, "with the wall blue");
    expectLightmap(text.find(glows), first, "as built");
    expectLightmap(text.find(turnsBlue), second, "with the floor glowing");
    expectLightmap(std::string::npos, third, "with the wall blue");
}

TEST_F(SampleGame, OnOpenGLTheRealtimeGISceneFollowsItsSurfacesColoursToTheNumPyReference)
{
    ExpectSurfaceChangesFollowTheNumPyReference(false);
}

// The same on Vulkan (lavapipe under an X server of its own, the validation layer on): the meta
// pass's target holds its rows bottom first there too, so the solver gets the same albedo and
// emission and the GPU's lightmap the same texels.
TEST_F(SampleGame, UnderAnXServerOnVulkanTheRealtimeGISceneFollowsItsSurfacesColoursToTheNumPyReference)
{
    ExpectSurfaceChangesFollowTheNumPyReference(true);
}

// The realtime GI's debug view in the running player: the closed box under its flat ambient sky,
// whose GI-debug-view script shows the irradiance view and plays the cycle from the scene's
// first frame, and at its 300th frame plays it afresh, steps three renderers on (to "GI Patch 3",
// the wall x = 1) and pauses it there. After the camera of the last frame the system's texture
// is drawn in the screen's corner with its white border, the wall's realtime UV layout over it
// and the wall's bounds over the scene. The screenshot of that frame is checked by
// check_gi_debug_view.py against numbers from here: each texel's colour the NumPy reference
// solved for its cluster (the texel map of the description), the quads of the wall's mesh in its
// realtime lightmap uv and its corners, read back from the level, and the builder's camera.
void SampleGame::ExpectGIDebugViewDrawnAsPredicted(bool vulkan)
{
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    std::ifstream in(description.path);
    // GammaToLinear(0.2), the flat ambient sky (NumPy, single precision).
    const std::string scene =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + "sky 0.033104762 0.033104762 0.033104762\n";
    const std::string scenePath = (root / "closed_box_sky.txt").string();
    std::ofstream(scenePath) << scene;
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(scenePath, description.system.clusterCount, int(description.scene.probes.size()));
    ASSERT_TRUE(reference.ok);

    const std::string name = vulkan ? "GIDebugViewVulkanGame" : "GIDebugViewGame";
    const std::string game =
        BuildVariant(name, {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-debug-view"});
    const fs::path shot = root / (name + ".png");
    fs::remove(shot);
    // X11 windows of the Vulkan runs are at least 320 x 240.
    const std::vector<std::string> common = {
        "-screen-width",    vulkan ? "320" : "160", "-screen-height",     vulkan ? "240" : "120", "-logfile",
        log.string(),       "-sample-scene",        kRealtimeGISceneName, "-quit-after-frames",   "400",
        "-sample-windowed", "-screenshot",          shot.string()};
    GameRun run;
    if (vulkan)
    {
        fs::remove(validationLog);
        std::vector<std::string> arguments = {"-a", "-s", "-screen 0 640x480x24", game, "-force-vulkan"};
        arguments.insert(arguments.end(), common.begin(), common.end());
        run = Play("/usr/bin/xvfb-run", arguments, VulkanSettings());
    }
    else
    {
        std::vector<std::string> options = {"-force-glcore", "-force-gfx-without-build"};
        options.insert(options.end(), common.begin(), common.end());
        run = PlayOnOpenGL(game, options);
    }
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << "signal " << run.signal << "\n" << run.output << text;
    if (vulkan)
    {
        EXPECT_NE(text.find("Forcing GfxDevice: Vulkan"), std::string::npos) << text;
        const ScreenshotReport validation = CheckVulkanLog(log, validationLog);
        EXPECT_EQ(validation.status, 0) << validation.text << text;
    }
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
               "SampleGame: the GI debug view shows texture type 3, cycling True, paused False\n",
               "SampleGame: the GI debug view holds instance 3 at frame 300 of the scene, cycling True, paused True\n",
               "SampleGame: screenshot requested at frame 400", "SampleGame: 400 frames, checks passed"}))
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;

    // The selected renderer (the cycle's fourth entry: the mapping's fourth renderer record) and
    // its mesh, read back from the level; the patches' vertices are in world space.
    const fs::path data = root / (name + "_Data");
    const std::string level = (data / ("level" + std::to_string(ListedScenes().size() + 1))).string();
    std::ostringstream json;
    json.precision(9);
    {
        ReadBackStore files(level, (data / "sharedassets0.assets").string());
        ObjectStore& store = GetObjectStore();
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        LightmapSettings* settings = nullptr;
        std::vector<MeshRenderer*> renderers;
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            Object* object = LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i]));
            if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
                settings = static_cast<LightmapSettings*>(object);
            if (object != nullptr && object->IsDerivedFrom(MeshRenderer::GetStaticTypeRecord()))
                renderers.push_back(static_cast<MeshRenderer*>(object));
        }
        ASSERT_NE(settings, nullptr);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetRenderers().size(), 6u);
        const InstanceID selected = mapping.GetRenderers()[3].renderer;
        MeshRenderer* renderer = nullptr;
        for (MeshRenderer* candidate : renderers)
            if (candidate->GetInstanceID() == selected)
                renderer = candidate;
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->GetGameObjectPtr(), nullptr);
        EXPECT_EQ(std::string(renderer->GetGameObjectPtr()->GetName()), "GI Patch 3");
        const MeshFilter* filter = renderer->GetGameObjectPtr()->QueryComponent<MeshFilter>();
        ASSERT_NE(filter, nullptr);
        const Mesh* mesh = static_cast<const Mesh*>(LoadObjectByInstanceID(filter->GetSharedMeshID()));
        ASSERT_NE(mesh, nullptr);
        const size_t vertexCount = mesh->GetVertexCount();
        ASSERT_EQ(vertexCount % 4, 0u);
        std::vector<Vector3f> vertices(vertexCount);
        std::vector<float> uvs(vertexCount * 2);
        mesh->GetVertices(vertices.data());
        mesh->GetUVs(1, uvs.data(), 2);

        const int32_t w = description.system.width, h = description.system.height;
        json << "{\"width\": " << w << ", \"height\": " << h << ", \"gamma\": true, \"texels\": [";
        for (int32_t i = 0; i < w * h; ++i)
        {
            const int32_t cluster = description.system.texelMap[size_t(i)];
            json << (i > 0 ? ", " : "");
            if (cluster < 0)
                json << "null";
            else
                json << "[" << reference.output[3 * size_t(cluster)] << ", " << reference.output[3 * size_t(cluster) + 1] << ", "
                     << reference.output[3 * size_t(cluster) + 2] << "]";
        }
        json << "], \"quads\": [";
        for (size_t quad = 0; quad < vertexCount / 4; ++quad)
        {
            json << (quad > 0 ? ", " : "") << "[";
            for (size_t k = 0; k < 4; ++k)
                json << (k > 0 ? ", " : "") << "[" << uvs[2 * (4 * quad + k)] << ", " << uvs[2 * (4 * quad + k) + 1] << "]";
            json << "]";
        }
        json << "], \"corners\": [";
        for (size_t i = 0; i < vertexCount; ++i)
            json << (i > 0 ? ", " : "") << "[" << vertices[i].x << ", " << vertices[i].y << ", " << vertices[i].z << "]";
        // The builder's camera of the debug view's scene.
        json << "], \"camera\": {\"position\": [0.5, 0.5, -1.2], \"fieldOfView\": 60}}\n";
    }
    const fs::path view = root / (name + ".json");
    std::ofstream(view) << json.str();
    const ScreenshotReport report = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_gi_debug_view.py " +
                                             view.string() + " " + shot.string() + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_gi_debug_view: passed"), std::string::npos) << report.text;
}

TEST_F(SampleGame, OnOpenGLTheGIDebugViewDrawsTheSelectedSystemsIrradianceWithItsBorderLayoutAndBounds)
{
    ExpectGIDebugViewDrawnAsPredicted(false);
}

TEST_F(SampleGame, UnderAnXServerOnVulkanTheGIDebugViewDrawsTheSelectedSystemsIrradianceWithItsBorderLayoutAndBounds)
{
    ExpectGIDebugViewDrawnAsPredicted(true);
}

// The realtime-GI scene with its GI data damaged: the texture of its system gone, its probe
// set's core cut short. The player logs what it could not open or read, with the path it
// tried under the data folder and the kit's own text for the core, and plays the scene on; the
// game's check of a clean log fails the run.
TEST_F(SampleGame, HeadlessDamagedGIDataOfTheRealtimeGISceneIsLoggedAndTheScenePlaysOn)
{
    const std::string game = BuildVariant("DamagedGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    const fs::path giFolder = root / "DamagedGIGame_Data/Assets/Scenes/GI/RealtimeGI";
    fs::path texture, probeCore;
    for (const auto& entry : fs::recursive_directory_iterator(giFolder))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rgb") == 0)
            texture = entry.path();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rpc.sse") == 0)
            probeCore = entry.path();
    }
    ASSERT_FALSE(texture.empty());
    ASSERT_FALSE(probeCore.empty());
    ASSERT_TRUE(fs::remove(texture));
    fs::resize_file(probeCore, 100);
    const std::string textureName = texture.filename().string();
    const std::string relativeTexture = textureName.substr(0, 2) + "/" + textureName;
    const std::string probeName = probeCore.filename().string();

    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
    const GameRun run = Play(game, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 1) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
               "Failed opening GI file at relative path: '" + relativeTexture + "'. Absolute path: '" + (giFolder / relativeTexture).string() + "'.\n",
               "Failed loading Enlighten system data for hash: 0x" + textureName.substr(0, 32) + "\n",
               "ReadRadProbeSetCore failed : corrupt data\n", "Failed reading from: '" + probeName.substr(0, 2) + "/" + probeName + "'.\n",
               "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n"}))
        << text;
    // While the scene loads: the load's time slice reads the files and makes what it read live
    // (the previous scene's update manager is there), the scene set-up that follows reads the
    // probe set again (the damaged system keeps what it read) and makes the rest live once more,
    // then publishes an atlas without output (the game's check at the end repeats them).
    const std::string loading = text.substr(0, text.find("SampleGame: scene RealtimeGI: frame 10"));
    const std::string notLive = "Error adding Enlighten system data: " + textureName.substr(0, 32) + ". RadiosityData is missing.\n";
    const std::string probeSetNotLive = "Error adding Enlighten probeset " + probeName.substr(0, 32) + ": Data not available.\n";
    EXPECT_TRUE(test::HasLinesInOrder(loading, {"Failed loading Enlighten system data for hash: 0x", notLive, probeSetNotLive,
                                                "ReadRadProbeSetCore failed : corrupt data\n", notLive, probeSetNotLive,
                                                "GI output for inputsystem: "}))
        << text;
    EXPECT_EQ(Occurrences(loading, "Failed "), 4u) << text;
    EXPECT_EQ(Occurrences(loading, "(Filename: "), 11u + Occurrences(loading, "SampleGame: ")) << text;
}


// The realtime-GI scene in a streamed-scene bundle, its GI files only inside the archive under
// "Lightmaps" (the data folder has no GI folder): the driver loads the bundle and the scene by
// name, and the player finds the system and the probe set in the archive; its system goes live
// and the log is clean. In a second game the bundle's probe-set core (the bytes the GI writer
// makes of the same description, found in the stored archive) has its magic wiped: the kit's
// text and the loader's name the file, the system still goes live, and the scene plays on.
TEST_F(SampleGame, HeadlessARealtimeGISceneOfAStreamedSceneBundleReadsItsGIDataFromTheArchive)
{
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    const fs::path expected = root / "ExpectedGIFiles";
    ASSERT_TRUE(GIDataWriter::WriteGIDataFiles(expected.string(), description.scene, description.system));
    std::string probeCore, systemCore;
    for (const auto& entry : fs::recursive_directory_iterator(expected))
    {
        const std::string name = entry.path().filename().string();
        const std::string relative = fs::relative(entry.path(), expected).string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rpc.sse") == 0)
            probeCore = relative;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".rsc.sse") == 0)
            systemCore = relative;
    }
    ASSERT_FALSE(probeCore.empty());
    ASSERT_FALSE(systemCore.empty());
    const std::string probeCoreBytes = ReadFile(expected / probeCore);
    ASSERT_GT(probeCoreBytes.size(), 8u);

    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged ? "the probe-set core damaged" : "the bundle as written");
        const std::string name = damaged ? "BundledDamagedGIGame" : "BundledGIGame";
        const std::string game = BuildVariant(name, {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt", "--realtime-gi-bundle"});
        const fs::path data = root / (name + "_Data");
        EXPECT_FALSE(fs::exists(data / "Assets/Scenes/GI")) << "the GI files are the archive's alone";
        const fs::path bundle = data / "RealtimeGI.bundle";
        ASSERT_TRUE(fs::exists(bundle));
        if (damaged)
        {
            std::string bytes = ReadFile(bundle);
            const size_t at = bytes.find(probeCoreBytes);
            ASSERT_NE(at, std::string::npos) << "the stored archive holds the core's bytes";
            ASSERT_EQ(bytes.find(probeCoreBytes, at + 1), std::string::npos);
            memset(&bytes[at], 0, 4);
            std::ofstream(bundle, std::ios::binary | std::ios::trunc) << bytes;
        }

        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(),
                       {"-sample-bundle", "RealtimeGI.bundle", "-sample-scene", kRealtimeGISceneName, "-quit-after-frames", "20"});
        const GameRun run = Play(game, options, Environment{{"MORIX_TEST_GI_TRACE", "1"}});
        const std::string text = ReadFile(log);
        const std::string live = ": 1 live systems, 1 realtime lightmaps (1 with output)\n";
        EXPECT_EQ(Occurrences(text, "Failed opening GI file"), 0u) << text;
        EXPECT_EQ(Occurrences(text, "Failed loading Enlighten system data"), 0u) << text;
        EXPECT_EQ(Occurrences(text, "RadiosityData is missing"), 0u) << text;
        if (!damaged)
        {
            EXPECT_EQ(run.exitCode, 0) << run.output << text;
            EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loaded the bundle RealtimeGI.bundle with the scenes Assets/Scenes/RealtimeGI.morix\n",
                                                     "SampleGame: loading the scene RealtimeGI at frame 1\n", "GI trace: set-up of scene ", live,
                                                     "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n",
                                                     "SampleGame: 20 frames, checks passed"}))
                << text;
            size_t albedoRecords = 0;
            EXPECT_EQ(Joined(RecordsOtherThanTheGamesAndNoDeviceAlbedo(text, albedoRecords)), "") << text;
            EXPECT_GE(albedoRecords, 1u) << text;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.output << text;
        const std::string probeSet = fs::path(probeCore).filename().string().substr(0, 32);
        EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: loading the scene RealtimeGI at frame 1\n",
                                                 "ReadRadProbeSetCore failed : invalid data format\n", "Failed reading from: '" + probeCore + "'.\n",
                                                 "Error adding Enlighten probeset " + probeSet + ": Data not available.\n",
                                                 "GI trace: set-up of scene ", live,
                                                 "SampleGame: scene RealtimeGI: frame 10 of the scene (frame 11)\n"}))
            << text;
    }
}

// The builder's realtime-GI scene read back and set up in this process through the GI module's
// manager, with the GI folder the builder wrote: its system goes live, its atlas is published as
// the lightmap settings' realtime lightmap, and once the lights, sky and albedo of the scene's
// description reach the solver (straight to the kit: the level's own lights, read here without a
// scene load, never become active and stay out of the light registry; the headless run above
// shows them reach the solver), the frame steps fill the atlas with the NumPy reference's solution of the
// description, quantised to RGB9e5.
TEST_F(SampleGame, TheRealtimeGISceneSetUpInProcessSolvesItsRealtimeLightmapToTheNumPyReference)
{
    const std::string game = BuildVariant("SolvedGIGame", {"--realtime-gi-scene", MORIX_GI_SCENES_FOLDER "/closed_box.txt"});
    const fs::path data = root / "SolvedGIGame_Data";
    const std::string level = (data / ("level" + std::to_string(ListedScenes().size() + 1))).string();
    const std::string giFolder = (data / "Assets/Scenes/GI/RealtimeGI").string();
    PatchSceneFixture::LoadedScene description("closed_box");
    ASSERT_TRUE(description.ok);
    const PatchSceneFixture::Reference reference =
        PatchSceneFixture::SolveWithNumPy(description.path, description.system.clusterCount, int(description.scene.probes.size()));
    ASSERT_TRUE(reference.ok);

    const GraphicsCapabilities savedCaps = GraphicsCapabilitiesInstance();
    GraphicsCapabilitiesInstance().maxTextureSize = 16384;
    GraphicsCapabilitiesInstance().npotSupport = 2;
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGB9E5] = true;
    ChooseIrradianceTextureFormat();
    NullGfxDevice device;
    SetMainGfxDevice(&device);
    SetBackendGfxDevice(&device);
    {
        ReadBackStore files(level, (data / "sharedassets0.assets").string());
        ObjectStore& store = GetObjectStore();
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        LightmapSettings* settings = nullptr;
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            Object* object = LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i]));
            if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()))
                settings = static_cast<LightmapSettings*>(object);
        }
        ASSERT_NE(settings, nullptr);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        ASSERT_EQ(mapping.GetSystems().size(), 1u);
        const EnlightenSystemInformation systemInfo = mapping.GetSystems()[0];
        const int32_t atlasSize = mapping.GetSystemAtlases()[0].atlasSize;
        {
            test::ConsoleCapture console{true};
            test::LogCapture log;
            RealtimeGIManager manager;
            manager.SetupSceneGI(1, false, String(giFolder.c_str()), false);
            EXPECT_EQ(log.Messages(), std::vector<std::string>{});
            AtlasedSystem* system = manager.FindLiveSystem(systemInfo.radiositySystemHash);
            ASSERT_NE(system, nullptr);
            const dynamic_array<LightmapTextureIDs>& published = settings->GetSharedData().GetRealtimeTextures();
            ASSERT_EQ(published.size(), 1u);
            Texture2D* irradiance = manager.GetSystemOutputTexture(systemInfo.radiositySystemHash, 0);
            ASSERT_NE(irradiance, nullptr);
            EXPECT_EQ(published[0].colour, irradiance->GetTextureID());
            Texture2D& lightmap = *irradiance;
            EXPECT_EQ(lightmap.GetTextureFormat(), kTexFormatRGB9E5);
            EXPECT_EQ(lightmap.GetDataWidth(), atlasSize);

            HLRTManager* kit = manager.GetUpdateManagerIfCreated();
            ASSERT_NE(kit, nullptr);
            for (const Enlighten::LightUpdateRecord& record : description.lights->records)
                kit->GetWorker()->EnqueueCommand<KitTestObjects::LightCommand>(record);
            if (!description.sky.empty())
                kit->UpdateEnvironment(KitTestObjects::kEnvironmentGuid, Enlighten::kEnvironmentResolution, description.sky.data());
            RadiosityData* radiosity = manager.GetGIDataStore().FindSystem(systemInfo.radiositySystemHash);
            ASSERT_NE(radiosity, nullptr);
            const int32_t w = description.system.width, h = description.system.height;
            ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(radiosity->GetDynamicMaterialWorkspace(), radiosity->materialData,
                                                                     {description.albedoTexture.data(), w, h, w * 4}, 1,
                                                                     radiosity->GetAlbedoBuffer()));
            ASSERT_TRUE(Enlighten::InitialiseEmissiveBufferFromTexture(radiosity->GetDynamicMaterialWorkspace(), radiosity->materialData,
                                                                       {description.emissionTexture.data(), w, h, w * 8}, 1,
                                                                       radiosity->GetEmissiveBuffer()));
            Enlighten::AlbedoRecord albedo;
            albedo.m_Albedo = radiosity->GetAlbedoBuffer();
            albedo.m_Emissive = radiosity->GetEmissiveBuffer();
            kit->GetWorker()->EnqueueCommand<KitTestObjects::AlbedoCommand>(system->GetId(), albedo);

            int frames = 0;
            while (frames < 3000 && !(system->GetSolutionData() != nullptr && system->IsConverged()))
            {
                UpdateRealtimeGI(); // no module manager here: nothing
                manager.Update();
                kit->Flush();
                ++frames;
            }
            ASSERT_LT(frames, 3000);
            manager.Update();
            kit->Flush();
            EXPECT_TRUE(system->atlas->valid[0]);

            const int32_t* texelMap = static_cast<const int32_t*>(radiosity->core->m_Blocks[0].m_Data);
            const uint8_t* pixels = lightmap.GetImageData()->GetData();
            int lit = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                {
                    const int32_t cluster = texelMap[y * w + x];
                    if (cluster < 0)
                        continue;
                    uint32_t packed;
                    memcpy(&packed, pixels + (size_t(y + systemInfo.atlasOffsetY) * size_t(atlasSize) + size_t(x + systemInfo.atlasOffsetX)) * 4, 4);
                    float rgb[3];
                    Enlighten::DecodeRgb9e5(packed, rgb);
                    const float* expected = &reference.output[3 * size_t(cluster)];
                    const float largest = std::max(expected[0], std::max(expected[1], expected[2]));
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_TRUE(PatchSceneFixture::Close(rgb[ch], expected[ch], largest / 512.0f))
                            << "texel " << x << "," << y << " channel " << ch << ": " << rgb[ch] << " against " << expected[ch];
                    lit += largest > 0.0f ? 1 : 0;
                }
            EXPECT_GT(lit, 0);
            settings->GetEnlightenSceneMapping().Clear();
            manager.SetupSceneGI(1, false, String(), true);
            EXPECT_TRUE(settings->GetSharedData().GetRealtimeTextures().empty());
        }
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    }
    SetMainGfxDevice(nullptr);
    SetBackendGfxDevice(nullptr);
    GraphicsCapabilitiesInstance() = savedCaps;
    ChooseIrradianceTextureFormat();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
