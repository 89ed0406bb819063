#pragma once
// MasterServerInterface: the game's link to a master server, the directory of running games
// kept per game type (class 155, manager slot 14). A server registers its row there through the
// network manager's own peer (so the master server sees the game's real port) and keeps it
// current; any peer asks for the hosts of a game type through a query peer of its own and gets
// them back as HostData records. The master server speaks the peer layer's lightweight-database
// protocol plus three messages of its own:
// - 200: the row identifier it gave this host (unsigned 32 bits);
// - 201: a redirect: the new master server address, then the new NAT facilitator address
//   (each the address form of the peer layer: inverted IPv4 word, 16-bit port);
// - 202: a message text: its length (signed 32 bits), then the bytes.
// Outcomes reach scripts as "OnMasterServerEvent", "OnFailedToConnectToMasterServer" and
// "OnDisconnectedFromMasterServer", sent to every active game object.
//
// Threads: main thread only (the frame update, the network manager's drain and the script calls).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
class MessageId;

constexpr uint16_t kDefaultMasterServerPort = 23466;
// Looked up while the master server's IPv4 word is still 0.
constexpr const char* kDefaultMasterServerHostName = "masterserver.morix.net";
constexpr uint32_t kNoRowIdentifier = 0xFFFFFFFFu;
constexpr int32_t kDefaultMasterServerUpdateRate = 10;
// The query peer is shut this long after the last host-list request unless a registration is
// active or under way.
constexpr int64_t kQueryPeerIdleSeconds = 20;
constexpr int kMaxRegisteredAddresses = 10;
constexpr uint8_t kMasterServerProtocolVersion[3] = {2, 0, 0};

// The master server's own message ids.
constexpr uint8_t kMsgMasterServerRowIdentifier = 200;
constexpr uint8_t kMsgMasterServerRedirect = 201;
constexpr uint8_t kMsgMasterServerMessage = 202;

// The codes of "OnMasterServerEvent".
constexpr int32_t kMasterServerEventEmptyGameType = 0;
constexpr int32_t kMasterServerEventEmptyGameName = 1;
constexpr int32_t kMasterServerEventNotRunning = 2;
constexpr int32_t kMasterServerEventRegistered = 3;
constexpr int32_t kMasterServerEventHostListReceived = 4;

extern MessageId kOnMasterServerEventMessage;
extern MessageId kOnFailedToConnectToMasterServerMessage;
extern MessageId kOnDisconnectedFromMasterServerMessage;

// One host of a host-list reply.
struct HostData
{
    int32_t useNat = 0;
    String gameType;
    String gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    dynamic_array<String> IP;
    int32_t port = 0;
    bool passwordProtected = false;
    String comment;
    String guid;
};

// The registration row's column names, in the order of every row update.
inline constexpr const char* kRegistrationColumns[8] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};

class MasterServerInterface : public GlobalGameManager
{
public:
    explicit MasterServerInterface(MemoryLabel label);
    ~MasterServerInterface() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Destroys the query peer, then leaves the slot.
    void CleanupBeforeDestroy() override;

    // Script surface.
    // The master server's address without its port; setting it takes dotted text or a host name.
    String GetIPAddress() const;
    void SetIPAddress(const String& address);
    uint16_t GetPort() const { return m_MasterServerAddress.port; }
    void SetPort(uint16_t port);
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    // Asks for the hosts of the game type; the reply replaces the host list and sends event 4.
    void QueryHostList(const String& gameType);
    // A copy of the host list of the last reply.
    dynamic_array<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    // Registers this running server; refusals send "OnMasterServerEvent" 0, 1 or 2.
    void RegisterHost(const String& gameType, const String& gameName, const String& comment)
    {
        Register(gameType, gameName, comment, true);
    }
    // Removes this host's row (when connected) and forgets the registration.
    void UnregisterHost();

    // Engine entries.
    // The frame step, right after the network manager's while the world plays.
    void NetworkUpdate();
    // One packet from the master server, from the query peer or diverted from the manager's
    // peer. The caller keeps the packet.
    void HandlePacket(const peernet::Packet* packet);
    // The network manager's disconnect, after UnregisterHost: the query peer shut down.
    void StopForDisconnect();
    // The quit reset: every setting back to its default, the query peer shut down.
    void NetworkOnApplicationQuit();
    // Sends a host update now when the row changed.
    void SendHostUpdate();

    // State, for the networking pieces and tests.
    const peernet::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const peernet::SystemAddress& address);
    uint32_t GetRowIdentifier() const { return m_RowIdentifier; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationConnectPending() const { return m_RegistrationConnectPending; }
    bool IsQueryConnectPending() const { return m_QueryConnectPending; }
    const String& GetGameType() const { return m_GameType; }
    const String& GetGameName() const { return m_GameName; }
    const String& GetComment() const { return m_Comment; }
    int64_t GetLastRegistrationTime() const { return m_LastRegistrationTime; }
    int64_t GetLastQueryTime() const { return m_LastQueryTime; }
    const peernet::DatabaseCellUpdate* GetRegistrationRow() const { return m_Row; }
    peernet::RakPeerInterface* GetQueryPeer() const { return m_QueryPeer; }

private:
    // The script call checks the two-second guard; the registration a connection resumes (after
    // the first connect, a lost connection or a redirect) completes an accepted call and does not.
    void Register(const String& gameType, const String& gameName, const String& comment, bool guarded);
    void ResolveAddress();
    bool ConnectQueryPeer();
    bool EnsureRegistrationConnection();
    bool RefreshRegistrationRow();
    void SendRow(bool withRowIdentifier);
    void HandleHostListReply(const peernet::Packet& packet);
    void HandleRedirect(const peernet::Packet& packet);
    void HandleMessageText(const peernet::Packet& packet);
    void InstallPacketRoute() const;

    peernet::RakPeerInterface* m_QueryPeer = nullptr;
    peernet::LightweightDatabaseClient m_QueryClient;
    peernet::LightweightDatabaseClient* m_RegistrationClient = nullptr;
    bool m_RegistrationConnectPending = false;
    bool m_QueryConnectPending = false;
    String m_GameType;
    String m_GameName;
    String m_Comment;
    dynamic_array<HostData> m_HostList;
    uint32_t m_RowIdentifier = kNoRowIdentifier;
    bool m_Registered = false;
    int64_t m_LastRegistrationTime = 0;
    peernet::SystemAddress m_MasterServerAddress;
    int32_t m_UpdateRate = kDefaultMasterServerUpdateRate;
    peernet::DatabaseCellUpdate m_Row[8];
    bool m_DedicatedServer = false;
    int64_t m_LastQueryTime = 0;
};

// The interface in slot 14, or null.
MasterServerInterface* GetMasterServerInterfaceIfPresent();

// The wall clock in whole seconds that the interface reads (time() unless a test sets its own;
// null puts time() back).
using MasterServerClock = int64_t (*)();
void SetMasterServerClock(MasterServerClock clock);
int64_t MasterServerNow();

// The host name the master server's address is looked up from while its IPv4 word is 0: a
// setting (null puts the default back).
const char* GetMasterServerHostName();
void SetMasterServerHostName(const char* hostName);

// The frame slot's step (while playing at frame start) and the quit handler's step.
void UpdateMasterServerInterfaceFrame();
void MasterServerInterfaceOnApplicationQuit();

// Class 155, module "Core". Main thread, before type indices are assigned.
void RegisterClass_MasterServerInterface();
} // namespace morix
