// A WebM Vorbis track's codec private data: real headers made by libvorbisenc, laced as Xiph
// lacing, split back into the very packets and accepted by libvorbis, with comment headers
// shorter and longer than 255 bytes; and the malformed and short blocks that must split into
// nothing without a read past their end.
#include "Modules/Video/Media/WebM/VorbisCodecPrivate.h"

#include <gtest/gtest.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <cstring>
#include <string>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct EncodedHeaders
{
    std::vector<std::vector<uint8_t>> packets;
    int channels = 0;
    long rate = 0;
};

// The three headers libvorbisenc writes for a stream with one comment tag of the given length.
EncodedHeaders MakeHeaders(int channels, long rate, size_t tagLength)
{
    EncodedHeaders headers;
    headers.channels = channels;
    headers.rate = rate;
    vorbis_info info;
    vorbis_info_init(&info);
    EXPECT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.3f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    const std::string value(tagLength, 'x');
    vorbis_comment_add_tag(&comment, "TITLE", value.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    ogg_packet packets[3];
    EXPECT_EQ(vorbis_analysis_headerout(&dsp, &comment, &packets[0], &packets[1], &packets[2]), 0);
    for (const ogg_packet& packet : packets)
        headers.packets.emplace_back(packet.packet, packet.packet + packet.bytes);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return headers;
}

void AppendLacedSize(std::vector<uint8_t>& out, size_t size)
{
    for (; size >= 255; size -= 255)
        out.push_back(255);
    out.push_back(static_cast<uint8_t>(size));
}

std::vector<uint8_t> Lace(const EncodedHeaders& headers)
{
    std::vector<uint8_t> out = {2};
    AppendLacedSize(out, headers.packets[0].size());
    AppendLacedSize(out, headers.packets[1].size());
    for (const auto& packet : headers.packets)
        out.insert(out.end(), packet.begin(), packet.end());
    return out;
}

TEST(VorbisCodecPrivate, RealHeadersSplitBackAndAreAccepted)
{
    struct Row
    {
        int channels;
        long rate;
        size_t tagLength;
    };
    // Comment headers of about 40, 300 and 700 bytes: one, two and three lacing bytes.
    const Row rows[] = {{1, 44100, 10}, {2, 48000, 280}, {2, 22050, 680}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.tagLength);
        const EncodedHeaders headers = MakeHeaders(row.channels, row.rate, row.tagLength);
        ASSERT_EQ(headers.packets.size(), 3u);
        if (row.tagLength > 255)
        {
            ASSERT_GE(headers.packets[1].size(), 255u) << "the comment header needs more than one lacing byte";
        }
        const std::vector<uint8_t> laced = Lace(headers);
        VorbisHeaderPackets packets;
        ASSERT_TRUE(SplitVorbisCodecPrivate(laced.data(), laced.size(), packets));
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(packets.size[i], headers.packets[i].size()) << "packet " << i;
            EXPECT_EQ(std::memcmp(packets.data[i], headers.packets[i].data(), packets.size[i]), 0) << "packet " << i;
        }
        vorbis_info info;
        vorbis_comment comment;
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        EXPECT_TRUE(AcceptVorbisHeaders(packets, info, comment));
        EXPECT_EQ(info.channels, row.channels);
        EXPECT_EQ(info.rate, row.rate);
        const char* title = vorbis_comment_query(&comment, "TITLE", 0);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::string(title), std::string(row.tagLength, 'x'));
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
}

TEST(VorbisCodecPrivate, MalformedAndShortBlocksSplitIntoNothing)
{
    const EncodedHeaders headers = MakeHeaders(2, 44100, 300);
    const std::vector<uint8_t> good = Lace(headers);
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows = {
        {"empty", {}},
        {"only the count", {2}},
        {"a count other than 2", {1, 3, 3, 1, 2, 3, 4, 5, 6, 7}},
        {"lacing that runs off the end", {2, 255, 255, 255}},
        {"a second size missing", {2, 30}},
        {"sizes past the end", {2, 200, 200, 1, 2, 3}},
        {"no third packet", {2, 1, 1, 9, 9}},
        {"an empty first packet", {2, 0, 1, 9, 9}},
        // A size sum that would wrap a careless sum: many 255s, then the check.
        {"huge laced sizes", std::vector<uint8_t>(4096, 255)},
    };
    rows[8].bytes[0] = 2;
    // The good block cut anywhere inside its lacing or its first two packets.
    const size_t lacing = 1 + (headers.packets[0].size() / 255 + 1) + (headers.packets[1].size() / 255 + 1);
    for (size_t cut :
         {size_t(2), lacing, lacing + headers.packets[0].size(), lacing + headers.packets[0].size() + headers.packets[1].size()})
        rows.push_back({"the good block cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    for (const Row& row : rows)
    {
        // A copy of exactly the row's length: ASan catches any read past it.
        std::vector<uint8_t> exact(row.bytes);
        exact.shrink_to_fit();
        VorbisHeaderPackets packets;
        EXPECT_FALSE(SplitVorbisCodecPrivate(exact.empty() ? nullptr : exact.data(), exact.size(), packets))
            << row.name << " (" << exact.size() << " bytes)";
        EXPECT_EQ(packets.data[0], nullptr) << row.name;
    }
}

TEST(VorbisCodecPrivate, PacketsThatAreNotVorbisHeadersAreRefused)
{
    const EncodedHeaders headers = MakeHeaders(1, 44100, 10);
    EncodedHeaders swapped = headers;
    std::swap(swapped.packets[0], swapped.packets[1]);
    const std::vector<uint8_t> laced = Lace(swapped);
    VorbisHeaderPackets packets;
    ASSERT_TRUE(SplitVorbisCodecPrivate(laced.data(), laced.size(), packets));
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    EXPECT_FALSE(AcceptVorbisHeaders(packets, info, comment)) << "the comment header first";
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
