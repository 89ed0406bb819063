/*
 * Writes records through a writer that copies every block it releases, then compares the copies
 * with bytes laid out by hand or reads the joined payloads back field by field. A block reaches
 * those copies only once it is closed, so the tests call CloseBlock before they read the stream.
 * Much of the arithmetic rests on the block's frame of 28 bytes, 20 before the payload and 8 after
 * it, which leaves 16,356 bytes for records in a default block of 16,384.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerBlockWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"
#include "Runtime/Diagnostics/Tests/Fixtures/ProfilerBlockParser.h"
#include "Runtime/Diagnostics/Tests/Fixtures/RecordingBlockWriter.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ParsedBlock;
using test::RecordingBlockWriter;
using test::RecordReader;

// The block of one plain sample, written out by hand from the layout.
TEST(ProfilerBlockWriter, PlainSampleBlockMatchesTheLayoutByteForByte)
{
    RecordingBlockWriter writer;
    // The bytes within the id and within the time all differ, so a wrong byte order or a shifted
    // field shows up in the comparison.
    writer.WriteSampleRecord(kSampleBegin, 0x01020304u, 0x1122334455667788ull);
    writer.CloseBlock();

    // clang-format off
    const std::vector<uint8_t> expected = {
        0xAD, 0x7E, 0x0C, 0xB1,                         // head magic
        0x00, 0x00, 0x00, 0x00,                         // sequence 0
        42, 0, 0, 0, 0, 0, 0, 0,                        // thread id
        15, 0, 0, 0,                                    // payload size
        36, 0, 0, 0x04, 0x03, 0x02, 0x01,               // kind 36, form 0, marker id
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // time
        1, 0, 0, 0,                                     // next sequence
        0x07, 0xF0, 0x0C, 0xB1,                         // tail magic
    };
    // clang-format on
    ASSERT_EQ(writer.rawBlocks.size(), 1u);
    // The copy holds just the used bytes of the block: 20 + 15 + 8 = 43, not its full capacity.
    EXPECT_EQ(writer.rawBlocks[0], expected);
    EXPECT_EQ(writer.GetBlockCounter(), 1u);
    // The request asks for the record's reserve and the block's frame.
    EXPECT_EQ(writer.lastRequest, 20u + 28u);
}

// Checks two sizes for each kind of record: the bytes it really writes and the room it asks for
// beforehand. The second may be larger but must cover the first, because it decides whether a
// record still goes into the open block.
TEST(ProfilerBlockWriter, RecordsTakeTheirLayoutsAndReserves)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*write)(ProfilerBlockWriter& writer);
        uint32_t bytes;
        // Without the block's frame: the flagged sample reserves 20 bytes and writes 15.
        uint32_t reserve;
        std::vector<uint8_t> payload;
    };
    // The value list case passes a count of 1, so the second value must not appear in its payload.
    const uint64_t values[2] = {7, 0x0102030405060708ull};
    // A lambda without captures may use a static variable but not the local array, so the table
    // reaches the values through this pointer.
    static const uint64_t* s_Values = values;
    // Numbers are stored least significant byte first: -2 becomes FE FF FF FF, and 1.0f, which is
    // 0x3F800000, ends in 80 3F. Metadata values open with one type byte, the other records with a
    // two-byte kind.
    const Case cases[] = {
        {"flagged sample",
         [](ProfilerBlockWriter& w) { w.WriteSampleFlaggedRecord(kSampleEnd, 5, 6); },
         15,
         20,
         {37, 0, 1, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"sample with value",
         [](ProfilerBlockWriter& w) { w.WriteSampleWithValueRecord(kSampleBegin, 5, 6, 9); },
         19,
         24,
         {36, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
        {"sample with metadata",
         [](ProfilerBlockWriter& w) { w.WriteSampleWithMetadataRecord(kSampleBegin, 5, 6, 2); },
         16,
         24,
         {36, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"int32 value", [](ProfilerBlockWriter& w) { w.WriteMetadataInt32(kMetaInt32B, -2); }, 5, 8, {3, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64 value", [](ProfilerBlockWriter& w) { w.WriteMetadataInt64(kMetaInt64A, 1); }, 9, 12, {4, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"float value", [](ProfilerBlockWriter& w) { w.WriteMetadataFloat(1.0f); }, 5, 8, {6, 0, 0, 0x80, 0x3F}},
        {"double value", [](ProfilerBlockWriter& w) { w.WriteMetadataDouble(1.0); }, 9, 12, {7, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"empty string value", [](ProfilerBlockWriter& w) { w.WriteMetadataBytes(kMetaString, "", 0); }, 5, 5, {8, 0, 0, 0, 0}},
        {"state",
         [](ProfilerBlockWriter& w) { w.WriteProfilerState(true, 3, 4); },
         18,
         28,
         {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0}},
        {"value list",
         [](ProfilerBlockWriter& w) { w.WriteValueList(9, s_Values, 1); },
         15,
         20,
         {3, 0, 9, 0, 0, 0, 1, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"word array",
         [](ProfilerBlockWriter& w) {
             const uint32_t words[] = {1, 2};
             w.WriteWordArray(words, 2);
         },
         14,
         16,
         {4, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {"thread info", [](ProfilerBlockWriter& w) { w.WriteThreadInfo(2, 1, "g", "nm"); }, 25, 27, {33,  0, 2, 0, 0, 0,   0,  0, 0,
                                                                                                     0,   1, 0, 0, 0, 1,   0,  0, 0,
                                                                                                     'g', 2, 0, 0, 0, 'n', 'm'}},
        {"gc allocation", [](ProfilerBlockWriter& w) { w.WriteGCAllocRecord(100); }, 6, 8, {52, 0, 100, 0, 0, 0}},
        {"sample id", [](ProfilerBlockWriter& w) { w.WriteSampleIdRecord(3); }, 6, 8, {53, 0, 3, 0, 0, 0}},
        {"gpu sample",
         [](ProfilerBlockWriter& w) { w.WriteGpuSampleRecord(3, 0xFFFFFFFFu, 7); },
         11,
         16,
         {55, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7}},
    };
    for (const Case& c : cases)
    {
        // A new writer has no open block, so the record is forced to request one and lastRequest
        // shows its reserve. A record that fitted into an open block would leave lastRequest
        // unchanged.
        RecordingBlockWriter writer;
        c.write(writer);
        EXPECT_EQ(writer.lastRequest, c.reserve + 28u) << c.name;
        writer.CloseBlock();
        ASSERT_EQ(writer.released.size(), 1u) << c.name;
        // The parser fills the payload only for a valid block, so the test stops here with the
        // parser's message instead of comparing an empty payload.
        ASSERT_TRUE(writer.released[0].valid) << c.name << ": " << writer.released[0].error;
        EXPECT_EQ(writer.released[0].payloadSize, c.bytes) << c.name;
        EXPECT_EQ(writer.released[0].payload, c.payload) << c.name;
    }
    (void)s_Values;
}

TEST(ProfilerBlockWriter, ArrayRecordsCountWordsForTheFourArraysAndBytesOtherwise)
{
    RecordingBlockWriter writer;
    // One element each of 64, 44 and 28 bytes. The count fields hold four-byte words, so the
    // reader expects 16, 11 and 7; the tail is counted in bytes.
    const uint8_t first[64] = {1};
    const uint8_t second[44] = {2};
    const uint8_t third[28] = {3};
    const uint8_t tail[3] = {4, 5, 6};
    writer.WriteFourArrays(first, 1, second, 1, third, 1, tail, 3);
    // From here on the count fields hold bytes: one element of 52 gives 52, two of 12 give 24 and
    // two of 4 give 8.
    const uint8_t element52[52] = {7};
    writer.WriteTwoArrays(element52, 1, tail, 2);
    const uint8_t element12[24] = {8};
    const uint8_t element4[8] = {9};
    writer.WriteThreeArrays(element12, 2, tail, 1, element4, 2);
    writer.CloseBlock();

    RecordReader reader(writer.Stream());
    EXPECT_EQ(reader.U16(), kFourArrays);
    EXPECT_EQ(reader.U32(), 16u);
    // Only the first byte of each array is set, and differently for each, so checking it shows
    // that the right array starts here.
    EXPECT_EQ(reader.Bytes(64)[0], 1);
    EXPECT_EQ(reader.U32(), 11u);
    EXPECT_EQ(reader.Bytes(44)[0], 2);
    EXPECT_EQ(reader.U32(), 7u);
    EXPECT_EQ(reader.Bytes(28)[0], 3);
    EXPECT_EQ(reader.LengthAndBytes(), std::string("\x04\x05\x06", 3));
    EXPECT_EQ(reader.U16(), kTwoArrays);
    EXPECT_EQ(reader.U32(), 52u);
    EXPECT_EQ(reader.Bytes(52)[0], 7);
    EXPECT_EQ(reader.LengthAndBytes(), std::string("\x04\x05", 2));
    EXPECT_EQ(reader.U16(), kThreeArrays);
    EXPECT_EQ(reader.U32(), 24u);
    EXPECT_EQ(reader.Bytes(24)[0], 8);
    EXPECT_EQ(reader.LengthAndBytes(), std::string("\x04", 1));
    EXPECT_EQ(reader.U32(), 8u);
    EXPECT_EQ(reader.Bytes(8)[0], 9);
    EXPECT_TRUE(reader.AtEnd());
    // AtEnd alone proves little: a read past the end also moves the reader to the end, and only
    // Failed tells the two apart.
    EXPECT_FALSE(reader.Failed());
}

TEST(ProfilerBlockWriter, SampleThatNoLongerFitsGoesIntoANewBlockAndTheOldOneExcludesItsTail)
{
    RecordingBlockWriter writer;
    writer.WriteSampleRecord(kSampleBegin, 1, 1);
    // Leave exactly 19 bytes before the limit: the block's payload room is 16,384 - 28.
    const uint32_t room = 16384 - 28;
    // The first sample took 15 bytes and the blob adds 5 for its type and length, so 16,356 - 15 -
    // 19 - 5 = 16,317 bytes of filler leave 19 free.
    std::vector<uint8_t> filler(room - 15 - 19 - 5, 0xAB);
    writer.WriteMetadataBytes(kMetaBlob, filler.data(), static_cast<uint32_t>(filler.size()));
    ASSERT_TRUE(writer.released.empty());
    // The sample writes 15 bytes but reserves 20. With 19 left it has to open a new block,
    // although its bytes alone would have fitted.
    writer.WriteSampleRecord(kSampleEnd, 1, 2);
    ASSERT_EQ(writer.released.size(), 1u);
    EXPECT_EQ(writer.released[0].payloadSize, room - 19);
    EXPECT_EQ(writer.rawBlocks[0].size(), size_t(room - 19 + 28));
    writer.CloseBlock();
    ASSERT_EQ(writer.released.size(), 2u);
    EXPECT_EQ(writer.released[1].sequence, 1u);
    EXPECT_EQ(writer.released[1].payloadSize, 15u);
}

TEST(ProfilerBlockWriter, LongStringContinuesThroughFollowingBlocksWithOneLengthField)
{
    RecordingBlockWriter writer;
    std::string text(40000, ' ');
    // The alphabet repeats every 26 characters and a block's room of 16,356 is not a multiple of
    // 26, so a repeated or misplaced piece would break the pattern.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    writer.WriteMetadataBytes(kMetaString, text.data(), static_cast<uint32_t>(text.size()));
    // Shows that the next record follows directly after the string's last piece, in the same
    // block.
    writer.WriteSampleIdRecord(9);
    writer.CloseBlock();

    ASSERT_EQ(writer.released.size(), 3u);
    const uint32_t room = 16384 - 28;
    // The first block is filled to its limit, the second too, the third holds the rest.
    EXPECT_EQ(writer.released[0].payloadSize, room);
    EXPECT_EQ(writer.released[1].payloadSize, room);
    // The type, the length and the text take 40,005 bytes. Two full blocks hold 32,712 of them,
    // the third the other 7,293 and the 6 bytes of the sample id: 7,299.
    EXPECT_EQ(writer.released[2].payloadSize, 5 + 40000 - 2 * room + 6);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(writer.released[i].valid) << writer.released[i].error;
        EXPECT_EQ(writer.released[i].sequence, i);
    }
    RecordReader reader(writer.Stream());
    EXPECT_EQ(reader.U8(), kMetaString);
    // The length stands once, ahead of the first piece. The later blocks carry bare text, so the
    // string can be read only from payloads joined in sequence order.
    EXPECT_EQ(reader.LengthAndBytes(), text);
    EXPECT_EQ(reader.U16(), kSampleId);
    EXPECT_EQ(reader.U32(), 9u);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ProfilerBlockWriter, EachFrameBoundaryIsAloneInItsBlock)
{
    RecordingBlockWriter writer;
    writer.WriteSampleRecord(kSampleBegin, 1, 1);
    // A boundary closes the open block, takes one of its own and closes that as well. One sample
    // and two boundaries therefore release three blocks without a call to CloseBlock.
    writer.WriteFrameBoundary(100, 1);
    writer.WriteFrameBoundary(200, 2);
    ASSERT_EQ(writer.released.size(), 3u);
    EXPECT_EQ(writer.released[0].payloadSize, 15u);
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(writer.released[i].payloadSize, 14u);
        RecordReader reader(writer.released[i].payload);
        EXPECT_EQ(reader.U16(), kFrame);
        // The record holds the frame index before the time, the reverse of the call's arguments: 2
        // + 4 + 8 = 14 bytes.
        EXPECT_EQ(reader.U32(), static_cast<uint32_t>(i));
        EXPECT_EQ(reader.U64(), 100u * i);
    }
    EXPECT_EQ(writer.GetCurrentBlock(), nullptr);
}

TEST(ProfilerBlockWriter, CloseWithoutAnOpenBlockChangesNothing)
{
    RecordingBlockWriter writer;
    writer.CloseBlock();
    EXPECT_EQ(writer.GetBlockCounter(), 0u);
    EXPECT_TRUE(writer.released.empty());
    writer.WriteSampleIdRecord(1);
    writer.CloseBlock();
    // The second close finds no open block. Counting it would leave a gap in the sequence numbers
    // of the blocks that follow.
    writer.CloseBlock();
    EXPECT_EQ(writer.GetBlockCounter(), 1u);
}

TEST(ProfilerBlockWriter, RecordLargerThanThePoolHandsOutIsDroppedWithoutWriting)
{
    RecordingBlockWriter writer;
    writer.WriteSampleIdRecord(1);
    // The words alone fill 8,388,608 bytes, the largest block the pool gives. The record's own
    // fields and the block's frame push the request above that, and the pool answers null.
    std::vector<uint32_t> words(8388608 / 4, 1);
    writer.WriteWordArray(words.data(), static_cast<uint32_t>(words.size()));
    writer.WriteSampleIdRecord(2);
    writer.CloseBlock();
    // The refused request closed the first block; the next record opened a fresh one.
    RecordReader reader(writer.Stream());
    EXPECT_EQ(reader.U16(), kSampleId);
    EXPECT_EQ(reader.U32(), 1u);
    EXPECT_EQ(reader.U16(), kSampleId);
    EXPECT_EQ(reader.U32(), 2u);
    EXPECT_TRUE(reader.AtEnd());
    for (const ParsedBlock& block : writer.released)
        EXPECT_TRUE(block.valid) << block.error;
}

TEST(ProfilerBlockWriter, MarkerInfoCarriesNameFlagsGroupAndDescriptors)
{
    // Created without flags, yet the record below is expected to carry
    // kProfilerSamplerCreatedByName, so creation by name must set it.
    ProfilerSampler* marker = ProfilerSampler::CreateNamed(String("Render.Mesh"), 4, kProfilerSamplerNoFlags, 17);
    ProfilerMetadataDescriptor* second = MORIX_NEW(ProfilerMetadataDescriptor, kMemProfiler);
    second->type = kMetaFloat;
    second->name = "scale";
    ProfilerMetadataDescriptor* first = MORIX_NEW(ProfilerMetadataDescriptor, kMemProfiler);
    first->type = kMetaString;
    first->name = "mesh";
    first->next = second;
    // The descriptors are written in list order, so mesh comes before scale although it was made
    // second.
    marker->metadata = first;

    RecordingBlockWriter writer;
    writer.WriteMarkerInfo(*marker);
    // A fixed 20 bytes, 11 for the marker's name, and 8 plus the name's length for each
    // descriptor: 20 + 11 + 12 + 13 = 56, and 28 for the frame.
    EXPECT_EQ(writer.lastRequest, 20u + 11u + (4 + 8) + (5 + 8) + 28u);
    writer.CloseBlock();
    RecordReader reader(writer.Stream());
    EXPECT_EQ(reader.U16(), kMarkerInfo);
    EXPECT_EQ(reader.U32(), 17u);
    EXPECT_EQ(reader.U16(), kProfilerSamplerCreatedByName);
    EXPECT_EQ(reader.U16(), 4u);
    EXPECT_EQ(reader.LengthAndBytes(), "Render.Mesh");
    EXPECT_EQ(reader.U8(), 2u);
    EXPECT_EQ(reader.U16(), kMetaString);
    EXPECT_EQ(reader.LengthAndBytes(), "mesh");
    EXPECT_EQ(reader.U16(), kMetaFloat);
    EXPECT_EQ(reader.LengthAndBytes(), "scale");
    EXPECT_TRUE(reader.AtEnd());
    ProfilerSampler::DestroyNamed(marker);
}

TEST(ProfilerBlockWriter, SharedWriterKeepsEveryRecordWholeUnderTwoWriters)
{
    // Shared mode makes the writer lock around its records. The small blocks matter too: 8,000
    // records of 15 bytes need more than 120 of them, so the threads often meet while a block is
    // being changed.
    RecordingBlockWriter writer(1024, true);
    constexpr int kRecords = 4000;
    auto write = [&writer](uint32_t marker) {
        for (int i = 0; i < kRecords; ++i)
            writer.WriteSampleRecord(kSampleBegin, marker, static_cast<uint64_t>(i));
    };
    std::thread first(write, 1u);
    std::thread second(write, 2u);
    first.join();
    second.join();
    writer.CloseBlock();

    RecordReader reader(writer.Stream());
    int counts[3] = {};
    uint64_t next[3] = {};
    while (!reader.AtEnd())
    {
        // These checks end the test at the first torn record, since every later field would be
        // read from the wrong place.
        ASSERT_EQ(reader.U16(), kSampleBegin);
        ASSERT_EQ(reader.U8(), 0u);
        const uint32_t marker = reader.U32();
        // Also keeps the index within the arrays of three below, whose entry 0 stays unused.
        ASSERT_TRUE(marker == 1 || marker == 2);
        // The two threads may interleave in any way, but each one's own times must come back as 0,
        // 1, 2 and so on, with none lost, doubled or reordered.
        EXPECT_EQ(reader.U64(), next[marker]++);
        ++counts[marker];
    }
    EXPECT_EQ(counts[1], kRecords);
    EXPECT_EQ(counts[2], kRecords);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
