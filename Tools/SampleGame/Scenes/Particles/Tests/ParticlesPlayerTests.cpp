// The sample game's particles scene run end to end (Fixtures/SampleGameRuns.h): its screenshot
// and its logged particles, line and trail points and the trigger lists its particle system's
// script read in "OnParticleTrigger" against the model the scene file alone gives
// (Tools/SampleGame/Scenes/Particles/particles_model.py), on OpenGL and on Vulkan, twice alike;
// and the checker's own controls: a picture the model rasterises passes, and the model of another
// seed or with one quad moved by two pixels does not; the engine's colour keys reversed (a
// planted fault) fails both checks.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/Particles/ParticlesEntry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

const std::string kParticlesFolder = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Particles";

// The model of the scene at its frame for a picture of 320 x 240, written to the file (and its
// own picture to the control, when one is named).
ScreenshotReport RunParticlesModel(const std::string& scene, int frame, const fs::path& out, const std::string& extra = "")
{
    return ReportOf("/usr/bin/python3 " + kParticlesFolder + "/particles_model.py " MORIX_SAMPLE_SCENE_FILE " " + scene + " " +
                    std::to_string(frame) + " 320 240 " + out.string() + extra + " 2>&1");
}

ScreenshotReport CheckParticlesPicture(const fs::path& picture, const std::string& scene, int frame, const fs::path& model)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                    picture.string() + " " + scene + " " + std::to_string(frame) + " --particles " + scene + "=" + model.string() +
                    " 2>&1");
}

// The kinds' checks of a run's log (before the screenshots): their report and the screenshot
// checker's arguments they hand on.
ScreenshotReport CheckLogBeforeShots(const fs::path& log, const fs::path& arguments)
{
    fs::remove(arguments);
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " + log.string() +
                    " --phase before --root " + fs::path(MORIX_SAMPLE_GAME_FOLDER).parent_path().string() + " --screenshot-arguments " +
                    arguments.string() + " 2>&1");
}

// Writes the scene file with one of the particles scene's rules turned as a faulty engine would
// draw it: "rows" the sheet's rows counted from the bottom, "trail" the trail's colours from its
// tail, "line" the line's gradient at 1 - t. <in> <out> <scene> <kind>
const char* const kParticlesVariant = R"(import json, sys
with open(sys.argv[1]) as handle:
    description = json.load(handle)
particles = next(scene for scene in description["scenes"] if scene["name"] == sys.argv[3])["particles"]
kind = sys.argv[4]
if kind == "rows":
    sheet = particles["system"]["sheet"]
    x = sheet["tilesX"]
    rows = [sheet["colors"][i:i + x] for i in range(0, len(sheet["colors"]), x)]
    sheet["colors"] = [colour for row in reversed(rows) for colour in row]
else:
    keys = particles[kind]["colors"]
    particles[kind]["colors"] = [[1.0 - key[0]] + key[1:] for key in reversed(keys)]
with open(sys.argv[2], "w") as handle:
    json.dump(description, handle)
)";

// The scene file's variants above, each seen to fail on the game's picture, naming the part
// whose probes are off.
void ExpectParticlesVariantsFail(const fs::path& root, const ListedScene& scene, const fs::path& shot)
{
    const fs::path script = root / "particles-variant.py";
    std::ofstream(script) << kParticlesVariant;
    for (const char* kind : {"rows", "trail", "line"})
    {
        SCOPED_TRACE(kind);
        const fs::path changed = root / (std::string("particles-") + kind + ".json");
        ASSERT_EQ(ReportOf("/usr/bin/python3 " + script.string() + " " MORIX_SAMPLE_SCENE_FILE " " + changed.string() + " " + scene.name +
                           " " + kind)
                      .status,
                  0);
        const fs::path model = root / (std::string("particles-") + kind + ".model.json");
        ASSERT_EQ(ReportOf("/usr/bin/python3 " + kParticlesFolder + "/particles_model.py " + changed.string() + " " + scene.name + " " +
                           std::to_string(scene.frames) + " 320 240 " + model.string() + " 2>&1")
                      .status,
                  0);
        const ScreenshotReport picture =
            ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + changed.string() + " " + shot.string() +
                     " " + scene.name + " " + std::to_string(scene.frames) + " --particles " + scene.name + "=" + model.string() + " 2>&1");
        EXPECT_EQ(WEXITSTATUS(picture.status), 1) << picture.text;
        const std::string part = std::string(kind) == "rows" ? "particles" : kind;
        EXPECT_EQ(picture.text.find("check_screenshot: " + scene.name + ": 0 " + part + " probes"), std::string::npos) << picture.text;
        EXPECT_EQ(picture.text.find(" " + part + " probes, 0 outside +-4"), std::string::npos) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene.name + ": failed"), std::string::npos) << picture.text;
    }
}

