/*
 * Wraps one system socket handle: the base class creates or adopts it, sends, receives, waits and
 * sets options, and closes it on destruction. The datagram class adds an ownership flag, by which
 * its destructor decides whether the base gets a handle to close at all. Sends and receives use
 * the socket's flags plus any given for the call, and a result of 0 or more resets errno, so a
 * caller can read errno straight after them. Readiness waits and the blocking switch are left to
 * the free socket functions.
 */
#include "Runtime/Networking/Sockets/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"

namespace morix
{
namespace
{
void LogPlainError(const char* message) { PostLogMessage(message, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError); }

// System calls leave errno alone on success, so an old EAGAIN could be mistaken for the outcome of
// this call. A result of 0, such as an orderly close by a stream peer, counts as success too.
int32_t ClearErrnoOnSuccess(ssize_t result)
{
    if (result >= 0)
        errno = 0;
    return static_cast<int32_t>(result);
}
} // namespace

Socket::Socket(int32_t family, int32_t type, int32_t protocol)
{
    m_Handle = ::socket(family, type, protocol);
    if (m_Handle >= 0)
    {
        errno = 0;
        m_SendRecvFlags = kSocketNoSignalFlag;
        return;
    }
    m_Handle = -1;
    if (errno != 0)
        CheckSocketError(-1, "unable to create socket", 0, 0);
}

Socket::Socket(int32_t handle) : m_Handle(handle), m_SendRecvFlags(kSocketNoSignalFlag) {}

Socket::~Socket()
{
    if (m_Handle != -1)
        ::close(m_Handle);
}

bool Socket::RestoreSendRecvFlags()
{
    m_SendRecvFlags = kSocketNoSignalFlag;
    return true;
}

bool Socket::SetReuseAddress(bool reuse)
{
    const int value = reuse ? 1 : 0;
    const int result = ::setsockopt(m_Handle, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value));
    if (result == 0)
    {
        errno = 0;
        return true;
    }
    if (errno == 0)
        return true;
    LogSocketError("set reusable addr failed", 0);
    return false;
}

bool Socket::SetBlocking(bool blocking)
{
    if (SetDescriptorBlocking(m_Handle, blocking))
        return true;
    LogPlainError("failed to set blocking mode");
    return false;
}

int32_t Socket::Send(const void* data, size_t length, const SocketPeerInfo* info)
{
    // Without a record the data goes to the connected peer, so a datagram socket must have been
    // connected first.
    if (info == nullptr)
        return ClearErrnoOnSuccess(::send(m_Handle, data, length, m_SendRecvFlags));
    return ClearErrnoOnSuccess(::sendto(m_Handle, data, length, m_SendRecvFlags | info->extraFlags, info->address, info->addressLength));
}

int32_t Socket::Receive(void* buffer, size_t size, SocketPeerInfo* info)
{
    if (info == nullptr)
        return ClearErrnoOnSuccess(::recvfrom(m_Handle, buffer, size, m_SendRecvFlags, nullptr, nullptr));
    socklen_t length = info->addressLength;
    const ssize_t result =
        ::recvfrom(m_Handle, buffer, size, m_SendRecvFlags | info->extraFlags, info->address, info->address != nullptr ? &length : nullptr);
    // The stored length can exceed the capacity passed in: recvfrom then cut the address short,
    // and the caller can tell by comparing the two.
    if (info->address != nullptr)
        info->addressLength = length;
    return ClearErrnoOnSuccess(result);
}

bool Socket::WaitForWritable(int64_t timeoutMs) { return WaitForSocketReady(m_Handle, timeoutMs, true); }

bool Socket::WaitForReadable(int64_t timeoutMs) { return WaitForSocketReady(m_Handle, timeoutMs, false); }

int Socket::SetOption(int level, int option, const void* value, uint32_t length)
{
    return ::setsockopt(m_Handle, level, option, value, length);
}

int Socket::SetOptionByte(int level, int option, int32_t value)
{
    // Just the low 8 bits survive, yet the option is passed as a full int: 300 (0x12C) becomes 44,
    // and -1 becomes 255.
    const int32_t lowByte = value & 0xFF;
    return ::setsockopt(m_Handle, level, option, &lowByte, sizeof(lowByte));
}

UDPSocket::UDPSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_OwnsHandle(true), m_Family(kSocketFamilyIPv4) {}

UDPSocket::UDPSocket(UDPSocketOwnership) : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_OwnsHandle(false), m_Family(kSocketFamilyIPv4) {}

