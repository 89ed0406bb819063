#include "Runtime/LegacyNetworking/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"

namespace morix
{
namespace
{
constexpr char kNoAddress[] = "0.0.0.0";
// A well-known public resolver: connecting a datagram socket to it only picks the route.
constexpr char kDefaultProbeAddress[] = "8.8.8.8";
std::atomic<const char*> s_ProbeAddress{kDefaultProbeAddress};
char s_ProbeText[kLocalAddressTextSize];

struct AddressRange
{
    uint32_t first;
    uint32_t last;
};

constexpr uint32_t Dotted(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return (a << 24) | (b << 16) | (c << 8) | d; }

constexpr AddressRange kPrivateRanges[] = {
    {Dotted(10, 0, 0, 1), Dotted(10, 255, 255, 254)},   {Dotted(169, 254, 0, 1), Dotted(169, 254, 255, 254)},
    {Dotted(172, 16, 0, 1), Dotted(172, 31, 255, 254)}, {Dotted(192, 168, 0, 1), Dotted(192, 168, 255, 254)},
    {Dotted(127, 0, 0, 1), Dotted(127, 0, 0, 1)},
};
} // namespace

int GetLocalIPv4Addresses(char (&addresses)[kLocalAddressSlots][kLocalAddressTextSize])
{
    std::memset(addresses, 0, sizeof(addresses));
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
    {
        std::perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (const ifaddrs* entry = list; entry != nullptr && count < kLocalAddressSlots; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (::inet_ntop(AF_INET, &address, addresses[count], kLocalAddressTextSize) == nullptr)
        {
            LogPrintf("%s: inet_ntop failed!\n", entry->ifa_name);
            continue;
        }
        // The loopback address does not count: its slot takes the next one.
        if (std::strcmp(addresses[count], "127.0.0.1") == 0)
        {
            std::memset(addresses[count], 0, kLocalAddressTextSize);
            continue;
        }
        ++count;
    }
    ::freeifaddrs(list);
    return count;
}

void SetLocalIPProbeAddress(const char* address)
{
    if (address == nullptr)
    {
        s_ProbeAddress.store(kDefaultProbeAddress);
        return;
    }
    std::snprintf(s_ProbeText, sizeof(s_ProbeText), "%s", address);
    s_ProbeAddress.store(s_ProbeText);
}

const char* GetLocalIPProbeAddress() { return s_ProbeAddress.load(); }

String GetLocalIP()
{
    const int handle = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (handle < 0)
    {
        std::perror("GetLocalIP: Error setting socket");
        return String(kNoAddress);
    }
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(80);
    probe.sin_addr.s_addr = ::inet_addr(GetLocalIPProbeAddress());
    bool failed = false;
    sockaddr_in local{};
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&probe), sizeof(probe)) != 0)
    {
        std::perror("GetLocalIP: Error during connect");
        failed = true;
    }
    else
    {
        socklen_t length = sizeof(local);
        if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        {
            std::perror("GetLocalIP: Error using getsockname");
            failed = true;
        }
    }
    ::close(handle);
    if (!failed)
        return IPv4AddressToString(local.sin_addr.s_addr);
    char addresses[kLocalAddressSlots][kLocalAddressTextSize];
    return String(GetLocalIPv4Addresses(addresses) > 0 ? addresses[0] : kNoAddress);
}

bool IsPrivateIPv4Address(uint32_t hostOrderAddress)
{
    for (const AddressRange& range : kPrivateRanges)
        if (hostOrderAddress >= range.first && hostOrderAddress <= range.last)
            return true;
    return false;
}

bool HavePublicAddress()
{
    char addresses[kLocalAddressSlots][kLocalAddressTextSize];
    const int count = GetLocalIPv4Addresses(addresses);
    bool isPublic = false;
    // Each address's verdict replaces the one before: the last listed decides.
    for (int i = 0; i < count; ++i)
    {
        in_addr address{};
        if (::inet_pton(AF_INET, addresses[i], &address) == 1)
            isPublic = !IsPrivateIPv4Address(ntohl(address.s_addr));
    }
    return isPublic;
}

uint16_t GetFreeLocalPort()
{
    int32_t family = 0;
    const int32_t handle = OpenBoundDatagramSocket("127.0.0.1", 0, &family);
    if (handle < 0)
        return 0;
    const int32_t port = GetSocketLocalPort(handle);
    ::close(handle);
    return static_cast<uint16_t>(port);
}

uint16_t InternetChecksum(const void* bytes, size_t length)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // 64 bits hold the sum of any buffer; the carries fold until none is left (one fold can
    // carry again, and a 32-bit sum overflows past 128 KiB).
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, data + i, sizeof(word));
        sum += word;
    }
    if (i < length)
        sum += data[i];
    while ((sum >> 16) != 0)
        sum = (sum >> 16) + (sum & 0xFFFF);
    return static_cast<uint16_t>(~sum);
}

String IPv4AddressToString(uint32_t networkOrderAddress)
{
    char text[INET_ADDRSTRLEN];
    in_addr address{};
    address.s_addr = networkOrderAddress;
    if (::inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr)
        return String(kNoAddress);
    return String(text);
}
} // namespace morix
