// The sample game's 2D and UI scene run end to end (Fixtures/SampleGameRuns.h): its sliced panel,
// its sprites in and out of a sorting group, its tilemap, its text mesh, its overlay canvas's
// image and text and its GUI box and label against the picture the 2D rules give from the scene
// file alone (Tools/SampleGame/sprites_ui_model.py), on OpenGL and on Vulkan, the two OpenGL runs
// byte for byte alike; the same picture fails against the model's controls (the camera 2% larger,
// a sprite two pixels on, the group's members sorted singly, the panel stretched, the tile rows
// counted from the top, the text at another size, the canvas text a line lower), the model's
// own picture passes and fails with a sprite moved or its text at another size, and the model
// refuses a scene without the block, the checker a picture without the model. The engine's own
// test faults fail the check naming each item they move: the sliced panel stretched, the sorting
// group ignored and the tile rows counted from the top planted together in one run (the picture
// they give passes the model's matching controls), the canvas text a line lower and the GUI label
// under its box each alone.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/SpritesUI/SpritesUIEntry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

const std::string kModel = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/sprites_ui_model.py";

ScreenshotReport CheckSpritesPicture(const fs::path& picture, const ListedScene& scene, const fs::path& model)
{
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                    picture.string() + " " + scene.name + " " + std::to_string(scene.frames) + " --sprites-ui " + scene.name + "=" +
                    model.string() + " 2>&1");
}

ScreenshotReport MakeModel(const ListedScene& scene, const fs::path& out, const std::string& control = "")
{
    return ReportOf("/usr/bin/python3 " + kModel + " " MORIX_SAMPLE_SCENE_FILE " " + scene.name + " 320 240 " + out.string() + " " +
                    control + " 2>&1");
}

// The picture fails against each control of the model, naming the item the control changes.
void ExpectControlsFail(const fs::path& root, const ListedScene& scene, const fs::path& shot)
{
    const struct
    {
        const char* control;
        const char* failing;
    } controls[] = {
        {"--camera-scale 1.02", "the sprite Panel: "},
        {"--move GroupHigh 2 0", "the sprite GroupHigh: "},
        // Sorted singly, the lower member falls under the sprite between the members' orders.
        {"--ungrouped", "the sprite Back: "},
        {"--stretched", "the sprite Panel: "},
        {"--tile-rows-from-top", "the tiles Tilemap: "},
        // Pillow's text at another size: the glyph rule tells the sizes apart.
        {"--text-size-scale 1.25", "the text TextMesh \""},
        {"--canvas-text-lines 1", "the text CanvasText \""},
    };
    for (const auto& control : controls)
    {
        SCOPED_TRACE(control.control);
        const fs::path model = root / "control.json";
        const ScreenshotReport made = MakeModel(scene, model, control.control);
        ASSERT_EQ(made.status, 0) << made.text;
        const ScreenshotReport checked = CheckSpritesPicture(shot, scene, model);
        EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
        const std::string line = LinesStartingWith(checked.text, "check_screenshot: " + scene.name + ": " + control.failing);
        EXPECT_NE(line.find(" probes, "), std::string::npos) << checked.text;
        EXPECT_EQ(line.find(" probes, 0 outside +-"), std::string::npos) << checked.text;
        EXPECT_NE(checked.text.find("check_screenshot: " + scene.name + ": failed"), std::string::npos) << checked.text;
    }
}

