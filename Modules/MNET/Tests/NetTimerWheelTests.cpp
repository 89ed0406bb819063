// The timer wheel: slot arithmetic rows, refusals with their messages, the order due timers are
// handed over in, late wake-ups, re-adding from a handler, and every timer firing within one
// resolution after its ticks (checked against the arithmetic over a millisecond walk).
#include "Modules/MNET/Time/NetTimerWheel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

// The slot a node sits in, or -1.
int SlotOf(const NetTimerWheel& wheel, const TimerNode& node, int list)
{
    // The lists are circular with the slot's own node as head, so a walk ends on coming back to it
    // and an empty list ends at once. Only lists of the given kind are searched, so a node linked
    // under another kind gives -1.
    for (uint32_t i = 0; i < wheel.GetSlotCount(); ++i)
    {
        const TimerNode& head = wheel.GetSlot(i)->lists[list];
        for (const TimerNode* n = head.next; n != &head; n = n->next)
            if (n == &node)
                return int(i);
    }
    return -1;
}

TEST(NetTimerWheel, SlotArithmeticRows)
{
    NetTimerWheel wheel;
    // Resolution 1 ms and timeouts up to 12000 ms need 12000 / 1 + 1 slots, the extra one keeping
    // the longest timeout clear of the current slot.
    ASSERT_TRUE(wheel.Init(1, 12000, 0));
    EXPECT_EQ(wheel.GetSlotCount(), 12001u);
    NetTimerMessage fits, tooBig, zero;
    EXPECT_TRUE(wheel.AddResend(fits, 12000));
    EXPECT_EQ(SlotOf(wheel, fits, kTimerResend), 12000);
    {
        test::LogCapture log;
        // False here does not mean the node was left out: it is logged and still linked, as far
        // ahead as the wheel reaches.
        EXPECT_FALSE(wheel.AddResend(tooBig, 12001));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Requested timeout for RTO timer is too big: {12001}"});
    }
    EXPECT_EQ(SlotOf(wheel, tooBig, kTimerResend), 12000) << "the farthest slot";
    EXPECT_TRUE(wheel.AddResend(zero, 0));
    EXPECT_EQ(SlotOf(wheel, zero, kTimerResend), 1) << "a timeout of 0 is one resolution";

    NetTimerWheel tens;
    ASSERT_TRUE(tens.Init(10, 1000, 0));
    NetTimerConnection connection;
    connection.connectionId = 7;
    EXPECT_TRUE(tens.AddConnection(connection, 25));
    EXPECT_EQ(SlotOf(tens, connection.connectNode, kTimerConnect), 2) << "25 ms at 10 a tick is two ticks";
    // Refusals: the node stays where it is.
    test::LogCapture log;
    // Accepting this would have moved the node to slot 5; the check after the log shows it still
    // in slot 2.
    EXPECT_FALSE(tens.AddConnection(connection, 50));
    EXPECT_TRUE(tens.AddPing(connection, 30));
    EXPECT_FALSE(tens.AddPing(connection, 30));
    EXPECT_TRUE(tens.AddAckTimer(connection, 10));
    EXPECT_FALSE(tens.AddAckTimer(connection, 10));
    EXPECT_TRUE(tens.AddSendTimer(connection, 40, 1000));
    // The due time is the time passed in plus the timeout, 1000 + 40, not rounded to the wheel's
    // 10 ms.
    EXPECT_EQ(connection.sendDueTime, 1040u);
    EXPECT_FALSE(tens.AddSendTimer(connection, 40, 1000));
    // Four repeats were refused but only two are logged: the ack and send timers refuse without a
    // word. The braces belong to the text and hold the connection's id.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"AddConnection: Connection {7} has already in the list",
                                                        "AddPing: Connection {7} has already in the list"}));
    EXPECT_EQ(SlotOf(tens, connection.connectNode, kTimerConnect), 2);
    // Too big for the other kinds: their messages, and the send timer says nothing.
    NetTimerConnection far;
    test::LogCapture tooFar;
    EXPECT_FALSE(tens.AddPing(far, 5000));
    EXPECT_FALSE(tens.AddConnection(far, 5000));
    EXPECT_FALSE(tens.AddAckTimer(far, 5000));
    EXPECT_FALSE(tens.AddSendTimer(far, 5000, 0));
    // Four refusals, three messages, in call order. The third is the ack timer's, which uses the
    // same words as the ping's.
    EXPECT_EQ(tooFar.Messages(), (std::vector<std::string>{"Requested timeout for ping is to big: {5000}",
                                                           "Requested timeout for connecting request is to big: {5000}",
                                                           "Requested timeout for ping is to big: {5000}"}));
    // The connection is itself a timer node, the one its send timer uses, so &far stands beside
    // its three member nodes. The casts give the list a single type.
    for (const TimerNode* node : {static_cast<const TimerNode*>(&far.timeoutNode), static_cast<const TimerNode*>(&far.connectNode),
                                  static_cast<const TimerNode*>(&far.ackNode), static_cast<const TimerNode*>(&far)})
        EXPECT_TRUE(node->IsLinked()) << "never lost";
}

