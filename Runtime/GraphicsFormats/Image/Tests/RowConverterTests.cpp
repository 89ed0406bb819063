/*
 * Checks the pixel row converters against bytes written out by hand and against the reference
 * decoders and encoders of PixelReference.h. Integer formats go through a FormatConverter, which
 * uses a direct converter where the table has one and otherwise goes through a row buffer of
 * ARGB32 pixels. Float and half formats use plain row functions that take a BlitRowJob with
 * source, destination and pixel count. Layout records and single pixels are checked first, then
 * whole rows of random pixels, then the numeric limits of the half conversions. The tests share no
 * mutable state: each makes its own buffers and, where it needs one, its own generator with a
 * fixed seed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"
#include "Runtime/GraphicsFormats/Image/RowConverters.h"
#include "Runtime/GraphicsFormats/Image/Tests/Fixtures/PixelReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ExactBuffer;

// No width is even, so a converter that works on groups of 4, 8 or 16 pixels is left with a tail
// in every row. Widths 1 and 3 never fill a group of four, while 33 gives two groups of sixteen
// and one pixel over.
const int kOddWidths[] = {1, 3, 7, 13, 33};

// Each int keeps only its low eight bits, so entries should lie in 0 to 255. They stand in memory
// order, low byte first for 16-bit pixels: the RGB565 value 0xF800 is written as {0x00, 0xF8}.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// Stores the bits of each float, so comparing two results compares bits and not numbers: 0.0f and
// -0.0f differ, and a NaN matches a NaN of the same pattern.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    size_t i = 0;
    for (float value : values)
        std::memcpy(bytes.data() + 4 * i++, &value, 4);
    return bytes;
}

// The values are half bit patterns, not numbers to convert: 0x3C00 is 1.0, 0x3800 is 0.5 and
// 0x7C00 is infinity.
std::vector<uint8_t> HalfBytes(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    size_t i = 0;
    for (uint16_t value : values)
        std::memcpy(bytes.data() + 2 * i++, &value, 2);
    return bytes;
}

// One pixel through BlitImage between 1 x 1 images.
std::vector<uint8_t> BlitOnePixel(TextureFormat from, const std::vector<uint8_t>& pixel, TextureFormat to)
{
    // The copy gives the view a mutable buffer of its own, which has to outlive the blit because
    // the image is set up over this memory.
    std::vector<uint8_t> source(pixel);
    // Prefilled with 0xCD, a byte that occurs in none of the expected pixels, so a destination
    // byte the blit leaves alone makes the comparison fail instead of passing as a zero.
    std::vector<uint8_t> destination(GetPixelLayout(to).bytesPerPixel, 0xCD);
    ImageBuffer in;
    ImageBuffer out;
    in.InitView(1, 1, static_cast<int32_t>(source.size()), from, source.data());
    out.InitView(1, 1, static_cast<int32_t>(destination.size()), to, destination.data());
    BlitImage(in, out, kBlitModeCopy);
    return destination;
}

// One pixel through a converter of the tables (Luminance8 is in no image).
std::vector<uint8_t> ConvertOnePixel(TextureFormat from, const std::vector<uint8_t>& pixel, TextureFormat to)
{
    // The size comes from the reference and not from GetPixelLayout, which hands out the RGBA32
    // record, four bytes per pixel, for formats that have no record of their own.
    std::vector<uint8_t> destination(test::ReferenceBytesPerPixel(to), 0xCD);
    FormatConverter converter = GetFormatConverter(from, to);
    // The ASSERT macros need a function returning void, so the failure is recorded here and the
    // call is guarded separately. An unusable converter leaves the 0xCD filling, which then fails
    // the caller's comparison too.
    EXPECT_TRUE(converter.IsUsable());
    if (converter.IsUsable())
        converter.ConvertRow(destination.data(), pixel.data(), 1);
    return destination;
}

TEST(PixelLayouts, RecordsOfEveryLayout)
{
    // Alpha, red, green, blue as (bits, shift); for floats (1, element).
    struct Row
    {
        TextureFormat format;
        int bytes;
        int kind; // 0 integer, 1 float, 2 half
        // Column c belongs to test::kReferenceChannels[c], so the rows below depend on the order
        // of that array. A pair {0, 0} means that the format lacks the channel.
        uint32_t fields[4][2];
    };
    const Row rows[] = {
        {kTexFormatAlpha8, 1, 0, {{8, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {kTexFormatARGB4444, 2, 0, {{4, 12}, {4, 8}, {4, 4}, {4, 0}}},
        {kTexFormatRGB24, 3, 0, {{0, 0}, {8, 0}, {8, 8}, {8, 16}}},
        {kTexFormatRGBA32, 4, 0, {{8, 24}, {8, 0}, {8, 8}, {8, 16}}},
        {kTexFormatARGB32, 4, 0, {{8, 0}, {8, 8}, {8, 16}, {8, 24}}},
        {kTexFormatRGB565, 2, 0, {{0, 0}, {5, 11}, {6, 5}, {5, 0}}},
        {kTexFormatBGR24, 3, 0, {{0, 0}, {8, 16}, {8, 8}, {8, 0}}},
        {kTexFormatRGBA4444, 2, 0, {{4, 0}, {4, 12}, {4, 8}, {4, 4}}},
        {kTexFormatBGRA32, 4, 0, {{8, 24}, {8, 16}, {8, 8}, {8, 0}}},
        {kTexFormatPacked16, 2, 0, {{0, 0}, {8, 8}, {8, 0}, {0, 0}}},
        {kTexFormatRG16, 2, 0, {{0, 0}, {8, 8}, {8, 0}, {0, 0}}},
        {kTexFormatR8, 1, 0, {{0, 0}, {8, 0}, {0, 0}, {0, 0}}},
        {kTexFormatABGR32, 4, 0, {{8, 0}, {8, 24}, {8, 16}, {8, 8}}},
        {kTexFormatARGB1555, 2, 0, {{1, 15}, {5, 10}, {5, 5}, {5, 0}}},
        {kTexFormatARGBFloat, 16, 1, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
        {kTexFormatRFloat, 4, 1, {{0, 0}, {1, 0}, {0, 0}, {0, 0}}},
        {kTexFormatRGFloat, 8, 1, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {kTexFormatRGBAFloat, 16, 1, {{1, 3}, {1, 0}, {1, 1}, {1, 2}}},
        {kTexFormatRGBFloat, 12, 1, {{0, 0}, {1, 0}, {1, 1}, {1, 2}}},
        {kTexFormatRHalf, 2, 2, {{0, 0}, {1, 0}, {0, 0}, {0, 0}}},
        {kTexFormatRGHalf, 4, 2, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}},
        {kTexFormatRGBAHalf, 8, 2, {{1, 3}, {1, 0}, {1, 1}, {1, 2}}},
        // Formats without a record read the RGBA32 one.
        {kTexFormatRGB9e5, 4, 0, {{8, 24}, {8, 0}, {8, 8}, {8, 16}}},
        {kTexFormatDXT1, 4, 0, {{8, 24}, {8, 0}, {8, 8}, {8, 16}}},
    };
    for (const Row& row : rows)
    {
        // Adds the format to every failure message of this pass, since the expectations below do
        // not name it.
        SCOPED_TRACE(row.format);
        const PixelLayout layout = GetPixelLayout(row.format);
        EXPECT_EQ(layout.bytesPerPixel, row.bytes);
        EXPECT_EQ(layout.isInteger, row.kind == 0);
        EXPECT_EQ(layout.isFloat, row.kind == 1);
        EXPECT_EQ(layout.isHalf, row.kind == 2);
        // No layout in the list has luminance bits, not even the single-channel ones: R8 keeps its
        // value in red and Alpha8 in alpha.
        EXPECT_EQ(layout.channels[kPixelChannelLuminance].bits, 0u);
        for (int c = 0; c < 4; ++c)
        {
            const PixelChannel& channel = layout.channels[test::kReferenceChannels[c]];
            EXPECT_EQ(channel.bits, row.fields[c][0]) << "channel " << c;
            EXPECT_EQ(channel.shift, row.fields[c][1]) << "channel " << c;
            // An integer mask covers the channel's bits in place: red of RGB565 is (5, 11), so ((1
            // << 5) - 1) << 11 = 0xF800. A float mask is one bit at the element's index: alpha of
            // RGBAFloat is (1, 3), giving 8. A missing channel gives 0 either way.
            const uint32_t mask =
                row.kind == 0 ? ((1u << row.fields[c][0]) - 1) << row.fields[c][1] : (row.fields[c][0] << row.fields[c][1]);
            EXPECT_EQ(channel.mask, mask) << "channel " << c;
        }
    }
}

// Pixels written out by hand, through BlitImage where the formats are images' and through the
// tables where Luminance8 is involved.
TEST(RowConverters, HandWrittenPixels)
{
    struct Case
    {
        TextureFormat from;
        std::vector<uint8_t> pixel;
        TextureFormat to;
        std::vector<uint8_t> expected;
    };
    // Narrow integer channels widen to the full range: ARGB4444 0x8421 has red 4, green 2 and blue
    // 1, which become 68, 34 and 17. A missing alpha reads as 255, but missing colours read as 0,
    // as the Alpha8 cases show. Narrowing to four bits keeps the high nibble here: ARGB32 {0x9F,
    // 0xFF, 0x81, 0x10} becomes RGBA4444 0xF819, stored as {0x19, 0xF8}. With one alpha bit, 0x7F
    // falls to 0.
    const Case cases[] = {
        {kTexFormatAlpha8, Bytes({200}), kTexFormatRGB24, Bytes({0, 0, 0})},
        {kTexFormatAlpha8, Bytes({200}), kTexFormatARGB32, Bytes({200, 0, 0, 0})},
        {kTexFormatRGB565, Bytes({0x00, 0xF8}), kTexFormatARGB32, Bytes({255, 255, 0, 0})},
        {kTexFormatARGB4444, Bytes({0x21, 0x84}), kTexFormatRGB24, Bytes({68, 34, 17})},
        {kTexFormatARGB4444, Bytes({0x0F, 0xF0}), kTexFormatRGB565, Bytes({0x1F, 0x00})},
        {kTexFormatARGB1555, Bytes({0x00, 0x80}), kTexFormatRGBA32, Bytes({0, 0, 0, 255})},
        {kTexFormatARGB1555, Bytes({0xFF, 0x7F}), kTexFormatRGBA32, Bytes({255, 255, 255, 0})},
        {kTexFormatRGBA32, Bytes({1, 2, 3, 4}), kTexFormatARGB32, Bytes({4, 1, 2, 3})},
        {kTexFormatRGBA32, Bytes({1, 2, 3, 4}), kTexFormatABGR32, Bytes({4, 3, 2, 1})},
        {kTexFormatBGRA32, Bytes({1, 2, 3, 4}), kTexFormatABGR32, Bytes({4, 1, 2, 3})},
        {kTexFormatARGB32, Bytes({1, 2, 3, 4}), kTexFormatBGRA32, Bytes({4, 3, 2, 1})},
        {kTexFormatARGB32, Bytes({1, 2, 3, 4}), kTexFormatBGR24, Bytes({4, 3, 2})},
        {kTexFormatARGB32, Bytes({0x9F, 0xFF, 0x81, 0x10}), kTexFormatRGBA4444, Bytes({0x19, 0xF8})},
        {kTexFormatRGB24, Bytes({0x10, 0x20, 0x30}), kTexFormatRGBA4444, Bytes({0x3F, 0x12})},
        {kTexFormatRGBA32, Bytes({0xFF, 0x00, 0xFF, 0x7F}), kTexFormatARGB1555, Bytes({0x1F, 0x7C})},
        {kTexFormatBGR24, Bytes({1, 2, 3}), kTexFormatRGB24, Bytes({3, 2, 1})},
        {kTexFormatRFloat, FloatBytes({0.25f}), kTexFormatRGBAFloat, FloatBytes({0.25f, 1.0f, 1.0f, 1.0f})},
        {kTexFormatRFloat, FloatBytes({0.25f}), kTexFormatARGB32, Bytes({255, 64, 255, 255})},
        {kTexFormatRGBAFloat, FloatBytes({1.5f, -0.2f, 0.5f, NAN}), kTexFormatARGB32, Bytes({0, 255, 0, 128})},
        {kTexFormatRGBAHalf, HalfBytes({0x3C00, 0x3800, 0x0000, 0x3C00}), kTexFormatARGB32, Bytes({255, 255, 128, 0})},
        {kTexFormatRGBAFloat, FloatBytes({65504.0f, 65520.0f, 1.0f, 0x1p-25f}), kTexFormatRGBAHalf,
         HalfBytes({0x7BFF, 0x7C00, 0x3C00, 0x0001})},
        {kTexFormatRFloat, FloatBytes({0x1p-26f}), kTexFormatRHalf, HalfBytes({0x0000})},
        {kTexFormatARGBFloat, FloatBytes({0.5f, 0.25f, 2.0f, -1.0f}), kTexFormatRGFloat, FloatBytes({0.25f, 2.0f})},
        {kTexFormatARGB32, Bytes({255, 51, 0, 1}), kTexFormatRGHalf, HalfBytes({0x3266, 0x0000})},
    };
    // In the float cases above, every missing channel reads as 1, colours included, unlike the
    // integer formats. Going to bytes clamps to 0..1 and rounds: 0.25 * 255 = 63.75 gives 64, 1.5
    // gives 255, -0.2 gives 0 and NaN gives 0. Going to halves, 65520 already becomes infinity
    // (0x7C00) and 2^-25 rounds up to the smallest half, 0x0001, while 2^-26 becomes 0. Byte 51 is
    // 0.2, which is 0x3266 as a half.
    for (const Case& c : cases)
        EXPECT_EQ(BlitOnePixel(c.from, c.pixel, c.to), c.expected) << c.from << " -> " << c.to;

    // White gives 254 and not 255, because the weights of a full channel are 76, 149 and 29. The
    // next case is pure green, 0x07E0, and yields the green weight alone.
    EXPECT_EQ(ConvertOnePixel(kTexFormatRGB24, Bytes({255, 255, 255}), kTexFormatLuminance8), Bytes({254}));
    EXPECT_EQ(ConvertOnePixel(kTexFormatRGB565, Bytes({0xE0, 0x07}), kTexFormatLuminance8), Bytes({149}));
    // Luminance spreads to all three colours and alpha becomes opaque. In four bits 0x81 becomes
    // 8, so the pixel is 0xF888, stored low byte first.
    EXPECT_EQ(ConvertOnePixel(kTexFormatLuminance8, Bytes({0x81}), kTexFormatARGB4444), Bytes({0x88, 0xF8}));
    EXPECT_EQ(ConvertOnePixel(kTexFormatLuminance8, Bytes({0x81}), kTexFormatBGRA32), Bytes({0x81, 0x81, 0x81, 0xFF}));
}

TEST(RowConverters, DirectConvertersAreExactlyTheListedPairs)
{
    // Every format named here other than ARGB32 has both a pair into ARGB32 and a pair out of it.
    // The two-step route is built from those pairs, so dropping one would cut its format off from
    // conversions that are not listed directly.
    const std::set<std::pair<TextureFormat, TextureFormat>> direct = {
        {kTexFormatLuminance8, kTexFormatRGB565}, {kTexFormatLuminance8, kTexFormatRGB24},    {kTexFormatLuminance8, kTexFormatARGB4444},
        {kTexFormatLuminance8, kTexFormatARGB32}, {kTexFormatAlpha8, kTexFormatARGB32},       {kTexFormatRGB565, kTexFormatLuminance8},
        {kTexFormatRGB565, kTexFormatRGB24},      {kTexFormatRGB565, kTexFormatARGB4444},     {kTexFormatRGB565, kTexFormatARGB32},
        {kTexFormatRGB565, kTexFormatBGR24},      {kTexFormatRGB24, kTexFormatLuminance8},    {kTexFormatRGB24, kTexFormatRGB565},
        {kTexFormatRGB24, kTexFormatARGB4444},    {kTexFormatRGB24, kTexFormatARGB32},        {kTexFormatARGB1555, kTexFormatARGB32},
        {kTexFormatARGB1555, kTexFormatRGBA32},   {kTexFormatARGB4444, kTexFormatLuminance8}, {kTexFormatARGB4444, kTexFormatRGB565},
        {kTexFormatARGB4444, kTexFormatRGB24},    {kTexFormatARGB4444, kTexFormatARGB32},     {kTexFormatARGB4444, kTexFormatABGR32},
        {kTexFormatARGB32, kTexFormatLuminance8}, {kTexFormatARGB32, kTexFormatAlpha8},       {kTexFormatARGB32, kTexFormatRGB565},
        {kTexFormatARGB32, kTexFormatRGB24},      {kTexFormatARGB32, kTexFormatARGB1555},     {kTexFormatARGB32, kTexFormatARGB4444},
        {kTexFormatARGB32, kTexFormatBGR24},      {kTexFormatARGB32, kTexFormatABGR32},       {kTexFormatARGB32, kTexFormatRGBA4444},
        {kTexFormatARGB32, kTexFormatBGRA32},     {kTexFormatARGB32, kTexFormatRGBA32},       {kTexFormatBGR24, kTexFormatARGB32},
        {kTexFormatABGR32, kTexFormatARGB32},     {kTexFormatRGBA4444, kTexFormatARGB32},     {kTexFormatRGBA4444, kTexFormatABGR32},
        {kTexFormatBGRA32, kTexFormatARGB32},     {kTexFormatBGRA32, kTexFormatABGR32},       {kTexFormatRGBA32, kTexFormatARGB1555},
        {kTexFormatRGBA32, kTexFormatARGB32},     {kTexFormatRGBA32, kTexFormatABGR32},
    };
    // A set drops duplicates silently, so a pair entered twice in place of another would show up
    // here as a smaller size.
    ASSERT_EQ(direct.size(), 41u);
    std::vector<TextureFormat> formats = test::IntegerTableFormats();
    // A value that is no entry of the table, tried both as source and as destination. The lookups
    // have to answer null for it.
    formats.push_back(static_cast<TextureFormat>(-1));
    for (TextureFormat from : formats)
        for (TextureFormat to : formats)
        {
            const bool listed = direct.count({from, to}) != 0;
            EXPECT_EQ(GetIntegerRowConverter(from, to) != nullptr, listed) << from << " -> " << to;
            EXPECT_EQ(GetBlitRowFunction(from, to, kBlitRowConvert) != nullptr, listed) << from << " -> " << to;
            const FormatConverter converter = GetFormatConverter(from, to);
            // IsTwoStep only tells that there is no direct converter, not that the conversion
            // works: it is expected to be true for the -1 format and for ARGB32 to itself as well.
            // Callers must ask IsUsable before converting.
            EXPECT_EQ(converter.IsTwoStep(), !listed);
        }
    // Formats outside the table have no converters, direct or through ARGB32.
    for (TextureFormat outside : {kTexFormatR8, kTexFormatRG16, kTexFormatPacked16, kTexFormatRGB9e5, kTexFormatDXT1, kTexFormatRGBAFloat})
    {
        EXPECT_FALSE(GetFormatConverter(outside, kTexFormatRGBA32).IsUsable()) << outside;
        EXPECT_FALSE(GetFormatConverter(kTexFormatRGBA32, outside).IsUsable()) << outside;
    }
    // ARGB32 to itself has no direct pair, and a route through ARGB32 would need that same pair
    // for both of its steps. Other table formats do convert to themselves, by way of ARGB32.
    EXPECT_FALSE(GetFormatConverter(kTexFormatARGB32, kTexFormatARGB32).IsUsable());
}

// Every pair of the integer table against the reference, random pixels, odd widths, exactly
// the row's bytes read and written.
TEST(RowConverters, EveryIntegerPairMatchesTheReference)
{
    // One generator runs through all the pairs, so a new format or width changes the pixels that
    // later pairs see. The fixed seed makes a failure repeatable.
    std::mt19937 random(54);
    for (TextureFormat from : test::IntegerTableFormats())
        for (TextureFormat to : test::IntegerTableFormats())
        {
            FormatConverter converter = GetFormatConverter(from, to);
            // The one pair without a usable converter. It has to be skipped before the assertion
            // below, which would otherwise end the test.
            if (from == kTexFormatARGB32 && to == kTexFormatARGB32)
                continue;
            ASSERT_TRUE(converter.IsUsable()) << from << " -> " << to;
            const int fromBytes = test::ReferenceBytesPerPixel(from);
            const int toBytes = test::ReferenceBytesPerPixel(to);
            for (int width : kOddWidths)
            {
                ExactBuffer source(static_cast<size_t>(width) * fromBytes);
                ExactBuffer destination(static_cast<size_t>(width) * toBytes);
                test::FillRandom(source.Data(), source.Size(), random);
                converter.ConvertRow(destination.Data(), source.Data(), static_cast<uint32_t>(width));
                // The reference decodes and encodes each pixel once, whether the converter takes
                // one step or two. The detour through ARGB32 therefore must not show in the
                // result.
                std::vector<uint8_t> expected(destination.Size());
                for (int x = 0; x < width; ++x)
                    test::EncodeIntegerPixel(to, test::DecodeIntegerPixel(from, source.Data() + x * fromBytes),
                                             expected.data() + x * toBytes);
                ASSERT_EQ(destination.Bytes(), expected) << from << " -> " << to << ", " << width << " pixels";
            }
        }
}

TEST(RowConverters, TwoStepRowBufferHoldsOneSparePixelZeroed)
{
    // RGB565 to RGBA32 is not among the direct pairs, so the conversion needs the row buffer. The
    // buffer is allocated by the first ConvertRow, hence the capacity of 0 before it.
    FormatConverter converter = GetFormatConverter(kTexFormatRGB565, kTexFormatRGBA32);
    ASSERT_TRUE(converter.IsTwoStep());
    EXPECT_EQ(converter.GetIntermediateBytesPerPixel(), 4);
    EXPECT_EQ(converter.GetRowBufferCapacity(), 0u);
    // Ten pixels cover the widest call below, which is nine. All bits are set, so converted pixels
    // are white with non-zero bytes and cannot be mistaken for the zeroed spare pixel.
    std::vector<uint8_t> source(10 * 2, 0xFF);
    std::vector<uint8_t> destination(10 * 4);
    converter.ConvertRow(destination.data(), source.data(), 5);
    EXPECT_EQ(converter.GetRowBufferCapacity(), 5u);
    const uint8_t* buffer = converter.GetRowBuffer();
    // Capacity counts pixels without the spare one: after a row of 5 the buffer holds 6 pixels,
    // and bytes 20 to 23 are the zeroed sixth.
    EXPECT_EQ(std::vector<uint8_t>(buffer + 5 * 4, buffer + 6 * 4), std::vector<uint8_t>(4, 0));
    // A narrower row reuses the buffer; a wider one replaces it.
    converter.ConvertRow(destination.data(), source.data(), 3);
    EXPECT_EQ(converter.GetRowBuffer(), buffer);
    EXPECT_EQ(converter.GetRowBufferCapacity(), 5u);
    converter.ConvertRow(destination.data(), source.data(), 9);
    // The capacity grows to exactly the new width. The earlier buffer pointer may be stale from
    // here on, so the next check asks for the buffer again.
    EXPECT_EQ(converter.GetRowBufferCapacity(), 9u);
    EXPECT_EQ(std::vector<uint8_t>(converter.GetRowBuffer() + 9 * 4, converter.GetRowBuffer() + 10 * 4), std::vector<uint8_t>(4, 0));
}

// Every pair of float and half formats, and both crossings through ARGB32.
TEST(RowConverters, EveryFloatPairAndCrossingMatchesTheReference)
{
    std::mt19937 random(73);
    for (TextureFormat from : test::FloatTableFormats())
    {
        const PixelLayout fromLayout = GetPixelLayout(from);
        for (TextureFormat to : test::FloatTableFormats())
        {
            const BlitRowFunction convert = GetFloatRowConverter(from, to);
            // Exactly the pairs of a format with itself have no converter. Any other null fails
            // here and is then skipped, so the loop goes on to the remaining pairs.
            EXPECT_EQ(convert == nullptr, from == to) << from << " -> " << to;
            if (convert == nullptr)
                continue;
            const int toBytes = GetPixelLayout(to).bytesPerPixel;
            for (int width : kOddWidths)
            {
                ExactBuffer source(static_cast<size_t>(width) * fromLayout.bytesPerPixel);
                ExactBuffer destination(static_cast<size_t>(width) * toBytes);
                test::FillRandomPixels(from, source.Data(), width, random);
                BlitRowJob job;
                job.source = source.Data();
                job.destination = destination.Data();
                job.count = static_cast<uint64_t>(width);
                convert(job);
                std::vector<uint8_t> expected(destination.Size());
                for (int x = 0; x < width; ++x)
                    test::EncodeFloatPixel(to, test::DecodeFloatPixel(from, source.Data() + x * fromLayout.bytesPerPixel),
                                           fromLayout.isHalf, expected.data() + x * toBytes);
                ASSERT_EQ(destination.Bytes(), expected) << from << " -> " << to;
            }
        }

        // Into ARGB32 and out of it.
        const int width = 33;
        ExactBuffer floats(static_cast<size_t>(width) * fromLayout.bytesPerPixel);
        ExactBuffer bytes(static_cast<size_t>(width) * 4);
        test::FillRandomPixels(from, floats.Data(), width, random);
        BlitRowJob job;
        job.source = floats.Data();
        job.destination = bytes.Data();
        job.count = width;
        GetFloatToARGB32RowConverter(from)(job);
        std::vector<uint8_t> expected(bytes.Size());
        for (int x = 0; x < width; ++x)
            test::FloatsAsARGB32(test::DecodeFloatPixel(from, floats.Data() + x * fromLayout.bytesPerPixel), expected.data() + x * 4);
        EXPECT_EQ(bytes.Bytes(), expected) << from << " -> ARGB32";

        // The same two buffers now swap roles: the bytes are refilled as random ARGB32 pixels and
        // become the source, and the float pixels are overwritten. The count in the job still
        // holds.
        test::FillRandom(bytes.Data(), bytes.Size(), random);
        job.source = bytes.Data();
        job.destination = floats.Data();
        GetARGB32ToFloatRowConverter(from)(job);
        expected.assign(floats.Size(), 0);
        for (int x = 0; x < width; ++x)
            test::EncodeFloatPixel(from, test::ARGB32AsFloats(bytes.Data() + x * 4), false, expected.data() + x * fromLayout.bytesPerPixel);
        EXPECT_EQ(floats.Bytes(), expected) << "ARGB32 -> " << from;
    }
}

TEST(RowConverters, HalvesWidenExactly)
{
    // All 65536 half patterns go through in a single row, with the pattern equal to the pixel's
    // index, so a failing index is itself the input.
    ExactBuffer halves(65536 * 2);
    ExactBuffer floats(65536 * 4);
    for (uint32_t i = 0; i < 65536; ++i)
    {
        const uint16_t half = static_cast<uint16_t>(i);
        std::memcpy(halves.Data() + i * 2, &half, 2);
    }
    BlitRowJob job;
    job.source = halves.Data();
    job.destination = floats.Data();
    job.count = 65536;
    GetFloatRowConverter(kTexFormatRHalf, kTexFormatRFloat)(job);
    for (uint32_t i = 0; i < 65536; ++i)
    {
        // Compared as bits, because as floats a NaN would never equal itself and a zero of the
        // wrong sign would pass.
        uint32_t bits;
        std::memcpy(&bits, floats.Data() + i * 4, 4);
        ASSERT_EQ(bits, std::bit_cast<uint32_t>(test::ReferenceHalfToFloat(static_cast<uint16_t>(i)))) << "half " << i;
    }
}

// Floats to halves round ties away from zero: at and around every half's neighbour midpoints
// across every exponent, and over random floats of every kind.
TEST(RowConverters, FloatsNarrowToHalvesWithTiesAwayFromZero)
{
    std::vector<float> values;
    // Runs past both ends of the half range: the smallest half is 2^-24 and the largest finite one
    // is 65504, just under 2^16. Values that vanish, become denormal or overflow are therefore all
    // included.
    for (int exponent = -27; exponent <= 17; ++exponent)
    {
        const double base = std::ldexp(1.0, exponent);
        // For normal halves, 1.0009765625 is 1 + 2^-10, the next half after 1, and 1.00048828125
        // is 1 + 2^-11, the tie between the two. 1.99951171875 is 2 - 2^-11, a tie whose rounding
        // carries into the next exponent, and 1.999755859375 lies beyond that tie.
        for (double scale : {1.0, 1.5, 1.25, 1.0009765625, 1.00048828125, 1.99951171875, 1.999755859375})
        {
            const float value = static_cast<float>(base * scale);
            // The neighbouring floats on both sides of a tie must round to different halves, which
            // catches a converter that drops low bits before it decides.
            for (float probe : {value, std::nextafter(value, 0.0f), std::nextafter(value, INFINITY)})
            {
                values.push_back(probe);
                values.push_back(-probe);
            }
        }
    }
    // 65520 is the midpoint between 65504 and 65536, so it goes to infinity while 65519.99f stays
    // at 65504. The last three are 2^-25, the midpoint between 0 and the smallest half, and its
    // two float neighbours.
    for (float special : {0.0f, -0.0f, 65504.0f, 65519.99f, 65520.0f, INFINITY, -INFINITY, NAN, 0x1p-25f, 0x1.000002p-25f, 0x1.fffffep-26f})
        values.push_back(special);
    std::mt19937 random(12345);
    const size_t randomCount = 10'000'000;
    // Taken before the resize, so the chosen probes stay in front and only the new tail is filled
    // with random values.
    const size_t first = values.size();
    values.resize(first + randomCount);
    // Random bit patterns, not random numbers, so NaNs, infinities and denormals turn up too. The
    // cast fixes the width at 32 bits, which bit_cast needs and the generator's result type does
    // not promise.
    for (size_t i = first; i < values.size(); ++i)
        values[i] = std::bit_cast<float>(static_cast<uint32_t>(random()));

    const BlitRowFunction narrow = GetFloatRowConverter(kTexFormatRFloat, kTexFormatRHalf);
    std::vector<uint16_t> halves(values.size());
    BlitRowJob job;
    job.source = reinterpret_cast<const uint8_t*>(values.data());
    job.destination = reinterpret_cast<uint8_t*>(halves.data());
    job.count = values.size();
    narrow(job);
    size_t mismatches = 0;
    // Stops after ten mismatches, so a fault that hits a whole range does not print millions of
    // lines.
    for (size_t i = 0; i < values.size() && mismatches < 10; ++i)
    {
        const uint16_t expected = test::ReferenceFloatToHalf(values[i]);
        if (halves[i] != expected)
        {
            ++mismatches;
            ADD_FAILURE() << std::hexfloat << values[i] << " gave " << std::hex << halves[i] << ", expected " << expected;
        }
    }
}

TEST(RowConverters, LuminanceWeightsOfWhite)
{
    // The entry of a full channel: 76 + 149 + 29 = 254, which is the luminance of white expected
    // in HandWrittenPixels.
    const LuminanceWeight& white = GetLuminanceWeights()[255];
    EXPECT_EQ(white.red, 76);
    EXPECT_EQ(white.green, 149);
    EXPECT_EQ(white.blue, 29);
    EXPECT_EQ(white.zero, 0);
    EXPECT_EQ(GetLuminanceWeights()[0].red + GetLuminanceWeights()[0].green + GetLuminanceWeights()[0].blue, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
