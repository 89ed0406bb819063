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
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/LegacyNetworking/NetworkPlayerRecord.h"
#include "Runtime/LegacyNetworking/PingQueue.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
#include "Runtime/LegacyNetworking/ViewIDPool.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
class ConnectionTester;
class GameObject;
class Object;
class NetworkView;
class Transform;

constexpr uint16_t kDefaultFacilitatorPort = 50005;
constexpr uint16_t kDefaultConnectionTesterPort = 10737;
constexpr uint16_t kDefaultProxyPort = 10746;
// The services' host names, looked up while their address is still 0.
constexpr const char* kDefaultFacilitatorHostName = "facilitator.morix.net";
constexpr const char* kDefaultProxyHostName = "proxy.morix.net";
constexpr float kDefaultSendRate = 15.0f;
constexpr int32_t kDefaultMinimumAllocatableViewIDs = 100;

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
    void SetMinimumAllocatableViewIDs(int32_t count)
    {
        m_MinimumAllocatableViewIDs = count;
        m_ViewIDPool.SetMinimumAvailable(count);
    }
    ViewIDPool& GetViewIDPool() { return m_ViewIDPool; }
    const ViewIDPool& GetViewIDPool() const { return m_ViewIDPool; }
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

    // Connection set-up and tear-down (NetworkConnections.cpp). The connects answer 0 (under
    // way), -2 (the peer did not start, or the proxy or facilitator refused), -3 (the direct
    // connect was refused) or -4 (an empty address list); the outcome arrives as a message.
    int32_t InitializeServer(int32_t connections, int32_t listenPort, bool useNat);
    int32_t ConnectToSingleIP(const String& address, int32_t remotePort, int32_t listenPort, const String& password);
    int32_t ConnectToIPs(const dynamic_array<String>& addresses, int32_t remotePort, int32_t listenPort, const String& password);
    int32_t ConnectToGuid(uint64_t guid, uint16_t systemIndex, int32_t listenPort, const String& password);
    int32_t ClientConnect(const String& address, int32_t remotePort, const String& password);
    // Leaves the connection state reset; scripts hear "OnDisconnectedFromServer" 19 when this
    // was a server or a client.
    void Disconnect(uint32_t blockMs, bool resetSecurity);
    void CloseConnection(NetworkPlayer player, bool sendNotification);
    void InitializeSecurity();
    void SetIncomingPassword(const String& password);
    String GetIncomingPassword() const;
    bool HasIncomingPassword() const;
    // -1 stands for the current number of players.
    void SetMaxConnections(int32_t count);
    int32_t GetMaxConnections() const { return maxConnections; }

    // Takes one packet as the frame drain does: the master server's go to its handler, the rest
    // to ProcessPacket with the id after a timestamp prefix. The caller still owns the packet.
    void DispatchPacket(Packet* packet);
    // One packet the frame drain took (its id after a timestamp prefix) (NetworkMessages.cpp).
    virtual void ProcessPacket(uint8_t messageId);
    // The handshake: clientAddress is the unassigned address for a client that sent its request
    // itself, else the relayed client's own address.
    void ServerRegisterClient(const SystemAddress& clientAddress);
    void ClientHandleInitResponse();
    void ClientLostServer(int32_t code);

    // View IDs (NetworkViewIDs.cpp). The next ID of this peer's batches; a server feeds itself
    // new batches, a client asks the server for them (they arrive a few frames later). The
    // unassigned ID when none is left.
    NetworkViewID AllocateViewID();
    // The built-in batch calls' work: the server grants the sender a batch, the client takes one.
    void ServerGrantViewIDBatch(const SystemAddress& sender);
    void ClientReceiveViewIDBatch(const RPCParameters& parameters);

    // Remote procedure calls (RemoteProcedureCalls.cpp). A client sends every call to the server
    // (through the proxy when it uses one and may send to the server's group); a server sends it
    // to every client and buffers it when the mode says so. Disconnected: nothing.
    void DispatchRPC(const char* name, RPCMode mode, const peernet::BitStream& parameters, const NetworkViewID& viewID, int32_t group);
    // Every player but the excluded address, those the group may not reach and leaving ones.
    void CallOnAllClients(const char* name, const peernet::BitStream& parameters, peernet::PacketPriority priority,
                          const SystemAddress& excluded, const uint64_t* timestamp, int32_t group);
    // One player (null sends nothing).
    void CallOnPlayer(const char* name, const NetworkPlayerRecord* player, const peernet::BitStream& parameters, int32_t group);
    // The server passes a call on to the player with the index.
    void ForwardToPlayer(const char* name, const peernet::BitStream& parameters, NetworkPlayer player);
    // Every arriving call: the server forwards "others" and "all" calls to every other client
    // with the arriving timestamp and buffers buffered ones under the caller's index.
    void ForwardReceivedRPC(const char* name, RPCMode mode, const NetworkViewID& viewID, int32_t group, const RPCParameters& call);
    void StoreBufferedRPC(const char* name, int32_t sender, const NetworkViewID& viewID, int32_t group,
                          const peernet::BitStream& parameters);
    const dynamic_array<BufferedRPCRecord>& GetRPCBuffer() const { return m_RPCBuffer; }
    // Sends the buffered calls to a player that has just joined, oldest first, stamped now.
    virtual void ReplayRPCBuffer(const NetworkPlayerRecord& record);
    // Drops buffered calls (player -1 any player, the unassigned ID any view) in the groups; a
    // client asks the server to do so.
    virtual void RemoveRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask);
    // Services of the state sync the connection work hands messages to.
    // A state message (127 or 128) in the scratch stream, read from its id byte on.
    virtual void HandleStateMessage(peernet::BitStream& stream, const SystemAddress& sender);
    // The state-synchronisation pass of one frame: every synced view of an enabled group, the
    // server's to every player but the owner, a client's own ones to the server.
    virtual void SendStateUpdates();
    // One view's state to the players the target and broadcast flag pick (StateSynchronization.cpp).
    void SendViewState(NetworkView& view, const SystemAddress& target, bool broadcast);
    // Header and payload of one state message into the stream; the serializer's changed flag,
    // false when the observed component is missing or of no synchronised kind.
    bool SerializeViewState(NetworkView& view, peernet::BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState,
                            int32_t previousSize, uint8_t messageId);
    // A state message's payload (the stream after the view ID) into the view's observed component.
    void ReceiveViewState(NetworkView& view, peernet::BitStream& stream, uint8_t messageId, const SystemAddress& sender, double timestamp);
    // Sees every state message this peer sends (its bytes, destination and reliability) before
    // it goes: tests decode them. Null for none.
    using StateMessageHook = void (*)(const uint8_t* data, size_t size, const SystemAddress& destination, int32_t reliability);
    static void SetStateMessageHook(StateMessageHook hook);

    // Network views (the lists keep their order; moving a view puts it at the end).
    void LinkSynced(NetworkView* view);
    void LinkOther(NetworkView* view);
    void LinkAll(NetworkView* view);
    // Out of syncedViews or otherViews; UnlinkView also out of allViews.
    void UnlinkListed(NetworkView* view);
    void UnlinkView(NetworkView* view);
    const dynamic_array<NetworkView*>& GetSyncedViews() const { return m_SyncedViews; }
    const dynamic_array<NetworkView*>& GetOtherViews() const { return m_OtherViews; }
    const dynamic_array<NetworkView*>& GetAllViews() const { return m_AllViews; }
    // A scene ID one above the largest scene number among allViews (1 for none).
    NetworkViewID NextSceneViewID() const;
    // The listed view with the ID, or null with an error.
    NetworkView* FindViewByID(const NetworkViewID& id) const;
    // The ID when it is a unique non-zero scene ID, else a fresh scene ID (logged).
    NetworkViewID RepairSceneViewID(const NetworkView* view, const NetworkViewID& id) const;
    bool OwnsViewID(const NetworkViewID& id) const { return m_ViewIDPool.OwnerOf(id) == m_PlayerIndex; }
    int32_t ViewIDOwner(const NetworkViewID& id) const { return m_ViewIDPool.OwnerOf(id); }
    int32_t GetScopeSlotCount() const { return m_ScopeSlotCount; }
    // Walks the hierarchy depth first (components before children): counts the views into
    // remaining, or assigns them IDs from the cursor; too few IDs leave remaining -1.
    static void CountOrAssignViewIDs(Transform& transform, const NetworkViewID*& cursor, int32_t& remaining, bool assign);
    // Network instantiation (NetworkInstantiate.cpp). Instantiate takes a listed prefab (a
    // game object, or a component of one) and answers this peer's copy, or null after the
    // logged reason; InstantiateFromStream is every receiver's side, the caller's own copy
    // included (a null timestamp: none).
    Object* Instantiate(Object* prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group);
    Object* InstantiateFromStream(peernet::BitStream& stream, const SystemAddress& sender, const uint64_t* remoteTimestamp);
    // The view's game object here at once, then on the other peers.
    void DestroyByViewID(const NetworkViewID& viewID);
    // Every listed view whose ID the player owns; a client may name only itself.
    void DestroyPlayerObjects(NetworkPlayer player);
    // Sets the asset table and rebuilds the prefab table from it (awakening rebuilds it too).
    void SetAssetToPrefab(const dynamic_array<AssetToPrefabEntry>& table);
    void RebuildPrefabToAsset();
    // The asset GUID of a listed prefab game object, null when it is not listed.
    const GUID* FindAssetOfPrefab(InstanceID prefab) const;
    // The prefab game object's ID listed under the GUID, 0 when none.
    InstanceID FindPrefabOfAsset(const GUID& asset) const;
    // The state passes the send-rate gate let through since construction.
    uint64_t GetStatePassCount() const { return m_StatePassCount; }

    // NAT punch-through (NatPunchthrough.cpp). The facilitator's address read resolves the
    // default host first while its IPv4 word is 0; writing it never connects anywhere.
    String GetFacilitatorIP();
    uint16_t GetFacilitatorPort();
    void SetFacilitatorIP(const String& text);
    void SetFacilitatorPort(uint16_t port);
    // Closes the connection to the current facilitator (notified) and, when there was one,
    // connects to the new one; a server ignores the old one's later disconnection notice.
    void SetFacilitatorAddress(const SystemAddress& address);

    // The connection tester (ConnectionTester.cpp), made on first use; null before.
    ConnectionTester* GetConnectionTester() const { return m_Tester; }
    ConnectionTester& MakeConnectionTester();
    // A new tester address: the test under way ends and the last result is forgotten.
    void SetConnectionTesterAddress(const SystemAddress& address);
    String GetConnectionTesterIP() const;
    uint16_t GetConnectionTesterPort() const { return testerAddress.port; }
    void SetConnectionTesterIP(const String& text);
    void SetConnectionTesterPort(uint16_t port);
    // The scripts' test entry: the last result unless it is -1 or forced, else a test's answer.
    int32_t TestConnection(bool natOnly, bool force);

    // Player address queries (PlayerQueries.cpp). Index -2 on a server through the proxy stands
    // for the proxy's side; a player without a record has the empty address and GUID "0".
    String PlayerAddressText(NetworkPlayer player) const;
    String PlayerGUIDText(NetworkPlayer player) const;
    // This peer as the remote side saw it (empty and 0 without a peer).
    String GetExternalAddressText() const;
    uint16_t GetExternalPort() const;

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
    // The server a GUID connect seeks through the facilitator.
    RakNetGUID natTarget;
    SystemAddress replacedMasterServerAddress;
    SystemAddress previousFacilitatorAddress;
    dynamic_array<AssetToPrefabEntry> assetToPrefab;

