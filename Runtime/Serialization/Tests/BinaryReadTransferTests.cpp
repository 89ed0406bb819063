/*
 * Feeds byte images through BinaryReadTransfer and its byte-swapping form, then compares the
 * values that come out and the position where reading ended. Sound input goes mostly through
 * ReadFromBytes, which runs the object's Transfer and returns the end position. Tests that also
 * need the reader's out-of-bounds state build the chain themselves: a MemoryStreamCacheReader over
 * the bytes, InitRead on the transfer's cache reader, then the transfer calls. The order of calls
 * in an object's Transfer is the order of its data in the stream. Tests on damaged input declare
 * the log records they expect before they read.
 */
#include "Runtime/Serialization/BinaryReadTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LayoutImages.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::BytesOf;
using test::ReadFromBytes;
using test::WriteToBytes;

// The end position must equal the image size, so a field that is skipped or read too wide fails
// here even if the values happen to match.
TEST(BinaryReadTransfer, ReadsEveryLayoutRowFromTheReferenceImage)
{
    const dynamic_array<uint8_t> bytes = BytesOf(test::kLittleEndianImage, sizeof(test::kLittleEndianImage));
    test::LayoutRows rows;
    EXPECT_EQ(ReadFromBytes(bytes, rows), sizeof(test::kLittleEndianImage));
    test::ExpectRowsEqual(rows, test::MakeSampleRows());
}

struct ManyRows
{
    dynamic_array<test::LayoutRows> rows;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(rows, "m_Rows");
    }
};

TEST(BinaryReadTransfer, RoundTripOfRecordsCrossingManyBlockEnds)
{
    // 152 bytes per record against 256-byte blocks: every kind of value straddles a block
    // end somewhere in the stream.
    ManyRows many;
    for (int i = 0; i < 23; ++i)
    {
        test::LayoutRows rows = test::MakeSampleRows();
        // A different number in each record makes a record that lands at the wrong index visible.
        rows.signedInt = i;
        // Lengths 0 to 22 cover each remainder modulo 4, so strings with zero to three padding
        // bytes occur, and the growing records shift what falls on a block end.
        rows.text = String(std::string(static_cast<size_t>(i), 'q').c_str());
        many.rows.push_back(rows);
    }
    const dynamic_array<uint8_t> bytes = WriteToBytes(many);
    ManyRows back;
    EXPECT_EQ(ReadFromBytes(bytes, back), bytes.size());
    ASSERT_EQ(back.rows.size(), many.rows.size());
    for (size_t i = 0; i < many.rows.size(); ++i)
        test::ExpectRowsEqual(back.rows[i], many.rows[i]);
}

// The expected rows are the same as for the little-endian image; only the stored byte order
// differs, so both forms must agree on the layout.
TEST(BinaryReadTransfer, SwappingFormReadsTheBigEndianImage)
{
    const dynamic_array<uint8_t> bytes = BytesOf(test::kBigEndianImage, sizeof(test::kBigEndianImage));
    test::LayoutRows rows;
    EXPECT_EQ(ReadFromBytes<SwappedBinaryReadTransfer>(bytes, rows), sizeof(test::kBigEndianImage));
    test::ExpectRowsEqual(rows, test::MakeSampleRows());
}

