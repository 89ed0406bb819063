// The stored form of vertex data against bytes and type-tree rows written out by hand.
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;

// A template so that a stand-alone struct with its own Transfer, such as VertexDataWithoutBlock,
// goes through the same writer as VertexData. The result is exactly what Transfer emitted, with no
// file header around it, so it can be compared with hand-written bytes directly.
template<class Stored>
dynamic_array<uint8_t> WriteVertexData(Stored& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);
    data.Transfer(transfer);
    // Writing is completed before the array is handed back, because the cache writes into that
    // array and the tests use its size and content at once.
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Read picks the transfer class and flags its options. The two belong together: the big-endian
// tests pass SwappedBinaryReadTransfer along with kTransferOptionSwapEndianess, while the defaults
// read little-endian bytes.
template<class Read = BinaryReadTransfer>
uint64_t ReadVertexData(const dynamic_array<uint8_t>& bytes, VertexData& data, TransferOptionFlags flags = kTransferOptionNone)
{
    MemoryStreamCacheReader cache(bytes);
    Read transfer(flags);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    data.Transfer(transfer);
    // The value returned is where the read stopped. Tests compare it with the size of the stored
    // form, so a Transfer that skips a field or its padding shows up even when the vertex data
    // itself looks right.
    return transfer.GetCacheReader().EndReading();
}

// A default-constructed VertexData is enough here, since the tree describes the names, types and
// flags of the fields and not their values. The root must be called "Base" and typed "VertexData",
// as the expected rows and the later ReadWithTypeTree calls use that type name.
void BuildVertexDataTree(TypeTree& tree)
{
    VertexData data;
    TypeTreeBuildTransfer build(tree);
    build.TransferWithTypeString(data, "Base", "VertexData");
}

// Three vertices: positions (1, 2, 3) x vertex in stream 0, normals (0, 0, -1) in stream 1 at 48.
void FillTwoStreams(VertexData& data)
{
    // Mask 0x03 asks for channels 0 and 1, and the stream masks 0x01 and 0x02 put one in each
    // stream. ASSERT_TRUE returns only from this helper, so a failed Resize marks the test as
    // failed but the caller still runs on.
    ASSERT_TRUE(data.Resize(3, 0x03, 0, {{0x01, 0x02, 0, 0}}, DefaultChannelFormats));
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        const float position[3] = {1.0f * vertex, 2.0f * vertex, 3.0f * vertex};
        const float normal[3] = {0, 0, -1};
        // A step of 12 bytes is right only because each stream holds a single three-float channel.
        // With both channels in one stream the step would be 24.
        std::memcpy(data.GetChannelDataPtr(0) + vertex * 12, position, 12);
        std::memcpy(data.GetChannelDataPtr(1) + vertex * 12, normal, 12);
    }
}

// Builds by hand the block that FillTwoStreams should produce: 3 x 12 = 36 position bytes, 12
// bytes of padding up to the next multiple of 16, then 36 normal bytes, 84 in all. The last stream
// gets no padding.
HandWrittenBytes TwoStreamBlock(bool bigEndian)
{
    HandWrittenBytes block(bigEndian);
    for (int vertex = 0; vertex < 3; ++vertex)
    {
        for (int axis = 1; axis <= 3; ++axis)
        {
            const float value = static_cast<float>(axis * vertex);
            uint8_t bytes[4];
            // Floats are copied byte for byte in the host's order, the same way FillTwoStreams
            // stores them, so the two blocks can be compared without conversion.
            std::memcpy(bytes, &value, 4);
            block.Bytes({bytes[0], bytes[1], bytes[2], bytes[3]});
        }
    }
    // The gap from byte 36 to byte 48 is part of the stored block. The tests compare it too, so it
    // has to be zero in the data under test although FillTwoStreams never writes there.
    block.Raw(std::vector<uint8_t>(12, 0));
    const float normal[3] = {0, 0, -1};
    for (int vertex = 0; vertex < 3; ++vertex)
    {
        std::vector<uint8_t> bytes(12);
        std::memcpy(bytes.data(), normal, 12);
        block.Raw(bytes);
    }
    return block;
}

