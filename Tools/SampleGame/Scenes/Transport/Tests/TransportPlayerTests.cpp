// The sample game's transport scene played end to end (Fixtures/SampleGameRuns.h) by two player
// processes on 127.0.0.1: the host drawn on OpenGL with its screenshot and, once its log says it
// listens, the joiner headless, over UDP through the recording relay (transport_peer.py relay).
// Both runs pass their checks with no record of the engine's; their logs and the relay's record
// pass check_transport_log.py through the scene's log check (the handshake with the connect
// request's version and checksum, every message each way and the fragmented ones on the wire, the
// states, the disconnect, the host's statistics against the datagrams); the screenshot
// shows both cubes where the model puts them by the frames the logs name, and not where the
// builder put them. A relay that changes one message on its way fails the check naming it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

// Two UDP ports of 127.0.0.1 free a moment ago, told apart by holding both sockets while asking
// (0 where none could be had).
std::pair<int, int> TwoFreeUdpPorts()
{
    int ports[2] = {0, 0};
    int sockets[2] = {socket(AF_INET, SOCK_DGRAM, 0), socket(AF_INET, SOCK_DGRAM, 0)};
    for (int i = 0; i < 2; ++i)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (sockets[i] >= 0 && bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports[i] = ntohs(address.sin_port);
    }
    for (const int socketFd : sockets)
        if (socketFd >= 0)
            close(socketFd);
    return {ports[0], ports[1]};
}

// Two TCP ports of 127.0.0.1 free a moment ago, for a pair over web sockets (0 where none could
// be had).
std::pair<int, int> TwoFreeTcpPorts()
{
    int ports[2] = {0, 0};
    int sockets[2] = {socket(AF_INET, SOCK_STREAM, 0), socket(AF_INET, SOCK_STREAM, 0)};
    for (int i = 0; i < 2; ++i)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (sockets[i] >= 0 && bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports[i] = ntohs(address.sin_port);
    }
    for (const int socketFd : sockets)
        if (socketFd >= 0)
            close(socketFd);
    return {ports[0], ports[1]};
}

// The pair through the relay (its extra options): the host drawn with its screenshot or headless,
// the joiner headless once the host listens; both runs end well with no record of the engine's.
class TransportPair : public SampleGame
{
protected:
    void PlayPair(const ListedScene* scene, bool drawnHost, const std::vector<std::string>& relayOptions, const Environment& hostExtra = {})
    {
        const auto [port, relayPort] = relayRole == "ws-proxy" ? TwoFreeTcpPorts() : TwoFreeUdpPorts();
        ASSERT_GT(port, 0);
        ASSERT_GT(relayPort, 0);
        std::vector<std::string> relayArguments = {MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Transport/transport_peer.py", relayRole,
                                                   std::to_string(relayPort), std::to_string(port), record.string()};
        relayArguments.insert(relayArguments.end(), relayOptions.begin(), relayOptions.end());
        const pid_t relay = Start("/usr/bin/python3", relayArguments, Settings(), root, root / "relay.output");
        ASSERT_GT(relay, 0);
        ASSERT_TRUE(WaitForText(root / "relay.output", "ready")) << ReadFile(root / "relay.output");
        const fs::path stem = root / "host.png";
        std::vector<std::string> side = {"-quit-after-frames", "20", "-sample-scene", scene->name};
        side.insert(side.end(), sideOptions.begin(), sideOptions.end());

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
                                          "host",
                                          "-sample-transport-port",
                                          std::to_string(port)};
        if (!drawnHost)
            drawn = {"-nographics",       "-logfile", hostLog.string(), "-sample-transport-role", "host", "-sample-transport-port",
                     std::to_string(port)};
        drawn.insert(drawn.end(), side.begin(), side.end());
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        // Mesa's driver keeps blocks to the process's end: the drawn run checks no leaks.
        const Environment drawing = {{"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0"},
                                     {"LP_NUM_THREADS", "2"}};
        Environment hostSettings = drawnHost ? drawing : Environment();
        hostSettings.insert(hostSettings.end(), hostExtra.begin(), hostExtra.end());
        const pid_t host = Start(kGame, drawn, Settings(hostSettings), root, root / "host.output");
        ASSERT_GT(host, 0);
        const bool listening = WaitForText(hostLog, "SampleGame: transport host: listening on 127.0.0.1:" + std::to_string(port));
        std::vector<std::string> headless = {"-nographics",
                                             "-logfile",
                                             joinLog.string(),
                                             "-sample-transport-role",
                                             "join",
                                             "-sample-transport-port",
                                             std::to_string(relayPort)};
        headless.insert(headless.end(), side.begin(), side.end());
        const pid_t join = Start(kGame, headless, Settings(joinExtra), root, root / "join.output");
        const GameRun hostRun = Wait(host, root / "host.output");
        const GameRun joinRun = join > 0 ? Wait(join, root / "join.output") : GameRun();
        // The relay ends by itself once the disconnect passed; the players are gone either way.
        kill(relay, SIGTERM);
        Wait(relay, root / "relay.output");
        hostText = ReadFile(hostLog);
        joinText = ReadFile(joinLog);
        ASSERT_TRUE(listening) << hostRun.output << hostText;
        ASSERT_GT(join, 0);
        EXPECT_EQ(hostRun.exitCode, 0) << hostRun.output << hostText;
        EXPECT_EQ(joinRun.exitCode, 0) << joinRun.output << joinText;
        for (const std::string* text : {&hostText, &joinText})
        {
            EXPECT_NE(text->find(" frames, checks passed"), std::string::npos) << *text;
            EXPECT_EQ(Joined(RecordsOtherThanTheGames(*text)), "") << *text;
        }
    }

    fs::path hostLog = root / "host.log";
    fs::path joinLog = root / "join.log";
    // Settings added to the joiner's environment.
    Environment joinExtra;
    // The peer's role between the two ("relay", or "ws-proxy" for a pair over web sockets) and
    // options added to both players.
    std::string relayRole = "relay";
    std::vector<std::string> sideOptions;
    fs::path record = root / "relay.jsonl";
    std::string hostText;
    std::string joinText;
};

