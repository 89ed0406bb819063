// The receive records' rows: the fragment assembler (range, floor wrap, unordered completion and
// take-by-id order, ordered refusals, slide-floor, hostile fragments), the join table, the
// received-packet window and both reliable receive windows, each against values worked out by
// hand from the windows' rules.
#include "Modules/MNET/Protocol/ChannelRecords.h"

#include <gtest/gtest.h>

#include <vector>

#include "Modules/MNET/Protocol/ReceivePath.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;
using morix::test::ConsoleCapture;

NetMessage Fragment(uint8_t id, uint8_t index, uint8_t count, uint16_t length = 10)
{
    NetMessage message;
    message.fragmentId = id;
    message.fragmentIndex = index;
    message.fragmentCount = count;
    message.length = length;
    return message;
}

TEST(ChannelRecords, SlotsFollowTheAcknowledgementKind)
{
    const uint32_t expected[] = {32, 34, 66, 98, 130};
    for (uint32_t acks = 0; acks < 5; ++acks)
        EXPECT_EQ(ChannelWindowSlots(acks), expected[acks]) << acks;
}

TEST(ChannelRecords, DeliveryRecordsSizeTheirAssemblersAndRings)
{
    struct Row
    {
        ChannelQos qos;
        uint32_t acks;
        uint32_t assemblerSlots;
        uint32_t ringSlots;
    };
    const Row rows[] = {
        {kQosUnreliableFragmented, kAcksNone, 32, 0},
        {kQosReliableFragmented, kAcks32, 34, 0},
        {kQosReliableSequenced, kAcks32, 0, 34},
        {kQosReliableSequenced, kAcks128, 0, 130},
        // 8-bit message ids: at most 127 ahead of the floor, 64 where older ids are dropped.
        {kQosReliableFragmented, kAcks128, 127, 0},
        {kQosUnreliableFragmented, kAcks128, 64, 0},
        {kQosUnreliableFragmented, kAcks64, 64, 0},
        {kQosUnreliableFragmentedSequenced, kAcks32, 34, 0},
        {kQosUnreliable, kAcks128, 0, 0},
        {kQosStateUpdate, kAcks32, 0, 0},
    };
    for (const Row& row : rows)
    {
        ChannelDeliveryRecord record;
        ASSERT_TRUE(record.Init(3, row.qos, ChannelWindowSlots(row.acks)));
        EXPECT_EQ(record.channelId, 3);
        EXPECT_EQ(record.assembler.GetSlotCount(), row.assemblerSlots) << int(row.qos) << " " << row.acks;
        EXPECT_EQ(uint32_t(record.ring.slotCount), row.ringSlots) << int(row.qos) << " " << row.acks;
        EXPECT_EQ(record.TakeHeld(), nullptr);
    }
}

TEST(ChannelRecords, AssemblerRangeAndFloorWrap)
{
    FragmentAssembler assembler;
    ASSERT_TRUE(assembler.Create(34));
    for (int id = 0; id < 256; ++id)
    {
        const NetMessage message = Fragment(static_cast<uint8_t>(id), 0, 1);
        EXPECT_EQ(assembler.InRange(message), id >= 1 && id <= 34) << id;
    }
    // One-fragment messages taken in order move the floor past 255 to 0 and on.
    FragmentAssembler small;
    ASSERT_TRUE(small.Create(4));
    std::vector<NetMessage> messages(300);
    for (int i = 0; i < 300; ++i)
    {
        messages[i] = Fragment(static_cast<uint8_t>(i + 1), 0, 1);
        ASSERT_TRUE(small.InsertOrdered(messages[i])) << i;
        ASSERT_EQ(small.TakeNextInOrder(), &messages[i]) << i;
        ASSERT_EQ(small.TakeNextInOrder(), nullptr);
    }
    EXPECT_EQ(small.GetFloor(), (300 + 1) % 256);
    EXPECT_EQ(small.GetHead(), 300 % 4);
}

