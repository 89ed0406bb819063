#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageScaler.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"
#include "Runtime/GraphicsFormats/Image/Tests/Fixtures/PixelReference.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ExactBuffer;

int Bytes(TextureFormat format) { return test::ReferenceBytesPerPixel(format); }

ImageBuffer View(const ExactBuffer& buffer, int32_t width, int32_t height, TextureFormat format)
{
    ImageBuffer image;
    image.InitView(width, height, width * Bytes(format), format, buffer.Data());
    return image;
}

std::vector<std::string> Errors(const test::LogCapture& log)
{
    std::vector<std::string> errors;
    for (const test::CapturedRecord& record : log.Records())
        if (record.type == kLogTypeError)
            errors.push_back(record.message);
    return errors;
}

// A plain image for the reference: pixels of one format, row after row.
struct Picture
{
    TextureFormat format;
    int width;
    int height;
    std::vector<uint8_t> bytes;
    const uint8_t* Pixel(int x, int y) const { return bytes.data() + (static_cast<size_t>(y) * width + x) * Bytes(format); }
    uint8_t* Pixel(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * width + x) * Bytes(format); }
};

Picture ConvertPicture(const Picture& picture, TextureFormat format)
{
    Picture converted{format, picture.width, picture.height, std::vector<uint8_t>(size_t(picture.width) * picture.height * Bytes(format))};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            test::EncodeIntegerPixel(format, test::DecodeIntegerPixel(picture.format, picture.Pixel(x, y)), converted.Pixel(x, y));
    return converted;
}

// 16.16 start and step of one axis, as the scaling rules give them.
struct Steps
{
    uint32_t start;
    uint32_t step;
};

Steps ReferenceSteps(int s, int d, bool bilinear)
{
    if (!bilinear)
    {
        const int32_t step = (s << 16) / d;
        return {uint32_t(step >> 1), uint32_t(step)};
    }
    if (d < s)
    {
        const int32_t step = (s << 16) / d;
        return {uint32_t((step >> 1) - 0x8000), uint32_t(step)};
    }
    return {0, (uint32_t(s - 1) << 16) / uint32_t(d - 1 > 1 ? d - 1 : 1)};
}

// The channels a scaler of the format interpolates, as (shift, width) bit fields of the pixel
// word, and the weight bits.
struct ScalerFields
{
    std::vector<std::pair<int, int>> fields;
    int weightBits;
};

ScalerFields FieldsOf(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRGB565: return {{{11, 5}, {5, 6}, {0, 5}}, 5};
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444: return {{{12, 4}, {8, 4}, {4, 4}, {0, 4}}, 4};
        default:
        {
            ScalerFields bytes{{}, 8};
            for (int i = 0; i < Bytes(format); ++i)
                bytes.fields.push_back({8 * i, 8});
            return bytes;
        }
    }
}

uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight, int bits) { return (a * ((1u << bits) - weight) + b * weight) >> bits; }

// Scaling inside one format, per pixel and per channel.
Picture ScalePicture(const Picture& source, int width, int height, bool bilinear)
{
    Picture scaled{source.format, width, height, std::vector<uint8_t>(size_t(width) * height * Bytes(source.format))};
    const Steps xs = ReferenceSteps(source.width, width, bilinear);
    const Steps ys = ReferenceSteps(source.height, height, bilinear);
    const ScalerFields scaler = FieldsOf(source.format);
    const int bytes = Bytes(source.format);
    for (int r = 0; r < height; ++r)
    {
        const uint32_t v = ys.start + uint32_t(r) * ys.step;
        const int y0 = int(v >> 16);
        const int y1 = y0 + 1 < source.height ? y0 + 1 : y0;
        for (int i = 0; i < width; ++i)
        {
            const uint32_t x = xs.start + uint32_t(i) * xs.step;
            const int p = int(x >> 16);
            if (!bilinear)
            {
                std::memcpy(scaled.Pixel(i, r), source.Pixel(p, y0), bytes);
                continue;
            }
            const int bits = scaler.weightBits;
            const uint32_t fx = (x >> (16 - bits)) & ((1u << bits) - 1);
            const uint32_t fy = (v & 0xFFFF) >> (16 - bits);
            const int q = fx != 0 ? p + 1 : p;
            const uint32_t a = test::ReadWord(source.Pixel(p, y0), bytes);
            const uint32_t b = test::ReadWord(source.Pixel(q, y0), bytes);
            const uint32_t c = test::ReadWord(source.Pixel(p, y1), bytes);
            const uint32_t d = test::ReadWord(source.Pixel(q, y1), bytes);
            uint32_t word = 0;
            for (const auto& [shift, size] : scaler.fields)
            {
                const uint32_t mask = (1u << size) - 1;
                const uint32_t top = Blend((a >> shift) & mask, (b >> shift) & mask, fx, bits);
                const uint32_t bottom = Blend((c >> shift) & mask, (d >> shift) & mask, fx, bits);
                word |= Blend(top, bottom, fy, bits) << shift;
            }
            test::WriteWord(scaled.Pixel(i, r), bytes, word);
        }
    }
    return scaled;
}