TEST(BinaryReadTransfer, ValueTypesRoundTripThroughTheirOwnTransfer)
{
    Matrix4x4f matrix;
    // The values run from -3.0 to 4.5 in steps of 0.5. A float holds each of them exactly, so the
    // comparison after the round trip can be for equality.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i) * 0.5f - 3.0f;
    dynamic_array<uint8_t> bytes = WriteToBytes(matrix);
    ASSERT_EQ(bytes.size(), 64u);
    Matrix4x4f matrixBack;
    EXPECT_EQ(ReadFromBytes(bytes, matrixBack), 64u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrixBack.m_Data[i], matrix.m_Data[i]) << i;

    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(2.0f, -4.0f));
    curve.SetPreInfinity(kCurveWrapClamp);
    bytes = WriteToBytes(curve);
    // Count, two 16-byte keys, three int32 settings.
    ASSERT_EQ(bytes.size(), 4u + 32u + 12u);
    AnimationCurve curveBack;
    EXPECT_EQ(ReadFromBytes(bytes, curveBack), bytes.size());
    ASSERT_EQ(curveBack.GetKeyCount(), 2);
    EXPECT_EQ(curveBack.GetKey(1).time, 2.0f);
    EXPECT_EQ(curveBack.GetKey(1).value, -4.0f);
    // Compared with the plain number instead of kCurveWrapClamp, so a change of the constant's
    // value does not pass unnoticed.
    EXPECT_EQ(curveBack.GetPreInfinity(), 2);
}

// The colour is four separate bytes, not one 32-bit word. Swapping it as a word would give 0x44,
// 0x33, 0x22, 0x11.
TEST(BinaryReadTransfer, SwappingFormLeavesPackedColorBytesInOrder)
{
    const uint8_t stored[] = {0x11, 0x22, 0x33, 0x44};
    ColorRGBA32 color;
    ReadFromBytes<SwappedBinaryReadTransfer>(BytesOf(stored, 4), color);
    EXPECT_EQ(color, ColorRGBA32(0x11, 0x22, 0x33, 0x44));
}

// Reads a typeless block without a destination, then an int that follows it.
struct SkippedBlock
{
    // Starts at a value that neither case expects (3 and 0), so a header that fails to store the
    // size shows up.
    int32_t size = -1;
    int32_t after = 0;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.TransferTypelessDataHeader(size, "size");
        // The null destination asks for the bytes to be passed over. The size must already have
        // been read by the header call above, since this call takes its length from it.
        transfer.TransferTypelessData(static_cast<uint32_t>(size), nullptr);
        // There is no Align call before this read, so the typeless block has to do its own
        // padding. With three bytes the int lies at offset 4 + 3 + 1 = 8; with none it lies
        // directly behind the size, at 4.
        transfer.Transfer(after, "m_After");
    }
};

TEST(BinaryReadTransfer, TypelessBlockWithoutBufferIsSkippedAndAligned)
{
    const uint8_t threeBytes[] = {3, 0, 0, 0, 0xA, 0xB, 0xC, 0, 0x78, 0x56, 0x34, 0x12};
    const uint8_t empty[] = {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
    // Inside std::tuple both arrays decay to pointers, which gives the two cases one common type;
    // their sizes therefore have to travel separately.
    for (const auto& [data, size, expectedSize] : {std::tuple{threeBytes, sizeof(threeBytes), 3}, std::tuple{empty, sizeof(empty), 0}})
    {
        SkippedBlock block;
        EXPECT_EQ(ReadFromBytes(BytesOf(data, size), block), size);
        EXPECT_EQ(block.size, expectedSize);
        EXPECT_EQ(block.after, 0x12345678);
    }
}

struct Containers
{
    // Filled beforehand, as is the list in the test below, so that an empty result can only come
    // from the read.
    String text = String("keep");
    dynamic_array<int32_t> ints;
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(text, "m_Text");
        transfer.Transfer(ints, "m_Ints");
    }
};

