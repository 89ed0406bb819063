/*
 * Pins down the configuration types themselves: their defaults, the limits their setters enforce
 * and the values that copying derives. Copying is more than a transfer here: a connection
 * configuration gains its reliable flag, acks kind and bandwidth, and a global one gets its host
 * count clamped and empty hooks replaced. Several refusals return 0 or keep the old value, so the
 * tests also look at the state left behind and at the captured log. Most checks run over small
 * tables whose rows sit on either side of a limit.
 */
#include "Modules/MNET/Config/ConnectionConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::ConsoleCapture;
using morix::test::LogCapture;

TEST(ConnectionConfig, FreshConfigurationHoldsTheDefaults)
{
    const ConnectionConfig c;
    // Widening every field to uint64_t lets one loop compare them all. The two arrays are matched
    // by position only, so a field added here needs its value at the same place in expected; the
    // size check catches a missing entry but not a swapped pair.
    const uint64_t values[] = {c.PacketSize,
                               c.FragmentSize,
                               c.ResendTimeout,
                               c.DisconnectTimeout,
                               c.ConnectTimeout,
                               c.PingTimeout,
                               c.ReducedPingTimeout,
                               c.RelayConnectRetryTimeout,
                               c.RelayKeepAliveTimeout,
                               c.AllCostTimeout,
                               c.AcksType,
                               c.NetworkDropThreshold,
                               c.OverflowDropThreshold,
                               c.MaxConnectionAttempt,
                               c.AckDelay,
                               c.SendDelay,
                               c.MinUpdateTimeout,
                               c.MaxCombinedReliableMessageSize,
                               c.MaxCombinedReliableMessageCount,
                               c.MaxSentMessageQueueSize,
                               c.InitialBandwidth,
                               c.WebSocketReceiveBufferMaxSize,
                               c.UdpSocketReceiveBufferMaxSize,
                               c.HasReliableChannel,
                               c.UsePlatformSpecificProtocols};
    const uint64_t expected[] = {1500, 500, 1200, 2000, 2000, 500, 100,  5000,   5000, 20, 0, 5, 5,
                                 10,   33,  10,   10,   100,  10,  1024, 150000, 0,    0,  0, 0};
    ASSERT_EQ(sizeof(values), sizeof(expected));
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        EXPECT_EQ(values[i], expected[i]) << "field " << i;
    // Kept out of the array because conversion to an integer would hide a fraction: 2.5 would pass
    // as 2.
    EXPECT_EQ(c.BandwidthPeakFactor, 2.0f);
    EXPECT_EQ(c.ChannelSize(), 0);
    EXPECT_STREQ(c.SSLCertFilePath, "");
    EXPECT_STREQ(c.SSLPrivateKeyFilePath, "");
    EXPECT_STREQ(c.SSLCAFilePath, "");
    // The default bandwidth is the derived one for the other defaults.
    EXPECT_EQ(DerivedInitialBandwidth(c), 150000u);
}

TEST(ConnectionConfig, QosTableBitsAndHeaderAllowances)
{
    struct Row
    {
        uint8_t qos, bits, header;
    };
    // In these rows the allowance follows from the bits: 3 as a base, 2 more for 0x01, 3 more for
    // 0x02, and 1 more for 0x04. Bit 0x08 adds 1 only without 0x02, so 0x09 gives 3 + 2 + 1 = 6
    // while 0x0B gives 3 + 2 + 3 = 8.
    const Row rows[] = {{0, 0x00, 3}, {1, 0x02, 6}, {2, 0x08, 4}, {3, 0x01, 5}, {4, 0x03, 8}, {5, 0x09, 6},
                        {6, 0x04, 4}, {7, 0x05, 6}, {8, 0x11, 5}, {9, 0x0A, 6}, {10, 0x0B, 8}};
    for (const Row& row : rows)
    {
        LogCapture log;
        EXPECT_EQ(GetQosProperties(row.qos).bits, row.bits) << int(row.qos);
        EXPECT_EQ(GetQosProperties(row.qos).headerAllowance, row.header) << int(row.qos);
        EXPECT_TRUE(log.Messages().empty());
    }
    // Kinds past 10 fall back to the properties of kind 0 and log an error; 11 is the first such
    // value and 255 the last a uint8_t can hold.
    for (int qos : {11, 200, 255})
    {
        LogCapture log;
        EXPECT_EQ(GetQosProperties(static_cast<uint8_t>(qos)).bits, 0x00);
        EXPECT_EQ(GetQosProperties(static_cast<uint8_t>(qos)).headerAllowance, 3);
        EXPECT_TRUE(log.Contains("Error: wrong qos type: {" + std::to_string(qos) + "} Unreliable will use instead"));
    }
}

