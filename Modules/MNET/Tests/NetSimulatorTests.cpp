// The delay and loss simulator with its draws given by the test: loss 0 and 100, a fixed delay
// of whole ticks, a delay below one tick, no reordering, the span cut, over-long packets, and
// the packets coming due slot by slot with their bytes and going back to the pool.
#include "Modules/MNET/Simulator/NetSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

// The draws the simulator takes, in order (then 0x80000000 for ever).
std::vector<uint32_t> s_Draws;
size_t s_Next = 0;
uint32_t NextDraw() { return s_Next < s_Draws.size() ? s_Draws[s_Next++] : 0x80000000u; }
void Draws(std::vector<uint32_t> draws)
{
    s_Draws = std::move(draws);
    s_Next = 0;
}

struct Simulated
{
    Simulated(int32_t minDelay, int32_t meanDelay, float loss) : settings(minDelay, meanDelay, minDelay, meanDelay, loss)
    {
        connection.settings = &settings;
        connection.peerAddress = address;
        connection.peerAddressLength = sizeof(address);
        connection.hostId = 3;
    }
    ConnectionSimulatorConfig settings;
    const uint8_t address[6] = {127, 0, 0, 1, 0x1F, 0x90};
    NetSimulatedConnection connection;
};

// Packets in a wheel's slot, with the first byte of each.
std::vector<int> PacketsIn(DelaySlot* slot)
{
    std::vector<int> firsts;
    if (slot == nullptr)
        return firsts;
    for (TimerNode* n = slot->packets.next; n != &slot->packets; n = n->next)
        firsts.push_back(static_cast<DelayedPacket*>(n)->Bytes()[0]);
    return firsts;
}

TEST(NetSimulator, LossDelayAndRefusalRows)
{
    NetSimulator simulator;
    simulator.SetRandomSource(&NextDraw);
    ASSERT_TRUE(simulator.Init(1400, 64, 10, 1000, 0));
    EXPECT_EQ(simulator.GetPool().GetBlockSize(), 1568u) << "1400 + 160, rounded up to 16 for the blocks' alignment";
    EXPECT_EQ(simulator.GetPool().GetBubbleSize(), (64u * 1560u / 4096u + 1u) * 4096u);
    const uint8_t packet[3] = {7, 8, 9};

    // Loss 100 drops every packet, whatever the draw; loss 0 never does.
    Simulated lossy(40, 40, 100.0f);
    Draws({0xFFFFFFFFu});
    EXPECT_TRUE(simulator.DelayOutgoing(lossy.connection, packet, 3, 0));
    Simulated fixed(40, 40, 0.0f);
    Draws({0, 0x12345678u});
    EXPECT_TRUE(simulator.DelayOutgoing(fixed.connection, packet, 3, 0));
    // min = mean = 40 at 10 a tick: 4 ticks.
    for (int tick = 0; tick < 4; ++tick)
        EXPECT_TRUE(PacketsIn(simulator.NextDueSlot(NetSimulator::kOutgoing, uint32_t(tick * 10 + 1))).empty()) << tick;
    DelaySlot* due = simulator.NextDueSlot(NetSimulator::kOutgoing, 41);
    ASSERT_EQ(PacketsIn(due), std::vector<int>{7}) << "the dropped packet is not there";
    const DelayedPacket& held = *static_cast<DelayedPacket*>(due->packets.next);
    EXPECT_EQ(held.hostId, 3);
    EXPECT_EQ(held.length, 3u);
    EXPECT_EQ(held.peerAddressLength, 6u);
    EXPECT_EQ(held.peerAddress[4], 0x1F);
    simulator.ReleaseSlot(*due);
    EXPECT_TRUE(PacketsIn(due).empty());
    EXPECT_EQ(simulator.NextDueSlot(NetSimulator::kOutgoing, 41), nullptr) << "not due again before the next tick";

    // min = mean = 5 at 10 a tick: below one resolution, the caller sends it now.
    Simulated quick(5, 5, 0.0f);
    EXPECT_FALSE(simulator.DelayOutgoing(quick.connection, packet, 3, 100));
    // No settings, and a packet longer than the maximum.
    NetSimulatedConnection plain;
    EXPECT_FALSE(simulator.DelayIncoming(plain, packet, 3, 100));
    test::LogCapture log;
    std::vector<uint8_t> big(1401, 1);
    EXPECT_FALSE(simulator.DelayOutgoing(fixed.connection, big.data(), 1401, 100));
    EXPECT_TRUE(log.Contains("packet length too big; packet length {1401}, max length {1400}"));
}

