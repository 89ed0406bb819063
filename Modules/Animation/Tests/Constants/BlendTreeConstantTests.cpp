/*
 * Checks the blend tree node records in three forms: the objects in memory, the byte stream, and
 * the type tree that describes the stream. Two tests write the expected bytes by hand, compare
 * them with the writer's output, then feed those same hand-written bytes to the reader, so writer
 * and reader are each held to the layout and not merely to one another. Another compares the type
 * tree's rows, and the last reads an old node layout through a type tree into the current node.
 * Each test owns a block allocator where it needs blob memory, and the arrays and records it fills
 * come from there.
 */
#include "Modules/Animation/Constants/BlendTreeConstant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/TypeConversions.h"
#include "Modules/Animation/Tests/Fixtures/ControllerBlobs.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// Three empty data records as a node's stream holds them: 1D, 2D, direct (with its padded bool).
HandWrittenBytes& EmptyNodeData(HandWrittenBytes& bytes)
{
    // Seven zero counts: one for the 1D thresholds, five for the 2D arrays and one for the direct
    // ids. With the bool padded to four bytes that makes 7 * 4 + 4 = 32 bytes. Returning the
    // writer lets a caller chain the node's remaining fields.
    return bytes.Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).UInt8(0).Align();
}

// The node starts with null record pointers, yet the stream has no null marker, so the bytes hold
// empty records and the reader creates real ones from them.
TEST(BlendTreeConstant, ANewLeafNodeIs64BytesAndReadsBackWithThreeEmptyRecords)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlendTreeNodeConstant* node = allocator.Construct<BlendTreeNodeConstant>(8);
    EXPECT_EQ(node->m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(node->m_BlendEventYID, 0xFFFFFFFFu);
    EXPECT_EQ(node->m_ClipID, 0xFFFFFFFFu);
    EXPECT_TRUE(node->m_Blend1dData.IsNull() && node->m_Blend2dData.IsNull() && node->m_BlendDirectData.IsNull());
    // The count sits right after the second parameter id, inside the pointer's 8 bytes.
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_ChildCount), 12u);
    // The four-byte count fills offsets 12 to 15, so the pointer lands on an 8-byte boundary with
    // no gap before it.
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_ChildIndices), 16u);

    // The 64 bytes are 16 for type, two ids and child count, 32 for the empty records, and 16 for
    // clip id, duration, cycle offset and the padded mirror flag.
    HandWrittenBytes expected;
    expected.Word(0).Word(0xFFFFFFFFu).Word(0xFFFFFFFFu).Int32(0);
    EmptyNodeData(expected).Word(0xFFFFFFFFu).Float(0).Float(0).UInt8(0).Align();
    ASSERT_EQ(expected.Size(), 64u);
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(*node, allocator);
    EXPECT_EQ(test::AsVector(bytes), expected.Get());

    BlendTreeNodeConstant read;
    const test::BlobReadResult result = test::ReadBinary(expected.ToArray(), read, allocator);
    EXPECT_EQ(result.consumed, 64u);
    EXPECT_FALSE(result.outOfBounds);
    // This must be an ASSERT, since the next lines dereference the records. A null pointer does
    // not survive this round trip as null.
    ASSERT_FALSE(read.m_Blend1dData.IsNull() || read.m_Blend2dData.IsNull() || read.m_BlendDirectData.IsNull());
    EXPECT_TRUE(read.m_Blend1dData->m_ChildThresholdArray.empty());
    EXPECT_TRUE(read.m_Blend2dData->m_ChildNeighborListArray.empty());
    EXPECT_FALSE(read.m_BlendDirectData->m_NormalizedBlendValues);
    EXPECT_EQ(read.m_ClipID, 0xFFFFFFFFu);
}

