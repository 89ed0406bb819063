#include "Runtime/LegacyNetworking/MasterServerInterface.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameManager.h"
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkNotifications.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"

namespace morix
{
MessageId kOnMasterServerEventMessage("OnMasterServerEvent", kMessageForScripts, &pseudo_types::kInt, "MasterServerEvent");
MessageId kOnFailedToConnectToMasterServerMessage("OnFailedToConnectToMasterServer", kMessageForScripts, &pseudo_types::kInt,
                                                  "NetworkConnectionError");
MessageId kOnDisconnectedFromMasterServerMessage("OnDisconnectedFromMasterServer", kMessageForScripts, &pseudo_types::kInt,
                                                 "NetworkDisconnection");

using peernet::BitStream;
using peernet::DatabaseCellUpdate;
using peernet::LightweightDatabaseClient;
using peernet::Table;
using peernet::TableCell;
using peernet::TableSerializer;

namespace
{
constexpr const char* kMasterResolveFailure =
    "Cannot resolve master server address, you must be connected to the internet before using it or "
    "set the address to something accessible to you.";
constexpr const char* kMasterMalformedRow = "Received malformed data in the host list from the master server\n";
constexpr int kMasterReplyCellCount = 13;
constexpr int kMasterIPFieldBytes = 16;

MasterServerClock s_MasterClock = nullptr;
const char* s_MasterHostName = kDefaultMasterServerHostName;

int64_t MasterWallClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

SystemAddress DefaultMasterServerAddress()
{
    SystemAddress address;
    address.binaryAddress = 0;
    address.port = kDefaultMasterServerPort;
    return address;
}

std::string MasterAddressText(const SystemAddress& address, bool withPort)
{
    char text[32] = {};
    address.ToString(withPort, text);
    return text;
}

// A number cell as a 32-bit integer: truncated toward zero, NaN as 0 and values past the range
// held at its ends (a hostile reply cannot make the conversion undefined).
int32_t MasterTruncatedInt(const TableCell& cell)
{
    const double value = cell.i;
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool MasterHoldsText(const TableCell& cell) { return !cell.isEmpty && cell.c != nullptr; }

void MasterRoutedPacket(Packet* packet)
{
    if (MasterServerInterface* master = GetMasterServerInterfaceIfPresent())
        master->HandlePacket(packet);
}

void MasterSetNumericCell(DatabaseCellUpdate& cell, double value) { cell.cellValue.SetNumeric(value); }

bool MasterSameNumber(const DatabaseCellUpdate& cell, double value) { return !cell.cellValue.isEmpty && cell.cellValue.i == value; }

bool MasterSameBytes(const DatabaseCellUpdate& cell, const char* bytes, uint32_t size)
{
    if (cell.cellValue.size != size)
        return false;
    if (size == 0)
        return true;
    return cell.cellValue.c != nullptr && std::memcmp(cell.cellValue.c, bytes, size) == 0;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(MasterServerInterface);

MasterServerInterface::MasterServerInterface(MemoryLabel label)
    : GlobalGameManager(label)
    , m_GameType(kMemString)
    , m_GameName(kMemString)
    , m_Comment(kMemString)
    , m_HostList(kMemDynamicArray)
{
    m_QueryPeer = RakNetworkFactory::GetRakPeerInterface();
    m_RegistrationClient = new LightweightDatabaseClient();
    m_MasterServerAddress = DefaultMasterServerAddress();
    const peernet::ColumnType types[8] = {peernet::NUMERIC, peernet::STRING, peernet::NUMERIC, peernet::NUMERIC,
                                          peernet::NUMERIC, peernet::BINARY, peernet::NUMERIC, peernet::STRING};
    for (int i = 0; i < 8; ++i)
    {
        m_Row[i].columnName = kRegistrationColumns[i];
        m_Row[i].columnType = types[i];
        if (types[i] == peernet::NUMERIC)
            m_Row[i].cellValue.SetNumeric(0.0);
        else
            m_Row[i].cellValue.SetBytes("", 0, types[i] == peernet::STRING);
    }
    m_LastQueryTime = MasterServerNow();
    InstallPacketRoute();
}

MasterServerInterface::~MasterServerInterface()
{
    // An interface destroyed without its pre-destroy step still gives its peer back.
    if (m_QueryPeer != nullptr)
        RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    if (NetworkManager* manager = GetNetworkManagerIfPresent(); manager != nullptr && manager->GetPeer() != nullptr)
        manager->GetPeer()->DetachPlugin(m_RegistrationClient);
    delete m_RegistrationClient;
}

void MasterServerInterface::CleanupBeforeDestroy()
{
    if (m_QueryPeer != nullptr)
    {
        m_QueryPeer->DetachPlugin(&m_QueryClient);
        RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
        m_QueryPeer = nullptr;
    }
    if (NetworkManager* manager = GetNetworkManagerIfPresent(); manager != nullptr && manager->GetPeer() != nullptr)
        manager->GetPeer()->DetachPlugin(m_RegistrationClient);
    SetMasterServerPacketRoute(SystemAddress(), nullptr);
    GlobalGameManager::CleanupBeforeDestroy();
}

String MasterServerInterface::GetIPAddress() const { return String(MasterAddressText(m_MasterServerAddress, false).c_str()); }

void MasterServerInterface::SetIPAddress(const String& address)
{
    SystemAddress updated = m_MasterServerAddress;
    if (!updated.SetBinaryAddress(address.c_str()))
    {
        MORIX_LOG_ERROR("Could not resolve the master server address '%s'.", address.c_str());
        return;
    }
    SetMasterServerAddress(updated);
}

void MasterServerInterface::SetPort(uint16_t port)
{
    SystemAddress updated = m_MasterServerAddress;
    updated.port = port;
    SetMasterServerAddress(updated);
}

void MasterServerInterface::SetMasterServerAddress(const SystemAddress& address)
{
    m_MasterServerAddress = address;
    InstallPacketRoute();
}

void MasterServerInterface::InstallPacketRoute() const { SetMasterServerPacketRoute(m_MasterServerAddress, &MasterRoutedPacket); }

void MasterServerInterface::ResolveAddress()
{
    ResolveServiceAddress(m_MasterServerAddress, GetMasterServerHostName(), nullptr, kMasterResolveFailure);
    InstallPacketRoute();
}

bool MasterServerInterface::ConnectQueryPeer()
{
    ResolveAddress();
    // A peer that is already running is not a failed start: it is reused.
    if (!m_QueryPeer->IsActive())
    {
        peernet::SocketDescriptor descriptor(0, "");
        if (!m_QueryPeer->Startup(1, 30, &descriptor, 1))
            NotifyAllGameObjectsWithCode(kOnFailedToConnectToMasterServerMessage, kConnectCreateSocketFailed);
    }
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    // A connection already under way answers for itself (its 14 or 15 arrives).
    if (m_QueryPeer->IsConnected(m_MasterServerAddress, true, false))
        return true;
    const std::string address = MasterAddressText(m_MasterServerAddress, false);
    if (m_QueryPeer->Connect(address.c_str(), m_MasterServerAddress.port, nullptr, 0, 0, LegacyConnectSchedule().attempts,
                             LegacyConnectSchedule().intervalMs, 0))
        return true;
    if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
        MORIX_LOG_ERROR("Internal error while connecting to master server. Too many connected peers.");
    else
    {
        MORIX_LOG_ERROR("Internal error while attempting to connect to master server.");
        NotifyAllGameObjectsWithCode(kOnFailedToConnectToMasterServerMessage, kConnectRefused);
    }
    return false;
}

bool MasterServerInterface::EnsureRegistrationConnection()
{
    ResolveAddress();
    NetworkManager* manager = GetNetworkManagerIfPresent();
    RakPeerInterface* peer = manager != nullptr ? manager->GetPeer() : nullptr;
    if (peer == nullptr)
        return false;
    if (peer->IsConnected(m_MasterServerAddress) && peer->IsActive())
        return true;
    const std::string address = MasterAddressText(m_MasterServerAddress, false);
    bool underWay = peer->IsConnected(m_MasterServerAddress, true, false);
    if (!underWay)
    {
        underWay = peer->Connect(address.c_str(), m_MasterServerAddress.port, nullptr, 0, 0, LegacyConnectSchedule().attempts,
                                 LegacyConnectSchedule().intervalMs, 0);
        if (!underWay)
        {
            MORIX_LOG_ERROR("Internal error while attempting to connect to master server\n");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectToMasterServerMessage, kConnectInternalTimeout);
        }
    }
    NetLogInfo(nullptr, "Attempting to connect to master server at %s:%d", address.c_str(), static_cast<int>(m_MasterServerAddress.port));
    // Only a connection under way answers with 14 or 15; a refused one must not block later calls.
    m_RegistrationConnectPending = underWay;
    return false;
}

void MasterServerInterface::QueryHostList(const String& gameType)
{
    m_LastQueryTime = MasterServerNow();
    if (m_QueryConnectPending)
        return;
    if (gameType.empty())
    {
        MORIX_LOG_ERROR("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveAddress();
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(kMasterServerProtocolVersion, m_GameType.c_str(), "", nullptr, 0, nullptr, 0, nullptr, 0,
                                 m_MasterServerAddress, false);
        return;
    }
    m_QueryConnectPending = ConnectQueryPeer();
}

void MasterServerInterface::Register(const String& gameType, const String& gameName, const String& comment, bool guarded)
{
    if (m_RegistrationConnectPending)
        return;
    const int64_t now = MasterServerNow();
    if (guarded && now - 1 <= m_LastRegistrationTime)
        return;
    NetworkManager* manager = GetNetworkManagerIfPresent();
    if (gameType.empty())
    {
        MORIX_LOG_ERROR("Empty game type given during host registration, aborting");
        NotifyAllGameObjectsWithCode(kOnMasterServerEventMessage, kMasterServerEventEmptyGameType);
        return;
    }
    if (gameName.empty())
    {
        MORIX_LOG_ERROR("Empty game name given during host registration, aborting");
        NotifyAllGameObjectsWithCode(kOnMasterServerEventMessage, kMasterServerEventEmptyGameName);
        return;
    }
    if (manager == nullptr || manager->GetPeer() == nullptr || manager->GetInternalPort() == 0)
    {
        MORIX_LOG_ERROR("It's not possible to register a host until it is running.");
        NotifyAllGameObjectsWithCode(kOnMasterServerEventMessage, kMasterServerEventNotRunning);
        return;
    }
    // Copies first: the re-registration after a connect passes these very fields.
    String storedType(gameType);
    String storedName(gameName);
    String storedComment(comment);
    m_GameType = storedType;
    m_GameName = storedName;
    m_Comment = storedComment;
    manager->GetPeer()->AttachPlugin(m_RegistrationClient);
    if (!EnsureRegistrationConnection())
        return;
    RefreshRegistrationRow();
    m_LastRegistrationTime = now;
    m_RegistrationClient->UpdateRow(kMasterServerProtocolVersion, m_GameType.c_str(), "", peernet::RUM_UPDATE_EXISTING_ROW, false, 0, m_Row,
                                    8, m_MasterServerAddress, false);
    NetLogFull(nullptr, "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
               manager->GetUseNat() ? "" : "non-", m_GameName.c_str(), static_cast<int>(m_Row[2].cellValue.i),
               static_cast<int>(m_Row[3].cellValue.i), manager->HasIncomingPassword() ? "password protected" : "not password protected",
               m_Comment.c_str());
    m_Registered = true;
}

bool MasterServerInterface::RefreshRegistrationRow()
{
    char addresses[kLocalAddressSlots][kLocalAddressTextSize];
    const int count = GetLocalIPv4Addresses(addresses);
    if (count <= 0)
        MORIX_LOG_ERROR("Could not retrieve internal IP address. Host registration failed.");
    const uint32_t addressBytes = static_cast<uint32_t>(count > 0 ? count : 0) * kLocalAddressTextSize;

    const NetworkManager* manager = GetNetworkManagerIfPresent();
    const int32_t extra = m_DedicatedServer ? 0 : 1;
    const double nat = manager != nullptr && manager->GetUseNat() ? 1.0 : 0.0;
    const double players = static_cast<double>((manager != nullptr ? manager->GetConnectionCount() : 0) + extra);
    const double limit = static_cast<double>((manager != nullptr ? manager->GetMaxConnections() : 0) + extra);
    const double password = manager != nullptr && manager->HasIncomingPassword() ? 1.0 : 0.0;
    const double port = static_cast<double>(manager != nullptr ? manager->GetInternalPort() : 0);
    const char* bytes = &addresses[0][0];

    const bool same = MasterSameNumber(m_Row[0], nat) &&
                      MasterSameBytes(m_Row[1], m_GameName.c_str(), static_cast<uint32_t>(m_GameName.size())) &&
                      MasterSameNumber(m_Row[2], players) && MasterSameNumber(m_Row[3], limit) && MasterSameNumber(m_Row[4], password) &&
                      MasterSameBytes(m_Row[5], bytes, addressBytes) && MasterSameNumber(m_Row[6], port) &&
                      MasterSameBytes(m_Row[7], m_Comment.c_str(), static_cast<uint32_t>(m_Comment.size()));
    if (same)
        return false;
    MasterSetNumericCell(m_Row[0], nat);
    m_Row[1].cellValue.SetBytes(m_GameName.c_str(), static_cast<uint32_t>(m_GameName.size()), true);
    MasterSetNumericCell(m_Row[2], players);
    MasterSetNumericCell(m_Row[3], limit);
    MasterSetNumericCell(m_Row[4], password);
    m_Row[5].cellValue.SetBytes(bytes, addressBytes, false);
    MasterSetNumericCell(m_Row[6], port);
    m_Row[7].cellValue.SetBytes(m_Comment.c_str(), static_cast<uint32_t>(m_Comment.size()), true);
    return true;
}

void MasterServerInterface::SendHostUpdate()
{
    if (!EnsureRegistrationConnection())
        return;
    if (!RefreshRegistrationRow())
        return;
    m_LastRegistrationTime = MasterServerNow();
    const bool withIdentifier = m_RowIdentifier != kNoRowIdentifier;
    m_RegistrationClient->UpdateRow(kMasterServerProtocolVersion, m_GameType.c_str(), "", peernet::RUM_UPDATE_EXISTING_ROW, withIdentifier,
                                    withIdentifier ? m_RowIdentifier : 0, m_Row, 8, m_MasterServerAddress, false);
    if (withIdentifier)
        NetLogInfo(nullptr, "Sent host update to master server with identifier %d", static_cast<int>(m_RowIdentifier));
    else
        NetLogInfo(nullptr, "Sent new host update to master server");
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerIfPresent())
    {
        RakPeerInterface* peer = manager->GetPeer();
        if (peer != nullptr && peer->IsConnected(m_MasterServerAddress))
        {
            // The removal goes out on the manager's peer whether or not a registration attached
            // the client before.
            peer->AttachPlugin(m_RegistrationClient);
            m_RegistrationClient->RemoveRow(m_GameType.c_str(), "", m_RowIdentifier, m_MasterServerAddress, false);
        }
        if (peer != nullptr && manager->IsServer())
            peer->DetachPlugin(m_RegistrationClient);
    }
    m_RowIdentifier = kNoRowIdentifier;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::StopForDisconnect()
{
    if (m_QueryPeer == nullptr)
        return;
    m_QueryPeer->Shutdown(200, 0, peernet::LOW_PRIORITY);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_QueryPeer == nullptr)
        return;
    const int64_t now = MasterServerNow();
    if (m_UpdateRate > 0 && m_Registered && now - m_LastRegistrationTime > m_UpdateRate && m_GameName.size() > 1 &&
        !m_RegistrationConnectPending)
        SendHostUpdate();
    if (m_QueryPeer->IsActive() && !m_Registered && !m_RegistrationConnectPending && now > m_LastQueryTime + kQueryPeerIdleSeconds)
        m_QueryPeer->Shutdown(50, 0, peernet::LOW_PRIORITY);
    while (Packet* packet = m_QueryPeer->Receive())
    {
        HandlePacket(packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::HandlePacket(const Packet* packet)
{
    if (packet == nullptr || packet->data == nullptr || packet->length == 0)
    {
        MORIX_LOG_ERROR("Received an empty packet from the master server.");
        return;
    }
    const std::string sender = MasterAddressText(packet->systemAddress, true);
    NetworkManager* manager = GetNetworkManagerIfPresent();
    const bool isServer = manager != nullptr && manager->IsServer();
    switch (packet->data[0])
    {
        case peernet::ID_CONNECTION_REQUEST_ACCEPTED:
            NetLogInfo(nullptr, "Connected to master server at %s", sender.c_str());
            if (m_RegistrationConnectPending)
            {
                m_RegistrationConnectPending = false;
                Register(String(m_GameType), String(m_GameName), String(m_Comment), false);
            }
            if (m_QueryConnectPending)
            {
                m_QueryConnectPending = false;
                QueryHostList(String(m_GameType));
            }
            break;
        case peernet::ID_CONNECTION_ATTEMPT_FAILED:
            MORIX_LOG_ERROR("Failed to connect to master server at %s", sender.c_str());
            NotifyAllGameObjectsWithCode(kOnFailedToConnectToMasterServerMessage, peernet::ID_CONNECTION_ATTEMPT_FAILED);
            m_RegistrationConnectPending = false;
            m_QueryConnectPending = false;
            m_Registered = false;
            break;
        case peernet::ID_ALREADY_CONNECTED:
            NetLogError(nullptr, "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt "
                                 "disconnection.");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectToMasterServerMessage, peernet::ID_ALREADY_CONNECTED);
            m_QueryConnectPending = false;
            break;
        case peernet::ID_DISCONNECTION_NOTIFICATION:
            NetLogInfo(nullptr, "Disconnected from master server");
            NotifyAllGameObjectsWithCode(kOnDisconnectedFromMasterServerMessage, peernet::ID_DISCONNECTION_NOTIFICATION);
            m_QueryConnectPending = false;
            break;
        case peernet::ID_CONNECTION_LOST:
            // Only a server with a registration has host info to resend; one that merely asked
            // for a host list hears of the loss as a client does.
            if (isServer && !m_GameName.empty())
            {
                NetLogInfo(nullptr, "Lost connection to master server, reconnecting and resending host info");
                m_RegistrationConnectPending = false;
                m_Registered = false;
                SendHostUpdate();
            }
            else
            {
                MORIX_LOG_ERROR("Connection with master server lost");
                NotifyAllGameObjectsWithCode(kOnDisconnectedFromMasterServerMessage, peernet::ID_CONNECTION_LOST);
                m_QueryConnectPending = false;
            }
            break;
        case peernet::ID_CONNECTION_BANNED:
            MORIX_LOG_ERROR("Temporarily banned from the master server");
            NotifyAllGameObjectsWithCode(kOnFailedToConnectToMasterServerMessage, peernet::ID_CONNECTION_BANNED);
            break;
        case peernet::ID_DATABASE_QUERY_REPLY: HandleHostListReply(*packet); break;
        case peernet::ID_DATABASE_UNKNOWN_TABLE: MORIX_LOG_ERROR("Unkown game type"); break;
        case peernet::ID_DATABASE_INCORRECT_PASSWORD: MORIX_LOG_ERROR("Incorrect master server password"); break;
        case kMsgMasterServerRowIdentifier:
        {
            BitStream stream(packet->data, packet->length);
            uint32_t identifier = 0;
            if (!stream.IgnoreBits(8) || !stream.Read(identifier))
            {
                MORIX_LOG_ERROR("Received a truncated row identifier from the master server.");
                break;
            }
            NetLogInfo(nullptr, "Received identifier %u from master server", identifier);
            m_RowIdentifier = identifier;
            NotifyAllGameObjectsWithCode(kOnMasterServerEventMessage, kMasterServerEventRegistered);
            break;
        }
        case kMsgMasterServerRedirect: HandleRedirect(*packet); break;
        case kMsgMasterServerMessage: HandleMessageText(*packet); break;
        default:
            NetLogError(nullptr, "Unknown message from master server (%s) %d", sender.c_str(), static_cast<int>(packet->data[0]));
            break;
    }
}

void MasterServerInterface::HandleHostListReply(const Packet& packet)
{
    NetLogInfo(nullptr, "Incoming host list query response from master server.");
    m_HostList.clear();
    Table table;
    if (!TableSerializer::DeserializeTable(packet.data + 1, packet.length - 1, &table))
    {
        MORIX_LOG_ERROR("Could not read the host list from the master server: the reply is not one whole table.");
        NotifyAllGameObjectsWithCode(kOnMasterServerEventMessage, kMasterServerEventHostListReceived);
        return;
    }
    for (const peernet::TableRow& row : table.rows)
    {
        const std::vector<TableCell>& cells = row.cells;
        if (cells.size() < kMasterReplyCellCount || !MasterHoldsText(cells[5]) || cells[9].isEmpty || cells[9].size == 0 ||
            cells[9].c == nullptr || MasterTruncatedInt(cells[10]) == 0 || !MasterHoldsText(cells[12]))
        {
            MORIX_LOG_ERROR("%s", kMasterMalformedRow);
            continue;
        }
        HostData host;
        host.useNat = MasterTruncatedInt(cells[4]);
        host.gameType = m_GameType;
        host.gameName = cells[5].c;
        host.connectedPlayers = MasterTruncatedInt(cells[6]);
        host.playerLimit = MasterTruncatedInt(cells[7]);
        const uint32_t size = cells[9].size;
        if (size % kMasterIPFieldBytes != 0)
            MORIX_LOG_ERROR("Malformed data inside IP information packet. Size was %f", static_cast<double>(size));
        else
        {
            for (uint32_t field = 0; field < size / kMasterIPFieldBytes; ++field)
            {
                const char* text = cells[9].c + field * kMasterIPFieldBytes;
                if (text[0] == '\0')
                    break;
                host.IP.push_back(String(text, strnlen(text, kMasterIPFieldBytes)));
            }
        }
        host.port = MasterTruncatedInt(cells[10]);
        host.passwordProtected = cells[8].i != 0.0;
        if (MasterHoldsText(cells[11]))
            host.comment = cells[11].c;
        host.guid = cells[12].c;
        m_HostList.push_back(host);
    }
    NotifyAllGameObjectsWithCode(kOnMasterServerEventMessage, kMasterServerEventHostListReceived);
}

void MasterServerInterface::HandleRedirect(const Packet& packet)
{
    BitStream stream(packet.data, packet.length);
    SystemAddress newMaster;
    SystemAddress newFacilitator;
    if (!stream.IgnoreBits(8) || !stream.Read(newMaster) || !stream.Read(newFacilitator))
    {
        MORIX_LOG_ERROR("Received a truncated redirect from the master server.");
        return;
    }
    const SystemAddress oldMaster = m_MasterServerAddress;
    NetworkManager* manager = GetNetworkManagerIfPresent();
    if (manager != nullptr)
    {
        manager->SetFacilitatorAddress(newFacilitator);
        manager->replacedMasterServerAddress = oldMaster;
    }
    m_RegistrationConnectPending = false;
    m_Registered = false;
    SetMasterServerAddress(newMaster);
    const std::string masterText = MasterAddressText(newMaster, true);
    const std::string facilitatorText = MasterAddressText(newFacilitator, true);
    if (manager != nullptr && manager->IsServer())
    {
        if (RakPeerInterface* peer = manager->GetPeer())
            peer->CloseConnection(oldMaster, true, 0, peernet::LOW_PRIORITY);
        NetLogInfo(nullptr, "Redirecting master server host updates to %s", masterText.c_str());
        NetLogInfo(nullptr, "Changing facilitator location to %s", facilitatorText.c_str());
        SendHostUpdate();
        return;
    }
    NetLogInfo(nullptr, "Redirecting master server host list queries to %s", masterText.c_str());
    NetLogInfo(nullptr, "Changing facilitator location to %s", facilitatorText.c_str());
    m_QueryPeer->Shutdown(200, 0, peernet::LOW_PRIORITY);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
    QueryHostList(String(m_GameType));
}

void MasterServerInterface::HandleMessageText(const Packet& packet)
{
    BitStream stream(packet.data, packet.length);
    int32_t length = 0;
    if (!stream.IgnoreBits(8) || !stream.Read(length))
    {
        MORIX_LOG_ERROR("Received a truncated message from the master server.");
        return;
    }
    if (length <= 0)
        return;
    // A length past the packet's end gives the bytes that did arrive.
    const uint32_t arrived = stream.GetNumberOfUnreadBits() / 8;
    const uint32_t count = static_cast<uint32_t>(length) < arrived ? static_cast<uint32_t>(length) : arrived;
    std::string text(count, '\0');
    if (count > 0)
        stream.Read(text.data(), count);
    text.resize(strnlen(text.c_str(), count));
    MORIX_LOG_INFO("Message from master server: %s", text.c_str());
}

void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100, 0, peernet::LOW_PRIORITY);
    m_HostList.clear();
    SetMasterServerAddress(DefaultMasterServerAddress());
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationConnectPending = false;
    m_QueryConnectPending = false;
    m_RowIdentifier = kNoRowIdentifier;
    m_Registered = false;
    m_UpdateRate = kDefaultMasterServerUpdateRate;
    m_DedicatedServer = false;
}

MasterServerInterface* GetMasterServerInterfaceIfPresent()
{
    Object* manager = GetManagerFromContext(kManagerSlotMasterServerInterface);
    if (manager == nullptr || !manager->IsDerivedFrom(MasterServerInterface::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MasterServerInterface*>(manager);
}

void SetMasterServerClock(MasterServerClock clock) { s_MasterClock = clock; }
int64_t MasterServerNow() { return s_MasterClock != nullptr ? s_MasterClock() : MasterWallClockSeconds(); }

const char* GetMasterServerHostName() { return s_MasterHostName; }
void SetMasterServerHostName(const char* hostName) { s_MasterHostName = hostName != nullptr ? hostName : kDefaultMasterServerHostName; }

void UpdateMasterServerInterfaceFrame()
{
    if (MasterServerInterface* master = GetMasterServerInterfaceIfPresent())
        master->NetworkUpdate();
}

void MasterServerInterfaceOnApplicationQuit()
{
    if (MasterServerInterface* master = GetMasterServerInterfaceIfPresent())
        master->NetworkOnApplicationQuit();
}

void RegisterClass_MasterServerInterface()
{
    RegisterClass<MasterServerInterface>({.className = "MasterServerInterface", .classID = 155, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(MasterServerInterface);
} // namespace morix
