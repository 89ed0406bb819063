/*
 * Pins down how vertex channel layouts are computed, using masks and formats whose byte offsets
 * can be worked out by hand. A mask and a format table go into a builder, which returns the vertex
 * size and fills one stream/offset/format/dimension record per channel. Several tests fill the
 * table with a marker byte first, so that a record the builder skipped can be told from one it
 * wrote. The rest covers name lookup, the ordering and copying of layouts, and the conversion of
 * older six-channel masks and tables. Each test builds its own tables, so their order does not
 * matter.
 */
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Foundation/Strings/String.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
ChannelLayout FilledLayout(uint8_t byte)
{
    ChannelLayout layout;
    // Sets stream, offset, format and dimension of every channel to the same byte, so an untouched
    // record reads as four equal values.
    std::memset(static_cast<void*>(&layout), byte, sizeof(layout));
    return layout;
}

TEST(VertexFormat, SizesAndNamesFollowTheFormatTable)
{
    struct Row
    {
        const char* name;
        uint8_t size;
    };
    // The position in this list is the format's numeric value, so the rows must stay in the order
    // of the format constants. The size is that of one component, not of a whole channel.
    const Row rows[] = {{"Float", 4},   {"Float16", 2}, {"Color", 1},  {"UNorm8", 1},  {"SNorm8", 1},  {"UNorm16", 2}, {"SNorm16", 2},
                        {"UInt8", 1},   {"SInt8", 1},   {"UInt16", 2}, {"SInt16", 2},  {"UInt32", 4},  {"SInt32", 4}};
    // Stops the test on a count mismatch, since the loop below would otherwise index past the
    // rows.
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kVertexFormatCount));
    for (uint32_t format = 0; format < kVertexFormatCount; ++format)
    {
        EXPECT_STREQ(GetVertexFormatName(format), rows[format].name) << format;
        EXPECT_EQ(GetVertexFormatSize(format), rows[format].size) << format;
    }
}

TEST(ShaderChannel, FromNameComparesTheLowerCaseCopy)
{
    struct Row
    {
        const char* name;
        int channel;
    };
    // Lookup ignores case but needs the whole name: a trailing space or an unknown suffix gives
    // -1. The first texture coordinate has no number, so "texcoord0" is not found and "texcoord1"
    // is already channel 4.
    const Row rows[] = {{"vertex", 0},   {"normal", 1},    {"color", 2},      {"texcoord", 3}, {"texcoord1", 4}, {"texcoord2", 5},
                        {"texcoord3", 6}, {"tangent", 7},  {"TANGENT", 7},    {"Texcoord1", 4}, {"CoLoR", 2},     {"uv", -1},
                        {"texcoord0", -1}, {"", -1},       {"vertex ", -1},   {"texcoord4", -1}};
    for (const Row& row : rows)
        EXPECT_EQ(ShaderChannelFromName(String(row.name)), row.channel) << row.name;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        EXPECT_EQ(ShaderChannelFromName(String(GetShaderChannelName(channel))), channel);
    EXPECT_EQ(GetShaderChannelName(8), nullptr);
}

