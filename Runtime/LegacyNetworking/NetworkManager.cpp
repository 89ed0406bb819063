/*
 * Keeps one networking peer alive and runs the session around it: the player table, the scope
 * slots, the lists of network views and the per-frame packet pump. NetworkUpdate is the heart; it
 * takes packets from the peer one at a time, sends each through DispatchPacket to the master
 * server handler or ProcessPacket, and then starts a state pass when the send interval has passed.
 * Player records carry the group masks and the scope slot, and a slot number is also a bit
 * position in the views, so slots and views have to change together. The peer pointer becomes null
 * in CleanupBeforeDestroy, which is why most methods test it first.
 */
#include "Runtime/LegacyNetworking/NetworkManager.h"

#include <ctime>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/ConnectionTester.h"
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkInstantiate.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkNotifications.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/UserInput/InputManager.h"

namespace morix
{
// The int payload is the value given to NotifyAllGameObjectsWithCode, for example the player index
// for OnPlayerDisconnected or the error code for OnFailedToConnect. OnConnectedToServer is
// declared without a payload.
MessageId kOnFailedToConnectMessage("OnFailedToConnect", kMessageForScripts, &pseudo_types::kInt, "NetworkConnectionError");
MessageId kOnPlayerDisconnectedMessage("OnPlayerDisconnected", kMessageForScripts, &pseudo_types::kInt, "NetworkPlayer");
MessageId kOnServerInitializedMessage("OnServerInitialized", kMessageForScripts, &pseudo_types::kInt, "NetworkPlayer");
MessageId kOnPlayerConnectedMessage("OnPlayerConnected", kMessageForScripts, &pseudo_types::kInt, "NetworkPlayer");
MessageId kOnConnectedToServerMessage("OnConnectedToServer", kMessageForScripts);
MessageId kOnDisconnectedFromServerMessage("OnDisconnectedFromServer", kMessageForScripts, &pseudo_types::kInt, "NetworkDisconnection");

namespace
{
// File-wide, so one route serves whichever manager dispatches a packet. A null handler switches
// the route off, whatever the address holds.
SystemAddress s_MasterServerAddress;
MasterServerPacketHandler s_MasterServerHandler = nullptr;

SystemAddress AddressWithPort(uint16_t port)
{
    SystemAddress address;
    address.binaryAddress = 0;
    address.port = port;
    return address;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(NetworkManager);

// The peer has to exist before the built-in procedures can be registered on it. Disconnect runs
// before the addresses, test result and proxy settings are filled in, so these defaults are what
// remains when construction ends.
NetworkManager::NetworkManager(MemoryLabel label)
    : GlobalGameManager(label)
    , serverPassword(kMemString)
    , proxyPassword(kMemString)
    , assetToPrefab(kMemDynamicArray)
    , m_Players(kMemDynamicArray)
    , m_ScopeSlots(kMemDynamicArray)
    , m_SyncedViews(kMemDynamicArray)
    , m_OtherViews(kMemDynamicArray)
    , m_AllViews(kMemDynamicArray)
{
    m_Peer = RakNetworkFactory::GetRakPeerInterface();
    RegisterManagerOfPeer(this);
    m_PeerType = 0;
    messageQueueRunning = true;
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &RPCNetworkInstantiate);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch", &RPCReceiveViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCRequestViewIDBatch", &RPCRequestViewIDBatch);
    m_Peer->RegisterAsRemoteProcedureCall("__RPCNetworkDestroy", &RPCNetworkDestroy);
    RegisterScriptRPCNames(*this);
    m_Peer->SetOccasionalPing(true);
    m_UseNat = false;
    m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    Disconnect(0, true);
    serverAddress = SystemAddress();
    serverPassword.clear();
    facilitatorAddress = AddressWithPort(kDefaultFacilitatorPort);
    testerAddress = AddressWithPort(kDefaultConnectionTesterPort);
    lastTestResult = -1;
    maxConnections = 0;
    proxyAddress = AddressWithPort(kDefaultProxyPort);
    useProxy = false;
    proxyPassword.clear();
}

// ReleaseViews clears the manager pointer in the views still listed, since views can outlive the
// manager and would otherwise keep a dangling pointer.
NetworkManager::~NetworkManager()
{
    UnregisterManagerOfPeer(this);
    ReleaseViews();
    DestroyConnectionTester();
    // A manager destroyed without its pre-destroy step still gives its peer back.
    if (m_Peer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

void NetworkManager::CleanupBeforeDestroy()
{
    UnregisterManagerOfPeer(this);
    DestroyConnectionTester();
    if (m_Peer != nullptr)
    {
        // The NAT plugin is a member of this manager and the peer refers to it while attached, so
        // it is detached before the peer goes. m_UseNat tells whether it is attached.
        if (m_UseNat)
            m_Peer->DetachPlugin(&m_NatClient);
        RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
        m_Peer = nullptr;
    }
    // A running ping holds its own reference, but its thread must not outlive the manager.
    m_Pings.JoinPingThread();
    // Queued pings are released only after the ping thread has been joined, so the thread can't be
    // working on the queue at that moment.
    m_Pings.ReleaseQueuedPings();
    GlobalGameManager::CleanupBeforeDestroy();
}

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    RebuildPrefabToAsset();
}

// Restores settings only; the peer, the players and the listed views are left as they are.
// ResetConnectionState is the counterpart for session data.
void NetworkManager::Reset()
{
    GlobalGameManager::Reset();
    m_DebugLevel = 0;
    sendRate = kDefaultSendRate;
    assetToPrefab.clear();
}

// Returns the session data to its unconnected state without touching the peer itself. Views stay
// listed, because they belong to the loaded objects and not to the connection.
void NetworkManager::ResetConnectionState()
{
    m_PeerType = 0;
    messageQueueRunning = true;
    m_SendGroupsGlobal = 0;
    m_LevelPrefix = 0;
    m_LastAssignedPlayer = 0;
    m_PlayerIndex = -1;
    // A start value of -1 makes the first state pass due early: at a send rate of 20 the threshold
    // in NetworkUpdate is 0.05 - 1 = -0.95, which any time from 0 on exceeds.
    lastSendTime = -1.0f;
    internalConnectPending = false;
    m_Players.clear();
    serverAddress = SystemAddress();
    serverPassword.clear();
    m_ScopeSlots.clear();
    m_ScopeSlotCount = 0;
    m_RPCBuffer.clear();
    // Slot numbering starts again at 0 here, so the views must drop what they hold per player;
    // otherwise the next player in slot 0 would inherit the bits of an earlier one.
    for (NetworkView* view : m_AllViews)
        view->ForgetPlayers();
}

// Publishes the packet in m_CurrentPacket for the handlers while they run and clears it
// afterwards. The packet isn't freed here; NetworkUpdate does that with its own copy of the
// pointer.
void NetworkManager::DispatchPacket(Packet* packet)
{
    m_CurrentPacket = packet;
    // An empty packet is given message ID 0. A timestamped packet has its real ID behind the
    // timestamp byte and an 8-byte time, at index 9, so at least 10 bytes are needed before it is
    // read; a shorter one keeps ID_TIMESTAMP.
    uint8_t messageId = packet->length > 0 ? packet->data[0] : 0;
    if (messageId == ID_TIMESTAMP && packet->length > 9)
        messageId = packet->data[9];
    // The route is tested before ordinary processing, so a packet from the master server's address
    // never reaches ProcessPacket while a handler is set.
    if (s_MasterServerHandler != nullptr && packet->systemAddress == s_MasterServerAddress)
        s_MasterServerHandler(packet);
    else
        ProcessPacket(messageId);
    m_CurrentPacket = nullptr;
}

// One frame of networking. The first packet is fetched up front, then come the connect timeout,
// the connection test and the queued pings, and only then are packets handled, until the peer has
// none left or the queue is paused. State updates go out last, so they reflect what has just been
// received.
void NetworkManager::NetworkUpdate()
{
    m_CurrentPacket = nullptr;
    if (messageQueueRunning && m_Peer != nullptr)
        m_CurrentPacket = m_Peer->ReceiveIgnoreRPC();

    // The flag is cleared before the notification, so the failure is reported once per attempt,
    // and a script that starts a new attempt from its handler doesn't have its flag wiped
    // afterwards.
    if (internalConnectPending &&
        static_cast<double>(std::time(nullptr) - internalConnectStart) > LegacyConnectSchedule().internalConnectSeconds)
    {
        internalConnectPending = false;
        NetLogError(nullptr, "Unable to connect internally to NAT target(s), no response.");
        NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, kConnectInternalTimeout);
    }

    if (m_Tester != nullptr)
        lastTestResult = m_Tester->Update();
    m_Pings.StartNextQueuedPing();

    while (m_CurrentPacket != nullptr)
    {
        // DispatchPacket sets m_CurrentPacket to null, so the pointer is kept here for
        // deallocation. That null also ends the loop when no further packet is fetched below.
        Packet* packet = m_CurrentPacket;
        DispatchPacket(packet);
        if (m_Peer != nullptr)
            m_Peer->DeallocatePacket(packet);
        // A handler may have paused the queue (or disconnected): the rest waits in the peer.
        if (messageQueueRunning && m_Peer != nullptr)
            m_CurrentPacket = m_Peer->ReceiveIgnoreRPC();
    }

    if (m_Peer == nullptr || !m_Peer->IsActive())
        return;
    const TimeManager* time = TimeManagerInstance();
    const float now = time != nullptr ? static_cast<float>(time->SecondsSinceStart()) : 0.0f;
    // A send rate of 0 gives an infinite interval, a negative one passes every frame.
    if (now > 1.0f / sendRate + lastSendTime && !m_Players.empty())
    {
        SendStateUpdates();
        ++m_StatePassCount;
        lastSendTime = now;
    }
    peernet::RakSleep(0);
}

// Does nothing unless the input manager reports a requested quit. It then disconnects and puts the
// settings back to the values the constructor gives them, while the manager and its peer stay
// usable.
void NetworkManager::NetworkOnApplicationQuit()
{
    const InputManager* input = InputManagerInstanceUnchecked();
    if (input == nullptr || !input->IsQuitRequested())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = kDefaultMinimumAllocatableViewIDs;
    SetUseNat(false);
    facilitatorAddress = AddressWithPort(kDefaultFacilitatorPort);
    testerAddress = AddressWithPort(kDefaultConnectionTesterPort);
    DestroyConnectionTester();
    lastTestResult = -1;
    maxConnections = 0;
    m_Pings.JoinPingThread();
    proxyAddress = AddressWithPort(kDefaultProxyPort);
    useProxy = false;
    proxyPassword.clear();
}

// Returning early on an unchanged value keeps attach and detach strictly paired. Without a peer
// only the flag is stored.
void NetworkManager::SetUseNat(bool useNat)
{
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (m_Peer == nullptr)
        return;
    if (useNat)
        m_Peer->AttachPlugin(&m_NatClient);
    else
        m_Peer->DetachPlugin(&m_NatClient);
}

void NetworkManager::GetPlayerIndices(dynamic_array<int32_t>& indices) const
{
    indices.clear();
    for (const NetworkPlayerRecord& record : m_Players)
        indices.push_back(record.playerIndex);
}

SystemAddress NetworkManager::GetOwnInternalAddress() const
{
    SystemAddress address = m_Peer != nullptr ? m_Peer->GetInternalID(SystemAddress(), 0) : SystemAddress();
    // A socket bound to every interface reports 0.0.0.0; the first interface's address names
    // this peer instead, so that views it owns carry a non-zero owner word.
    if (address.binaryAddress == 0)
    {
        // Worked out once per process and reused, so a later change of interfaces isn't noticed.
        // If no IPv4 address is found, loopback stands in. Only the address word is replaced; the
        // port remains the one the peer reported.
        static const uint32_t s_FirstLocalAddress = [] {
            char addresses[kLocalAddressSlots][kLocalAddressTextSize];
            SystemAddress first;
            first.SetBinaryAddress(GetLocalIPv4Addresses(addresses) > 0 ? addresses[0] : "127.0.0.1");
            return first.binaryAddress;
        }();
        address.binaryAddress = s_FirstLocalAddress;
    }
    return address;
}

uint16_t NetworkManager::GetInternalPort() const
{
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return 0;
    return GetOwnInternalAddress().port;
}

String NetworkManager::GetLocalGUIDText() const
{
    char text[64] = {};
    if (m_Peer != nullptr)
        m_Peer->GetMyGUID().ToString(text);
    return String(text, kMemString);
}

void NetworkManager::RegisterRPC(const char* name, RPCFunction function)
{
    if (m_Peer != nullptr && name != nullptr)
        m_Peer->RegisterAsRemoteProcedureCall(name, function);
}

// The pointer leads into m_Players and is valid only until a player is added or removed. Null
// means that no such player is listed.
const NetworkPlayerRecord* NetworkManager::FindPlayer(NetworkPlayer player) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.playerIndex == player)
            return &record;
    return nullptr;
}