TEST(ChannelRecords, UnorderedCompletionAndTakeById)
{
    FragmentAssembler assembler;
    ASSERT_TRUE(assembler.Create(34));
    NetMessage parts[3] = {Fragment(1, 2, 3), Fragment(1, 0, 3), Fragment(1, 1, 3)};
    EXPECT_FALSE(assembler.InsertUnordered(parts[0]));
    EXPECT_FALSE(assembler.InsertUnordered(parts[1]));
    EXPECT_TRUE(assembler.InsertUnordered(parts[2]));
    // In arrival order, then none; the head's own completion leaves the floor.
    EXPECT_EQ(assembler.TakeById(1), &parts[0]);
    EXPECT_EQ(assembler.TakeById(1), &parts[1]);
    EXPECT_EQ(assembler.TakeById(1), &parts[2]);
    EXPECT_EQ(assembler.TakeById(1), nullptr);
    EXPECT_EQ(assembler.GetFloor(), 1);

    // A later id completing moves the floor past consumed slots, at most as many steps as it
    // lies ahead: id 2 (one ahead) passes consumed id 1; id 3 then passes consumed id 2.
    NetMessage two = Fragment(2, 0, 1);
    NetMessage three = Fragment(3, 0, 1);
    EXPECT_TRUE(assembler.InsertUnordered(two));
    EXPECT_EQ(assembler.TakeById(2), &two);
    EXPECT_EQ(assembler.TakeById(2), nullptr);
    EXPECT_EQ(assembler.GetFloor(), 2);
    EXPECT_TRUE(assembler.InsertUnordered(three));
    EXPECT_EQ(assembler.TakeById(3), &three);
    EXPECT_EQ(assembler.TakeById(3), nullptr);
    EXPECT_EQ(assembler.GetFloor(), 3);
    // Five ahead, with only id 3 consumed: one step.
    NetMessage eight = Fragment(8, 0, 1);
    EXPECT_TRUE(assembler.InsertUnordered(eight));
    EXPECT_EQ(assembler.TakeById(8), &eight);
    EXPECT_EQ(assembler.TakeById(8), nullptr);
    EXPECT_EQ(assembler.GetFloor(), 4);

    // A combined message is whole at once.
    NetMessage combined = Fragment(4, 0, 0);
    combined.combined = true;
    EXPECT_TRUE(assembler.InsertUnordered(combined));
}

TEST(ChannelRecords, OrderedInsertsAndSlideFloor)
{
    FragmentAssembler assembler;
    ASSERT_TRUE(assembler.Create(8));
    NetMessage first = Fragment(1, 0, 2);
    NetMessage single = Fragment(1, 0, 1);
    EXPECT_TRUE(assembler.InsertOrdered(first));
    EXPECT_FALSE(assembler.InsertOrdered(single)) << "a one-fragment message into an occupied slot";
    EXPECT_EQ(assembler.TakeNextInOrder(), nullptr) << "one fragment of two";
    NetMessage second = Fragment(1, 1, 2);
    EXPECT_TRUE(assembler.InsertOrdered(second));
    EXPECT_EQ(assembler.TakeNextInOrder(), &first);
    EXPECT_EQ(assembler.TakeNextInOrder(), &second);
    EXPECT_EQ(assembler.GetFloor(), 2);

    // Slide-floor when equal: none at once; when behind, held messages come out first.
    const NetMessage atFloor = Fragment(2, 0, 1);
    EXPECT_EQ(assembler.SlideFloorTo(atFloor), nullptr);
    EXPECT_EQ(assembler.GetFloor(), 2);
    NetMessage held = Fragment(2, 0, 3);
    EXPECT_TRUE(assembler.InsertOrdered(held));
    const NetMessage far = Fragment(20, 0, 1);
    EXPECT_EQ(assembler.SlideFloorTo(far), &held);
    EXPECT_EQ(assembler.SlideFloorTo(far), nullptr);
    EXPECT_EQ(assembler.GetFloor(), 20);
    EXPECT_TRUE(assembler.InRange(far));
}

TEST(ChannelRecords, HostileFragmentsAreNotAdmitted)
{
    FragmentAssembler assembler;
    ASSERT_TRUE(assembler.Create(34));
    NetMessage first = Fragment(1, 0, 3);
    ASSERT_TRUE(assembler.Admits(first));
    assembler.InsertUnordered(first);
    struct Row
    {
        NetMessage message;
        bool admitted;
    };
    const Row rows[] = {
        {Fragment(1, 1, 3), true},      {Fragment(1, 200, 255), false}, // index 200
        {Fragment(1, 3, 3), false},                                     // not below its count
        {Fragment(1, 1, 4), false},                                     // the count changed mid-message
        {Fragment(2, 128, 129), false},                                 // a 129th fragment
        {Fragment(2, 127, 128), true},  {Fragment(40, 0, 1), false},    // out of range
    };
    for (const Row& row : rows)
        EXPECT_EQ(assembler.Admits(row.message), row.admitted)
            << int(row.message.fragmentId) << " " << int(row.message.fragmentIndex) << "/" << int(row.message.fragmentCount);
    EXPECT_EQ(assembler.PopSlot(0), &first);
    EXPECT_EQ(assembler.PopSlot(0), nullptr);
}

