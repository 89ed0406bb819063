#pragma once
// The socket layer's free functions: the one error check and its message format, the
// would-block tests, TCP connect with a time-out, readiness waits, a bound dual-stack datagram
// socket, numeric address resolution and formatting, the local port and the IPv4 broadcast
// addresses. Any thread; nothing here keeps state between calls.
//
// Two log paths stay apart: errors go through the log entry point (with an identifier where
// one is given), resolver and set-up notes are plain LogPrintf lines.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

struct sockaddr;
struct sockaddr_in;

namespace morix
{
enum SocketAddressFamily : int32_t
{
    kSocketFamilyUnspecified = 0,
    kSocketFamilyIPv4 = 2,
    kSocketFamilyIPv6 = 10,
};

// True means error. A result of 0 or more clears errno; errno equal to `ignored` is no error
// (and keeps errno); without a message an error is not logged; else "Socket: %s, error: %s(%d)".
bool CheckSocketError(int64_t result, const char* message, int32_t ignored, int32_t identifier);
// errno is EAGAIN, EINPROGRESS or EINTR.
bool SocketWouldBlock();
bool SocketInterrupted();

// The calling thread's errno and the system's text for an error number.
int32_t GetSocketErrno();
void SetSocketErrno(int32_t value);
String GetSocketErrorText(int32_t errorNumber);

// Logs "Socket: %s, error: %s(%d)" for the current errno under the identifier.
void LogSocketError(const char* message, int32_t identifier);

// A non-blocking TCP connect. timeoutMs -1 returns the handle while the connect may still be
// pending; otherwise waits up to the time-out. Failures are logged only when not silent and
// logFailure is set. Answers the handle or -1.
int32_t ConnectTCP(const sockaddr* address, uint32_t addressLength, int64_t timeoutMs, bool silent, bool logFailure);
int32_t ConnectTCP(const char* ip, uint16_t port, int64_t timeoutMs, bool silent, bool logFailure);
// 0 connected, -1 otherwise (errno EINPROGRESS on a time-out, else the pending error).
int32_t PollConnectCompletion(int32_t handle, int64_t timeoutMs);
bool SetDescriptorBlocking(int32_t handle, bool blocking);
// Readiness of one handle; a wait interrupted by a signal goes on with the remaining time.
bool WaitForSocketReady(int32_t handle, int64_t timeoutMs, bool forWriting);

// A datagram socket bound to the host (none: the wildcard) and port, IPv6 in dual mode first.
// Writes the family of the result it bound; -1 when nothing could be bound.
int32_t OpenBoundDatagramSocket(const char* host, uint16_t port, int32_t* outFamily);
// Numeric texts only (never a name lookup). Family 10 takes an IPv4 text in its "::FFFF:"
// form. Answers the address length (16 or 28) or -1.
int32_t ResolveNumericAddress(const char* host, uint16_t port, void* out, size_t outSize, int32_t family);
// "host:port", or "xxxx:xx" when the address cannot be formatted (a length that does not fit
// the storage or the family is refused).
String SocketAddressToString(const sockaddr* address, uint32_t addressLength);
// The host text into the buffer and the port; port -1 when the address cannot be formatted.
void SocketAddressToHostAndPort(const sockaddr* address, uint32_t addressLength, char* host, size_t hostSize, int32_t* port);
// The local port in host order, or -1.
int32_t GetSocketLocalPort(int32_t handle);
// The distinct IPv4 broadcast addresses of the interfaces that are up (network byte order),
// ascending by the stored word; at most `capacity` interfaces are listed. -1 when a query fails.
int32_t GetBroadcastAddresses(uint32_t* out, int32_t capacity);
// CRC-32 over the 8 bytes from the address field, then the 2 port bytes.
uint32_t SocketAddressIdentifier(const sockaddr_in* address);
} // namespace morix
