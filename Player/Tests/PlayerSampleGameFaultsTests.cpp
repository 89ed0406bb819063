// The sample game run end to end (Fixtures/SampleGameRuns.h) on data it must survive or refuse:
// damaged meshes and shared assets, shaders that cannot be made, quits, crashes and signals,
// single instances, options it refuses, and the quality levels and preferences of its starts.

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
                                " " MORIX_SAMPLE_SCENE_FILE " " MORIX_SAMPLE_GAME_SOURCE_FOLDER " 2>&1";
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
        std::vector<std::string> options =
            WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
        if (direct)
            options.push_back("-force-gfx-direct");
        options.insert(options.end(),
                       {"-quit-after-frames", "90", "-sample-windowed", "-screenshot", shot.string(), "-screenshot-frame", "30"});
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
    const ScreenshotReport report = ReportOf("/usr/bin/python3 " + script.string() + " " + shot.string() +
                                             " " MORIX_SAMPLE_SCENE_FILE " " MORIX_SAMPLE_GAME_SOURCE_FOLDER " 2>&1");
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
        {
            EXPECT_NE(text.find("100 bytes readable). File: \"" + shared.string() + "\"\n"), std::string::npos) << text;
        }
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

// "-help", "--help" and "-h", in any case, are answered by the game's plug-in as the player
// preloads it, before a window, a device or a script exists: it prints the game's options and
// the builder's, and the player ends with status 0 there; the game does not play.
TEST_F(SampleGame, ItsHelpOptionsPrintItsOptionsAndEndBeforeItPlays)
{
    for (const char* option : {"-help", "--help", "-h", "-Help"})
    {
        SCOPED_TRACE(option);
        std::vector<std::string> options =
            WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240", "-sample-windowed"});
        options.push_back(option);
        const GameRun run = PlayOnOpenGL(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        for (const char* said : {"usage: SampleGame [player options] [game options]\n", "\n  -sample-scene NAME ", "\n  -screenshot PATH ",
                                 "\n  -screenshot-frame N ", "\n  -quit-after-frames N ", "\n  -sample-windowed ", "\n  --disable-audio "})
            EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
        EXPECT_NE(text.find("Preloaded 'libSampleGameNative.so'"), std::string::npos) << text;
        EXPECT_EQ(text.find("GfxDevice"), std::string::npos) << text;
        EXPECT_EQ(text.find("SampleGame: "), std::string::npos) << text;
    }
    // An option that merely begins with the word is no request.
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "3", "-helpful"});
    const GameRun played = Play(kGame, options);
    EXPECT_EQ(played.output.find("usage: SampleGame"), std::string::npos) << played.output;
    EXPECT_NE(ReadFile(log).find("SampleGame: 3 frames, checks passed"), std::string::npos) << ReadFile(log);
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

