// The sample game's transport scene played end to end (Fixtures/SampleGameRuns.h) by two player
// processes on 127.0.0.1: the host drawn on OpenGL with its screenshot and, once its log says it
// listens, the joiner headless, over UDP. Both runs pass their checks with no record of the
// engine's; their logs pass check_transport_log.py through the scene's log check (the handshake,
// every message each way, the states, the disconnect, the host's statistics); the screenshot
// shows both cubes where the model puts them by the frames the logs name, and not where the
// builder put them.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/Transport/TransportEntry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

// A UDP port of 127.0.0.1 free a moment ago (0 when none could be had).
int FreeUdpPort()
{
    const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

TEST_F(SampleGame, TheTransportSceneIsPlayedByAHostAndAJoinerWhoseLogsAgreeOnWhatCrossedBetweenThem)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const fs::path hostLog = root / "host.log";
    const fs::path joinLog = root / "join.log";
    const fs::path stem = root / "host.png";
    const std::vector<std::string> side = {"-quit-after-frames", "20", "-sample-scene", scene->name, "-sample-transport-port",
                                           std::to_string(port)};

    std::vector<std::string> drawn = {"-force-glcore",
                                      "-force-gfx-without-build",
                                      "-screen-width",
                                      "320",
                                      "-screen-height",
                                      "240",
                                      "-sample-windowed",
                                      "-screenshot",
                                      stem.string(),
                                      "-sample-scene-shots",
                                      "-logfile",
                                      hostLog.string(),
                                      "-sample-transport-role",
                                      "host"};
    drawn.insert(drawn.end(), side.begin(), side.end());
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // Mesa's driver keeps blocks to the process's end: the drawn run checks no leaks.
    const Environment drawing = {{"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"},
                                 {"LP_NUM_THREADS", "2"}};
    const pid_t host = Start(kGame, drawn, Settings(drawing), root, root / "host.output");
    ASSERT_GT(host, 0);
    const bool listening = WaitForText(hostLog, "SampleGame: transport host: listening on 127.0.0.1:" + std::to_string(port));
    std::vector<std::string> headless = {"-nographics", "-logfile", joinLog.string(), "-sample-transport-role", "join"};
    headless.insert(headless.end(), side.begin(), side.end());
    const pid_t join = Start(kGame, headless, Settings(), root, root / "join.output");
    const GameRun hostRun = Wait(host, root / "host.output");
    const GameRun joinRun = join > 0 ? Wait(join, root / "join.output") : GameRun();
    const std::string hostText = ReadFile(hostLog);
    const std::string joinText = ReadFile(joinLog);
    ASSERT_TRUE(listening) << hostRun.output << hostText;
    ASSERT_GT(join, 0);
    EXPECT_EQ(hostRun.exitCode, 0) << hostRun.output << hostText;
    EXPECT_EQ(joinRun.exitCode, 0) << joinRun.output << joinText;
    for (const std::string* text : {&hostText, &joinText})
    {
        EXPECT_NE(text->find(" frames, checks passed"), std::string::npos) << *text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(*text)), "") << *text;
    }

    const fs::path arguments = root / "transport.arguments";
    const ScreenshotReport logs =
        ReportOf("MORIX_TRANSPORT_JOIN_LOG=" + joinLog.string() +
                 " /usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                 hostLog.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
    EXPECT_EQ(logs.status, 0) << logs.text;
    for (const char* check : {"handshake: one connect event each, error 0", "messages: all 300 numbers each way arrived once, in order",
                              "state: ", "disconnect: the joiner disconnected", "statistics: packets ", "passed\n"})
        EXPECT_NE(logs.text.find("check_transport_log: " + scene->name + ": " + check), std::string::npos) << logs.text;
    // The host's log alone names no joiner's log: the check refuses it rather than pass it.
    const ScreenshotReport alone = ReportOf("env -u MORIX_TRANSPORT_JOIN_LOG /usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER
                                            "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                                            hostLog.string() + " --phase before 2>&1");
    EXPECT_NE(alone.status, 0) << alone.text;
    EXPECT_NE(alone.text.find("names no log of the other side (MORIX_TRANSPORT_JOIN_LOG)"), std::string::npos) << alone.text;

    // The screenshot: the cubes where the logs' frames put them, not where the builder did.
    const fs::path shot = root / ("host-" + scene->name + ".png");
    ASSERT_TRUE(fs::exists(shot)) << hostText;
    std::string shotFrame;
    const std::string shotLine = LinesStartingWith(hostText, "SampleGame: scene " + scene->name + ": frame ");
    ASSERT_FALSE(shotLine.empty()) << hostText;
    shotFrame = shotLine.substr(("SampleGame: scene " + scene->name + ": frame ").size());
    shotFrame = shotFrame.substr(0, shotFrame.find(' '));
    const std::string poses = root.string() + "/host-" + scene->name + ".poses.json";
    const ScreenshotReport picture =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + shotFrame + " --transport " + scene->name + "=" + poses + " 2>&1");
    EXPECT_EQ(picture.status, 0) << picture.text;
    EXPECT_EQ(ReadFile(arguments), "--transport\n" + scene->name + "=" + poses + "\n");
    const ScreenshotReport unmoved =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + shotFrame + " --transport " + scene->name + "=start 2>&1");
    EXPECT_EQ(WEXITSTATUS(unmoved.status), 1) << unmoved.text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
