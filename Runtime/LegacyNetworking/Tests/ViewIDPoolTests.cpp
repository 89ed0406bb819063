// The view-ID batches a server grants and a client takes from, and the packed form of a view ID.
#include "Runtime/LegacyNetworking/ViewIDPool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// ID 0 is never handed out: batch 0 covers 0 to 49, but the first take gives 1, so the batch
// yields 49 IDs. The two takes here leave the 47 that the last check counts on, so an extra TakeID
// above it would change the sum.
TEST(ViewIDPool, TheServersFirstBatchStartsAtOneAndOwnersFollowTheTable)
{
    ViewIDPool pool;
    pool.Reset(50, 100, 0, -1);
    pool.FeedServerBatch(pool.AddBatchOwner(0));
    EXPECT_EQ(pool.TakeID(), NetworkViewID::MakeAllocatedID(1));
    EXPECT_EQ(pool.TakeID(), NetworkViewID::MakeAllocatedID(2));
    // AddBatchOwner answers the index of the new table entry, which is also the batch number.
    // Player 3 thus owns IDs 50 to 99 and player 4 owns 100 to 149.
    EXPECT_EQ(pool.AddBatchOwner(3), 1);
    EXPECT_EQ(pool.AddBatchOwner(4), 2);
    // 149 = 2 * 50 + 49 lies in batch 2; 150 in batch 3, past the table.
    EXPECT_EQ(pool.OwnerOf(NetworkViewID::MakeAllocatedID(149)), 4);
    EXPECT_EQ(pool.OwnerOf(NetworkViewID::MakeAllocatedID(150)), -1);
    // The same number 149 as a scene ID belongs to player 0, so the batch table is consulted for
    // allocated IDs only.
    EXPECT_EQ(pool.OwnerOf(NetworkViewID::MakeSceneID(149)), 0);
    // 47 of the first batch are left: (100 - 47 - 1) / 50 + 1 = 2 batches lift it to 100 or more.
    EXPECT_EQ(pool.BatchesToRequest(), 2);
}

// Batch 4 of 50 IDs covers 200 to 249, so 210 falls inside the grant and 260, in batch 5, outside
// it. The takes must come out in ascending order from 200.
TEST(ViewIDPool, AClientTakesFromItsBatchesAndCountsOutstandingRequests)
{
    ViewIDPool pool;
    pool.Reset(50, 100, 0, 5);
    pool.ReceiveBatch(4);
    EXPECT_EQ(pool.OwnerOf(NetworkViewID::MakeAllocatedID(210)), 5);
    EXPECT_EQ(pool.OwnerOf(NetworkViewID::MakeAllocatedID(260)), 0) << "a batch it was not granted is the server's";
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(pool.TakeID(), NetworkViewID::MakeAllocatedID(200 + static_cast<uint32_t>(i)));
    // 30 left, nothing outstanding: 2; with one outstanding: 1.
    EXPECT_EQ(pool.BatchesToRequest(), 2);
    // An outstanding request counts as a full batch already on hand: 30 + 50 = 80, and (100 - 80 -
    // 1) / 50 + 1 = 1. Without that, a client would ask again for batches already on their way.
    pool.AddOutstandingRequests(1);
    EXPECT_EQ(pool.BatchesToRequest(), 1);
    // These takes use up 220 to 249, so the next one finds no range left.
    for (int i = 0; i < 30; ++i)
        pool.TakeID();
    EXPECT_EQ(pool.TakeID(), NetworkViewID::Unassigned()) << "an empty pool answers the unassigned ID";
}

TEST(ViewIDPool, OnlyBatchesWhoseIDsPackAreAccepted)
{
    ViewIDPool pool;
    pool.Reset(50, 100, 0, 1);
    // 536870911 = 10737418 * 50 + 11: batch 10737417 ends at 536870899, 10737418 would pass it.
    EXPECT_TRUE(pool.IsPackableBatch(10737417));
    EXPECT_FALSE(pool.IsPackableBatch(10737418));
    EXPECT_FALSE(pool.IsPackableBatch(-1));
    // The whole batch is refused although its first twelve IDs, 536870900 to 536870911, would
    // still pack. Neither the client's nor the server's entry point may leave a trace of it.
    pool.ReceiveBatch(10737418);
    pool.FeedServerBatch(10737418);
    EXPECT_TRUE(pool.GetOwnBatches().empty());
    EXPECT_TRUE(pool.GetAvailableRanges().empty());
    pool.ReceiveBatch(10737417);
    ASSERT_EQ(pool.GetAvailableRanges().size(), 1u);
    EXPECT_EQ(pool.GetAvailableRanges()[0].first, 536870850);
    pool.Reset(0, 100, 0, 1);
    EXPECT_FALSE(pool.IsPackableBatch(0)) << "batches of no IDs are none";
}

