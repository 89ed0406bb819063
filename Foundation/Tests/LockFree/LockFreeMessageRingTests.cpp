#include "Foundation/LockFree/LockFreeMessageRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Foundation/Tests/Fixtures/TestDoorbell.h"
#include "Foundation/Threads/Thread.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

TEST(LockFreeMessageRing, InitAcceptsOnlyPowersOfTwoFromSixteen)
{
    struct Case
    {
        uint32_t size;
        bool accepted;
    };
    const Case cases[] = {{0, false}, {8, false}, {12, false}, {1000, false}, {0x80000001u, false}, {16, true}, {4096, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        test::LogCapture capture;
        LockFreeMessageRing ring;
        EXPECT_EQ(ring.Init(c.size), c.accepted);
        EXPECT_EQ(capture.Records().empty(), c.accepted);
    }
}

TEST(LockFreeMessageRing, RecordsComeBackInOrderWithTheirLengths)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(256));
    EXPECT_EQ(ring.PeekSize(), 0u);
    uint8_t buffer[64];
    EXPECT_FALSE(ring.Read(buffer, sizeof(buffer)));

    const uint32_t lengths[] = {5, 0, 1, 8, 13};
    for (uint32_t i = 0; i < 5; ++i)
    {
        std::vector<uint8_t> data = Pattern(lengths[i], static_cast<uint8_t>(i));
        ASSERT_TRUE(ring.Write(data.data(), lengths[i]));
    }
    for (uint32_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ring.PeekSize(), lengths[i]);
        memset(buffer, 0xEE, sizeof(buffer));
        uint32_t length = 99;
        ASSERT_TRUE(ring.Read(buffer, sizeof(buffer), &length));
        EXPECT_EQ(length, lengths[i]);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + lengths[i]), Pattern(lengths[i], static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(ring.PeekSize(), 0u);
    EXPECT_FALSE(ring.Read(buffer, sizeof(buffer)));
}

TEST(LockFreeMessageRing, FiveByteRecordTakesTwelveBytes)
{
    EXPECT_EQ(LockFreeMessageRing::RecordFootprint(5), 12u);
    EXPECT_EQ(LockFreeMessageRing::RecordFootprint(0), 4u);
    EXPECT_EQ(LockFreeMessageRing::RecordFootprint(8), 12u);

    // A 32-byte ring holds two 5-byte records (24 bytes); a third would touch the reader.
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(32));
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(ring.Write(data, 5));
    EXPECT_TRUE(ring.Write(data, 5));
    EXPECT_FALSE(ring.Write(data, 5));
    // Of the remaining 8 bytes a header-only record takes 4; a 1-byte record needs 8 and
    // would end on the read offset.
    EXPECT_TRUE(ring.Write(data, 0));
    EXPECT_FALSE(ring.Write(data, 1));
}

TEST(LockFreeMessageRing, FullRingRefusesUntilReaderFreesSpaceThenWraps)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(4096));
    int accepted = 0;
    const uint8_t record[8] = {};
    while (ring.Write(record, sizeof(record)))
    {
        ++accepted;
        ASSERT_LT(accepted, 4096);
    }
    // 12-byte records: 341 fit (4,092 bytes); the 342nd would end on the read offset.
    EXPECT_EQ(accepted, 341);

    uint8_t buffer[8];
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    // The freed 12 bytes at the start take a record whose header sits in the last four
    // bytes of the buffer and whose data wraps to the start.
    const uint8_t wrapped[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_TRUE(ring.Write(wrapped, 8));
    EXPECT_FALSE(ring.Write(wrapped, 8));
    for (int i = 1; i < accepted; ++i)
        ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    EXPECT_EQ(memcmp(buffer, wrapped, 8), 0);
    EXPECT_FALSE(ring.Read(buffer, sizeof(buffer)));
}

TEST(LockFreeMessageRing, RecordSplitAtBufferEndReadsBackIntact)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(64));
    uint8_t buffer[64];
    // Move both offsets to 40: the next record's data runs from 44 across the end.
    const std::vector<uint8_t> filler = Pattern(36, 1);
    ASSERT_TRUE(ring.Write(filler.data(), 36));
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));

    const std::vector<uint8_t> data = Pattern(30, 3);
    void* record = ring.Reserve(30);
    ASSERT_NE(record, nullptr);
    // Written in two calls at different offsets, the second one crossing the end.
    ring.CopyIntoRecord(record, data.data(), 0, 10);
    ring.WriteAndCommit(record, data.data() + 10, 10, 20);

    memset(buffer, 0, sizeof(buffer));
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    EXPECT_EQ(memcmp(buffer, data.data(), 30), 0);
}

