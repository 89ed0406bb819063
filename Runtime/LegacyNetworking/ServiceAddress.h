#pragma once
// The address of an outside service (master server, NAT facilitator, proxy, connection tester)
// resolved from its default host name on first use: an address already set, by a script or an
// earlier call, is kept, so the name is looked up once.
//
// Threads: main thread (the look-up blocks for the resolver).

#include "Foundation/Strings/String.h"

namespace peernet
{
struct SystemAddress;
}

namespace morix
{
// Leaves an address with a non-zero IPv4 word alone; otherwise sets it from the host's first
// IPv4 address, or logs errorMessage as an error and leaves it. The port is never touched.
// secondHostName is accepted and not used.
void ResolveServiceAddress(peernet::SystemAddress& address, const char* hostName, const char* secondHostName, const char* errorMessage);
// The host names the facilitator's and the connection tester's addresses are looked up from
// while their IPv4 word is 0: settings (the test programs point them at localhost). Null puts
// the default back.
const char* GetFacilitatorHostName();
void SetFacilitatorHostName(const char* hostName);
const char* GetConnectionTesterHostName();
void SetConnectionTesterHostName(const char* hostName);
// The dotted text of the IPv4 address a system address holds (no port).
String SystemAddressToString(const peernet::SystemAddress& address);
// The host's first IPv4 address as dotted text; false (and the text empty) when it has none.
bool LookupHostNameText(const char* hostName, String& dotted);
} // namespace morix