// Each row sits on or just past a size limit. 1023 fills 10 bits and prefix 15 fills 4, which with
// two header bits makes 16; prefix 16 needs a fifth bit and forces the 32-bit form. Zero bits
// means that Pack wrote nothing because the ID fits no form.
TEST(NetworkViewID, PacksIntoTheShortestFormAndReadsBack)
{
    struct Row
    {
        NetworkViewID id;
        uint32_t bits;
    };
    NetworkViewID sceneSmall = NetworkViewID::MakeSceneID(1023);
    sceneSmall.SetLevelPrefix(15);
    NetworkViewID scenePrefix16 = NetworkViewID::MakeSceneID(1023);
    scenePrefix16.SetLevelPrefix(16);
    const Row rows[] = {
        {NetworkViewID::MakeAllocatedID(16383), 16},
        {NetworkViewID::MakeAllocatedID(16384), 32},
        {NetworkViewID::MakeAllocatedID(536870911), 32},
        {NetworkViewID::MakeAllocatedID(536870912), 0},
        {sceneSmall, 16},
        {scenePrefix16, 32},
        {NetworkViewID::MakeSceneID(16384), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.id.ToText().c_str()));
        peernet::BitStream stream;
        row.id.Pack(stream);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), row.bits);
        if (row.bits == 0)
            continue;
        stream.Write(uint32_t{0}); // room for the reader's minimum
        // Starting from an unrelated ID makes an Unpack that leaves its target alone fail the
        // comparison.
        NetworkViewID read = NetworkViewID::MakeAllocatedID(77);
        EXPECT_TRUE(read.Unpack(stream));
        EXPECT_EQ(read, row.id);
        // The padding written above must stay unread: the reader consumes exactly the bits Pack
        // produced.
        EXPECT_EQ(stream.GetReadOffset(), row.bits);
    }
    // Allocated 16384 is header 1 0 1 and 29 bits of 16384 = 0x4000 written low byte first:
    // 101 00000000 01000000 00000000 00000 -> bytes A0 08 00 00.
    peernet::BitStream stream;
    NetworkViewID::MakeAllocatedID(16384).Pack(stream);
    const uint8_t* bytes = stream.GetData();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0xA0, 0x08, 0x00, 0x00}));
}

TEST(NetworkViewID, ShortOrReservedFormsReadAsTheParts)
{
    const uint8_t fifteen[2] = {0x40, 0x00};
    peernet::BitStream shortStream(fifteen, 2);
    // Skipping one of the 16 bits leaves 15, one fewer than the shortest form. The failed read
    // must also overwrite the old ID 5 with the unassigned one.
    shortStream.IgnoreBits(1);
    NetworkViewID id = NetworkViewID::MakeAllocatedID(5);
    EXPECT_FALSE(id.Unpack(shortStream));
    EXPECT_EQ(id, NetworkViewID::Unassigned());
    // 1 1 0 then 61 more bits: a scene ID with number 0, three bits read.
    const uint8_t reserved[8] = {0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    peernet::BitStream stream(reserved, 8);
    EXPECT_TRUE(id.Unpack(stream));
    EXPECT_EQ(id, NetworkViewID::MakeSceneID(0));
    EXPECT_EQ(stream.GetReadOffset(), 3u);
    NetworkViewID scene = NetworkViewID::MakeSceneID(5);
    scene.SetLevelPrefix(2);
    EXPECT_EQ(std::string(scene.ToText().c_str()), "SceneID: 5 Level Prefix: 2");
    EXPECT_EQ(std::string(NetworkViewID::MakeAllocatedID(9).ToText().c_str()), "AllocatedID: 9");
}
// Bits are listed from the high end of each byte, so 0xA0 gives 10100000. An empty stream becomes
// "-" because the model's fields are split at whitespace, where an empty field would vanish and
// shift the rest.
std::string StreamBits(const peernet::BitStream& stream)
{
    std::string bits;
    for (uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        bits += (stream.GetData()[i / 8] >> (7 - i % 8) & 1) != 0 ? '1' : '0';
    return bits.empty() ? "-" : bits;
}

// The model's packed bits for the boundaries and 100,000 random IDs, and its reading of as many
// random streams of 15 to 70 bits, against the engine's.
TEST(NetworkViewID, PackAndUnpackAgreeWithTheModel)
{
    const test::ChildResult model =
        test::RunSystemPython({std::string(MORIX_LEGACY_NETWORK_FIXTURES) + "/viewid_model.py", "100000", "505"});
    ASSERT_EQ(model.exitCode, 0) << model.output.substr(0, 400);
    std::istringstream lines(model.output);
    std::string kind;
    size_t packs = 0;
    size_t unpacks = 0;
    while (lines >> kind)
    {
        if (kind == "P")
        {
            uint32_t prefix = 0, number = 0, type = 0;
            std::string bits;
            lines >> prefix >> number >> type >> bits;
            NetworkViewID id{prefix, number, type};
            peernet::BitStream stream;
            id.Pack(stream);
            ASSERT_EQ(StreamBits(stream), bits) << prefix << " " << number << " " << type;
            ++packs;
            continue;
        }
        // Any row not marked "P" is read as an unpack row, with its fields in exactly this order.
        uint32_t bitCount = 0;
        std::string hex;
        int ok = 0;
        uint32_t prefix = 0, number = 0, type = 0, consumed = 0;
        lines >> bitCount >> hex >> ok >> prefix >> number >> type >> consumed;
        const std::vector<uint8_t> bytes = test::BytesFromHex(hex == "-" ? std::string() : hex);
        peernet::BitStream stream;
        // The length is given in bits since it need not fill the last byte: 15 bits arrive as two
        // bytes, of which one bit is left out.
        stream.WriteBits(bytes.data(), bitCount, false);
        NetworkViewID id = NetworkViewID::MakeAllocatedID(12345);
        ASSERT_EQ(id.Unpack(stream), ok != 0) << hex << " " << bitCount;
        // The ID is compared for failed reads as well, so what Unpack leaves behind on failure has
        // to match the model too.
        ASSERT_EQ(id, (NetworkViewID{prefix, number, type})) << hex << " " << bitCount;
        ASSERT_EQ(stream.GetReadOffset(), consumed) << hex << " " << bitCount;
        ++unpacks;
    }
    // The loop ends quietly when the output runs out, so only these totals reveal a shortened run.
    // They are the 100000 requested rows plus 11 further pack rows and 5 further unpack rows.
    EXPECT_EQ(packs, 100011u) << "every row of the model was compared";
    EXPECT_EQ(unpacks, 100005u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