// The entry is appended to the caller's bytes through the reference, and the calls in this file
// ignore the returned value. Four single bytes have no byte order, so entries look the same in
// little-endian and big-endian data.
HandWrittenBytes ChannelEntry(HandWrittenBytes& bytes, uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    bytes.UInt8(stream).UInt8(offset).UInt8(format).UInt8(dimension);
    return bytes;
}

// A stored VertexData: mask, count, the channel entries, then the block bytes.
HandWrittenBytes StoredVertexData(bool bigEndian, int32_t mask, uint32_t vertexCount, const std::vector<ChannelInfo>& entries,
                                  const std::vector<uint8_t>& block)
{
    HandWrittenBytes bytes(bigEndian);
    bytes.Int32(mask).UInt32(vertexCount).UInt32(static_cast<uint32_t>(entries.size()));
    for (const ChannelInfo& entry : entries)
        ChannelEntry(bytes, entry.stream, entry.offset, entry.format, entry.dimension);
    // The length field holds the plain size of the block. Padding after the block is not counted
    // in it, which matters for odd sizes such as the 767 bytes used further down.
    bytes.Align().UInt32(static_cast<uint32_t>(block.size())).Raw(block).Align();
    return bytes;
}

TEST(VertexDataTransfer, WritesTheTwoStreamBlockAsTheFieldTableSays)
{
    VertexData data;
    FillTwoStreams(data);
    ASSERT_EQ(data.GetDataSize(), 84u);
    HandWrittenBytes expected;
    expected.Int32(0x03).UInt32(3).UInt32(8);
    ChannelEntry(expected, 0, 0, 0, 3);
    // Channel 1 stores offset 0, not 48: the offset counts from the start of a vertex within its
    // stream, and where the stream begins in the block is not stored.
    ChannelEntry(expected, 1, 0, 0, 3);
    for (int channel = 2; channel < 8; ++channel)
        ChannelEntry(expected, 0, 0, 0, 0);
    // The whole form is 12 bytes of mask, count and table size, 8 x 4 bytes of entries, 4 bytes of
    // length and 84 bytes of block: 132 bytes.
    expected.UInt32(84).Append(TwoStreamBlock(false));
    const dynamic_array<uint8_t> written = WriteVertexData(data);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    // An empty VertexData stores 8 cleared entries and no bytes.
    VertexData empty;
    HandWrittenBytes nothing;
    nothing.Int32(0).UInt32(0).UInt32(8).Raw(std::vector<uint8_t>(32, 0)).UInt32(0);
    const dynamic_array<uint8_t> emptyBytes = WriteVertexData(empty);
    EXPECT_EQ(std::vector<uint8_t>(emptyBytes.begin(), emptyBytes.end()), nothing.Get());
}

// Each row gives depth, name, type, byte size and flags, with -1 for nodes whose size is not
// fixed. Because trees built this way drive the guided reads below, a changed name, order or flag
// here changes how stored data is matched and aligned.
TEST(VertexDataTransfer, TypeTreeFollowsTheFieldTable)
{
    TypeTree tree;
    BuildVertexDataTree(tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Children take their parent's flags, so the array and its elements carry the vector's
    // flag 1 too; 0x4000 marks the fields after which the stream aligns, 0x8000 their parents.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "VertexData", -1, 0x8000},
        {1, "m_CurrentChannels", "int", 4, 0x1},
        {1, "m_VertexCount", "unsigned int", 4, 0x1},
        {1, "m_Channels", "vector", -1, 0x8001},
        {2, "Array", "Array", -1, 0x4001},
        {3, "size", "int", 4, 0x1},
        {3, "data", "ChannelInfo", 4, 0x1},
        {4, "stream", "UInt8", 1, 0x1},
        {4, "offset", "UInt8", 1, 0x1},
        {4, "format", "UInt8", 1, 0x1},
        {4, "dimension", "UInt8", 1, 0x1},
        {1, "m_DataSize", "TypelessData", -1, 0x4001},
        {2, "size", "int", 4, 0x1},
        {2, "data", "UInt8", 1, 0x1},
    };
    EXPECT_EQ(rows, expected);
}

