#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/ImageCopies.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The three kernels, written from their definitions.
double Mitchell(double x)
{
    x = std::fabs(x);
    if (x < 1)
        return (21 * x * x * x - 36 * x * x + 16) / 18;
    if (x < 2)
        return (-7 * x * x * x + 36 * x * x - 60 * x + 32) / 18;
    return 0;
}
double ExtendedMitchell(double x) { return std::fabs(x) < 2 ? (Mitchell(x) + 2.0 / 27.0) * 27.0 / 35.0 : 0; }
double BSpline(double x)
{
    x = std::fabs(x);
    if (x < 1)
        return (3 * x * x * x - 6 * x * x + 4) / 6;
    if (x < 2)
        return (2 - x) * (2 - x) * (2 - x) / 6;
    return 0;
}
using Kernel = double (*)(double);

// One axis resized by convolution with clamped edges and normalised weights: output pixel i is
// centred at (i + 0.5) / s in the input, and the kernel is stretched by 1 / s when shrinking.
std::vector<double> Resize1D(const std::vector<double>& in, int outCount, Kernel kernel)
{
    const double s = static_cast<double>(outCount) / in.size();
    const double stretch = s < 1 ? s : 1;
    std::vector<double> out(outCount);
    const int n = static_cast<int>(in.size());
    for (int i = 0; i < outCount; ++i)
    {
        const double center = (i + 0.5) / s;
        double sum = 0, weights = 0;
        for (int j = static_cast<int>(center - 2 / stretch) - 2; j <= static_cast<int>(center + 2 / stretch) + 2; ++j)
        {
            const double w = kernel(stretch * (center - (j + 0.5)));
            sum += w * in[j < 0 ? 0 : (j >= n ? n - 1 : j)];
            weights += w;
        }
        out[i] = sum / weights;
    }
    return out;
}

// A channel of a w x h image resized separably, rows first.
std::vector<double> Resize2D(const std::vector<double>& in, int w, int h, int ow, int oh, Kernel horizontal, Kernel vertical)
{
    std::vector<double> rows(static_cast<size_t>(ow) * h);
    for (int y = 0; y < h; ++y)
    {
        const std::vector<double> row(in.begin() + y * w, in.begin() + (y + 1) * w);
        const std::vector<double> resized = Resize1D(row, ow, horizontal);
        std::copy(resized.begin(), resized.end(), rows.begin() + y * ow);
    }
    std::vector<double> out(static_cast<size_t>(ow) * oh);
    for (int x = 0; x < ow; ++x)
    {
        std::vector<double> column(h);
        for (int y = 0; y < h; ++y)
            column[y] = rows[y * ow + x];
        const std::vector<double> resized = Resize1D(column, oh, vertical);
        for (int y = 0; y < oh; ++y)
            out[y * ow + x] = resized[y];
    }
    return out;
}

Kernel ExpectedKernel(int from, int to, bool hdr)
{
    if (to < from)
        return hdr ? &ExtendedMitchell : &Mitchell;
    return &BSpline;
}

TEST(ImageResample, MatchesSeparableConvolutionForEveryFilterChoice)
{
    struct Size
    {
        int w, h, ow, oh;
    };
    // Shrink both, enlarge both, shrink one axis and enlarge the other.
    const Size sizes[] = {{17, 11, 6, 4}, {5, 4, 13, 9}, {16, 6, 5, 15}};
    std::mt19937 random(105);
    for (const Size& size : sizes)
        for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRGBAFloat})
        {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " -> " << size.ow << "x" << size.oh << " format " << format);
            const bool isFloat = format == kTexFormatRGBAFloat;
            ImageBuffer source, destination;
            source.Allocate(size.w, size.h, format);
            destination.Allocate(size.ow, size.oh, format);
            std::vector<std::vector<double>> channels(4, std::vector<double>(static_cast<size_t>(size.w) * size.h));
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        const int value = static_cast<int>(random() % 256);
                        channels[c][y * size.w + x] = isFloat ? value / 64.0 : value;
                        if (isFloat)
                            reinterpret_cast<float*>(source.GetRow(y))[x * 4 + c] = static_cast<float>(value / 64.0);
                        else
                            source.GetRow(y)[x * 4 + c] = static_cast<uint8_t>(value);
                    }
            ImageBuffer::Resample(source, destination, false);
            for (int c = 0; c < 4; ++c)
            {
                const std::vector<double> expected =
                    Resize2D(channels[c], size.w, size.h, size.ow, size.oh, ExpectedKernel(size.w, size.ow, isFloat),
                             ExpectedKernel(size.h, size.oh, isFloat));
                for (int y = 0; y < size.oh; ++y)
                    for (int x = 0; x < size.ow; ++x)
                    {
                        const double e = expected[y * size.ow + x];
                        if (isFloat)
                            ASSERT_NEAR(reinterpret_cast<const float*>(destination.GetRow(y))[x * 4 + c], e, 1e-3)
                                << x << ", " << y << " channel " << c;
                        else
                        {
                            const double clamped = e < 0 ? 0 : (e > 255 ? 255 : e);
                            ASSERT_NEAR(destination.GetRow(y)[x * 4 + c], clamped, 1.0) << x << ", " << y << " channel " << c;
                        }
                    }
            }
            source.Free();
            destination.Free();
        }
}