TEST(ChannelLayout, DefaultLayoutPacksTheMaskInChannelOrder)
{
    ChannelLayout layout = FilledLayout(0xAB);
    // 0x83 has bits 0, 1 and 7 set: 12 + 12 + 16 = 40 bytes, with channel 7 starting at 24 right
    // behind the normals.
    EXPECT_EQ(BuildDefaultChannelLayout(0x83, DefaultChannelFormats, layout), 40u);
    EXPECT_EQ(layout[0], (ChannelInfo{0, 0, kVertexFormatFloat, 3}));
    EXPECT_EQ(layout[1], (ChannelInfo{0, 12, kVertexFormatFloat, 3}));
    EXPECT_EQ(layout[7], (ChannelInfo{0, 24, kVertexFormatFloat, 4}));
    // Channels outside the mask keep what the table held.
    for (int channel = 2; channel <= 6; ++channel)
        EXPECT_EQ(layout[channel], (ChannelInfo{0xAB, 0xAB, 0xAB, 0xAB})) << channel;

    ChannelLayout all{};
    // 12 + 12 + 4 + 4 x 8 + 16 = 76 bytes, so the tangent starts at 60.
    EXPECT_EQ(BuildDefaultChannelLayout(0xFF, DefaultChannelFormats, all), 76u);
    EXPECT_EQ(all[2].offset, 24);
    EXPECT_EQ(all[3].offset, 28);
    EXPECT_EQ(all[6].offset, 52);
    EXPECT_EQ(all[7].offset, 60);

    ChannelLayout untouched = FilledLayout(0x11);
    EXPECT_EQ(BuildDefaultChannelLayout(0, DefaultChannelFormats, untouched), 0u);
    // A mask of -1 does not mean "all channels": it gives size 0 and writes nothing, just as mask
    // 0 does.
    EXPECT_EQ(BuildDefaultChannelLayout(-1, DefaultChannelFormats, untouched), 0u);
    EXPECT_EQ(untouched, FilledLayout(0x11));
}

TEST(ChannelLayout, PackingLeavesNoGapAndPlacesEmptyChannels)
{
    ChannelFormats formats = DefaultChannelFormats;
    formats[1] = {kVertexFormatFloat16, 3};
    formats[2] = {kVertexFormatColor, 0};
    ChannelLayout layout{};
    EXPECT_EQ(BuildDefaultChannelLayout(0x0F, formats, layout), 12u + 6u + 0u + 8u);
    EXPECT_EQ(layout[1].offset, 12);
    // A channel of dimension 0 inside the mask gets its entry and takes no room.
    EXPECT_EQ(layout[2], (ChannelInfo{0, 18, kVertexFormatColor, 0}));
    // Same offset as the empty channel 2. 18 is not a multiple of 4, so no padding is put in front
    // of the float channel.
    EXPECT_EQ(layout[3].offset, 18);

    uint32_t offsets[8];
    std::fill(std::begin(offsets), std::end(offsets), 999u);
    // 0x0B leaves out channel 2, whose offset keeps the 999 marker. The total is still 12 + 6 + 8
    // = 26.
    EXPECT_EQ(ComputeChannelOffsets(0x0B, formats, offsets), 26u);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 12u);
    EXPECT_EQ(offsets[2], 999u);
    EXPECT_EQ(offsets[3], 18u);
    // The offset array is optional; with null only the vertex size is computed.
    EXPECT_EQ(ComputeChannelOffsets(0xFF, DefaultChannelFormats, nullptr), 76u);

    // 255 x 4 bytes wraps the 8-bit element size: 1020 mod 256 = 252.
    ChannelFormats wide{};
    wide[0] = {kVertexFormatFloat, 255};
    EXPECT_EQ(GetChannelElementSize(kVertexFormatFloat, 255), 252);
    EXPECT_EQ(ComputeChannelOffsets(0x01, wide, nullptr), 252u);
}

TEST(ChannelLayout, MergedLayoutTakesFormatsOfTheFirstMaskFirst)
{
    ChannelFormats a = DefaultChannelFormats;
    a[0] = {kVertexFormatFloat16, 4};
    a[1] = {kVertexFormatSNorm8, 4};
    ChannelFormats b = DefaultChannelFormats;
    b[0] = {kVertexFormatFloat, 2};
    ChannelLayout layout{};
    // Channel 0 is in both masks and takes the 8-byte format of a, so the Float x2 of b is ignored
    // there. Channel 1 comes from a (4 bytes) and channel 3 from b (8 bytes), 20 in all.
    EXPECT_EQ(BuildMergedChannelLayout(0x03, a, 0x09, b, layout), 8u + 4u + 8u);
    EXPECT_EQ(layout[0], (ChannelInfo{0, 0, kVertexFormatFloat16, 4}));
    EXPECT_EQ(layout[1], (ChannelInfo{0, 8, kVertexFormatSNorm8, 4}));
    EXPECT_EQ(layout[3], (ChannelInfo{0, 12, kVertexFormatFloat, 2}));
}