TEST(VertexDataTransfer, ReadsBackThroughBothKindsWithOffsetsRecomputed)
{
    // Stored offsets are wrong on purpose: the layout is recomputed.
    const std::vector<ChannelInfo> entries = {{0, 40, 0, 3}, {1, 77, 0, 3}, {}, {}, {}, {}, {}, {}};
    // The entries claim offsets 40 and 77, while the block is laid out with offset 0 in both
    // streams. Only a reader that works the offsets out again from formats and dimensions ends up
    // equal to FillTwoStreams.
    const HandWrittenBytes stored = StoredVertexData(false, 0x03, 3, entries, TwoStreamBlock(false).Get());
    VertexData binary;
    EXPECT_EQ(ReadVertexData(stored.ToArray(), binary), stored.Size());
    VertexData expected;
    FillTwoStreams(expected);
    EXPECT_EQ(binary.GetChannels(), expected.GetChannels());
    EXPECT_EQ(std::memcmp(binary.GetStreams(), expected.GetStreams(), sizeof(StreamInfo) * 4), 0);
    EXPECT_EQ(binary.GetDataSize(), 84u);
    EXPECT_EQ(std::memcmp(binary.GetDataPtr(), expected.GetDataPtr(), 84), 0);

    TypeTree tree;
    BuildVertexDataTree(tree);
    const dynamic_array<uint8_t> bytes = stored.ToArray();
    MemoryStreamCacheReader cache(bytes);
    VertexData guided;
    // Starts as true so that the later check proves the read set it to false, rather than finding
    // an untouched initial value.
    bool outOfBounds = true;
    EXPECT_EQ(ReadWithTypeTree(guided, "VertexData", cache, 0, bytes.size(), tree.Root(), kTransferOptionNone, kMemDefault, &outOfBounds),
              bytes.size());
    EXPECT_FALSE(outOfBounds);
    EXPECT_EQ(guided.GetChannels(), expected.GetChannels());
    ASSERT_NE(guided.GetDataPtr(), nullptr);
    EXPECT_EQ(std::memcmp(guided.GetDataPtr(), expected.GetDataPtr(), 84), 0);
}

// Mask, count, table size and block length are written big-endian, but the block stays as it was.
// A count of 3 read without swapping would come out as 50331648, and a swapped block would differ
// from the bytes passed in.
TEST(VertexDataTransfer, BigEndianScalarsAreSwappedAndVertexBytesAreNot)
{
    const std::vector<ChannelInfo> entries = {{0, 0, 0, 3}, {1, 0, 0, 3}, {}, {}, {}, {}, {}, {}};
    const std::vector<uint8_t> block = TwoStreamBlock(false).Get();
    const HandWrittenBytes stored = StoredVertexData(true, 0x03, 3, entries, block);
    VertexData data;
    EXPECT_EQ(ReadVertexData<SwappedBinaryReadTransfer>(stored.ToArray(), data, kTransferOptionSwapEndianess), stored.Size());
    EXPECT_EQ(data.GetVertexCount(), 3u);
    EXPECT_EQ(data.GetChannelMask(), 0x03u);
    ASSERT_EQ(data.GetDataSize(), 84u);
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + 84), block);
}