// Handlers that log what they are handed; host 9 is gone.
struct Recorder
{
    std::vector<std::string> calls;
    int protocol = 0;
    static Recorder& Of(void* p) { return *static_cast<Recorder*>(p); }
    // The handlers capture nothing and find the recorder through the context, which
    // activeProtocolOf passes on as the protocol. The recorder therefore has to outlive the calls
    // to TickTimers.
    NetTimerHandlers Handlers()
    {
        NetTimerHandlers h;
        h.context = this;
        // Null tells the wheel that the host is gone, and its timers are then dropped without a
        // handler being called.
        h.activeProtocolOf = [](void* context, int32_t host) -> void* { return host == 9 ? nullptr : context; };
        h.connectAttempt = [](void* p, NetTimerWheel&, NetTimerConnection& c) {
            Of(p).calls.push_back("connect " + std::to_string(c.connectionId));
        };
        h.checkConnectionTimeout = [](void* p, NetTimerWheel&, NetTimerConnection& c, uint32_t) {
            Of(p).calls.push_back("timeout " + std::to_string(c.connectionId));
        };
        h.resendMessage = [](void* p, NetTimerWheel&, NetTimerMessage& m, uint32_t) {
            Of(p).calls.push_back("resend " + std::to_string(m.hostId));
        };
        h.sendLegacyPackets = [](void* p, NetTimerWheel&, NetTimerConnection& c, uint32_t, int force) {
            Of(p).calls.push_back("legacy " + std::to_string(c.connectionId) + " " + std::to_string(force));
        };
        h.sendCurrentPackets = [](void* p, NetTimerWheel&, NetTimerConnection& c, uint32_t, int force) {
            Of(p).calls.push_back("current " + std::to_string(c.connectionId) + " " + std::to_string(force));
        };
        return h;
    }
};

TEST(NetTimerWheel, DueTimersGoOutInTheListOrderAndGoneHostsAreDropped)
{
    NetTimerWheel wheel;
    ASSERT_TRUE(wheel.Init(10, 1000, 0));
    NetTimerConnection a, b, c, gone;
    a.connectionId = 1;
    a.protocolMode = kProtocolLegacy;
    b.connectionId = 2;
    b.protocolMode = kProtocolCurrent;
    c.connectionId = 3; // still unknown: its send steps are skipped
    gone.connectionId = 4;
    gone.hostId = 9;
    NetTimerMessage message;
    message.hostId = 5;
    // All into the slot two ticks ahead, added in reverse of the hand-over order.
    wheel.AddAckTimer(a, 20);
    wheel.AddSendTimer(b, 20, 0);
    wheel.AddSendTimer(c, 20, 0);
    wheel.AddResend(message, 20);
    wheel.AddPing(a, 20);
    wheel.AddConnection(gone, 20);
    wheel.AddConnection(b, 20);
    Recorder recorder;
    wheel.TickTimers(recorder.Handlers(), 20);
    EXPECT_TRUE(recorder.calls.empty()) << "slot 2 comes due once the time passes 20";
    wheel.TickTimers(recorder.Handlers(), 21);
    // Connects come first, without the gone host's, then the timeout that AddPing set, the resend,
    // the send timer with force 0 and last the ack timer with force 1. Connection 3 is missing
    // because its protocol is unknown.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"connect 2", "timeout 1", "resend 5", "current 2 0", "legacy 1 1"}));
    // Being skipped or dropped also unlinks a node, so the same timers could be added again.
    for (const TimerNode* node :
         {static_cast<const TimerNode*>(&a.ackNode), static_cast<const TimerNode*>(&b), static_cast<const TimerNode*>(&c),
          static_cast<const TimerNode*>(&gone.connectNode), static_cast<const TimerNode*>(&message)})
        EXPECT_FALSE(node->IsLinked());
    EXPECT_EQ(wheel.GetSlot(2)->nonEmpty, 0);
}