// Kinds 1 to 4 give 32 bits each, so 3 gives 96. Anything above must give 0 rather than go on
// multiplying: 5 is not 160.
TEST(ConnectionConfig, AckWindowBitsPerKind)
{
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 100, 0xFFFFFFFFu};
    const uint32_t bits[] = {0, 32, 64, 96, 128, 0, 0, 0};
    for (size_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i)
        EXPECT_EQ(AckWindowBits(kinds[i]), bits[i]) << kinds[i];
}

// A channel that needs acknowledgement turns kind 0 into 1, but a kind already chosen stays, as in
// the row that starts and ends at 3. Unreliable channels leave 0 alone.
TEST(ConnectionConfig, AddChannelRaisesAcksOnlyFromNone)
{
    struct Row
    {
        uint32_t acksBefore;
        uint8_t qos;
        uint32_t acksAfter;
    };
    const Row rows[] = {{0, kQosReliable, 1},
                        {3, kQosReliable, 3},
                        {0, kQosUnreliable, 0},
                        {0, kQosAllCost, 1},
                        {2, kQosReliableSequenced, 2},
                        {0, kQosUnreliableFragmentedSequenced, 0},
                        {0, kQosReliableFragmentedSequenced, 1}};
    for (const Row& row : rows)
    {
        ConnectionConfig config;
        config.AcksType = row.acksBefore;
        EXPECT_EQ(config.AddChannel(row.qos), 0);
        EXPECT_EQ(config.AcksType, row.acksAfter) << int(row.qos);
        EXPECT_EQ(config.GetChannel(0), row.qos);
    }
}

// AddChannel returns the new channel's index, so the 254th call gives 253. The refused call
// returns 0, which is also the first channel's index, so a caller can't tell the two apart by the
// result alone.
TEST(ConnectionConfig, ChannelLimitIs254)
{
    ConnectionConfig config;
    for (int i = 0; i < 253; ++i)
        ASSERT_EQ(config.AddChannel(kQosUnreliable), i);
    EXPECT_EQ(config.AddChannel(kQosUnreliable), 253);
    LogCapture log;
    // A reliable kind is used on purpose: had the refused call got as far as the acks rule,
    // AcksType would have risen from none to 1.
    EXPECT_EQ(config.AddChannel(kQosReliable), 0);
    EXPECT_EQ(config.ChannelSize(), 254);
    EXPECT_EQ(config.AcksType, kAcksNone) << "a refused channel changes nothing";
    EXPECT_TRUE(log.Contains("exceeded channel limit, maximum allowed channels is 255"));
}

// An index out of range yields 0, the same number as a real channel kind, so only the logged
// message marks the miss.
TEST(ConnectionConfig, GetChannelOutOfRange)
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    config.AddChannel(kQosStateUpdate);
    struct Row
    {
        uint8_t id;
        uint8_t result;
        const char* message;
    };
    const Row rows[] = {{0, kQosReliable, nullptr},
                        {1, kQosStateUpdate, nullptr},
                        {2, 0, "Channel num out of range max channel {1} requested channel {2}"},
                        {255, 0, "Channel num out of range max channel {1} requested channel {255}"}};
    for (const Row& row : rows)
    {
        LogCapture log;
        EXPECT_EQ(config.GetChannel(row.id), row.result);
        if (row.message)
            EXPECT_TRUE(log.Contains(row.message)) << int(row.id);
        else
            EXPECT_TRUE(log.Messages().empty());
    }
    LogCapture log;
    // The message gives the highest valid index, which is the size minus 1. For an empty list that
    // must print as -1, so the subtraction can't be left to wrap as unsigned.
    EXPECT_EQ(ConnectionConfig().GetChannel(0), 0);
    EXPECT_TRUE(log.Contains("Channel num out of range max channel {-1} requested channel {0}"));
}

// The floor is inclusive: 38 is accepted and 37 refused. A refused size leaves the default 1500 in
// place instead of being raised to the minimum.
TEST(ConnectionConfig, PacketSizeFloor)
{
    const struct
    {
        uint16_t size;
        bool accepted;
    } rows[] = {{0, false}, {37, false}, {38, true}, {39, true}, {65535, true}};
    for (const auto& row : rows)
    {
        ConnectionConfig config;
        LogCapture log;
        EXPECT_EQ(config.SetPacketSize(row.size), row.accepted);
        EXPECT_EQ(config.PacketSize, row.accepted ? row.size : 1500);
        EXPECT_EQ(log.Contains("Packet size {" + std::to_string(row.size) + "} is too small, min MTU {38}"), !row.accepted);
    }
}