TEST(VertexDataTransfer, OlderChannelTablesAndUnknownCounts)
{
    struct Row
    {
        const char* what;
        int32_t mask;
        std::vector<ChannelInfo> entries;
        ChannelLayout expected;
        uint64_t dataSize;
        const char* error;
    };
    // Six entries use an older channel order in which the sixth lands in channel 7. The
    // three-component color becomes four components, so the later offsets move from 27, 35 and 43
    // to 28, 36 and 44. The vertex is then 44 + 16 = 60 bytes, or 120 for two.
    ChannelLayout sixEra{};
    sixEra[0] = {0, 0, kVertexFormatFloat, 3};
    sixEra[1] = {0, 12, kVertexFormatFloat, 3};
    sixEra[2] = {0, 24, kVertexFormatColor, 4};
    sixEra[3] = {0, 28, kVertexFormatFloat, 2};
    sixEra[4] = {0, 36, kVertexFormatFloat, 2};
    sixEra[7] = {0, 44, kVertexFormatFloat, 4};
    // With no entries at all, the layout comes from the mask alone. Bits 0, 1 and 5 of 0x23 give
    // channels 0, 1 and 7, with default formats: 12 + 12 + 16 = 40 bytes a vertex.
    ChannelLayout oldest{};
    oldest[0] = {0, 0, kVertexFormatFloat, 3};
    oldest[1] = {0, 12, kVertexFormatFloat, 3};
    oldest[7] = {0, 24, kVertexFormatFloat, 4};
    // Channels 1 and 2 fall out, one for format 13 and one for a color of dimension 5. Channel 3
    // then closes up from its stored offset 24 to 12, making a vertex of 20 bytes.
    ChannelLayout dropped{};
    dropped[0] = {0, 0, kVertexFormatFloat, 3};
    dropped[3] = {0, 12, kVertexFormatFloat, 2};
    const Row rows[] = {
        {"six entries", 0x3F,
         {{0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, kVertexFormatColor, 3}, {0, 27, 0, 2}, {0, 35, 0, 2}, {0, 43, 0, 4}},
         sixEra, 120, nullptr},
        {"no entries", 0x23, {}, oldest, 80, nullptr},
        {"seven entries", 0x01, std::vector<ChannelInfo>(7, ChannelInfo{0, 0, 0, 3}), ChannelLayout(), 0, "Unknown shader channel count"},
        {"format, dimension and stream outside the tables", 0x0F,
         {{0, 0, 0, 3}, {0, 12, 13, 3}, {0, 0, kVertexFormatColor, 5}, {0, 24, 0, 2}, {4, 0, 0, 1}, {}, {}, {}}, dropped, 40,
         "Stored vertex channel 1 names stream 0, format 13 and dimension 3: the channel is dropped"},
    };
    for (const Row& row : rows)
    {
        // Enough bytes for the largest of the layouts, all of them read.
        std::vector<uint8_t> block(120, 0x5A);
        const HandWrittenBytes stored = StoredVertexData(false, row.mask, 2, row.entries, block);
        VertexData data;
        test::LogCapture log;
        EXPECT_EQ(ReadVertexData(stored.ToArray(), data), stored.Size()) << row.what;
        EXPECT_EQ(data.GetChannels(), row.expected) << row.what;
        // The mask has to follow the channels that were kept, not the stored mask: 0x0F becomes
        // 0x09 in the last row, and 0x01 becomes 0 for the table of seven.
        EXPECT_EQ(data.GetChannelMask(), row.expected.GetPresentChannels()) << row.what;
        ASSERT_NE(data.GetDataPtr(), nullptr) << row.what;
        EXPECT_LE(row.dataSize, 120u) << row.what;
        // The data size is that of the stored block in every row, even where the layout needs 80,
        // 40 or 0 bytes.
        EXPECT_EQ(data.GetDataSize(), 120u) << row.what;
        EXPECT_EQ(data.GetDataPtr()[119], 0x5A) << row.what;
        // Byte 120 lies just past the data size. Reading it relies on the zeroed tail that is kept
        // after the stored bytes.
        EXPECT_EQ(data.GetDataPtr()[120], 0) << row.what;
        // The row without entries needs 80 of its 120 bytes and must still log nothing, so the
        // surplus is not reported for that older form. Rows with an error only look for their own
        // message, which leaves room for others.
        if (row.error != nullptr)
            EXPECT_TRUE(log.Contains(row.error)) << row.what;
        else
            EXPECT_TRUE(log.Records().empty()) << row.what;
    }
}

