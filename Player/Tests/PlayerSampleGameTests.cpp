// The sample game run end to end as a user would run it: the built player under the game's
// name beside the data the builder wrote, each run a child process with a home and a
// configuration folder of its own and the test's folder as its working directory, on SDL's
// offscreen driver (the windowed close under an X server of its own). What the game does is
// chosen by its own options (quit after N frames, quit in Awake, cancel the first quit, crash);
// variants of its data are written by the builder into the test's folder, over the built game's
// runtime and assemblies.
//
// Its start-up, frames and quit headless, on OpenGL and on Vulkan: the screenshot of frame 30,
// the threaded and direct devices drawing alike, and its sound.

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
#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Player/Tests/Fixtures/TestRunFolder.h"
#include "PlatformLayers/Enlighten/EnlightenEnvironment.h"
#include "PlatformLayers/Enlighten/EnlightenFormats.h"
#include "PlatformLayers/Enlighten/Tests/Fixtures/KitTestObjects.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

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
    // The game's messages are lines of their own: no stack trace, no "(Filename: ..." after each.
    EXPECT_NE(text.find("\nSampleGame: Awake\nSampleGame: quality level "), std::string::npos) << text;
    EXPECT_EQ(text.find("(Filename: "), std::string::npos) << text;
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
    const std::string prefix = "AudioManager: Using SDL dummy: ";
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_GT(end, at + prefix.size()) << "the device is named: " << text.substr(at, end - at);
    EXPECT_EQ(text.find("FMOD failed"), std::string::npos) << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// With no audio device (SDL has no driver of the name asked for) the null output stands in: the
// log names it and says, once, that the sound is off; the frames and the quit go on as ever.
TEST_F(SampleGame, HeadlessWithoutAnAudioDeviceTheLogSaysTheSoundIsOff)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "5"});
    const GameRun run = Play(kGame, options, {{"SDL_AUDIODRIVER", "nonsense"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("AudioManager: Using NoSound: \n"), std::string::npos) << text;
    const std::string off = "AudioManager: no audio device: sound is off\n";
    const size_t at = text.find(off);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("sound is off", at + off.size()), std::string::npos) << "said once: " << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"SampleGame: 5 frames, checks passed"})) << text;
    EXPECT_EQ(text.find("FMOD failed"), std::string::npos) << text;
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

