/*
 * Sends and receives UDP datagrams for one IPv4 multicast group on top of the base Socket.
 * Initialize has to come first, because it stores the group address and port that Join, Leave and
 * Send use. Join binds the socket to that port before it asks for membership. The setup calls
 * return true on success, the reverse of CheckSocketError, which answers true for an error.
 */
#include "Runtime/Networking/Sockets/MulticastSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include "Runtime/Networking/Sockets/SocketFunctions.h"

namespace morix
{
// Address reuse has to be set before Join binds, so that several sockets on one host can share the
// group's port.
MulticastSocket::MulticastSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) { SetReuseAddress(true); }

bool MulticastSocket::Initialize(const char* groupAddress, uint16_t port, bool blocking)
{
    if (!SetBlocking(blocking))
        return false;
    m_GroupAddress = sockaddr_in{};
    m_GroupAddress.sin_family = AF_INET;
    m_GroupAddress.sin_port = htons(port);
    // A text that is not a dotted address becomes all ones, which no membership accepts.
    m_GroupAddress.sin_addr.s_addr = groupAddress != nullptr ? ::inet_addr(groupAddress) : htonl(INADDR_NONE);
    return true;
}

bool MulticastSocket::Join()
{
    // A second Join, for instance after Leave, skips the bind, which would fail on a socket that
    // is already bound.
    if (!m_IsBound)
    {
        sockaddr_in bound{};
        bound.sin_family = AF_INET;
        // Already in network byte order from Initialize, so it is not converted again.
        bound.sin_port = m_GroupAddress.sin_port;
        bound.sin_addr.s_addr = htonl(INADDR_ANY);
        if (CheckSocketError(::bind(m_Handle, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)), "bind failed", 0, 0))
            return false;
        m_IsBound = true;
    }
    return SetMembership(IP_ADD_MEMBERSHIP, "unable to join multicast group");
}

bool MulticastSocket::Leave() { return SetMembership(IP_DROP_MEMBERSHIP, "unable to disband multicast group"); }

bool MulticastSocket::SetMembership(int option, const char* message)
{
    ip_mreq membership{};
    membership.imr_multiaddr = m_GroupAddress.sin_addr;
    membership.imr_interface.s_addr = htonl(INADDR_ANY);
    return !CheckSocketError(SetOption(IPPROTO_IP, option, &membership, sizeof(membership)), message, 0, 0);
}

bool MulticastSocket::SetTTL(uint8_t value)
{
    return !CheckSocketError(SetOption(IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof(value)), "failed to set TTL", 0, 0);
}

bool MulticastSocket::SetLoop(bool loop)
{
    return !CheckSocketError(SetOptionByte(IPPROTO_IP, IP_MULTICAST_LOOP, loop ? 1 : 0), "failed to set loop mode", 0, 0);
}

bool MulticastSocket::SetBroadcast(bool broadcast)
{
    const int32_t value = broadcast ? 1 : 0;
    return !CheckSocketError(SetOption(SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)), "failed to set broadcast mode", 0, 0);
}

int32_t MulticastSocket::Send(const void* data, size_t length)
{
    SocketPeerInfo info;
    // The group is given as the destination with each datagram, so the socket is never connected.
    info.address = reinterpret_cast<sockaddr*>(&m_GroupAddress);
    info.addressLength = sizeof(m_GroupAddress);
    return Socket::Send(data, length, &info);
}

int32_t MulticastSocket::Receive(void* buffer, size_t size, SocketPeerInfo* info) { return Socket::Receive(buffer, size, info); }
} // namespace morix