TEST(LockFreeMessageRing, LongestRecordFitsAndLongerOneIsRefusedWithError)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(64));
    EXPECT_EQ(ring.GetMaxRecordLength(), 56u);
    {
        // Longer records would wrap over unread data; they are refused, not retried.
        test::LogCapture capture;
        for (uint32_t length : {57u, 100u, 0xFFFFFFFEu})
        {
            SCOPED_TRACE(length);
            EXPECT_EQ(ring.Reserve(length), nullptr);
        }
        EXPECT_EQ(capture.Records().size(), 3u);
    }
    const std::vector<uint8_t> data = Pattern(56, 5);
    ASSERT_TRUE(ring.Write(data.data(), 56));
    uint8_t buffer[128];
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    EXPECT_EQ(memcmp(buffer, data.data(), 56), 0);

    // With both offsets at 60, a 100-byte record would end at (60 + 104) & 63 = 36, short
    // of the read offset: the wrap test alone would let it run over the whole ring.
    const std::vector<uint8_t> large = Pattern(100, 6);
    {
        test::LogCapture capture;
        EXPECT_FALSE(ring.Write(large.data(), 100));
        EXPECT_EQ(capture.Records().size(), 1u);
    }
    EXPECT_FALSE(ring.Read(buffer, sizeof(buffer)));
    ASSERT_TRUE(ring.Write(data.data(), 56));
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    EXPECT_EQ(memcmp(buffer, data.data(), 56), 0);
}

TEST(LockFreeMessageRing, RecordLongerThanDestinationIsSkippedWithoutOverrun)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(256));
    const std::vector<uint8_t> large = Pattern(20, 1);
    const std::vector<uint8_t> small = Pattern(6, 2);
    ASSERT_TRUE(ring.Write(large.data(), 20));
    ASSERT_TRUE(ring.Write(small.data(), 6));

    // The destination has room for 8 bytes; the guard bytes behind it must stay intact.
    uint8_t buffer[16];
    memset(buffer, 0xAB, sizeof(buffer));
    {
        test::LogCapture capture;
        EXPECT_FALSE(ring.Read(buffer, 8));
        EXPECT_EQ(capture.Records().size(), 1u);
    }
    for (uint8_t byte : buffer)
        EXPECT_EQ(byte, 0xAB);
    // A record of exactly the destination's size is not overrun by its padding either.
    EXPECT_EQ(ring.PeekSize(), 6u);
    ASSERT_TRUE(ring.Read(buffer, 6));
    EXPECT_EQ(memcmp(buffer, small.data(), 6), 0);
    EXPECT_EQ(buffer[6], 0xAB);
    EXPECT_EQ(buffer[7], 0xAB);
}

TEST(LockFreeMessageRing, CopyPastRecordEndIsRefusedButRecordIsStillCommitted)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(64));
    const std::vector<uint8_t> data = Pattern(16, 4);
    void* record = ring.Reserve(8);
    ASSERT_NE(record, nullptr);
    {
        test::LogCapture capture;
        ring.WriteAndCommit(record, data.data(), 4, 8);
        EXPECT_EQ(capture.Records().size(), 1u);
    }
    // Committed: readable, and later records are not held back.
    EXPECT_EQ(ring.PeekSize(), 8u);
    ASSERT_TRUE(ring.Write(data.data(), 4));
    uint8_t buffer[16];
    EXPECT_TRUE(ring.Read(buffer, sizeof(buffer)));
    ASSERT_TRUE(ring.Read(buffer, sizeof(buffer)));
    EXPECT_EQ(memcmp(buffer, data.data(), 4), 0);
}

