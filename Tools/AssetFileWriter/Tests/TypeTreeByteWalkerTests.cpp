/*
 * Checks the byte walker against fixed images in both byte orders, against freshly written objects
 * and against a small tree built by hand. The walking tests derive a type tree from the same
 * transfer routine that describes the object, hand the walker a byte buffer and compare the result
 * of Walk with the bytes, position or reference sites it leaves. A swapping walk edits its buffer
 * in place, so buffers are copied anew for such walks. The WriterLink test creates its object
 * through the class factory and so depends on the fixture classes being registered.
 */
#include "Tools/AssetFileWriter/TypeTreeByteWalker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Tools/AssetFileWriter/Tests/Fixtures/WriterTestClasses.h"
#include "Tools/TestSupport/LayoutImages.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Derives the tree from LayoutRows' own transfer instead of listing nodes by hand. A change to the
// fields of LayoutRows therefore changes this tree, and the fixed images must then be remade to
// match.
void DescribeRows(TypeTree& tree, test::LayoutRows& rows)
{
    TypeTreeBuildTransfer transfer(tree, kTransferOptionNone, &rows, sizeof(rows));
    transfer.TransferWithTypeString(rows, "Base", "LayoutRows");
}

// Returns a new copy on each call, because the walker writes into the buffer it is given.
std::vector<uint8_t> LittleEndianRows()
{
    return std::vector<uint8_t>(std::begin(test::kLittleEndianImage), std::end(test::kLittleEndianImage));
}

// The little-endian image made by Python's struct module, swapped along the tree, is the
// image packed with '>': every count, length and value of 2, 4 or 8 bytes, nothing else.
TEST(TypeTreeByteWalker, SwapTurnsTheLittleEndianImageIntoTheBigEndianOne)
{
    // The rows only serve to describe the tree; the bytes and the array counts come from the
    // image.
    test::LayoutRows rows = test::MakeSampleRows();
    TypeTree tree;
    DescribeRows(tree, rows);
    std::vector<uint8_t> bytes = LittleEndianRows();
    TypeTreeByteWalker walker(bytes.data(), bytes.size(), true, nullptr);
    ASSERT_TRUE(walker.Walk(tree));
    EXPECT_EQ(bytes, std::vector<uint8_t>(std::begin(test::kBigEndianImage), std::end(test::kBigEndianImage)));

    // Without swapping the walk changes nothing.
    std::vector<uint8_t> unchanged = LittleEndianRows();
    TypeTreeByteWalker reader(unchanged.data(), unchanged.size(), false, nullptr);
    EXPECT_TRUE(reader.Walk(tree));
    EXPECT_EQ(unchanged, LittleEndianRows());
}

// Every shortened image and an image with a byte left over must fail: a walk that ran past
// the bytes or stopped short would let the writer store bytes its tree does not describe.
TEST(TypeTreeByteWalker, BytesThatDoNotEndWithTheTreeFail)
{
    test::LayoutRows rows = test::MakeSampleRows();
    TypeTree tree;
    DescribeRows(tree, rows);
    const std::vector<uint8_t> image = LittleEndianRows();
    // Runs from an empty buffer to one byte short of the full image, so the cut falls once at each
    // possible position.
    for (size_t size = 0; size < image.size(); ++size)
    {
        // A separate copy keeps the swaps of one failing walk out of the next, shorter or longer,
        // prefix.
        std::vector<uint8_t> bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
        TypeTreeByteWalker walker(bytes.data(), bytes.size(), true, nullptr);
        EXPECT_FALSE(walker.Walk(tree)) << size;
    }
    // Here each node fits and only the final comparison of position and size fails. The position
    // therefore equals image.size(), the offset of the extra byte.
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    TypeTreeByteWalker walker(longer.data(), longer.size(), false, nullptr);
    EXPECT_FALSE(walker.Walk(tree));
    EXPECT_EQ(walker.GetPosition(), image.size());
}

