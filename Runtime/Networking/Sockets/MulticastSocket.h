#pragma once
// An IPv4 datagram socket for one multicast group: Initialize names the group and the port,
// Join binds once to the group's port and adds the membership. One thread at a time.

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

#include "Runtime/Networking/Sockets/Socket.h"

namespace morix
{
class MulticastSocket : public Socket
{
public:
    MulticastSocket();

    bool Initialize(const char* groupAddress, uint16_t port, bool blocking);
    bool Join();
    bool Leave();
    bool SetTTL(uint8_t value);
    bool SetLoop(bool loop);
    bool SetBroadcast(bool broadcast);
    int32_t Send(const void* data, size_t length);
    int32_t Receive(void* buffer, size_t size, SocketPeerInfo* info = nullptr);

    bool IsBound() const { return m_IsBound; }
    const sockaddr_in& GetGroupAddress() const { return m_GroupAddress; }

private:
    bool SetMembership(int option, const char* message);

    bool m_IsBound = false;
    sockaddr_in m_GroupAddress{};
};
} // namespace morix
