#include "Modules/MNET/Protocol/Relay.h"

#include "Foundation/Logging/Log.h"

namespace morix::mnet
{
namespace
{
void RefuseRelay(uint8_t& error)
{
    MORIX_LOG_ERROR("relay server connections are not available in this player");
    error = kErrBadOperation;
}
} // namespace

bool RelayConnectAsNetworkHost(HostProtocol&, const char*, uint16_t, uint64_t, uint64_t, uint16_t, uint8_t& error)
{
    RefuseRelay(error);
    return false;
}

void RelayDisconnectNetworkHost(HostProtocol&, uint8_t& error) { error = kErrOk; }

TransportEvent RelayReceiveEvent(HostProtocol&, uint8_t& error)
{
    error = kErrOk;
    return kEventNothing;
}

uint16_t RelayConnectToNetworkPeer(HostProtocol&, const char*, uint16_t, uint16_t, uint16_t, uint64_t, uint64_t, uint16_t, uint32_t, float,
                                   uint8_t& error)
{
    RefuseRelay(error);
    return 0;
}

void RelayConnectionIds(const HostProtocol&, uint16_t, uint64_t& network, uint16_t& node)
{
    network = 0;
    node = 0;
}
} // namespace morix::mnet
