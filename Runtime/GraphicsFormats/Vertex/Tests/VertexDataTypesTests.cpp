/*
 * Checks the conversions between the compact per-stream vertex types and the formats and masks a
 * layout is made of. One table of valid pairs drives both the direct pack and unpack test and the
 * random round trip, which picks its rows by number. Layouts are run in both directions: types
 * into stream masks and formats, and a channel table back into types and a stream count. Errors
 * are checked through captured log records as well as results, so message texts are part of the
 * tested behaviour.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexDataTypes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct TypeRow
{
    VertexDataType type;
    uint8_t format;
    uint8_t dimension;
    // The dimension sits in the high byte and the format in the low byte: Half4 has dimension 4
    // and format 1, so 0x0401.
    uint16_t packed;
};

// The rows must stay in the order of the type numbers, because the random round trip uses a type
// number as an index here (row 5 is Half2).
const std::vector<TypeRow> kTypeRows = {
    {kVertexDataTypeNone, kVertexFormatFloat, 0, 0},      {kVertexDataTypeFloat1, kVertexFormatFloat, 1, 0x0100},
    {kVertexDataTypeFloat2, kVertexFormatFloat, 2, 0x0200}, {kVertexDataTypeFloat3, kVertexFormatFloat, 3, 0x0300},
    {kVertexDataTypeFloat4, kVertexFormatFloat, 4, 0x0400}, {kVertexDataTypeHalf2, kVertexFormatFloat16, 2, 0x0201},
    {kVertexDataTypeHalf4, kVertexFormatFloat16, 4, 0x0401}, {kVertexDataTypeColor, kVertexFormatColor, 4, 0x0402},
};

TEST(VertexDataTypes, TypesPackFormatAndDimensionAndBack)
{
    // One capture spans all rows, so a single record from any valid pair fails the check after the
    // loop.
    test::LogCapture capture;
    for (const TypeRow& row : kTypeRows)
    {
        EXPECT_EQ(VertexDataTypeToFormat(row.type), row.packed) << row.type;
        EXPECT_EQ(row.packed & 0xFF, row.type == kVertexDataTypeNone ? 0 : row.format) << row.type;
        // None goes in as Float with dimension 0 and has to come back silently, unlike the
        // unmatched pairs of the next test.
        EXPECT_EQ(FormatToVertexDataType(uint16_t(row.format | (row.dimension << 8))), row.type) << row.type;
    }
    EXPECT_TRUE(capture.Records().empty());
}

TEST(VertexDataTypes, PairsOutsideTheTableAreLoggedAndGiveNone)
{
    struct Row
    {
        uint16_t packed;
        VertexDataType type;
        // Null means the pair must convert without a log record.
        const char* message;
    };
    // Colour with 1 or 3 components is not in the type table and still gives the colour type,
    // while Float16 with the same dimensions gives None and an error.
    const std::vector<Row> rows = {
        {uint16_t(kVertexFormatColor | (3 << 8)), kVertexDataTypeColor, nullptr},
        {uint16_t(kVertexFormatColor | (1 << 8)), kVertexDataTypeColor, nullptr},
        {uint16_t(kVertexFormatFloat16 | (3 << 8)), kVertexDataTypeNone, "Format does not match a VertexDataType"},
        {uint16_t(kVertexFormatFloat16 | (1 << 8)), kVertexDataTypeNone, "Format does not match a VertexDataType"},
        {uint16_t(kVertexFormatFloat | (5 << 8)), kVertexDataTypeNone, "Format does not match a VertexDataType"},
        {uint16_t(kVertexFormatUNorm8 | (4 << 8)), kVertexDataTypeNone, "Format does not match a VertexDataType"},
        {0xFFFF, kVertexDataTypeNone, "Format does not match a VertexDataType"},
    };
    for (const Row& row : rows)
    {
        // A new capture for each row keeps the record count to that row alone.
        test::LogCapture capture;
        EXPECT_EQ(FormatToVertexDataType(row.packed), row.type) << row.packed;
        // This has to stop the test on a mismatch, since the next check reads record 0.
        ASSERT_EQ(capture.Records().size(), row.message != nullptr ? 1u : 0u) << row.packed;
        if (row.message != nullptr)
        {
            EXPECT_EQ(capture.Records()[0].message, row.message);
        }
    }
    // 8 is the first number past the eight table rows. The result 0 is also what None packs to, so
    // only the log record tells an unknown type from an empty one.
    for (uint32_t bad : {8u, 9u, 0xFFFFFFFFu})
    {
        test::LogCapture capture;
        EXPECT_EQ(VertexDataTypeToFormat(static_cast<VertexDataType>(bad)), 0) << bad;
        ASSERT_EQ(capture.Records().size(), 1u);
        EXPECT_EQ(capture.Records()[0].message, "Unknown VertexDataType");
    }
}

struct BuildRow
{
    const char* name;
    // The outer index is the stream; each pair is a channel and a raw type number, kept as an
    // integer so that a row can hold 12, which is no type.
    std::vector<std::vector<std::pair<int, uint32_t>>> streams;
    // Handed over as it is, independent of the size of streams, so a row can describe one stream
    // and claim 0 or 5.
    uint32_t streamCount;
    bool result;
    std::vector<std::string> messages;
};

TEST(VertexDataTypes, BuildingChannelsChecksStreamsDuplicatesAndPositions)
{
    const std::vector<BuildRow> rows = {
        {"two streams", {{{kShaderChannelVertex, 3}, {kShaderChannelNormal, 3}}, {{kShaderChannelTexCoord0, 5}, {kShaderChannelColor, 7}}}, 2, true, {}},
        {"texcoord1 twice", {{{kShaderChannelVertex, 3}, {kShaderChannelTexCoord1, 2}}, {{kShaderChannelTexCoord1, 2}}}, 2, false,
         {"Channel was already defined in another vertex stream: texcoord1"}},
        {"Float2 positions", {{{kShaderChannelVertex, 2}}}, 1, false, {"Vertex layout requires Float3 or Float4 positions"}},
        {"half positions", {{{kShaderChannelVertex, 6}}}, 1, false, {"Vertex layout requires Float3 or Float4 positions"}},
        {"no positions", {{{kShaderChannelNormal, 3}}}, 1, false, {"Vertex layout requires Float3 or Float4 positions"}},
        {"no streams", {{{kShaderChannelVertex, 3}}}, 0, false, {"Invalid number of vertex streams"}},
        {"five streams", {{{kShaderChannelVertex, 3}}}, 5, false, {"Invalid number of vertex streams"}},
        {"unknown type", {{{kShaderChannelVertex, 4}, {kShaderChannelTangent, 12}}}, 1, true, {"Unknown VertexDataType"}},
        // The unknown type leaves the channel in stream 0's mask: a second stream may not take it too.
        {"unknown type then defined again", {{{kShaderChannelVertex, 4}, {kShaderChannelTangent, 12}}, {{kShaderChannelTangent, 4}}}, 2,
         false, {"Unknown VertexDataType", "Channel was already defined in another vertex stream: tangent"}},
    };
    for (const BuildRow& row : rows)
    {
        // Five entries, one more than a layout can have, so the five-stream row still passes an
        // array as long as its count. Channels a row does not name stay zero.
        VertexStreamTypes streams[5] = {};
        for (size_t s = 0; s < row.streams.size(); ++s)
            for (const auto& [channel, type] : row.streams[s])
                streams[s].channels[channel] = static_cast<VertexDataType>(type);
        StreamLayout layout = {};
        ChannelFormats formats = {};
        test::LogCapture capture;
        EXPECT_EQ(BuildChannelsFromStreamTypes(streams, row.streamCount, layout, formats), row.result) << row.name;
        std::vector<std::string> messages;
        for (const test::CapturedRecord& record : capture.Records())
            messages.push_back(record.message);
        // The whole list is compared, so an extra message or another order fails too. A message
        // does not imply failure: the row "unknown type" returns true and logs once.
        EXPECT_EQ(messages, row.messages) << row.name;
    }

    // What the two-stream row gives, and the unknown type's entry.
    VertexStreamTypes streams[2] = {};
    streams[0].channels[kShaderChannelVertex] = kVertexDataTypeFloat3;
    streams[0].channels[kShaderChannelNormal] = kVertexDataTypeFloat3;
    streams[1].channels[kShaderChannelTexCoord0] = kVertexDataTypeHalf2;
    streams[1].channels[kShaderChannelColor] = kVertexDataTypeColor;
    // An unknown type packs to 0, which reads as Float with dimension 0. The channel therefore
    // stays in the stream's mask but has no components, and VertexData::SetLayout gives such a
    // channel no place.
    streams[1].channels[kShaderChannelTangent] = static_cast<VertexDataType>(8);
    StreamLayout layout = {};
    ChannelFormats formats = {};
    test::LogCapture capture;
    ASSERT_TRUE(BuildChannelsFromStreamTypes(streams, 2, layout, formats));
    EXPECT_EQ(layout[0], kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    EXPECT_EQ(layout[1], kShaderChannelMaskTexCoord0 | kShaderChannelMaskColor | kShaderChannelMaskTangent);
    EXPECT_EQ(layout[2], 0u);
    EXPECT_EQ(formats[kShaderChannelTexCoord0], (ChannelFormat{kVertexFormatFloat16, 2}));
    EXPECT_EQ(formats[kShaderChannelColor], (ChannelFormat{kVertexFormatColor, 4}));
    EXPECT_EQ(formats[kShaderChannelTangent], (ChannelFormat{kVertexFormatFloat, 0}));
    EXPECT_EQ(formats[kShaderChannelTexCoord3], (ChannelFormat{}));
}

// Random layouts of the expressible encodings survive the trip to a description and back.
TEST(VertexDataTypes, RandomLayoutsRoundTripThroughTheirDescription)
{
    // The fixed seed makes each run draw the same layouts, so the trial number in a failure is
    // enough to find the case again.
    std::mt19937 random(1510u);
    for (int trial = 0; trial < 500; ++trial)
    {
        ChannelLayout channels = {};
        StreamLayout expectedLayout = {};
        ChannelFormats expectedFormats = {};
        uint32_t expectedStreams = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            // Positions are in every layout because the builder refuses one without them.
            const bool present = channel == kShaderChannelVertex || random() % 2 == 0;
            if (!present)
                continue;
            // Rows 3 and 4 are Float3 and Float4, the position types the builder takes. For the
            // others, 1 + random() % 7 runs from 1 to 7 and so leaves out row 0, None.
            const uint32_t type = channel == kShaderChannelVertex ? 3 + random() % 2 : 1 + random() % 7;
            const TypeRow& row = kTypeRows[type];
            const uint8_t stream = uint8_t(random() % kMaxVertexStreams);
            // Colours keep any dimension in the type; they come back with 4.
            const uint8_t dimension = row.type == kVertexDataTypeColor ? uint8_t(1 + random() % 4) : row.dimension;
            // The offset is filler: the types carry none, and no expectation looks at it.
            channels.channels[channel] = ChannelInfo{stream, uint8_t(4 * channel), row.format, dimension};
            expectedLayout[stream] |= 1u << channel;
            // Uses the dimension of the row, not the drawn one: a colour stored with 2 components
            // is expected back with 4.
            expectedFormats[channel] = ChannelFormat{row.format, row.dimension};
            // The count is the highest used stream plus one, not the number of used streams:
            // channels on streams 0 and 2 alone give 3.
            expectedStreams = std::max(expectedStreams, uint32_t(stream) + 1);
        }
        VertexStreamTypes streams[kMaxVertexStreams] = {};
        // 99 can never be the expected count, so the check below fails if the call leaves the
        // variable unwritten.
        uint32_t streamCount = 99;
        ChannelsToStreamTypes(channels, streams, streamCount);
        ASSERT_EQ(streamCount, expectedStreams) << trial;
        StreamLayout layout = {};
        ChannelFormats formats = {};
        ASSERT_TRUE(BuildChannelsFromStreamTypes(streams, streamCount, layout, formats)) << trial;
        EXPECT_EQ(layout, expectedLayout) << trial;
        EXPECT_EQ(formats, expectedFormats) << trial;
    }
}

TEST(VertexDataTypes, DescriptionOfAChannelPastTheLastStreamIsRefused)
{
    ChannelLayout channels = {};
    channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    // Stream 7 does not exist. The channel must be left out with an error, the first of the two
    // records, and must not raise the stream count to 8.
    channels.channels[kShaderChannelNormal] = ChannelInfo{7, 0, kVertexFormatFloat, 3};
    // UNorm8 with 2 components has no type, so its entry stays None. Stream 1 still counts as
    // used, which is why the count below is 2.
    channels.channels[kShaderChannelTexCoord0] = ChannelInfo{1, 0, kVertexFormatUNorm8, 2};
    VertexStreamTypes streams[kMaxVertexStreams] = {};
    uint32_t streamCount = 0;
    test::LogCapture capture;
    ChannelsToStreamTypes(channels, streams, streamCount);
    EXPECT_EQ(streamCount, 2u);
    EXPECT_EQ(streams[0].channels[kShaderChannelVertex], kVertexDataTypeFloat3);
    EXPECT_EQ(streams[1].channels[kShaderChannelTexCoord0], kVertexDataTypeNone);
    ASSERT_EQ(capture.Records().size(), 2u);
    EXPECT_EQ(capture.Records()[1].message, "Format does not match a VertexDataType");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
