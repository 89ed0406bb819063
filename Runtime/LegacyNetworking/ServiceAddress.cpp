/*
 * Turns host names into IPv4 addresses through the peer network's look-up, filling a system
 * address only while its address word is 0, and turns addresses back into dotted text.
 */
#include "Runtime/LegacyNetworking/ServiceAddress.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/LegacyNetworking/LocalAddresses.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

namespace morix
{
void ResolveServiceAddress(peernet::SystemAddress& address, const char* hostName, const char*, const char* errorMessage)
{
    if (address.binaryAddress != 0)
        return;
    char dotted[16];
    if (peernet::LookupHostName(hostName, dotted))
    {
        // The parser keeps the port: only the address word is the service's.
        if (address.SetBinaryAddress(dotted))
            return;
    }
    // Reached when either the look-up or the parsing fails; a null message is logged as empty
    // text.
    PostLogMessage(errorMessage != nullptr ? errorMessage : "", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
}

String SystemAddressToString(const peernet::SystemAddress& address) { return IPv4AddressToString(address.binaryAddress); }

bool LookupHostNameText(const char* hostName, String& dotted)
{
    char text[16];
    const bool found = peernet::LookupHostName(hostName, text);
    dotted = found ? String(text) : String();
    return found;
}
} // namespace morix