int32_t NetworkManager::PlayerIndexFromAddress(const SystemAddress& address) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return record.playerIndex;
    return -1;
}

// An unlisted player yields a default-constructed address, so callers can't tell from the return
// alone that the lookup failed.
SystemAddress NetworkManager::AddressFromPlayerIndex(NetworkPlayer player) const
{
    const NetworkPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address : SystemAddress();
}

// On a server running through a proxy, the proxied server player is reached at the relay's port,
// so that case is settled before the table is searched. An unlisted player gives 0.
uint16_t NetworkManager::GetPlayerPort(NetworkPlayer player) const
{
    if (player == kProxiedServerPlayer && IsServer() && useProxy)
        return relayPort;
    const NetworkPlayerRecord* record = FindPlayer(player);
    return record != nullptr ? record->address.port : 0;
}

int32_t NetworkManager::GetLastPing(NetworkPlayer player) const
{
    return m_Peer != nullptr ? m_Peer->GetLastPing(AddressFromPlayerIndex(player)) : -1;
}

// The last measured round trip as well: the peer's running average is not what scripts get.
int32_t NetworkManager::GetAveragePing(NetworkPlayer player) const { return GetLastPing(player); }

namespace
{
// Groups map to 32 bits and wrap round: group 33 shares bit 1 with group 1, and -1 lands on bit
// 31. The mask also keeps the shift below 32, beyond which it would be undefined.
uint32_t GroupBit(int32_t group) { return 1u << (static_cast<uint32_t>(group) & 31u); }

NetworkPlayerRecord* FindRecord(dynamic_array<NetworkPlayerRecord>& players, NetworkPlayer player)
{
    for (NetworkPlayerRecord& record : players)
        if (record.playerIndex == player)
            return &record;
    return nullptr;
}
} // namespace

