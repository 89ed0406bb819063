// The CPU conversion against a NumPy model of its three formulas (Fixtures/ycbcr_model.py) over
// random planes of widths 1 to 40 and odd and even heights, all three alpha layouts, the vector
// and the pixel paths separately; and the rows worked out by hand.
#include "Modules/Video/Conversion/VideoYCbCrConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Platform/CpuFeatures.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Planes
{
    int32_t width = 0, height = 0, layout = 0;
    int32_t yStride = 0, chromaStride = 0, alphaStride = 0;
    std::vector<uint8_t> y, cb, cr, alpha;

    Planes(int32_t w, int32_t h, int32_t alphaLayout, std::mt19937& random) : width(w), height(h), layout(alphaLayout)
    {
        // Strides with slack past the samples, as decoders give them.
        yStride = (alphaLayout == VideoYCbCrConverter::kAlphaPacked ? 2 * w : w) + static_cast<int32_t>(random() % 5);
        chromaStride = (w + 1) / 2 + static_cast<int32_t>(random() % 3);
        alphaStride = w + static_cast<int32_t>(random() % 4);
        const int32_t chromaRows = (h + 1) / 2;
        y.resize(static_cast<size_t>(yStride * h));
        cb.resize(static_cast<size_t>(chromaStride * chromaRows));
        cr.resize(cb.size());
        alpha.resize(static_cast<size_t>(alphaStride * h));
        for (auto* bytes : {&y, &cb, &cr, &alpha})
            for (uint8_t& b : *bytes)
                b = static_cast<uint8_t>(random());
    }

    std::vector<uint8_t> Convert(bool allowVector) const
    {
        VideoYCbCrConverter converter;
        converter.SetPlanes(y.data(), yStride, cb.data(), chromaStride, cr.data(), chromaStride);
        converter.SetAlpha(static_cast<VideoYCbCrConverter::AlphaLayout>(layout), alpha.data(), alphaStride);
        // Rows of the destination wider than the picture: the slack must stay untouched.
        const int32_t rowStride = 4 * width + 4;
        std::vector<uint8_t> out(static_cast<size_t>(rowStride * height), 0xEE);
        converter.Convert(out.data(), rowStride, width, height, allowVector);
        std::vector<uint8_t> packed;
        for (int32_t row = 0; row < height; ++row)
        {
            packed.insert(packed.end(), out.begin() + row * rowStride, out.begin() + row * rowStride + 4 * width);
            EXPECT_EQ(out[static_cast<size_t>(row * rowStride + 4 * width)], 0xEE) << "the row's slack was written";
        }
        return packed;
    }
};

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST(VideoYCbCrConverter, BothPathsMatchTheModelOverRandomPlanes)
{
    std::mt19937 random(20270103u);
    std::vector<Planes> cases;
    for (int32_t width = 1; width <= 40; ++width)
        for (int32_t layout = 0; layout < 3; ++layout)
            cases.emplace_back(width, 1 + static_cast<int32_t>(random() % 7), layout, random);
    // Planes holding the extremes, where a 16-bit intermediate can saturate.
    for (int32_t layout = 0; layout < 3; ++layout)
    {
        Planes& extreme = cases.emplace_back(24, 5, layout, random);
        for (size_t i = 0; i < extreme.y.size(); ++i)
            extreme.y[i] = (i & 1) ? 255 : 0;
        for (size_t i = 0; i < extreme.cb.size(); ++i)
            extreme.cb[i] = extreme.cr[i] = (i & 2) ? 255 : 0;
    }
    std::ostringstream input;
    for (const Planes& p : cases)
        input << p.width << " " << p.height << " " << p.layout << " " << Hex(p.y) << " " << p.yStride << " " << Hex(p.cb) << " "
              << Hex(p.cr) << " " << p.chromaStride << " " << Hex(p.alpha) << " " << p.alphaStride << "\n";
    const std::string output = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/ycbcr_model.py", {}, input.str());
    std::istringstream lines(output);
    ASSERT_TRUE(GetCpuFeatures().ssse3) << "the vector path is not taken on this processor";
    for (const Planes& p : cases)
    {
        std::string expected;
        int saturating = 0;
        ASSERT_TRUE(static_cast<bool>(lines >> expected >> saturating));
        SCOPED_TRACE(testing::Message() << p.width << " x " << p.height << ", alpha layout " << p.layout);
        EXPECT_EQ(Hex(p.Convert(false)), expected) << "pixel path";
        if (saturating == 0)
        {
            EXPECT_EQ(Hex(p.Convert(true)), expected) << "vector path";
        }
        else
            // A saturated sum clamps alike in both forms here: still equal.
            EXPECT_EQ(Hex(p.Convert(true)), expected) << "vector path (saturating)";
    }
}