TEST_F(SampleGame, TheSpritesSceneShowsTheSlicedPanelSortingGroupTilemapAndTextMeshWhereThe2DRulesPutThemOnOpenGLAndVulkan)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kSpritesUI);
    ASSERT_NE(scene, nullptr) << "no listed scene has sprites";
    std::string first;
    for (int run = 0; run < 3; ++run)
    {
        const bool vulkan = run == 2;
        SCOPED_TRACE(run == 0 ? "first run" : vulkan ? "on Vulkan" : "second run");
        const fs::path stem = root / ("sprites-" + std::to_string(run) + ".png");
        const fs::path shot = root / ("sprites-" + std::to_string(run) + "-" + scene->name + ".png");
        const GameRun played = PlayListedSceneAlone(scene->name, stem, vulkan, 20);
        const std::string log = ReadFile(this->log);
        EXPECT_EQ(played.exitCode, 0) << played.output << log;
        ASSERT_TRUE(fs::exists(shot)) << log;

        // The kind's log check runs the model beside the screenshot and hands the checker its file.
        const fs::path logFile = root / ("sprites-" + std::to_string(run) + ".log");
        std::ofstream(logFile, std::ios::binary) << log;
        const fs::path arguments = root / "sprites.arguments";
        fs::remove(arguments);
        const ScreenshotReport logs =
            ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                     logFile.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
        EXPECT_EQ(logs.status, 0) << logs.text;
        const fs::path model = fs::path(shot).replace_extension(".sprites-ui.json");
        ASSERT_TRUE(fs::exists(model)) << logs.text;
        EXPECT_NE(ReadFile(arguments).find("--sprites-ui"), std::string::npos) << ReadFile(arguments);
        const ScreenshotReport picture = CheckSpritesPicture(shot, *scene, model);
        EXPECT_EQ(picture.status, 0) << picture.text;
        EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": passed"), std::string::npos) << picture.text;
        for (const ListedSprite& sprite : scene->Find<ListedSpritesUI>()->sprites)
            EXPECT_NE(picture.text.find("the sprite " + sprite.name + ": "), std::string::npos) << picture.text;
        EXPECT_NE(picture.text.find("the tiles Tilemap: "), std::string::npos) << picture.text;
        EXPECT_NE(picture.text.find("the text TextMesh \"" + scene->Find<ListedSpritesUI>()->textMesh.text + "\": "), std::string::npos)
            << picture.text;
        // The overlay canvas's image and text and the GUI repaint's box and label, drawn over the
        // cameras' picture before the screenshot.
        ASSERT_TRUE(scene->Find<ListedSpritesUI>()->hasCanvas);
        EXPECT_NE(picture.text.find("the image CanvasImage: "), std::string::npos) << picture.text;
        EXPECT_NE(picture.text.find("the text CanvasText \"" + scene->Find<ListedSpritesUI>()->canvas.text + "\": "), std::string::npos)
            << picture.text;
        ASSERT_TRUE(scene->Find<ListedSpritesUI>()->hasGUI);
        EXPECT_NE(picture.text.find("the box GUIBox: "), std::string::npos) << picture.text;
        EXPECT_NE(picture.text.find("the text GUILabel \"" + scene->Find<ListedSpritesUI>()->gui.text + "\": "), std::string::npos)
            << picture.text;
        if (run == 0)
        {
            ExpectControlsFail(root, *scene, shot);
            first = ReadFile(shot);
        }
        else if (!vulkan)
        {
            EXPECT_TRUE(ReadFile(shot) == first) << "two runs on llvmpipe drew different pictures";
        }
    }
}

