#pragma once
// The transport's configuration records: one connection configuration (scalar limits, three
// certificate paths and a list of channel kinds), the topology a host is built from (a default
// configuration for most connections and special ones used by one connection each), the
// library-wide configuration and the simulator's delays. The records are plain values; a host
// takes its own runtime copy (ConfigRuntime.h) and never sees later changes.
//
// Setters log and refuse bad values, never throw. Main thread (or whichever thread owns the
// record); a record is not shared between threads while it changes.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Foundation/Containers/DynamicArray.h"

namespace morix::mnet
{
enum ChannelQos : uint8_t
{
    kQosUnreliable = 0,
    kQosUnreliableFragmented = 1,
    kQosUnreliableSequenced = 2,
    kQosReliable = 3,
    kQosReliableFragmented = 4,
    kQosReliableSequenced = 5,
    kQosStateUpdate = 6,
    kQosReliableStateUpdate = 7,
    kQosAllCost = 8,
    kQosUnreliableFragmentedSequenced = 9,
    kQosReliableFragmentedSequenced = 10,
    kQosLast = kQosReliableFragmentedSequenced
};

enum QosBits : uint8_t
{
    kQosBitReliable = 0x01,
    kQosBitFragmented = 0x02,
    kQosBitStateUpdate = 0x04,
    kQosBitSequenced = 0x08,
    kQosBitAllCost = 0x10
};

struct QosProperties
{
    uint8_t bits;
    // The largest per-message header the kind adds to a packet, in bytes.
    uint8_t headerAllowance;
};

// The row of a channel kind; a value above kQosLast logs and yields the unreliable row.
const QosProperties& GetQosProperties(uint8_t qos);
inline bool IsReliableQos(uint8_t qos) { return (GetQosProperties(qos).bits & kQosBitReliable) != 0; }

enum AcksType : uint32_t
{
    kAcksNone = 0,
    kAcks32 = 1,
    kAcks64 = 2,
    kAcks96 = 3,
    kAcks128 = 4
};

// Bits acknowledged per packet for an acknowledgement kind; any other value gives 0.
uint32_t AckWindowBits(uint32_t acksType);

inline constexpr uint16_t kMinPacketSize = 38;
inline constexpr size_t kMaxChannelCount = 254;
inline constexpr size_t kConfigPathCapacity = 1024;

struct ConnectionConfig
{
    uint16_t PacketSize = 1500;
    uint16_t FragmentSize = 500;
    uint32_t ResendTimeout = 1200;
    uint32_t DisconnectTimeout = 2000;
    uint32_t ConnectTimeout = 2000;
    uint32_t PingTimeout = 500;
    uint32_t ReducedPingTimeout = 100;
    uint32_t RelayConnectRetryTimeout = 5000;
    uint32_t RelayKeepAliveTimeout = 5000;
    uint32_t AllCostTimeout = 20;
    uint32_t AcksType = kAcksNone;
    uint8_t HasReliableChannel = 0;
    bool UsePlatformSpecificProtocols = false;
    uint8_t NetworkDropThreshold = 5;
    uint8_t OverflowDropThreshold = 5;
    uint8_t MaxConnectionAttempt = 10;
    uint32_t AckDelay = 33;
    uint32_t SendDelay = 10;
    uint32_t MinUpdateTimeout = 10;
    uint16_t MaxCombinedReliableMessageSize = 100;
    uint16_t MaxCombinedReliableMessageCount = 10;
    uint16_t MaxSentMessageQueueSize = 1024;
    uint32_t InitialBandwidth = 150000;
    float BandwidthPeakFactor = 2.0f;
    uint16_t WebSocketReceiveBufferMaxSize = 0;
    uint32_t UdpSocketReceiveBufferMaxSize = 0;
    char SSLCertFilePath[kConfigPathCapacity] = {};
    char SSLPrivateKeyFilePath[kConfigPathCapacity] = {};
    char SSLCAFilePath[kConfigPathCapacity] = {};
    dynamic_array<uint8_t> Channels{kMemMnet};

    ConnectionConfig();
    // The deep copy: scalars, paths, channels, then the derived reliable flag, acks kind and
    // bandwidth.
    ConnectionConfig(const ConnectionConfig& other);
    ConnectionConfig& operator=(const ConnectionConfig& other);

