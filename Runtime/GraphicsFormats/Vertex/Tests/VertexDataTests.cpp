/*
 * Tests VertexData, which keeps vertex channels in up to kMaxVertexStreams interleaved streams
 * inside one block. SetLayout works out offsets and strides only, while Resize also provides the
 * memory and carries existing vertices over. The remaining tests build on such a layout: they
 * write channels through pointer and stride, run one operation and read the bytes back. Many
 * expected numbers follow from the default element sizes: 12 bytes each for position and normal, 4
 * for colour, 8 per texture coordinate and 16 for the tangent.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The part of a StreamInfo that differs between tests; ExpectStreams expects the reserved fields
// to be 0.
struct StreamRow
{
    uint32_t mask;
    uint32_t offset;
    uint8_t stride;
};

// Checks all streams, not just the listed ones, so a stream left over from an earlier layout is
// noticed.
void ExpectStreams(const VertexData& data, const std::vector<StreamRow>& rows, const char* what)
{
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        // A stream beyond the end of the rows is expected to be empty, with mask, offset and
        // stride all 0.
        const StreamRow expected = stream < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(stream)] : StreamRow{0, 0, 0};
        const StreamInfo& info = data.GetStream(stream);
        EXPECT_EQ(info.channelMask, expected.mask) << what << " stream " << stream;
        EXPECT_EQ(info.offset, expected.offset) << what << " stream " << stream;
        EXPECT_EQ(info.stride, expected.stride) << what << " stream " << stream;
        EXPECT_EQ(info.reserved, 0) << what;
        EXPECT_EQ(info.reserved2, 0) << what;
    }
}

// Copies raw floats without looking at the channel's format. Use it only on Float channels with at
// least as many components as values, or it runs over into the neighbouring bytes.
void WriteFloats(VertexData& data, int channel, uint32_t vertex, std::initializer_list<float> values)
{
    std::memcpy(data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel), values.begin(), values.size() * 4);
}

// The counterpart of WriteFloats, with the same demand on the format. A count below the dimension
// reads just the leading components.
std::vector<float> ReadFloats(const VertexData& data, int channel, uint32_t vertex, int count)
{
    std::vector<float> values(static_cast<size_t>(count));
    std::memcpy(values.data(), data.GetChannelDataPtr(channel) + vertex * data.GetChannelStride(channel), values.size() * 4);
    return values;
}

bool AllZero(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Each stream starts at the next multiple of 16 after the one before it, but the end of the last
// stream is not rounded up.
TEST(VertexData, SetLayoutPlacesStreamsOnSixteenByteBoundaries)
{
    struct Row
    {
        const char* what;
        uint32_t vertexCount;
        uint32_t mask;
        StreamLayout streams;
        std::vector<StreamRow> expected;
        uint64_t dataSize;
        uint32_t vertexSize;
    };
    // Three vertices of 12 bytes end at 36, so the second stream starts at 48 and the total is 48
    // + 36 = 84. With 100 vertices the first stream ends at 1200, already a multiple of 16. Five
    // vertices end at 60 and round to 64, giving 64 + 60 = 124. With no vertices the stride of 76
    // is still worked out.
    const Row rows[] = {
        {"one stream", 100, 0x83, DefaultStreamLayout, {{0x83, 0, 40}}, 4000, 40},
        {"positions apart", 100, 0x83, {{0x01, 0x82, 0, 0}}, {{0x01, 0, 12}, {0x82, 1200, 28}}, 4000, 40},
        {"rounded start", 3, 0x03, {{0x01, 0x02, 0, 0}}, {{0x01, 0, 12}, {0x02, 48, 12}}, 84, 24},
        {"empty stream takes no room", 3, 0x03, {{0x01, 0, 0x02, 0}}, {{0x01, 0, 12}, {0, 0, 0}, {0x02, 48, 12}}, 84, 24},
        {"channel in no stream", 5, 0x07, {{0x01, 0x02, 0, 0}}, {{0x01, 0, 12}, {0x02, 64, 12}}, 124, 24},
        {"no vertices", 0, 0xFF, DefaultStreamLayout, {{0xFF, 0, 76}}, 0, 76},
    };
    for (const Row& row : rows)
    {
        VertexData data;
        ASSERT_TRUE(data.SetLayout(row.vertexCount, row.mask, 0, row.streams, DefaultChannelFormats)) << row.what;
        ExpectStreams(data, row.expected, row.what);
        EXPECT_EQ(data.GetDataSize(), row.dataSize) << row.what;
        EXPECT_EQ(data.GetVertexSize(), row.vertexSize) << row.what;
        EXPECT_EQ(data.GetVertexCount(), row.vertexCount) << row.what;
        // SetLayout only describes the data; no block exists until memory is asked for.
        EXPECT_EQ(data.GetDataPtr(), nullptr) << row.what;
        // Gathered from the expected streams and not from row.mask, because a channel that no
        // stream takes is dropped, such as the colour of mask 0x07 in the fifth row.
        uint32_t present = 0;
        for (const StreamRow& stream : row.expected)
            present |= stream.mask;
        EXPECT_EQ(data.GetChannelMask(), present) << row.what;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            // An absent channel must be back at its default ChannelInfo, with no old offset or
            // format left in it.
            if ((present & (1u << channel)) == 0)
                EXPECT_EQ(data.GetChannel(channel), ChannelInfo()) << row.what << " channel " << channel;
            else
                EXPECT_EQ(data.GetChannel(channel).stream, data.GetStreamIndex(channel)) << row.what;
        }
    }
}

// The second argument names channels to add and the third channels to drop. The formats passed in
// apply to the added ones; a channel that merely stays keeps the format it had.
TEST(VertexData, SetLayoutKeepsFormatsOfKeptChannelsAndDropsOthers)
{
    ChannelFormats formats = DefaultChannelFormats;
    formats[1] = {kVertexFormatFloat16, 4};
    VertexData data;
    ASSERT_TRUE(data.SetLayout(10, 0x07, 0, DefaultStreamLayout, formats));
    EXPECT_EQ(data.GetChannel(1), (ChannelInfo{0, 12, kVertexFormatFloat16, 4}));
    // The normal starts at 12 and Float16 x4 takes 8 bytes, so the colour follows at 20.
    EXPECT_EQ(data.GetChannel(2).offset, 20);
    // Add texcoord0 with the defaults, drop the colour: the normal keeps Float16 x4.
    ASSERT_TRUE(data.SetLayout(10, 0x08, 0x04, DefaultStreamLayout, DefaultChannelFormats));
    // 0x07 with 0x08 added and 0x04 removed gives 0x0B.
    EXPECT_EQ(data.GetChannelMask(), 0x0Bu);
    EXPECT_EQ(data.GetChannel(1), (ChannelInfo{0, 12, kVertexFormatFloat16, 4}));
    EXPECT_EQ(data.GetChannel(2), ChannelInfo());
    EXPECT_EQ(data.GetChannel(3), (ChannelInfo{0, 20, kVertexFormatFloat, 2}));
    // The texture coordinate moves into the place of the colour at 20, and its 8 bytes make the
    // stride 28.
    EXPECT_EQ(data.GetStream(0).stride, 28);
}

// A refused call must return false, log one record and leave the earlier layout as it was, vertex
// count and data size included.
TEST(VertexData, SetLayoutRefusesFormatsOutsideTheTables)
{
    ChannelFormats wide{};
    for (ChannelFormat& format : wide.channels)
        format = {kVertexFormatFloat, 4};
    VertexData data;
    // The widest valid vertex: eight Float x4 in one stream.
    ASSERT_TRUE(data.SetLayout(4, 0xFF, 0, DefaultStreamLayout, wide));
    EXPECT_EQ(data.GetStream(0).stride, 128);

    struct Row
    {
        const char* what;
        ChannelFormat format;
    };
    // The last row is the subtle one: 64 components of 4 bytes are 256, which becomes 0 in eight
    // bits, so a check of the element size alone could miss it.
    const Row rows[] = {{"format past the table", {13, 1}}, {"five components", {kVertexFormatFloat, 5}}, {"wrapping element", {kVertexFormatFloat, 64}}};
    for (const Row& row : rows)
    {
        // Only channel 1 gets the bad format, and the call below names just that channel in its
        // mask.
        ChannelFormats formats = wide;
        formats[1] = row.format;
        test::LogCapture log;
        EXPECT_FALSE(data.SetLayout(9, 0x02, 0, DefaultStreamLayout, formats)) << row.what;
        EXPECT_EQ(log.Records().size(), 1u) << row.what;
        EXPECT_EQ(data.GetChannel(1), (ChannelInfo{0, 16, kVertexFormatFloat, 4})) << row.what;
        EXPECT_EQ(data.GetVertexCount(), 4u) << row.what;
        EXPECT_EQ(data.GetDataSize(), 512u) << row.what;
    }
}

// With both masks 0 the channels stay as they are and only the vertex count changes. Growing keeps
// the old vertices, and going through 0 vertices drops the block but not the layout.
TEST(VertexData, ResizeKeepsTheBlockOfAnUnchangedLayout)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(10, 0x03, 0, DefaultStreamLayout, DefaultChannelFormats));
    ASSERT_NE(data.GetDataPtr(), nullptr);
    // Ten vertices of 24 bytes are 240; the block has 16 zeroed bytes behind them that GetDataSize
    // does not count.
    EXPECT_TRUE(AllZero(data.GetDataPtr(), 240 + 16));
    for (uint32_t vertex = 0; vertex < 10; ++vertex)
        WriteFloats(data, 0, vertex, {float(vertex), 1, 2});
    ASSERT_TRUE(data.Resize(20, 0, 0, DefaultStreamLayout, DefaultChannelFormats));
    EXPECT_EQ(data.GetDataSize(), 480u);
    for (uint32_t vertex = 0; vertex < 10; ++vertex)
        EXPECT_EQ(ReadFloats(data, 0, vertex, 3), (std::vector<float>{float(vertex), 1, 2}));
    // The new vertices and the tail read as zero.
    EXPECT_TRUE(AllZero(data.GetDataPtr() + 240, 240 + 16));

    // The channels survive without memory: the next call names none, yet gets 4 * 24 = 96 bytes.
    // They must read as zero, so the positions written before may not come back.
    ASSERT_TRUE(data.Resize(0, 0, 0, DefaultStreamLayout, DefaultChannelFormats));
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    ASSERT_TRUE(data.Resize(4, 0, 0, DefaultStreamLayout, DefaultChannelFormats));
    ASSERT_NE(data.GetDataPtr(), nullptr);
    EXPECT_TRUE(AllZero(data.GetDataPtr(), 96 + 16));
}

// When the layout changes, each channel present before and after has to be moved to its new
// stream, offset and stride, for as many vertices as both versions have.
TEST(VertexData, ResizeConvertsTheCommonChannelsIntoANewLayout)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x8B, 0, DefaultStreamLayout, DefaultChannelFormats));
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        WriteFloats(data, 0, vertex, {float(vertex), 0, 0});
        WriteFloats(data, 1, vertex, {0, 1, 0});
        WriteFloats(data, 3, vertex, {0.25f, float(vertex)});
        WriteFloats(data, 7, vertex, {1, 0, 0, -1});
    }
    // Colour added in stream 1, the texture coordinate dropped, positions apart.
    ASSERT_TRUE(data.Resize(4, 0x04, 0x08, {{0x01, 0x86, 0, 0}}, DefaultChannelFormats));
    // Four positions of 12 bytes fill 48, where stream 1 starts. Its stride is normal 12 + colour
    // 4 + tangent 16 = 32.
    ExpectStreams(data, {{0x01, 0, 12}, {0x86, 48, 32}}, "split");
    EXPECT_EQ(data.GetChannelMask(), 0x87u);
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        EXPECT_EQ(ReadFloats(data, 0, vertex, 3), (std::vector<float>{float(vertex), 0, 0}));
        EXPECT_EQ(ReadFloats(data, 1, vertex, 3), (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(ReadFloats(data, 7, vertex, 4), (std::vector<float>{1, 0, 0, -1}));
        // A colour that Resize adds starts as zeros, not as the opaque white that SetDefaultValues
        // writes.
        EXPECT_TRUE(AllZero(data.GetChannelDataPtr(2) + vertex * 32, 4));
    }
    // Vertex 3 had no counterpart among the three old vertices, so its position reads as zero.
    EXPECT_TRUE(AllZero(data.GetChannelDataPtr(0) + 3 * 12, 12));

    // Adding a channel alone keeps every other channel.
    ChannelFormats halfUV = DefaultChannelFormats;
    halfUV[4] = {kVertexFormatFloat16, 2};
    ASSERT_TRUE(data.Resize(4, 0x10, 0, {{0x01, 0x96, 0, 0}}, halfUV));
    EXPECT_EQ(data.GetChannel(4), (ChannelInfo{1, 16, kVertexFormatFloat16, 2}));
    // Channels lie in order of their number inside a stream, so the new 4-byte channel 4 goes in
    // at 16 and pushes the tangent from 16 to 20. Its data has to move along, as the next check
    // shows.
    EXPECT_EQ(data.GetChannel(7).offset, 20);
    EXPECT_EQ(ReadFloats(data, 7, 2, 4), (std::vector<float>{1, 0, 0, -1}));
}

// One constructor keeps the source formats, the other takes a layout and formats of its own and
// converts. Both take the owner label from their argument and not from the source.
TEST(VertexData, CopiesCopyWholeOrConvert)
{
    VertexData source;
    ASSERT_TRUE(source.Resize(2, 0x03, 0, DefaultStreamLayout, DefaultChannelFormats));
    WriteFloats(source, 0, 1, {1, 2, 3});
    WriteFloats(source, 1, 1, {0, 0, 1});
    source.SetOwnerLabel(kMemGeometry);

    const VertexData same(source, 0x03, kMemBaseObject);
    EXPECT_EQ(same.GetOwnerLabel(), kMemBaseObject);
    // 48 bytes are the two vertices of 24 bytes each, without the tail.
    EXPECT_EQ(std::memcmp(same.GetDataPtr(), source.GetDataPtr(), 48), 0);

    ChannelFormats halves = DefaultChannelFormats;
    halves[0] = {kVertexFormatFloat16, 4};
    const VertexData packed(source, 0x01, DefaultStreamLayout, halves, kMemBaseObject);
    EXPECT_EQ(packed.GetDataSize(), 16u);
    uint16_t position[4];
    // Vertex 1 starts at byte 8, since Float16 x4 takes 8 bytes. The source position has three
    // components and the format changes, so the fourth is filled with 1.0, or 0x3C00.
    std::memcpy(position, packed.GetDataPtr() + 8, 8);
    EXPECT_EQ(position[0], 0x3C00);
    EXPECT_EQ(position[1], 0x4000);
    EXPECT_EQ(position[2], 0x4200);
    EXPECT_EQ(position[3], 0x3C00);

    // An empty source still gives a block (its 16 tail bytes).
    VertexData empty;
    const VertexData copyOfEmpty(empty, 0x01, kMemVertexData);
    // This differs from Resize to 0 vertices, after which the data pointer is null.
    EXPECT_NE(copyOfEmpty.GetDataPtr(), nullptr);
    EXPECT_EQ(copyOfEmpty.GetDataSize(), 0u);
}

// A view lays a one-channel layout over memory of the caller, so CopyVertexChannels can convert
// straight into a plain array.
TEST(VertexData, SingleChannelViewsReadThroughTheConverterAndOwnNothing)
{
    VertexData mesh;
    ASSERT_TRUE(mesh.Resize(3, 0x05, 0, DefaultStreamLayout, DefaultChannelFormats));
    // The colour follows the 12-byte position, so the stride is 16. Vertices 0, 1 and 2 get 0, 50
    // and 100 in all four components.
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
        std::memset(mesh.GetChannelDataPtr(2) + vertex * 16, static_cast<int>(vertex * 50), 4);
    // Left uninitialised, and declared outside the inner scope because it is read after the view
    // has been destroyed. The view must neither free nor change it.
    float colours[3][4];
    {
        VertexData view;
        view.InitSingleChannel(colours, 3, kShaderChannelColor, {kVertexFormatFloat, 4});
        EXPECT_EQ(view.GetDataSize(), 48u);
        EXPECT_EQ(view.GetStream(0).stride, 16);
        EXPECT_EQ(view.GetChannelMask(), 0x04u);
        CopyVertexChannels(3, 0x04, mesh, view);
    }
    EXPECT_FLOAT_EQ(colours[2][1], 100.0f / 255.0f);
    // The source colour has a component of its own here, so alpha is the stored 0 and not a fill
    // value.
    EXPECT_FLOAT_EQ(colours[0][3], 0.0f);
}

// Fills the block with 0x33 first, so both the written bytes and the ones that must be left alone
// can be told apart.
TEST(VertexData, DefaultValuesAreOpaqueWhiteColourAndZeros)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(4, 0x0F, 0, DefaultStreamLayout, DefaultChannelFormats));
    std::memset(data.GetDataPtr(), 0x33, data.GetDataSize());
    // Covers vertices 1 and 2 and, by mask 0x06, only normal and colour.
    data.SetDefaultValues(1, 2, 0x06);
    for (uint32_t vertex = 0; vertex < 4; ++vertex)
    {
        // The stride is 12 + 12 + 4 + 8 = 36. The normal takes bytes 12 to 23 and the colour 24 to
        // 27; the checks read their edges and the neighbouring channels at 0 and 28.
        const uint8_t* base = data.GetDataPtr() + vertex * 36;
        const bool filled = vertex == 1 || vertex == 2;
        EXPECT_EQ(base[0], 0x33) << vertex;
        EXPECT_EQ(base[12], filled ? 0x00 : 0x33) << vertex;
        EXPECT_EQ(base[23], filled ? 0x00 : 0x33) << vertex;
        EXPECT_EQ(base[24], filled ? 0xFF : 0x33) << vertex;
        EXPECT_EQ(base[27], filled ? 0xFF : 0x33) << vertex;
        EXPECT_EQ(base[28], 0x33) << vertex;
    }
}

// New vertex i is a copy of old vertex indices[i]. An index may occur twice, and the vertex count
// becomes the number of indices, here 4 instead of 3.
TEST(VertexData, RemapTakesOldVerticesByIndexAndReportsBadOnes)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x05, 0, {{0x01, 0x04, 0, 0}}, DefaultChannelFormats));
    data.SetOwnerLabel(kMemGeometry);
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
    {
        WriteFloats(data, 0, vertex, {float(vertex), 0, 0});
        std::memset(data.GetChannelDataPtr(2) + vertex * 4, static_cast<int>(10 + vertex), 4);
    }
    // 7 lies beyond the three vertices. It is reported twice, as each of the two channels sits in
    // a stream of its own, and new vertex 2 is zeroed in both.
    const uint32_t indices[] = {2, 0, 7, 2};
    test::LogCapture log;
    RemapVertexDataChannels(indices, 4, data);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Index out of range in RemapVertexDataChannels()",
                                                        "Index out of range in RemapVertexDataChannels()"}));
    EXPECT_EQ(data.GetVertexCount(), 4u);
    EXPECT_EQ(data.GetOwnerLabel(), kMemGeometry);
    ExpectStreams(data, {{0x01, 0, 12}, {0x04, 48, 4}}, "remapped");
    EXPECT_EQ(ReadFloats(data, 0, 0, 1)[0], 2.0f);
    EXPECT_EQ(ReadFloats(data, 0, 1, 1)[0], 0.0f);
    EXPECT_TRUE(AllZero(data.GetChannelDataPtr(0) + 2 * 12, 12));
    EXPECT_EQ(ReadFloats(data, 0, 3, 1)[0], 2.0f);
    // New vertex 0 takes old vertex 2, whose colour bytes are 10 + 2 = 12.
    EXPECT_EQ(data.GetChannelDataPtr(2)[0], 12);
    EXPECT_EQ(data.GetChannelDataPtr(2)[4], 10);
    EXPECT_TRUE(AllZero(data.GetChannelDataPtr(2) + 8, 4));
}

// The array is read the other way round than in RemapVertexDataChannels: entry i is the place old
// vertex i goes to. With {2, 0, 1} the old vertices end up in the order 1, 2, 0; read as source
// indices, the same array would give 2, 0, 1.
TEST(VertexData, ReorderMovesVertexIToItsRemapPosition)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, 0x01, 0, DefaultStreamLayout, DefaultChannelFormats));
    for (uint32_t vertex = 0; vertex < 3; ++vertex)
        WriteFloats(data, 0, vertex, {float(vertex), 0, 0});
    const uint64_t remap[] = {2, 0, 1};
    data.ReorderVertices(remap);
    EXPECT_EQ(ReadFloats(data, 0, 0, 1)[0], 1.0f);
    EXPECT_EQ(ReadFloats(data, 0, 1, 1)[0], 2.0f);
    EXPECT_EQ(ReadFloats(data, 0, 2, 1)[0], 0.0f);
}

// UNorm16 and UInt32 keep their bytes although they are wider than one byte; only Float and
// Float16 components are reversed.
TEST(VertexData, SwapEndiannessSwapsFloatAndHalfComponentsOnly)
{
    ChannelFormats formats{};
    formats[0] = {kVertexFormatFloat, 2};
    formats[1] = {kVertexFormatFloat16, 2};
    formats[2] = {kVertexFormatColor, 4};
    formats[3] = {kVertexFormatUNorm16, 2};
    formats[4] = {kVertexFormatUInt32, 1};
    VertexData data;
    // Stream 0 holds just the two channels that are swapped, 8 + 4 = 12 bytes per vertex, and
    // stream 1 the three that are not.
    ASSERT_TRUE(data.Resize(2, 0x1F, 0, {{0x03, 0x1C, 0, 0}}, formats));
    std::vector<uint8_t> before(data.GetDataSize());
    // Neighbouring bytes all differ, so a reversal in the wrong place cannot go unnoticed.
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<uint8_t>(i);
    std::memcpy(data.GetDataPtr(), before.data(), before.size());
    data.SwapEndianness();
    std::vector<uint8_t> expected = before;
    for (int vertex = 0; vertex < 2; ++vertex)
    {
        // Bytes 0 to 7 are two floats, reversed in groups of 4, and bytes 8 to 11 two halves,
        // reversed in groups of 2. All other bytes, the gap between the streams included, are
        // expected unchanged.
        uint8_t* first = expected.data() + vertex * 12;
        for (int component = 0; component < 2; ++component)
            std::reverse(first + component * 4, first + component * 4 + 4);
        for (int component = 0; component < 2; ++component)
            std::reverse(first + 8 + component * 2, first + 8 + component * 2 + 2);
    }
    EXPECT_EQ(std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + before.size()), expected);
}

// Position, normal and tangent must have their plain float formats if present, the colour does not
// matter, and the texture coordinates together must fill whole 4-byte words. Three ways of asking
// have to agree.
TEST(VertexData, BatchableLayoutsHaveFloatPositionsAndWordSizedTexCoords)
{
    struct Row
    {
        const char* what;
        uint32_t mask;
        int channel;
        ChannelFormat format;
        bool batchable;
    };
    // A single Float16 x1 takes 2 bytes and fails, while Float16 x2, or two channels of Float16
    // x1, take 4 and pass. In the last row the odd normal format is ignored because the mask
    // leaves the normal out.
    const Row rows[] = {
        {"defaults", 0xFF, 0, {kVertexFormatFloat, 3}, true},
        {"half position", 0x01, 0, {kVertexFormatFloat16, 4}, false},
        {"half normal", 0x03, 1, {kVertexFormatFloat16, 4}, false},
        {"snorm tangent", 0x81, 7, {kVertexFormatSNorm8, 4}, false},
        {"half colour ignored", 0x05, 2, {kVertexFormatFloat16, 3}, true},
        {"half uv x1", 0x09, 3, {kVertexFormatFloat16, 1}, false},
        {"half uv x2", 0x09, 3, {kVertexFormatFloat16, 2}, true},
        {"two half uv x1 make a word", 0x19, 3, {kVertexFormatFloat16, 1}, true},
        {"normal absent", 0x01, 1, {kVertexFormatFloat16, 4}, true},
    };
    for (const Row& row : rows)
    {
        ChannelFormats formats = DefaultChannelFormats;
        formats[row.channel] = row.format;
        // The label selects a second changed channel, so it is more than a text. If it were
        // renamed here or in the table alone, channel 4 would stay Float x2 and 2 + 8 = 10 bytes
        // would no longer be batchable.
        if (std::string(row.what) == "two half uv x1 make a word")
            formats[4] = {kVertexFormatFloat16, 1};
        VertexData data;
        ASSERT_TRUE(data.SetLayout(1, row.mask, 0, DefaultStreamLayout, formats)) << row.what;
        EXPECT_EQ(data.IsBatchable(), row.batchable) << row.what;
        EXPECT_EQ(IsBatchableVertexLayout(data), row.batchable) << row.what;
        EXPECT_EQ(VertexData::IsDynamicBatchable(data), row.batchable) << row.what;
    }
    // A layout without channels has nothing that could break a rule, so it counts as batchable.
    EXPECT_TRUE(VertexData().IsBatchable());
}

// Texture coordinates of several formats add up: 8 + 4 bytes make whole words, 6 do not.
TEST(VertexData, DynamicBatchingAddsTheTexCoordBytesOfEveryPresentChannel)
{
    struct Row
    {
        const char* what;
        uint32_t mask;
        ChannelFormat texCoord0;
        ChannelFormat texCoord1;
        bool batchable;
    };
    // The sums are 12, 6, 8, 4 and 3 bytes. In the rows with mask 0x09 the second format is only a
    // placeholder, as channel 4 is absent and must not be counted.
    const Row rows[] = {
        {"float x2 and half x2", 0x19, {kVertexFormatFloat, 2}, {kVertexFormatFloat16, 2}, true},
        {"half x3 alone", 0x09, {kVertexFormatFloat16, 3}, {kVertexFormatFloat, 2}, false},
        {"half x3 and half x1", 0x19, {kVertexFormatFloat16, 3}, {kVertexFormatFloat16, 1}, true},
        {"unorm8 x2 and half x1", 0x19, {kVertexFormatUNorm8, 2}, {kVertexFormatFloat16, 1}, true},
        {"unorm8 x3", 0x09, {kVertexFormatUNorm8, 3}, {kVertexFormatFloat, 2}, false},
    };
    for (const Row& row : rows)
    {
        ChannelFormats formats = DefaultChannelFormats;
        formats[kShaderChannelTexCoord0] = row.texCoord0;
        formats[kShaderChannelTexCoord1] = row.texCoord1;
        VertexData data;
        ASSERT_TRUE(data.SetLayout(1, row.mask, 0, DefaultStreamLayout, formats)) << row.what;
        EXPECT_EQ(VertexData::IsDynamicBatchable(data), row.batchable) << row.what;
        EXPECT_EQ(data.IsBatchable(), row.batchable) << row.what;
    }
}

// Bits 2 to 6 form the group. Gaps between its lowest and highest set bit are filled, and the
// other bits pass through unchanged.
TEST(VertexData, ChannelMaskGapsFillOnlyTheColorAndTexCoordGroup)
{
    // 0x45 has bits 0, 2 and 6; filling 3 to 5 gives 0x7D, while the missing bit 1 stays clear.
    // 0x43 has a single bit of the group and therefore no gap.
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0x28, 0x38}, {0x45, 0x7D}, {0x83, 0x83}, {0x04, 0x04}, {0x7C, 0x7C}, {0x00, 0x00},
        {0xC5, 0xFD}, {0x11, 0x11}, {0x43, 0x43}, {0x0F, 0x0F}, {0x4B, 0x7B},
    };
    for (const auto& [mask, filled] : rows)
        EXPECT_EQ(FillChannelMaskGaps(mask), filled) << std::hex << "mask 0x" << mask;
}

// Only colour and the texture coordinates of the mask are compared, format and dimension both.
TEST(VertexData, ChannelFormatsMatchOnColorAndTexCoordChannelsOnly)
{
    ChannelFormats formats = DefaultChannelFormats;
    formats[kShaderChannelNormal] = {kVertexFormatFloat16, 4};
    formats[kShaderChannelTangent] = {kVertexFormatFloat16, 4};
    formats[kShaderChannelTexCoord1] = {kVertexFormatFloat16, 2};
    VertexData data;
    ASSERT_TRUE(data.SetLayout(3, 0xFF, 0, DefaultStreamLayout, formats));

    struct Row
    {
        const char* what;
        uint32_t mask;
        int channel;
        ChannelFormat asked;
        bool matches;
    };
    // In the third row the replacement equals the format already there, so nothing differs. The
    // two texcoord3 rows ask for the same format and differ only in whether mask bit 6 is set.
    const Row rows[] = {
        {"vertex, normal, tangent ignored", 0x83, kShaderChannelVertex, {kVertexFormatUInt8, 1}, true},
        {"normal and tangent ignored", 0x83, kShaderChannelNormal, {kVertexFormatFloat, 3}, true},
        {"same texcoord1", 0x1C, kShaderChannelVertex, {kVertexFormatFloat, 3}, true},
        {"texcoord1 format differs", 0x10, kShaderChannelTexCoord1, {kVertexFormatFloat, 2}, false},
        {"colour dimension differs", 0x04, kShaderChannelColor, {kVertexFormatColor, 3}, false},
        {"texcoord3 differs outside the mask", 0x0C, kShaderChannelTexCoord3, {kVertexFormatFloat, 4}, true},
        {"texcoord3 differs inside the mask", 0x40, kShaderChannelTexCoord3, {kVertexFormatFloat, 4}, false},
    };
    for (const Row& row : rows)
    {
        // Starts from the very formats of the data and changes one channel, so the answer depends
        // on that channel and the mask alone.
        ChannelFormats asked = formats;
        asked[row.channel] = row.asked;
        EXPECT_EQ(MatchesChannelFormats(data, row.mask, asked), row.matches) << row.what;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