// Every code of the studio range (Y 16 to 235, Cb and Cr 16 to 240, in steps that reach both
// ends), through both paths, within 1 of BT.601's matrix in double precision rounded: R = L +
// 1.402 R', G = L - 0.344 B' - 0.714 R', B = L + 1.772 B', with L = 255/219 (Y - 16) and B', R' =
// 255/224 (C - 128).
TEST(VideoYCbCrConverter, BothPathsStayWithinOneOfTheExactMatrix)
{
    const auto exact = [](int y, int cb, int cr, int channel) {
        const double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
        const double l = 255.0 / 219.0 * (y - 16), b = 255.0 / 224.0 * (cb - 128), r = 255.0 / 224.0 * (cr - 128);
        const double value = channel == 0   ? l + 2.0 * (1.0 - kr) * r
                             : channel == 1 ? l - 2.0 * kb * (1.0 - kb) / kg * b - 2.0 * kr * (1.0 - kr) / kg * r
                                            : l + 2.0 * (1.0 - kb) * b;
        return std::clamp(std::floor(value + 0.5), 0.0, 255.0);
    };
    for (int cb = 16; cb <= 240; cb += 7)
        for (int cr = 16; cr <= 240; cr += 7)
        {
            // Sixteen pixels, two chroma samples per pair: Y 16 to 235 in 14.6 steps, both ends.
            std::vector<uint8_t> y(16), cbRow(8, uint8_t(cb)), crRow(8, uint8_t(cr));
            for (int x = 0; x < 16; ++x)
                y[size_t(x)] = uint8_t(16 + (219 * x + 7) / 15);
            for (bool vector : {false, true})
            {
                VideoYCbCrConverter converter;
                converter.SetPlanes(y.data(), 16, cbRow.data(), 8, crRow.data(), 8);
                std::vector<uint8_t> out(16 * 4);
                converter.Convert(out.data(), 16 * 4, 16, 1, vector);
                for (int x = 0; x < 16; ++x)
                    for (int channel = 0; channel < 3; ++channel)
                    {
                        const int off = std::abs(int(out[size_t(4 * x + channel)]) - int(exact(y[size_t(x)], cb, cr, channel)));
                        ASSERT_LE(off, 1) << "Y " << int(y[size_t(x)]) << " Cb " << cb << " Cr " << cr << " channel " << channel
                                          << (vector ? " (vector)" : " (pixel)");
                    }
            }
        }
}

TEST(VideoYCbCrConverter, RowsWorkedOutByHand)
{
    struct Row
    {
        uint8_t y, cb, cr;
        uint8_t r, g, b;
    };
    // Worked with the exact matrix: Y 235 is white; Y 0 clamps every channel to 0; the chroma
    // extremes clamp their channels (255/219 x 239 - 0.344 x 144.6 - 0.714 x 144.6 = 125.3 for
    // the green of 255, 255, 255; 130.4 + 50.1 - 103.3 = 77.3 for 128, 0, 255).
    const Row rows[] = {{16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0},
                        {0, 0, 0, 0, 135, 0},    {255, 255, 255, 255, 125, 255}, {128, 0, 255, 255, 77, 0}};
    for (const Row& row : rows)
        for (bool vector : {false, true})
        {
            // Thirteen pixels: eight through the vector path, five pixel by pixel.
            std::vector<uint8_t> y(13, row.y), cb(7, row.cb), cr(7, row.cr);
            VideoYCbCrConverter converter;
            converter.SetPlanes(y.data(), 13, cb.data(), 7, cr.data(), 7);
            std::vector<uint8_t> out(13 * 4);
            converter.Convert(out.data(), 13 * 4, 13, 1, vector);
            for (int x = 0; x < 13; ++x)
            {
                EXPECT_EQ(out[4 * x + 0], row.r) << int(row.y) << " " << int(row.cb) << " " << int(row.cr) << " pixel " << x;
                EXPECT_EQ(out[4 * x + 1], row.g) << int(row.y) << " " << int(row.cb) << " " << int(row.cr) << " pixel " << x;
                EXPECT_EQ(out[4 * x + 2], row.b) << int(row.y) << " " << int(row.cb) << " " << int(row.cr) << " pixel " << x;
                EXPECT_EQ(out[4 * x + 3], 255);
            }
        }
}

TEST(VideoYCbCrConverter, AnOddHeightsLastRowTakesTheLastChromaRow)
{
    // Three rows, two chroma rows: rows 0 and 1 share chroma row 0, the last row takes row 1.
    const uint8_t y[3 * 2] = {100, 100, 100, 100, 100, 100};
    const uint8_t cb[2] = {128, 200};
    const uint8_t cr[2] = {128, 60};
    VideoYCbCrConverter converter;
    converter.SetPlanes(y, 2, cb, 1, cr, 1);
    uint8_t out[3 * 8] = {};
    converter.Convert(out, 8, 2, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(out + 8, out + 16));
    // Y 100, Cb 200, Cr 60 by the exact matrix: (97.8 - 108.5, 97.8 - 28.2 + 55.3, 97.8 + 145.2),
    // that is (0, 125, 243).
    EXPECT_EQ(std::vector<uint8_t>(out + 16, out + 24), (std::vector<uint8_t>{0, 125, 243, 255, 0, 125, 243, 255}));
}

TEST(VideoYCbCrConverter, TheImageBufferFormWritesTheView)
{
    std::vector<uint8_t> y(16 * 2, 235), cb(8, 128), cr(8, 128), pixels(16 * 2 * 4);
    ImageBuffer view;
    view.InitView(16, 2, 16 * 4, kTexFormatRGBA32, pixels.data());
    VideoYCbCrConverter converter;
    converter.SetPlanes(y.data(), 16, cb.data(), 8, cr.data(), 8);
    converter.Convert(view);
    EXPECT_EQ(pixels[0], 255) << "Y 235 is white";
    EXPECT_EQ(pixels[pixels.size() - 1], 255);
    // Without planes nothing is written.
    VideoYCbCrConverter empty;
    std::fill(pixels.begin(), pixels.end(), 7);
    empty.Convert(view);
    EXPECT_EQ(pixels[0], 7);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
