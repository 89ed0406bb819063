/*
 * Provides the error reporting, waiting, connecting and address handling beneath the socket
 * classes. System call results pass through CheckSocketError, which turns them into a yes-or-no
 * answer and leaves errno meaningful for the caller. ConnectTCP combines a non-blocking connect
 * with PollConnectCompletion to enforce a time-out. The address functions go through getaddrinfo
 * and getnameinfo, with lengths checked before caller memory is read or written. Functions that
 * open a handle either return it to the caller, who then owns it, or close it before they return.
 */
#include "Runtime/Networking/Sockets/SocketFunctions.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr const char* kUnformattableAddress = "xxxx:xx";

void LogPlainError(const char* message, int32_t identifier)
{
    PostLogMessage(message, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, 0, identifier);
}

// Splits the time into whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000
// us. Callers clamp negative times to 0 first, because select rejects a negative timeval.
timeval MillisecondsToTimeval(int64_t ms)
{
    timeval time{};
    time.tv_sec = static_cast<time_t>(ms / 1000);
    time.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return time;
}

// The smallest length a formatted address of the family needs; 0 for a family we cannot print.
size_t MinimumAddressLength(sa_family_t family)
{
    if (family == AF_INET)
        return sizeof(sockaddr_in);
    if (family == AF_INET6)
        return sizeof(sockaddr_in6);
    return 0;
}

// getnameinfo with numeric host and service, refusing a length that does not fit the storage
// or the family before anything past the record could be read.
int NumericNameInfo(const sockaddr* address, uint32_t addressLength, char* host, size_t hostSize, char* service, size_t serviceSize)
{
    // The length must cover the family field before sa_family may be read. After that the family
    // decides the real minimum: 16 bytes for IPv4, 28 for IPv6. Refusals use a getaddrinfo code so
    // that callers can print them through gai_strerror like any other failure.
    if (address == nullptr || addressLength < sizeof(sa_family_t) || addressLength > sizeof(sockaddr_storage))
        return EAI_FAMILY;
    const size_t minimum = MinimumAddressLength(address->sa_family);
    if (minimum == 0 || addressLength < minimum)
        return EAI_FAMILY;
    return ::getnameinfo(address, addressLength, host, static_cast<socklen_t>(hostSize), service, static_cast<socklen_t>(serviceSize),
                         NI_NUMERICHOST | NI_NUMERICSERV);
}

// An IPv6 socket switched to serve IPv4 peers too; false (socket closed) when it cannot be.
bool SwitchToDualMode(int handle)
{
    // IPV6_V6ONLY can be changed only before the socket is bound, so this has to run between
    // socket and bind.
    const int off = 0;
    if (::setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0)
        return true;
    LogPrintf("Cannot switch socket in dual mode");
    ::close(handle);
    return false;
}
} // namespace

bool CheckSocketError(int64_t result, const char* message, int32_t ignored, int32_t identifier)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    // With `ignored` set to EINPROGRESS, a connect that returns -1 and is still under way is
    // answered with false, and errno stays EINPROGRESS. Passing 0 exempts nothing in practice,
    // since a failed system call sets a nonzero errno.
    if (errno == ignored)
        return false;
    // A missing message silences the log but not the answer: the caller still learns of the error.
    if (message == nullptr)
        return true;
    LogSocketError(message, identifier);
    return true;
}

void LogSocketError(const char* message, int32_t identifier)
{
    // Taken before anything else, because formatting and logging may change errno. It is put back
    // at the end, so a caller can still branch on the error after it was logged. Text beyond 1023
    // characters is cut off by snprintf.
    const int errorNumber = errno;
    char text[1024];
    std::snprintf(text, sizeof(text), "Socket: %s, error: %s(%d)", message != nullptr ? message : "", std::strerror(errorNumber),
                  errorNumber);
    PostLogMessage(text, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, 0, identifier);
    errno = errorNumber;
}

bool SocketWouldBlock()
{
    // EINTR is grouped with the would-block codes because the answer is the same for all three:
    // the operation has not failed for good and may be tried again.
    const int error = errno;
    if (error == EAGAIN || error == EINPROGRESS)
        return true;
    return error == EINTR;
}

bool SocketInterrupted() { return errno == EINTR; }

int32_t GetSocketErrno() { return errno; }

void SetSocketErrno(int32_t value) { errno = value; }

String GetSocketErrorText(int32_t errorNumber) { return String(std::strerror(errorNumber)); }

// F_SETFL sets the whole group of changeable status flags, so others such as O_APPEND are cleared
// too. An invalid handle makes fcntl fail, and the answer is false.
bool SetDescriptorBlocking(int32_t handle, bool blocking) { return ::fcntl(handle, F_SETFL, blocking ? 0 : O_NONBLOCK) != -1; }