// One three-float channel and two vertices need 24 bytes, and the block has 100. Values run from 1
// to 100, so none is zero and the end of the stored bytes can be told from the zero tail.
TEST(VertexDataTransfer, ABlockLongerThanTheLayoutIsKept)
{
    const std::vector<ChannelInfo> entries = {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}};
    std::vector<uint8_t> block(100);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    const HandWrittenBytes stored = StoredVertexData(false, 0x01, 2, entries, block);
    VertexData data;
    ReadVertexData(stored.ToArray(), data);
    EXPECT_EQ(data.GetDataSize(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + 100), block);
    // The tail after the stored bytes is zero.
    for (size_t i = 100; i < 116; ++i)
        EXPECT_EQ(data.GetDataPtr()[i], 0);
}

// A current channel table whose layout needs fewer bytes than the block holds disagrees with it
// (a channel stored with fewer or smaller components than the writer laid out, or a vertex count
// set lower): said, and the vertices kept as the table lays them out over the block's first
// bytes. Bytes within the 16-byte rounding of the layout's end are no disagreement.
TEST(VertexDataTransfer, StoredBytesWellPastTheLayoutAreReportedAndKept)
{
    struct Row
    {
        const char* what;
        ChannelInfo position;
        uint32_t vertexCount;
        size_t blockBytes;
        const char* error;
    };
    // Needed bytes are count times vertex size: 100 x 8 = 800 for two floats and 100 x 6 = 600 for
    // three half floats. In the last row 3 x 12 = 36 rounds up to 48, which is exactly the block,
    // so nothing is said.
    const Row rows[] = {
        {"positions of two floats over three-float bytes", {0, 0, kVertexFormatFloat, 2}, 100, 1200,
         "Stored vertex data holds 1200 bytes where its 100 vertices need 800: the channel table does not describe them"},
        {"positions of half floats over float bytes", {0, 0, kVertexFormatFloat16, 3}, 100, 1200,
         "Stored vertex data holds 1200 bytes where its 100 vertices need 600: the channel table does not describe them"},
        {"no vertices over the bytes of 100", {0, 0, kVertexFormatFloat, 3}, 0, 1200,
         "Stored vertex data holds 1200 bytes where its 0 vertices need 0: the channel table does not describe them"},
        {"every byte laid out", {0, 0, kVertexFormatFloat, 3}, 100, 1200, nullptr},
        {"within the rounding of the end", {0, 0, kVertexFormatFloat, 3}, 3, 48, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::vector<ChannelInfo> entries = {row.position, {}, {}, {}, {}, {}, {}, {}};
        std::vector<uint8_t> block(row.blockBytes);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 3 + 1);
        const HandWrittenBytes stored = StoredVertexData(false, 0x01, row.vertexCount, entries, block);
        VertexData data;
        test::LogCapture log;
        EXPECT_EQ(ReadVertexData(stored.ToArray(), data), stored.Size());
        const std::vector<std::string> messages = log.Messages();
        // The streamed messages.front() is evaluated only when the expectation fails, which means
        // the list has an entry, so it is never called on an empty list.
        if (row.error == nullptr)
            EXPECT_TRUE(messages.empty()) << messages.front();
        else
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(row.error), std::string::npos) << messages[0];
        }
        EXPECT_EQ(data.GetVertexCount(), row.vertexCount);
        // The channel survives even with a vertex count of 0. That sets a surplus of bytes apart
        // from a shortage, where the channels are cleared as well.
        EXPECT_EQ(data.GetChannels()[0].dimension, row.position.dimension);
        ASSERT_EQ(data.GetDataSize(), row.blockBytes);
        EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + row.blockBytes), block);
    }
}