// A freeform 2D node of two children with every array filled, and the node's bytes written out
// by hand from the stream layout.
TEST(BlendTreeConstant, EveryDataRecordMovesInStreamOrderAndReadsBack)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    BlendTreeConstant tree;
    test::MakeRecords(allocator, tree.m_NodeArray, 3);
    BlendTreeNodeConstant& root = *tree.m_NodeArray[0];
    root.m_BlendType = kBlendTreeFreeformDirectional2D;
    root.m_BlendEventID = 0x11;
    root.m_BlendEventYID = 0x22;
    // Child indices are a raw pointer with a separate count, not a blob array, so both members
    // have to be set together. Two 4-byte indices need the 8 bytes asked for here.
    uint32_t* children = static_cast<uint32_t*>(allocator.Allocate(8, 4));
    children[0] = 1;
    children[1] = 2;
    root.m_ChildIndices = children;
    root.m_ChildCount = 2;
    Blend2dDataConstant* data2d = test::MakeRecord(allocator, root.m_Blend2dData);
    test::FillArray(allocator, data2d->m_ChildPositionArray, {BlendVector2f(1, 0), BlendVector2f(0, -1)});
    test::FillArray(allocator, data2d->m_ChildMagnitudeArray, {1.0f, 1.0f});
    // The pair arrays hold one entry for each ordered pair, so two children give 2 * 2 = 4. The
    // entries for pairs (0,1) and (1,0), at indices 1 and 2, have opposite signs, so a swapped
    // order would show up in the bytes.
    test::FillArray(allocator, data2d->m_ChildPairVectorArray,
                    {BlendVector2f(0, 0), BlendVector2f(-1.5f, 0), BlendVector2f(1.5f, 0), BlendVector2f(0, 0)});
    test::FillArray(allocator, data2d->m_ChildPairAvgMagInvArray, {0.0f, 1.0f, 1.0f, 0.0f});
    // The neighbour lists are arrays inside an array: the outer elements must exist before their
    // inner arrays can be filled, hence the returned pointer.
    MotionNeighborList* lists = test::AllocateBlobElements(allocator, data2d->m_ChildNeighborListArray, 2);
    test::FillArray(allocator, lists[0].m_NeighborArray, {1u});
    test::FillArray(allocator, lists[1].m_NeighborArray, {0u});
    // The direct record is filled on a 2D node on purpose: records are written whatever the blend
    // type says, so one node can cover both.
    BlendDirectDataConstant* direct = test::MakeRecord(allocator, root.m_BlendDirectData);
    test::FillArray(allocator, direct->m_ChildBlendEventIDArray, {7u, 8u});
    direct->m_NormalizedBlendValues = true;
    root.m_Duration = 2.5f;
    root.m_Mirror = true;
    tree.m_NodeArray[1]->m_ClipID = 4;
    tree.m_NodeArray[1]->m_CycleOffset = 0.25f;
    Blend1dDataConstant* data1d = test::MakeRecord(allocator, tree.m_NodeArray[2]->m_Blend1dData);
    test::FillArray(allocator, data1d->m_ChildThresholdArray, {-1.0f, 0.5f});
    tree.m_NodeArray[2]->m_ClipID = 5;

    HandWrittenBytes expected;
    expected.Int32(3);
    // The blending node.
    expected.Word(2).Word(0x11).Word(0x22).Int32(2).Word(1).Word(2);
    // The root has no 1D record, which still costs its zero threshold count.
    expected.Int32(0);
    // Counts are in elements, not floats: 2 here is followed by four floats, x then y for each
    // position.
    expected.Int32(2).Float(1).Float(0).Float(0).Float(-1);
    expected.Int32(2).Float(1).Float(1);
    expected.Int32(4).Float(0).Float(0).Float(-1.5f).Float(0).Float(1.5f).Float(0).Float(0).Float(0);
    expected.Int32(4).Float(0).Float(1).Float(1).Float(0);
    // The outer count comes first, then each list brings its own count before its indices: two
    // lists, {0's neighbour 1} and {1's neighbour 0}.
    expected.Int32(2).Int32(1).Word(1).Int32(1).Word(0);
    expected.Int32(2).Word(7).Word(8).UInt8(1).Align();
    expected.Word(0xFFFFFFFFu).Float(2.5f).Float(0).UInt8(1).Align();
    // The first leaf: no data of its own.
    expected.Word(0).Word(0xFFFFFFFFu).Word(0xFFFFFFFFu).Int32(0);
    EmptyNodeData(expected).Word(4).Float(0).Float(0.25f).UInt8(0).Align();
    // The second leaf carries thresholds.
    expected.Word(0).Word(0xFFFFFFFFu).Word(0xFFFFFFFFu).Int32(0);
    expected.Int32(2).Float(-1).Float(0.5f);
    // The thresholds replaced the first zero count, so the shared helper does not fit; the five 2D
    // counts, the direct count and the padded bool remain.
    expected.Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).UInt8(0).Align();
    expected.Word(5).Float(0).Float(0).UInt8(0).Align();
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(tree, allocator);
    EXPECT_EQ(test::AsVector(bytes), expected.Get());

    BlendTreeConstant read;
    const test::BlobReadResult result = test::ReadBinary(expected.ToArray(), read, allocator);
    // The total is 308 bytes: 4 for the node count, 168 for the root, 64 for the plain leaf and 72
    // for the leaf whose two thresholds add 8.
    EXPECT_EQ(result.consumed, expected.Size());
    ASSERT_EQ(read.m_NodeArray.size(), 3u);
    const BlendTreeNodeConstant& readRoot = *read.m_NodeArray[0];
    EXPECT_EQ(readRoot.m_BlendType, 2u);
    EXPECT_EQ(readRoot.m_BlendEventYID, 0x22u);
    ASSERT_EQ(readRoot.m_ChildCount, 2u);
    EXPECT_EQ(readRoot.m_ChildIndices[1], 2u);
    EXPECT_EQ(readRoot.m_Blend2dData->m_ChildPositionArray[1].y, -1.0f);
    EXPECT_EQ(readRoot.m_Blend2dData->m_ChildPairVectorArray[2].x, 1.5f);
    EXPECT_EQ(readRoot.m_Blend2dData->m_ChildPairAvgMagInvArray[1], 1.0f);
    ASSERT_EQ(readRoot.m_Blend2dData->m_ChildNeighborListArray.size(), 2u);
    EXPECT_EQ(readRoot.m_Blend2dData->m_ChildNeighborListArray[1].m_NeighborArray[0], 0u);
    EXPECT_EQ(readRoot.m_BlendDirectData->m_ChildBlendEventIDArray[1], 8u);
    EXPECT_TRUE(readRoot.m_BlendDirectData->m_NormalizedBlendValues);
    EXPECT_TRUE(readRoot.m_Mirror);
    EXPECT_EQ(read.m_NodeArray[1]->m_CycleOffset, 0.25f);
    EXPECT_EQ(read.m_NodeArray[2]->m_Blend1dData->m_ChildThresholdArray[0], -1.0f);
    EXPECT_EQ(read.m_NodeArray[2]->m_ClipID, 5u);
    // Writing the read tree gives the same bytes.
    EXPECT_EQ(test::AsVector(test::WriteBlobBinary(read, allocator)), expected.Get());
}