TEST(NetSimulator, DelaysFollowTheExponentialRuleWithoutReorderingAndWithinTheSpan)
{
    NetSimulator simulator;
    simulator.SetRandomSource(&NextDraw);
    ASSERT_TRUE(simulator.Init(100, 8, 10, 500, 0));
    Simulated link(20, 120, 0.0f);
    const uint8_t first[1] = {1}, second[1] = {2}, third[1] = {3};
    // u = 0.75: 20 + 100 ln 4 = 158 ms; the second draw gives u = 0.25: 48 ms, earlier than the
    // first, so it waits for it; the third draws u = 1: not finite, the span (500).
    const uint32_t u75 = uint32_t(0.75 * 4294967295.0), u25 = uint32_t(0.25 * 4294967295.0);
    Draws({0x80000000u, u75, 0x80000000u, u25, 0x80000000u, 0xFFFFFFFFu});
    ASSERT_TRUE(simulator.DelayIncoming(link.connection, first, 1, 0));
    const int32_t firstDue = link.settings.lastIncomingTime;
    EXPECT_EQ(firstDue, int32_t(20.0 - 100.0 * std::log(1.0 - double(u75) / 4294967295.0)));
    ASSERT_TRUE(simulator.DelayIncoming(link.connection, second, 1, 0));
    EXPECT_EQ(link.settings.lastIncomingTime, firstDue) << "held back to the earlier packet's time";
    ASSERT_TRUE(simulator.DelayIncoming(link.connection, third, 1, 0));
    EXPECT_EQ(link.settings.lastIncomingTime, 500);
    // They come due in the order they were scheduled.
    std::vector<int> order;
    for (uint32_t now = 1; now <= 1000 && order.size() < 3; ++now)
        while (DelaySlot* slot = simulator.NextDueSlot(NetSimulator::kIncoming, now))
        {
            for (int b : PacketsIn(slot))
                order.push_back(b);
            simulator.ReleaseSlot(*slot);
        }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // The outgoing wheel and the second incoming wheel were not touched.
    EXPECT_EQ(simulator.GetWheel(NetSimulator::kOutgoing).currentSlot, 0u);
    EXPECT_EQ(simulator.GetWheel(NetSimulator::kIncomingSecond).currentSlot, 0u);
}
// Ten thousand packets with min 20 and mean 60 on the transport's own generator: every delay at
// least 20, their mean within 5 % of 60, and the excess over 20 exponential (a chi-squared test
// against the whole-millisecond exponential of mean 40).
TEST(NetSimulator, DelaysAreExponentialAboveTheMinimum)
{
    NetSimulator simulator;
    ASSERT_TRUE(simulator.Init(16, 16, 1, 100000, 0));
    std::vector<double> delays;
    const uint8_t byte[1] = {0};
    for (int i = 0; i < 10000; ++i)
    {
        Simulated link(20, 60, 0.0f); // a fresh connection: no earlier packet holds it back
        ASSERT_TRUE(simulator.DelayOutgoing(link.connection, byte, 1, 1000));
        delays.push_back(double(link.settings.lastOutgoingTime) - 1000.0);
        while (DelaySlot* slot = simulator.NextDueSlot(NetSimulator::kOutgoing, 1000 + uint32_t(i)))
            simulator.ReleaseSlot(*slot);
    }
    double sum = 0.0, low = 1e9;
    for (double d : delays)
    {
        sum += d;
        low = std::min(low, d);
    }
    EXPECT_GE(low, 20.0);
    EXPECT_NEAR(sum / double(delays.size()), 60.0, 3.0);
    // Delays are whole milliseconds, floor(20 + 40 E) with E exponential of mean 1: P(a <= D < b)
    // = exp(-(a - 20) / 40) - exp(-(b - 20) / 40). Ten bins of 8 ms from 20, and the tail.
    double chi = 0.0;
    for (int bin = 0; bin <= 10; ++bin)
    {
        const double a = 20.0 + 8.0 * bin, b = bin < 10 ? a + 8.0 : 1e18;
        int count = 0;
        for (double d : delays)
            count += d >= a && d < b ? 1 : 0;
        const double expected = 10000.0 * (std::exp(-(a - 20.0) / 40.0) - std::exp(-(b - 20.0) / 40.0));
        chi += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chi, 29.59) << "chi-squared with 10 degrees of freedom, p = 0.001";
}
} // namespace MORIX_TEST_LOCAL