// A stored vertex count is four bytes of the file; the block it would size is not: vertex data
// whose bytes are fewer than its layout needs keeps no vertices (and no block sized from the
// count), and the read goes on after its bytes. Through each read, in the file's byte order.
TEST(VertexDataTransfer, StoredBytesFewerThanTheLayoutNeedsDropTheVertices)
{
    enum Read
    {
        kBinary,
        kSwapped,
        kTypeTree,
    };
    struct Row
    {
        const char* what;
        Read read;
        uint32_t vertexCount;
        size_t blockBytes;
        const char* error;
    };
    // Positions, normals and texture coordinate 0: 32 bytes a vertex.
    const std::vector<ChannelInfo> entries = {{0, 0, 0, 3}, {0, 12, 0, 3}, {}, {0, 24, 0, 2}, {}, {}, {}, {}};
    const char* million = "Stored vertex data holds 768 bytes where its 1000000 vertices need 32000000: the vertices are dropped";
    // At 32 bytes a vertex, 24 vertices need exactly 768 bytes. A block of 767 is refused, so the
    // 16-byte rounding does not excuse a shortage. The count 0x7FFFFFFF needs 68719476704 bytes,
    // which does not fit in 32 bits: a truncated size would show up in the message.
    const Row rows[] = {
        {"a million vertices over 768 bytes", kBinary, 1000000, 768, million},
        {"the same, big-endian", kSwapped, 1000000, 768, million},
        {"the same, behind the type tree", kTypeTree, 1000000, 768, million},
        {"one byte short", kBinary, 24, 767, "Stored vertex data holds 767 bytes where its 24 vertices need 768: the vertices are dropped"},
        {"a count past what a block can hold", kBinary, 0x7FFFFFFF, 8,
         "Stored vertex data holds 8 bytes where its 2147483647 vertices need 68719476704: the vertices are dropped"},
        {"every byte there", kBinary, 24, 768, nullptr},
    };
    TypeTree tree;
    BuildVertexDataTree(tree);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> block(row.blockBytes);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 7 + 1);
        // Byte order is chosen from the kind of read, as the type-tree and plain binary rows take
        // little-endian data. Mask 0x0B names channels 0, 1 and 3, matching the filled entries.
        HandWrittenBytes stored = StoredVertexData(row.read == kSwapped, 0x0B, row.vertexCount, entries, block);
        // A field after the vertex data: the binary reads must end exactly before it (the
        // type-tree read finds each field from the stored tree).
        const size_t end = stored.Size();
        stored.UInt32(0x600DF00Du);
        const dynamic_array<uint8_t> bytes = stored.ToArray();
        VertexData data;
        test::LogCapture log;
        uint64_t consumed = 0;
        if (row.read == kTypeTree)
        {
            MemoryStreamCacheReader cache(bytes);
            consumed = ReadWithTypeTree(data, "VertexData", cache, 0, bytes.size(), tree.Root(), kTransferOptionNone, kMemDefault);
        }
        else if (row.read == kSwapped)
            consumed = ReadVertexData<SwappedBinaryReadTransfer>(bytes, data, kTransferOptionSwapEndianess);
        else
            consumed = ReadVertexData(bytes, data);
        if (row.read != kTypeTree)
            EXPECT_EQ(consumed, end);
        // The pointer must be valid even after the vertices are dropped, when the data size is 0.
        ASSERT_NE(data.GetDataPtr(), nullptr);
        if (row.error == nullptr)
        {
            EXPECT_TRUE(log.Records().empty());
            EXPECT_EQ(data.GetVertexCount(), row.vertexCount);
            EXPECT_EQ(data.GetChannelMask(), 0x0Bu);
            ASSERT_EQ(data.GetDataSize(), row.blockBytes);
            EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + block.size()), block);
            continue;
        }
        EXPECT_TRUE(log.Contains(row.error)) << (log.Records().empty() ? std::string() : log.Records()[0].message);
        EXPECT_EQ(log.Records().size(), 1u);
        // Dropping resets the whole description together: count, mask, channel table, data size
        // and vertex size. Leaving one behind would describe vertices that have no bytes.
        EXPECT_EQ(data.GetVertexCount(), 0u);
        EXPECT_EQ(data.GetChannelMask(), 0u);
        EXPECT_EQ(data.GetChannels(), ChannelLayout());
        EXPECT_EQ(data.GetDataSize(), 0u);
        EXPECT_EQ(data.GetVertexSize(), 0u);
    }
}

