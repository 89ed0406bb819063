// The sample game run end to end (Fixtures/SampleGameRuns.h) through the scenes its scene file
// lists: each screenshot against its checker on OpenGL and Vulkan, their order and frames, and
// the 2D physics, movie and animation scenes against their peers.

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

// The listed scenes' kinds' checks of a run's log (Tools/SampleGame/check_scene_logs.py) of one
// phase, "before" the screenshot checker or "after" it: their report, and the checker's arguments
// the "before" phase hands it (the poses of a scene's peers, such as the 2D bodies' Box2D poses,
// written beside the log), and the sound checker's (the video peer's decode of a video scene's
// track).
struct SceneLogChecks
{
    ScreenshotReport report;
    std::string screenshotArguments;
    std::string soundArguments;
};

SceneLogChecks CheckSceneLogs(const std::string& sceneFile, const fs::path& log, const char* phase)
{
    SceneLogChecks checks;
    const fs::path arguments = fs::path(log).replace_extension(std::string(".") + phase + ".arguments");
    const fs::path sound = fs::path(log).replace_extension(std::string(".") + phase + ".sound-arguments");
    fs::remove(arguments);
    fs::remove(sound);
    checks.report = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " + sceneFile + " " + log.string() +
                             " --phase " + phase + " --root " + fs::path(MORIX_SAMPLE_GAME_FOLDER).parent_path().string() +
                             " --screenshot-arguments " + arguments.string() + " --sound-arguments " + sound.string() + " 2>&1");
    std::ifstream in(arguments);
    for (std::string line; std::getline(in, line);)
        checks.screenshotArguments += " " + line;
    std::ifstream heard(sound);
    for (std::string line; std::getline(heard, line);)
        checks.soundArguments += " " + line;
    return checks;
}

// check_animation.py over the log for a listed scene with legacy animation: its report, the
// marker's poses written to the given file.
ScreenshotReport CheckAnimationLog(const std::string& sceneFile, const std::string& scene, const fs::path& log, const std::string& poses)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/LegacyAnimation/check_animation.py " + sceneFile + " " +
                    scene + " " + log.string() + " --poses " + poses + " 2>&1");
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
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Animator/check_pose.py " + sceneFile + " " + scene + " " +
                    log.string() + " 2>&1");
}

