#pragma once
// This machine's IPv4 addresses as legacy networking asks for them: the listed interface
// addresses, the preferred local address, whether the machine looks public, a free local port
// and the RFC 1071 checksum. Any thread; each call blocks for its system calls only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
constexpr int kLocalAddressSlots = 10;
constexpr int kLocalAddressTextSize = 16;

// Up to 10 addresses of interfaces that are up, in the system's order, 127.0.0.1 left out;
// the buffer is zeroed first. Answers the count.
int GetLocalIPv4Addresses(char (&addresses)[kLocalAddressSlots][kLocalAddressTextSize]);
// The address the system would send from toward the public address of the setting below, else
// the first listed address, else "0.0.0.0".
String GetLocalIP();
// The public address GetLocalIP connects its datagram socket to (nothing is sent), dotted text.
void SetLocalIPProbeAddress(const char* address);
const char* GetLocalIPProbeAddress();
// The verdict of the last listed address; false with none.
bool HavePublicAddress();
// The private ranges, 127.0.0.1 included, of an address in host byte order.
bool IsPrivateIPv4Address(uint32_t hostOrderAddress);
// A port the system chose for a datagram socket on 127.0.0.1, which is closed again.
uint16_t GetFreeLocalPort();
// The RFC 1071 checksum: the ones'-complement sum of 16-bit words in memory order (an odd last
// byte added as it is), every carry folded back in, complemented.
uint16_t InternetChecksum(const void* bytes, size_t length);
// The dotted text of an IPv4 address in network byte order.
String IPv4AddressToString(uint32_t networkOrderAddress);
} // namespace morix
