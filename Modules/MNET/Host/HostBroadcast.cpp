// A host's side of broadcast discovery: the credentials its protocol compares received
// discovery packets with, and the readers of the broadcast event Receive is handing out (its
// record stays current until the next Receive).
#include "Modules/MNET/Host/HostBroadcast.h"

#include <sys/socket.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"

namespace morix::mnet
{
void NetHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
{
    m_Protocol.SetBroadcastCredentials(key, version, subversion);
}

bool NetHost::GetBroadcastConnectionInfo(char* address, int32_t addressCapacity, int32_t& port, uint8_t& error)
{
    error = kErrOk;
    port = 0;
    if (m_Current == nullptr || m_Current->connectionId != 0 || m_Current->packet == nullptr)
    {
        MORIX_LOG_ERROR("No diecovery message received");
        error = kErrBadOperation;
        return false;
    }
    if (address == nullptr || addressCapacity <= 0)
    {
        MORIX_LOG_ERROR("The address buffer is missing");
        error = kErrBufferTooSmall;
        return false;
    }
    char text[kBroadcastAddressTextCapacity] = {};
    const NetPacket& packet = *m_Current->packet;
    SocketAddressToHostAndPort(reinterpret_cast<const sockaddr*>(packet.address), packet.addressLength, text, sizeof(text), &port);
    const size_t length = std::strlen(text);
    if (length + 1 > size_t(addressCapacity))
    {
        MORIX_LOG_ERROR("The address buffer is too small");
        error = kErrBufferTooSmall;
        return false;
    }
    std::memcpy(address, text, length + 1);
    return true;
}

bool NetHost::GetBroadcastConnectionMessage(uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
{
    error = kErrOk;
    receivedSize = 0;
    if (m_Current == nullptr || m_Current->connectionId != 0 || m_Current->packet == nullptr)
    {
        MORIX_LOG_ERROR("No diecovery message received");
        error = kErrBadOperation;
        return false;
    }
    receivedSize = m_Current->length;
    if (bufferSize < int32_t(m_Current->length) || (buffer == nullptr && m_Current->length != 0))
    {
        error = kErrMessageTooLong;
        return false;
    }
    if (m_Current->length != 0)
        std::memcpy(buffer, m_Current->data, m_Current->length);
    return true;
}

bool SetBroadcastCredentials(NetLibraryManager& manager, int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t& error)
{
    NetHost* host = manager.CheckHost(hostId, false, error);
    if (host == nullptr)
        return false;
    host->SetBroadcastCredentials(uint32_t(key), uint32_t(version), uint32_t(subversion));
    return true;
}

bool GetBroadcastConnectionInfo(NetLibraryManager& manager, int32_t hostId, char* address, int32_t addressCapacity, int32_t& port,
                                uint8_t& error)
{
    port = 0;
    NetHost* host = manager.CheckHost(hostId, false, error);
    return host != nullptr && host->GetBroadcastConnectionInfo(address, addressCapacity, port, error);
}

bool GetBroadcastConnectionMessage(NetLibraryManager& manager, int32_t hostId, uint8_t* buffer, int32_t bufferSize, int32_t& receivedSize,
                                   uint8_t& error)
{
    receivedSize = 0;
    NetHost* host = manager.CheckHost(hostId, false, error);
    return host != nullptr && host->GetBroadcastConnectionMessage(buffer, bufferSize, receivedSize, error);
}
} // namespace morix::mnet
