#pragma once
// The engine's socket objects: a thin, synchronous wrapper over the system's sockets. Nothing
// here throws, spawns threads or takes locks; every call reports through its result, the
// calling thread's errno and the engine log. A socket object may be used by one thread at a
// time; which thread that is, the owner decides.

#include <cstddef>
#include <cstdint>

struct sockaddr;

namespace morix
{
// MSG_NOSIGNAL: a broken connection never raises SIGPIPE.
constexpr int32_t kSocketNoSignalFlag = 0x4000;

// The record that goes with one send or one receive.
struct SocketPeerInfo
{
    int32_t extraFlags = 0;      // ORed with the socket's flags for this call
    sockaddr* address = nullptr; // destination of a send, or where a receive stores the source
    uint32_t addressLength = 0;  // on a receive: in the capacity, out the actual length
};

class Socket
{
public:
    // Creates the handle; on failure the handle is -1 and the failure is logged.
    Socket(int32_t family, int32_t type, int32_t protocol);
    // Adopts the handle.
    explicit Socket(int32_t handle);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int32_t GetHandle() const { return m_Handle; }
    int32_t GetSendRecvFlags() const { return m_SendRecvFlags; }
    // Puts MSG_NOSIGNAL back as the flags of every call; answers true.
    bool RestoreSendRecvFlags();

    bool SetReuseAddress(bool reuse);
    // Replaces the status flags with 0 or O_NONBLOCK.
    bool SetBlocking(bool blocking);
    int32_t Send(const void* data, size_t length, const SocketPeerInfo* info = nullptr);
    int32_t Receive(void* buffer, size_t size, SocketPeerInfo* info = nullptr);
    bool WaitForWritable(int64_t timeoutMs);
    bool WaitForReadable(int64_t timeoutMs);
    int SetOption(int level, int option, const void* value, uint32_t length);
    // A 32-bit option value equal to the low byte of the argument.
    int SetOptionByte(int level, int option, int32_t value);

protected:
    int32_t m_Handle = -1;
    int32_t m_SendRecvFlags = 0;
};

enum class UDPSocketOwnership
{
    kUnowned,
};

// A datagram socket with an ownership flag and per-direction address records. The records
// point at caller storage only for the duration of the call that fills them.
class UDPSocket : public Socket
{
public:
    // An IPv4 datagram socket the object owns (also when creation failed).
    UDPSocket();
    // The same socket, not owned: whoever takes the handle closes it.
    explicit UDPSocket(UDPSocketOwnership);
    // Adopts the handle (owned unless -1) and makes it non-blocking.
    explicit UDPSocket(int32_t handle);
    ~UDPSocket() override;

    void CloseIfOwned();
    bool SetBroadcast();
    bool SetReceiveBufferSize(int32_t bytes);
    int32_t SendTo(const void* data, size_t length, const sockaddr* address, uint32_t addressLength);
    // addressLength: in the capacity of the storage, out the actual length.
    int32_t ReceiveFrom(void* buffer, size_t size, sockaddr* address, uint32_t* addressLength);
    // Binds to the IPv4 dotted address (none: the wildcard) and the port, non-blocking.
    bool Bind(const char* ip, uint16_t port);

    bool OwnsHandle() const { return m_OwnsHandle; }
    int32_t GetFamily() const { return m_Family; }
    void SetFamily(int32_t family) { m_Family = family; }
    const SocketPeerInfo& GetSendInfo() const { return m_SendInfo; }
    const SocketPeerInfo& GetReceiveInfo() const { return m_ReceiveInfo; }

private:
    void CloseOwnedHandle();

    bool m_OwnsHandle = false;
    SocketPeerInfo m_SendInfo;
    SocketPeerInfo m_ReceiveInfo;
    int32_t m_Family = 0;
};
} // namespace morix