// Records become readable in reservation order: a record reserved later and written at
// once waits for the earlier reservation to be committed.
TEST(LockFreeMessageRing, LaterRecordWaitsForEarlierReservationToCommit)
{
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(256));
    const uint32_t first = 0x11111111;
    const uint32_t second = 0x22222222;
    void* record = ring.Reserve(sizeof(first));
    ASSERT_NE(record, nullptr);

    std::atomic<bool> secondWritten{false};
    std::thread writer([&] {
        EXPECT_TRUE(ring.Write(&second, sizeof(second)));
        secondWritten.store(true);
    });
    // Give the writer time to reserve behind the first record; it must then wait in its
    // commit. On a slow machine it may not have started yet, which proves less but never
    // fails wrongly.
    Thread::SleepSeconds(0.02);
    EXPECT_FALSE(secondWritten.load());
    EXPECT_EQ(ring.PeekSize(), 0u);

    ring.WriteAndCommit(record, &first, 0, sizeof(first));
    writer.join();
    uint32_t value = 0;
    ASSERT_TRUE(ring.Read(&value, sizeof(value)));
    EXPECT_EQ(value, first);
    ASSERT_TRUE(ring.Read(&value, sizeof(value)));
    EXPECT_EQ(value, second);
}

TEST(LockFreeMessageRing, ManyWritersOneReaderReceiveEveryRecordIntactAndInWriterOrder)
{
    constexpr int kWriters = 4;
    constexpr int kRecordsPerWriter = 4000;
    // A small ring so that records wrap around its end over and over.
    LockFreeMessageRing ring;
    ASSERT_TRUE(ring.Init(512));

    struct Header
    {
        uint32_t writer;
        uint32_t sequence;
    };
    auto lengthOf = [](uint32_t writer, uint32_t sequence) {
        return static_cast<uint32_t>(sizeof(Header) + (writer * 13 + sequence * 7) % 53);
    };
    auto byteAt = [](uint32_t writer, uint32_t sequence, uint32_t i) { return static_cast<uint8_t>(writer * 31 + sequence * 17 + i); };

    // A full ring waits for the reader and an empty one for the writers: each side sleeps
    // until the other has moved.
    test::TestDoorbell recordWritten;
    test::TestDoorbell recordRead;
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < kWriters; ++w)
    {
        writers.emplace_back([&, w] {
            while (!go.load())
                std::this_thread::yield();
            uint8_t record[128];
            for (uint32_t s = 0; s < kRecordsPerWriter; ++s)
            {
                const uint32_t length = lengthOf(w, s);
                const Header header{w, s};
                memcpy(record, &header, sizeof(header));
                for (uint32_t i = sizeof(Header); i < length; ++i)
                    record[i] = byteAt(w, s, i);
                // Half of the records go through the two-step form.
                if (s % 2 == 0)
                {
                    recordRead.WaitUntil([&] { return ring.Write(record, length); });
                }
                else
                {
                    void* reserved = nullptr;
                    recordRead.WaitUntil([&] { return (reserved = ring.Reserve(length)) != nullptr; });
                    ring.CopyIntoRecord(reserved, record, 0, sizeof(Header));
                    ring.WriteAndCommit(reserved, record + sizeof(Header), sizeof(Header), length - sizeof(Header));
                }
                recordWritten.Ring();
            }
        });
    }

    std::vector<uint32_t> nextSequence(kWriters, 0);
    int received = 0;
    int faults = 0;
    uint8_t buffer[256];
    go.store(true);
    while (received < kWriters * kRecordsPerWriter)
    {
        uint32_t length = 0;
        recordWritten.WaitUntil([&] { return ring.Read(buffer, sizeof(buffer), &length); });
        recordRead.Ring();
        ++received;
        Header header;
        memcpy(&header, buffer, sizeof(header));
        if (length < sizeof(Header) || header.writer >= kWriters || header.sequence != nextSequence[header.writer] ||
            length != lengthOf(header.writer, header.sequence))
        {
            ++faults;
            continue;
        }
        ++nextSequence[header.writer];
        for (uint32_t i = sizeof(Header); i < length; ++i)
            faults += buffer[i] != byteAt(header.writer, header.sequence, i);
    }
    for (std::thread& writer : writers)
        writer.join();

    EXPECT_EQ(faults, 0);
    for (uint32_t w = 0; w < kWriters; ++w)
        EXPECT_EQ(nextSequence[w], static_cast<uint32_t>(kRecordsPerWriter));
    EXPECT_EQ(ring.PeekSize(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
