// The transport scene played by one player process against the Python peer in the other side's
// place (transport_peer.py join / host, written from the wire format alone): the peer as the
// joiner of the host player and as the host of the joining player. Each pair is one player and
// one peer, both headless; the player ends well with no record of the engine's, and the player's
// log with the peer's, and the peer's record of every datagram it sent and received, pass
// check_transport_log.py (the handshake with the connect request's version and checksum, every
// message each way and the fragmented ones on the wire, the states, the disconnect, the host's
// statistics against the datagrams). A peer whose handshake ping names the host's session wrongly
// fails the handshake check, which names the scene and the ping.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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

const std::string kPeer = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Transport/transport_peer.py";
const std::string kChecker = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/Transport/check_transport_log.py";

// A UDP port of 127.0.0.1 free a moment ago (0 when none could be had).
int FreeUdpPort()
{
    int port = 0;
    const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socketFd >= 0 && bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socketFd >= 0)
        close(socketFd);
    return port;
}

class TransportPeer : public SampleGame
{
protected:
    void SetUp() override
    {
        SampleGame::SetUp();
        if (HasFatalFailure())
            return;
        scene = ListedSceneWithKind(listed, SampleSceneKind::kTransport);
        ASSERT_NE(scene, nullptr) << "no listed scene has the transport";
    }

    // The player's side of the scene, headless, with its log at the path.
    pid_t StartPlayer(const std::string& role, int port, const fs::path& playerLog, const fs::path& output)
    {
        return Start(kGame,
                     {"-nographics", "-logfile", playerLog.string(), "-sample-transport-role", role, "-sample-transport-port",
                      std::to_string(port), "-quit-after-frames", "20", "-sample-scene", scene->name},
                     Settings(), root, output);
    }

    // The player's run ended well, with its checks passed and no record of the engine's.
    static void ExpectPlayerEndedWell(const GameRun& run, const std::string& text)
    {
        EXPECT_EQ(run.exitCode, 0) << run.output << text;
        EXPECT_NE(text.find(" frames, checks passed"), std::string::npos) << text;
        EXPECT_EQ(Joined(RecordsOtherThanTheGames(text)), "") << text;
    }

    // The host player, then, once it listens, the peer as its joiner (with the peer's options).
    void PeerJoins(const std::vector<std::string>& peerOptions)
    {
        const int port = FreeUdpPort();
        ASSERT_GT(port, 0);
        const pid_t host = StartPlayer("host", port, hostLog, root / "host.output");
        ASSERT_GT(host, 0);
        const bool listening = WaitForText(hostLog, "SampleGame: transport host: listening on 127.0.0.1:" + std::to_string(port));
        std::vector<std::string> arguments = {kPeer,       "join",           std::to_string(port), MORIX_SAMPLE_SCENE_FILE,
                                              scene->name, joinLog.string(), record.string()};
        arguments.insert(arguments.end(), peerOptions.begin(), peerOptions.end());
        const pid_t peer = listening ? Start("/usr/bin/python3", arguments, Settings(), root, root / "peer.output") : -1;
        const GameRun peerRun = peer > 0 ? Wait(peer, root / "peer.output") : GameRun();
        const GameRun hostRun = Wait(host, root / "host.output");
        const std::string hostText = ReadFile(hostLog);
        ASSERT_TRUE(listening) << hostRun.output << hostText;
        ASSERT_GT(peer, 0);
        EXPECT_EQ(peerRun.exitCode, 0) << peerRun.output << ReadFile(joinLog);
        ExpectPlayerEndedWell(hostRun, hostText);
    }

