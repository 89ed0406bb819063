// The sample game's navigation scene run end to end (Fixtures/SampleGameRuns.h), the agent sent
// off (-sample-navigation-walk): the mesh the
// builder's thread and tile jobs make at run time, the two paths and the agent's walk against
// Recast and Detour 1.5.1 driven directly on the same boxes (DetourScenePeer), and the picture
// against the boxes with the cube at Detour's path end, drawn on OpenGL and again headless with
// the same navigation lines; the peer run without the wall fails the mesh, path and position
// checks; and the engine broken on purpose (no erosion, the tile writer's +x and -x side codes
// swapped, the agent's base offset applied below the crowd's position) fails the check that
// names it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

const std::string kNavigationFolder = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Navigation";
const std::string kDetourPeer =
    fs::path(MORIX_SAMPLE_GAME_FOLDER).parent_path().string() + "/Tools/SampleGame/Scenes/Navigation/DetourScenePeer/DetourScenePeer";

// The log's lines of the scene's script.
std::string NavigationLines(const std::string& log)
{
    std::string kept;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SampleGame: navigation ", 0) == 0)
            kept += line + "\n";
    return kept;
}

ScreenshotReport RunPeer(const std::string& scene, const fs::path& out, const std::string& extra = "")
{
    return ReportOf(kDetourPeer + " " MORIX_SAMPLE_SCENE_FILE " " + scene + " " + out.string() + extra + " 2>&1");
}

ScreenshotReport CheckNavigationLog(const std::string& scene, const fs::path& peer, const fs::path& log)
{
    return ReportOf("/usr/bin/python3 " + kNavigationFolder + "/check_navigation_log.py " MORIX_SAMPLE_SCENE_FILE " " + scene + " " +
                    peer.string() + " " + log.string() + " 2>&1");
}

ScreenshotReport CheckLogsBefore(const fs::path& log, const fs::path& arguments)
{
    fs::remove(arguments);
    return ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " + log.string() +
                    " --phase before --root " + fs::path(MORIX_SAMPLE_GAME_FOLDER).parent_path().string() + " --screenshot-arguments " +
                    arguments.string() + " 2>&1");
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(SampleGame, TheNavigationSceneWalksTheMeshRecastAndDetourBuildAroundTheWall)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kNavigation);
    ASSERT_NE(scene, nullptr) << "no listed scene has navigation";

    // Drawn on OpenGL: the log check runs the peer and hands the screenshot checker its file.
    const fs::path stem = root / "navigation.png";
    const GameRun drawn =
        PlayOnOpenGL(kGame, WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240",
                                     "-quit-after-frames", "300", "-sample-windowed", "-sample-scene", scene->name, "-screenshot",
                                     stem.string(), "-sample-scene-shots", "-sample-navigation-walk"}));
    const std::string drawnText = ReadFile(log);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output << drawnText;
    const fs::path drawnLog = root / "navigation-drawn.log";
    std::ofstream(drawnLog, std::ios::binary) << drawnText;
    const fs::path arguments = root / "navigation.arguments";
    const ScreenshotReport checked = CheckLogsBefore(drawnLog, arguments);
    EXPECT_EQ(checked.status, 0) << checked.text;
    EXPECT_TRUE(Has(checked.text, "check_navigation_log: " + scene->name + ": the mesh, paths and walk agree with Recast's and Detour's"))
        << checked.text;
    const fs::path peer = root / ("navigation-" + scene->name + ".detour.json");
    ASSERT_TRUE(fs::exists(peer)) << checked.text;
    EXPECT_TRUE(Has(ReadFile(arguments), "--navigation\n" + scene->name + "=" + peer.string())) << ReadFile(arguments);
    const fs::path shot = root / ("navigation-" + scene->name + ".png");
    ASSERT_TRUE(fs::exists(shot)) << drawnText;
    const std::string shotCommand = "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE
                                    " " +
                                    shot.string() + " " + scene->name + " " + std::to_string(scene->frames);
    const ScreenshotReport picture = ReportOf(shotCommand + " --navigation " + scene->name + "=" + peer.string() + " 2>&1");
    EXPECT_EQ(picture.status, 0) << picture.text;
    // Without the peer's file the checker refuses to place the cube where the player put it.
    const ScreenshotReport unplaced = ReportOf(shotCommand + " 2>&1");
    EXPECT_NE(unplaced.status, 0) << unplaced.text;

    // Headless: the same lines, the builder's thread and the tile jobs whatever their timing;
    // its log check writes the peer's file beside the log.
    const GameRun headless =
        Play(kGame, WithLog({"-nographics", "-quit-after-frames", "300", "-sample-scene", scene->name, "-sample-navigation-walk"}));
    const std::string headlessText = ReadFile(log);
    ASSERT_EQ(headless.exitCode, 0) << headless.output << headlessText;
    const fs::path headlessLog = root / "navigation-headless.log";
    std::ofstream(headlessLog, std::ios::binary) << headlessText;
    EXPECT_FALSE(NavigationLines(drawnText).empty()) << drawnText;
    EXPECT_EQ(NavigationLines(drawnText), NavigationLines(headlessText));
    const ScreenshotReport headlessChecked = CheckLogsBefore(headlessLog, arguments);
    EXPECT_EQ(headlessChecked.status, 0) << headlessChecked.text;
    EXPECT_TRUE(fs::exists(root / ("navigation-headless-" + scene->name + ".detour.json"))) << headlessChecked.text;
    EXPECT_TRUE(ReadFile(arguments).empty()) << "a run without a screenshot hands the screenshot checker nothing";

    // The peer without the wall: the mesh, the paths and the walk are no longer its.
    const fs::path wallless = root / "navigation-without-wall.json";
    const ScreenshotReport built = RunPeer(scene->name, wallless, " --without Wall");
    ASSERT_EQ(built.status, 0) << built.text;
    const ScreenshotReport control = CheckNavigationLog(scene->name, wallless, drawnLog);
    EXPECT_EQ(WEXITSTATUS(control.status), 1) << control.text;
    for (const char* check : {": mesh: ", ": path: ", ": positions: "})
        EXPECT_TRUE(Has(control.text, "check_navigation_log: " + scene->name + check)) << check << "\n" << control.text;
    // Without the walk the scene plays its own frames, the agent at its start, and the log check
    // says it has nothing to hold the scene to.
    const GameRun still = Play(kGame, WithLog({"-nographics", "-quit-after-frames", "40", "-sample-scene", scene->name}));
    const std::string stillText = ReadFile(log);
    EXPECT_EQ(still.exitCode, 0) << still.output << stillText;
    EXPECT_TRUE(Has(stillText, "SampleGame: navigation walk: not asked for (-sample-navigation-walk), the agent stays at its start"))
        << stillText;
    EXPECT_FALSE(Has(stillText, "SampleGame: navigation agent frame ")) << stillText;
    const fs::path stillLog = root / "navigation-still.log";
    std::ofstream(stillLog, std::ios::binary) << stillText;
    const ScreenshotReport stillChecked = CheckLogsBefore(stillLog, arguments);
    EXPECT_EQ(stillChecked.status, 0) << stillChecked.text;
    EXPECT_TRUE(Has(stillChecked.text, "the run did not ask for the walk")) << stillChecked.text;

    // A box the scene does not have is refused, not left out silently.
    EXPECT_NE(RunPeer(scene->name, root / "navigation-no-such-box.json", " --without Pillar").status, 0);
}