// Changes the first particle line of a log: "x" moves it by 2e-4 along x, "colour" adds one to
// its red byte (or takes one when it is 255); "trigger" moves the first particle of the first
// trigger message's non-empty entering list by 2e-4 along x. <in> <out> <change>
const char* const kChangedParticle = R"(import re, sys
text = open(sys.argv[1]).read()
if sys.argv[3] == "trigger":
    line = re.search(r"^SampleGame: particles trigger message [0-9]+ enter [1-9][0-9]*:.*$", text, re.M).group(0)
else:
    line = re.search(r"^SampleGame: particles particle 0 of .*$", text, re.M).group(0)
words = line.split(" ")
if sys.argv[3] == "trigger":
    at = words.index("enter") + 2
elif sys.argv[3] == "x":
    at = words.index("size") - 3
else:
    at = words.index("colour") + 1
if sys.argv[3] in ("x", "trigger"):
    words[at] = repr(float(words[at]) + 2e-4)
else:
    words[at] = str(int(words[at]) + (1 if int(words[at]) < 255 else -1))
open(sys.argv[2], "w").write(text.replace(line, " ".join(words)))
)";

// The scene alone, twice on OpenGL and once on Vulkan on lavapipe (validation on): each run
// ends well, the probe's line and trail points are the model's, the screenshot passes the
// checker against the model's shapes, and the probe's lines repeat byte for byte; the first
// picture fails against the model of another seed and of the faulty drawings above.
TEST_F(SampleGame, UnderAnXServerTheParticlesSceneIsWhereItsModelPutsItOnOpenGLAndVulkan)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kParticles);
    ASSERT_NE(scene, nullptr) << "no listed scene has particles";
    std::string first;
    for (int run = 0; run < 3; ++run)
    {
        const bool vulkan = run == 2;
        SCOPED_TRACE(run == 0 ? "first run" : vulkan ? "on Vulkan" : "second run");
        const fs::path stem = root / ("particles-" + std::to_string(run) + ".png");
        const fs::path shot = root / ("particles-" + std::to_string(run) + "-" + scene->name + ".png");
        const GameRun played = PlayListedSceneAlone(scene->name, stem, vulkan, 30);
        const std::string text = ReadFile(log);
        EXPECT_EQ(played.exitCode, 0) << played.output << text;
        const std::string lines = LinesStartingWith(text, "SampleGame: particles ");
        const ListedParticles& particles = *scene->Find<ListedParticles>();
        EXPECT_EQ(Occurrences(lines, "SampleGame: particles line point "), particles.line.points.size()) << lines;
        EXPECT_EQ(Occurrences(lines, "SampleGame: particles particle "), size_t(particles.system.burstCount)) << lines;
        EXPECT_NE(lines.find("SampleGame: particles probe at frame " + std::to_string(scene->frames) + " of the scene: "),
                  std::string::npos)
            << lines;
        ASSERT_TRUE(fs::exists(shot)) << text;

        const fs::path logFile = root / ("particles-" + std::to_string(run) + ".log");
        std::ofstream(logFile, std::ios::binary) << text;
        const fs::path arguments = root / "particles.arguments";
        const ScreenshotReport logs = CheckLogBeforeShots(logFile, arguments);
        EXPECT_EQ(logs.status, 0) << logs.text;
        EXPECT_NE(logs.text.find("check_scene_logs: " + scene->name + ": the logged particles, line and trail points agree with the model"),
                  std::string::npos)
            << logs.text;
        EXPECT_NE(logs.text.find("check_scene_logs: " + scene->name + ": the logged trigger lists agree with the model"), std::string::npos)
            << logs.text;
        // One particle's logged place off by a little more than the check allows, or its colour
        // one byte off: the log check names the particles; a particle of a trigger list off so:
        // it names the trigger lists.
        if (run == 0)
            for (const char* change : {"x", "colour", "trigger"})
            {
                SCOPED_TRACE(change);
                const fs::path changed = root / "particles-changed.log";
                ASSERT_EQ(ReportOf("/usr/bin/python3 -c '" + std::string(kChangedParticle) + "' " + logFile.string() + " " +
                                   changed.string() + " " + change)
                              .status,
                          0);
                const ScreenshotReport refused = CheckLogBeforeShots(changed, arguments);
                EXPECT_NE(refused.status, 0) << refused.text;
                const std::string named =
                    std::string(change) == "trigger" ? "logged trigger lists are not the model's" : "logged particles are not the model's";
                EXPECT_NE(refused.text.find(named), std::string::npos) << refused.text;
            }
        const fs::path model = fs::path(shot).replace_extension(".particles.json");
        ASSERT_TRUE(fs::exists(model)) << logs.text;
        const ScreenshotReport picture = CheckParticlesPicture(shot, scene->name, scene->frames, model);
        EXPECT_EQ(picture.status, 0) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": passed"), std::string::npos) << picture.text;

        // Another seed puts the burst elsewhere: the same picture fails against its model.
        if (run == 0)
        {
            const fs::path otherSeed = root / "particles-seed.json";
            ASSERT_EQ(RunParticlesModel(scene->name, scene->frames, otherSeed, " --seed-offset 1").status, 0);
            const ScreenshotReport seeded = CheckParticlesPicture(shot, scene->name, scene->frames, otherSeed);
            EXPECT_EQ(WEXITSTATUS(seeded.status), 1) << seeded.text;
            EXPECT_NE(seeded.text.find("check_screenshot: " + scene->name + ": failed"), std::string::npos) << seeded.text;
            ExpectParticlesVariantsFail(root, *scene, shot);
            first = lines;
        }
        else
            EXPECT_EQ(lines, first);
    }
}