TEST_F(TransportPair, TheTransportSceneIsPlayedByAHostAndAJoinerWhoseLogsAgreeOnWhatCrossedBetweenThem)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    PlayPair(scene, true, {});
    if (HasFatalFailure())
        return;
    const fs::path arguments = root / "transport.arguments";
    const ScreenshotReport logs =
        ReportOf("MORIX_TRANSPORT_JOIN_LOG=" + joinLog.string() + " MORIX_TRANSPORT_RELAY_RECORD=" + record.string() +
                 " /usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                 hostLog.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
    EXPECT_EQ(logs.status, 0) << logs.text;
    for (const char* check :
         {"handshake: one connect event each, error 0", "handshake: the relay saw the connect request of version 01000300 and ConfigCrc ",
          "messages: all 300 numbers each way arrived once, in order",
          "messages: the relay saw each fragmented message as fragments of one id", "state: ", "disconnect: the joiner disconnected",
          "disconnect: the relay saw the joiner's 16-byte disconnect of reason 0", "statistics: packets ", "statistics: the host's ",
          "passed\n"})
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
// A relay that flips the last byte of the joiner's message 7 on its way (a negative control): both
// players run on, and the check names the message whose hash the host received other than sent.
TEST_F(TransportPair, TheTransportChecksNameAReliableMessageTheRelayChangedOnItsWay)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    PlayPair(scene, false, {"--flip", "7"});
    if (HasFatalFailure())
        return;
    EXPECT_NE(ReadFile(record).find("\"flipped\": 7"), std::string::npos);
    const ScreenshotReport checked = ReportOf(
        "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Transport/check_transport_log.py " MORIX_SAMPLE_SCENE_FILE " " +
        scene->name + " " + hostLog.string() + " " + joinLog.string() + " --relay " + record.string() + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
    EXPECT_NE(
        checked.text.find("check_transport_log: " + scene->name + ": FAIL: messages: the join's message 7 arrived at the host as size "),
        std::string::npos)
        << checked.text;
}
// The lossy relay (one data datagram in ten dropped, one in twenty sent twice, one in twenty held
// behind the next, by a fixed seed): the reliable channels resend and order, the state channel
// drops what is older, so the messages (each once, in any order: the reliable channels are not
// sequenced), the states and the disconnect still hold, on the logs and on what the relay saw arrive.
TEST_F(TransportPair, TheTransportChecksHoldThroughARelayThatDropsDuplicatesAndReordersData)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    PlayPair(scene, false, {"--lossy", "524"});
    if (HasFatalFailure())
        return;
    const std::string recorded = ReadFile(record);
    for (const char* treated : {"\"lossy\": \"dropped\"", "\"lossy\": \"twice\"", "\"lossy\": \"held\""})
        EXPECT_NE(recorded.find(treated), std::string::npos) << treated;
    const ScreenshotReport checked = ReportOf(
        "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Transport/check_transport_log.py " MORIX_SAMPLE_SCENE_FILE " " +
        scene->name + " " + hostLog.string() + " " + joinLog.string() + " --relay " + record.string() + " --unordered 2>&1");
    for (const char* check :
         {"messages: all 300 numbers each way arrived once, in any order",
          "messages: the relay saw each fragmented message as fragments of one id", "state: ", "disconnect: the joiner disconnected",
          "disconnect: the relay saw the joiner's 16-byte disconnect of reason 0"})
        EXPECT_NE(checked.text.find("check_transport_log: " + scene->name + ": " + check), std::string::npos) << checked.text;
}
// A relay that sends one of the joiner's state datagrams twice and holds the next behind ten more:
// the host drops the copy and the older state, so the state check holds; with the host's
// state-update sequence check turned off by a test fault, the older state gets through and the
// check names it. The late datagram's reliable messages come after later ones: in any order.
TEST_F(TransportPair, TheHostDropsAStateDeliveredTwiceAndAnOlderOneLateUnlessItsSequenceCheckIsOff)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    struct Case
    {
        const char* fault;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"", 0, "state: "},
        {"state-update-older-delivered", 1, "FAIL: state: the host received the state of frame "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        fs::remove(hostLog);
        fs::remove(joinLog);
        Environment faults;
        if (*c.fault != '\0')
            faults.push_back({"MORIX_TEST_ENGINE_FAULTS", c.fault});
        PlayPair(scene, false, {"--late-state", "60"}, faults);
        if (HasFatalFailure())
            return;
        const std::string recorded = ReadFile(record);
        EXPECT_NE(recorded.find("\"lossy\": \"twice\""), std::string::npos);
        EXPECT_NE(recorded.find("\"lossy\": \"late\""), std::string::npos);
        const ScreenshotReport checked = ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER
                                                  "/Scenes/Transport/check_transport_log.py " MORIX_SAMPLE_SCENE_FILE " " +
                                                  scene->name + " " + hostLog.string() + " " + joinLog.string() + " --unordered 2>&1");
        EXPECT_EQ(WEXITSTATUS(checked.status), c.status) << checked.text;
        EXPECT_NE(checked.text.find("check_transport_log: " + scene->name + ": " + c.line), std::string::npos) << checked.text;
    }
}
// The joiner loses every tenth acknowledgement section it writes (a test fault): the host resends
// what those sections would have acknowledged and the joiner, having forgotten them, takes the
// resends as new. The checks name it twice: the messages (a message received twice, an envelope
// the relay saw go again on a link that loses nothing) and the statistics (the host's message
// count, its first sendings, short of what the relay saw in its datagrams).
TEST_F(TransportPair, TheTransportChecksNameTheResendsOfLostAcknowledgementsInTheMessagesAndTheStatistics)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    joinExtra = {{"MORIX_TEST_ENGINE_FAULTS", "ack-sections-dropped"}};
    PlayPair(scene, false, {});
    if (HasFatalFailure())
        return;
    EXPECT_NE(joinText.find("Test fault ack-sections-dropped takes effect"), std::string::npos) << joinText;
    EXPECT_EQ(hostText.find("Test fault "), std::string::npos) << hostText;
    const ScreenshotReport checked = ReportOf(
        "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Transport/check_transport_log.py " MORIX_SAMPLE_SCENE_FILE " " +
        scene->name + " " + hostLog.string() + " " + joinLog.string() + " --relay " + record.string() + " --keep-going 2>&1");
    EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
    const std::string failed = "check_transport_log: " + scene->name + ": FAIL: ";
    for (const char* check :
         {"messages: the join received message ", "messages: the relay saw the host's reliable envelope ", "statistics: the host counted "})
        EXPECT_NE(checked.text.find(failed + check), std::string::npos) << check << "\n" << checked.text;
    // What the fault leaves alone still holds: the handshake, the states and the disconnect.
    for (const char* check : {"handshake: the relay saw the connect request", "state: ", "disconnect: the relay saw the joiner's 16-byte"})
        EXPECT_NE(checked.text.find("check_transport_log: " + scene->name + ": " + check), std::string::npos) << check << "\n"
                                                                                                              << checked.text;
}
// The pair over web sockets (-sample-transport-protocol ws) through the recording web-socket
// proxy: the host's web-socket host, the joiner's connection through the library's client, and
// the messages, states and disconnect held to the logs and to the frames the proxy carried.
TEST_F(TransportPair, TheTransportSceneIsPlayedOverWebSocketsAndItsFramesAgreeWithBothLogs)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    relayRole = "ws-proxy";
    sideOptions = {"-sample-transport-protocol", "ws"};
    PlayPair(scene, false, {});
    if (HasFatalFailure())
        return;
    EXPECT_NE(hostText.find(" over ws (host "), std::string::npos) << hostText;
    EXPECT_NE(joinText.find("SampleGame: transport join: connecting to 127.0.0.1:"), std::string::npos) << joinText;
    const std::string recorded = ReadFile(record);
    EXPECT_NE(recorded.find("\"kind\": \"open\""), std::string::npos) << recorded.substr(0, 2000);
    const std::string command = "/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER
                                "/Scenes/Transport/check_transport_log.py " MORIX_SAMPLE_SCENE_FILE " " +
                                scene->name + " " + hostLog.string() + " " + joinLog.string() + " --ws-record " + record.string() + " 2>&1";
    const ScreenshotReport checked = ReportOf(command);
    EXPECT_EQ(checked.status, 0) << checked.text;
    for (const char* check :
         {"handshake: one connect event each, error 0", "messages: all 300 numbers each way arrived once, in order",
          "messages: the proxy carried all 300 numbers each way once, in order", "state: ", "state: the proxy carried ",
          "disconnect: the joiner disconnected", "disconnect: the proxy saw the joiner close its web socket", "passed\n"})
        EXPECT_NE(checked.text.find("check_transport_log: " + scene->name + ": " + check), std::string::npos) << check << "\n"
                                                                                                              << checked.text;
    EXPECT_EQ(checked.text.find("statistics: "), std::string::npos) << checked.text;
}
// The scene's calls switch off (-sample-transport-calls off, what the frame benchmark's peer row
// plays): the host plays its frames alone to the joiner's disconnect frame without a call of the
// transport, each message made as the model makes it, and ends well.
TEST_F(TransportPair, WithItsCallsOffTheHostPlaysItsFramesAloneWithoutTheTransport)
{
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
    ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    const GameRun run = Play(kGame, {"-nographics", "-logfile", hostLog.string(), "-quit-after-frames", "20", "-sample-scene", scene->name,
                                     "-sample-transport-role", "host", "-sample-transport-calls", "off"});
    hostText = ReadFile(hostLog);
    EXPECT_EQ(run.exitCode, 0) << run.output << hostText;
    EXPECT_NE(hostText.find(" frames, checks passed"), std::string::npos) << hostText;
    EXPECT_EQ(Joined(RecordsOtherThanTheGames(hostText)), "") << hostText;
    const std::string prefix = "SampleGame: transport host: ";
    EXPECT_NE(hostText.find(prefix + "calls off: plays its frames alone, the transport never called\n"), std::string::npos) << hostText;
    for (const char* absent : {"listening on", "connect event", "statistics", "Test fault"})
        EXPECT_EQ(hostText.find(absent), std::string::npos) << absent << "\n" << hostText;
    // Its messages by the scene's model, in Python, from the entry alone.
    const ScreenshotReport expected =
        ReportOf("/usr/bin/python3 -c 'import json, sys; sys.path.insert(0, sys.argv[1]); import transport_model as m; "
                 "block = next(e for e in json.load(open(sys.argv[2]))[\"scenes\"] if e[\"name\"] == sys.argv[3])[\"transport\"]; "
                 "[print(\"sent message %d size %d sha256 %s error 0\" % (n, len(m.body_of(block, \"host\", n)), "
                 "m.hash_prefix(m.body_of(block, \"host\", n)))) for n in range(block[\"messages\"][\"count\"])]; "
                 "print(\"sent states of frames 0 to %d\" % (block[\"disconnectFrame\"] - 1))' " MORIX_SAMPLE_GAME_SOURCE_FOLDER
                 "/Scenes/Transport " MORIX_SAMPLE_SCENE_FILE " " +
                 scene->name);
    ASSERT_EQ(expected.status, 0) << expected.text;
    std::string logged;
    for (size_t at = hostText.find(prefix + "sent "); at != std::string::npos; at = hostText.find(prefix + "sent ", at + 1))
        logged += hostText.substr(at + prefix.size(), hostText.find('\n', at) + 1 - at - prefix.size());
    EXPECT_EQ(logged, expected.text);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