TEST(ConnectionConfig, PathsHoldAtMost1023Characters)
{
    ConnectionConfig config;
    const std::string longest(1023, 'a');
    EXPECT_TRUE(config.SetSSLCertFilePath(longest.c_str()));
    // Measuring the length also shows that the terminator fits after the longest path.
    EXPECT_EQ(std::strlen(config.SSLCertFilePath), 1023u);
    LogCapture log;
    EXPECT_FALSE(config.SetSSLCertFilePath(std::string(1024, 'b').c_str()));
    // A path that is too long is refused whole, neither cut short nor allowed to overwrite the
    // earlier one.
    EXPECT_EQ(std::string(config.SSLCertFilePath), longest);
    EXPECT_FALSE(config.SetSSLCAFilePath(nullptr));
    EXPECT_TRUE(config.SetSSLPrivateKeyFilePath("/tmp/key.pem"));
    const ConnectionConfig copy = config;
    EXPECT_STREQ(copy.SSLPrivateKeyFilePath, "/tmp/key.pem");
    EXPECT_EQ(std::string(copy.SSLCertFilePath), longest);
}

// The bandwidth is PacketSize x 1000 / MinUpdateTimeout, derived only when the stored one is 0:
// 1200 x 1000 / 20 = 60000. A reliable channel sets the flag and lifts acks kind 0 to 1, while a
// kind already set, such as 4, is kept.
TEST(ConnectionConfig, CopyDerivesReliableFlagAcksAndBandwidth)
{
    struct Row
    {
        uint16_t packet;
        uint32_t minUpdate, bandwidth, acks;
        uint8_t qos;
        uint32_t expectedBandwidth, expectedAcks;
        uint8_t expectedReliable;
    };
    const Row rows[] = {
        {1200, 20, 0, 0, kQosUnreliable, 60000, 0, 0},
        {1500, 10, 0, 0, kQosReliable, 150000, 1, 1},
        {1000, 3, 0, 4, kQosAllCost, 333333, 4, 1},       // unsigned division truncates
        {1500, 7, 12345, 0, kQosUnreliable, 12345, 0, 0}, // a set bandwidth is kept
        {65535, 1, 0, 0, kQosReliableFragmented, 65535000, 1, 1},
        {1500, 0, 0, 0, kQosUnreliable, 0, 0, 0}, // no divisor: the stored value stays
    };
    for (const Row& row : rows)
    {
        ConnectionConfig config;
        config.PacketSize = row.packet;
        config.MinUpdateTimeout = row.minUpdate;
        config.InitialBandwidth = row.bandwidth;
        config.AcksType = row.acks;
        // Pushed straight into the list, because AddChannel would raise the acks kind itself and
        // hide whether the copy does. The unreliable channel goes first so the copy has to look
        // past it to find a reliable one.
        config.Channels.push_back(kQosUnreliable);
        config.Channels.push_back(row.qos);
        const ConnectionConfig copy(config);
        EXPECT_EQ(copy.InitialBandwidth, row.expectedBandwidth) << row.packet << "/" << row.minUpdate;
        EXPECT_EQ(copy.AcksType, row.expectedAcks);
        EXPECT_EQ(copy.HasReliableChannel, row.expectedReliable);
        EXPECT_EQ(copy.ChannelSize(), 2);
        // The copied channel list must keep its memory label, not just its contents.
        EXPECT_EQ(copy.Channels.GetLabel(), kMemMnet);
    }
    // A flag already set in the source stays set, even with no reliable channel.
    ConnectionConfig flagged;
    flagged.HasReliableChannel = 1;
    const ConnectionConfig copy(flagged);
    EXPECT_EQ(copy.HasReliableChannel, 1);
    // The flag alone is enough to raise the acks kind; this configuration has no channels at all.
    EXPECT_EQ(copy.AcksType, kAcks32);
}

// Ids start at 1 because 0 means no special configuration: looking it up gives null, as does any
// id past the last one. The id is therefore one more than the position in the list.
TEST(HostTopology, SpecialConfigurationsGetIdsFromOne)
{
    ConnectionConfig defaults;
    defaults.InitialBandwidth = 0;
    defaults.PacketSize = 1200;
    defaults.MinUpdateTimeout = 20;
    HostTopology topology(defaults, 10);
    EXPECT_EQ(topology.DefaultConfig.InitialBandwidth, 60000u) << "the constructor copies through the configuration copy";
    EXPECT_EQ(topology.ReceivedPoolSize, 1024);
    EXPECT_EQ(topology.SentMessagePoolSize, 1024);
    EXPECT_EQ(topology.MessagePoolSizeGrowthFactor, 0.75f);
    ConnectionConfig special;
    special.AddChannel(kQosReliable);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 1);
    // Changes only the local object; the configuration added above was stored when it was passed
    // in, and this one goes in as a second entry.
    special.AddChannel(kQosUnreliable);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 2);
    ASSERT_NE(topology.GetSpecialConnectionConfig(2), nullptr);
    EXPECT_EQ(topology.GetSpecialConnectionConfig(2)->ChannelSize(), 2);
    EXPECT_EQ(topology.GetSpecialConnectionConfig(0), nullptr);
    EXPECT_EQ(topology.GetSpecialConnectionConfig(3), nullptr);
    const HostTopology copy = topology;
    EXPECT_EQ(copy.SpecialConfigCount(), 2u);
    EXPECT_EQ(copy.GetSpecialConnectionConfig(1)->AcksType, kAcks32);
}