bool WaitForSocketReady(int32_t handle, int64_t timeoutMs, bool forWriting)
{
    // select cannot watch a handle outside its set; such a handle is never ready.
    if (handle < 0 || handle >= FD_SETSIZE)
    {
        errno = EBADF;
        return false;
    }
    // A negative time-out becomes 0, which makes select look once and return; there is no value
    // here that waits forever.
    int64_t remaining = std::max<int64_t>(timeoutMs, 0);
    for (;;)
    {
        // The timeval and the set are built anew on each pass because select overwrites both, and
        // after an interruption their contents cannot be relied on.
        timeval timeout = MillisecondsToTimeval(remaining);
        fd_set set;
        FD_ZERO(&set);
        FD_SET(handle, &set);
        const auto start = std::chrono::steady_clock::now();
        const int result = ::select(handle + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &timeout);
        // One handle is watched, so 1 means ready and 0 means the time ran out. Ready also covers
        // a pending socket error or the peer's close: the next call on the handle reports which it
        // is.
        if (result >= 0)
            return result == 1;
        if (errno != EINTR)
            return false;
        // Go on with what is left of the time, never the whole time-out again.
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // If 500 ms were asked for and a signal arrives after 120 ms, the next pass waits 380 ms.
        // Once the time is used up, 0 remains and select looks one last time. The steady clock
        // keeps changes of the system time out of the sum.
        remaining = elapsed < remaining ? remaining - elapsed : 0;
    }
}

int32_t PollConnectCompletion(int32_t handle, int64_t timeoutMs)
{
    if (handle < 0 || handle >= FD_SETSIZE)
    {
        errno = EBADF;
        return -1;
    }
    timeval timeout = MillisecondsToTimeval(std::max<int64_t>(timeoutMs, 0));
    // A time-out of 0 or less still waits 10 microseconds, giving a connect that is almost done a
    // brief chance to finish.
    if (timeoutMs <= 0)
        timeout.tv_usec = 10;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    const int ready = ::select(handle + 1, nullptr, &writable, &failed, &timeout);
    if (ready == 1)
    {
        // Writable alone does not mean connected, since a refused connect makes the socket
        // writable too. SO_ERROR holds the outcome: 0 for success, or for instance ECONNREFUSED,
        // which is moved into errno. Reading it also clears it in the socket, so it can be fetched
        // only once.
        int pending = 0;
        socklen_t length = sizeof(pending);
        if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, &pending, &length) != 0)
            return -1;
        errno = pending;
        return pending == 0 ? 0 : -1;
    }
    // select does not set errno when time runs out, so it is set here to let the caller tell a
    // connect still under way from a failed one. An interrupted wait is not resumed: it returns -1
    // with errno EINTR.
    if (ready == 0)
        errno = EINPROGRESS;
    return -1;
}

uint32_t SocketAddressIdentifier(const sockaddr_in* address)
{
    // Padding takes part in the checksum, so the record must be zeroed before it is filled;
    // otherwise the same endpoint could yield different values. ConnectTCP with a text address
    // does this through its empty initializer.
    if (address == nullptr)
        return 0;
    // The 4 address bytes and the first 4 padding bytes, then the port: one endpoint, one value.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(address);
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, bytes + offsetof(sockaddr_in, sin_addr), 8);
    crc = Crc32Update(crc, bytes + offsetof(sockaddr_in, sin_port), 2);
    return Crc32End(crc);
}

int32_t ConnectTCP(const sockaddr* address, uint32_t addressLength, int64_t timeoutMs, bool silent, bool logFailure)
{
    // The identifier reads a whole IPv4 record; a shorter one gets none.
    const int32_t identifier = address != nullptr && addressLength >= sizeof(sockaddr_in)
                                   ? static_cast<int32_t>(SocketAddressIdentifier(reinterpret_cast<const sockaddr_in*>(address)))
                                   : 0;
    const int handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    CheckSocketError(handle, silent ? nullptr : "failed to create socket", 0, identifier);
    // This has to come before connect: on a blocking socket connect itself would wait, and
    // timeoutMs would have no effect.
    if (!SetDescriptorBlocking(handle, false) && !silent)
        LogPlainError("unable to set blocking mode", identifier);
    const bool reported = !silent && logFailure;
    const char* message = reported ? "connect failed" : nullptr;
    // EINPROGRESS is the normal answer of a non-blocking connect and does not count as failure, so
    // `failed` is set only when the attempt was turned down at once.
    bool failed = CheckSocketError(::connect(handle, address, addressLength), message, EINPROGRESS, identifier);
    if (!failed && timeoutMs == -1)
    {
        RemoveMessagesWithIdentifier(identifier);
        return handle;
    }
    if (!failed)
    {
        // Nothing is ignored this time: a time-out arrives as -1 with EINPROGRESS and must now
        // count as failure. A connect that had already completed passes through here as well and
        // is found writable with no pending error.
        failed = CheckSocketError(PollConnectCompletion(handle, timeoutMs), message, 0, identifier);
        if (!failed)
        {
            RemoveMessagesWithIdentifier(identifier);
            return handle;
        }
    }
    if (reported)
        LogPlainError("connect failed", identifier);
    if (handle >= 0)
    {
        // close may overwrite errno, and the caller needs the value to tell a refused connection
        // from a time-out.
        const int error = errno;
        ::close(handle);
        errno = error;
    }
    return -1;
}

