// Addresses, GUIDs, the clock, the name look-up and the readers and writers of the layer's
// frames. Every reader is bounded by the bytes it is given.
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

namespace peernet
{
// Supports the peer layer with value conversions and frame parsing. Addresses and GUIDs convert to
// and from text, and address text that is not dotted IPv4 goes on to the counted host look-up. The
// frame readers start from a cleared result, check each length before using the bytes behind it,
// and accept a packet only when it ends exactly where its contents do. A result's fields count
// only when its reader returns true. The clock origin and the look-up counter are the state shared
// between threads.
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};
const RakNetGUID UNASSIGNED_RAKNET_GUID{};

namespace
{
std::atomic<uint64_t> g_HostLookups{0};

// A function-local static is set on the first call, under the language's own locking, so a caller
// running during another source's static initialisation still gets a valid origin.
const std::chrono::steady_clock::time_point& ClockOrigin()
{
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return origin;
}
// The origin is fixed when the library loads, so every thread reads one clock.
[[maybe_unused]] const bool g_ClockStarted = (ClockOrigin(), true);
} // namespace

uint64_t GetTimeMS()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ClockOrigin()).count());
}

void RakSleep(uint32_t milliseconds)
{
    // Zero gives up the rest of the time slice without a timed wait.
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SystemAddress::ToString(bool writePort, char* out) const
{
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr address;
    // The field is already in network byte order, so no swap is made here or in SetBinaryAddress.
    address.s_addr = binaryAddress;
    inet_ntop(AF_INET, &address, dotted, sizeof(dotted));
    if (writePort)
        std::snprintf(out, 22, "%s:%u", dotted, static_cast<unsigned>(port));
    else
        std::snprintf(out, 22, "%s", dotted);
}

bool SystemAddress::SetBinaryAddress(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    in_addr address;
    // Dotted text is settled here, without a look-up and without raising the look-up count.
    if (inet_pton(AF_INET, text, &address) == 1)
    {
        binaryAddress = address.s_addr;
        return true;
    }
    char dotted[16];
    if (!LookupHostName(text, dotted) || inet_pton(AF_INET, dotted, &address) != 1)
        return false;
    binaryAddress = address.s_addr;
    return true;
}

void RakNetGUID::ToString(char* out) const { std::snprintf(out, 21, "%" PRIu64, g); }

bool RakNetGUID::FromString(const char* text)
{
    // Refuses empty text too, since its terminator is not a digit; the loop below would otherwise
    // accept it as 0.
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return false;
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        // Tests before multiplying, because unsigned overflow would wrap unnoticed. With value
        // 1844674407370955161, digit 5 passes and gives the 64-bit maximum, while digit 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    // Stored only once the whole text has passed, which keeps the GUID untouched on failure.
    g = value;
    return true;
}

bool LookupHostName(const char* hostName, char* dottedOut)
{
    // Counted before the name is checked, so null and empty names count as well. Relaxed order is
    // enough because no other data depends on the counter.
    g_HostLookups.fetch_add(1, std::memory_order_relaxed);
    dottedOut[0] = '\0';
    if (hostName == nullptr || hostName[0] == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from repeating each address for every type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    bool ok = false;
    for (const addrinfo* entry = found; entry != nullptr && !ok; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // The text is copied into the caller's 16 bytes, so the list can be freed afterwards.
        ok = inet_ntop(AF_INET, &address->sin_addr, dottedOut, 16) != nullptr;
    }
    freeaddrinfo(found);
    return ok;
}

uint64_t GetHostLookupCount() { return g_HostLookups.load(std::memory_order_relaxed); }

SocketDescriptor::SocketDescriptor(uint16_t localPort, const char* host) : port(localPort)
{
    // Text over 31 characters is cut and still terminated; a null host leaves the field empty.
    if (host != nullptr)
        std::snprintf(hostAddress, sizeof(hostAddress), "%s", host);
}

void WriteRpcFrame(BitStream& out, const char* name, const uint8_t* parameters, uint32_t parameterBits, const uint64_t* timestamp)
{
    if (timestamp != nullptr)
    {
        out.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        out.Write(*timestamp);
    }
    const size_t nameLength = std::strlen(name);
    out.Write(static_cast<uint8_t>(ID_RPC));
    out.Write(static_cast<uint8_t>(nameLength));
    out.Write(name, nameLength);
    out.Write(parameterBits);
    if (parameterBits > 0)
    {
        // With false, a last partial byte gives its high bits: 12 bits send one whole byte and the
        // top four of the next, and the alignment then fills the low four.
        out.WriteBits(parameters, parameterBits, false);
        out.AlignWriteToByteBoundary();
    }
}

bool ParseRpcFrame(const uint8_t* data, size_t length, RpcFrame& frame)
{
    frame = RpcFrame();
    size_t at = 0;
    if (length >= 1 && data[0] == ID_TIMESTAMP)
    {
        if (length < 9)
            return false;
        // Shifts in the most significant byte first, matching the big-endian order on the wire.
        for (int i = 1; i <= 8; ++i)
            frame.timestamp = (frame.timestamp << 8) | data[i];
        frame.hasTimestamp = true;
        at = 9;
    }
    if (length < at + 2 || data[at] != ID_RPC)
        return false;
    const size_t nameLength = data[at + 1];
    at += 2;
    // The extra 4 covers the bit count read below. The subtraction cannot wrap, as the check above
    // proved that length reaches at.
    if (nameLength == 0 || length - at < nameLength + 4)
        return false;
    std::memcpy(frame.name, data + at, nameLength);
    frame.name[nameLength] = '\0';
    // Refuses a zero byte inside the name: four bytes "ab", 0, "c" would otherwise be taken as the
    // call "ab".
    if (std::strlen(frame.name) != nameLength)
        return false;
    at += nameLength;
    const uint32_t bits = (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) | data[at + 3];
    at += 4;
    // The bytes left must match the rounded-up bit count exactly: 12 bits need 2 bytes, and 0 bits
    // need none.
    if (bits > kMaxRpcParameterBits || length - at != (static_cast<size_t>(bits) + 7) / 8)
        return false;
    frame.parameterBits = bits;
    // Points into the caller's buffer, which must outlive the frame's use.
    frame.parameters = data + at;
    return true;
}

bool ParseControlFrame(const uint8_t* data, size_t length, ControlFrame& frame)
{
    frame = ControlFrame();
    if (length < 2 || data[1] != kLayerVersion)
        return false;
    BitStream stream(data, length);
    // Skips the id and version bytes, which are read straight from data.
    stream.IgnoreBits(16);
    frame.id = data[0];
    bool ok = false;
    switch (frame.id)
    {
        case ID_LAYER_HELLO:
            // Reads run in wire order and stop at the first failure. The password length is
            // checked before the password is read, since the frame's buffer holds only
            // kMaxPasswordLength bytes.
            ok = stream.Read(frame.guid) && stream.Read(frame.clock) && stream.Read(frame.address) && stream.Read(frame.passwordLength) &&
                 frame.passwordLength <= kMaxPasswordLength && stream.Read(reinterpret_cast<char*>(frame.password), frame.passwordLength) &&
                 stream.Read(reinterpret_cast<char*>(frame.publicKey), kPublicKeyBytes);
            break;
        case ID_LAYER_ACCEPT:
        {
            uint8_t sealed = 0;
            // The key is read only when the sealed byte is 1. A plain accept that still carries
            // key bytes fails the final unread-bits test.
            ok = stream.Read(frame.guid) && stream.Read(frame.address) && stream.Read(frame.echoedClock) && stream.Read(frame.clock) &&
                 stream.Read(sealed) && sealed <= 1 &&
                 (sealed == 0 || stream.Read(reinterpret_cast<char*>(frame.publicKey), kPublicKeyBytes));
            frame.sealed = sealed == 1;
            break;
        }
        case ID_LAYER_REFUSE:
            ok = stream.Read(frame.reason) && (frame.reason == ID_ALREADY_CONNECTED || frame.reason == ID_NO_FREE_INCOMING_CONNECTIONS ||
                                               frame.reason == ID_CONNECTION_BANNED || frame.reason == ID_INVALID_PASSWORD);
            break;
        case ID_LAYER_CLOCK_REQUEST: ok = stream.Read(frame.clock); break;
        case ID_LAYER_CLOCK_REPLY: ok = stream.Read(frame.echoedClock) && stream.Read(frame.clock); break;
        default: return false;
    }
    // Exactly one frame: trailing bytes are as hostile as missing ones.
    return ok && stream.GetNumberOfUnreadBits() == 0;
}
} // namespace peernet
