// The sample game's terrain scene run end to end (Fixtures/SampleGameRuns.h): its heightmap,
// painted layers, mesh and billboard trees and grass against the picture terrain_model.py
// ray-casts from the scene file alone, and its probe's heights, tree count and collider hit
// against the model's surface, on OpenGL twice (the terrain pixels alike) and on Vulkan; the
// model against a flat one-layer terrain seen from straight above, whose colour is worked out by
// hand here, and its refusal of a key it has no rule for; and the checks failing with the
// engine's heights taller, its two layers swapped or its billboard distance doubled (planted
// faults).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

const std::string kTerrainFolder = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Terrain";

ScreenshotReport CheckTerrainPicture(const fs::path& picture, const std::string& scene, int frame, const std::string& sceneFile)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + sceneFile + " " + picture.string() + " " +
                    scene + " " + std::to_string(frame) + " 2>&1");
}

ScreenshotReport CheckTerrainLog(const fs::path& log)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " + log.string() +
                    " --phase before 2>&1");
}

// The pixels two pictures differ at outside the grass rectangle's box (the blades wave),
// printed as a count. <scene file> <scene> <a.png> <b.png>
const char* const kTerrainDifference = R"(import sys, json
sys.path.insert(0, ")" MORIX_SAMPLE_GAME_SOURCE_FOLDER R"(")
sys.path.insert(0, ")" MORIX_SAMPLE_GAME_SOURCE_FOLDER R"(/Scenes/Terrain")
import numpy as np, terrain_model
from screenshot_rays import read_png
a, b = read_png(sys.argv[3])[:, :, :3].astype(int), read_png(sys.argv[4])[:, :, :3].astype(int)
predicted = terrain_model.predict(json.load(open(sys.argv[1])), sys.argv[2], a.shape[1], a.shape[0], False)
x0, y0, x1, y1 = predicted["grass"]
differs = np.any(a != b, axis=-1)
differs[max(y0, 0):max(y1 + 1, 0), max(x0, 0):max(x1 + 1, 0)] = False
print("differing pixels: %d" % int(differs.sum()))
)";

// A log with one of the probe's lines changed: "trees" one tree fewer, "ray" the collider's hit
// 0.01 higher. <in> <out> <kind>
const char* const kChangedLog = R"(import re, sys
text = open(sys.argv[1]).read()
if sys.argv[3] == "trees":
    text = re.sub(r"^(SampleGame: terrain trees: )([0-9]+)$", lambda m: m.group(1) + str(int(m.group(2)) - 1), text, flags=re.M)
else:
    text = re.sub(r"^(SampleGame: terrain ray hit at \S+ \S+: )(\S+)$", lambda m: m.group(1) + repr(float(m.group(2)) + 0.01), text, flags=re.M)
open(sys.argv[2], "w").write(text)
)";