TEST(ChannelLayout, LessComparesLittleEndianWordsFromTheLast)
{
    ChannelLayout low{};
    ChannelLayout high{};
    high[0].stream = 1;
    EXPECT_TRUE(ChannelLayout::Less(low, high));
    EXPECT_FALSE(ChannelLayout::Less(high, low));
    // A layout is not less than itself, which a strict ordering needs for sorting and ordered
    // containers.
    EXPECT_FALSE(ChannelLayout::Less(low, low));

    // Within a word the bytes weigh little-endian: the dimension of channel 1 (byte 7) outweighs
    // the stream of channel 0 (byte 0).
    ChannelLayout firstByte{};
    firstByte[0].stream = 0xFF;
    ChannelLayout lastByte{};
    lastByte[1].dimension = 1;
    EXPECT_TRUE(ChannelLayout::Less(firstByte, lastByte));

    // The last word (channels 6 and 7) decides whatever the others hold.
    ChannelLayout smallLast = FilledLayout(0xFF);
    // Clears the last word while the six channels before it stay at 0xFF, so a comparison starting
    // from the first word would give the opposite answer.
    smallLast[6] = ChannelInfo();
    smallLast[7] = ChannelInfo();
    ChannelLayout largeLast{};
    largeLast[6].stream = 1;
    EXPECT_TRUE(ChannelLayout::Less(smallLast, largeLast));
    EXPECT_FALSE(ChannelLayout::Less(largeLast, smallLast));

    ChannelLayout destination = FilledLayout(0x77);
    ChannelLayout::Assign(destination, largeLast);
    EXPECT_EQ(destination, largeLast);
}

TEST(ChannelLayout, LegacyMasksMoveTheOldTangent)
{
    struct Row
    {
        uint32_t legacy;
        uint32_t mask;
    };
    // Bits 0 to 4 stay, bit 5 moves to bit 7, and bits 6 and 7 of the old mask are dropped. For
    // example 0xE1 keeps bit 0 and turns bit 5 into 0x80, giving 0x81.
    const Row rows[] = {{0x3F, 0x9F}, {0x20, 0x80}, {0x1F, 0x1F}, {0xC0, 0x00}, {0xE1, 0x81}, {0, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(ConvertLegacyChannelMask(row.legacy), row.mask) << std::hex << row.legacy;
}

TEST(ChannelLayout, LegacyTablesPutTheSixthEntryIntoTheTangent)
{
    const ChannelInfo legacy[6] = {{0, 0, kVertexFormatFloat, 3},  {0, 12, kVertexFormatFloat, 3}, {0, 24, kVertexFormatColor, 3},
                                   {0, 28, kVertexFormatFloat, 2}, {0, 36, kVertexFormatFloat, 2}, {0, 44, kVertexFormatFloat, 4}};
    ChannelLayout table = FilledLayout(0x5A);
    ConvertLegacyChannelLayout(table, legacy, 5);
    for (int channel = 0; channel < 5; ++channel)
    {
        ChannelInfo expected = legacy[channel];
        // The old colour record says dimension 3 but takes four bytes (24 to 28), and the
        // conversion corrects the dimension to 4.
        if (channel == kShaderChannelColor)
            expected.dimension = 4;
        EXPECT_EQ(table[channel], expected) << channel;
    }
    // Channels 5 and 6 have no old counterpart; they are reset instead of keeping the 0x5A marker.
    EXPECT_EQ(table[5], ChannelInfo());
    EXPECT_EQ(table[6], ChannelInfo());
    EXPECT_EQ(table[7], legacy[5]);

    // A colour in another format keeps its dimension.
    ChannelInfo floatColour[6] = {};
    floatColour[2] = {0, 0, kVertexFormatFloat, 3};
    ConvertLegacyChannelLayout(table, floatColour, 5);
    EXPECT_EQ(table[2].dimension, 3);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