// A listed scene with an Animator: check_pose.py finds the bones' rotations the driver logged
// (the log kept beside the screenshot) to be the controller's pose, and both checkers refuse the
// log and the screenshot against scene files with the blend's parameter, the transition's exit
// time or the bones' clips changed.
void ExpectAnimatorChecks(const ListedScene& scene, const std::string& shot, const std::string& frame, const std::string& logText)
{
    if (!scene.Has(SampleSceneKind::kAnimator))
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
        ASSERT_EQ(
            ReportOf("/usr/bin/python3 " + variant.string() + " " MORIX_SAMPLE_SCENE_FILE " " + changed + " " + scene.name + " " + kind)
                .status,
            0);
        const ScreenshotReport pose = CheckPoseLog(changed, scene.name, log);
        EXPECT_EQ(WEXITSTATUS(pose.status), 1) << pose.text;
        EXPECT_NE(pose.text.find("check_pose: " + scene.name + ": the first disagreement, frame "), std::string::npos) << pose.text;
        const ScreenshotReport picture = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + changed +
                                                  " " + shot + " " + scene.name + " " + frame + " 2>&1");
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
                ExpectAnimatorChecks(scene, shots[i].path, shots[i].frame, log);
    }
    // The log kept beside the first screenshot for the scenes' kinds, whose checks hand the
    // screenshot checker the poses of their peers (the 2D bodies', the legacy animation's marker).
    const fs::path logFile = fs::path(first).replace_extension(".log");
    std::ofstream(logFile, std::ios::binary) << log;
    const SceneLogChecks before = CheckSceneLogs(MORIX_SAMPLE_SCENE_FILE, logFile, "before");
    EXPECT_EQ(before.report.status, 0) << before.report.text;
    const ScreenshotReport report =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + arguments +
                 before.screenshotArguments + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
    EXPECT_NE(report.text.find("check_screenshot: all " + std::to_string(expected.size() + 1) + " screenshots passed"), std::string::npos)
        << report.text;
    const SceneLogChecks after = CheckSceneLogs(MORIX_SAMPLE_SCENE_FILE, logFile, "after");
    EXPECT_EQ(after.report.status, 0) << after.report.text;
    // A scene whose door closes: the cubes behind it drawn in the screenshot before, not after.
    for (const ListedScene& scene : ListedScenes())
    {
        if (!scene.Has(SampleSceneKind::kOcclusion) || scene.earlierShot == 0)
            continue;
        ASSERT_LT(scene.earlierShot, scene.Find<ListedOcclusion>()->closeAtFrame)
            << scene.name << ": the door closes before its frame renders";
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
        for (const ListedScriptMesh& mesh :
             scene.Has(SampleSceneKind::kScriptMeshes) ? scene.Find<ListedScriptMeshes>()->meshes : std::vector<ListedScriptMesh>())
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
        if (!scene.Has(SampleSceneKind::kPipeline))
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
            if (!scene.Has(SampleSceneKind::kCustomTexture) || scene.cubes[i].kindTexture != "custom")
                continue;
            const std::string zones = std::to_string(scene.Find<ListedCustomTexture>()->zones.size());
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
// listed scenes need more frames to play after it (each its frames and the frame it loads on). A
// video scene paces the game at 30 frames a second and holds its last frame until the game's own
// sound is over and its clip has then looped, paused, sought and shown its picture, some 3.5 s of
// wall clock after it starts: 200 frames cover it.
int FramesThroughTheListedScenesAfter30()
{
    constexpr int kVideoSceneHoldFrames = 200;
    int frame = 31;
    for (const ListedScene& scene : ListedScenes())
        frame += scene.frames + 1 + (scene.Has(SampleSceneKind::kVideo) ? kVideoSceneHoldFrames : 0);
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
    EXPECT_TRUE(test::HasLinesInOrder(text, {"OPENGL LOG: Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5>",
                                             "SampleGame: " + frames + " frames, checks passed"}))
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    ExpectEveryScenesScreenshotPasses(shot, text);
}

// The log lines of the listed scenes played from the frame after the given one: each loads, runs
// its frames from its load and names its last; the next loads on the frame after. A video scene
// holds its last frame until its players have done what it logs, which takes wall-clock time:
// its last line may name a later frame than its frames say (never an earlier one), read from the
// log, and the scenes after it follow from there.
std::vector<std::string> ListedSceneLines(int after, const std::string& text)
{
    std::vector<std::string> lines;
    int frame = after + 1;
    const std::vector<ListedScene> listed = ListedScenes();
    for (const ListedScene& scene : listed)
    {
        lines.push_back("SampleGame: loading the scene " + scene.name + " at frame " + std::to_string(frame) + "\n");
        const std::string last = "SampleGame: scene " + scene.name + ": frame " + std::to_string(scene.frames) + " of the scene (frame ";
        frame += scene.frames;
        const size_t at = scene.Has(SampleSceneKind::kVideo) ? text.find(last) : std::string::npos;
        if (at != std::string::npos)
            frame = std::max(frame, std::atoi(text.c_str() + at + last.size()));
        lines.push_back(last + std::to_string(frame) + ")\n");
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
    // The 420-frame run plays the whole list after its screenshot at frame 20 (the list's frames
    // and loads came to more than 180 frames once the terrain, web-request and navigation scenes
    // joined it, and the video scene holds its last frame for some 3.5 s of wall clock at 30
    // frames a second); the 700-frame run plays it after frame 300.
    for (const Case& row :
         {Case{{}, 300, "700"}, Case{{"-screenshot", (root / "headless.png").string(), "-screenshot-frame", "20"}, 20, "420"},
          Case{{}, 300, "302"}})
    {
        SCOPED_TRACE(std::string(row.frames) + " frames");
        std::vector<std::string> options = WithLog(kHeadless);
        options.insert(options.end(), row.options.begin(), row.options.end());
        options.insert(options.end(), {"-quit-after-frames", row.frames});
        const GameRun run = Play(kGame, options);
        const std::string text = ReadFile(log);
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        std::vector<std::string> expected = ListedSceneLines(row.after, text);
        if (std::string(row.frames) == "302")
            expected.resize(1);
        else
            // A cube whose material its script makes says so as its scene loads.
            for (const ListedScene& scene : ListedScenes())
                for (size_t i = 0; i < scene.cubes.size(); ++i)
                    if (scene.cubes[i].scriptMaterial)
                    {
                        EXPECT_NE(text.find("SampleGame: Cube " + std::to_string(i) + " draws with the material Scripted Cube " +
                                            std::to_string(i) + " made by its script"),
                                  std::string::npos)
                            << scene.name << text;
                    }
        expected.push_back(std::string("SampleGame: ") + row.frames + " frames, checks passed");
        expected.push_back(std::string("SampleGame: OnApplicationQuit after ") + row.frames + " frames");
        EXPECT_TRUE(test::HasLinesInOrder(text, expected)) << text;
        // Headless, the scenes' kinds check them by their logs alone (the legacy animation, the
        // Animator, the movie).
        if (std::string(row.frames) != "302")
            for (const char* phase : {"before", "after"})
            {
                const SceneLogChecks checks = CheckSceneLogs(MORIX_SAMPLE_SCENE_FILE, log, phase);
                EXPECT_EQ(checks.report.status, 0) << checks.report.text << text;
            }
        EXPECT_EQ(text.find(": screenshot requested: "), std::string::npos) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
    }
}

// The listed scene with 2D bodies (the one the scene file has).
const ListedScene* Bodies2DScene(const std::vector<ListedScene>& listed)
{
    for (const ListedScene& scene : listed)
        if (scene.Has(SampleSceneKind::kBodies2D))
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
    reports.poses = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Bodies2D/check_physics2d_log.py " + sceneFile +
                             " " + scene.name + " " + peerPoses + " " + log.string() + " 2>&1");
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
        if (scene.Has(SampleSceneKind::kMovie))
            movieScene = scene.name;
    ASSERT_FALSE(movieScene.empty()) << "the scene file lists no movie scene";
    const fs::path capture = root / "movie-sound.raw";
    fs::remove(capture);
    std::vector<std::string> options = WithLog(kHeadless);
    // Past the video scene, which holds its last frame for some 3.5 s of wall clock at 30 frames a
    // second, the movie plays last.
    options.insert(options.end(), {"-quit-after-frames", "700"});
    const GameRun run = Play(kGame, options, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}});
    const std::string text = ReadFile(log);
    ASSERT_EQ(run.exitCode, 0) << run.output << text;
    const ScreenshotReport answers =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Movie/check_movie_log.py " MORIX_SAMPLE_SCENE_FILE " " +
                 movieScene + " " + log.string() + " 2>&1");
    EXPECT_EQ(answers.status, 0) << answers.text << text;
    // The scenes' log checks hand the sound check its arguments: the movie scene's name, and the
    // video peer's decode of the track a video scene plays before the movie (written beside the log).
    const SceneLogChecks scenes = CheckSceneLogs(MORIX_SAMPLE_SCENE_FILE, log, "before");
    EXPECT_EQ(scenes.report.status, 0) << scenes.report.text;
    EXPECT_NE(scenes.soundArguments.find(" --movie-scene " + movieScene), std::string::npos) << scenes.soundArguments;
    const ScreenshotReport sound =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_audio.py " MORIX_SAMPLE_SCENE_FILE " " + capture.string() +
                 " " + kGame + "_Data/level0.res --quit-log " + log.string() + scenes.soundArguments + " 2>&1");
    EXPECT_EQ(sound.status, 0) << sound.text;
    EXPECT_NE(sound.text.find("check_audio: pass: the movie of " + movieScene), std::string::npos) << sound.text;
    const ScreenshotReport chimeAlone = CheckSound(capture, kGame);
    EXPECT_NE(chimeAlone.status, 0) << chimeAlone.text;
    EXPECT_EQ(chimeAlone.text.find("Traceback"), std::string::npos) << chimeAlone.text;
}

