// The stored form of the build settings record against bytes written from its field table by
// an independent writer (Python's struct): the 56 bytes with zero padding, both byte orders, the
// type tree's rows, and the tolerant read of a stream that lacks a field.
#include "Modules/AI/NavMesh/Common/NavMeshBuildSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the Python writer and turns its hex output into bytes. Error output is folded into the same
// text, so a failing script does not show up as a failure of its own; the size checks in the tests
// are there to notice it.
dynamic_array<uint8_t> WrittenStream(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " MORIX_AI_SETTINGS_STREAMS "/NavSettingsStreams.py " + arguments + " 2>&1";
    const std::vector<uint8_t> bytes = test::BytesFromHex(test::CommandOutput(command));
    dynamic_array<uint8_t> result;
    result.assign(bytes.data(), bytes.data() + bytes.size());
    return result;
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Copies the raw memory of the record, so a comparison covers the three padding bytes as well as
// the fields. A field-by-field comparison would miss them.
std::vector<uint8_t> RecordBytes(const NavMeshBuildSettings& settings)
{
    std::vector<uint8_t> bytes(sizeof(settings));
    std::memcpy(bytes.data(), &settings, sizeof(settings));
    return bytes;
}

// Writes the record as the root "Base" in native byte order. The argument is not const because the
// same Transfer function serves reading and writing.
dynamic_array<uint8_t> WriteRecord(NavMeshBuildSettings& settings)
{
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    transfer.Transfer(settings, "Base");
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Reads with the plain or the byte-swapping transfer, chosen by the template argument. The result
// of EndReading is compared with the stream's size, which catches a field that is skipped or read
// twice even when the values look right.
template<class Read>
uint64_t ReadRecord(const dynamic_array<uint8_t>& bytes, NavMeshBuildSettings& settings)
{
    MemoryStreamCacheReader cache(bytes);
    Read transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    transfer.Transfer(settings, "Base");
    return transfer.GetCacheReader().EndReading();
}

template<class T>
void BuildTree(T& value, TypeTree& tree)
{
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(value, "Base", T::kTypeName);
}

// Reads bytes through the tree they were stored with, not through the current layout. The tree and
// the bytes must belong together, since the stream itself carries no field names: the full record
// is 56 bytes of plain values.
template<class T>
void ReadWithStoredTree(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, T& value, TransferOptionFlags flags)
{
    MemoryStreamCacheReader cache(bytes);
    TypeTreeReadTransfer transfer(tree.Root(), 0, bytes.size(), flags, kMemTempAlloc);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    transfer.TransferRoot(value, T::kTypeName);
    transfer.GetCacheReader().EndReading();
}

// Gives the fields values that are easy to tell apart. The fractions are sums of powers of two
// (0.0625 is 1/16), so the decimal text given to Python and the literals here yield the same float
// bits.
NavMeshBuildSettings Unusual()
{
    NavMeshBuildSettings s;
    s.agentTypeID = -1372625422;
    s.agentRadius = 0.25f;
    s.agentHeight = 1.5f;
    s.agentSlope = 30.0f;
    s.agentClimb = 0.125f;
    s.ledgeDropHeight = 3.0f;
    s.maxJumpAcrossDistance = 4.0f;
    s.minRegionArea = 7.5f;
    s.manualCellSize = 1;
    s.cellSize = 0.0625f;
    s.manualTileSize = 1;
    s.tileSize = 96;
    s.accuratePlacement = 1;
    s.debug.flags = 0xA5;
    return s;
}
// The same values as Unusual, spelled for the script; 165 is 0xA5. A change to one has to be made
// in the other, or the byte comparisons fail.
const char* kUnusualArguments = "agentTypeID=-1372625422 agentRadius=0.25 agentHeight=1.5 agentSlope=30 agentClimb=0.125 ledgeDropHeight=3 "
                                "maxJumpAcrossDistance=4 minRegionArea=7.5 manualCellSize=1 cellSize=0.0625 manualTileSize=1 tileSize=96 "
                                "accuratePlacement=1 flags=165";

TEST(NavMeshBuildSettingsTransfer, ADefaultRecordIsItsFiftySixStoredBytes)
{
    NavMeshBuildSettings settings;
    const dynamic_array<uint8_t> expected = WrittenStream("record");
    // Thirteen fields of 4 bytes make 52, the flags byte makes 53, and three alignment bytes bring
    // it to 56.
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(Bytes(WriteRecord(settings)), Bytes(expected));
    // The record in memory is its stored form, padding included: the tile hash reads it so.
    EXPECT_EQ(RecordBytes(settings), Bytes(expected));
}

TEST(NavMeshBuildSettingsTransfer, EveryFieldInOrderBothWays)
{
    NavMeshBuildSettings settings = Unusual();
    const dynamic_array<uint8_t> expected = WrittenStream(std::string("record ") + kUnusualArguments);
    EXPECT_EQ(Bytes(WriteRecord(settings)), Bytes(expected));

    NavMeshBuildSettings read;
    // The expected bytes come from the script and not from WriteRecord, so a mistake made alike in
    // writing and reading cannot cancel out.
    EXPECT_EQ(ReadRecord<BinaryReadTransfer>(expected, read), expected.size());
    EXPECT_EQ(RecordBytes(read), RecordBytes(Unusual()));

    // Big-endian data of the same layout through the byte-swapping read.
    const dynamic_array<uint8_t> foreign = WrittenStream(std::string("record big ") + kUnusualArguments);
    // In this stream a tileSize of 96 is 00 00 00 60, where the little-endian form is 60 00 00 00.
    // The single flags byte reads the same either way.
    NavMeshBuildSettings swapped;
    EXPECT_EQ(ReadRecord<SwappedBinaryReadTransfer>(foreign, swapped), foreign.size());
    EXPECT_EQ(RecordBytes(swapped), RecordBytes(Unusual()));
}

TEST(NavMeshBuildSettingsTransfer, ThePaddingStaysZeroThroughCopiesAndReads)
{
    NavMeshBuildSettings dirty;
    // Only the padding is dirtied. A plain memberwise copy would carry the 0x7F along, and two
    // records with equal fields would then differ in their bytes.
    std::memset(dirty.debug.pad, 0x7F, sizeof(dirty.debug.pad));
    dirty.debug.flags = 3;
    NavMeshBuildSettings copied(dirty);
    EXPECT_EQ(copied.debug.flags, 3);
    // The OR of the three bytes is 0 only when each of them is 0.
    EXPECT_EQ(copied.debug.pad[0] | copied.debug.pad[1] | copied.debug.pad[2], 0);
    NavMeshBuildSettings assigned;
    assigned = dirty;
    EXPECT_EQ(assigned.debug.pad[0] | assigned.debug.pad[1] | assigned.debug.pad[2], 0);

    // A stream whose alignment bytes are not zero leaves the padding zero.
    dynamic_array<uint8_t> stream = WrittenStream("record flags=9");
    ASSERT_EQ(stream.size(), 56u);
    // The flags byte sits at offset 52, so 53 to 55 are the alignment bytes after it.
    stream[53] = 0xEE;
    stream[54] = 0xEE;
    stream[55] = 0xEE;
    NavMeshBuildSettings read;
    // Filled beforehand, so a zero found afterwards must have been put there by the read and
    // cannot be left over from construction.
    std::memset(read.debug.pad, 0x55, sizeof(read.debug.pad));
    // The three alignment bytes still count as consumed although their values are dropped.
    EXPECT_EQ(ReadRecord<BinaryReadTransfer>(stream, read), 56u);
    EXPECT_EQ(read.debug.flags, 9);
    EXPECT_EQ(read.debug.pad[0] | read.debug.pad[1] | read.debug.pad[2], 0);
    // The writer writes zero alignment whatever the member held before.
    std::memset(read.debug.pad, 0x55, sizeof(read.debug.pad));
    EXPECT_EQ(Bytes(WriteRecord(read)), Bytes(WrittenStream("record flags=9")));
}

TEST(NavMeshBuildSettingsTransfer, TheTypeTreeHasTheRowsOfTheStoredForm)
{
    NavMeshBuildSettings settings;
    TypeTree tree;
    BuildTree(settings, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // An alignment marks the last field before it (0x4000) and every node holding it (0x8000);
    // a node's size is the sum of its fields' sizes, the alignment left out.
    const uint32_t kAligned = 0x4000;
    const uint32_t kHoldsAlignment = 0x8000;
    // The record's 53 is 13 × 4 + 1. The mark 0x8000 climbs from the flags through "debug" to the
    // root, while the 4-byte fields carry no mark.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "NavMeshBuildSettings", 53, kHoldsAlignment},
        {1, "agentTypeID", "int", 4, 0},
        {1, "agentRadius", "float", 4, 0},
        {1, "agentHeight", "float", 4, 0},
        {1, "agentSlope", "float", 4, 0},
        {1, "agentClimb", "float", 4, 0},
        {1, "ledgeDropHeight", "float", 4, 0},
        {1, "maxJumpAcrossDistance", "float", 4, 0},
        {1, "minRegionArea", "float", 4, 0},
        {1, "manualCellSize", "int", 4, 0},
        {1, "cellSize", "float", 4, 0},
        {1, "manualTileSize", "int", 4, 0},
        {1, "tileSize", "int", 4, 0},
        {1, "accuratePlacement", "int", 4, 0},
        {1, "debug", "NavMeshBuildDebugSettings", 1, kHoldsAlignment},
        {2, "m_Flags", "UInt8", 1, kAligned},
    };
    EXPECT_EQ(rows, expected);
    // The version is part of the stored form; raising it in the record's Transfer has to be
    // matched here.
    EXPECT_EQ(tree.Root().Node().version, 2);
}

// Data stored without "tileSize" (an older layout), read through its own tree.
struct WithoutTileSize
{
    // The root type name of the real record, so that the tree passes for an earlier layout of it.
    static constexpr const char* kTypeName = "NavMeshBuildSettings";
    int32_t agentTypeID = 5;
    float agentRadius = 0.75f;
    float cellSize = 0.5f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same version as the current record, which leaves the absent fields as the only
        // difference.
        transfer.SetVersion(2);
        transfer.Transfer(agentTypeID, "agentTypeID");
        transfer.Transfer(agentRadius, "agentRadius");
        transfer.Transfer(cellSize, "cellSize");
    }
};

TEST(NavMeshBuildSettingsTransfer, TheTolerantReadKeepsAMissingFieldAndSwapsForeignValues)
{
    WithoutTileSize old;
    TypeTree tree;
    BuildTree(old, tree);
    dynamic_array<uint8_t> bytes;
    {
        MemoryStreamCacheWriter cache(bytes);
        BinaryWriteTransfer write;
        write.GetCacheWriter().InitWrite(cache);
        // Transfer is called directly, without a "Base" around it. The stream is three values of 4
        // bytes each, 12 bytes in all.
        old.Transfer(write);
        write.GetCacheWriter().CompleteWriting();
    }
    NavMeshBuildSettings read;
    // 77 is set in the destination and is nowhere in the stream, so finding it afterwards shows
    // that the read leaves an absent field untouched.
    read.tileSize = 77;
    ReadWithStoredTree(tree, bytes, read, kTransferOptionNone);
    EXPECT_EQ(read.agentTypeID, 5);
    EXPECT_EQ(read.agentRadius, 0.75f);
    EXPECT_EQ(read.cellSize, 0.5f);
    EXPECT_EQ(read.tileSize, 77);
    // The height is not among the three stored fields either and keeps its constructed value of 2.
    EXPECT_EQ(read.agentHeight, 2.0f);

    // The whole record in the other byte order, through the current tree and the swap flag.
    NavMeshBuildSettings current;
    TypeTree currentTree;
    BuildTree(current, currentTree);
    const dynamic_array<uint8_t> foreign = WrittenStream(std::string("record big ") + kUnusualArguments);
    NavMeshBuildSettings swapped;
    // Here the swap is an option flag on one transfer class; the plain read above has a class of
    // its own for it.
    ReadWithStoredTree(currentTree, foreign, swapped, kTransferOptionSwapEndianess);
    EXPECT_EQ(RecordBytes(swapped), RecordBytes(Unusual()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