// The first two cases fail in the string, with lengths 2147483647 and -2, and the list behind it
// must still be emptied. In the third the string is validly empty and the list claims 3 ints, 12
// bytes, where only 4 remain.
TEST(BinaryReadTransfer, ImpossibleCountsLeaveContainersEmptyAndStopTheReader)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"huge string length", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'}},
        {"negative string length", {0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'}},
        {"array longer than the data", {0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // One capture per case, so that a message from an earlier case cannot satisfy the check at
        // the end of this one.
        test::LogCapture log;
        Containers object;
        object.ints.push_back(9);
        const dynamic_array<uint8_t> bytes = BytesOf(c.bytes.data(), c.bytes.size());
        // Built by hand because ReadFromBytes returns just the end position, while this test has
        // to ask the transfer's cache reader whether it ran out of bounds.
        MemoryStreamCacheReader cache(bytes);
        BinaryReadTransfer transfer;
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        object.Transfer(transfer);
        EXPECT_TRUE(transfer.GetCacheReader().IsOutOfBounds()) << c.label;
        EXPECT_TRUE(object.text.empty()) << c.label;
        EXPECT_TRUE(object.ints.empty()) << c.label;
        EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted!")) << c.label;
    }
}

// Two strings, "ab" and "", each padded to 4, then a value that must be read at offset 16.
TEST(BinaryReadTransfer, StringVectorReadsEachStringPaddedAndResizesTheList)
{
    const uint8_t image[] = {2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
    const dynamic_array<uint8_t> bytes = BytesOf(image, sizeof(image));
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    dynamic_array<String> list;
    // Three old entries against two stored strings: the read must shrink the list and replace the
    // old contents, not append to them.
    for (const char* old : {"x", "y", "z"})
        list.push_back(String(old));
    transfer.TransferStringVector(list);
    int32_t after = 0;
    transfer.TransferBasicData(after);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].c_str(), "ab");
    EXPECT_TRUE(list[1].empty());
    EXPECT_EQ(after, 7);
    EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
}

// Every string takes at least its 4-byte length: three strings cannot fit in 8 bytes, so the
// count is refused before the list is sized, and the rest reads as data that ended.
TEST(BinaryReadTransfer, StringVectorCountBeyondFourBytesPerStringIsRefused)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    // After the count 8 bytes remain, while three lengths alone need 12.
    const uint8_t image[] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const dynamic_array<uint8_t> bytes = BytesOf(image, sizeof(image));
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    dynamic_array<String> list;
    list.push_back(String("kept?"));
    transfer.TransferStringVector(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(transfer.GetCacheReader().IsOutOfBounds());
    EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted!"));
}

// A record of 4-byte ints and floats stored as its memory: the declaring form reads it, and
// its arrays, as blocks; the twin without the declaration reads field by field.
template<bool Block>
struct WordSample
{
    static constexpr bool kStoredAsWords = Block;
    uint32_t kind = 5;
    float weight = 0.5f;
    int32_t link = -1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order here must stay the order of the members: the block form fills the 12 bytes of
        // memory directly, and the twin would otherwise assign the same stream bytes to different
        // fields.
        transfer.Transfer(kind, "kind");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(link, "link");
    }
};
// Makes sure the two instantiations really take different paths. If both were classed alike, the
// comparison below would check one path against itself.
static_assert(kIsTransferWordRecord<WordSample<true>> && !kIsTransferWordRecord<WordSample<false>>);

template<bool Block>
struct WordSamples
{
    WordSample<Block> single;
    dynamic_array<WordSample<Block>> list;
    // A single byte behind the list, which reads correctly only if the list left the reader at
    // exactly the right position.
    uint8_t tail = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(single, "m_Single");
        transfer.Transfer(list, "m_List");
        transfer.Transfer(tail, "m_Tail");
    }
};

// One stream with its expected outcome. For corrupted streams the expected values stay empty,
// since the test moves on before it compares them.
struct WordStreamCase
{
    const char* label;
    std::vector<uint8_t> bytes;
    bool swapped;
    bool corrupted;
    // What a sound stream reads as: the single record, the list, the tail.
    std::vector<uint32_t> single;
    std::vector<std::vector<uint32_t>> list;
    uint8_t tail;
};

