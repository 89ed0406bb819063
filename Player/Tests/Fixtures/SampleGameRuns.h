#pragma once

// What the sample game's end-to-end tests share: starting the built player under the game's
// name as a child process with a home and configuration folder of its own, waiting for it
// within the children's time limit, reading its log's records, the checkers it runs over its
// screenshots, logs and sound, and the SampleGame fixture. Test thread only.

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

#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/Files/Archive/ArchiveWriter.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "Player/Tests/Fixtures/VariantCache.h"
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/Animator/AnimatorEntry.h"
#include "Tools/SampleGame/Scenes/Bodies2D/Bodies2DEntry.h"
#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureEntry.h"
#include "Tools/SampleGame/Scenes/LegacyAnimation/LegacyAnimationEntry.h"
#include "Tools/SampleGame/Scenes/Movie/MovieEntry.h"
#include "Tools/SampleGame/Scenes/Occlusion/OcclusionEntry.h"
#include "Tools/SampleGame/Scenes/RealtimeGI/RealtimeGIEntry.h"
#include "Tools/SampleGame/Scenes/ScriptMeshes/ScriptMeshesEntry.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix::test::sample_game
{
namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string kGame = MORIX_SAMPLE_GAME_FOLDER "/SampleGame";
const std::string kGameData = MORIX_SAMPLE_GAME_FOLDER "/SampleGame_Data";
// Mesa's Vulkan driver (lavapipe), whose ICD the loader is pointed at.
const std::string kLavapipeIcd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
// Headless is batch mode: the forwarding client device in front of the null device.
const std::vector<std::string> kHeadless = {"-nographics"};

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The environment with the given names replaced (not merely added after the old ones).
inline std::vector<std::string> EnvironmentWith(const Environment& settings)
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

inline std::vector<char*> Pointers(std::vector<std::string>& texts)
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
inline pid_t Start(const std::string& program, std::vector<std::string> arguments, const Environment& settings, const fs::path& folder,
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
inline GameRun Wait(pid_t child, const fs::path& output, std::chrono::milliseconds timeLimit = test::kChildTimeLimit)
{
    GameRun run;
    const test::ChildResult end = test::WaitForChild(child, timeLimit);
    run.exitCode = end.exitCode;
    run.signal = end.signal;
    run.output = ReadFile(output);
    return run;
}

// The log's records other than the game's own "SampleGame: " messages: each record of an
// error, a warning or an exception ends with its "(Filename: ..." line and a blank line, and a
// clean run logs no other (the engine's progress lines are printed, not records). The game's
// own messages (Debug.Log) are single lines without a stack trace or a "(Filename: ..." line
// (the game's settings ask for none); its errors and warnings keep theirs.
// On the null device the realtime GI logs, for each system whose albedo it tries to draw, that
// it has no device to draw with; the sample game expects that record in such a run.
constexpr char kNoDeviceAlbedoRecord[] = "Error: Global Illumination requires a graphics device to render albedo.\n";

std::vector<std::string> RecordsOtherThanTheGames(const std::string& log);

// The records other than the game's and the null device's albedo records (a record block may
// begin with lines printed just before it), and how many of those.
inline std::vector<std::string> RecordsOtherThanTheGamesAndNoDeviceAlbedo(const std::string& log, size_t& albedoRecords)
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

inline std::vector<std::string> RecordsOtherThanTheGames(const std::string& log)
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
        if (line.rfind("SampleGame: ", 0) == 0)
        {
            // A message of the game's: the lines before it were printed, or were the game's
            // own; a record that follows begins after it.
            block = line + "\n";
            game = true;
            continue;
        }
        if (game && line != " ")
        {
            // The game's message was a line of its own; this line begins what follows.
            block.clear();
            game = false;
        }
        block += line + "\n";
    }
    return others;
}

inline std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += text + "--\n";
    return joined;
}

inline bool HasCrashFiles(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("mono_crash", 0) == 0)
            return true;
    return false;
}

