// NAT punch-through: a server keeps a connection to the facilitator, a client connects to a
// server known only by its GUID through it, the outcomes reach scripts, and the facilitator can
// be replaced while connected.
#include <string>

#include "Foundation/Logging/Log.h"
#include "Runtime/LegacyNetworking/NetLog.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkMessages.h"
#include "Runtime/LegacyNetworking/NetworkNotifications.h"
#include "Runtime/LegacyNetworking/ServiceAddress.h"

namespace morix
{
namespace
{
using namespace peernet;

constexpr const char* kFacilitatorResolveFailed = "Cannot resolve facilitator address, make sure you are connected to the internet before "
                                                  "connecting to a server with NAT punchthrough enabled";

std::string& FacilitatorHostName()
{
    static std::string name = kDefaultFacilitatorHostName;
    return name;
}

String NatGuidText(const RakNetGUID& guid)
{
    char text[32] = {};
    guid.ToString(text);
    return String(text, kMemString);
}

// The bytes each result must hold: the id and the initiator byte (74), the id and the initiator
// bit (73), the id and the target's 64-bit GUID (69, 71).
uint32_t MinimumNatResultLength(uint8_t messageId)
{
    return messageId == ID_NAT_TARGET_NOT_CONNECTED || messageId == ID_NAT_CONNECTION_TO_TARGET_LOST ? 9u : 2u;
}
} // namespace

const char* GetFacilitatorHostName() { return FacilitatorHostName().c_str(); }

void SetFacilitatorHostName(const char* hostName) { FacilitatorHostName() = hostName != nullptr ? hostName : kDefaultFacilitatorHostName; }

void NetworkManager::ResolveFacilitatorAddress()
{
    ResolveServiceAddress(facilitatorAddress, GetFacilitatorHostName(), nullptr, kFacilitatorResolveFailed);
}

String NetworkManager::GetFacilitatorIP()
{
    ResolveFacilitatorAddress();
    return String(AddressText(facilitatorAddress, false).c_str(), kMemString);
}

uint16_t NetworkManager::GetFacilitatorPort()
{
    ResolveFacilitatorAddress();
    return facilitatorAddress.port;
}

void NetworkManager::SetFacilitatorIP(const String& text)
{
    // The parser leaves the address as it was for text that names no host.
    if (!facilitatorAddress.SetBinaryAddress(text.c_str()))
        MORIX_LOG_ERROR("Cannot use '%s' as the NAT facilitator address.", text.c_str());
}

void NetworkManager::SetFacilitatorPort(uint16_t port) { facilitatorAddress.port = port; }

void NetworkManager::ConnectToFacilitatorAsServer()
{
    if (m_Peer->IsConnected(facilitatorAddress, false, false))
        return;
    ResolveFacilitatorAddress();
    if (!ConnectPeer(facilitatorAddress, String(kMemString)))
        MORIX_LOG_ERROR("Failed to connect to NAT facilitator\n");
}

int32_t NetworkManager::ConnectToGuid(uint64_t guid, uint16_t systemIndex, int32_t listenPort, const String& password)
{
    // The plug-in is on the peer before it restarts, so it sees the facilitator's first answer.
    if (!m_UseNat)
        SetUseNat(true);
    Disconnect(200, true);
    if (StartPeer(2, listenPort, "Failed to initialize network connection before connecting.") != 0)
        return kConnectCreateSocketFailed;
    ResolveFacilitatorAddress();
    if (!ConnectPeer(facilitatorAddress, String(kMemString)))
    {
        MORIX_LOG_ERROR("Failed to connect to NAT facilitator at %s\n", AddressText(facilitatorAddress).c_str());
        return kConnectCreateSocketFailed;
    }
    NetLogInfo(nullptr, "Sent connect request to facilitator at %s\n", AddressText(facilitatorAddress).c_str());
    if (!password.empty())
        serverPassword = password;
    natTarget.g = guid;
    natTarget.systemIndex = systemIndex;
    return kConnectStarted;
}

void NetworkManager::SetFacilitatorAddress(const SystemAddress& address)
{
    // Asked before the close: a closed connection counts as disconnecting at once, so asking
    // afterwards would never move a live connection to the new facilitator.
    const bool wasConnected = m_Peer != nullptr && m_Peer->IsConnected(facilitatorAddress, false, false);
    if (m_Peer != nullptr)
        m_Peer->CloseConnection(facilitatorAddress, true, 0, LOW_PRIORITY);
    previousFacilitatorAddress = facilitatorAddress;
    facilitatorAddress = address;
    if (wasConnected && !ConnectPeer(facilitatorAddress, String(kMemString)))
        MORIX_LOG_ERROR("Internal problem connecting to new facilitator address");
}

void NetworkManager::HandleNatResult(uint8_t messageId)
{
    const Packet* packet = m_CurrentPacket;
    const SystemAddress sender = packet->systemAddress;
    if (packet->length < MinimumNatResultLength(messageId))
    {
        NetLogError(nullptr, "Invalid NAT punchthrough message %d of %u bytes from %s", static_cast<int>(messageId),
                    static_cast<unsigned>(packet->length), AddressText(sender).c_str());
        return;
    }
    BitStream stream(packet->data, packet->length, false);
    stream.IgnoreBits(8);
    if (messageId == ID_NAT_PUNCHTHROUGH_SUCCEEDED)
    {
        uint8_t initiator = 0;
        stream.Read(initiator);
        if (initiator == 0)
        {
            NetLogInfo(nullptr, "Successfully accepted NAT punchthrough connection from %s\n", AddressText(sender).c_str());
            return;
        }
        NetLogInfo(nullptr, "Successfully performed NAT punchthrough to %s\n", AddressText(sender).c_str());
        serverAddress = sender;
        if (!ConnectPeer(sender, serverPassword))
            MORIX_LOG_ERROR(
                "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return;
    }
    if (messageId == ID_NAT_PUNCHTHROUGH_FAILED)
    {
        bool initiator = false;
        stream.ReadBit(initiator);
        if (initiator)
        {
            MORIX_LOG_ERROR("Initiating NAT punchthrough attempt to target %s failed\n", NatGuidText(packet->guid).c_str());
            NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, ID_NAT_PUNCHTHROUGH_FAILED);
        }
        else
        {
            MORIX_LOG_ERROR("Receiving NAT punchthrough attempt from target %s failed\n", NatGuidText(packet->guid).c_str());
        }
        return;
    }
    RakNetGUID target;
    stream.Read(target);
    if (messageId == ID_NAT_TARGET_NOT_CONNECTED)
        MORIX_LOG_ERROR("NAT target %s not connected to NAT facilitator %s\n", NatGuidText(target).c_str(), AddressText(sender).c_str());
    else
        MORIX_LOG_ERROR("Connection to target %s lost\n", NatGuidText(target).c_str());
    NotifyAllGameObjectsWithCode(kOnFailedToConnectMessage, messageId);
}
} // namespace morix