// The engine's test faults of the screen-space layers, each seen to fail the check on OpenGL: the
// canvas text laid out a line lower, the GUI label drawn before (under) its box. Each fails the
// item it moves, naming it and its probe counts; the others keep theirs.
TEST_F(SampleGame, TheSpritesSceneFailsItsCheckWithTheCanvasTextALineLowerOrTheGUILabelUnderItsBox)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kSpritesUI);
    ASSERT_NE(scene, nullptr) << "no listed scene has sprites";
    const fs::path model = root / "faults.json";
    const ScreenshotReport made = MakeModel(*scene, model);
    ASSERT_EQ(made.status, 0) << made.text;
    const ListedSpritesUI& ui = *scene->Find<ListedSpritesUI>();
    const struct
    {
        const char* fault;
        std::string failing;
        std::string kept;
        // Every ink probe is off: the text is nowhere the model puts it.
        std::string nothing;
    } faults[] = {
        {"canvas-text-line-lower", "the text CanvasText \"" + ui.canvas.text + "\": ", "the text GUILabel \"" + ui.gui.text + "\": ",
         "the text CanvasText drew nothing where the model puts it"},
        {"gui-label-before-box", "the text GUILabel \"" + ui.gui.text + "\": ", "the text CanvasText \"" + ui.canvas.text + "\": ",
         "the text GUILabel drew nothing where the model puts it"},
    };
    for (size_t i = 0; i < std::size(faults); ++i)
    {
        SCOPED_TRACE(faults[i].fault);
        const fs::path stem = root / ("fault-" + std::to_string(i) + ".png");
        const fs::path shot = root / ("fault-" + std::to_string(i) + "-" + scene->name + ".png");
        const std::vector<std::string> options =
            WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240", "-quit-after-frames",
                     "20", "-sample-windowed", "-sample-scene", scene->name, "-screenshot", stem.string(), "-sample-scene-shots"});
        const GameRun played = PlayOnOpenGL(kGame, options, {{"MORIX_TEST_ENGINE_FAULTS", faults[i].fault}});
        const std::string log = ReadFile(this->log);
        EXPECT_EQ(played.exitCode, 0) << played.output << log;
        EXPECT_TRUE(
            test::HasLinesInOrder(log, {std::string("Planting the test fault ") + faults[i].fault + ", as MORIX_TEST_ENGINE_FAULTS asks",
                                        std::string("Test fault ") + faults[i].fault + " takes effect"}))
            << log;
        ASSERT_TRUE(fs::exists(shot)) << log;
        const ScreenshotReport checked = CheckSpritesPicture(shot, *scene, model);
        EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
        const std::string failing = LinesStartingWith(checked.text, "check_screenshot: " + scene->name + ": " + faults[i].failing);
        EXPECT_NE(failing.find(" ink probes, "), std::string::npos) << checked.text;
        EXPECT_EQ(failing.find(" ink probes, 0 outside +-"), std::string::npos) << checked.text;
        const std::string kept = LinesStartingWith(checked.text, "check_screenshot: " + scene->name + ": " + faults[i].kept);
        EXPECT_NE(kept.find(" ink probes, 0 outside +-24; "), std::string::npos) << checked.text;
        EXPECT_NE(checked.text.find("check_screenshot: " + scene->name + ": " + faults[i].nothing), std::string::npos) << checked.text;
        EXPECT_NE(checked.text.find("check_screenshot: " + scene->name + ": failed"), std::string::npos) << checked.text;
    }
}

// Texts the builder hands its scripts as they are: a canvas text and a GUI label holding quotes and
// a backslash are drawn where the model puts them. The scene is the only one of its game, whose
// scripting manager then loads the assemblies its kind names and no other scene's.
TEST_F(SampleGame, TheSpritesSceneDrawsItsCanvasTextAndGUILabelWithQuotesAndABackslashAsWritten)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kSpritesUI);
    ASSERT_NE(scene, nullptr) << "no listed scene has sprites";
    const fs::path sceneFile = root / "quoted.json";
    const fs::path writer = root / "quoted.py";
    std::ofstream(writer) << "import json, sys\n"
                             "description = json.load(open(sys.argv[1]))\n"
                             "entry = [e for e in description['scenes'] if e['name'] == sys.argv[3]][0]\n"
                             "entry['canvas']['text']['text'] = '\"UI\"'\n"
                             "entry['gui']['text'] = 'G\\\\I'\n"
                             "description['scenes'] = [entry]\n"
                             "json.dump(description, open(sys.argv[2], 'w'))\n";
    const ScreenshotReport written = ReportOf("/usr/bin/python3 " + writer.string() + " " MORIX_SAMPLE_SCENE_FILE " " + sceneFile.string() +
                                              " " + scene->name + " 2>&1");
    ASSERT_EQ(written.status, 0) << written.text;
    const std::string game = BuildVariant("Quoted", {"--scene", sceneFile.string()});
    const fs::path stem = root / "quoted.png";
    const fs::path shot = root / ("quoted-" + scene->name + ".png");
    const std::vector<std::string> options =
        WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240", "-quit-after-frames", "20",
                 "-sample-windowed", "-sample-scene", scene->name, "-screenshot", stem.string(), "-sample-scene-shots"});
    const GameRun played = PlayOnOpenGL(game, options);
    EXPECT_EQ(played.exitCode, 0) << played.output << ReadFile(log);
    ASSERT_TRUE(fs::exists(shot)) << ReadFile(log);
    const fs::path model = root / "quoted-model.json";
    const ScreenshotReport made =
        ReportOf("/usr/bin/python3 " + kModel + " " + sceneFile.string() + " " + scene->name + " 320 240 " + model.string() + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const ScreenshotReport checked =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " + sceneFile.string() + " " + shot.string() +
                 " " + scene->name + " " + std::to_string(scene->frames) + " --sprites-ui " + scene->name + "=" + model.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.text;
    EXPECT_NE(checked.text.find("the text CanvasText \"\"UI\"\": "), std::string::npos) << checked.text;
    EXPECT_NE(checked.text.find("the text GUILabel \"G\\I\": "), std::string::npos) << checked.text;
}