bool HasBilinearScaler(TextureFormat format) { return format != kTexFormatARGB1555; }

// The whole integer scale: the working format, the conversions in and out, the scale.
Picture ReferenceScale(const Picture& source, TextureFormat destinationFormat, int width, int height, bool bilinear)
{
    TextureFormat working = kTexFormatARGB32;
    if (source.format == destinationFormat)
        working = source.format;
    else if (!bilinear)
        working = width < source.width ? source.format : destinationFormat;
    else
    {
        const TextureFormat preference[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32,   kTexFormatRGBA32,   kTexFormatRGB24,
                                            kTexFormatBGR24,  kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatAlpha8};
        for (TextureFormat preferred : preference)
            if (preferred == source.format || preferred == destinationFormat)
            {
                working = preferred;
                break;
            }
    }
    if (bilinear && !HasBilinearScaler(working))
        working = kTexFormatARGB32;
    return ConvertPicture(ScalePicture(ConvertPicture(source, working), width, height, bilinear), destinationFormat);
}

Picture RandomPicture(TextureFormat format, int width, int height, std::mt19937& random)
{
    Picture picture{format, width, height, std::vector<uint8_t>(size_t(width) * height * Bytes(format))};
    test::FillRandom(picture.bytes.data(), picture.bytes.size(), random);
    return picture;
}

// BlitImage between exactly sized images.
std::vector<uint8_t> Blit(const Picture& source, TextureFormat format, int width, int height, BlitMode mode)
{
    ExactBuffer in(source.bytes.size());
    std::memcpy(in.Data(), source.bytes.data(), source.bytes.size());
    ExactBuffer out(size_t(width) * height * Bytes(format));
    std::memset(out.Data(), 0xCD, out.Size());
    BlitImage(View(in, source.width, source.height, source.format), View(out, width, height, format), mode);
    return out.Bytes();
}

const TextureFormat kScalerFormats[] = {kTexFormatAlpha8,   kTexFormatRGB565,   kTexFormatRGB24,   kTexFormatBGR24,
                                        kTexFormatARGB4444, kTexFormatRGBA4444, kTexFormatARGB32,  kTexFormatABGR32,
                                        kTexFormatBGRA32,   kTexFormatRGBA32,   kTexFormatARGB1555};

// Every integer scaler on its own format, shrinking and enlarging, widths 1 to 7.
TEST(ImageScaler, EveryIntegerScalerMatchesTheReference)
{
    std::mt19937 random(5);
    for (TextureFormat format : kScalerFormats)
        for (BlitMode mode : {kBlitModeNearest, kBlitModeBilinear})
            for (int sourceWidth = 1; sourceWidth <= 7; ++sourceWidth)
                for (int width = 1; width <= 7; ++width)
                {
                    const int sourceHeight = 1 + int(random() % 5);
                    const int height = 1 + int(random() % 5);
                    if (sourceWidth == width && sourceHeight == height)
                        continue;
                    const Picture source = RandomPicture(format, sourceWidth, sourceHeight, random);
                    const Picture expected = ReferenceScale(source, format, width, height, mode == kBlitModeBilinear);
                    ASSERT_EQ(Blit(source, format, width, height, mode), expected.bytes)
                        << format << (mode == kBlitModeBilinear ? " bilinear " : " nearest ") << sourceWidth << " x " << sourceHeight
                        << " to " << width << " x " << height;
                }
}

// Halving, as every mip level of an even image does, on rows long enough for the wide steps
// and with the odd tails after them; odd heights mix halved rows with weighted ones.
TEST(ImageScaler, HalvingMatchesTheReference)
{
    std::mt19937 random(7);
    for (TextureFormat format : {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32, kTexFormatRGB24, kTexFormatAlpha8})
        for (int width : {8, 10, 14, 16, 22, 64, 66})
            for (int sourceHeight : {1, 2, 4, 5, 7})
            {
                const int height = sourceHeight > 1 ? sourceHeight / 2 : 1;
                const Picture source = RandomPicture(format, width, sourceHeight, random);
                const Picture expected = ReferenceScale(source, format, width / 2, height, true);
                ASSERT_EQ(Blit(source, format, width / 2, height, kBlitModeBilinear), expected.bytes)
                    << format << " " << width << " x " << sourceHeight;
            }
}