protected:
    Packet* m_CurrentPacket = nullptr;

private:
    // The views forget this manager when it goes before them.
    void ReleaseViews();
    void ResetConnectionState();
    int32_t StartPeer(uint16_t connections, int32_t listenPort, const char* failureMessage);
    bool ConnectPeer(const SystemAddress& address, const String& password);
    void ConnectToFacilitatorAsServer();
    void ResolveFacilitatorAddress();
    void DestroyConnectionTester();
    bool SendScratch(const SystemAddress& target);
    void HandleConnectionAccepted(const SystemAddress& sender);
    void HandleDisconnection(const SystemAddress& sender, int32_t code);
    void HandleNewIncomingConnection(const SystemAddress& sender);
    void HandleNatResult(uint8_t messageId);
    void HandleRelayedMessage();
    void HandleProxyServerInit();
    void HandleRemoveRPCsMessage();
    void HandlePong(const SystemAddress& sender);
    void LoadScratch(const Packet& packet);

    int32_t m_PeerType = 0;
    int32_t m_PlayerIndex = -1;
    int32_t m_LastAssignedPlayer = 0;
    int32_t m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    int32_t m_LevelPrefix = 0;
    int32_t m_DebugLevel = 0;
    uint32_t m_SendGroupsGlobal = 0;
    bool m_UseNat = false;
    RakPeerInterface* m_Peer = nullptr;
    peernet::BitStream m_Scratch;
    ViewIDPool m_ViewIDPool;
    NatPunchthroughClient m_NatClient;
    dynamic_array<NetworkPlayerRecord> m_Players;
    dynamic_array<uint32_t> m_ScopeSlots;
    int32_t m_ScopeSlotCount = 0;
    dynamic_array<NetworkView*> m_SyncedViews;
    dynamic_array<NetworkView*> m_OtherViews;
    dynamic_array<NetworkView*> m_AllViews;
    uint64_t m_StatePassCount = 0;
    dynamic_array<BufferedRPCRecord> m_RPCBuffer{kMemDynamicArray};
    // Prefab instance IDs and their GUIDs, sorted by ID; rebuilt from assetToPrefab.
    struct PrefabAsset
    {
        InstanceID prefab;
        GUID asset;
    };
    dynamic_array<PrefabAsset> m_PrefabToAsset{kMemDynamicArray};
    PingQueue m_Pings;
    ConnectionTester* m_Tester = nullptr;
};

// The manager whose peer a remote procedure call arrived on (null for another peer): the
// built-in calls' handlers find their manager this way.
NetworkManager* NetworkManagerOfPeer(const RakPeerInterface* peer);
// Registers the procedure with the peer of every manager alive (one in the player).
void RegisterRPCOnEveryPeer(const char* name, RPCFunction function);
void RegisterManagerOfPeer(NetworkManager* manager);
void UnregisterManagerOfPeer(NetworkManager* manager);
// The handlers of "__RPCRequestViewIDBatch" (on the server) and "__RPCReceiveViewIDBatch".
void RPCRequestViewIDBatch(RPCParameters* parameters);
void RPCReceiveViewIDBatch(RPCParameters* parameters);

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