// An address that isn't in the player table is refused for every group. MaySendTo decides the same
// way from the send mask, but logs the unknown address.
bool NetworkManager::MayReceiveFrom(const SystemAddress& address, int32_t group) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return (record.receiveGroups & GroupBit(group)) != 0;
    return false;
}

bool NetworkManager::MaySendTo(const SystemAddress& address, int32_t group) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return (record.sendGroups & GroupBit(group)) != 0;
    char text[32] = {};
    address.ToString(true, text);
    NetLogInfo(nullptr, "NetworkPlayer instance not found for address %s, probably not connected", text);
    return false;
}

void NetworkManager::SetReceivingEnabled(NetworkPlayer player, int32_t group, bool enabled)
{
    NetworkPlayerRecord* record = FindRecord(m_Players, player);
    if (record == nullptr)
    {
        MORIX_LOG_ERROR("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    if (enabled)
        record->receiveGroups |= GroupBit(group);
    else
        record->receiveGroups &= ~GroupBit(group);
}

void NetworkManager::SetSendingEnabled(NetworkPlayer player, int32_t group, bool enabled)
{
    NetworkPlayerRecord* record = FindRecord(m_Players, player);
    if (record == nullptr)
    {
        MORIX_LOG_ERROR("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    NetLogInfo(nullptr, enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d", group, player);
    if (enabled)
        record->sendGroups |= GroupBit(group);
    else
        record->sendGroups &= ~GroupBit(group);
}

// This mask is separate from the players' own send masks: MaySendTo looks only at the player's
// record, IsSendingEnabled only at this one.
void NetworkManager::SetSendingGlobal(int32_t group, bool enabled)
{
    if (enabled)
        m_SendGroupsGlobal |= GroupBit(group);
    else
        m_SendGroupsGlobal &= ~GroupBit(group);
}

bool NetworkManager::IsSendingEnabled(int32_t group) const { return (m_SendGroupsGlobal & GroupBit(group)) != 0; }

// Slots are packed 32 to a word, so slot 37 is bit 5 of word 1. A number outside the slots handed
// out so far counts as free.
bool NetworkManager::IsScopeSlotTaken(int32_t slot) const
{
    if (slot < 0 || slot >= m_ScopeSlotCount)
        return false;
    return (m_ScopeSlots[static_cast<size_t>(slot) / 32] >> (static_cast<uint32_t>(slot) % 32) & 1u) != 0;
}

// Hands out the lowest free slot and opens a new one only when all are taken. Each listed view is
// put in scope for the slot, so a new player starts out seeing everything.
int32_t NetworkManager::AllocateScopeIndex()
{
    for (int32_t slot = 0; slot < m_ScopeSlotCount; ++slot)
    {
        if (!IsScopeSlotTaken(slot))
        {
            m_ScopeSlots[static_cast<size_t>(slot) / 32] |= 1u << (static_cast<uint32_t>(slot) % 32);
            for (NetworkView* view : m_AllViews)
            {
                // A reused slot may still carry the mark that its former player got the initial
                // state; clearing it lets the newcomer receive that state too.
                view->SetInitialStateSentBit(slot, false);
                view->SetScopeBit(slot, true);
            }
            return slot;
        }
    }
    const int32_t slot = m_ScopeSlotCount++;
    // The word count is rounded up: opening slot 32 makes the count 33, (33 + 31) / 32 = 2 words
    // are needed, and a zeroed one is appended to the single word in use.
    if (static_cast<size_t>(m_ScopeSlotCount + 31) / 32 > m_ScopeSlots.size())
        m_ScopeSlots.push_back(0u);
    m_ScopeSlots[static_cast<size_t>(slot) / 32] |= 1u << (static_cast<uint32_t>(slot) % 32);
    for (NetworkView* view : m_AllViews)
        view->SetScopeBit(slot, true);
    return slot;
}

// m_LastAssignedPlayer follows the highest index added and isn't lowered when a player leaves. The
// returned reference goes stale as soon as the table changes again.
NetworkPlayerRecord& NetworkManager::AddPlayer(const NetworkPlayerRecord& record)
{
    m_Players.push_back(record);
    if (record.playerIndex > m_LastAssignedPlayer)
        m_LastAssignedPlayer = record.playerIndex;
    return m_Players.back();
}

// The record stays in the table during the notification, marked as leaving, so scripts can still
// look the player up by index. It is removed only afterwards.
void NetworkManager::ServerRemovePlayer(const SystemAddress& address)
{
    const int32_t index = PlayerIndexFromAddress(address);
    if (index == -1)
    {
        MORIX_LOG_ERROR("A client which was not in the connected player list disconnected. ???");
        return;
    }
    if (NetworkPlayerRecord* record = FindRecord(m_Players, index))
        record->leaving = true;
    NotifyAllGameObjectsWithCode(kOnPlayerDisconnectedMessage, index);
    // A script may have disconnected during the notification and emptied the table.
    for (size_t position = 0; position < m_Players.size(); ++position)
    {
        if (m_Players[position].address != address)
            continue;
        const int32_t slot = m_Players[position].scopeIndex;
        if (slot >= 0 && slot < m_ScopeSlotCount)
            m_ScopeSlots[static_cast<size_t>(slot) / 32] &= ~(1u << (static_cast<uint32_t>(slot) % 32));
        m_Players.erase(m_Players.begin() + position);
        return;
    }
}

NetworkManager* GetNetworkManagerIfPresent()
{
    Object* manager = GetManagerFromContext(kManagerSlotNetworkManager);
    // The slot holds a plain Object, so its type is checked before the cast; an object of another
    // type is treated like an absent manager.
    if (manager == nullptr || !manager->IsDerivedFrom(NetworkManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<NetworkManager*>(manager);
}

NetworkManager* GetNetworkManager()
{
    NetworkManager* manager = GetNetworkManagerIfPresent();
    if (manager == nullptr)
        MORIX_LOG_ERROR("GetNetworkManager: the network manager is not loaded");
    return manager;
}

int32_t GetInternetReachability() { return 2; }

namespace
{
void RemoveView(dynamic_array<NetworkView*>& list, const NetworkView* view)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == view)
        {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
} // namespace

// A view sits in at most one of the synced and other lists. Unlinking it first keeps that true and
// makes repeated calls harmless, though the view moves to the end of the list.
void NetworkManager::LinkSynced(NetworkView* view)
{
    UnlinkListed(view);
    m_SyncedViews.push_back(view);
    view->SetLinkedManager(this);
}

void NetworkManager::LinkOther(NetworkView* view)
{
    UnlinkListed(view);
    m_OtherViews.push_back(view);
    view->SetLinkedManager(this);
}

// The list of all views is independent of the synced and other lists, so this leaves the view's
// place in those untouched.
void NetworkManager::LinkAll(NetworkView* view)
{
    RemoveView(m_AllViews, view);
    m_AllViews.push_back(view);
    view->SetLinkedManager(this);
}

void NetworkManager::UnlinkListed(NetworkView* view)
{
    RemoveView(m_SyncedViews, view);
    RemoveView(m_OtherViews, view);
}

// Takes the view out of all three lists but doesn't clear its manager pointer, unlike
// ReleaseViews.
void NetworkManager::UnlinkView(NetworkView* view)
{
    RemoveView(m_AllViews, view);
    UnlinkListed(view);
}

void NetworkManager::ReleaseViews()
{
    for (dynamic_array<NetworkView*>* list : {&m_AllViews, &m_SyncedViews, &m_OtherViews})
    {
        for (NetworkView* view : *list)
            view->SetLinkedManager(nullptr);
        list->clear();
    }
}

// Goes one above the highest scene ID in use and leaves gaps unfilled: scene IDs 3 and 7 give 8,
// and no scene views at all give 1. Views whose ID isn't of type 1 are ignored.
NetworkViewID NetworkManager::NextSceneViewID() const
{
    uint32_t largest = 0;
    for (const NetworkView* view : m_AllViews)
        if (view->GetViewID().m_Type == 1 && view->GetViewID().m_ID > largest)
            largest = view->GetViewID().m_ID;
    return NetworkViewID::MakeSceneID(largest + 1);
}

// Walks the hierarchy in view order, either counting views into remaining or giving each the next
// ID from cursor. Both modes share one walk, so the count and the assignment agree on which view
// comes where. Cursor and remaining are references, so a child's subtree carries on where the
// previous one stopped. When counting, the caller starts remaining at 0 or above, as a negative
// value ends the walk.
void NetworkManager::CountOrAssignViewIDs(Transform& transform, const NetworkViewID*& cursor, int32_t& remaining, bool assign)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !component->IsDerivedFrom(NetworkView::GetStaticTypeRecord()))
                continue;
            if (!assign)
            {
                ++remaining;
                continue;
            }
            if (remaining <= 0)
            {
                // -1 marks that the IDs ran out and stops every level of the recursion. With three
                // views and two IDs, remaining goes 2, 1, 0 and then -1 at the third view; the
                // first two keep their new IDs. A result of 0 means an exact match, and above 0
                // means IDs were left over.
                remaining = -1;
                return;
            }
            static_cast<NetworkView*>(component)->SetViewID(*cursor);
            ++cursor;
            --remaining;
        }
    }
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
    {
        CountOrAssignViewIDs(*transform.GetChild(child), cursor, remaining, assign);
        if (remaining < 0)
            return;
    }
}

// Replaces the previous route; passing a null handler sends packets from that address back through
// ProcessPacket.
void SetMasterServerPacketRoute(const SystemAddress& address, MasterServerPacketHandler handler)
{
    s_MasterServerAddress = address;
    s_MasterServerHandler = handler;
}

void RegisterClass_NetworkManager()
{
    RegisterClass<NetworkManager>({.className = "NetworkManager", .classID = 149, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(NetworkManager);
} // namespace morix