TEST_F(SampleGame, UnderAnXServerTheTerrainSceneMatchesItsRayCastModelOnOpenGLAndVulkan)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTerrain);
    ASSERT_NE(scene, nullptr) << "no listed scene has a terrain";
    std::vector<fs::path> shots;
    for (int run = 0; run < 3; ++run)
    {
        const bool vulkan = run == 2;
        SCOPED_TRACE(run == 0 ? "first run" : vulkan ? "on Vulkan" : "second run");
        const fs::path stem = root / ("terrain-" + std::to_string(run) + ".png");
        const fs::path shot = root / ("terrain-" + std::to_string(run) + "-" + scene->name + ".png");
        const GameRun played = PlayListedSceneAlone(scene->name, stem, vulkan, 20);
        const std::string log = ReadFile(this->log);
        EXPECT_EQ(played.exitCode, 0) << played.output << log;
        ASSERT_TRUE(fs::exists(shot)) << log;
        shots.push_back(shot);
        const fs::path logFile = root / ("terrain-" + std::to_string(run) + ".log");
        std::ofstream(logFile, std::ios::binary) << log;
        const ScreenshotReport logs = CheckTerrainLog(logFile);
        EXPECT_EQ(logs.status, 0) << logs.text << LinesStartingWith(log, "SampleGame: terrain");
        EXPECT_NE(
            logs.text.find("check_scene_logs: " + scene->name + ": the logged heights, tree count and collider hit agree with the model"),
            std::string::npos)
            << logs.text;
        const ScreenshotReport picture = CheckTerrainPicture(shot, scene->name, scene->frames, MORIX_SAMPLE_SCENE_FILE);
        EXPECT_EQ(picture.status, 0) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": terrain passed"), std::string::npos) << picture.text;
        EXPECT_NE(picture.text.find(", 0 not of their class's colour"), std::string::npos) << picture.text;
        // The log with its tree count or its collider hit changed: the log check names it.
        if (run == 0)
        {
            const fs::path script = root / "changed-log.py";
            std::ofstream(script) << kChangedLog;
            for (const char* kind : {"trees", "ray"})
            {
                SCOPED_TRACE(kind);
                const fs::path changed = root / (std::string("terrain-") + kind + ".log");
                ASSERT_EQ(
                    ReportOf("/usr/bin/python3 " + script.string() + " " + logFile.string() + " " + changed.string() + " " + kind).status,
                    0);
                const ScreenshotReport refused = CheckTerrainLog(changed);
                EXPECT_NE(refused.status, 0) << refused.text;
                EXPECT_NE(refused.text.find(std::string(kind) == "trees"
                                                ? "the probe logged the tree count ['39'], the scene file has 40 trees"
                                                : "met the collider at "),
                          std::string::npos)
                    << refused.text;
            }
        }
        EXPECT_EQ(picture.text.find(" (failed)"), std::string::npos) << picture.text;
    }
    const fs::path script = root / "terrain-difference.py";
    std::ofstream(script) << kTerrainDifference;
    const ScreenshotReport same = ReportOf("/usr/bin/python3 " + script.string() + " " MORIX_SAMPLE_SCENE_FILE " " + scene->name + " " +
                                           shots[0].string() + " " + shots[1].string() + " 2>&1");
    EXPECT_EQ(same.status, 0) << same.text;
    EXPECT_NE(same.text.find("differing pixels: 0\n"), std::string::npos) << same.text;
}

// The same scene in a game of the linear colour space: the model linearises the scene's colours,
// lights them and expects the result written sRGB-encoded.
TEST_F(SampleGame, ALinearColourSpaceGameDrawsTheTerrainSceneAsItsModelPredicts)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTerrain);
    ASSERT_NE(scene, nullptr) << "no listed scene has a terrain";
    const std::string game = BuildVariant("Linear", {"--linear-color-space"});
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
    const fs::path stem = root / "linear-terrain.png";
    const fs::path shot = root / ("linear-terrain-" + scene->name + ".png");
    const GameRun run =
        Play(game,
             WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240", "-quit-after-frames",
                      "20", "-sample-windowed", "-sample-scene", scene->name, "-screenshot", stem.string(), "-sample-scene-shots"}),
             {{"ASAN_OPTIONS", noLeakCheck}, {"LP_NUM_THREADS", "2"}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(run.exitCode, 0) << run.output << text;
    ASSERT_TRUE(fs::exists(shot)) << text;
    const ScreenshotReport picture =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + std::to_string(scene->frames) + " --linear 2>&1");
    EXPECT_EQ(picture.status, 0) << picture.text;
    EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": terrain passed"), std::string::npos) << picture.text;
}

