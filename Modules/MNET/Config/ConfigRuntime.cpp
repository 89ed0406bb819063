#include "Modules/MNET/Config/ConfigRuntime.h"

#include <algorithm>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"

namespace morix::mnet
{
namespace
{
uint32_t FeedByte(uint32_t crc, uint8_t value) { return Crc32Update(crc, &value, 1); }

uint32_t FeedBigEndian16(uint32_t crc, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Crc32Update(crc, bytes, sizeof(bytes));
}

uint32_t FeedBigEndian32(uint32_t crc, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value)};
    return Crc32Update(crc, bytes, sizeof(bytes));
}

// The value whose bytes in memory are the big-endian form of the checksum.
uint32_t ToNetworkOrder(uint32_t value) { return __builtin_bswap32(value); }
} // namespace

uint32_t ComputeConfigCrc(ConnectionConfig& config, const uint8_t* channels, uint8_t channelCount)
{
    uint32_t crc = Crc32Begin();
    if (channels != nullptr && channelCount != 0)
        crc = Crc32Update(crc, channels, channelCount);
    crc = FeedBigEndian16(crc, config.PacketSize);
    crc = FeedBigEndian16(crc, config.FragmentSize);
    const uint32_t timeouts[] = {config.ResendTimeout,         config.DisconnectTimeout,  config.ConnectTimeout,
                                 config.PingTimeout,           config.ReducedPingTimeout, config.RelayConnectRetryTimeout,
                                 config.RelayKeepAliveTimeout, config.AllCostTimeout};
    for (uint32_t timeout : timeouts)
        crc = FeedBigEndian32(crc, timeout);
    crc = FeedByte(crc, config.HasReliableChannel == 1 ? static_cast<uint8_t>(config.AcksType) : 0);
    crc = FeedByte(crc, config.AcksType == kAcks64 ? 1 : 0);
    // Without a reliable channel no acknowledgement window is ever used.
    if (config.HasReliableChannel == 0)
        config.AcksType = kAcksNone;
    crc = FeedByte(crc, config.UsePlatformSpecificProtocols ? 1 : 0);
    return Crc32End(crc);
}

uint32_t ComputeLargestTimeout(const ConnectionConfig& config)
{
    const uint32_t largest =
        std::max({config.ConnectTimeout, config.ResendTimeout, config.PingTimeout, config.ReducedPingTimeout,
                  config.RelayConnectRetryTimeout, config.RelayKeepAliveTimeout, config.AllCostTimeout, config.DisconnectTimeout});
    return largest + config.MinUpdateTimeout;
}

void BuildConnectionConfigRuntime(const ConnectionConfig& config, ConnectionConfigRuntime& runtime)
{
    // The scalars through the copy (which derives the flags and bandwidth), without a second
    // channel list: the runtime form owns its channels as a counted array.
    ConnectionConfig scalars(config);
    scalars.Channels.clear();
    runtime.Config = scalars;
    runtime.Config.HasReliableChannel = 0;
    for (uint8_t qos : config.Channels)
        if (IsReliableQos(qos))
            runtime.Config.HasReliableChannel = 1;
    if (config.HasReliableChannel == 1)
        runtime.Config.HasReliableChannel = 1;
    if (runtime.Config.HasReliableChannel == 1 && runtime.Config.AcksType == kAcksNone)
        runtime.Config.AcksType = kAcks32;
    const size_t count = std::min(config.Channels.size(), kMaxChannelCount);
    runtime.ChannelCount = static_cast<uint8_t>(count);
    runtime.ChannelQosList.assign(config.Channels.begin(), config.Channels.begin() + count);
    runtime.ConfigCrc = ToNetworkOrder(ComputeConfigCrc(runtime.Config, runtime.ChannelQosList.data(), runtime.ChannelCount));
    runtime.LargestTimeout = ComputeLargestTimeout(runtime.Config);
}

bool BuildTopologyRuntime(const HostTopology& topology, TopologySummary& summary)
{
    bool usable = IsConnectionConfigUsable(topology.DefaultConfig);
    BuildConnectionConfigRuntime(topology.DefaultConfig, summary.DefaultConfig);
    const size_t specialCount = topology.SpecialConfigs.size();
    summary.SpecialConfigCount = static_cast<uint16_t>(std::min(specialCount, kMaxSpecialConfigCount));
    summary.SpecialConfigs.clear();
    summary.SpecialConfigs.resize(summary.SpecialConfigCount);

    summary.ConnectionCount = uint32_t(topology.MaxDefaultConnections) + summary.SpecialConfigCount + 1u;
    summary.ChannelCount = (uint32_t(topology.MaxDefaultConnections) + 1u) * summary.DefaultConfig.ChannelCount;
    summary.LargestPacketSize = summary.DefaultConfig.Config.PacketSize;
    summary.LargestTimeout = summary.DefaultConfig.LargestTimeout;
    summary.SmallestMinUpdateTimeout = summary.DefaultConfig.Config.MinUpdateTimeout;
    for (size_t i = 0; i < summary.SpecialConfigCount; ++i)
    {
        const ConnectionConfig& special = topology.SpecialConfigs[i];
        usable = IsConnectionConfigUsable(special) && usable;
        ConnectionConfigRuntime& runtime = summary.SpecialConfigs[i];
        BuildConnectionConfigRuntime(special, runtime);
        summary.ChannelCount += runtime.ChannelCount;
        summary.LargestPacketSize = std::max(summary.LargestPacketSize, runtime.Config.PacketSize);
        summary.LargestTimeout = std::max(summary.LargestTimeout, runtime.LargestTimeout);
        summary.SmallestMinUpdateTimeout = std::min(summary.SmallestMinUpdateTimeout, runtime.Config.MinUpdateTimeout);
    }
    if (summary.ConnectionCount > kMaxConnectionCount)
    {
        MORIX_LOG_ERROR("topology needs {%u} connections, at most {%u} are allowed", summary.ConnectionCount, kMaxConnectionCount);
        usable = false;
    }
    return usable;
}
} // namespace morix::mnet