// Moves the quad of the particle farthest from the others by two pixels to the right. <in> <out>
const char* const kMovedQuad = R"(import json, math, sys
with open(sys.argv[1]) as handle:
    predicted = json.load(handle)
centres = [(sum(x for x, _ in p["quad"]) / 4, sum(y for _, y in p["quad"]) / 4) for p in predicted["particles"]]
apart = [min(math.hypot(a[0] - b[0], a[1] - b[1]) for j, b in enumerate(centres) if j != i) for i, a in enumerate(centres)]
moved = predicted["particles"][apart.index(max(apart))]
moved["quad"] = [[x + 2.0, y] for x, y in moved["quad"]]
with open(sys.argv[2], "w") as handle:
    json.dump(predicted, handle)
)";

// The checker against the model's own picture: it passes with no probe off, and fails once one
// quad of the model is two pixels from where the picture has it; a model that cannot run (a
// scene without particles) says so and writes nothing.
TEST_F(SampleGame, TheParticlesCheckerPassesTheModelsOwnPictureAndFailsAQuadMovedByTwoPixels)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kParticles);
    ASSERT_NE(scene, nullptr) << "no listed scene has particles";
    const fs::path model = root / "control.json";
    const fs::path control = root / "control.png";
    const ScreenshotReport made = RunParticlesModel(scene->name, scene->frames, model, " --control " + control.string());
    ASSERT_EQ(made.status, 0) << made.text;
    const ScreenshotReport passed = CheckParticlesPicture(control, scene->name, scene->frames, model);
    EXPECT_EQ(passed.status, 0) << passed.text;
    EXPECT_EQ(Occurrences(passed.text, ", 0 outside +-4\n"), 7u) << passed.text;

    const fs::path script = root / "moved.py";
    std::ofstream(script) << kMovedQuad;
    const fs::path moved = root / "moved.json";
    ASSERT_EQ(ReportOf("/usr/bin/python3 " + script.string() + " " + model.string() + " " + moved.string()).status, 0);
    const ScreenshotReport failed = CheckParticlesPicture(control, scene->name, scene->frames, moved);
    EXPECT_EQ(WEXITSTATUS(failed.status), 1) << failed.text;
    EXPECT_NE(failed.text.find("check_screenshot: " + scene->name + ": failed"), std::string::npos) << failed.text;

    const std::string other = listed.front().name;
    const fs::path nothing = root / "nothing.json";
    const ScreenshotReport refused = RunParticlesModel(other, 4, nothing);
    EXPECT_EQ(WEXITSTATUS(refused.status), 1) << refused.text;
    EXPECT_NE(refused.text.find("particles_model: " + other + ": the model cannot run: the scene " + other + " holds no \"particles\""),
              std::string::npos)
        << refused.text;
    EXPECT_FALSE(fs::exists(nothing));
    // Without the model's file the picture is not checked against the game's values.
    const ScreenshotReport unmodelled =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                 control.string() + " " + scene->name + " " + std::to_string(scene->frames) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(unmodelled.status), 1) << unmodelled.text;
    EXPECT_NE(unmodelled.text.find("no model of the particles was given for the scene"), std::string::npos) << unmodelled.text;
}
// The engine's colour over lifetime with its colour keys reversed (a test fault): the colours the
// probe logged are not the model's, and the picture's particles fail their probes; the line and
// the trail, whose gradients are their renderers' own, keep theirs.
TEST_F(SampleGame, TheParticlesSceneFailsItsChecksWithTheEnginesColourKeysReversed)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kParticles);
    ASSERT_NE(scene, nullptr) << "no listed scene has particles";
    const char* const fault = "particle-colour-keys-reversed";
    const fs::path stem = root / "faulted.png";
    const fs::path shot = root / ("faulted-" + scene->name + ".png");
    const GameRun played = PlayListedSceneAlone(scene->name, stem, false, 30, {{"MORIX_TEST_ENGINE_FAULTS", fault}});
    const std::string text = ReadFile(log);
    EXPECT_EQ(played.exitCode, 0) << played.output << text;
    EXPECT_TRUE(test::HasLinesInOrder(text, {std::string("Planting the test fault ") + fault + ", as MORIX_TEST_ENGINE_FAULTS asks",
                                             std::string("Test fault ") + fault + " takes effect"}))
        << text;
    ASSERT_TRUE(fs::exists(shot)) << text;

    const fs::path logFile = root / "faulted.log";
    std::ofstream(logFile, std::ios::binary) << text;
    const ScreenshotReport logs = CheckLogBeforeShots(logFile, root / "faulted.arguments");
    EXPECT_NE(logs.status, 0) << logs.text;
    EXPECT_NE(logs.text.find("logged particles are not the model's"), std::string::npos) << logs.text;
    EXPECT_NE(logs.text.find("'s colour is "), std::string::npos) << logs.text;

    const fs::path model = root / "faulted.model.json";
    const ScreenshotReport made = RunParticlesModel(scene->name, scene->frames, model);
    ASSERT_EQ(made.status, 0) << made.text;
    const ScreenshotReport picture = CheckParticlesPicture(shot, scene->name, scene->frames, model);
    EXPECT_EQ(WEXITSTATUS(picture.status), 1) << picture.text;
    const std::string particles = LinesStartingWith(picture.text, "check_screenshot: " + scene->name + ": ");
    EXPECT_NE(particles.find(" particles probes, "), std::string::npos) << picture.text;
    EXPECT_EQ(particles.find(" particles probes, 0 outside +-4"), std::string::npos) << picture.text;
    for (const char* kept : {" line probes, 0 outside +-4", " trail probes, 0 outside +-4"})
        EXPECT_NE(picture.text.find(kept), std::string::npos) << kept << "\n" << picture.text;
    EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": failed"), std::string::npos) << picture.text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