// Halving truncates twice, horizontally then vertically: not the rounded or truncated mean of
// the four pixels.
TEST(ImageScaler, HalvingTruncatesEachStep)
{
    // Columns 2x and 2x + 1 of rows 0 and 1 hold (1, 0) over (1, 2) in every byte of pixel x:
    // (1 + 0) >> 1 = 0, (1 + 2) >> 1 = 1, (0 + 1) >> 1 = 0, where (1 + 0 + 1 + 2) >> 2 = 1.
    Picture source{kTexFormatRGBA32, 16, 2, std::vector<uint8_t>(16 * 2 * 4)};
    for (int x = 0; x < 16; ++x)
        for (int c = 0; c < 4; ++c)
        {
            source.Pixel(x, 0)[c] = (x % 2 == 0) ? 1 : 0;
            source.Pixel(x, 1)[c] = (x % 2 == 0) ? 1 : 2;
        }
    // One pixel of other values, 200 and 101 over 50 and 255: 150, 152, then 151.
    for (int c = 0; c < 4; ++c)
    {
        source.Pixel(6, 0)[c] = 200;
        source.Pixel(7, 0)[c] = 101;
        source.Pixel(6, 1)[c] = 50;
        source.Pixel(7, 1)[c] = 255;
    }
    std::vector<uint8_t> expected(8 * 4, 0);
    for (int c = 0; c < 4; ++c)
        expected[3 * 4 + c] = 151;
    EXPECT_EQ(Blit(source, kTexFormatRGBA32, 8, 1, kBlitModeBilinear), expected);
}

// Scales between formats, with the working format the rules choose.
TEST(ImageScaler, ScalesBetweenFormatsMatchTheReference)
{
    std::mt19937 random(6);
    for (TextureFormat from : kScalerFormats)
        for (TextureFormat to : kScalerFormats)
            for (BlitMode mode : {kBlitModeNearest, kBlitModeBilinear})
                for (const auto& [sourceSize, size] : {std::pair{5, 3}, std::pair{3, 6}, std::pair{2, 7}})
                {
                    const Picture source = RandomPicture(from, sourceSize, sourceSize + 1, random);
                    const Picture expected = ReferenceScale(source, to, size, size, mode == kBlitModeBilinear);
                    ASSERT_EQ(Blit(source, to, size, size, mode), expected.bytes)
                        << from << " -> " << to << (mode == kBlitModeBilinear ? " bilinear " : " nearest ") << sourceSize << " to " << size;
                }
}

TEST(ImageScaler, SampledPositions)
{
    const auto row = [](std::vector<uint8_t> pixels) { return Picture{kTexFormatAlpha8, int(pixels.size()), 1, std::move(pixels)}; };
    // Nearest: the pixel under each destination pixel's centre.
    EXPECT_EQ(Blit(row({10, 20, 30, 40}), kTexFormatAlpha8, 2, 1, kBlitModeNearest), std::vector<uint8_t>({20, 40}));
    EXPECT_EQ(Blit(row({10, 20}), kTexFormatAlpha8, 4, 1, kBlitModeNearest), std::vector<uint8_t>({10, 10, 20, 20}));
    // Bilinear: ends on ends when enlarging, the middle one the truncated mean.
    EXPECT_EQ(Blit(row({10, 21}), kTexFormatAlpha8, 3, 1, kBlitModeBilinear), std::vector<uint8_t>({10, 15, 21}));
    EXPECT_EQ(Blit(row({10, 21, 100, 51}), kTexFormatAlpha8, 2, 1, kBlitModeBilinear), std::vector<uint8_t>({15, 75}));
    // One pixel from a wider row: its centre.
    EXPECT_EQ(Blit(row({10, 20, 30, 40}), kTexFormatAlpha8, 1, 1, kBlitModeBilinear), std::vector<uint8_t>({25}));
    // One pixel enlarged: copies.
    EXPECT_EQ(Blit(row({77}), kTexFormatAlpha8, 5, 1, kBlitModeBilinear), std::vector<uint8_t>(5, 77));
    const Picture column{kTexFormatAlpha8, 1, 2, {10, 21}};
    EXPECT_EQ(Blit(column, kTexFormatAlpha8, 1, 3, kBlitModeBilinear), std::vector<uint8_t>({10, 15, 21}));

    // RGB565 green has 6 bits but 5-bit weights: from green 0 to 63, a third of the way.
    const Picture greens{kTexFormatRGB565, 2, 1, {0x00, 0x00, 0xE0, 0x07}};
    const std::vector<uint8_t> scaled = Blit(greens, kTexFormatRGB565, 4, 1, kBlitModeBilinear);
    // fx = 21845 >> 11 = 10: 63 * 10 >> 5 = 19.
    EXPECT_EQ(scaled[2] | scaled[3] << 8, 19 << 5);

    // An alpha-only source scaled bilinearly into RGBA32 is black with its alpha.
    const Picture alpha{kTexFormatAlpha8, 2, 1, {0, 200}};
    EXPECT_EQ(Blit(alpha, kTexFormatRGBA32, 3, 1, kBlitModeBilinear), std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 200}));
}