// What the quit leaves to the end of the process still happens before it ends: the scripting
// runtime's end waits for a script's foreground thread, raises the domain's ProcessExit event
// and runs the finalizer of an object still referenced, in that order, whatever the build
// frees of the runtime itself; the log and the exit status are a plain quit's.
TEST_F(SampleGame, TheRuntimesEndWaitsForForegroundThreadsAndRunsFinalizers)
{
    const fs::path exitFile = root / "exit-work.txt";
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-quit-after-frames", "2", "-sample-exit-file", exitFile.string()});
    const GameRun run = Play(kGame, options);
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_EQ(ReadFile(exitFile), "thread\nprocess exit\nfinalizer\n") << text;
    EXPECT_TRUE(test::HasLinesInOrder(
        text, {"SampleGame: 2 frames, checks passed", "SampleGame: OnApplicationQuit after 2 frames", "SampleGame: OnDestroy"}))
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
        std::vector<std::string> options = WithLog(row.windowed ? std::vector<std::string>{"-force-gfx-direct", "-screen-width", "320",
                                                                                           "-screen-height", "240", "-sample-windowed"}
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
    EXPECT_TRUE(
        test::HasLinesInOrder(text, {"SampleGame: screenshot requested at frame 30: " + (root / "shots/relative.png").string() + "\n",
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
        std::vector<std::string> options = WithLog({"-force-gfx-direct", "-screen-width", "320", "-screen-height", "240",
                                                    "-sample-windowed", "-quit-after-frames", "60", "-screenshot", shot.string()});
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
        {
            EXPECT_NE(text.find("\", records: Error: SampleGame: the screenshot frame 5000 is past the last frame 400)\n"),
                      std::string::npos)
                << text;
        }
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
        const char* frame;      // an optimising compiler may name a part of it "[clone .cold]"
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
        const pid_t child =
            Start(kGame, options, Settings({{"MORIX_TEST_ABORT_THREAD", c.thread}, {"ASAN_OPTIONS", noLeakCheck}}), root, output);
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
    EXPECT_TRUE(
        test::HasLinesInOrder(ReadFile(log), {"Error loading ", "Selecting_Data/Plugins/x86_64/ScreenSelector.so", "Unknown renderer 11"}))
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
                             {"-a", "-s", "-screen 0 640x480x24", kGame, "-force-vulkan", "-force-gfx-without-build", "-screen-width",
                              "320", "-screen-height", "240", "-logfile", log.string(), "-quit-after-frames", "90", "-sample-windowed",
                              "-screenshot", shot.string(), "-screenshot-frame", "30"},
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

// A termination request while the main thread is stuck (the player's test-only request,
// MORIX_TEST_BUSY_MAIN_THREAD, keeps it from the main loop for good): the quit request is never
// taken, and the deadline ends the process by SIGTERM with its line 5 seconds after the signal
// (a run past 20 seconds fails with the player's stacks).
TEST_F(SampleGame, ATerminationRequestEndsAPlayerWhoseMainThreadIsBusy)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const fs::path output = root / "busy.txt";
    const pid_t child =
        Start(kGame, WithLog(kHeadless), Settings({{"MORIX_TEST_BUSY_MAIN_THREAD", "1"}, {"ASAN_OPTIONS", noLeakCheck}}), root, output);
    ASSERT_GT(child, 0);
    const bool busy = WaitForText(log, "Keeping the main thread busy, as MORIX_TEST_BUSY_MAIN_THREAD asks\n");
    kill(child, SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const GameRun run = Wait(child, output, busy ? std::chrono::seconds(20) : test::kChildTimeLimit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    const std::string text = ReadFile(log);
    ASSERT_TRUE(busy) << run.output << text;
    EXPECT_EQ(run.signal, SIGTERM) << run.exitCode << "\n" << run.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {"Keeping the main thread busy, as MORIX_TEST_BUSY_MAIN_THREAD asks",
                                             "The main thread did not take the termination request (signal 15, SIGTERM) within 5 "
                                             "seconds: ending the process"}))
        << text;
    // The alarm counts whole seconds from the signal.
    EXPECT_GE(seconds, 4.0) << text;
    EXPECT_EQ(text.find("SampleGame: OnApplicationQuit"), std::string::npos) << text;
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

// A quit requested at any step of a scene's load leaves no object half integrated: at each
// object the loading thread reads (held there until the quit stops the loading queue, as a
// slow read on a loaded machine would be) the load is abandoned whole, and at each step of
// the activation on the main thread the activation is finished first. Either way the teardown
// finds every transform listed only by its parent and every component with its game object:
// the log holds no record but the game's.
TEST_F(SampleGame, AQuitAtAnyStepOfASceneLoadFinishesOrAbandonsTheLoadWhole)
{
    constexpr char kVariable[] = "MORIX_TEST_QUIT_AT_LOAD_STEP";
    const std::string scene = "SpritesTextUI";
    struct StepRun
    {
        std::string step;
        fs::path folder;
        pid_t child = -1;
    };
    const auto start = [&](const std::string& step) {
        std::string name = "quit-" + step;
        std::replace(name.begin(), name.end(), ':', '-');
        StepRun run{step, root / name};
        fs::create_directories(run.folder / "home" / ".config");
        run.child =
            Start(kGame, {"-nographics", "-logfile", (run.folder / "log.txt").string(), "-quit-after-frames", "30", "-sample-scene", scene},
                  Settings({{"HOME", (run.folder / "home").string()},
                            {"XDG_CONFIG_HOME", (run.folder / "home" / ".config").string()},
                            {kVariable, scene + ":" + step}}),
                  run.folder, run.folder / "output.txt");
        return run;
    };

    // The steps, as a run that quits at none of them counts them.
    StepRun counted = start("count");
    ASSERT_GT(counted.child, 0);
    const GameRun countRun = Wait(counted.child, counted.folder / "output.txt");
    const std::string countLog = ReadFile(counted.folder / "log.txt");
    ASSERT_EQ(countRun.exitCode, 0) << countRun.output << countLog;
    const size_t reads = Occurrences(countLog, "Load of " + scene + ": read step ");
    const size_t activations = Occurrences(countLog, "Load of " + scene + ": activation step ");
    // The scene's objects (game objects, their transforms and components, its assets) and the
    // activation's steps, the last one ending it.
    ASSERT_GE(reads, 40u) << countLog;
    ASSERT_GE(activations, 4u) << countLog;
    EXPECT_NE(countLog.find("activation step " + std::to_string(activations) + ", the last"), std::string::npos) << countLog;

    std::vector<std::string> steps;
    for (size_t k = 1; k <= reads; ++k)
        steps.push_back("read:" + std::to_string(k));
    for (size_t k = 1; k <= activations; ++k)
        steps.push_back("activation:" + std::to_string(k));
    // A few runs at a time: each is short, most of it the player's start.
    constexpr size_t kAtOnce = 4;
    for (size_t first = 0; first < steps.size(); first += kAtOnce)
    {
        std::vector<StepRun> runs;
        for (size_t i = first; i < std::min(steps.size(), first + kAtOnce); ++i)
            runs.push_back(start(steps[i]));
        for (const StepRun& run : runs)
        {
            ASSERT_GT(run.child, 0);
            const GameRun ended = Wait(run.child, run.folder / "output.txt");
            const std::string text = ReadFile(run.folder / "log.txt");
            const bool read = run.step.rfind("read:", 0) == 0;
            const std::string kind = read ? "read" : "activation";
            const std::string number = run.step.substr(kind.size() + 1);
            EXPECT_EQ(ended.exitCode, 0) << run.step << "\n" << ended.output << text;
            EXPECT_TRUE(test::HasLinesInOrder(text, {"Quitting at " + kind + " step " + number + " of the load of " + scene,
                                                     "SampleGame: OnApplicationQuit", "SampleGame: OnDestroy"}))
                << run.step << "\n"
                << text;
            // In mid-read the quit abandons the load; once read, the load is activated whole.
            EXPECT_EQ(Occurrences(text, "The load of the scene 'Assets/Scenes/" + scene + ".morix' was abandoned"), read ? 1u : 0u)
                << run.step << "\n"
                << text;
            EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << run.step << "\n" << text;
        }
    }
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

} // namespace MORIX_TEST_LOCAL
} // namespace morix