// A flat terrain (normalised height 0.25 everywhere) of one layer of the bytes (153, 102, 51),
// seen from straight above under a light shining straight down: every pixel is the layer's
// colour times (ambient + light) = (0.6 x 0.8, 0.4 x 0.7, 0.2 x 0.6) = (0.48, 0.28, 0.12), the
// bytes (122, 71, 31).
const char* const kFlatScene = R"({"scenes": [{
  "name": "Flat", "frames": 1,
  "camera": {"position": [0.0, 40.0, 50.0], "rotation": [0.70710678, 0.0, 0.0, 0.70710678], "fieldOfView": 60.0,
             "near": 0.3, "far": 400.0, "background": [0.0, 0.0, 1.0, 0.0]},
  "ambientSkyColor": [0.2, 0.2, 0.2],
  "lights": [{"type": "directional", "color": [0.6, 0.5, 0.4], "intensity": 1.0, "rotation": [0.70710678, 0.0, 0.0, 0.70710678]}],
  "terrain": {
    "position": [-50.0, 0.0, 0.0], "size": [200.0, 20.0, 200.0], "resolution": 33, "pixelError": 1.0,
    "heights": {"base": 0.25, "ramp": [0.0, 0.0], "hills": []},
    "layers": [{"color": [0.6, 0.4, 0.2, 1.0]}], "alphamapResolution": 16, "paint": {"threshold": 0.0, "band": 1.0},
    "tree": {"height": 1.0, "radius": 0.5, "sides": 8, "color": [1, 0, 0, 1], "billboardColor": [0, 0, 1, 1], "distance": 100.0,
             "billboardDistance": 50.0, "crossFade": 5.0},
    "trees": [],
    "grass": {"rect": [0.0, 0.0, 0.0, 0.0], "detailResolution": 16, "patchSamples": 8, "density": 0, "color": [0, 1, 0, 1],
              "width": [1, 1], "height": [1, 1], "distance": 10.0, "waving": {"speed": 0, "amount": 0, "strength": 0}},
    "probe": {"points": [], "ray": [0.0, 0.0]}%s
  }}]}
)";

// Every pixel of a picture the model drew is the one colour. <png>
const char* const kOneColour = R"(import sys
sys.path.insert(0, ")" MORIX_SAMPLE_GAME_SOURCE_FOLDER R"(")
from screenshot_rays import read_png
image = read_png(sys.argv[1])[:, :, :3]
colours = sorted(set(tuple(int(v) for v in pixel) for row in image for pixel in row))
print("colours: %s" % colours)
)";

// The game's scene file with its list replaced by the flat scene (extra added to its terrain
// block), written to the path.
void WriteFlatScene(const fs::path& root, const fs::path& path, const std::string& extra)
{
    const std::string text = kFlatScene;
    const size_t at = text.find("%s");
    const fs::path list = root / "flat-list.json";
    std::ofstream(list) << text.substr(0, at) + extra + text.substr(at + 2);
    const ScreenshotReport merged = ReportOf(
        "/usr/bin/python3 -c \"import json, sys; d = json.load(open(sys.argv[1])); d['scenes'] = json.load(open(sys.argv[2]))['scenes']; "
        "json.dump(d, open(sys.argv[3], 'w'))\" " MORIX_SAMPLE_SCENE_FILE " " +
        list.string() + " " + path.string() + " 2>&1");
    ASSERT_EQ(merged.status, 0) << merged.text;
}

TEST_F(SampleGame, TheTerrainModelDrawsAFlatTerrainSeenFromAboveInTheColourWorkedOutByHandAndRefusesAnUnknownKey)
{
    const fs::path sceneFile = root / "flat.json";
    WriteFlatScene(root, sceneFile, "");
    const fs::path picture = root / "flat.png";
    const ScreenshotReport drawn = ReportOf("/usr/bin/python3 " + kTerrainFolder + "/terrain_model.py " + sceneFile.string() +
                                            " Flat picture 64 48 " + picture.string() + " 2>&1");
    ASSERT_EQ(drawn.status, 0) << drawn.text;
    const fs::path script = root / "one-colour.py";
    std::ofstream(script) << kOneColour;
    const ScreenshotReport colours = ReportOf("/usr/bin/python3 " + script.string() + " " + picture.string() + " 2>&1");
    EXPECT_EQ(colours.text, "colours: [(122, 71, 31)]\n");
    // The checker's rule over the model's own picture of the control agrees with it exactly.
    const ScreenshotReport checked = CheckTerrainPicture(picture, "Flat", 1, sceneFile.string());
    const std::string terrainLine = LinesStartingWith(checked.text, "check_screenshot: Flat: terrain: ");
    EXPECT_NE(terrainLine.find(" (100.0%) within +-6 of the model"), std::string::npos) << checked.text;

    const fs::path unknown = root / "unknown.json";
    WriteFlatScene(root, unknown, ", \"cliffs\": 3");
    const ScreenshotReport refused = ReportOf("/usr/bin/python3 " + kTerrainFolder + "/terrain_model.py " + unknown.string() +
                                              " Flat picture 64 48 " + (root / "unknown.png").string() + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(refused.status), 1) << refused.text;
    EXPECT_NE(
        refused.text.find("terrain_model: Flat: the model cannot run: the terrain has the key \"cliffs\", which the model has no rule for"),
        std::string::npos)
        << refused.text;
    const ScreenshotReport unchecked = CheckTerrainPicture(picture, "Flat", 1, unknown.string());
    EXPECT_EQ(WEXITSTATUS(unchecked.status), 1) << unchecked.text;
    EXPECT_NE(unchecked.text.find("check_screenshot: Flat: the terrain model cannot run: the terrain has the key \"cliffs\""),
              std::string::npos)
        << unchecked.text;
}