TEST(NetTimerWheel, ALateWakeUpRunsEverySlotOldestFirstAndAHandlerMayAddItsNodeAgain)
{
    NetTimerWheel wheel;
    ASSERT_TRUE(wheel.Init(10, 100, 0));
    NetTimerConnection connections[3];
    for (int i = 0; i < 3; ++i)
    {
        connections[i].connectionId = 10 + i;
        // Timeouts of 30, 20 and 10 ms put connections 10, 11 and 12 in slots 3, 2 and 1, so the
        // order they fire in is the reverse of the order they were added in.
        wheel.AddPing(connections[i], uint32_t(30 - 10 * i));
    }
    Recorder recorder;
    NetTimerHandlers handlers = recorder.Handlers();
    // The handler of connection 12 puts it back in for the farthest slot: that is the slot being
    // handled now, so it must fire on the next turn of the wheel, not again at once.
    static NetTimerWheel* s_Wheel = &wheel;
    static bool s_Again = true;
    handlers.checkConnectionTimeout = [](void* p, NetTimerWheel&, NetTimerConnection& c, uint32_t) {
        Recorder::Of(p).calls.push_back("timeout " + std::to_string(c.connectionId));
        if (c.connectionId == 12 && s_Again)
        {
            s_Again = false;
            // Init(10, 100) makes 11 slots, so this asks for 10 * 10 = 100 ms, the longest timeout
            // the wheel takes without refusing.
            s_Wheel->AddPing(c, (s_Wheel->GetSlotCount() - 1) * s_Wheel->GetResolution());
        }
    };
    // One call at 45 has to catch up on slots 1, 2 and 3 together, the oldest first.
    wheel.TickTimers(handlers, 45);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"timeout 12", "timeout 11", "timeout 10"})) << "12 once, though added again";
    EXPECT_TRUE(connections[2].timeoutNode.IsLinked());
    EXPECT_EQ(SlotOf(wheel, connections[2].timeoutNode, kTimerTimeout), 1) << wheel.GetCurrentSlot() << " " << wheel.GetNextTick();
    recorder.calls.clear();
    // A turn is 11 slots of 10 ms, so slot 1 comes due again after 120. The second call passes
    // that, and the flag keeps the handler from adding the node once more.
    wheel.TickTimers(handlers, 45 + 200);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"timeout 12"})) << "on the wheel's next turn";
    s_Wheel = nullptr;
}

// Ticked every millisecond, a timer fires more than ticks x resolution and at most
// (ticks + 1) x resolution after it was added, ticks = max(1, timeout / resolution).
TEST(NetTimerWheel, TimersFireWithinOneResolutionAfterTheirTicks)
{
    // A fixed seed gives the same timeouts in each run, so a failure can be repeated.
    std::mt19937 random(58131);
    for (uint32_t resolution : {1u, 7u, 10u})
    {
        NetTimerWheel wheel;
        ASSERT_TRUE(wheel.Init(resolution, 600, 1000));
        Recorder recorder;
        NetTimerHandlers handlers = recorder.Handlers();
        static uint32_t s_Fired;
        handlers.resendMessage = [](void*, NetTimerWheel&, NetTimerMessage&, uint32_t now) { s_Fired = now; };
        // Up to 49 ms past the wheel's start, so timers are also added between two ticks and not
        // just on one.
        uint32_t now = 1000 + uint32_t(random() % 50);
        for (int round = 0; round < 60; ++round)
        {
            // Brings the wheel up to now first; otherwise the new timer would be placed from an
            // older slot and fire early.
            wheel.TickTimers(handlers, now);
            NetTimerMessage message;
            const uint32_t timeout = uint32_t(random() % 600);
            ASSERT_TRUE(wheel.AddResend(message, timeout));
            // With resolution 7 a timeout of 20 is 2 ticks and fires after more than 14 and at
            // most 21 ms; a timeout of 3 still takes 1 tick, more than 7 and at most 14.
            const uint32_t ticks = std::max(1u, timeout / resolution);
            const uint32_t added = now;
            s_Fired = 0;
            // Steps of one millisecond make s_Fired the exact moment the timer left the wheel, not
            // the end of a longer jump.
            while (message.IsLinked())
                wheel.TickTimers(handlers, ++now);
            EXPECT_GT(s_Fired - added, ticks * resolution) << resolution << " " << timeout;
            EXPECT_LE(s_Fired - added, (ticks + 1) * resolution) << resolution << " " << timeout;
        }
    }
}

TEST(NetTimerWheel, TheClockWrapsWithoutLosingSlots)
{
    NetTimerWheel wheel;
    // The start lies 16 ms before the 32-bit clock wraps, so a 30 ms timer is added before the
    // wrap and comes due after it.
    ASSERT_TRUE(wheel.Init(10, 100, 0xFFFFFFF0u));
    NetTimerMessage message;
    message.hostId = 1;
    wheel.AddResend(message, 30);
    Recorder recorder;
    // The sum wraps to 14, a smaller number than the start. The wheel must compare by difference,
    // or it would take this for a time long past; at exactly 30 ms the slot is not due yet.
    wheel.TickTimers(recorder.Handlers(), 0xFFFFFFF0u + 30);
    EXPECT_TRUE(message.IsLinked());
    wheel.TickTimers(recorder.Handlers(), 0xFFFFFFF0u + 31); // past the wrap
    EXPECT_FALSE(message.IsLinked());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"resend 1"});
    // Destroy unlinks what is left.
    NetTimerConnection connection;
    wheel.AddPing(connection, 50);
    wheel.Destroy();
    EXPECT_FALSE(connection.timeoutNode.IsLinked());
}
} // namespace MORIX_TEST_LOCAL
