/*
 * Checks the checksum, derived values and totals computed from connection configurations and host
 * topologies. The broad test has an external Python model print random cases with the expected
 * answers, rebuilds each case through ReadConfig and compares it with what BuildTopologyRuntime
 * fills in. The narrower tests pin down single rules: byte order, which fields enter the checksum,
 * the connection limit and a zero update timeout. Both Python-based tests start /usr/bin/python3
 * through popen, so they need it on the machine.
 */
#include "Modules/MNET/Config/ConfigRuntime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::ConsoleCapture;
using morix::test::LogCapture;

// Prints the four bytes in address order, not as a number: on a little-endian machine 0x11223344
// gives "44332211". That makes the stored byte order of a checksum visible to the tests.
std::string MemoryHex(uint32_t value)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &value, sizeof(bytes));
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Returns one string per line the model prints, without the newline. A pipe that can't be opened
// gives an empty list, and a script that fails gives too few lines, so the caller must check the
// count before using them.
std::vector<std::string> RunModel(int cases, int seed)
{
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_MNET_FIXTURES + "/transport_config_model.py " +
                                std::to_string(cases) + " " + std::to_string(seed);
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
    {
        line += buffer;
        // One fgets call returns at most 4095 characters, so a longer line arrives in pieces.
        // Pieces gather in line until the newline comes, and only then is the case stored.
        if (!line.empty() && line.back() == '\n')
        {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    pclose(pipe);
    return lines;
}

// Reads one configuration: 16 numbers in a fixed order, the last being the channel count, then
// that many channel kinds. The order has to match what the model prints, because nothing in the
// text names the fields.
ConnectionConfig ReadConfig(std::istringstream& in)
{
    ConnectionConfig config;
    uint64_t v[16];
    for (uint64_t& value : v)
        in >> value;
    config.PacketSize = static_cast<uint16_t>(v[0]);
    config.FragmentSize = static_cast<uint16_t>(v[1]);
    // These take v[2] to v[9] in this order; swapping two entries would load the wrong timeouts
    // without any read failing.
    uint32_t* timeouts[] = {&config.ResendTimeout,         &config.DisconnectTimeout,  &config.ConnectTimeout,
                            &config.PingTimeout,           &config.ReducedPingTimeout, &config.RelayConnectRetryTimeout,
                            &config.RelayKeepAliveTimeout, &config.AllCostTimeout};
    for (int i = 0; i < 8; ++i)
        *timeouts[i] = static_cast<uint32_t>(v[2 + i]);
    config.AcksType = static_cast<uint32_t>(v[10]);
    config.UsePlatformSpecificProtocols = v[11] != 0;
    config.MinUpdateTimeout = static_cast<uint32_t>(v[12]);
    config.InitialBandwidth = static_cast<uint32_t>(v[13]);
    config.SendDelay = static_cast<uint32_t>(v[14]);
    for (uint64_t i = 0; i < v[15]; ++i)
    {
        // Read as a number first: extracting into a uint8_t would take a single character, so "7"
        // would become 55.
        unsigned qos = 0;
        in >> qos;
        // Straight into the list: the derived flag and acks kind must come from the copy.
        config.Channels.push_back(static_cast<uint8_t>(qos));
    }
    return config;
}

// Each line holds the inputs, a bar, then the expected results. The first configuration becomes
// the topology's default and the others its special ones, so index i here is also the id that
// adding must return.
TEST(ConfigRuntime, ChecksumDerivedValuesAndSummariesMatchTheModel)
{
    ConsoleCapture quiet; // kinds above 10 log their lookup on every case that holds one
    const std::vector<std::string> lines = RunModel(2000, 513);
    ASSERT_EQ(lines.size(), 2000u) << "the Python model did not run";
    for (size_t index = 0; index < lines.size(); ++index)
    {
        const std::string& line = lines[index];
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos);
        std::istringstream inputs(line.substr(0, bar));
        std::istringstream expected(line.substr(bar + 1));
        unsigned maxDefault = 0;
        inputs >> maxDefault;
        std::vector<ConnectionConfig> configs;
        // Skipping white space before testing for the end keeps a trailing blank from starting
        // another configuration out of failed reads.
        while (inputs >> std::ws, !inputs.eof())
            configs.push_back(ReadConfig(inputs));
        ASSERT_FALSE(configs.empty());
        HostTopology topology(configs[0], static_cast<uint16_t>(maxDefault));
        for (size_t i = 1; i < configs.size(); ++i)
            ASSERT_EQ(topology.AddSpecialConnectionConfig(configs[i]), i);

        TopologySummary summary;
        EXPECT_TRUE(BuildTopologyRuntime(topology, summary)) << "case " << index;
        ASSERT_EQ(summary.SpecialConfigCount, configs.size() - 1);
        for (size_t i = 0; i < configs.size(); ++i)
        {
            const ConnectionConfigRuntime& runtime = i == 0 ? summary.DefaultConfig : summary.SpecialConfigs[i - 1];
            std::string crcHex;
            uint64_t acks = 0, bandwidth = 0, largest = 0;
            // Four results per configuration come first and the five topology totals after the
            // last one, so this loop must consume them all before the totals are read.
            expected >> crcHex >> acks >> bandwidth >> largest;
            EXPECT_EQ(MemoryHex(runtime.ConfigCrc), crcHex) << "case " << index << " configuration " << i;
            EXPECT_EQ(runtime.Config.AcksType, acks) << "case " << index << " configuration " << i;
            EXPECT_EQ(runtime.Config.InitialBandwidth, bandwidth) << "case " << index << " configuration " << i;
            EXPECT_EQ(runtime.LargestTimeout, largest) << "case " << index << " configuration " << i;
            EXPECT_EQ(runtime.ChannelCount, configs[i].Channels.size());
            // The topology's own copy derives the bandwidth the same way.
            const ConnectionConfig& copied = i == 0 ? topology.DefaultConfig : topology.SpecialConfigs[i - 1];
            EXPECT_EQ(copied.InitialBandwidth, bandwidth) << "case " << index;
        }
        uint64_t connections = 0, channels = 0, packet = 0, timeout = 0, update = 0;
        expected >> connections >> channels >> packet >> timeout >> update;
        EXPECT_EQ(summary.ConnectionCount, connections) << "case " << index;
        EXPECT_EQ(summary.ChannelCount, channels) << "case " << index;
        EXPECT_EQ(summary.LargestPacketSize, packet) << "case " << index;
        EXPECT_EQ(summary.LargestTimeout, timeout) << "case " << index;
        EXPECT_EQ(summary.SmallestMinUpdateTimeout, update) << "case " << index;
        // Stops at the first case that fails, so one broken rule doesn't report thousands of
        // mismatches.
        if (HasFailure())
            break;
    }
}

// The defaults' checksum written out by hand: no channels, 1500 and 500, the eight default
// timeouts, acks byte 0, acks-is-2 byte 0, platform 0 — CRC-32 of those 39 bytes, as zlib gives.
TEST(ConfigRuntime, DefaultChecksumBytesAreBigEndianInMemory)
{
    const unsigned char bytes[] = {0x05, 0xDC, 0x01, 0xF4, 0, 0, 0x04, 0xB0, 0, 0, 0x07, 0xD0, 0, 0, 0x07, 0xD0, 0, 0, 0x01, 0xF4,
                                   0,    0,    0x00, 0x64, 0, 0, 0x13, 0x88, 0, 0, 0x13, 0x88, 0, 0, 0x00, 0x14, 0, 0, 0};
    ASSERT_EQ(sizeof(bytes), 39u);
    std::string command = "/usr/bin/python3 -c \"import zlib,sys; print('%08x' % zlib.crc32(bytes([";
    for (unsigned char byte : bytes)
        command += std::to_string(byte) + ",";
    command += "])))\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[32] = {};
    ASSERT_NE(std::fgets(text, sizeof(text), pipe), nullptr);
    pclose(pipe);
    ConnectionConfigRuntime runtime;
    BuildConnectionConfigRuntime(ConnectionConfig(), runtime);
    // Python prints the most significant digit first while MemoryHex starts at the lowest address,
    // so they agree only if the checksum is stored big-endian. Taking 8 characters drops the
    // newline.
    EXPECT_EQ(MemoryHex(runtime.ConfigCrc), std::string(text, 8));
    EXPECT_EQ(runtime.LargestTimeout, 5000u + 10u);
}

TEST(ConfigRuntime, UnreliableChannelsWithAcks64FeedZeroThenOneAndClearTheKind)
{
    ConnectionConfig config;
    config.AddChannel(kQosUnreliable);
    config.AddChannel(kQosStateUpdate);
    config.AcksType = kAcks64;
    // Copied before either call, so the build and the hand-made checksum both start from kAcks64.
    ConnectionConfig withAcksByte = config;
    ConnectionConfigRuntime runtime;
    BuildConnectionConfigRuntime(config, runtime);
    EXPECT_EQ(runtime.Config.AcksType, kAcksNone);

    // The same bytes built by hand: the acks byte 0, then 1 for the 64-bit window.
    uint8_t channels[] = {kQosUnreliable, kQosStateUpdate};
    withAcksByte.HasReliableChannel = 0;
    // ComputeConfigCrc also changes its argument: the kind goes in as kAcks64 and is kAcksNone
    // afterwards, as the next check shows.
    const uint32_t crc = ComputeConfigCrc(withAcksByte, channels, 2);
    EXPECT_EQ(withAcksByte.AcksType, kAcksNone);
    // The runtime keeps the checksum byte-swapped, so the plain result has to be swapped before
    // comparing.
    EXPECT_EQ(runtime.ConfigCrc, __builtin_bswap32(crc));
    ConnectionConfig none = config;
    none.AcksType = kAcksNone;
    EXPECT_NE(ComputeConfigCrc(none, channels, 2), crc) << "the acks-is-2 byte must enter the checksum";
}

TEST(ConfigRuntime, SendDelayStaysOutOfTheChecksumAndChannelOrderEntersIt)
{
    ConnectionConfig a;
    a.AddChannel(kQosReliable);
    a.AddChannel(kQosUnreliable);
    ConnectionConfig b = a;
    b.SendDelay = 77;
    b.AckDelay = 5;
    b.InitialBandwidth = 1;
    b.NetworkDropThreshold = 50;
    // Holds the same two channels as a, reversed. Adding the reliable one raises the acks kind in
    // either order, so only the channel order can make the checksums differ.
    ConnectionConfig c;
    c.AddChannel(kQosUnreliable);
    c.AddChannel(kQosReliable);
    ConnectionConfigRuntime ra, rb, rc;
    BuildConnectionConfigRuntime(a, ra);
    BuildConnectionConfigRuntime(b, rb);
    BuildConnectionConfigRuntime(c, rc);
    EXPECT_EQ(ra.ConfigCrc, rb.ConfigCrc);
    EXPECT_NE(ra.ConfigCrc, rc.ConfigCrc);
}

// One topology and its expected totals. Connections are maxDefault + 1 + the number of special
// configurations; channels are (maxDefault + 1) x 2 plus the special channel counts.
struct TopologyCase
{
    uint16_t maxDefault;
    std::vector<int> specialChannelCounts;
    uint32_t connections;
    uint32_t channels;
    bool usable;
};

TEST(ConfigRuntime, TopologySummaryCountsConnectionsAndChannels)
{
    const TopologyCase cases[] = {
        {10, {3}, 12, 25, true}, // (10 + 1) x 2 + 3
        {0, {}, 1, 2, true},     // only the reserved id 0 beside no default connection
        {65534, {}, 65535, 65535u * 2, true},
        {65534, {1}, 65536, 65535u * 2 + 1, false}, // past the 16-bit limit: refused, not wrapped
        {65535, {}, 65536, 65536u * 2, false},
    };
    for (const TopologyCase& row : cases)
    {
        ConnectionConfig defaults;
        defaults.AddChannel(kQosReliable);
        defaults.AddChannel(kQosUnreliable);
        HostTopology topology(defaults, row.maxDefault);
        for (int count : row.specialChannelCounts)
        {
            ConnectionConfig special;
            for (int i = 0; i < count; ++i)
                special.AddChannel(kQosUnreliableSequenced);
            topology.AddSpecialConnectionConfig(special);
        }
        LogCapture log;
        TopologySummary summary;
        EXPECT_EQ(BuildTopologyRuntime(topology, summary), row.usable) << row.maxDefault;
        // The totals are checked for refused topologies too: 65534 + 1 + 1 must read 65536, not 0
        // as a 16-bit count would.
        EXPECT_EQ(summary.ConnectionCount, row.connections) << row.maxDefault;
        EXPECT_EQ(summary.ChannelCount, row.channels) << row.maxDefault;
        EXPECT_EQ(log.Contains("connections, at most {65535}"), !row.usable) << row.maxDefault;
    }
}

TEST(ConfigRuntime, ZeroMinUpdateTimeoutIsRefusedAndNeverDivides)
{
    ConnectionConfig config;
    // Bandwidth 0 asks the copy to derive one by dividing by MinUpdateTimeout. With both at 0 the
    // copy must leave 0 in place, and the refusal comes later, from BuildTopologyRuntime.
    config.MinUpdateTimeout = 0;
    config.InitialBandwidth = 0;
    const ConnectionConfig copy = config;
    EXPECT_EQ(copy.InitialBandwidth, 0u);
    HostTopology topology(config, 4);
    LogCapture log;
    TopologySummary summary;
    EXPECT_FALSE(BuildTopologyRuntime(topology, summary));
    EXPECT_TRUE(log.Contains("MinUpdateTimeout {0} must be greater than 0"));
}
} // namespace MORIX_TEST_LOCAL
