/*
 * Turns a stream socket into a listener and hands out accepted connections. Two forms of
 * StartListening build an IPv4 record and pass it to the sockaddr form, which alone binds, listens
 * and sets m_IsListening. Accept then works on the same handle and returns raw descriptors, which
 * the caller must wrap or close.
 */
#include "Runtime/Networking/Sockets/ServerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "Foundation/Logging/Log.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"

namespace morix
{
// SO_REUSEADDR has to be set before bind to affect it, so the constructor does it ahead of any
// StartListening.
ServerSocket::ServerSocket(int32_t family, int32_t type, int32_t protocol) : Socket(family, type, protocol) { SetReuseAddress(true); }

ServerSocket::ServerSocket() : ServerSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP) {}

bool ServerSocket::StartListening(uint16_t port, bool blocking)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool ServerSocket::StartListening(const char* ip, uint16_t port, bool blocking)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = ip != nullptr ? ::inet_addr(ip) : htonl(INADDR_NONE);
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool ServerSocket::StartListening(const sockaddr* address, uint32_t addressLength, bool blocking)
{
    // One object listens once: the flag is set after both bind and listen succeeded, and nothing
    // here clears it.
    if (m_IsListening)
    {
        MORIX_LOG_ERROR("already listening");
        return false;
    }
    if (!SetBlocking(blocking))
        return false;
    if (CheckSocketError(::bind(m_Handle, address, addressLength), "bind failed", 0, 0))
        return false;
    if (CheckSocketError(::listen(m_Handle, 5), "listen failed", 0, 0))
        return false;
    m_IsListening = true;
    return true;
}

int32_t ServerSocket::GetPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(m_Handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    // A socket never bound has port 0: that is no port.
    const int32_t port = ntohs(address.sin_port);
    return port != 0 ? port : -1;
}

int32_t ServerSocket::Accept(sockaddr* address, uint32_t* addressLength)
{
    socklen_t length = addressLength != nullptr ? *addressLength : 0;
    const int handle = ::accept(m_Handle, address, address != nullptr && addressLength != nullptr ? &length : nullptr);
    if (address != nullptr && addressLength != nullptr && handle >= 0)
        *addressLength = length;
    // CheckSocketError is called for its side effects: it clears errno after a success and logs
    // failures other than EAGAIN. Its answer is dropped, so an empty queue still returns -1 with
    // errno EAGAIN.
    CheckSocketError(handle, "accept failed", EAGAIN, 0);
    return handle < 0 ? -1 : handle;
}
} // namespace morix
