// The manager's answers about a player's address and GUID, and this peer's external address,
// as the scripting NetworkPlayer reads them.
#include "Runtime/LegacyNetworking/NetworkManager.h"

#include "Runtime/LegacyNetworking/NetworkMessages.h"

namespace morix
{
namespace
{
// Turns player numbers into address and GUID text through the player's record, and asks the peer
// layer for this peer's external address. On a server using a proxy, kProxiedServerPlayer is
// answered from proxyAddress before the player table is consulted. An unknown player gives empty
// address text or the GUID "0", and without a peer the external port is 0.
String PeerGuidText(const RakNetGUID& guid)
{
    char text[32] = {};
    guid.ToString(text);
    return String(text, kMemString);
}
} // namespace

String NetworkManager::PlayerAddressText(NetworkPlayer player) const
{
    if (player == kProxiedServerPlayer && IsServer() && useProxy)
        return String(AddressText(proxyAddress, false).c_str(), kMemString);
    const NetworkPlayerRecord* record = FindPlayer(player);
    // A record can exist while its address is still unassigned, so that case gives the same empty
    // text as an unknown player.
    if (record == nullptr || record->address == peernet::UNASSIGNED_SYSTEM_ADDRESS)
        return String(kMemString);
    return String(AddressText(record->address, false).c_str(), kMemString);
}

String NetworkManager::PlayerGUIDText(NetworkPlayer player) const
{
    if (player == kProxiedServerPlayer && IsServer() && useProxy)
        return PeerGuidText(m_Peer != nullptr ? m_Peer->GetGuidFromSystemAddress(proxyAddress) : peernet::UNASSIGNED_RAKNET_GUID);
    const NetworkPlayerRecord* record = FindPlayer(player);
    if (record == nullptr)
        return String("0", kMemString);
    return record->guidText;
}

String NetworkManager::GetExternalAddressText() const
{
    if (m_Peer == nullptr)
        return String(kMemString);
    return String(AddressText(m_Peer->GetExternalID(peernet::UNASSIGNED_SYSTEM_ADDRESS), false).c_str(), kMemString);
}

uint16_t NetworkManager::GetExternalPort() const
{
    return m_Peer != nullptr ? m_Peer->GetExternalID(peernet::UNASSIGNED_SYSTEM_ADDRESS).port : 0;
}
} // namespace morix
