#pragma once
// The runtime form a host keeps of its topology: each configuration with its owned channel
// array, its checksum and largest timeout, and the summary the host sizes its tables from.
// Built once when a host is added; read-only afterwards, so any thread may read it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/MNET/Config/ConnectionConfig.h"

namespace morix::mnet
{
struct ConnectionConfigRuntime
{
    // The scalars and paths of the configuration, with the derived bandwidth applied and the
    // acks kind cleared when no channel is reliable. Its own channel list is left empty.
    ConnectionConfig Config;
    uint8_t ChannelCount = 0;
    dynamic_array<uint8_t> ChannelQosList{kMemMnet};
    // The checksum peers compare, kept so that its bytes in memory are big-endian.
    uint32_t ConfigCrc = 0;
    uint32_t LargestTimeout = 0;
};

struct TopologySummary
{
    uint16_t SpecialConfigCount = 0;
    ConnectionConfigRuntime DefaultConfig;
    dynamic_array<ConnectionConfigRuntime> SpecialConfigs{kMemMnet};
    // Default connections + special configurations + 1 (connection id 0 is reserved). Kept
    // wide so that a topology past the 16-bit limit shows instead of wrapping.
    uint32_t ConnectionCount = 0;
    uint32_t ChannelCount = 0;
    uint16_t LargestPacketSize = 0;
    uint32_t LargestTimeout = 0;
    uint32_t SmallestMinUpdateTimeout = 0;
};

// The checksum over the configuration's channel kinds and limits, as a plain CRC value (not
// byte-swapped). Clears the acks kind when no channel is reliable, after feeding it.
uint32_t ComputeConfigCrc(ConnectionConfig& config, const uint8_t* channels, uint8_t channelCount);

// The largest of the eight timeouts plus MinUpdateTimeout.
uint32_t ComputeLargestTimeout(const ConnectionConfig& config);

void BuildConnectionConfigRuntime(const ConnectionConfig& config, ConnectionConfigRuntime& runtime);

// The host's runtime copy of a topology. False, with a log line, when a host must not be built
// from it (a connection count past 65535, a configuration with MinUpdateTimeout 0); the summary
// is still filled as far as it goes.
bool BuildTopologyRuntime(const HostTopology& topology, TopologySummary& summary);
} // namespace morix::mnet