// Overwrites a valid count with ones the buffer cannot hold. -1 is refused for its sign, the
// others because they exceed the bytes left divided by the stride. The last one would deceive a
// 32-bit product: 0x40000001 * 4 is 0x100000004, whose low 32 bits are just 4.
TEST(TypeTreeByteWalker, CountsThatCannotFitFail)
{
    struct Case
    {
        const char* what;
        int32_t count;
    };
    const Case cases[] = {{"negative", -1}, {"larger than the bytes left", 1000}, {"overflowing the stride", 0x40000001}};
    for (const Case& c : cases)
    {
        test::LayoutRows rows;
        rows.ints.push_back(1);
        rows.ints.push_back(2);
        rows.ints.push_back(3);
        TypeTree tree;
        DescribeRows(tree, rows);
        dynamic_array<uint8_t> written = test::WriteToBytes(rows);
        std::vector<uint8_t> bytes(written.begin(), written.end());
        // The ints' count follows the 44 bytes of numbers and the empty string.
        const size_t countAt = 44 + 4;
        // Confirms that the count of three lies at byte 48 before it is replaced. If the layout of
        // LayoutRows changes, the test stops here instead of patching some other field.
        int32_t stored = 0;
        std::memcpy(&stored, bytes.data() + countAt, 4);
        ASSERT_EQ(stored, 3);
        std::memcpy(bytes.data() + countAt, &c.count, 4);
        TypeTreeByteWalker walker(bytes.data(), bytes.size(), false, nullptr);
        EXPECT_FALSE(walker.Walk(tree)) << c.what;
    }
}

// Uses negative, zero and positive IDs, in single fields and in a list, to show that a site is
// noted whatever its slot holds.
TEST(TypeTreeByteWalker, NotesEveryReferenceWithTheIdItsSlotHeld)
{
    test::ProducedObject<test::WriterLink> link;
    link->m_Value = 3;
    link->m_Target = PPtr<Object>::FromInstanceID(-40);
    // A reference with ID zero still takes its 12 bytes and is still expected among the sites.
    link->m_Other = PPtr<Object>::FromInstanceID(0);
    link->m_List.push_back(PPtr<Object>::FromInstanceID(8));
    link->m_List.push_back(PPtr<Object>::FromInstanceID(-60));
    TypeTree tree;
    // Tree and bytes must come from the same object type and matching options, or the walk would
    // not end with the bytes.
    GenerateTypeTree(*link, tree, kTransferOptionNone);
    dynamic_array<uint8_t> bytes;
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    link->VirtualTransfer(transfer);
    // The write has to be completed before the walker takes the data pointer and size of the
    // buffer.
    transfer.GetCacheWriter().CompleteWriting();

    dynamic_array<ObjectReferenceSite> sites;
    TypeTreeByteWalker walker(bytes.data(), bytes.size(), false, &sites);
    ASSERT_TRUE(walker.Walk(tree));
    // m_Value (4), m_Target (12), m_Other (12), the list's count (4), two references.
    const ObjectReferenceSite expected[] = {{4, -40}, {16, 0}, {32, 8}, {44, -60}};
    // Must be an ASSERT: the loop indexes expected by the number of sites found, and a surplus
    // site would read past the array.
    ASSERT_EQ(sites.size(), std::size(expected));
    for (size_t i = 0; i < sites.size(); ++i)
    {
        EXPECT_EQ(sites[i].offset, expected[i].offset) << i;
        EXPECT_EQ(sites[i].storedFileID, expected[i].storedFileID) << i;
    }
}

// Starts from a node that qualifies and then spoils one property at a time.
TEST(TypeTreeByteWalker, ReferenceNeedsFileIDAndPathIDAtTheirWidths)
{
    TypeTree tree;
    const TypeTreeCursor reference = tree.AddChild(tree.Root());
    tree.SetTypeName(reference, "PPtr<Object>");
    const TypeTreeCursor fileID = tree.AddChild(reference);
    tree.SetFieldName(fileID, "m_FileID");
    tree.MutableNode(fileID).byteSize = 4;
    const TypeTreeCursor pathID = tree.AddChild(reference);
    tree.SetFieldName(pathID, "m_PathID");
    tree.MutableNode(pathID).byteSize = 8;
    EXPECT_TRUE(TypeTreeByteWalker::IsObjectReference(TypeTreeCursor(&tree, reference.GetPosition())));

    tree.MutableNode(pathID).byteSize = 4;
    EXPECT_FALSE(TypeTreeByteWalker::IsObjectReference(TypeTreeCursor(&tree, reference.GetPosition())));
    // Restores the width, so that the next check can fail through the type name alone.
    tree.MutableNode(pathID).byteSize = 8;
    tree.SetTypeName(reference, "Pointer<Object>");
    EXPECT_FALSE(TypeTreeByteWalker::IsObjectReference(TypeTreeCursor(&tree, reference.GetPosition())));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
