#pragma once
// The device's stable identifier and the platform layer's digests.
//
// The identifier is what scripts read as the device unique identifier and what the cloud
// services put in their reports. The system's machine ID is confidential (machine-id(5)), so
// it never leaves the process: the identifier is derived from it in the standard
// application-specific way, an HMAC-SHA-256 keyed with the machine ID's 16 bytes over the
// player's application ID, cut to 16 bytes with the UUID version-4 bits set and written as 32
// lower-case hex digits (the form systemd's sd_id128_get_machine_app_specific computes). The
// machine ID is the trimmed text of "/etc/machine-id", else of "/var/lib/dbus/machine-id";
// read as 32 hex digits, or, when it is any other text, used as the key bytes as they stand.
// A machine ID file that holds nothing but white space gives an empty identifier. Without
// either file the identifier is the digest of the network interfaces' hardware addresses.
//
// Threads: any thread. The identifier is computed once, under a lock, and kept for the
// process; the texts handed out stay valid to its end.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
// The player's application ID: a public namespace value that keeps the identifiers of this
// player apart from those other programs derive from the same machine ID. Not a secret.
constexpr uint8_t kPlayerApplicationID[16] = {0xb4, 0x25, 0xad, 0x34, 0x95, 0x0b, 0x41, 0xf9,
                                              0x8e, 0xab, 0x72, 0x2f, 0x63, 0xb2, 0x71, 0xec};

// Never null; empty when the machine ID file is blank or the interface list cannot be read.
const char* GetDeviceUniqueIdentifier();

// The identifier for a machine ID file's text (trimmed of spaces, tabs, carriage returns and
// line feeds first); empty for a text that is empty once trimmed.
String DeviceIdentifierFromMachineIDText(const String& machineIDText);
// The identifier the two machine ID files give, tried in this order; false when neither can
// be read (the output is then left as it was).
bool DeviceIdentifierFromMachineIDFiles(const char* firstPath, const char* secondPath, String& identifier);

// The fallback: the MD5 of the 16-byte hardware-address records of the interfaces the kernel
// lists with an IPv4 address (those with a flag other than loopback set), as 32 lower-case hex
// digits; kept as the identifier. Empty, logged and not kept when the list cannot be had.
const char* GetInterfaceAddressDigest();
// The same digest computed afresh, nothing kept; false (logged) when the list cannot be had.
bool ComputeInterfaceAddressDigest(String& digest);
// The first line of "/sys/class/net/eth0/address", or empty.
String GetEth0MacAddress();

// One-shot digests (OpenSSL's, opened at the first call); false (logged, the digest zeroed) when
// the library cannot be opened.
bool ComputeMD5(const void* data, size_t size, uint8_t digest[16]);
bool ComputeSHA1(const void* data, size_t size, uint8_t digest[20]);
// HMAC-SHA-256 of the data under the key.
bool ComputeHMACSHA256(const void* key, size_t keySize, const void* data, size_t size, uint8_t digest[32]);
// The SHA-1 as 40 lower-case hex digits.
String ComputeSHA1Hex(const void* data, size_t size);
} // namespace morix