// Reads one stream into samples and reports both signs of damage: the reader's out-of-bounds state
// and the logged message. The list gets one element first, so an empty list afterwards is the work
// of the read. The branches repeat the same steps because the two transfers are different types,
// and the state must be fetched while the transfer is still in scope.
template<bool Block>
void ReadWordStream(const WordStreamCase& c, bool& outOfBounds, bool& reported, WordSamples<Block>& samples)
{
    test::LogCapture log;
    samples.list.push_back(WordSample<Block>());
    const dynamic_array<uint8_t> bytes = BytesOf(c.bytes.data(), c.bytes.size());
    MemoryStreamCacheReader cache(bytes);
    if (c.swapped)
    {
        SwappedBinaryReadTransfer transfer;
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        samples.Transfer(transfer);
        outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    }
    else
    {
        BinaryReadTransfer transfer;
        transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
        samples.Transfer(transfer);
        outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    }
    reported = log.Contains("The file 'MemoryStream' is corrupted!");
}

// Turns a record into its three raw words. Copying the float's bits compares them exactly, where a
// float comparison would take 0.0 and -0.0 as equal; a link of -2 becomes 0xFFFFFFFE.
template<bool Block>
std::vector<uint32_t> WordsOf(const WordSample<Block>& sample)
{
    uint32_t weight = 0;
    std::memcpy(&weight, &sample.weight, 4);
    return {sample.kind, weight, static_cast<uint32_t>(sample.link)};
}

// Runs each stream through the block form and the field-by-field twin and holds both to the same
// expectations. The first stream is 12 bytes of record, 4 of count, 2 * 12 of list and 1 of tail,
// 41 in all.
TEST(BinaryReadTransfer, WordRecordsReadAsBlocksGiveWhatTheirFieldsWould)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    // 1.0f is 0x3F800000, -2.0f 0xC0000000, 0.25f 0x3E800000.
    const WordStreamCase cases[] = {
        {"a record, an array of two and the tail",
         {1, 0, 0,    0, 0, 0, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF, 2, 0,    0,    0, 3, 0, 0,    0,   0,
          0, 0, 0xC0, 4, 0, 0, 0,    9,    0,    0,    0,    0,    0, 0x80, 0x3E, 0, 0, 0, 0x80, 0x2A},
         false,
         false,
         {1, 0x3F800000, 0xFFFFFFFE},
         {{3, 0xC0000000, 4}, {9, 0x3E800000, 0x80000000}},
         0x2A},
        {"the same big-endian",
         {0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0,    0, 0, 2,    0, 0, 0, 3,   0xC0,
          0, 0, 0, 0, 0,    0,    4, 0, 0,    0,    9,    0x3E, 0x80, 0, 0, 0x80, 0, 0, 0, 0x2A},
         true,
         false,
         {1, 0x3F800000, 0xFFFFFFFE},
         {{3, 0xC0000000, 4}, {9, 0x3E800000, 0x80000000}},
         0x2A},
        {"an empty array", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11}, false, false, {7, 0, 0}, {}, 0x11},
        {"an array cut inside its second record",
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0},
         false,
         true,
         {},
         {},
         0},
        {"a negative count", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}, false, true, {}, {}, 0},
        {"a count past the data", {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0}, false, true, {}, {}, 0},
        {"a record cut short", {1, 0, 0, 0, 2, 0}, false, true, {}, {}, 0},
    };
    for (const WordStreamCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        WordSamples<true> block;
        WordSamples<false> fields;
        bool blockOutOfBounds = false, blockReported = false, fieldsOutOfBounds = false, fieldsReported = false;
        ReadWordStream(c, blockOutOfBounds, blockReported, block);
        ReadWordStream(c, fieldsOutOfBounds, fieldsReported, fields);
        EXPECT_EQ(blockOutOfBounds, c.corrupted);
        EXPECT_EQ(blockReported, c.corrupted);
        EXPECT_EQ(fieldsOutOfBounds, c.corrupted);
        EXPECT_EQ(fieldsReported, c.corrupted);
        // In the cut array 14 bytes follow a count of 2. The block form needs 24 and refuses, but
        // the twin's bound of one byte a record lets the count pass, so nothing is asserted about
        // the size of its list.
        if (c.corrupted)
        {
            // A count the data cannot hold at a record's full size leaves the list empty (the
            // field-by-field twin bounds it by one byte a record); what is read after the end is zero.
            EXPECT_TRUE(block.list.empty());
            EXPECT_EQ(block.tail, 0);
            EXPECT_EQ(fields.tail, 0);
            continue;
        }
        EXPECT_EQ(WordsOf(block.single), c.single);
        EXPECT_EQ(WordsOf(fields.single), c.single);
        ASSERT_EQ(block.list.size(), c.list.size());
        ASSERT_EQ(fields.list.size(), c.list.size());
        for (size_t i = 0; i < c.list.size(); ++i)
        {
            EXPECT_EQ(WordsOf(block.list[i]), c.list[i]) << i;
            EXPECT_EQ(WordsOf(fields.list[i]), c.list[i]) << i;
        }
        EXPECT_EQ(block.tail, c.tail);
        EXPECT_EQ(fields.tail, c.tail);
    }
}