// Each planted fault of the engine alone: the run ends well, the fault takes effect, and the
// checks the fault touches fail naming what differs.
TEST_F(SampleGame, TheTerrainSceneFailsItsChecksWithTheEnginesHeightsTallerItsLayersSwappedOrItsBillboardDistanceDoubled)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTerrain);
    ASSERT_NE(scene, nullptr) << "no listed scene has a terrain";
    struct Fault
    {
        const char* name;
        bool logFails;
        const char* pictureLine;
    };
    const Fault faults[] = {
        {"terrain-heights-taller", true, "horizon: "},
        {"terrain-layers-swapped", false, "terrain: "},
        {"tree-billboard-distance-doubled", false, "trees: "},
    };
    for (const Fault& fault : faults)
    {
        SCOPED_TRACE(fault.name);
        const fs::path stem = root / (std::string(fault.name) + ".png");
        const fs::path shot = root / (std::string(fault.name) + "-" + scene->name + ".png");
        const GameRun played = PlayListedSceneAlone(scene->name, stem, false, 20, {{"MORIX_TEST_ENGINE_FAULTS", fault.name}});
        const std::string log = ReadFile(this->log);
        EXPECT_EQ(played.exitCode, 0) << played.output << log;
        EXPECT_TRUE(test::HasLinesInOrder(log, {std::string("Planting the test fault ") + fault.name + ", as MORIX_TEST_ENGINE_FAULTS asks",
                                                std::string("Test fault ") + fault.name + " takes effect"}))
            << log;
        ASSERT_TRUE(fs::exists(shot)) << log;
        const fs::path logFile = root / (std::string(fault.name) + ".log");
        std::ofstream(logFile, std::ios::binary) << log;
        const ScreenshotReport logs = CheckTerrainLog(logFile);
        if (fault.logFails)
        {
            EXPECT_NE(logs.status, 0) << logs.text;
            EXPECT_NE(logs.text.find("SampleHeight at "), std::string::npos) << logs.text;
        }
        else
            EXPECT_EQ(logs.status, 0) << logs.text;
        const ScreenshotReport picture = CheckTerrainPicture(shot, scene->name, scene->frames, MORIX_SAMPLE_SCENE_FILE);
        EXPECT_EQ(WEXITSTATUS(picture.status), 1) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": terrain failed"), std::string::npos) << picture.text;
        // The part the fault touches fails; the others hold.
        for (const char* part : {"terrain: ", "horizon: ", "trees: ", "grass: "})
        {
            const std::string line = LinesStartingWith(picture.text, "check_screenshot: " + scene->name + ": " + part);
            EXPECT_FALSE(line.empty()) << part << "\n" << picture.text;
            const bool failed = line.find(" (failed)\n") != std::string::npos;
            const bool touched = std::string(part) == fault.pictureLine;
            // The taller heights move the surface's shading as well as its horizon.
            if (!(std::string(fault.name) == "terrain-heights-taller" && std::string(part) == "terrain: "))
                EXPECT_EQ(failed, touched) << part << "\n" << picture.text;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
