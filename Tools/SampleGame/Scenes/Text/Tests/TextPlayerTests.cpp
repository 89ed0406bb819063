// The sample game's text scene run end to end (Fixtures/SampleGameRuns.h): its label (a TextMesh
// in the built-in dynamic font) and its rich-text overlay (a GUIText with a bold word and a colour
// tag) against the glyphs FreeType renders and the layout and camera place (Tools/SampleGame/Scenes/Text/text_model.py), on OpenGL and on Vulkan, twice alike; the
// checker fails the same picture against the text shifted by one character or the overlay's tags
// ignored, and the engine's glyph advances a unit wider (a planted fault); and the model
// refuses a scene without text.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/Text/TextEntry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

// A std::string rather than a bare literal, so that the commands below can be joined with + at run
// time.
const std::string kTextFolder = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Text";

// Runs the screenshot checker on one scene, giving it the model file as "--text scene=model". Its
// error output is folded into the report's text, so a Python failure shows up in the test's
// message. The report's status is a wait status: 0 means success, and callers that expect a
// particular exit code unwrap it with WEXITSTATUS.
ScreenshotReport CheckTextPicture(const fs::path& picture, const std::string& scene, int frame, const fs::path& model)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                    picture.string() + " " + scene + " " + std::to_string(frame) + " --text " + scene + "=" + model.string() + " 2>&1");
}

// Writes the scene file with the overlay's rich text read as a faulty engine would draw it:
// "color" the colour tag ignored (its word in the text's colour), "bold" the bold tag ignored.
// <in> <out> <scene> <kind>
const char* const kOverlayVariant = R"(import json, re, sys
with open(sys.argv[1]) as handle:
    description = json.load(handle)
entry = next(e for e in description["scenes"] if e["name"] == sys.argv[3])
overlay = entry["text"]["overlay"]
tag = r"</?color[^>]*>" if sys.argv[4] == "color" else r"</?b>"
overlay["text"] = re.sub(tag, "", overlay["text"])
with open(sys.argv[2], "w") as handle:
    json.dump(description, handle)
)";

// The picture against the model of each faulty reading of the overlay's tags: the overlay's
// probes fail.
void ExpectOverlayVariantsFail(const fs::path& root, const ListedScene& scene, const fs::path& shot)
{
    // Alters the model instead of the picture: the shot from a correct run is reused, and it has
    // to disagree with a model built from text whose tags were stripped. An ASSERT that fails here
    // leaves just this helper, and the calling test carries on.
    const fs::path script = root / "overlay-variant.py";
    // The temporary stream is destroyed at the end of this statement, so the script is flushed and
    // closed before Python opens it.
    std::ofstream(script) << kOverlayVariant;
    // The script tests for "color" and treats any other word as the bold case, so a new kind needs
    // a branch of its own there.
    for (const char* kind : {"color", "bold"})
    {
        SCOPED_TRACE(kind);
        const fs::path changed = root / (std::string("text-") + kind + ".json");
        const fs::path model = root / (std::string("text-") + kind + ".model.json");
        ASSERT_EQ(ReportOf("/usr/bin/python3 " + script.string() + " " MORIX_SAMPLE_SCENE_FILE " " + changed.string() + " " + scene.name +
                           " " + kind)
                      .status,
                  0);
        // The model is computed for a picture of 320 by 240, which has to be the size of the shot
        // it is compared with.
        const ScreenshotReport made = ReportOf("/usr/bin/python3 " + kTextFolder + "/text_model.py " + changed.string() + " " + scene.name +
                                               " 320 240 " + model.string() + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.text;
        const ScreenshotReport checked = CheckTextPicture(shot, scene.name, scene.frames, model);
        // An uncaught Python exception also exits with 1, so this alone does not show that the
        // picture was judged. The lines that follow ask for the checker's own words.
        EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
        const std::string overlayLine = LinesStartingWith(checked.text, "check_screenshot: " + scene.name + ": the overlay \"");
        // This has to come with the next check: if the overlay's line were absent, the search for
        // ", 0 outside" would find nothing and pass without proving anything.
        EXPECT_NE(overlayLine.find(" ink probes, "), std::string::npos) << checked.text;
        // The absence of a zero count means at least one probe missed its expected value by more
        // than the tolerance.
        EXPECT_EQ(overlayLine.find(", 0 outside +-4"), std::string::npos) << checked.text;
        EXPECT_NE(checked.text.find("check_screenshot: " + scene.name + ": text failed"), std::string::npos) << checked.text;
    }
}

// Moves the overlay's character record 3 of a log one pixel right. <in> <out>
const char* const kMovedCharacter = R"(import re, sys
text = open(sys.argv[1]).read()
line = re.search(r"^SampleGame: text overlay character 3 of .*$", text, re.M).group(0)
words = line.split(" ")
words[-3] = repr(float(words[-3]) + 1.0)
open(sys.argv[2], "w").write(text.replace(line, " ".join(words)))
)";

