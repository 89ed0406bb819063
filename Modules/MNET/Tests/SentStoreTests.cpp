// The sender's stores of reliable messages against acknowledgement sections written by hand:
// the legacy resend ring (acknowledged ids release their packets at once and their records once
// they are the oldest; ids not in the ring and ids too far behind change nothing) and the
// current envelope store (an id equal to the window's limit, one newer, the byte ring merged
// from the right byte, ids never sent left unmarked, the limit moving over whole bytes, and the
// slots following the ids across the 16-bit wrap for every window size).
#include "Modules/MNET/Protocol/ReceivePath.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Modules/MNET/Config/ConnectionConfig.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::mnet;

// The records' hostId field carries the reliable id they were stored under.
class RecordingOwner final : public SentMessageOwner
{
public:
    void ReleaseSentPacket(NetTimerMessage& message) override { packets.push_back(uint16_t(message.hostId)); }
    void ReleaseSentRecord(NetTimerMessage& message) override { records.push_back(uint16_t(message.hostId)); }
    void Clear()
    {
        packets.clear();
        records.clear();
    }
    std::vector<uint16_t> packets;
    std::vector<uint16_t> records;
};

using Ids = std::vector<uint16_t>;

TEST(SentStores, ResendRingReleasesAcknowledgedMessages)
{
    ResendRing ring;
    ASSERT_TRUE(ring.Create(kAcks32));
    EXPECT_EQ(ring.GetCapacity(), 32u);
    NetTimerMessage messages[6];
    for (uint16_t id = 1; id <= 5; ++id)
    {
        messages[id].hostId = id;
        ASSERT_TRUE(ring.Store(messages[id]));
    }
    RecordingOwner owner;
    // Id 5 with bits 0 and 2: ids 5 and 3. Their packets go back; the oldest (1) still waits,
    // so no record does.
    const uint8_t ids5and3[4] = {0x00, 0x00, 0x00, 0x05};
    EXPECT_TRUE(ring.Acknowledge(5, ids5and3, 4, 5, owner));
    EXPECT_EQ(owner.packets, (Ids{5, 3}));
    EXPECT_EQ(owner.records, Ids{});
    EXPECT_EQ(ring.GetCount(), 5u);
    // Again: already acknowledged, nothing more.
    owner.Clear();
    EXPECT_TRUE(ring.Acknowledge(5, ids5and3, 4, 5, owner));
    EXPECT_EQ(owner.packets, Ids{});
    // Id 2 with bits 0 and 1: ids 2 and 1; then 1, 2 and 3 leave the ring from the oldest end.
    const uint8_t ids2and1[4] = {0x00, 0x00, 0x00, 0x03};
    EXPECT_TRUE(ring.Acknowledge(2, ids2and1, 4, 5, owner));
    EXPECT_EQ(owner.packets, (Ids{2, 1}));
    EXPECT_EQ(owner.records, (Ids{1, 2, 3}));
    EXPECT_EQ(ring.GetCount(), 2u);
    EXPECT_EQ(ring.At(1), &messages[4]);
    // Ids not in the ring (older than id 4, the oldest kept) change nothing.
    owner.Clear();
    const uint8_t older[4] = {0x80, 0x00, 0x00, 0x0C};
    EXPECT_TRUE(ring.Acknowledge(3, older, 4, 5, owner));
    EXPECT_EQ(owner.packets, Ids{});
    EXPECT_EQ(ring.GetCount(), 2u);
    // 512 behind the last id sent is still inside; 513 behind is out of the window.
    EXPECT_TRUE(ring.Acknowledge(uint16_t(5 - 512), older, 4, 5, owner));
    const uint8_t all[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(ring.Acknowledge(uint16_t(5 - 513), all, 4, 5, owner));
    EXPECT_EQ(owner.packets, Ids{});
    // A reset hands the rest back: 4 and 5 were never acknowledged... 5 was: its packet went.
    ring.Reset(&owner);
    EXPECT_EQ(owner.packets, Ids{4});
    EXPECT_EQ(owner.records, (Ids{4, 5}));
    EXPECT_EQ(ring.GetCount(), 0u);
}

TEST(SentStores, EnvelopeStoreMergesTheBitmapFromTheRightByte)
{
    SentEnvelopeStore store;
    ASSERT_TRUE(store.Create(kAcks32));
    EXPECT_EQ(store.GetLimit(), 32);
    NetTimerMessage messages[12];
    for (uint16_t id = 1; id <= 10; ++id)
    {
        messages[id].hostId = id;
        uint16_t stored = 0;
        ASSERT_TRUE(store.Store(messages[id], stored));
        ASSERT_EQ(stored, id);
    }
    RecordingOwner owner;
    // An id equal to the limit is accepted; a newer one is not.
    const uint8_t none[4] = {};
    EXPECT_TRUE(store.Acknowledge(32, none, 4, owner));
    EXPECT_FALSE(store.Acknowledge(40, none, 4, owner));
    EXPECT_EQ(owner.packets, Ids{});
    // Id 8: 24 behind the limit, so its last byte (ids 1..8, oldest in the top bit) lands on
    // the ring's first byte. Ids 1, 2, 3.
    const uint8_t first3[4] = {0x00, 0x00, 0x00, 0xE0};
    EXPECT_TRUE(store.Acknowledge(8, first3, 4, owner));
    EXPECT_EQ(owner.packets, (Ids{1, 2, 3}));
    EXPECT_EQ(owner.records, (Ids{1, 2, 3}));
    EXPECT_EQ(store.GetLimit(), 32);
    // Id 16: ids 1..8 whole, then 9, 10 and 11, which was never sent and stays unmarked. The
    // ring's first byte is now whole: the limit moves on by 8.
    owner.Clear();
    const uint8_t upTo11[4] = {0x00, 0x00, 0xFF, 0xE0};
    EXPECT_TRUE(store.Acknowledge(16, upTo11, 4, owner));
    EXPECT_EQ(owner.packets, (Ids{4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(store.GetLimit(), 40);
    EXPECT_EQ(store.Held(11), nullptr);
    // Stored now, 11 waits for an acknowledgement of its own: the earlier mark did not stick.
    messages[11].hostId = 11;
    uint16_t stored = 0;
    ASSERT_TRUE(store.Store(messages[11], stored));
    ASSERT_EQ(stored, 11);
    EXPECT_EQ(store.Held(11), &messages[11]);
    owner.Clear();
    const uint8_t only11[4] = {0x00, 0x00, 0x00, 0x20};
    EXPECT_TRUE(store.Acknowledge(16, only11, 4, owner));
    EXPECT_EQ(owner.packets, Ids{11});
    EXPECT_EQ(store.Held(11), nullptr);
}

TEST(SentStores, EnvelopeSlotsFollowTheIdsAcrossTheWrap)
{
    // A full window carried across id 65535: with slots taken as (id - 1) mod T, 96 (which does
    // not divide 65536) would put id 1 into the slot of an id still in flight.
    constexpr uint32_t kRounds = 8400; // eight ids each: past 65,535 and on
    for (uint32_t acks : {uint32_t(kAcks32), uint32_t(kAcks96), uint32_t(kAcks128)})
    {
        SentEnvelopeStore store;
        ASSERT_TRUE(store.Create(acks));
        const uint32_t capacity = store.GetCapacity();
        const uint32_t bytes = capacity / 8;
        std::unique_ptr<NetTimerMessage[]> messages(new NetTimerMessage[kRounds * 8 + capacity]);
        uint32_t next = 0;
        auto storeOne = [&] {
            uint16_t id = 0;
            const bool stored = store.Store(messages[next], id);
            messages[next++].hostId = id;
            return stored;
        };
        for (uint32_t i = 0; i + 8 < capacity; ++i)
            ASSERT_TRUE(storeOne());
        RecordingOwner owner;
        uint8_t bitmap[16] = {};
        bitmap[bytes - 1] = 0xFF;
        uint32_t mismatches = 0;
        for (uint32_t round = 0; round < kRounds; ++round)
        {
            for (uint32_t i = 0; i < 8; ++i)
                ASSERT_TRUE(storeOne()) << round;
            uint16_t extra = 0;
            NetTimerMessage spare;
            EXPECT_FALSE(store.Store(spare, extra)) << "the window is full";
            // The oldest byte of the window, acknowledged by the last byte of the section.
            const uint16_t oldest = static_cast<uint16_t>(store.GetLimit() - capacity + 1);
            owner.Clear();
            ASSERT_TRUE(store.Acknowledge(static_cast<uint16_t>(oldest + 7), bitmap, bytes, owner));
            for (uint32_t i = 0; i < 8; ++i)
                mismatches += owner.records.size() != 8 || owner.records[i] != uint16_t(oldest + i);
        }
        EXPECT_EQ(mismatches, 0u) << acks;
        EXPECT_EQ(store.GetAssigned(), uint16_t(kRounds * 8 + capacity - 8)) << acks;
    }
}
} // namespace MORIX_TEST_LOCAL