int32_t ConnectTCP(const char* ip, uint16_t port, int64_t timeoutMs, bool silent, bool logFailure)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = ip != nullptr ? ::inet_addr(ip) : htonl(INADDR_NONE);
    return ConnectTCP(reinterpret_cast<const sockaddr*>(&address), sizeof(address), timeoutMs, silent, logFailure);
}

int32_t OpenBoundDatagramSocket(const char* host, uint16_t port, int32_t* outFamily)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints{};
    // With a null host AI_PASSIVE makes getaddrinfo return the wildcard address; with a host given
    // the flag has no effect.
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int status = ::getaddrinfo(host, service, &hints, &results);
    if (status != 0)
    {
        LogPrintf("getaddrinfo: %s\n", ::gai_strerror(status));
        return -1;
    }
    // `chosen` tells whether `handle` is usable: after a failed dual-mode switch the variable
    // still holds the number of a closed socket. It also ends both loops at the first success.
    const addrinfo* chosen = nullptr;
    int handle = -1;
    // First the IPv6 results, in dual mode, so that one socket serves both families.
    for (const addrinfo* result = results; result != nullptr && chosen == nullptr; result = result->ai_next)
    {
        if (result->ai_family != AF_INET6)
            continue;
        handle = ::socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC, result->ai_protocol);
        if (handle < 0 || !SwitchToDualMode(handle))
            continue;
        chosen = result;
    }
    for (const addrinfo* result = results; result != nullptr && chosen == nullptr; result = result->ai_next)
    {
        handle = ::socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC, result->ai_protocol);
        if (handle < 0)
            continue;
        if (result->ai_family == AF_INET6 && !SwitchToDualMode(handle))
            continue;
        chosen = result;
    }
    if (chosen == nullptr)
    {
        LogPrintf("Error: cannot bind socket\n");
        ::freeaddrinfo(results);
        return -1;
    }
    // Only the chosen result is bound; if that fails, the remaining results are not tried.
    if (::bind(handle, chosen->ai_addr, chosen->ai_addrlen) != 0)
    {
        LogPrintf("Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally "
                  "permitted.\n");
        ::close(handle);
        handle = -1;
    }
    // `chosen` points into the result list, so the list is freed after this last use. The family
    // is written even if bind failed, so success must be judged by the returned handle.
    if (outFamily != nullptr)
        *outFamily = chosen->ai_family;
    ::freeaddrinfo(results);
    return handle;
}

int32_t ResolveNumericAddress(const char* host, uint16_t port, void* out, size_t outSize, int32_t family)
{
    if (host == nullptr)
        return -1;
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    if (family != kSocketFamilyIPv4 && family != kSocketFamilyIPv6)
    {
        LogPrintf("invalid address {%s} or port {%d}\n", host, static_cast<int>(port));
        return -1;
    }
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = family == kSocketFamilyIPv4 ? AF_INET : AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    int status = ::getaddrinfo(host, service, &hints, &results);
    if (status != 0 && family == kSocketFamilyIPv6)
    {
        char mapped[46];
        std::snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
        status = ::getaddrinfo(mapped, service, &hints, &results);
    }
    if (status != 0)
    {
        LogPrintf("getaddrinfo: %s\n", ::gai_strerror(status));
        return -1;
    }
    // The caller's storage must hold the whole address; a smaller one is refused, not overrun.
    const size_t length = results->ai_addrlen;
    if (out == nullptr || length > outSize)
    {
        LogPrintf("invalid address {%s} or port {%d}\n", host, static_cast<int>(port));
        ::freeaddrinfo(results);
        return -1;
    }
    // Clearing the whole storage leaves no old bytes behind a short address: an IPv4 result in a
    // 28-byte buffer is followed by 12 zero bytes.
    std::memset(out, 0, outSize);
    std::memcpy(out, results->ai_addr, length);
    ::freeaddrinfo(results);
    return static_cast<int32_t>(length);
}