inline bool WaitForText(const fs::path& file, const std::string& text)
{
    for (int i = 0; i < 600 * test::kBuildSlowdown; ++i)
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

    // A game written by the builder beside the test's other files: a copy of the one the variant
    // cache holds for the name and options, which the builder writes first when it holds none.
    std::string BuildVariant(const std::string& name, const std::vector<std::string>& options)
    {
        const std::string dataName = name + "_Data";
        const std::string generation = variant_cache::Generation({MORIX_SAMPLE_GAME_BUILDER, MORIX_PLAYER_EXECUTABLE, MORIX_MONO_RUNTIME},
                                                                 {kGameData, MORIX_SAMPLE_GAME_SOURCE_FOLDER, MORIX_GI_SCENES_FOLDER});
        const std::string key = variant_cache::KeyText(generation, name, options);
        const auto build = [&](const fs::path& written) {
            std::vector<std::string> arguments = {
                MORIX_SAMPLE_GAME_BUILDER, (written / dataName).string(), "--template", kGameData, "--player", MORIX_PLAYER_EXECUTABLE};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const test::ChildResult built = test::RunProgram(MORIX_SAMPLE_GAME_BUILDER, arguments);
            EXPECT_EQ(built.exitCode, 0) << built.output;
            // Writing a game logs no warning or error (each such record ends with its file and line).
            const bool quiet = built.output.find("(Filename: ") == std::string::npos;
            EXPECT_TRUE(quiet) << built.output;
            return built.exitCode == 0 && quiet;
        };
        const auto use = [&](const fs::path& written) {
            std::error_code error;
            if (fs::exists(written / dataName, error))
            {
                fs::copy(written / dataName, root / dataName, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
                EXPECT_FALSE(error) << "copying " << (written / dataName).string() << ": " << error.message();
            }
            // The player beside the data, as the builder places it.
            const fs::path game = root / name;
            fs::remove(game, error);
            fs::create_hard_link(MORIX_PLAYER_EXECUTABLE, game, error);
            if (error)
                fs::copy_file(MORIX_PLAYER_EXECUTABLE, game, fs::copy_options::overwrite_existing, error);
            EXPECT_FALSE(error) << "placing the player at " << game.string() << ": " << error.message();
        };
        // A game made from files of the test's own folder (a scene file it wrote) is its alone:
        // the builder writes it in place, and the cache keeps nothing no other test could use.
        bool own = false;
        for (const std::string& option : options)
            own = own || option.rfind(root.string() + "/", 0) == 0;
        if (own)
            build(root);
        else
            variant_cache::WithEntry(fs::path(MORIX_PLAYER_TEST_RUNS) / "SampleGameVariants", generation, key, build, use);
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
    // The listed scene alone ("-sample-scene") for the frames in a 320x240 window, its
    // screenshots beside the stem (<stem>-<scene>.png), logged to `log`: on OpenGL core, or on
    // Vulkan (lavapipe, validation on) under an X server of its own, whose log and validation log
    // must then show the Vulkan device and no error. The extra settings join the run's environment.
    GameRun PlayListedSceneAlone(const std::string& scene, const fs::path& stem, bool vulkan, int frames, const Environment& extra = {});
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

// A checker's report on a screenshot (its exit status and every line it printed).
struct ScreenshotReport
{
    int status = -1;
    std::string text;
};

// A checker run through the shell: every line it printed and its exit status (-1 when it did
// not start).
inline ScreenshotReport ReportOf(const std::string& command)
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

inline ScreenshotReport CheckFrame30Screenshot(const fs::path& shot, bool linear = false)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + shot.string() +
                    " " MORIX_SAMPLE_SCENE_FILE " 30" + (linear ? " --linear" : "") + " 2>&1");
}

// What Tools/SampleGame/check_vulkan_log.py says of a run's log and validation log.
inline ScreenshotReport CheckVulkanLog(const fs::path& log, const fs::path& validation, int width = 320, int height = 240)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_vulkan_log.py " + log.string() + " " + validation.string() +
                    " " + std::to_string(width) + " " + std::to_string(height) + " 2>&1");
}

// The game's sound through SDL's disk driver: the capture against the mix check_audio.py computes
// from the scene file (its clip built from the formula and read back from the game's level0.res),
// its verdict and the lines it printed.
inline ScreenshotReport CheckSound(const fs::path& capture, const std::string& game)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_audio.py " MORIX_SAMPLE_SCENE_FILE " " + capture.string() +
                    " " + game + "_Data/level0.res 2>&1");
}

inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The scenes the scene file lists, which the game plays after its first.
inline std::vector<ListedScene> ListedScenes()
{
    SceneConstants scene;
    std::string error;
    EXPECT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    EXPECT_FALSE(scene.scenes.empty());
    return scene.scenes;
}

// The first listed scene that holds the kind, or null.
inline const ListedScene* ListedSceneWithKind(const std::vector<ListedScene>& listed, SampleSceneKind kind)
{
    for (const ListedScene& scene : listed)
        if (scene.Has(kind))
            return &scene;
    return nullptr;
}

// The log's lines that begin with the prefix, each with its line end.
inline std::string LinesStartingWith(const std::string& log, const std::string& prefix)
{
    std::istringstream lines(log);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0)
            kept += line + "\n";
    return kept;
}

// The screenshot of frame 30 a run wrote, held to the scene's checker: its bytes, or empty
// (a failure) when there is none. The log's text goes with a missing picture's failure.
inline std::string CheckedFrame30Screenshot(const fs::path& shot, const std::string& text)
{
    EXPECT_TRUE(fs::exists(shot)) << text;
    if (!fs::exists(shot))
        return {};
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
    return ReadFile(shot);
}

inline Environment SampleGame::VulkanSettings() const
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

inline std::string SampleGame::CheckedFrame30OnOpenGL(const fs::path& shot, const std::vector<std::string>& threading, bool renderThread)
{
    SCOPED_TRACE(shot.filename().string());
    std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(), threading.begin(), threading.end());
    options.insert(options.end(),
                   {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const GameRun run = PlayOnOpenGL(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, renderThread) << text;
    return CheckedFrame30Screenshot(shot, text);
}

inline std::string SampleGame::CheckedFrame30OnVulkan(const fs::path& shot, const std::vector<std::string>& threading, bool renderThread)
{
    SCOPED_TRACE(shot.filename().string());
    fs::remove(validationLog);
    std::vector<std::string> arguments = {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-vulkan"};
    arguments.insert(arguments.end(), threading.begin(), threading.end());
    arguments.insert(arguments.end(), {"-screen-width", "320", "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames",
                                       "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
    const GameRun run = Play("/usr/bin/xvfb-run", arguments, VulkanSettings());
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_EQ(text.find("GfxDevice: creating device client; threaded=1\n") != std::string::npos, renderThread) << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Forcing GfxDevice: Vulkan", "SampleGame: screenshot requested at frame 30",
                                             "SampleGame: 90 frames, checks passed", "SampleGame: OnApplicationQuit after 90 frames"}))
        << text;
    const ScreenshotReport vulkan = CheckVulkanLog(log, validationLog);
    EXPECT_EQ(vulkan.status, 0) << vulkan.text << text;
    return CheckedFrame30Screenshot(shot, text);
}

inline GameRun SampleGame::PlayListedSceneAlone(const std::string& scene, const fs::path& stem, bool vulkan, int frames,
                                                const Environment& extra)
{
    fs::remove(validationLog);
    std::vector<std::string> options =
        WithLog(vulkan ? std::vector<std::string>{"-force-vulkan"} : std::vector<std::string>{"-force-glcore", "-force-gfx-without-build"});
    options.insert(options.end(), {"-screen-width", "320", "-screen-height", "240", "-quit-after-frames", std::to_string(frames),
                                   "-sample-windowed", "-sample-scene", scene, "-screenshot", stem.string(), "-sample-scene-shots"});
    if (!vulkan)
        return PlayOnOpenGL(kGame, options, extra);
    options.insert(options.begin(), {"-a", "-s", "-screen 0 640x480x24", kGame});
    Environment settings = VulkanSettings();
    settings.insert(settings.end(), extra.begin(), extra.end());
    const GameRun run = Play("/usr/bin/xvfb-run", options, settings);
    const ScreenshotReport device = CheckVulkanLog(log, validationLog);
    EXPECT_EQ(device.status, 0) << device.text << ReadFile(log);
    return run;
}
} // namespace morix::test::sample_game
