#pragma once
// ConnectionTester: asks the outside connection tester whether this machine can host. On its
// own peer (with the NAT type detection plug-in) it either has the tester tell which NAT this
// machine sits behind, or, on a server with a public address, asks the tester to connect back
// to the manager's port. The manager makes it on first use, polls it once a frame and keeps its
// answer as the last test result.
//
// Messages to and from the tester: 253 (to it) and an int32 port to connect back to, 0 when the
// manager's peer is not active; 254 (from it) the port is blocked, nothing further read.
//
// Threads: main thread only; the peer's own threads never call back into it.

#include <cstdint>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
class NetworkManager;

// The connection test's answers.
constexpr int32_t kConnectionTestError = -2;
constexpr int32_t kConnectionTestUndetermined = -1;
constexpr int32_t kConnectionTestPublicConnectable = 2;
constexpr int32_t kConnectionTestPublicPortBlocked = 3;
constexpr int32_t kConnectionTestPublicNoServer = 4;
constexpr int32_t kConnectionTestPortRestrictedNat = 5;
constexpr int32_t kConnectionTestSymmetricNat = 6;
constexpr int32_t kConnectionTestFullConeNat = 7;
constexpr int32_t kConnectionTestAddressRestrictedNat = 8;

constexpr uint8_t kMsgTesterStartPublicTest = 253;
constexpr uint8_t kMsgTesterPortBlocked = 254;

// A running test gives up after this long; a failed one is answered as failed until the
// second after.
constexpr int64_t kConnectionTestTimeoutSeconds = 60;
constexpr int64_t kConnectionTestRetrySeconds = 61;

constexpr const char* kDefaultConnectionTesterHostName = "connectiontester.morix.net";

// The answer for the detection's NAT type byte (0 none, 1 full cone, 2 address restricted,
// 3 port restricted, 4 symmetric); -2 for any other.
int32_t ConnectionTestResultOfNatType(uint8_t natType);

// The seconds the tester measures its waits in (the wall clock's, std::time, by default). Tests
// put a clock of their own in to pass a minute at once; null puts the wall clock back.
using ConnectionTesterClock = int64_t (*)();
void SetConnectionTesterClock(ConnectionTesterClock clock);

class ConnectionTester
{
public:
    // Aimed at address; the peer is made here and started by the first test.
    ConnectionTester(NetworkManager& manager, const peernet::SystemAddress& address);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts a test (NAT when forced or without a public address) or answers the one known:
    // -1 while running, -2 within a minute of a failed test's start, 4 at once on a client
    // with a public address.
    int32_t RunTest(bool forceNAT);
    // Once a frame: takes the tester's answers; the current result (-2 for a timed-out test).
    int32_t Update();
    // Sends the request of the running test (the tester connection is up).
    void StartTest();
    // A new tester: result -1, no test, the peer shut down.
    void SetAddress(const peernet::SystemAddress& address);
    // The tester reached the manager's own peer: the public test passed.
    void PublicTestSucceeded();

    int32_t GetResult() const { return m_Result; }
    // 0 none running, 1 a NAT test, 2 a public-address test.
    int32_t GetTestKind() const { return m_TestKind; }
    const peernet::SystemAddress& GetAddress() const { return m_Address; }
    int64_t GetStartTime() const { return m_StartTime; }
    peernet::RakPeerInterface* GetPeer() const { return m_Peer; }

private:
    void HandlePacket(const peernet::Packet& packet);
    // testKind 0 and the peer shut down.
    void FinishTest();
    bool ConnectToTester();

    NetworkManager& m_Manager;
    int32_t m_Result = kConnectionTestUndetermined;
    int32_t m_TestKind = 0;
    peernet::RakPeerInterface* m_Peer = nullptr;
    peernet::NatTypeDetectionClient m_NatTypeClient;
    peernet::SystemAddress m_Address;
    int64_t m_StartTime = 0;
};
} // namespace morix