String SocketAddressToString(const sockaddr* address, uint32_t addressLength)
{
    char host[1024];
    char service[20];
    const int status = NumericNameInfo(address, addressLength, host, sizeof(host), service, sizeof(service));
    if (status != 0)
    {
        LogPrintf("getnameinfo: %s\n", ::gai_strerror(status));
        return String(kUnformattableAddress);
    }
    // IPv6 hosts get no brackets: ::1 with port 8080 reads "::1:8080", so the port is what follows
    // the last colon.
    String text(host);
    text.AppendCString(":");
    text.AppendCString(service);
    return text;
}

void SocketAddressToHostAndPort(const sockaddr* address, uint32_t addressLength, char* host, size_t hostSize, int32_t* port)
{
    char service[20];
    // The host buffer is required even if only the port is wanted: without one the call takes the
    // failure path and the port becomes -1.
    const int status =
        host != nullptr && hostSize > 0 ? NumericNameInfo(address, addressLength, host, hostSize, service, sizeof(service)) : EAI_OVERFLOW;
    if (status != 0)
    {
        LogPrintf("getnameinfo: %s\n", ::gai_strerror(status));
        if (host != nullptr && hostSize > 0)
            host[0] = '\0';
        if (port != nullptr)
            *port = -1;
        return;
    }
    // NI_NUMERICSERV guarantees digits, so strtol needs no error check.
    if (port != nullptr)
        *port = static_cast<int32_t>(std::strtol(service, nullptr, 10));
}

int32_t GetSocketLocalPort(int32_t handle)
{
    // sockaddr_storage has room for either family, so getsockname does not cut the address short.
    // A socket not yet bound gives 0 here, whereas ServerSocket::GetPort gives -1.
    sockaddr_storage storage{};
    socklen_t length = sizeof(storage);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return -1;
    // The port lies at the same place in IPv4 and IPv6 addresses.
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

int32_t GetBroadcastAddresses(uint32_t* out, int32_t capacity)
{
    if (out == nullptr || capacity <= 0)
        return 0;
    // The interface ioctls need some socket to be called on; this one sends nothing and is closed
    // at the end.
    const int handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (CheckSocketError(handle, "unable to create socket", 0, 0))
        return -1;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(ifreq);
    ifreq* records = static_cast<ifreq*>(MORIX_MALLOC(kMemNetwork, bytes));
    // Kept sorted as it fills, each address once; never more than one per listed interface.
    uint32_t* found = static_cast<uint32_t*>(MORIX_MALLOC(kMemNetwork, static_cast<size_t>(capacity) * sizeof(uint32_t)));
    // Stays -1 unless both allocations and the interface listing succeed, so those failures need
    // no branch of their own.
    int32_t count = -1;
    ifconf list{};
    list.ifc_len = static_cast<int>(bytes);
    list.ifc_req = records;
    if (records != nullptr && found != nullptr && ::ioctl(handle, SIOCGIFCONF, &list) == 0)
    {
        // The kernel sets ifc_len to the bytes it filled: with 40-byte records, 80 means two
        // interfaces.
        const int listed = std::min<int>(list.ifc_len / static_cast<int>(sizeof(ifreq)), capacity);
        count = 0;
        for (int i = 0; i < listed; ++i)
        {
            if (records[i].ifr_addr.sa_family != AF_INET)
                continue;
            // The flags and the broadcast address share one union inside ifreq, so each ioctl
            // overwrites the last answer. A separate record leaves the list intact, and the flags
            // are tested before the second query reuses it.
            ifreq query{};
            std::memcpy(query.ifr_name, records[i].ifr_name, sizeof(query.ifr_name));
            if (::ioctl(handle, SIOCGIFFLAGS, &query) != 0)
            {
                // One failed query discards the whole result, and `out` stays untouched. The loop
                // is left by break rather than return so that both buffers and the handle are
                // still released below.
                count = -1;
                break;
            }
            if ((query.ifr_flags & IFF_UP) == 0 || (query.ifr_flags & IFF_BROADCAST) == 0)
                continue;
            if (::ioctl(handle, SIOCGIFBRDADDR, &query) != 0)
            {
                count = -1;
                break;
            }
            const uint32_t address = reinterpret_cast<const sockaddr_in*>(&query.ifr_broadaddr)->sin_addr.s_addr;
            uint32_t* at = std::lower_bound(found, found + count, address);
            if (at != found + count && *at == address)
                continue;
            std::memmove(at + 1, at, static_cast<size_t>(found + count - at) * sizeof(uint32_t));
            *at = address;
            ++count;
        }
        if (count > 0)
            std::memcpy(out, found, static_cast<size_t>(count) * sizeof(uint32_t));
    }
    MORIX_FREE(kMemNetwork, found);
    MORIX_FREE(kMemNetwork, records);
    ::close(handle);
    return count;
}
} // namespace morix