// Rows read as depth, field name, type name and then marks, with @2 giving the node's version. The
// child count gets no row of its own, because the pointer and count are described as an ordinary
// vector.
TEST(BlendTreeConstant, TypeTreeListsTheNodeFieldsWithTheVectorMarksAndVersion)
{
    // These rows are written for an array field at depth 2 and moved down when appended. A shift
    // of 5 turns depth 3 into 8, which fits below a field at depth 7.
    const std::vector<std::string> floats = {"3 Array Array a", "4 size int", "4 data float"};
    const std::vector<std::string> points = {"3 Array Array a", "4 size int", "4 data Vector2f v", "5 x float v", "5 y float v"};
    std::vector<std::string> expected = {"0 Base BlendTreeConstant",
                                         "1 m_NodeArray vector",
                                         "2 Array Array a",
                                         "3 size int",
                                         "3 data OffsetPtr",
                                         "4 data BlendTreeNodeConstant @2",
                                         "5 m_BlendType unsigned int",
                                         "5 m_BlendEventID unsigned int",
                                         "5 m_BlendEventYID unsigned int",
                                         "5 m_ChildIndices vector",
                                         "6 Array Array a",
                                         "7 size int",
                                         "7 data unsigned int",
                                         "5 m_Blend1dData OffsetPtr",
                                         "6 data Blend1dDataConstant",
                                         "7 m_ChildThresholdArray vector"};
    // Captures the expected list by reference, so rows land at its current end. The calls must
    // therefore stay in the order of the node's fields.
    const auto append = [&expected](const std::vector<std::string>& rows, int depth) {
        for (const std::string& row : test::Shifted(rows, depth, false))
            expected.push_back(row);
    };
    append(floats, 5);
    expected.insert(expected.end(), {"5 m_Blend2dData OffsetPtr", "6 data Blend2dDataConstant", "7 m_ChildPositionArray vector"});
    append(points, 5);
    expected.push_back("7 m_ChildMagnitudeArray vector");
    append(floats, 5);
    expected.push_back("7 m_ChildPairVectorArray vector");
    append(points, 5);
    expected.push_back("7 m_ChildPairAvgMagInvArray vector");
    append(floats, 5);
    expected.insert(expected.end(), {"7 m_ChildNeighborListArray vector", "8 Array Array a", "9 size int", "9 data MotionNeighborList",
                                     "10 m_NeighborArray vector", "11 Array Array a", "12 size int", "12 data unsigned int",
                                     "5 m_BlendDirectData OffsetPtr", "6 data BlendDirectDataConstant", "7 m_ChildBlendEventIDArray vector",
                                     "8 Array Array a", "9 size int", "9 data unsigned int", "7 m_NormalizedBlendValues bool a",
                                     "5 m_ClipID unsigned int", "5 m_Duration float", "5 m_CycleOffset float", "5 m_Mirror bool a"});
    EXPECT_EQ(test::TypeTreeRowsOf<BlendTreeConstant>(), expected);
}