TEST(ImageScaler, FloatImagesScaleBilinearlyInTheirOwnFormat)
{
    // Nearest mode scales float images bilinearly as well.
    for (BlitMode mode : {kBlitModeNearest, kBlitModeBilinear})
    {
        std::vector<float> pixels = {0.0f, 1.0f, 2.0f, 4.0f, 0.5f, 0.5f, 0.5f, 0.5f};
        ExactBuffer source(pixels.size() * 4);
        std::memcpy(source.Data(), pixels.data(), source.Size());
        ExactBuffer destination(3 * 16);
        BlitImage(View(source, 2, 1, kTexFormatRGBAFloat), View(destination, 3, 1, kTexFormatRGBAFloat), mode);
        std::vector<float> result(12);
        std::memcpy(result.data(), destination.Data(), destination.Size());
        EXPECT_EQ(result, std::vector<float>({0.0f, 1.0f, 2.0f, 4.0f, 0.25f, 0.75f, 1.25f, 2.25f, 0.5f, 0.5f, 0.5f, 0.5f})) << mode;
    }

    // Random float and half images of every format against the formula.
    std::mt19937 random(7);
    for (TextureFormat format : test::FloatTableFormats())
    {
        const PixelLayout layout = GetPixelLayout(format);
        const int components = layout.bytesPerPixel / (layout.isHalf ? 2 : 4);
        for (const auto& sizes : {std::pair{5, 3}, std::pair{3, 7}, std::pair{1, 4}, std::pair{6, 1}})
        {
            const int from = sizes.first, to = sizes.second;
            ExactBuffer source(size_t(from) * (from + 1) * layout.bytesPerPixel);
            for (size_t i = 0; i < source.Size() / (layout.isHalf ? 2 : 4); ++i)
            {
                const float value = std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
                if (layout.isHalf)
                {
                    const uint16_t half = test::ReferenceFloatToHalf(value);
                    std::memcpy(source.Data() + 2 * i, &half, 2);
                }
                else
                    std::memcpy(source.Data() + 4 * i, &value, 4);
            }
            ExactBuffer destination(size_t(to) * to * layout.bytesPerPixel);
            BlitImage(View(source, from, from + 1, format), View(destination, to, to, format), kBlitModeBilinear);
            const auto component = [&](int x, int y, int c) {
                const uint8_t* at = source.Data() + (size_t(y) * from + x) * layout.bytesPerPixel;
                if (layout.isHalf)
                {
                    uint16_t half;
                    std::memcpy(&half, at + 2 * c, 2);
                    return test::ReferenceHalfToFloat(half);
                }
                float value;
                std::memcpy(&value, at + 4 * c, 4);
                return value;
            };
            const Steps xs = ReferenceSteps(from, to, true);
            const Steps ys = ReferenceSteps(from + 1, to, true);
            std::vector<uint8_t> expected(destination.Size());
            for (int r = 0; r < to; ++r)
            {
                const uint32_t v = ys.start + uint32_t(r) * ys.step;
                const int y0 = int(v >> 16);
                const int y1 = y0 + 1 < from + 1 ? y0 + 1 : y0;
                const float fy = float(v & 0xFFFF) / 65536.0f;
                for (int i = 0; i < to; ++i)
                {
                    const uint32_t x = xs.start + uint32_t(i) * xs.step;
                    const int p = int(x >> 16);
                    const float fx = float(x & 0xFFFF) / 65536.0f;
                    for (int c = 0; c < components; ++c)
                    {
                        const float top =
                            (x & 0xFFFF) != 0 ? component(p, y0, c) * (1.0f - fx) + component(p + 1, y0, c) * fx : component(p, y0, c);
                        const float bottom =
                            (x & 0xFFFF) != 0 ? component(p, y1, c) * (1.0f - fx) + component(p + 1, y1, c) * fx : component(p, y1, c);
                        const float value = top * (1.0f - fy) + bottom * fy;
                        uint8_t* at = expected.data() + (size_t(r) * to + i) * layout.bytesPerPixel;
                        if (layout.isHalf)
                        {
                            const uint16_t half = test::ReferenceFloatToHalf(value);
                            std::memcpy(at + 2 * c, &half, 2);
                        }
                        else
                            std::memcpy(at + 4 * c, &value, 4);
                    }
                }
            }
            ASSERT_EQ(destination.Bytes(), expected) << format << " " << from << " to " << to;
        }
    }
}