TEST(ChannelRecords, JoinTableRows)
{
    JoinTable table;
    table.Clear();
    NetMessage parts[3] = {Fragment(7, 2, 3, 5), Fragment(7, 0, 3, 10), Fragment(7, 1, 3, 20)};
    for (NetMessage& part : parts)
        EXPECT_TRUE(table.Add(part));
    EXPECT_EQ(table.GetExpected(), 3);
    EXPECT_EQ(table.GetTotalLength(), 35u);
    EXPECT_EQ(table.Get(0), &parts[1]);
    EXPECT_EQ(table.Get(1), &parts[2]);
    EXPECT_EQ(table.Get(2), &parts[0]);
    EXPECT_EQ(table.Get(3), nullptr) << "only below the expected count";
    NetMessage again = Fragment(7, 1, 3);
    NetMessage otherCount = Fragment(7, 1, 4);
    EXPECT_FALSE(table.Add(again));
    EXPECT_FALSE(table.Add(otherCount));
    table.Clear();
    NetMessage past = Fragment(7, 128, 200);
    EXPECT_FALSE(table.Add(past));
    NetMessage last = Fragment(7, 127, 128);
    EXPECT_TRUE(table.Add(last));
    EXPECT_EQ(table.Get(127), &last);
}

TEST(ChannelRecords, ReceivedPacketWindowRows)
{
    ReceivedPacketWindow window;
    bool duplicate = true;
    EXPECT_EQ(window.Update(77, duplicate), 0) << "not started: nothing";
    EXPECT_FALSE(duplicate);

    struct AheadRow
    {
        uint16_t ahead;
        int32_t lost;
    };
    // From a full window (every bit set) a jump of d lets d received ids fall out: none lost;
    // 513 is past the window.
    for (const AheadRow row : {AheadRow{1, 0}, AheadRow{511, 0}, AheadRow{512, 0}, AheadRow{513, ReceivedPacketWindow::kOverrun}})
    {
        window.Reset(65000);
        EXPECT_EQ(window.Update(static_cast<uint16_t>(65000 + row.ahead), duplicate), row.lost) << row.ahead;
    }
    // After 512 ahead only the newest is marked: a second jump of 512 loses the 511 unseen.
    window.Reset(100);
    window.Update(612, duplicate);
    EXPECT_EQ(window.Update(1124, duplicate), 511);
    // A jump of 3 leaves 101 and 102 unseen at positions 2 and 1: 510 on pushes out 101 alone,
    // one more pushes out 102.
    window.Reset(100);
    EXPECT_EQ(window.Update(103, duplicate), 0);
    EXPECT_EQ(window.Update(613, duplicate), 1);
    EXPECT_EQ(window.Update(614, duplicate), 1);
    EXPECT_EQ(window.Update(615, duplicate), 0);

    struct BehindRow
    {
        uint16_t behind;
        bool duplicate;
    };
    window.Reset(5000);
    EXPECT_EQ(window.Update(5002, duplicate), 0);
    // 5001 was skipped: new once, then a duplicate; 511 behind is checked (set); 512 is not.
    for (const BehindRow row :
         {BehindRow{1, false}, BehindRow{1, true}, BehindRow{2, true}, BehindRow{511, true}, BehindRow{512, false}, BehindRow{512, false}})
    {
        EXPECT_EQ(window.Update(static_cast<uint16_t>(5002 - row.behind), duplicate), 0);
        EXPECT_EQ(duplicate, row.duplicate) << row.behind;
    }
}

TEST(ChannelRecords, ReceivedIdBitmapRows)
{
    ReceivedIdBitmap bitmap;
    ASSERT_TRUE(bitmap.Reset(32));
    EXPECT_EQ(bitmap.GetNewest(), 32);
    uint8_t ackDue = 0;
    // Ids 1..32 in any order, each once.
    for (uint16_t id : {5, 1, 32, 8, 2, 3, 4, 6, 7})
        EXPECT_TRUE(bitmap.Accept(id, ackDue)) << id;
    EXPECT_EQ(ackDue, 3);
    ackDue = 0;
    EXPECT_FALSE(bitmap.Accept(5, ackDue)) << "a duplicate";
    EXPECT_EQ(ackDue, 0) << "only acceptance marks an acknowledgement due";
    // 33 needs the oldest byte (1..8) whole: it is. 41 needs 9..16 whole: it is not.
    EXPECT_TRUE(bitmap.Accept(33, ackDue));
    EXPECT_EQ(bitmap.GetNewest(), 40);
    EXPECT_FALSE(bitmap.Accept(41, ackDue));
    EXPECT_TRUE(bitmap.Test(33));
    EXPECT_TRUE(bitmap.Test(32));
    EXPECT_FALSE(bitmap.Test(31));
    EXPECT_FALSE(bitmap.Accept(8, ackDue)) << "id 8 left with its byte";
    EXPECT_FALSE(bitmap.Accept(73, ackDue)) << "33 ahead of 40 is past 32 bits";
    for (uint16_t id = 9; id <= 16; ++id)
        EXPECT_TRUE(bitmap.Accept(id, ackDue)) << id;
    EXPECT_TRUE(bitmap.Accept(41, ackDue));
    EXPECT_EQ(bitmap.GetNewest(), 48);
}

