#pragma once
// NetworkManager: the one global manager of legacy peer-to-peer networking (class 149, manager
// slot 13). It owns the peer every legacy message travels through, knows whether this process
// is a server (peerType 1), a client (2) or disconnected (0), keeps the connected players in
// arrival order with their per-group switches and scope slots, holds the stored settings
// (debug level, send rate, the asset-to-prefab table), owns the script pings' queue, and runs
// once a frame while the world plays: it drains the peer's packets in order (pausing while
// messageQueueRunning is false), watches the internal-connect time-out, starts queued pings and
// runs the state-synchronisation pass at the send rate. The quit hook puts its settings back.
//
// Threads: main thread only; the peer's threads never call back into the manager.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/LegacyNetworking/NetworkPlayerRecord.h"
#include "Runtime/LegacyNetworking/PingQueue.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
class GameObject;

constexpr uint16_t kDefaultFacilitatorPort = 50005;
constexpr uint16_t kDefaultConnectionTesterPort = 10737;
constexpr uint16_t kDefaultProxyPort = 10746;
constexpr float kDefaultSendRate = 15.0f;
constexpr int32_t kDefaultMinimumAllocatableViewIDs = 100;
// Seconds an address-list connect waits for a pong.
constexpr double kInternalConnectTimeout = 5.0;

// One stored entry of the asset-to-prefab table.
struct AssetToPrefabEntry
{
    GUID first;
    PPtr<GameObject> second;

    // Four GUID words, a file ID and a 64-bit path ID.
    static constexpr size_t kMinimumStoredBytes = 28;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

class NetworkManager : public GlobalGameManager
{
public:
    explicit NetworkManager(MemoryLabel label);
    ~NetworkManager() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Destroys the peer, stops the ping thread and releases the waiting pings, then leaves the slot.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Debug level 0, send rate 15, the asset table emptied.
    void Reset() override;
    bool ReservedClassQuery() const override { return true; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The quit hook: nothing unless the input manager reports a quit request.
    virtual void NetworkOnApplicationQuit();
    // The frame hook (the legacy network frame slot, while playing at frame start).
    virtual void NetworkUpdate();

    // Settings and state.
    int32_t GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == 1; }
    bool IsClient() const { return m_PeerType == 2; }
    int32_t GetPlayerIndex() const { return m_PlayerIndex; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    void SetLevelPrefix(int32_t prefix) { m_LevelPrefix = prefix; }
    int32_t GetLevelPrefix() const { return m_LevelPrefix; }
    int32_t GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int32_t count) { m_MinimumAllocatableViewIDs = count; }
    bool GetUseNat() const { return m_UseNat; }
    void SetUseNat(bool useNat);
    int32_t GetConnectionCount() const { return static_cast<int32_t>(m_Players.size()); }
    void GetPlayerIndices(dynamic_array<int32_t>& indices) const;
    const dynamic_array<NetworkPlayerRecord>& GetPlayers() const { return m_Players; }
    SystemAddress GetOwnInternalAddress() const;
    uint16_t GetInternalPort() const;
    String GetLocalGUIDText() const;
    void RegisterRPC(const char* name, RPCFunction function);
    RakPeerInterface* GetPeer() const { return m_Peer; }

    // Players and groups.
    const NetworkPlayerRecord* FindPlayer(NetworkPlayer player) const;
    int32_t PlayerIndexFromAddress(const SystemAddress& address) const;
    SystemAddress AddressFromPlayerIndex(NetworkPlayer player) const;
    uint16_t GetPlayerPort(NetworkPlayer player) const;
    int32_t GetLastPing(NetworkPlayer player) const;
    int32_t GetAveragePing(NetworkPlayer player) const;
    bool MayReceiveFrom(const SystemAddress& address, int32_t group) const;
    bool MaySendTo(const SystemAddress& address, int32_t group) const;
    void SetReceivingEnabled(NetworkPlayer player, int32_t group, bool enabled);
    void SetSendingEnabled(NetworkPlayer player, int32_t group, bool enabled);
    void SetSendingGlobal(int32_t group, bool enabled);
    bool IsSendingEnabled(int32_t group) const;
    uint32_t GetSendGroupsGlobal() const { return m_SendGroupsGlobal; }
    int32_t AllocateScopeIndex();
    bool IsScopeSlotTaken(int32_t slot) const;
    void ServerRemovePlayer(const SystemAddress& address);
    // Appends a record (the connection handshake's step); answers it.
    NetworkPlayerRecord& AddPlayer(const NetworkPlayerRecord& record);

    // Connection set-up and tear-down: leaves the connection state reset.
    void Disconnect(uint32_t blockMs, bool resetSecurity);
    // One packet the frame drain took (its id after a timestamp prefix).
    virtual void ProcessPacket(uint8_t messageId);
    // The state-synchronisation pass of one frame.
    virtual void SendStateUpdates();
    // The state passes the send-rate gate let through since construction.
    uint64_t GetStatePassCount() const { return m_StatePassCount; }

    void QueuePing(Ping* ping) { m_Pings.QueuePing(ping); }
    PingQueue& GetPingQueue() { return m_Pings; }

    // Fields scripts and the other networking pieces reach directly.
    bool messageQueueRunning = true;
    float sendRate = kDefaultSendRate;
    float lastSendTime = -1.0f;
    bool internalConnectPending = false;
    int64_t internalConnectStart = 0;
    SystemAddress facilitatorAddress;
    SystemAddress testerAddress;
    SystemAddress proxyAddress;
    SystemAddress serverAddress;
    String serverPassword;
    bool useProxy = false;
    String proxyPassword;
    uint16_t relayPort = 0;
    int32_t maxConnections = 0;
    int32_t lastTestResult = -1;
    dynamic_array<AssetToPrefabEntry> assetToPrefab;

protected:
    Packet* m_CurrentPacket = nullptr;

private:
    void ResetConnectionState();

    int32_t m_PeerType = 0;
    int32_t m_PlayerIndex = -1;
    int32_t m_LastAssignedPlayer = 0;
    int32_t m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    int32_t m_LevelPrefix = 0;
    int32_t m_DebugLevel = 0;
    uint32_t m_SendGroupsGlobal = 0;
    bool m_UseNat = false;
    RakPeerInterface* m_Peer = nullptr;
    NatPunchthroughClient m_NatClient;
    dynamic_array<NetworkPlayerRecord> m_Players;
    dynamic_array<uint32_t> m_ScopeSlots;
    int32_t m_ScopeSlotCount = 0;
    uint64_t m_StatePassCount = 0;
    PingQueue m_Pings;
};

// The manager in slot 13; GetNetworkManager logs when it is missing, the other is silent.
NetworkManager* GetNetworkManager();
NetworkManager* GetNetworkManagerIfPresent();
// Always 2: reachable, without looking at the network.
int32_t GetInternetReachability();

// The master server's address that the frame drain diverts packets from, and the handler
// it diverts them to (the master server interface installs both).
using MasterServerPacketHandler = void (*)(Packet* packet);
void SetMasterServerPacketRoute(const SystemAddress& address, MasterServerPacketHandler handler);

// Class 149, module "Core". Main thread, before type indices are assigned.
void RegisterClass_NetworkManager();
} // namespace morix