// The engine broken on purpose (MORIX_TEST_ENGINE_FAULTS), each fault in a headless run of its
// own: the check names what the fault breaks.
TEST_F(SampleGame, TheNavigationChecksFailTheEngineBrokenOnPurpose)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kNavigation);
    ASSERT_NE(scene, nullptr) << "no listed scene has navigation";
    const fs::path peer = root / "navigation-peer.json";
    const ScreenshotReport built = RunPeer(scene->name, peer);
    ASSERT_EQ(built.status, 0) << built.text;
    struct Control
    {
        const char* fault;
        std::vector<std::string> failures;
    };
    const std::vector<Control> controls = {
        // The mesh's polygons reach the walls, and the path hugs them.
        {"navmesh-walkable-radius-zero",
         {": mesh: triangle 0 ", ": path: the mesh path's corner 1 ", ": path: the agent path's corner 1 "}},
        // The tiles' x borders no longer connect: the path ends short at the first one.
        {"navmesh-border-sides-swapped", {": path: the mesh path's status is 1, the peer's 0", ": path: the agent path has 2 corners"}},
        // The cube stands its base offset too low from the first frame it walks.
        {"agent-base-offset-negated", {": positions: frame 1: the agent at "}},
    };
    for (const Control& control : controls)
    {
        SCOPED_TRACE(control.fault);
        const GameRun played =
            Play(kGame, WithLog({"-nographics", "-quit-after-frames", "300", "-sample-scene", scene->name, "-sample-navigation-walk"}),
                 {{"MORIX_TEST_ENGINE_FAULTS", control.fault}});
        const std::string text = ReadFile(log);
        EXPECT_TRUE(Has(text, std::string("Planting the test fault ") + control.fault)) << text;
        EXPECT_TRUE(Has(text, std::string("Test fault ") + control.fault + " takes effect")) << text;
        const fs::path faulty = root / (std::string(control.fault) + ".log");
        std::ofstream(faulty, std::ios::binary) << text;
        const ScreenshotReport checked = CheckNavigationLog(scene->name, peer, faulty);
        EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
        for (const std::string& failure : control.failures)
            EXPECT_TRUE(Has(checked.text, "check_navigation_log: " + scene->name + failure)) << failure << "\n" << checked.text;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