// Ownership is settled first so that the failure path can close the handle. With -1 the fcntl call
// fails as well, but then nothing is owned and nothing is closed. m_Family stays 0 here, unlike in
// the other constructors.
UDPSocket::UDPSocket(int32_t handle) : Socket(handle), m_OwnsHandle(handle != -1)
{
    if (::fcntl(m_Handle, F_SETFL, O_NONBLOCK) != -1)
        return;
    LogPlainError("failed to set blocking mode");
    CloseOwnedHandle();
    LogPrintf("Error: cannot set socket in non block mode\n");
    m_OwnsHandle = false;
}

UDPSocket::~UDPSocket()
{
    // The base destructor closes what it holds: an unowned handle is given up first.
    if (!m_OwnsHandle)
        m_Handle = -1;
}

void UDPSocket::CloseOwnedHandle()
{
    // m_Handle keeps its number; the cleared flag is what makes the destructor drop it. Otherwise
    // the base would close the same number again, which the system may have given to another
    // descriptor by then.
    if (m_OwnsHandle && m_Handle != -1)
        ::close(m_Handle);
    m_OwnsHandle = false;
}

void UDPSocket::CloseIfOwned()
{
    if (m_OwnsHandle)
        CloseOwnedHandle();
}

bool UDPSocket::SetBroadcast()
{
    const int value = 1;
    return ::setsockopt(m_Handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)) == 0;
}

bool UDPSocket::SetReceiveBufferSize(int32_t bytes)
{
    // Linux doubles the requested size for its own bookkeeping and caps it at a system limit, so
    // success does not mean that exactly this many bytes were granted.
    const int value = bytes;
    return ::setsockopt(m_Handle, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value)) == 0;
}

int32_t UDPSocket::SendTo(const void* data, size_t length, const sockaddr* address, uint32_t addressLength)
{
    // The cast is needed because the record type also serves receives, which write through the
    // pointer; sendto only reads it. The record keeps the pointer after the call, so it must not
    // be followed once the caller's storage is gone.
    m_SendInfo.address = const_cast<sockaddr*>(address);
    m_SendInfo.addressLength = addressLength;
    return ClearErrnoOnSuccess(::sendto(m_Handle, data, length, m_SendRecvFlags | m_SendInfo.extraFlags, address, addressLength));
}

int32_t UDPSocket::ReceiveFrom(void* buffer, size_t size, sockaddr* address, uint32_t* addressLength)
{
    m_ReceiveInfo.address = address;
    m_ReceiveInfo.addressLength = addressLength != nullptr ? *addressLength : 0;
    socklen_t length = m_ReceiveInfo.addressLength;
    // The source is reported only when there is room for both the address and its length;
    // otherwise recvfrom gets two nulls and the sender stays unknown.
    const bool wantsAddress = address != nullptr && addressLength != nullptr;
    const ssize_t result = ::recvfrom(m_Handle, buffer, size, m_SendRecvFlags | m_ReceiveInfo.extraFlags, wantsAddress ? address : nullptr,
                                      wantsAddress ? &length : nullptr);
    if (wantsAddress)
    {
        m_ReceiveInfo.addressLength = length;
        *addressLength = length;
    }
    return ClearErrnoOnSuccess(result);
}

bool UDPSocket::Bind(const char* ip, uint16_t port)
{
    if (m_Handle == -1)
    {
        LogPlainError("Socket doesn't exist");
        m_OwnsHandle = false;
        return false;
    }
    // From here on each failure closes an owned handle, so a failed Bind cannot be tried again on
    // the same object.
    in_addr_t address = htonl(INADDR_ANY);
    if (ip != nullptr)
    {
        // inet_aton takes the texts inet_addr takes, and tells 255.255.255.255 from a failure.
        in_addr parsed{};
        if (::inet_aton(ip, &parsed) == 0)
        {
            PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__, "Wrong ip address {%s}", ip);
            CloseOwnedHandle();
            return false;
        }
        address = parsed.s_addr;
    }
    if (::fcntl(m_Handle, F_SETFL, O_NONBLOCK) == -1)
    {
        LogPlainError("failed to set blocking mode");
        LogPlainError("Cannot switch socket to unblock mode");
        CloseOwnedHandle();
        return false;
    }
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(port);
    bound.sin_addr.s_addr = address;
    if (::bind(m_Handle, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0)
    {
        CloseOwnedHandle();
        return false;
    }
    // A successful bind makes the object the owner, even one built with UDPSocketOwnership: its
    // destructor now closes the handle.
    m_OwnsHandle = true;
    return true;
}
} // namespace morix