// Runs 0 and 1 use OpenGL and run 2 uses Vulkan. Each run has its log checked against the scene
// file, then its picture against the model. Run 0 also feeds the checkers altered input, to show
// that they can fail, and leaves its log lines as the reference for the other two.
TEST_F(SampleGame, UnderAnXServerTheTextSceneShowsItsLabelAsFreeTypeAndTheLayoutPlaceItOnOpenGLAndVulkan)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kText);
    ASSERT_NE(scene, nullptr) << "no listed scene has text";
    // The scene was chosen by its text kind, and the dereference relies on that. The reference is
    // used throughout the loop, so the list has to stay alive and unchanged until the test ends.
    const ListedText& text = *scene->Find<ListedText>();
    std::string first;
    for (int run = 0; run < 3; ++run)
    {
        const bool vulkan = run == 2;
        SCOPED_TRACE(run == 0 ? "first run" : vulkan ? "on Vulkan" : "second run");
        const fs::path stem = root / ("text-" + std::to_string(run) + ".png");
        // The game is given the stem but writes the picture with the scene's name added:
        // "text-0.png" becomes "text-0-" followed by the name and ".png".
        const fs::path shot = root / ("text-" + std::to_string(run) + "-" + scene->name + ".png");
        const GameRun played = PlayListedSceneAlone(scene->name, stem, vulkan, 20);
        // The local string hides the fixture's member of the same name, so this-> is required; a
        // plain log would refer to the string being initialised.
        const std::string log = ReadFile(this->log);
        EXPECT_EQ(played.exitCode, 0) << played.output << log;
        const std::string lines = LinesStartingWith(log, "SampleGame: text ");
        // The newline at the end makes the whole text match: a logged "Hello!" would not satisfy
        // an expected "Hello".
        EXPECT_NE(lines.find("SampleGame: text label: " + text.label.text + "\n"), std::string::npos) << lines;
        // Stops the test before the overlay's text is used, since the checks below have no meaning
        // for a scene without one.
        ASSERT_TRUE(text.hasOverlay);
        EXPECT_NE(lines.find("SampleGame: text overlay: " + text.overlay.text + "\n"), std::string::npos) << lines;
        ASSERT_TRUE(fs::exists(shot)) << log;

        const fs::path logFile = root / ("text-" + std::to_string(run) + ".log");
        // Binary mode keeps the bytes as they were read, so the checker sees the same log the
        // expectations above were made on.
        std::ofstream(logFile, std::ios::binary) << log;
        const fs::path arguments = root / "text.arguments";
        // The runs share this path, so the file of an earlier run is removed first and cannot be
        // taken for this one's.
        fs::remove(arguments);
        const ScreenshotReport logs =
            ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                     logFile.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
        EXPECT_EQ(logs.status, 0) << logs.text;
        // The exit code could be 0 for a scene the checker had nothing to say about; this line
        // shows that the texts, font texture and character positions were really compared.
        EXPECT_NE(logs.text.find("check_scene_logs: " + scene->name +
                                 ": the logged texts, font texture and character positions agree with the scene file and the model"),
                  std::string::npos)
            << logs.text;
        // One character record of the overlay a pixel further right: the log check names it.
        if (run == 0)
        {
            // The script adds 1.0 to the third word from the end of the record, so 12.5 becomes
            // 13.5, and leaves the rest of the log as it was.
            const fs::path changed = root / "text-changed.log";
            // The script goes to the shell inside single quotes, so it must not contain one
            // itself. If the log has no record for character 3, the script raises an error and
            // this assertion stops the test, rather than letting an unchanged log through.
            ASSERT_EQ(
                ReportOf("/usr/bin/python3 -c '" + std::string(kMovedCharacter) + "' " + logFile.string() + " " + changed.string()).status,
                0);
            fs::remove(arguments);
            const ScreenshotReport refused =
                ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                         changed.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
            EXPECT_NE(refused.status, 0) << refused.text;
            EXPECT_NE(refused.text.find("the overlay's character 3 is at"), std::string::npos) << refused.text;
        }
        // The model is looked for beside the shot, with ".png" replaced by ".text.json". The path
        // is copied first because replace_extension changes the object it is called on.
        const fs::path model = fs::path(shot).replace_extension(".text.json");
        // Prints the log checker's output on failure, as that is the step run just before the
        // model is needed.
        ASSERT_TRUE(fs::exists(model)) << logs.text;
        const ScreenshotReport picture = CheckTextPicture(shot, scene->name, scene->frames, model);
        EXPECT_EQ(picture.status, 0) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": text passed"), std::string::npos) << picture.text;
        // A passed scene is not enough: the checker must also have reported on the overlay, not
        // just on the label.
        EXPECT_NE(picture.text.find("the overlay \"" + text.overlay.text + "\": "), std::string::npos) << picture.text;
        if (run == 0)
        {
            ExpectOverlayVariantsFail(root, *scene, shot);
            // The text one character on: its ink falls on other pixels.
            const fs::path shifted = root / "text-shifted.json";
            // The same scene and size as the real model, with the text moved on by one character.
            // This catches a checker so loose that it would accept ink in roughly the right place.
            const ScreenshotReport made = ReportOf("/usr/bin/python3 " + kTextFolder + "/text_model.py " MORIX_SAMPLE_SCENE_FILE " " +
                                                   scene->name + " 320 240 " + shifted.string() + " --shift 1 2>&1");
            ASSERT_EQ(made.status, 0) << made.text;
            const ScreenshotReport moved = CheckTextPicture(shot, scene->name, scene->frames, shifted);
            EXPECT_EQ(WEXITSTATUS(moved.status), 1) << moved.text;
            EXPECT_NE(moved.text.find("check_screenshot: " + scene->name + ": text failed"), std::string::npos) << moved.text;
            // Set at the end of run 0. A failed ASSERT earlier ends the whole test, so the later
            // runs do not compare against an empty string. The Vulkan run is held to the same
            // lines, since the logged layout should not depend on the graphics API.
            first = lines;
        }
        else
            EXPECT_EQ(lines, first);
    }
}

