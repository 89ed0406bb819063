#include "Modules/MNET/Library/BroadcastDiscovery.h"

#include "Foundation/Logging/Log.h"
#include "Modules/MNET/Library/NetLibraryManager.h"

namespace morix::mnet
{
namespace
{
// The host check shared by the host's broadcast calls; the web-socket host is refused.
bool CheckBroadcastHost(NetLibraryManager& manager, int32_t hostId, uint8_t& error)
{
    return manager.CheckHost(hostId, false, error) != nullptr;
}

void NoDiscoveryMessage(uint8_t& error)
{
    MORIX_LOG_ERROR("No diecovery message received");
    error = kErrBadOperation;
}
} // namespace

bool StartBroadcastDiscovery(NetLibraryManager& manager, int32_t hostId, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t,
                             int32_t, uint8_t& error)
{
    if (!CheckBroadcastHost(manager, hostId, error))
        return false;
    MORIX_LOG_ERROR("broadcast discovery is not available in this player");
    error = kErrBadOperation;
    return false;
}

void StopBroadcastDiscovery(NetLibraryManager&) { MORIX_LOG_ERROR("Broadcasting socket doesn't exist"); }

bool IsBroadcastDiscoveryRunning(const NetLibraryManager&) { return false; }

void SetBroadcastCredentials(NetLibraryManager& manager, int32_t hostId, int32_t, int32_t, int32_t, uint8_t& error)
{
    CheckBroadcastHost(manager, hostId, error);
}

void GetBroadcastConnectionInfo(NetLibraryManager& manager, int32_t hostId, char* address, int32_t& port, uint8_t& error)
{
    if (address != nullptr)
        address[0] = '\0';
    port = 0;
    if (CheckBroadcastHost(manager, hostId, error))
        NoDiscoveryMessage(error);
}

void GetBroadcastConnectionMessage(NetLibraryManager& manager, int32_t hostId, uint8_t*, int32_t, int32_t& receivedSize, uint8_t& error)
{
    receivedSize = 0;
    if (CheckBroadcastHost(manager, hostId, error))
        NoDiscoveryMessage(error);
}
} // namespace morix::mnet