// A node as version 1 stored it: thresholds in the node itself, no 1D and no direct record.
struct Version1Node
{
    // Reports the current node's type name, so the type tree built from this struct describes the
    // old layout under the name the new node uses.
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = 0x51;
    BlobArray<uint32_t> m_ChildIndices;
    BlobArray<float> m_ChildThresholdArray;
    uint32_t m_ClipID = 9;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The order of these calls fixes both the byte order and the type tree rows, so they must
        // stay as the old layout had them.
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_ChildIndices, "m_ChildIndices");
        transfer.Transfer(m_ChildThresholdArray, "m_ChildThresholdArray");
        transfer.Transfer(m_ClipID, "m_ClipID");
    }
};

TEST(BlendTreeConstant, AVersion1NodeGetsItsThresholdsInA1DRecordAndAbsentRecordsStayNull)
{
    RegisterTypeConversions();
    BlockBlobAllocator allocator(kMemTempAlloc);
    struct Row
    {
        int storedVersion;
        size_t expectedThresholds;
    };
    // Only version 1 moves the node-level thresholds; a version-2 node lacking the 1D record
    // keeps it null.
    for (const Row& row : {Row{1, 3}, Row{2, 0}})
    {
        Version1Node old;
        test::FillArray(allocator, old.m_ChildThresholdArray, {0.0f, 0.5f, 1.0f});
        test::FillArray(allocator, old.m_ChildIndices, {1u, 2u, 3u});
        TypeTree tree;
        test::BuildBlobTypeTree(old, tree);
        // The tree comes out with version 1 from the struct's own Transfer; overwriting the root's
        // version is the only difference between the two rows. The bytes are the same, so a
        // different result can come only from the version number.
        const_cast<TypeTreeNode&>(tree.Root().Node()).version = static_cast<int16_t>(row.storedVersion);
        const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
        BlendTreeNodeConstant read;
        test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
        EXPECT_EQ(read.m_BlendEventID, 0x51u);
        EXPECT_EQ(read.m_BlendEventYID, 0xFFFFFFFFu) << "absent fields keep their defaults";
        EXPECT_EQ(read.m_ClipID, 9u);
        // The old array of three indices fills the new pointer and count pair.
        EXPECT_EQ(read.m_ChildCount, 3u);
        // Reading through a type tree leaves a record null when the stored layout lacks it, unlike
        // the plain binary read in the first test, which creates empty records.
        EXPECT_TRUE(read.m_Blend2dData.IsNull());
        EXPECT_TRUE(read.m_BlendDirectData.IsNull());
        if (row.expectedThresholds == 0)
        {
            EXPECT_TRUE(read.m_Blend1dData.IsNull()) << row.storedVersion;
            // Skips the checks below, which would dereference the null record.
            continue;
        }
        ASSERT_FALSE(read.m_Blend1dData.IsNull());
        const BlobArray<float>& thresholds = read.m_Blend1dData->m_ChildThresholdArray;
        ASSERT_EQ(thresholds.size(), 3u);
        EXPECT_EQ(thresholds[0], 0.0f);
        EXPECT_EQ(thresholds[1], 0.5f);
        EXPECT_EQ(thresholds[2], 1.0f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