// A scene without text has no model; the picture without a model is not checked against the
// game's own values.
TEST_F(SampleGame, TheTextModelRefusesASceneWithoutTextAndTheCheckerAPictureWithoutTheModel)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kText);
    ASSERT_NE(scene, nullptr) << "no listed scene has text";
    // Relies on the first listed scene having no text. If a text scene were moved to the front of
    // the list, the model would have no reason to refuse it. The assertion above has already shown
    // that the list is not empty.
    const std::string other = listed.front().name;
    const fs::path nothing = root / "nothing.json";
    const ScreenshotReport refused = ReportOf("/usr/bin/python3 " + kTextFolder + "/text_model.py " MORIX_SAMPLE_SCENE_FILE " " + other +
                                              " 320 240 " + nothing.string() + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(refused.status), 1) << refused.text;
    EXPECT_NE(refused.text.find("text_model: " + other + ": the model cannot run: the scene " + other + " holds no \"text\""),
              std::string::npos)
        << refused.text;
    // A refusal must leave no output behind, or a later step could take a partial file for a
    // model.
    EXPECT_FALSE(fs::exists(nothing));
    const fs::path picture = root / "blank.png";
    // A black picture is enough, because the checker is expected to object to the absent model
    // whatever the pixels are. The array's shape is rows first, so (240, 320, 3) is a picture 320
    // wide and 240 high.
    const ScreenshotReport drawn = ReportOf("/usr/bin/python3 -c \"import numpy, sys; sys.path.insert(0, '" MORIX_SAMPLE_GAME_SOURCE_FOLDER
                                            "/Scenes/Particles'); import particles_model as p; p.write_png('" +
                                            picture.string() + "', numpy.zeros((240, 320, 3), dtype=numpy.uint8))\" 2>&1");
    ASSERT_EQ(drawn.status, 0) << drawn.text;
    // The command is spelled out here because CheckTextPicture passes a --text argument on each
    // call, and this case needs it left out.
    const ScreenshotReport unmodelled =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                 picture.string() + " " + scene->name + " " + std::to_string(scene->frames) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(unmodelled.status), 1) << unmodelled.text;
    EXPECT_NE(unmodelled.text.find("no model of the text was given for the scene"), std::string::npos) << unmodelled.text;
}
// The engine's layout with each glyph's advance a unit wider (a test fault): the character
// positions the probe logged are not the model's, and both texts fail their ink probes.
TEST_F(SampleGame, TheTextSceneFailsItsChecksWithTheEnginesGlyphAdvancesWider)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kText);
    ASSERT_NE(scene, nullptr) << "no listed scene has text";
    const ListedText& text = *scene->Find<ListedText>();
    // One name serves three uses: the environment variable that plants the fault and the two log
    // lines that confirm it.
    const char* const fault = "glyph-advance-wider";
    const fs::path stem = root / "faulted.png";
    const fs::path shot = root / ("faulted-" + scene->name + ".png");
    const GameRun played = PlayListedSceneAlone(scene->name, stem, false, 20, {{"MORIX_TEST_ENGINE_FAULTS", fault}});
    const std::string log = ReadFile(this->log);
    // The faulty run still has to end normally, so that a crash is not mistaken for a fault the
    // checks detected.
    EXPECT_EQ(played.exitCode, 0) << played.output << log;
    // The second line matters most: a fault that was planted but did not act would leave the
    // failures below unexplained.
    EXPECT_TRUE(test::HasLinesInOrder(log, {std::string("Planting the test fault ") + fault + ", as MORIX_TEST_ENGINE_FAULTS asks",
                                            std::string("Test fault ") + fault + " takes effect"}))
        << log;
    ASSERT_TRUE(fs::exists(shot)) << log;

    const fs::path logFile = root / "faulted.log";
    std::ofstream(logFile, std::ios::binary) << log;
    const fs::path arguments = root / "faulted.arguments";
    const ScreenshotReport logs =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                 logFile.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
    EXPECT_NE(logs.status, 0) << logs.text;
    // Character 0 is still at the origin because an advance moves just the characters after it.
    // The first disagreement is therefore its advance; the position error then grows along the
    // line, one unit at character 1 and three at character 3.
    EXPECT_NE(logs.text.find("'s character 0 is at (0.0, 0.0) with the advance "), std::string::npos) << logs.text;

    const fs::path model = root / "faulted.model.json";
    // The model comes straight from the scene file, so it holds the correct layout and does not
    // depend on the log check, which has just failed.
    const ScreenshotReport made = ReportOf("/usr/bin/python3 " + kTextFolder + "/text_model.py " MORIX_SAMPLE_SCENE_FILE " " + scene->name +
                                           " 320 240 " + model.string() + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const ScreenshotReport picture = CheckTextPicture(shot, scene->name, scene->frames, model);
    EXPECT_EQ(WEXITSTATUS(picture.status), 1) << picture.text;
    // Label and overlay are judged separately, so one of them failing cannot hide the other still
    // passing.
    for (const std::string& drawn : {"the label \"" + text.label.text + "\": ", "the overlay \"" + text.overlay.text + "\": "})
    {
        const std::string line = LinesStartingWith(picture.text, "check_screenshot: " + scene->name + ": " + drawn);
        // Shows that the text's line was found and its probes were run, which the count on the
        // next line depends on.
        EXPECT_NE(line.find(" ink probes, "), std::string::npos) << drawn << "\n" << picture.text;
        EXPECT_EQ(line.find(", 0 outside +-4"), std::string::npos) << drawn << "\n" << picture.text;
    }
    EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": text failed"), std::string::npos) << picture.text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