TEST(BinaryReadTransfer, ReadingPastTheDataYieldsZerosAndStopsAtTheViolation)
{
    test::ExpectedLogRecords expected({"The file 'MemoryStream' is corrupted! Remove it and launch morix again!"});
    test::LogCapture log;
    // The first 20 bytes hold the fixed-size fields up to and including the float.
    const dynamic_array<uint8_t> bytes = BytesOf(test::kLittleEndianImage, 20);
    test::LayoutRows rows;
    // A nonzero start value proves that a read past the end writes zero and does not merely leave
    // the field alone.
    rows.signedLong = 77;
    const uint64_t end = ReadFromBytes(bytes, rows);
    // The position stays at the end of the data although many more fields were requested after it.
    EXPECT_EQ(end, 20u);
    EXPECT_EQ(rows.single, 1.5f);
    EXPECT_EQ(rows.signedLong, 0);
    EXPECT_EQ(rows.real, 0.0);
    EXPECT_TRUE(rows.text.empty());
    EXPECT_TRUE(rows.names.empty());
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks only where reading ends, not which values result. The first loop cuts the image at each
// length from 0 to the full size; the second overwrites one byte at a time and reads the result in
// both byte orders.
TEST(BinaryReadTransfer, DamagedImagesEndInsideTheirRange)
{
    // Which error a damaged input meets is not the point: they stay off the terminal.
    const auto damaged = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
    const std::vector<uint8_t> image(test::kLittleEndianImage, test::kLittleEndianImage + sizeof(test::kLittleEndianImage));
    for (size_t size = 0; size <= image.size(); ++size)
    {
        test::LogCapture log;
        const dynamic_array<uint8_t> bytes = BytesOf(image.data(), size);
        test::LayoutRows rows;
        // Alignment moves without reading, so the end may lie in the padding after the data.
        EXPECT_LE(ReadFromBytes(bytes, rows), (size + 3) / 4 * 4) << size;
    }
    for (size_t at = 0; at < image.size(); ++at)
    {
        // Both values set the top bit. In the highest byte of a 32-bit count that makes it
        // negative; in the lowest byte it makes the count at least 128.
        for (uint8_t value : {uint8_t(0x80), uint8_t(0xFF)})
        {
            test::LogCapture log;
            std::vector<uint8_t> damaged = image;
            damaged[at] = value;
            const dynamic_array<uint8_t> bytes = BytesOf(damaged.data(), damaged.size());
            test::LayoutRows rows;
            EXPECT_LE(ReadFromBytes(bytes, rows), bytes.size() + 3) << at;
            // The little-endian image is deliberately read with swapping, which adds wrong counts
            // of its own: a stored 2 arrives as 0x02000000.
            test::LayoutRows swapped;
            EXPECT_LE(ReadFromBytes<SwappedBinaryReadTransfer>(bytes, swapped), bytes.size() + 3) << at;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