TEST(ImageScaler, ScalesBetweenTheFamiliesGoThroughTheFloatFormat)
{
    // Integer to float: converted first, then scaled in the float format.
    const std::vector<uint8_t> bytes = {255, 0, 0, 0, 255, 255, 255, 255};
    ExactBuffer source(bytes.size());
    std::memcpy(source.Data(), bytes.data(), bytes.size());
    ExactBuffer floats(3 * 4);
    BlitImage(View(source, 2, 1, kTexFormatARGB32), View(floats, 3, 1, kTexFormatRFloat), kBlitModeBilinear);
    std::vector<float> result(3);
    std::memcpy(result.data(), floats.Data(), 12);
    EXPECT_EQ(result[0], 0.0f);
    EXPECT_EQ(result[1], 0.5f);
    EXPECT_EQ(result[2], 1.0f);

    // Float to integer: scaled in the float format (bilinearly, whatever the mode), then
    // converted: 0.125 and 0.875 of red.
    ExactBuffer back(2 * 4);
    BlitImage(View(floats, 3, 1, kTexFormatRFloat), View(back, 2, 1, kTexFormatRGBA32), kBlitModeNearest);
    EXPECT_EQ(back.Bytes(), std::vector<uint8_t>({32, 255, 255, 255, 223, 255, 255, 255}));
}

TEST(ImageScaler, RefusedScalesLeaveTheDestination)
{
    // Different float formats cannot be scaled into each other.
    {
        ExactBuffer source(2 * 2 * 16);
        std::memset(source.Data(), 0, source.Size());
        ExactBuffer destination(3 * 3 * 8);
        std::memset(destination.Data(), 0xCD, destination.Size());
        test::LogCapture log;
        BlitImage(View(source, 2, 2, kTexFormatRGBAFloat), View(destination, 3, 3, kTexFormatRGBAHalf), kBlitModeBilinear);
        EXPECT_EQ(Errors(log), std::vector<std::string>{"Bilinear floating-point blitter is not supported for different pixel formats"});
        EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>(destination.Size(), 0xCD));
    }
    // Formats outside the integer table.
    {
        ExactBuffer source(4);
        ExactBuffer destination(3 * 3 * 4);
        std::memset(destination.Data(), 0xCD, destination.Size());
        test::LogCapture log;
        BlitImage(View(source, 2, 2, kTexFormatR8), View(destination, 3, 3, kTexFormatRGBA32), kBlitModeBilinear);
        EXPECT_EQ(Errors(log), std::vector<std::string>{"Remapping between formats 63 -> 4 is not supported"});
        EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>(destination.Size(), 0xCD));
    }
    // Beyond 16.16 positions, in either image and either axis.
    struct Case
    {
        int sourceWidth;
        int sourceHeight;
        int width;
        int height;
    };
    for (const Case& c : {Case{32768, 1, 4, 1}, Case{4, 1, 32768, 1}, Case{1, 40000, 1, 3}, Case{2, 2, 3, 32768}})
        for (TextureFormat format : {kTexFormatAlpha8, kTexFormatRGB565, kTexFormatRHalf})
        {
            const int bytes = GetPixelLayout(format).bytesPerPixel;
            ExactBuffer source(size_t(c.sourceWidth) * c.sourceHeight * bytes);
            ExactBuffer destination(size_t(c.width) * c.height * bytes);
            std::memset(source.Data(), 1, source.Size());
            std::memset(destination.Data(), 0xCD, destination.Size());
            test::LogCapture log;
            BlitImage(View(source, c.sourceWidth, c.sourceHeight, format), View(destination, c.width, c.height, format), kBlitModeBilinear);
            EXPECT_EQ(destination.Bytes(), std::vector<uint8_t>(destination.Size(), 0xCD));
            const std::string expected = "Cannot scale an image of " + std::to_string(c.sourceWidth) + " x " +
                                         std::to_string(c.sourceHeight) + " to " + std::to_string(c.width) + " x " +
                                         std::to_string(c.height) + ": the scaler takes at most 32767 pixels per side";
            EXPECT_EQ(Errors(log), std::vector<std::string>{expected}) << format;
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