// The first three fields of the stored form alone: a stored tree without "m_DataSize".
struct VertexDataWithoutBlock
{
    int32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    dynamic_array<ChannelInfo> channels{kMemTempAlloc};
    static const char* GetTypeString() { return "VertexData"; }
    // The tree builder and WriteVertexData both run this one function, so the stored tree and the
    // stored bytes agree. Names, order and flags repeat those of the first three fields of
    // VertexData, which lets a guided read match them.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(currentChannels, "m_CurrentChannels", kMetaFlagHiddenPart);
        transfer.Transfer(vertexCount, "m_VertexCount", kMetaFlagHiddenPart);
        transfer.Transfer(channels, "m_Channels", kMetaFlagHiddenPart);
    }
};

// Read through a stored tree without the block, vertex data keeps the block it has: a new
// layout must fit in it too.
TEST(VertexDataTransfer, AStoredLayoutWithoutABlockMustFitTheBlockKept)
{
    struct Row
    {
        uint32_t vertexCount;
        bool fits;
    };
    // Two streams of 12 bytes a vertex: 3 vertices need 48 + 36 = 84 bytes, exactly the block that
    // FillTwoStreams leaves, while 1000000 need 24000000.
    for (const Row& row : {Row{3, true}, Row{1000000, false}})
    {
        SCOPED_TRACE(row.vertexCount);
        VertexDataWithoutBlock stored;
        stored.currentChannels = 0x03;
        stored.vertexCount = row.vertexCount;
        for (const ChannelInfo& entry : {ChannelInfo{0, 0, 0, 3}, ChannelInfo{1, 0, 0, 3}})
            stored.channels.push_back(entry);
        // Brings the table to the eight entries of the current form. Mask 0x03 names only the two
        // that were filled in.
        stored.channels.resize(8);
        TypeTree tree;
        {
            // The inner scope ends the builder's life before the tree is used, as returning does
            // in BuildVertexDataTree.
            TypeTreeBuildTransfer build(tree);
            build.TransferWithTypeString(stored, "Base", "VertexData");
        }
        const dynamic_array<uint8_t> bytes = WriteVertexData(stored);
        VertexData data;
        FillTwoStreams(data);
        // Copied before the read, since the read works on the same object and there would be
        // nothing left to compare with.
        const std::vector<uint8_t> before(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
        test::LogCapture log;
        MemoryStreamCacheReader cache(bytes);
        ReadWithTypeTree(data, "VertexData", cache, 0, bytes.size(), tree.Root(), kTransferOptionNone, kMemDefault);
        ASSERT_NE(data.GetDataPtr(), nullptr);
        // Checked for both rows: even when the vertices are dropped, the 84 bytes already in the
        // block stay as they were.
        EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + before.size()), before);
        if (row.fits)
        {
            EXPECT_TRUE(log.Records().empty());
            EXPECT_EQ(data.GetVertexCount(), 3u);
            EXPECT_EQ(data.GetDataSize(), 84u);
        }
        else
        {
            EXPECT_TRUE(
                log.Contains("Stored vertex data holds 84 bytes where its 1000000 vertices need 24000000: the vertices are dropped"));
            EXPECT_EQ(data.GetVertexCount(), 0u);
            EXPECT_EQ(data.GetChannelMask(), 0u);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