    // The peer as the host, on a port of its own, then the joining player once the peer says where.
    void PeerHosts()
    {
        const pid_t peer =
            Start("/usr/bin/python3", {kPeer, "host", MORIX_SAMPLE_SCENE_FILE, scene->name, hostLog.string(), record.string()}, Settings(),
                  root, root / "peer.output");
        ASSERT_GT(peer, 0);
        const bool ready = WaitForText(root / "peer.output", "ready ");
        std::string said = ReadFile(root / "peer.output");
        const size_t at = said.find("ready ");
        const int port = ready && at != std::string::npos ? std::atoi(said.c_str() + at + 6) : 0;
        const pid_t join = port > 0 ? StartPlayer("join", port, joinLog, root / "join.output") : -1;
        const GameRun joinRun = join > 0 ? Wait(join, root / "join.output") : GameRun();
        const GameRun peerRun = Wait(peer, root / "peer.output");
        ASSERT_GT(port, 0) << peerRun.output;
        ASSERT_GT(join, 0);
        EXPECT_EQ(peerRun.exitCode, 0) << peerRun.output << ReadFile(hostLog);
        ExpectPlayerEndedWell(joinRun, ReadFile(joinLog));
    }

    ScreenshotReport Checked() const
    {
        return ReportOf("/usr/bin/python3 " + kChecker + " " MORIX_SAMPLE_SCENE_FILE " " + scene->name + " " + hostLog.string() + " " +
                        joinLog.string() + " --relay " + record.string() + " 2>&1");
    }

    void ExpectEveryCheckHeld(const ScreenshotReport& checked) const
    {
        EXPECT_EQ(checked.status, 0) << checked.text;
        for (const char* check :
             {"handshake: one connect event each, error 0",
              "handshake: the relay saw the connect request of version 01000300 and ConfigCrc ",
              "messages: all 300 numbers each way arrived once, in order",
              "messages: the relay saw each fragmented message as fragments of one id", "state: ", "disconnect: the joiner disconnected",
              "disconnect: the relay saw the joiner's 16-byte disconnect of reason 0", "statistics: packets ", "statistics: the host's ",
              "passed\n"})
            EXPECT_NE(checked.text.find("check_transport_log: " + scene->name + ": " + check), std::string::npos) << checked.text;
    }

    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = nullptr;
    fs::path hostLog = root / "host.log";
    fs::path joinLog = root / "join.log";
    fs::path record = root / "peer.jsonl";
};

TEST_F(TransportPeer, ThePeerJoinsTheHostPlayerAndItsOwnLogAndRecordAgreeWithTheHostsOnEveryCheck)
{
    PeerJoins({});
    if (HasFatalFailure())
        return;
    ExpectEveryCheckHeld(Checked());
    // The host's datagrams the peer took apart are the host's own: its first answer is a ping.
    const std::string recorded = ReadFile(record);
    EXPECT_NE(recorded.find("\"dir\": \"host>join\", \"len\": 27, "), std::string::npos) << recorded.substr(0, 2000);
}

TEST_F(TransportPeer, ThePeerHostsTheJoiningPlayerAndItsOwnLogAndRecordAgreeWithTheJoinersOnEveryCheck)
{
    PeerHosts();
    if (HasFatalFailure())
        return;
    ExpectEveryCheckHeld(Checked());
}

// The negative control: the peer's ping that completes the handshake names the host's session
// with one byte changed. The host drops that ping and completes on the peer's first data packet,
// so the run goes on and ends well, but the handshake check names the ping and fails the scene.
TEST_F(TransportPeer, AJoiningPeersHandshakePingWithAWrongSessionByteFailsTheHandshakeCheck)
{
    PeerJoins({"--wrong-session"});
    if (HasFatalFailure())
        return;
    const ScreenshotReport checked = Checked();
    EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
    EXPECT_NE(checked.text.find("check_transport_log: " + scene->name + ": handshake: one connect event each, error 0"), std::string::npos)
        << checked.text;
    EXPECT_NE(
        checked.text.find("check_transport_log: " + scene->name +
                          ": FAIL: handshake: the joiner's first datagram after its request is not a ping naming the host's session "),
        std::string::npos)
        << checked.text;
    EXPECT_EQ(checked.text.find("passed"), std::string::npos) << checked.text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