// Fills the list up to the last id a uint16_t can hold. One more would need id 65536, so the call
// returns 0, an id never given to a special configuration, and the count stays at 65535.
TEST(HostTopology, SpecialConfigurationLimitIs65535)
{
    HostTopology topology(ConnectionConfig(), 0);
    const ConnectionConfig special;
    for (size_t i = 1; i < kMaxSpecialConfigCount; ++i)
        ASSERT_EQ(topology.AddSpecialConnectionConfig(special), i);
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 65535);
    LogCapture log;
    EXPECT_EQ(topology.AddSpecialConnectionConfig(special), 0);
    EXPECT_EQ(topology.SpecialConfigCount(), 65535u);
    EXPECT_TRUE(log.Contains("exceeded special config limit, maximum allowed channels is 65535"));
}

// The copy constructor is where a global configuration is put right: MaxHosts is capped at 255
// with a log message, and hooks set to null become callable again.
TEST(GlobalConfig, DefaultsAndCopyClampAndHooks)
{
    const GlobalConfig g;
    const uint64_t values[] = {g.ThreadAwakeTimeout,
                               g.ReactorModel,
                               g.ReactorMaximumReceivedMessages,
                               g.ReactorMaximumSentMessages,
                               g.MaxPacketSize,
                               g.MaxHosts,
                               g.ThreadPoolSize,
                               g.MinTimerTimeout,
                               g.MaxTimerTimeout,
                               g.MinNetSimulatorTimeout,
                               g.MaxNetSimulatorTimeout};
    const uint64_t expected[] = {10, 0, 1024, 1024, 2000, 16, 1, 1, 12000, 1, 12000};
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        EXPECT_EQ(values[i], expected[i]) << "field " << i;
    ASSERT_TRUE(g.EventAvailableHook);
    ASSERT_TRUE(g.SendReadyHook);

    struct Row
    {
        uint16_t maxHosts, kept;
        bool logged;
    };
    // 255 passes silently and 256 is the first value capped. Cutting to 8 bits instead of clamping
    // would turn 256 into 0 and 300 into 44.
    const Row rows[] = {{300, 255, true}, {256, 255, true}, {255, 255, false}, {1, 1, false}, {65535, 255, true}};
    for (const Row& row : rows)
    {
        GlobalConfig source;
        source.MaxHosts = row.maxHosts;
        source.EventAvailableHook = nullptr;
        source.SendReadyHook = nullptr;
        LogCapture log;
        const GlobalConfig copy(source);
        EXPECT_EQ(copy.MaxHosts, row.kept);
        EXPECT_EQ(log.Contains("maximum hosts should be <= 255"), row.logged) << row.maxHosts;
        ASSERT_TRUE(copy.EventAvailableHook);
        ASSERT_TRUE(copy.SendReadyHook);
        // Testing that the hooks are set doesn't show they can run, so both are called once, the
        // second with a null pointer and 0.
        copy.EventAvailableHook(3);
        copy.SendReadyHook(1, 2, nullptr, 0);
    }
    const uint8_t models[] = {0, 1, 2, 3, 255};
    // Models 0, 1 and 2 each have their own reactor; unknown values such as 3 and 255 fall back to
    // the epoll one that 0 selects.
    const ReactorModel effective[] = {kEpollReactor, kFixRateReactor, kPollReactor, kEpollReactor, kEpollReactor};
    for (size_t i = 0; i < 5; ++i)
    {
        GlobalConfig config;
        config.ReactorModel = models[i];
        EXPECT_EQ(config.EffectiveReactorModel(), effective[i]);
    }
}

TEST(ConnectionSimulatorConfig, HoldsItsFiveValuesAndZeroTimes)
{
    // Every argument differs, so two values stored in each other's place would fail the checks.
    // The last-sent and last-received times aren't arguments and must start at 0.
    const ConnectionSimulatorConfig config(10, 20, 30, 40, 2.5f);
    EXPECT_EQ(config.outgoingMinDelayMs, 10);
    EXPECT_EQ(config.outgoingMeanDelayMs, 20);
    EXPECT_EQ(config.incomingMinDelayMs, 30);
    EXPECT_EQ(config.incomingMeanDelayMs, 40);
    EXPECT_EQ(config.packetLossPercent, 2.5f);
    EXPECT_EQ(config.lastOutgoingTime, 0);
    EXPECT_EQ(config.lastIncomingTime, 0);
}
} // namespace MORIX_TEST_LOCAL