// The engine's faults change only the items they name: the panel loses its borders, the lower
// member of the group falls under the sprite between the members' orders (hidden there), the
// tile rows swap top for bottom; the text and the other sprites keep their probes.
TEST_F(SampleGame, TheSpritesSceneFailsItsCheckWithTheEnginesSlicingSortingGroupAndTileRowsFaulted)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kSpritesUI);
    ASSERT_NE(scene, nullptr) << "no listed scene has sprites";
    const char* const faults[] = {"sliced-sprite-stretched", "sorting-group-ignored", "tile-rows-from-top"};
    // A name of no fault among them is logged and passed over.
    std::string planted = "no-such-fault";
    for (const char* fault : faults)
        planted += std::string(",") + fault;
    const fs::path stem = root / "faulted.png";
    const fs::path shot = root / ("faulted-" + scene->name + ".png");
    const GameRun played = PlayListedSceneAlone(scene->name, stem, false, 20, {{"MORIX_TEST_ENGINE_FAULTS", planted}});
    const std::string log = ReadFile(this->log);
    EXPECT_EQ(played.exitCode, 0) << played.output << log;
    ASSERT_TRUE(fs::exists(shot)) << log;
    EXPECT_NE(log.find("MORIX_TEST_ENGINE_FAULTS names no test fault \"no-such-fault\"\n"), std::string::npos) << log;
    for (const char* fault : faults)
    {
        SCOPED_TRACE(fault);
        EXPECT_TRUE(test::HasLinesInOrder(log, {std::string("Planting the test fault ") + fault + ", as MORIX_TEST_ENGINE_FAULTS asks",
                                                std::string("Test fault ") + fault + " takes effect"}))
            << log;
    }

    const fs::path model = root / "model.json";
    const ScreenshotReport made = MakeModel(*scene, model);
    ASSERT_EQ(made.status, 0) << made.text;
    const ScreenshotReport checked = CheckSpritesPicture(shot, *scene, model);
    EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
    EXPECT_NE(checked.text.find("check_screenshot: " + scene->name + ": failed"), std::string::npos) << checked.text;
    const struct
    {
        const char* item;
        bool moved;
    } items[] = {{"the sprite Panel: ", true}, {"the sprite GroupLow: ", true},   {"the tiles Tilemap: ", true},
                 {"the sprite Back: ", false}, {"the sprite GroupHigh: ", false}, {"the text TextMesh \"", false}};
    // A sprite's line ends with its count of wrong probes; a text's holds two counts.
    const auto clean = [](const std::string& line) {
        return line.find(" probes, 0 outside +-") != std::string::npos &&
               (line.find("ink probes") == std::string::npos || line.find(" beside it, 0 outside +-") != std::string::npos);
    };
    for (const auto& item : items)
    {
        SCOPED_TRACE(item.item);
        const std::string line = LinesStartingWith(checked.text, "check_screenshot: " + scene->name + ": " + item.item);
        ASSERT_NE(line.find(" probes, "), std::string::npos) << checked.text;
        EXPECT_EQ(clean(line), !item.moved) << checked.text;
    }

    // The model with the same three rules broken predicts the faulted picture probe for probe;
    // its hidden group member has no probe, the one shortfall it reports.
    const fs::path broken = root / "broken.json";
    ASSERT_EQ(MakeModel(*scene, broken, "--stretched --ungrouped --tile-rows-from-top").status, 0);
    const ScreenshotReport matching = CheckSpritesPicture(shot, *scene, broken);
    std::istringstream lines(matching.text);
    int counted = 0;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(" outside +-") != std::string::npos)
        {
            ++counted;
            EXPECT_TRUE(clean(line)) << matching.text;
        }
        if (line.find(" fewer than ") != std::string::npos)
        {
            EXPECT_NE(line.find(": the sprite GroupLow has 0 probes"), std::string::npos) << matching.text;
        }
    }
    EXPECT_GE(counted, 7) << matching.text;
    EXPECT_EQ(matching.text.find(" drew nothing "), std::string::npos) << matching.text;
}

