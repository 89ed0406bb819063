// The sample game's video scene run end to end (Fixtures/SampleGameRuns.h) on OpenGL: the log
// check (the peer's decode of the clip with ffmpeg's own decoders, then check_video_log.py)
// passes and hands the screenshot checker the peer's frames, against which the scene's picture
// passes; the same run fails the log check when the peer's pictures are turned upside down (a
// negative control), naming a texel.

#include <gtest/gtest.h>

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

// check_scene_logs.py's before phase over the log; the screenshot checker's arguments it hands
// on are read back from their file, one a line.
ScreenshotReport CheckVideoLog(const fs::path& log, const fs::path& arguments, const std::string& environment = "")
{
    fs::remove(arguments);
    return ReportOf(environment + "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                    log.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
}

std::string ArgumentsOf(const fs::path& file)
{
    std::ifstream in(file);
    std::string line, joined;
    while (std::getline(in, line))
        joined += " " + line;
    return joined;
}

TEST_F(SampleGame, OnOpenGLCoreTheVideoScenePresentsFfmpegsFramesAndAFlippedPeerFailsIt)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kVideo);
    ASSERT_NE(scene, nullptr) << "no listed scene has a video";
    const fs::path stem = root / "video.png";
    const fs::path shot = root / ("video-" + scene->name + ".png");
    // The scene paces itself at 20 frames a second for some 4 s of wall time.
    const GameRun played = PlayListedSceneAlone(scene->name, stem, false, 400);
    const std::string log = ReadFile(this->log);
    EXPECT_EQ(played.exitCode, 0) << played.output << log;
    ASSERT_TRUE(fs::exists(shot)) << log;
    const fs::path logFile = root / "video.log";
    std::ofstream(logFile, std::ios::binary) << log;
    const fs::path arguments = root / "video-arguments.txt";

    const ScreenshotReport checked = CheckVideoLog(logFile, arguments);
    EXPECT_EQ(checked.status, 0) << checked.text << LinesStartingWith(log, "SampleGame: video");
    EXPECT_NE(checked.text.find("check_video_log: " + scene->name + ": passed"), std::string::npos) << checked.text;
    const std::string handed = ArgumentsOf(arguments);
    EXPECT_NE(handed.find("--video " + scene->name + "="), std::string::npos) << handed;

    const ScreenshotReport picture =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + std::to_string(scene->frames) + handed + " 2>&1");
    EXPECT_EQ(picture.status, 0) << picture.text;
    EXPECT_NE(picture.text.find("check_screenshot: " + scene->name + ": passed"), std::string::npos) << picture.text;
    EXPECT_NE(picture.text.find("video texel probes "), std::string::npos) << picture.text;
    // Without the peer's frames the picture has nothing to be held to: a failure, not a pass.
    const ScreenshotReport alone =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + std::to_string(scene->frames) + " 2>&1");
    EXPECT_NE(alone.status, 0) << alone.text;
    EXPECT_NE(alone.text.find("no decode of the clip from the video peer"), std::string::npos) << alone.text;

    // The peer's pictures upside down: every texel the log holds is now off.
    const ScreenshotReport flipped = CheckVideoLog(logFile, arguments, "MORIX_VIDEO_PEER_FLIP=1 ");
    EXPECT_NE(flipped.status, 0) << flipped.text;
    EXPECT_NE(flipped.text.find("check_video_log: " + scene->name + ": A presented frame "), std::string::npos) << flipped.text;
    EXPECT_NE(flipped.text.find(", ffmpeg's decode ["), std::string::npos) << flipped.text;
    EXPECT_NE(flipped.text.find("check_video_log: " + scene->name + ": failed"), std::string::npos) << flipped.text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
