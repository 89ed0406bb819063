#pragma once
// A listening stream socket that accepts connections. One thread at a time.

#include <cstdint>

#include "Runtime/Networking/Sockets/Socket.h"

struct sockaddr;

namespace morix
{
class ServerSocket : public Socket
{
public:
    // IPv4 TCP unless told otherwise; address reuse is set at once.
    ServerSocket(int32_t family, int32_t type, int32_t protocol);
    ServerSocket();

    // The wildcard address, a dotted IPv4 text, or the caller's address, with the port.
    bool StartListening(uint16_t port, bool blocking);
    bool StartListening(const char* ip, uint16_t port, bool blocking);
    bool StartListening(const sockaddr* address, uint32_t addressLength, bool blocking);
    // The local port in host order, or -1 when unbound.
    int32_t GetPort() const;
    // The new handle or -1 (EAGAIN on a non-blocking socket is no error and logs nothing).
    int32_t Accept(sockaddr* address = nullptr, uint32_t* addressLength = nullptr);

    bool IsListening() const { return m_IsListening; }

private:
    bool m_IsListening = false;
};
} // namespace morix