    // The new channel's id, or 0 (nothing added) when the list is full.
    uint8_t AddChannel(uint8_t qos);
    // The channel's kind, or 0 with a log line for an id not below the count.
    uint8_t GetChannel(uint8_t channelId) const;
    uint8_t ChannelSize() const { return static_cast<uint8_t>(Channels.size()); }
    bool SetPacketSize(uint16_t size);
    // Paths of at most 1023 characters; a longer or null one is refused and the field kept.
    bool SetSSLCertFilePath(const char* path);
    bool SetSSLPrivateKeyFilePath(const char* path);
    bool SetSSLCAFilePath(const char* path);
};

// PacketSize x 1000 / MinUpdateTimeout, or the stored value when the divisor is 0 (such a
// configuration is refused where a host is built from it).
uint32_t DerivedInitialBandwidth(const ConnectionConfig& config);
// Whether a host may be built from the configuration; logs the reason when not.
bool IsConnectionConfigUsable(const ConnectionConfig& config);

inline constexpr size_t kMaxSpecialConfigCount = 65535;
inline constexpr uint32_t kMaxConnectionCount = 65535;

struct HostTopology
{
    uint16_t MaxDefaultConnections = 0;
    uint16_t ReceivedPoolSize = 1024;
    uint16_t SentMessagePoolSize = 1024;
    float MessagePoolSizeGrowthFactor = 0.75f;
    ConnectionConfig DefaultConfig;
    dynamic_array<ConnectionConfig> SpecialConfigs{kMemMnet};

    HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);
    HostTopology(const HostTopology& other) = default;
    HostTopology& operator=(const HostTopology& other) = default;

    // The new special configuration's id (the new count), or 0 when the list is full.
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);
    // Special configuration id k (1, 2, ...); null for another id.
    const ConnectionConfig* GetSpecialConnectionConfig(uint16_t id) const;
    size_t SpecialConfigCount() const { return SpecialConfigs.size(); }
};

enum ReactorModel : uint8_t
{
    kEpollReactor = 0,
    kFixRateReactor = 1,
    kPollReactor = 2
};

inline constexpr uint16_t kMaxHostCount = 255;

using EventAvailableHook = std::function<void(int32_t hostId)>;
using SendReadyHook = std::function<void(int32_t hostId, int32_t connectionId, uint32_t* notifyWord, uint32_t oldValue)>;

struct GlobalConfig
{
    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = kEpollReactor;
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;
    uint16_t MaxHosts = 16;
    uint8_t ThreadPoolSize = 1;
    uint32_t MinTimerTimeout = 1;
    uint32_t MaxTimerTimeout = 12000;
    uint32_t MinNetSimulatorTimeout = 1;
    uint32_t MaxNetSimulatorTimeout = 12000;
    mnet::EventAvailableHook EventAvailableHook = [](int32_t) {};
    mnet::SendReadyHook SendReadyHook = [](int32_t, int32_t, uint32_t*, uint32_t) {};

    GlobalConfig() = default;
    // Null hooks become empty functions; MaxHosts above 255 is logged and clamped.
    GlobalConfig(const GlobalConfig& other);
    GlobalConfig& operator=(const GlobalConfig& other);

    // Values above kPollReactor act as the default model.
    mnet::ReactorModel EffectiveReactorModel() const;
};

struct ConnectionSimulatorConfig
{
    int32_t outgoingMinDelayMs = 0;
    int32_t outgoingMeanDelayMs = 0;
    int32_t incomingMinDelayMs = 0;
    int32_t incomingMeanDelayMs = 0;
    float packetLossPercent = 0.0f;
    // The working copy's last scheduled outgoing and incoming times.
    int32_t lastOutgoingTime = 0;
    int32_t lastIncomingTime = 0;

    ConnectionSimulatorConfig() = default;
    ConnectionSimulatorConfig(int32_t outMin, int32_t outMean, int32_t inMin, int32_t inMean, float loss)
        : outgoingMinDelayMs(outMin)
        , outgoingMeanDelayMs(outMean)
        , incomingMinDelayMs(inMin)
        , incomingMeanDelayMs(inMean)
        , packetLossPercent(loss)
    {
    }
};
} // namespace morix::mnet