// The movie scene played alone, headless under the sanitizers, with its decoder starved on
// purpose: the planted test fault "movie-rewind-stall" sleeps 200 ms on the main thread at each
// rewind of the looping movie while the sound device runs on. The capture of at least five
// loops passes check_audio.py, every window of the movie's sines whole (the chime checked under
// it).
TEST_F(SampleGame, HeadlessTheMoviesSoundStaysWholeOverFiveLoopsWithItsDecoderStalledAtEachRewind)
{
    std::string movieScene;
    for (const ListedScene& scene : ListedScenes())
        if (scene.Has(SampleSceneKind::kMovie))
            movieScene = scene.name;
    ASSERT_FALSE(movieScene.empty()) << "the scene file lists no movie scene";
    const fs::path capture = root / "movie-stalled.raw";
    fs::remove(capture);
    std::vector<std::string> options = WithLog(kHeadless);
    options.insert(options.end(), {"-sample-scene", movieScene, "-quit-after-frames", "4000"});
    const GameRun run =
        Play(kGame, options,
             {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}, {"MORIX_TEST_ENGINE_FAULTS", "movie-rewind-stall"}});
    const std::string text = ReadFile(log);
    ASSERT_EQ(run.exitCode, 0) << run.output << text;
    EXPECT_NE(text.find("Test fault movie-rewind-stall takes effect"), std::string::npos) << text;
    const ScreenshotReport sound =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_audio.py " MORIX_SAMPLE_SCENE_FILE " " + capture.string() +
                 " " + kGame + "_Data/level0.res --movie-scene " + movieScene + " --quit-log " + log.string() + " 2>&1");
    EXPECT_EQ(sound.status, 0) << sound.text;
    // "the movie of <scene> sounds from capture frame <first> to <end>": five loops of 0.4 s at
    // the capture's 48 kHz.
    const std::string said = "the movie of " + movieScene + " sounds from capture frame ";
    const size_t at = sound.text.find(said);
    ASSERT_NE(at, std::string::npos) << sound.text;
    long first = 0, end = 0;
    ASSERT_EQ(std::sscanf(sound.text.c_str() + at + said.size(), "%ld to %ld", &first, &end), 2) << sound.text;
    EXPECT_GE(end - first, 5L * 19200) << sound.text;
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
        for (const ListedBody2D& body : scene->Find<ListedBodies2D>()->bodies)
            if (!body.isStatic)
            {
                ++dynamic;
                EXPECT_NE(lines.find("SampleGame: 2D body " + body.name + ": "), std::string::npos) << lines;
            }
        EXPECT_EQ(Occurrences(lines, "\n"), dynamic) << lines;
        EXPECT_EQ(Occurrences(lines, " steps " + std::to_string(scene->frames * scene->Find<ListedBodies2D>()->stepsPerFrame) + " frame " +
                                         shotFrame + "\n"),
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
import sample_scene_kinds
bodies2d = next(module for kind, module in sample_scene_kinds.modules("screenshot") if kind.folder == "Bodies2D")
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
peer, why = bodies2d.bodies2d_cubes(entry, sys.argv[3])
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
        if (scene.Has(SampleSceneKind::kLegacyAnimation))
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
    const ListedLegacyAnimation& animated = *scene->Find<ListedLegacyAnimation>();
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
    {
        EXPECT_EQ(text.find("SampleGame: loading the scene " + listed[1].name), std::string::npos) << text;
    }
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
    std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240"});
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

} // namespace MORIX_TEST_LOCAL
} // namespace morix