// The libraries of features its data does not use are not opened by the run: no web request,
// so no libcurl (some thirty libraries with its own), no web-socket host, so no libwebsockets,
// no digest, so no libcrypto, and no peer started, so neither ENet nor libsodium. The loader's
// record of each library it maps, the ones opened after the start among them (the managed
// runtime's, which the record must show).
TEST_F(SampleGame, HeadlessItsRunMapsNoLibraryOfAFeatureItsDataDoesNotUse)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "5"});
    const fs::path records = root / "loader";
    fs::create_directories(records);
    const GameRun run = Play(kGame, options, {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", (records / "files").string()}});
    EXPECT_EQ(run.exitCode, 0) << run.output << ReadFile(log);
    // The game's own record: the sanitizers' symboliser, when one runs, writes one of its own.
    std::string mapped;
    for (const auto& entry : fs::directory_iterator(records))
        if (const std::string text = ReadFile(entry.path()); text.find("needed by " + fs::path(kGame).string()) != std::string::npos)
            mapped += text;
    ASSERT_NE(mapped.find("libmonosgen-2.0.so"), std::string::npos) << mapped;
    for (const char* library : {"libcurl", "libwebsockets", "libgnutls", "libssh2", "libcrypto", "libenet", "libsodium"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
}

// The first scene's lightmap settings ask the realtime-GI module for its scene set-up, which makes
// the update manager: its command thread starts the tier's one worker (the sample game's tiers
// leave the GI budget at 0), which logs its set-up lines; the teardown joins them again, and the
// sanitizers see nothing left. The command thread logs on its own time, before the teardown that
// waits for it but anywhere among the main thread's lines: the lines are looked for, not their
// place among the game's.
TEST_F(SampleGame, HeadlessTheFirstSceneStartsTheRealtimeGIWorker)
{
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "30"});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    const std::string setUp = "Setting up 1 worker threads for Enlighten.\n";
    // The worker logs its line before its start is answered.
    EXPECT_TRUE(test::HasLinesInOrder(text, {setUp, "  Thread -> id: "})) << text;
    EXPECT_NE(text.find("SampleGame: OnApplicationQuit after 30 frames"), std::string::npos) << text;
    EXPECT_EQ(Occurrences(text, setUp), 1u) << "one update manager for the run: " << text;
    EXPECT_EQ(Occurrences(text, "  Thread -> id: "), 1u) << text;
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
    const std::string setUp = "Setting up " + std::to_string(workers) + " worker threads for Enlighten.\n";
    // Logged by the update manager's command thread, anywhere among the main thread's lines.
    EXPECT_EQ(Occurrences(text, setUp), 1u) << text;
    EXPECT_NE(text.find("SampleGame: OnApplicationQuit after 30 frames"), std::string::npos) << text;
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
    EXPECT_TRUE(
        test::HasLinesInOrder(text, {"SampleGame: Awake",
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
        expected.insert(expected.end(),
                        {"NullGfxDevice:\n", "SampleGame: 600 frames, checks passed", "SampleGame: OnApplicationQuit after 600 frames"});
        EXPECT_TRUE(test::HasLinesInOrder(text, expected)) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
    }
}

// Headless with a render thread asked for ("-force-gfx-mt", mode 2; "-force-gfx-jobs legacy",
// mode 3) the game records its device calls for the render thread, which replays them on the
// null device: its frames, checks and quit as without one.
TEST_F(SampleGame, HeadlessItDrawsThroughTheRenderThreadWhenAskedFor)
{
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-force-gfx-mt"}, std::vector<std::string>{"-force-gfx-jobs", "legacy"}})
    {
        SCOPED_TRACE(mode.front());
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), mode.begin(), mode.end());
        options.insert(options.end(), {"-quit-after-frames", "600"});
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_TRUE(
            test::HasLinesInOrder(text, {"GfxDevice: creating device client; threaded=1\n", "NullGfxDevice:\n",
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
        std::vector<std::string> options =
            WithLog({"-force-gfx-direct", "-screen-width", width, "-screen-height", width[0] == '4' ? "300" : "320"});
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
    std::vector<std::string> options =
        WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(), {"-quit-after-frames", "600", "-sample-windowed"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const GameRun run = Play(kGame, options, {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Forcing GfxDevice: OpenGL Core",
                                             "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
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
    EXPECT_TRUE(
        test::HasLinesInOrder(text, {"SampleGame: screenshot requested at frame ", "SampleGame: 600 frames, checks passed", conversion}))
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

// The median of the calls per frame a run of the GL call counter wrote (one line a frame) over
// the frames after the first skipped; -1 without frames past those.
double MedianCallsAfter(const fs::path& counts, size_t skipped)
{
    std::ifstream file(counts);
    std::vector<double> frames;
    for (double calls = 0; file >> calls;)
        frames.push_back(calls);
    if (frames.size() <= skipped)
        return -1.0;
    std::vector<double> kept(frames.begin() + std::ptrdiff_t(skipped), frames.end());
    std::nth_element(kept.begin(), kept.begin() + std::ptrdiff_t(kept.size() / 2), kept.end());
    return kept[kept.size() / 2];
}

// The game's drawn frame on OpenGL (its first scene: the light casts shadows, the camera draws
// the cube, the ground and the sky) makes at most 1.1 times the GL calls a raw GL program makes
// for the same frame (morix_raw_sample_frame: the game's shader texts and scene constants, one
// vertex array object a mesh), both counted by the GL call counter preloaded into them, the
// frames after the first 30 of each: the device's state caches and vertex array objects hold
// the count there, directly and through the render thread; and so does a copy of the game whose
// light casts no shadows against the raw program's unshadowed frame. The game asks for a
// screenshot so that it holds its first scene. The fence syncs the back end holds on llvmpipe's
// batches (a driver fault's guard, a few a frame, which the raw program does without) and the
// raw program's flush after its swap (the end of its frame's batch, which a window's swap makes
// and the offscreen driver's does not) are left out of both counts.
TEST_F(SampleGame, OnOpenGLItsFrameMakesAtMostOneTenthMoreGLCallsThanTheRawProgram)
{
    constexpr size_t kWarmUpFrames = 30;
    const std::pair<std::string, std::string> uncounted{"MORIX_GL_UNCOUNTED", "glFenceSync,glClientWaitSync,glDeleteSync,glFlush"};
    // The scene with its light's shadows off, written by the builder as a game of its own.
    std::string scene = ReadFile(MORIX_SAMPLE_SCENE_FILE);
    const size_t shadowType = scene.find("\"shadowType\": 1");
    ASSERT_NE(shadowType, std::string::npos);
    scene.replace(shadowType, 15, "\"shadowType\": 0");
    const fs::path unshadowedScene = root / "Unshadowed.json";
    std::ofstream(unshadowedScene) << scene;
    const std::string unshadowedGame = BuildVariant("Unshadowed", {"--scene", unshadowedScene.string()});
    for (const bool shadowed : {true, false})
    {
        SCOPED_TRACE(shadowed ? "shadowed" : "unshadowed");
        const std::string name = shadowed ? "shadowed" : "unshadowed";
        const fs::path rawCounts = root / ("raw-calls-" + name + ".txt");
        const fs::path rawOutput = root / ("raw-output-" + name + ".txt");
        std::vector<std::string> rawArguments = {"--frames", "90"};
        if (!shadowed)
            rawArguments.insert(rawArguments.begin(), "--unshadowed");
        const pid_t raw =
            Start(MORIX_RAW_SAMPLE_FRAME, rawArguments,
                  Settings({{"LD_PRELOAD", MORIX_GL_CALL_COUNTER},
                            {"MORIX_GL_CALL_COUNT_FILE", rawCounts.string()},
                            uncounted,
                            {"ASAN_OPTIONS",
                             std::string(std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0"},
                            {"LP_NUM_THREADS", "2"}}),
                  root, rawOutput);
        ASSERT_GT(raw, 0);
        const GameRun rawRun = Wait(raw, rawOutput);
        ASSERT_EQ(rawRun.exitCode, 0) << rawRun.output;
        const double rawCalls = MedianCallsAfter(rawCounts, kWarmUpFrames);
        ASSERT_GT(rawCalls, 0.0) << ReadFile(rawCounts);
        // The unshadowed copy directly alone: the render thread's count is the direct one's.
        for (const bool threaded : shadowed ? std::vector<bool>{false, true} : std::vector<bool>{false})
        {
            SCOPED_TRACE(threaded ? "render thread" : "direct");
            const fs::path counts = root / ("game-calls-" + name + (threaded ? "-threaded.txt" : ".txt"));
            std::vector<std::string> options =
                WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240", "-quit-after-frames",
                         "90", "-sample-windowed", "-screenshot", (root / "calls.png").string()});
            if (!threaded)
                options.insert(options.begin(), "-force-gfx-direct");
            const GameRun run =
                PlayOnOpenGL(shadowed ? kGame : unshadowedGame, options,
                             {{"LD_PRELOAD", MORIX_GL_CALL_COUNTER}, {"MORIX_GL_CALL_COUNT_FILE", counts.string()}, uncounted});
            const std::string text = ReadFile(log);
            ASSERT_EQ(run.exitCode, 0) << run.output << text;
            ASSERT_EQ(text.find("SampleGame: loading the scene"), std::string::npos) << "the game left its first scene";
            const double calls = MedianCallsAfter(counts, kWarmUpFrames);
            ASSERT_GT(calls, 0.0) << ReadFile(counts);
            EXPECT_LE(calls, 1.1 * rawCalls) << calls << " calls a frame against the raw program's " << rawCalls;
        }
    }
}

// The raw program ends each frame's batch of driver work after its swap, as a window's swap
// does: on the offscreen driver the swap of its pbuffer does nothing, and without the flush
// llvmpipe bins frame after frame into one batch, which no shown frame does, and the program
// the game's frame is timed against does less than a frame must. One frame's traced calls
// (those after one swap, up to the next) begin with that one flush.
TEST_F(SampleGame, TheRawProgramFlushesOnceAfterEachSwap)
{
    const fs::path counts = root / "raw-flush-calls.txt";
    const fs::path trace = root / "raw-flush-trace.txt";
    const fs::path output = root / "raw-flush-output.txt";
    const pid_t raw =
        Start(MORIX_RAW_SAMPLE_FRAME, {"--unshadowed", "--frames", "45"},
              Settings({{"LD_PRELOAD", MORIX_GL_CALL_COUNTER},
                        {"MORIX_GL_CALL_COUNT_FILE", counts.string()},
                        {"MORIX_GL_CALL_TRACE_FILE", trace.string()},
                        {"MORIX_GL_CALL_TRACE_FRAME", "40"},
                        {"ASAN_OPTIONS",
                         std::string(std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0"},
                        {"LP_NUM_THREADS", "2"}}),
              root, output);
    ASSERT_GT(raw, 0);
    const GameRun run = Wait(raw, output);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::istringstream lines(ReadFile(trace));
    std::vector<std::string> calls;
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line.substr(0, line.find(' ')));
    ASSERT_FALSE(calls.empty()) << "no calls traced for frame 40";
    EXPECT_EQ(calls.front(), "glFlush") << ReadFile(trace);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("glFlush")), 1) << ReadFile(trace);
}

// The traced calls of frame 40 (each split into its words, the entry point's name first) of a
// run below the GL call counter, its files in the folder; empty when it did not run to its end.
std::vector<std::vector<std::string>> TracedFrame40(const std::string& program, const std::vector<std::string>& arguments,
                                                    Environment settings, const fs::path& folder, const std::string& name)
{
    const fs::path trace = folder / (name + "-trace.txt");
    const fs::path output = folder / (name + "-output.txt");
    const std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    settings.insert(settings.end(), {{"LD_PRELOAD", MORIX_GL_CALL_COUNTER},
                                     {"MORIX_GL_CALL_COUNT_FILE", (folder / (name + "-calls.txt")).string()},
                                     {"MORIX_GL_CALL_TRACE_FILE", trace.string()},
                                     {"MORIX_GL_CALL_TRACE_FRAME", "40"},
                                     {"ASAN_OPTIONS", asan + ":detect_leaks=0"},
                                     {"LP_NUM_THREADS", "2"}});
    const pid_t started = Start(program, arguments, settings, folder, output);
    std::vector<std::vector<std::string>> calls;
    if (started <= 0)
        return calls;
    const GameRun run = Wait(started, output);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    if (run.exitCode != 0)
        return calls;
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::vector<std::string>& call = calls.emplace_back();
        for (std::string word; words >> word;)
            call.push_back(word);
    }
    return calls;
}

// The raw program's back buffer carries stencil, as the player's window does, and its frame
// clears it with depth and colour in one call: a clear of depth alone keeps the stencil bits
// beside it, a masked clear the game's frame (depth and stencil) does not make.
TEST_F(SampleGame, TheRawProgramClearsStencilWithDepthInOneClear)
{
    // GL_COLOR_BUFFER_BIT 0x4000, GL_STENCIL_BUFFER_BIT 0x400, GL_DEPTH_BUFFER_BIT 0x100.
    constexpr int kColorDepthStencil = 0x4000 | 0x400 | 0x100;
    const std::vector<std::vector<std::string>> calls =
        TracedFrame40(MORIX_RAW_SAMPLE_FRAME, {"--unshadowed", "--frames", "45"}, Settings(), root, "raw-clear");
    ASSERT_FALSE(calls.empty()) << "no calls traced for frame 40";
    std::vector<int> masks;
    for (const std::vector<std::string>& call : calls)
        if (call.size() == 2 && call[0] == "glClear")
            masks.push_back(std::atoi(call[1].c_str()));
    ASSERT_EQ(masks.size(), 1u) << "one clear a frame, of the back buffer";
    EXPECT_EQ(masks[0], kColorDepthStencil);
}

// The raw program is a lean hand-written one: its uniforms' locations are looked up before the
// frames, a program is bound only when the one bound differs, and the light's map is bound (on
// unit 1, for the shadowed ground) only after its pass is drawn and unbound before the frame
// ends, so that it is never bound while drawn into.
TEST_F(SampleGame, TheRawProgramLooksUpNoUniformAFrameAndLeavesTheMapUnboundWhileDrawnInto)
{
    const std::vector<std::vector<std::string>> calls =
        TracedFrame40(MORIX_RAW_SAMPLE_FRAME, {"--frames", "45"}, Settings(), root, "raw-lean");
    ASSERT_FALSE(calls.empty()) << "no calls traced for frame 40";
    std::string program;
    int activeUnit = -1;
    std::vector<std::string> unitOne;
    bool inShadowPass = false;
    bool shadowPassSeen = false;
    for (const std::vector<std::string>& call : calls)
    {
        EXPECT_NE(call[0], "glGetUniformLocation");
        if (call[0] == "glUseProgram")
        {
            EXPECT_NE(call.at(1), program) << "the program bound again";
            program = call.at(1);
        }
        if (call[0] == "glBindFramebuffer")
        {
            inShadowPass = call.at(2) != "0";
            shadowPassSeen = shadowPassSeen || inShadowPass;
        }
        if (call[0] == "glActiveTexture")
            activeUnit = std::stoi(call.at(1)) - 0x84C0;
        if (call[0] == "glBindTexture")
        {
            EXPECT_FALSE(inShadowPass) << "a texture bound during the shadow pass";
            if (activeUnit == 1)
                unitOne.push_back(call.at(2));
        }
    }
    EXPECT_TRUE(shadowPassSeen);
    ASSERT_EQ(unitOne.size(), 2u) << "the map bound for the ground and unbound after it";
    EXPECT_NE(unitOne[0], "0");
    EXPECT_EQ(unitOne[1], "0");
}

// The drawn game's passes keep the stencil test off with the masks a clear derives, so neither
// the back buffer's clear nor the passes around it send stencil state in a frame of the shadowed
// scene (the clear value alone goes, as every clear of the stencil sends it).
TEST_F(SampleGame, OnOpenGLItsShadowedFrameSendsNoStencilState)
{
    std::vector<std::string> options =
        WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240",
                 "-quit-after-frames", "45", "-sample-windowed", "-screenshot", (root / "stencil.png").string()});
    const std::vector<std::vector<std::string>> calls = TracedFrame40(kGame, options, Settings(), root, "game-stencil");
    ASSERT_FALSE(calls.empty()) << ReadFile(log);
    int clears = 0;
    for (const std::vector<std::string>& call : calls)
    {
        EXPECT_NE(call[0].rfind("glStencil", 0), 0u) << call[0];
        clears += call[0] == "glClear" ? 1 : 0;
    }
    EXPECT_EQ(clears, 2) << "the map's clear and the back buffer's";
}

// A frame of the shadowed scene sends no state GL holds already: the shadow map's filter (the
// pool hands the map out bilinear, the shadow code makes it point, as it was), the clears'
// depth and stencil values (the same every frame), a unit made active with no texture bound
// there after it, the scissor test turned off and at once on again, the culled face (back
// faces throughout; the sky turns culling off and the shadow pass on again), the shadow pass's
// polygon offset (its factors GL keeps while the back buffer's draws turn the offset off), the
// scissor rectangles (the shadow pass's is the last frame's; each target's full one clips
// nothing), and a hold on a batch a sync names already (one sync a frame beyond the frame's
// mark and its hold: the shadow pass's batch, held as the back buffer's work begins).
TEST_F(SampleGame, OnOpenGLItsShadowedFrameSendsNoStateGLHolds)
{
    std::vector<std::string> options =
        WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240",
                 "-quit-after-frames", "45", "-sample-windowed", "-screenshot", (root / "held.png").string()});
    const std::vector<std::vector<std::string>> calls = TracedFrame40(kGame, options, Settings(), root, "game-held");
    ASSERT_FALSE(calls.empty()) << ReadFile(log);
    const std::string scissorTest = std::to_string(0x0C11);
    int fences = 0;
    int clears = 0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const std::string& name = calls[i][0];
        EXPECT_NE(name, "glTexParameteri") << "call " << i;
        EXPECT_NE(name, "glClearDepthf") << "call " << i;
        EXPECT_NE(name, "glClearStencil") << "call " << i;
        EXPECT_NE(name, "glCullFace") << "call " << i;
        EXPECT_NE(name, "glPolygonOffset") << "call " << i;
        EXPECT_NE(name, "glScissor") << "call " << i;
        fences += name == "glFenceSync" ? 1 : 0;
        clears += name == "glClear" ? 1 : 0;
        if (name == "glActiveTexture")
        {
            ASSERT_LT(i + 1, calls.size());
            EXPECT_EQ(calls[i + 1][0], "glBindTexture") << "call " << i << ": a unit made active for nothing";
        }
        if (name == "glDisable" && i + 1 < calls.size() && calls[i].at(1) == scissorTest)
            EXPECT_FALSE(calls[i + 1][0] == "glEnable" && calls[i + 1].at(1) == scissorTest) << "call " << i;
    }
    EXPECT_EQ(clears, 2) << "the map's clear and the back buffer's";
    EXPECT_EQ(fences, 3) << "the frame's mark and its hold, and the shadow pass's hold";
}

// The picture itself on the OpenGL device: the screenshot of frame 30 against the scene file's
// own definitions (camera, light, flat ambient, the turning checkered cube lit from its normals
// with back faces culled), probed by the checker that casts rays through the scene at the
// picture's size: every cube and background probe within 2 of its shading, at the scene's
// screen size and at a wider one.
TEST_F(SampleGame, OnOpenGLCoreTheScreenshotOfFrame30MatchesTheScene)
{
    for (const auto& [width, height] :
         {std::pair<const char*, const char*>{"320", "240"}, std::pair<const char*, const char*>{"400", "225"}})
    {
        SCOPED_TRACE(std::string(width) + " x " + height);
        const fs::path shot = root / "frame30.png";
        std::vector<std::string> options =
            WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", width, "-screen-height", height});
        options.insert(options.end(),
                       {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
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
    const GameRun run =
        Play("/usr/bin/xvfb-run",
             {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-gfx-direct", "-screen-width", "320", "-screen-height", "240", "-logfile",
              log.string(), "-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"},
             {{"SDL_VIDEODRIVER", "x11"}, {"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}, {"VK_ICD_FILENAMES", kLavapipeIcd}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"Desktop is 640 x 480 @ ", "OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
               "SampleGame: screenshot requested at frame 30", "SampleGame: OnApplicationQuit after 90 frames"}))
        << text;
    EXPECT_EQ(text.find("Forcing GfxDevice"), std::string::npos) << text;
    EXPECT_EQ(text.find("Vulkan renderer="), std::string::npos) << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    const ScreenshotReport report = CheckFrame30Screenshot(shot);
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: passed"), std::string::npos) << report.text;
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
    const std::string good =
        detection + "Initialize engine version: 1.0.0f1\n" + forcing + renderer + swapChain + "SampleGame: Awake\n" + cache;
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
        {"swap chain before the device", detection + forcing + swapChain + renderer, "",
         "the log has no \"InitializeOrResetSwapChain 320x240"},
        {"another size", detection + forcing + renderer + "InitializeOrResetSwapChain 400x300 samples=1\n", "",
         "the log has no \"InitializeOrResetSwapChain 320x240 samples=1\" line"},
        {"no device", "Vulkan detection: 0\nForced renderer 21 is not supported, exiting\n", "",
         "the log has no \"Vulkan detection: 2\" line"},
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
    const ScreenshotReport close =
        ReportOf("/usr/bin/python3 " + script.string() + " " + picture.string() + " " + openGL.string() + " 2>&1");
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
// taps are there but every gain is twice the expected one. Its verdict names the mixer's part at
// fault and by how much.
TEST_F(SampleGame, TheSoundCheckTellsAMissingEchoFromAWrongFader)
{
    const fs::path capture = root / "sound.raw";
    const struct
    {
        const char* name;
        const char* option;
        const char* said;
        const char* unsaid;
        const char* verdict;
    } cases[] = {
        {"NoEcho", "--no-echo", "echo tap 1 at +4800 frames: ", "(present)",
         "check_audio: FAIL: mixer: the echo: taps 1, 2, 3, 4, 5, 6, 7, 8 of 8 missing"},
        {"UnitFader", "--unit-fader", "dry 1.000", "(missing)", "check_audio: FAIL: mixer: the fader: the dry path's gain is 1.0"},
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
        EXPECT_NE(report.text.find(c.verdict), std::string::npos) << report.text;
        EXPECT_NE(report.text.find("; maximum error "), std::string::npos) << report.text;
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
    std::vector<std::string> options =
        WithLog({"-force-gfx-direct", "-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
    options.insert(options.end(),
                   {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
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
        std::vector<std::string> options =
            WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        if (direct)
            options.push_back("-force-gfx-direct");
        options.insert(options.end(),
                       {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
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
    EXPECT_TRUE(test::HasLinesInOrder(text, {"GfxDevice: creating device client; threaded=1\n", "SampleGame: 600 frames, checks passed"}))
        << text;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
}

// The sample game with its drawn cube's mesh damaged in "sharedassets0.assets": the file is
// little-endian and every field of an object starts at a multiple of 4 in it.

} // namespace MORIX_TEST_LOCAL
} // namespace morix