// A lost section's receipts: those taken since the last section are unmarked (a resend of them is
// new again), those an earlier section carried stay, also across the bitmap's advance.
TEST(ChannelRecords, ReceivedIdBitmapForgetsOnlyTheReceiptsSinceTheLastSection)
{
    ReceivedIdBitmap bitmap;
    ASSERT_TRUE(bitmap.Reset(32));
    uint8_t ackDue = 0;
    uint8_t section[6] = {};
    for (uint16_t id = 1; id <= 10; ++id)
        ASSERT_TRUE(bitmap.Accept(id, ackDue)) << id;
    EXPECT_EQ(bitmap.WriteSection(section), 6u);
    // Id k at distance 32 - k from the newest (32): bytes oldest first, bit (32 - k) % 8.
    EXPECT_EQ(section[2], 0xFF);
    EXPECT_EQ(section[3], 0x03 << 6);
    for (uint16_t id : {11, 12, 33})
        ASSERT_TRUE(bitmap.Accept(id, ackDue)) << id;
    bitmap.ForgetFresh();
    EXPECT_EQ(bitmap.WriteSection(section), 6u);
    EXPECT_EQ(bitmap.GetNewest(), 40);
    const uint8_t expected[6] = {0, 40, 0xC0, 0x00, 0x00, 0x00};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(section[i], expected[i]) << i;
    for (uint16_t id : {10, 9})
        EXPECT_TRUE(bitmap.Test(id)) << id;
    for (uint16_t id : {11, 12, 33})
        EXPECT_FALSE(bitmap.Test(id)) << id;
    // The forgotten ids come as new; one the last section carried stays a duplicate.
    EXPECT_TRUE(bitmap.Accept(12, ackDue));
    EXPECT_FALSE(bitmap.Accept(10, ackDue));
    // Nothing fresh since the section: forgetting then changes nothing.
    bitmap.WriteSection(section);
    bitmap.ForgetFresh();
    EXPECT_TRUE(bitmap.Test(12));
}

TEST(ChannelRecords, LegacyReliableWindowRows)
{
    ConsoleCapture console(true);
    ReliableReceiveWindow window;
    ASSERT_TRUE(window.Reset(kAcks32));
    uint8_t ackDue = 0;
    for (uint16_t id = 1; id <= 100; ++id)
        ASSERT_TRUE(window.Accept(id, ackDue)) << id;
    EXPECT_EQ(window.GetLastId(), 100);
    // 33 ahead is past a 32-bit window; 32 ahead shifts out 32 received ids.
    EXPECT_FALSE(window.Accept(133, ackDue));
    EXPECT_NE(console.Text().find("Warning: receive reliable message younger than window size last was {100} incoming is {133}\n"),
              std::string::npos);
    EXPECT_TRUE(window.Accept(132, ackDue));
    // Now only 132 is marked: 2 ahead pushes out unseen 101: refused.
    console.Take();
    EXPECT_FALSE(window.Accept(134, ackDue));
    EXPECT_NE(console.Text().find("Warning: not all old messages was acknowledged\n"), std::string::npos);
    // Behind: 31 back is inside (new, then a duplicate); 32 back is outside.
    ackDue = 0;
    EXPECT_TRUE(window.Accept(101, ackDue));
    EXPECT_EQ(ackDue, 3);
    ackDue = 0;
    EXPECT_FALSE(window.Accept(101, ackDue));
    EXPECT_EQ(ackDue, 3) << "a duplicate is acknowledged again";
    console.Take();
    EXPECT_FALSE(window.Accept(100, ackDue));
    EXPECT_NE(console.Text().find("Warning: receive reliable message older then window size\n"), std::string::npos);
}
} // namespace MORIX_TEST_LOCAL