TEST(ImageResample, ConstantImagesStayConstant)
{
    for (TextureFormat format : {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGBFloat})
        for (const auto& size : {std::pair<int, int>{9, 3}, std::pair<int, int>{40, 70}})
        {
            SCOPED_TRACE(format);
            ImageBuffer source, destination;
            source.Allocate(23, 17, format);
            destination.Allocate(size.first, size.second, format);
            const int bytes = GetBytesPerPixel(format);
            const bool isFloat = IsFloatTextureFormat(format);
            for (int y = 0; y < 17; ++y)
                for (int i = 0; i < 23 * bytes; i += isFloat ? 4 : 1)
                {
                    if (isFloat)
                    {
                        const float value = 3.25f;
                        std::memcpy(source.GetRow(y) + i, &value, 4);
                    }
                    else
                        source.GetRow(y)[i] = 77;
                }
            ImageBuffer::Resample(source, destination, format == kTexFormatRGB24);
            for (int y = 0; y < size.second; ++y)
                for (int i = 0; i < size.first * bytes; i += isFloat ? 4 : 1)
                {
                    if (isFloat)
                    {
                        float value;
                        std::memcpy(&value, destination.GetRow(y) + i, 4);
                        ASSERT_NEAR(value, 3.25f, 1e-5f);
                    }
                    else
                        ASSERT_EQ(destination.GetRow(y)[i], 77);
                }
            source.Free();
            destination.Free();
        }
}

TEST(ImageResample, IntermediateFormatChoice)
{
    struct Case
    {
        TextureFormat source, destination, expected;
    };
    const Case cases[] = {
        {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGB24},           {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGBA32},
        {kTexFormatARGB4444, kTexFormatARGB4444, kTexFormatARGB32},     {kTexFormatRGBA4444, kTexFormatRGB565, kTexFormatRGBA32},
        {kTexFormatRGB565, kTexFormatRGB565, kTexFormatRGB24},          {kTexFormatRHalf, kTexFormatRHalf, kTexFormatNone},
        {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatAlpha8},          {kTexFormatRGBAHalf, kTexFormatRGB24, kTexFormatNone},
        {kTexFormatARGBFloat, kTexFormatRGBFloat, kTexFormatARGBFloat}, {kTexFormatRGBAHalf, kTexFormatRGBFloat, kTexFormatNone},
        {kTexFormatRGBAFloat, kTexFormatBGRA32, kTexFormatBGRA32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseResampleIntermediateFormat(c.source, c.destination), c.expected) << c.source << " -> " << c.destination;
}

TEST(ImageResample, ModeThreeBlitsThroughTheIntermediate)
{
    // RGB24 256 x 256 into RGBA32 100 x 100: resampled in RGB24, then converted (opaque alpha).
    ImageBuffer source, destination, direct;
    source.Allocate(256, 256, kTexFormatRGB24);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            uint8_t* p = source.GetRow(y) + x * 3;
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x ^ y);
        }
    destination.Allocate(100, 100, kTexFormatRGBA32);
    direct.Allocate(100, 100, kTexFormatRGB24);
    ImageBuffer::Blit(source, destination, kBlitModeResample);
    ImageBuffer::Resample(source, direct, false);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(destination.GetRow(y)[x * 4 + c], direct.GetRow(y)[x * 3 + c]);
            ASSERT_EQ(destination.GetRow(y)[x * 4 + 3], 255);
        }
    // Flipped: the same rows in reverse order.
    ImageBuffer flipped;
    flipped.Allocate(100, 100, kTexFormatRGBA32);
    ImageBuffer::BlitFlipped(source, flipped, kBlitModeResample);
    EXPECT_EQ(std::memcmp(flipped.GetRow(0), destination.GetRow(99), 400), 0);

    // Two RHalf images of different sizes offer no intermediate: the destination stays.
    ImageBuffer halfSource, halfDestination;
    halfSource.Allocate(8, 8, kTexFormatRHalf);
    halfDestination.Allocate(4, 4, kTexFormatRHalf);
    std::memset(halfDestination.GetData(), 0x5A, 32);
    ImageBuffer::Blit(halfSource, halfDestination, kBlitModeResample);
    EXPECT_EQ(halfDestination.GetData()[31], 0x5A);
    // Modes outside 0-3 do nothing.
    ImageBuffer::Blit(source, destination, static_cast<BlitMode>(4));
    EXPECT_EQ(destination.GetRow(0)[3], 255);
    for (ImageBuffer* buffer : {&source, &destination, &direct, &flipped, &halfSource, &halfDestination})
        buffer->Free();
}

TEST(ImageCopies, ConvertFromMayTakeTheBufferItself)
{
    ImageBuffer buffer;
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    buffer.AllocateAndCopy(2, 1, 8, kTexFormatRGBA32, pixels);
    ASSERT_TRUE(buffer.IsValid());
    buffer.ConvertInPlace(2, 1, kTexFormatARGB32, kBlitModeCopy);
    EXPECT_EQ(buffer.GetFormat(), kTexFormatARGB32);
    EXPECT_EQ((std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + 8)), (std::vector<uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}));
    ImageBuffer copy;
    copy.CopyFrom(buffer, true);
    EXPECT_TRUE(copy.Equals(buffer));
    copy.CopyFrom(copy, true);
    EXPECT_TRUE(copy.Equals(buffer));

    uint8_t bgr[6] = {};
    ConvertPixels(pixels, kTexFormatRGBA32, bgr, kTexFormatBGR24, 2);
    EXPECT_EQ((std::vector<uint8_t>(bgr, bgr + 6)), (std::vector<uint8_t>{3, 2, 1, 7, 6, 5}));
    buffer.Free();
    copy.Free();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