// The checker holds the model's own predicted picture to the model (it passes) and fails it with
// one sprite moved by two pixels, or with its text drawn by Pillow at a tenth more or less of its
// size (the glyph rule against itself); a model of a scene without sprites refuses to run, and a picture
// without a model is not checked against the game's own values.
TEST_F(SampleGame, TheSpritesCheckerPassesTheModelsPictureAndFailsItWithASpriteMoved)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kSpritesUI);
    ASSERT_NE(scene, nullptr) << "no listed scene has sprites";
    const fs::path own = root / "own.json";
    const ScreenshotReport made = MakeModel(*scene, own);
    ASSERT_EQ(made.status, 0) << made.text;
    const fs::path ownPicture = root / "own.png";
    ASSERT_TRUE(fs::exists(ownPicture));
    const ScreenshotReport passes = CheckSpritesPicture(ownPicture, *scene, own);
    EXPECT_EQ(passes.status, 0) << passes.text;

    const fs::path moved = root / "moved.json";
    ASSERT_EQ(MakeModel(*scene, moved, "--move Back 0 2").status, 0);
    const ScreenshotReport fails = CheckSpritesPicture(root / "moved.png", *scene, own);
    EXPECT_EQ(WEXITSTATUS(fails.status), 1) << fails.text;
    const std::string back = LinesStartingWith(fails.text, "check_screenshot: " + scene->name + ": the sprite Back: ");
    EXPECT_EQ(back.find(", 0 outside +-4"), std::string::npos) << fails.text;
    // The moved sprite alone is off; the others keep their probes.
    const std::string panel = LinesStartingWith(fails.text, "check_screenshot: " + scene->name + ": the sprite Panel: ");
    EXPECT_NE(panel.find(", 0 outside +-4"), std::string::npos) << fails.text;

    // A size a tenth off is more than the one-pixel origin search and the glyphs' tolerance hide.
    for (const char* scale : {"1.1", "0.9"})
    {
        SCOPED_TRACE(scale);
        const fs::path sized = root / "sized.json";
        ASSERT_EQ(MakeModel(*scene, sized, std::string("--text-size-scale ") + scale).status, 0);
        const ScreenshotReport mismatched = CheckSpritesPicture(root / "sized.png", *scene, own);
        EXPECT_EQ(WEXITSTATUS(mismatched.status), 1) << mismatched.text;
        const std::string text = LinesStartingWith(mismatched.text, "check_screenshot: " + scene->name + ": the text TextMesh \"");
        EXPECT_NE(text.find(" ink probes, "), std::string::npos) << mismatched.text;
        EXPECT_EQ(text.find(" ink probes, 0 outside +-24"), std::string::npos) << mismatched.text;
        const std::string sprite = LinesStartingWith(mismatched.text, "check_screenshot: " + scene->name + ": the sprite Panel: ");
        EXPECT_NE(sprite.find(", 0 outside +-4"), std::string::npos) << mismatched.text;
    }

    const std::string other = listed.front().name;
    const fs::path nothing = root / "nothing.json";
    const ScreenshotReport refused =
        ReportOf("/usr/bin/python3 " + kModel + " " MORIX_SAMPLE_SCENE_FILE " " + other + " 320 240 " + nothing.string() + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(refused.status), 1) << refused.text;
    EXPECT_NE(refused.text.find("sprites_ui_model: the scene " + other + " has no \"sprites\" block"), std::string::npos) << refused.text;
    EXPECT_FALSE(fs::exists(nothing));
    const ScreenshotReport unmodelled =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " +
                 ownPicture.string() + " " + scene->name + " " + std::to_string(scene->frames) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(unmodelled.status), 1) << unmodelled.text;
    EXPECT_NE(unmodelled.text.find("no model of the 2D and UI scene was given"), std::string::npos) << unmodelled.text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
