#include "Modules/MNET/Config/ConnectionConfig.h"

#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix::mnet
{
namespace
{
constexpr QosProperties kQosTable[] = {
    {0x00, 3}, // kQosUnreliable
    {0x02, 6}, // kQosUnreliableFragmented
    {0x08, 4}, // kQosUnreliableSequenced
    {0x01, 5}, // kQosReliable
    {0x03, 8}, // kQosReliableFragmented
    {0x09, 6}, // kQosReliableSequenced
    {0x04, 4}, // kQosStateUpdate
    {0x05, 6}, // kQosReliableStateUpdate
    {0x11, 5}, // kQosAllCost
    {0x0A, 6}, // kQosUnreliableFragmentedSequenced
    {0x0B, 8}, // kQosReliableFragmentedSequenced
};
static_assert(sizeof(kQosTable) / sizeof(kQosTable[0]) == kQosLast + 1);

bool SetPath(char (&field)[kConfigPathCapacity], const char* path, const char* name)
{
    if (path == nullptr)
    {
        MORIX_LOG_ERROR("%s: a null path was given", name);
        return false;
    }
    const size_t length = std::strlen(path);
    if (length >= kConfigPathCapacity)
    {
        MORIX_LOG_ERROR("%s is too long: {%zu} characters, at most {%zu}", name, length, kConfigPathCapacity - 1);
        return false;
    }
    std::memcpy(field, path, length + 1);
    return true;
}
} // namespace

const QosProperties& GetQosProperties(uint8_t qos)
{
    if (qos > kQosLast)
    {
        MORIX_LOG_ERROR("Error: wrong qos type: {%d} Unreliable will use instead", static_cast<int>(qos));
        return kQosTable[kQosUnreliable];
    }
    return kQosTable[qos];
}

uint32_t AckWindowBits(uint32_t acksType)
{
    switch (acksType)
    {
        case kAcks32: return 32;
        case kAcks64: return 64;
        case kAcks96: return 96;
        case kAcks128: return 128;
        default: return 0;
    }
}

ConnectionConfig::ConnectionConfig() = default;

ConnectionConfig::ConnectionConfig(const ConnectionConfig& other) : Channels(kMemMnet) { *this = other; }

ConnectionConfig& ConnectionConfig::operator=(const ConnectionConfig& other)
{
    if (this == &other)
        return *this;
    // Scalars and paths first, then the channel list into storage of our own label.
    PacketSize = other.PacketSize;
    FragmentSize = other.FragmentSize;
    ResendTimeout = other.ResendTimeout;
    DisconnectTimeout = other.DisconnectTimeout;
    ConnectTimeout = other.ConnectTimeout;
    PingTimeout = other.PingTimeout;
    ReducedPingTimeout = other.ReducedPingTimeout;
    RelayConnectRetryTimeout = other.RelayConnectRetryTimeout;
    RelayKeepAliveTimeout = other.RelayKeepAliveTimeout;
    AllCostTimeout = other.AllCostTimeout;
    AcksType = other.AcksType;
    HasReliableChannel = other.HasReliableChannel;
    UsePlatformSpecificProtocols = other.UsePlatformSpecificProtocols;
    NetworkDropThreshold = other.NetworkDropThreshold;
    OverflowDropThreshold = other.OverflowDropThreshold;
    MaxConnectionAttempt = other.MaxConnectionAttempt;
    AckDelay = other.AckDelay;
    SendDelay = other.SendDelay;
    MinUpdateTimeout = other.MinUpdateTimeout;
    MaxCombinedReliableMessageSize = other.MaxCombinedReliableMessageSize;
    MaxCombinedReliableMessageCount = other.MaxCombinedReliableMessageCount;
    MaxSentMessageQueueSize = other.MaxSentMessageQueueSize;
    InitialBandwidth = other.InitialBandwidth;
    BandwidthPeakFactor = other.BandwidthPeakFactor;
    WebSocketReceiveBufferMaxSize = other.WebSocketReceiveBufferMaxSize;
    UdpSocketReceiveBufferMaxSize = other.UdpSocketReceiveBufferMaxSize;
    std::memcpy(SSLCertFilePath, other.SSLCertFilePath, kConfigPathCapacity);
    std::memcpy(SSLPrivateKeyFilePath, other.SSLPrivateKeyFilePath, kConfigPathCapacity);
    std::memcpy(SSLCAFilePath, other.SSLCAFilePath, kConfigPathCapacity);
    // A source whose buffer was filled by hand still ends in NUL here.
    SSLCertFilePath[kConfigPathCapacity - 1] = SSLPrivateKeyFilePath[kConfigPathCapacity - 1] = SSLCAFilePath[kConfigPathCapacity - 1] = 0;
    Channels.assign(other.Channels.begin(), other.Channels.end());

    for (uint8_t qos : Channels)
    {
        if (IsReliableQos(qos))
        {
            HasReliableChannel = 1;
            break;
        }
    }
    if (HasReliableChannel == 1 && AcksType == kAcksNone)
        AcksType = kAcks32;
    if (InitialBandwidth == 0)
        InitialBandwidth = DerivedInitialBandwidth(*this);
    return *this;
}

uint8_t ConnectionConfig::AddChannel(uint8_t qos)
{
    if (Channels.size() >= kMaxChannelCount)
    {
        MORIX_LOG_ERROR("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    Channels.push_back(qos);
    if (IsReliableQos(qos))
    {
        HasReliableChannel = 1;
        if (AcksType == kAcksNone)
            AcksType = kAcks32;
    }
    return static_cast<uint8_t>(Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(uint8_t channelId) const
{
    if (channelId >= Channels.size())
    {
        MORIX_LOG_ERROR("Channel num out of range max channel {%d} requested channel {%d}", static_cast<int>(Channels.size()) - 1,
                        static_cast<int>(channelId));
        return 0;
    }
    return Channels[channelId];
}

bool ConnectionConfig::SetPacketSize(uint16_t size)
{
    if (size < kMinPacketSize)
    {
        MORIX_LOG_ERROR("Packet size {%d} is too small, min MTU {%d}", static_cast<int>(size), static_cast<int>(kMinPacketSize));
        return false;
    }
    PacketSize = size;
    return true;
}

bool ConnectionConfig::SetSSLCertFilePath(const char* path) { return SetPath(SSLCertFilePath, path, "SSLCertFilePath"); }
bool ConnectionConfig::SetSSLPrivateKeyFilePath(const char* path) { return SetPath(SSLPrivateKeyFilePath, path, "SSLPrivateKeyFilePath"); }
bool ConnectionConfig::SetSSLCAFilePath(const char* path) { return SetPath(SSLCAFilePath, path, "SSLCAFilePath"); }

uint32_t DerivedInitialBandwidth(const ConnectionConfig& config)
{
    if (config.MinUpdateTimeout == 0)
        return config.InitialBandwidth;
    return static_cast<uint32_t>(config.PacketSize) * 1000u / config.MinUpdateTimeout;
}

bool IsConnectionConfigUsable(const ConnectionConfig& config)
{
    if (config.MinUpdateTimeout == 0)
    {
        MORIX_LOG_ERROR("MinUpdateTimeout {%u} must be greater than 0", config.MinUpdateTimeout);
        return false;
    }
    if (config.PacketSize < kMinPacketSize)
    {
        MORIX_LOG_ERROR("Packet size {%d} is too small, min MTU {%d}", static_cast<int>(config.PacketSize),
                        static_cast<int>(kMinPacketSize));
        return false;
    }
    return true;
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : MaxDefaultConnections(maxDefaultConnections)
    , DefaultConfig(defaultConfig)
{
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (SpecialConfigs.size() >= kMaxSpecialConfigCount)
    {
        MORIX_LOG_ERROR("exceeded special config limit, maximum allowed channels is 65535");
        return 0;
    }
    SpecialConfigs.push_back(ConnectionConfig(config));
    return static_cast<uint16_t>(SpecialConfigs.size());
}

const ConnectionConfig* HostTopology::GetSpecialConnectionConfig(uint16_t id) const
{
    if (id == 0 || id > SpecialConfigs.size())
        return nullptr;
    return &SpecialConfigs[id - 1u];
}

GlobalConfig::GlobalConfig(const GlobalConfig& other) { *this = other; }

GlobalConfig& GlobalConfig::operator=(const GlobalConfig& other)
{
    if (this == &other)
        return *this;
    ThreadAwakeTimeout = other.ThreadAwakeTimeout;
    ReactorModel = other.ReactorModel;
    ReactorMaximumReceivedMessages = other.ReactorMaximumReceivedMessages;
    ReactorMaximumSentMessages = other.ReactorMaximumSentMessages;
    MaxPacketSize = other.MaxPacketSize;
    MaxHosts = other.MaxHosts;
    ThreadPoolSize = other.ThreadPoolSize;
    MinTimerTimeout = other.MinTimerTimeout;
    MaxTimerTimeout = other.MaxTimerTimeout;
    MinNetSimulatorTimeout = other.MinNetSimulatorTimeout;
    MaxNetSimulatorTimeout = other.MaxNetSimulatorTimeout;
    EventAvailableHook = other.EventAvailableHook ? other.EventAvailableHook : mnet::EventAvailableHook([](int32_t) {});
    SendReadyHook = other.SendReadyHook ? other.SendReadyHook : mnet::SendReadyHook([](int32_t, int32_t, uint32_t*, uint32_t) {});
    if (MaxHosts > kMaxHostCount)
    {
        MORIX_LOG_ERROR("maximum hosts should be <= %d", static_cast<int>(kMaxHostCount));
        MaxHosts = kMaxHostCount;
    }
    return *this;
}

ReactorModel GlobalConfig::EffectiveReactorModel() const
{
    return ReactorModel > kPollReactor ? kEpollReactor : static_cast<mnet::ReactorModel>(ReactorModel);
}
} // namespace morix::mnet
