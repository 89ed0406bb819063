#include "Runtime/LegacyNetworking/ConnectionTester.h"

#include <ctime>
#include <string>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"

namespace morix
{
namespace
{
using namespace peernet;

constexpr uint32_t kTesterShutdownMs = 200;
constexpr const char* kTesterResolveFailed = "Cannot resolve connection tester address, you must be connected to the internet before "
                                             "performing this or set the address to something accessible to you.";

ConnectionTesterClock s_Clock = nullptr;

int64_t Now() { return s_Clock != nullptr ? s_Clock() : static_cast<int64_t>(std::time(nullptr)); }

std::string& TesterHostName()
{
    static std::string name = kDefaultConnectionTesterHostName;
    return name;
}
} // namespace

const char* GetConnectionTesterHostName() { return TesterHostName().c_str(); }

void SetConnectionTesterHostName(const char* hostName)
{
    TesterHostName() = hostName != nullptr ? hostName : kDefaultConnectionTesterHostName;
}

void SetConnectionTesterClock(ConnectionTesterClock clock) { s_Clock = clock; }

int32_t ConnectionTestResultOfNatType(uint8_t natType)
{
    static constexpr int32_t kResults[] = {kConnectionTestPublicConnectable, kConnectionTestFullConeNat,
                                           kConnectionTestAddressRestrictedNat, kConnectionTestPortRestrictedNat,
                                           kConnectionTestSymmetricNat};
    return natType < sizeof(kResults) / sizeof(kResults[0]) ? kResults[natType] : kConnectionTestError;
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const SystemAddress& address) : m_Manager(manager), m_Address(address)
{
    m_Peer = RakNetworkFactory::GetRakPeerInterface();
    m_Peer->AttachPlugin(&m_NatTypeClient);
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->DetachPlugin(&m_NatTypeClient);
    RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

bool ConnectionTester::ConnectToTester()
{
    const AddressText host(m_Address, false);
    return m_Peer->Connect(host.c_str(), m_Address.port, nullptr, 0, 0, LegacyConnectSchedule().attempts,
                           LegacyConnectSchedule().intervalMs, 0);
}

int32_t ConnectionTester::RunTest(bool forceNAT)
{
    if (m_Result == kConnectionTestError)
    {
        if (Now() - m_StartTime < kConnectionTestRetrySeconds)
            return kConnectionTestError;
        m_Result = kConnectionTestUndetermined;
        m_StartTime = Now();
    }
    if (m_TestKind == 1 || m_TestKind == 2)
        return kConnectionTestUndetermined;
    // A failure to start is kept as the result, so that the frame's poll goes on answering it
    // for the error's minute instead of the undetermined result that would start a test again.
    const auto fail = [this](const char* message) {
        MORIX_LOG_ERROR("%s", message);
        m_StartTime = Now();
        m_Result = kConnectionTestError;
        return kConnectionTestError;
    };
    if (!m_Peer->IsActive())
    {
        const SocketDescriptor descriptor(0, "");
        if (!m_Peer->Startup(2, 1, &descriptor, 1))
            return fail("Failed to initialize network connection before NAT test.");
    }
    m_StartTime = Now();
    if (forceNAT || !HavePublicAddress())
    {
        if (m_Peer->IsConnected(m_Address, false, false))
        {
            // Still connected after a timed-out test: no acceptance will come to start this one.
            m_TestKind = 1;
            StartTest();
        }
        else
        {
            NetLogInfo(nullptr, "Connecting to connection tester at %s", AddressText(m_Address).c_str());
            if (!ConnectToTester())
                return fail("Failed to connect to connection tester during NAT test.");
            m_TestKind = 1;
        }
    }
    else
    {
        NetLogInfo(nullptr, "Starting public address connection test.");
        if (!m_Manager.IsServer())
        {
            m_Result = kConnectionTestPublicNoServer;
            m_TestKind = 0;
            m_Peer->Shutdown(kTesterShutdownMs, 0, LOW_PRIORITY);
            return m_Result;
        }
        if (!ConnectToTester())
            return fail("Failed to connect the connection tester.");
        m_TestKind = 2;
    }
    m_Result = kConnectionTestUndetermined;
    return kConnectionTestUndetermined;
}

void ConnectionTester::StartTest()
{
    if (m_TestKind == 1)
    {
        NetLogInfo(nullptr, "Starting NAT connection test.");
        m_NatTypeClient.DetectNATType(m_Address);
        return;
    }
    const int32_t port = m_Manager.GetInternalPort();
    BitStream request;
    request.Write(kMsgTesterStartPublicTest);
    request.Write(port);
    m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE, 0, m_Address, false);
    NetLogInfo(nullptr, "Connection Tester requesting test on external IP and port %d", port);
}

int32_t ConnectionTester::Update()
{
    if (m_TestKind > 0 && Now() - m_StartTime > kConnectionTestTimeoutSeconds)
    {
        MORIX_LOG_INFO("Timeout during connection test");
        m_TestKind = 0;
        // Kept, as a failure to start is: a result of -1 would have the test started again at
        // the next poll, and the error would show for a single frame.
        m_Result = kConnectionTestError;
        return kConnectionTestError;
    }
    if (!m_Peer->IsActive() || m_TestKind == 0)
        return m_Result;
    while (m_Peer->IsActive())
    {
        Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
    return m_Result;
}

void ConnectionTester::HandlePacket(const Packet& packet)
{
    const AddressText from(packet.systemAddress);
    const uint8_t id = packet.length > 0 ? packet.data[0] : 0;
    switch (id)
    {
        case ID_CONNECTION_REQUEST_ACCEPTED: StartTest(); return;
        case ID_ALREADY_CONNECTED:
            NetLogInfo(nullptr, "Already connected to connection tester, attempting to trigger new test.");
            StartTest();
            return;
        case ID_CONNECTION_ATTEMPT_FAILED: NetLogInfo(nullptr, "Failed to connect to connection tester at %s", from.c_str()); break;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
            NetLogError(nullptr, "The connection tester is not accepting new connections, test finished.");
            break;
        case ID_DISCONNECTION_NOTIFICATION: NetLogInfo(nullptr, "Disconnected from connection tester."); break;
        case ID_CONNECTION_LOST: NetLogError(nullptr, "Lost connection to connection tester."); break;
        case ID_CONNECTION_BANNED: NetLogInfo(nullptr, "The connection tester has banned this connection."); break;
        case ID_NAT_TYPE_DETECTION_RESULT:
            if (packet.length < 2)
            {
                // Nothing to map: the test waits on for a whole answer or its timeout.
                NetLogError(nullptr, "Connection Tester returned a NAT type result without its type.");
                return;
            }
            m_Result = ConnectionTestResultOfNatType(packet.data[1]);
            if (m_Result == kConnectionTestError)
                NetLogError(nullptr, "Connection Tester returned invalid NAT type.");
            FinishTest();
            return;
        case kMsgTesterPortBlocked:
            m_Result = kConnectionTestPublicPortBlocked;
            FinishTest();
            return;
        default:
            NetLogInfo(nullptr, "Received invalid message type %d from connection tester at %s", static_cast<int>(id), from.c_str());
            return;
    }
    // The connection failures end the test as failed.
    m_Result = kConnectionTestError;
    FinishTest();
}

void ConnectionTester::FinishTest()
{
    m_TestKind = 0;
    m_Peer->Shutdown(kTesterShutdownMs, 0, LOW_PRIORITY);
}

void ConnectionTester::SetAddress(const SystemAddress& address)
{
    m_Address = address;
    m_Result = kConnectionTestUndetermined;
    m_TestKind = 0;
    m_Peer->Shutdown(kTesterShutdownMs, 0, LOW_PRIORITY);
}

void ConnectionTester::PublicTestSucceeded()
{
    m_Result = kConnectionTestPublicConnectable;
    m_TestKind = 0;
    m_Peer->Shutdown(kTesterShutdownMs, 0, LOW_PRIORITY);
}

// The manager's side: making the tester, its address and the scripts' test entry.

ConnectionTester& NetworkManager::MakeConnectionTester()
{
    if (m_Tester == nullptr)
    {
        ResolveServiceAddress(testerAddress, GetConnectionTesterHostName(), nullptr, kTesterResolveFailed);
        m_Tester = new ConnectionTester(*this, testerAddress);
    }
    return *m_Tester;
}

void NetworkManager::DestroyConnectionTester()
{
    delete m_Tester;
    m_Tester = nullptr;
}

void NetworkManager::SetConnectionTesterAddress(const SystemAddress& address)
{
    testerAddress = address;
    MakeConnectionTester().SetAddress(address);
    lastTestResult = kConnectionTestUndetermined;
}

String NetworkManager::GetConnectionTesterIP() const { return String(AddressText(testerAddress, false).c_str(), kMemString); }

void NetworkManager::SetConnectionTesterIP(const String& text)
{
    SystemAddress address = testerAddress;
    if (!address.SetBinaryAddress(text.c_str()))
        MORIX_LOG_ERROR("Cannot use '%s' as the connection tester address.", text.c_str());
    SetConnectionTesterAddress(address);
}

void NetworkManager::SetConnectionTesterPort(uint16_t port)
{
    SystemAddress address = testerAddress;
    address.port = port;
    SetConnectionTesterAddress(address);
}

int32_t NetworkManager::TestConnection(bool natOnly, bool force)
{
    if (lastTestResult != kConnectionTestUndetermined && !force)
        return lastTestResult;
    lastTestResult = MakeConnectionTester().RunTest(natOnly);
    return lastTestResult;
}
} // namespace morix
