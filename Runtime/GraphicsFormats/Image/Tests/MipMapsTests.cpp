/*
 * Checks how mip chains are built and how whole-image operations change pixels, against
 * hand-worked numbers or a second computation. The mip tests fill the top level of one packed
 * buffer, call CreateMipMaps on it and read the smaller levels at the offsets where they must
 * follow. The image operations work in place, and the tests look at the same memory afterwards.
 * Call order matters inside a test, since a step may take the previous step's output as its input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/ImageOperations.h"
#include "Runtime/GraphicsFormats/Image/MipMaps.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"

namespace morix
{
TEST(MipMaps, TwoDimensionalLevelsAreMeansOfTheirSquares)
{
    // 16 x 8 RGBA32, random: every level pixel is the mean of its 2 x 2 source, within the
    // truncation of two bilinear steps.
    const int32_t width = 16, height = 8;
    // Levels are packed without gaps: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1 take 512 + 128 + 32 +
    // 8 + 4 = 684 bytes. Only the first 512 are filled below; the rest is output.
    std::vector<uint8_t> chain(CalculateFullMipChainSize(width, height, kTexFormatRGBA32));
    std::mt19937 random(104);
    for (size_t i = 0; i < static_cast<size_t>(width) * height * 4; ++i)
        chain[i] = static_cast<uint8_t>(random());
    CreateMipMaps(chain.data(), width, height, 1, kTexFormatRGBA32);
    int32_t w = width, h = height;
    uint64_t offset = 0;
    for (int level = 1; level < CalculateMipCount(width, height, 1); ++level)
    {
        // A level is checked against the one stored just before it, not against the top image, so
        // rounding does not add up from level to level and a tolerance of 1 holds at every depth.
        const uint8_t* source = chain.data() + offset;
        offset += static_cast<uint64_t>(w) * h * 4;
        const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        const uint8_t* destination = chain.data() + offset;
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    // An extent of 1 has no second row or column, so the second sample is pinned
                    // to the last one. From 2 x 1 to 1 x 1, h is 1 and y1 becomes 0: the single
                    // row counts twice, and sum / 4 is still the mean of its two pixels.
                    const int x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
                    const int sum = source[(2 * y * w + 2 * x) * 4 + c] + source[(2 * y * w + x1) * 4 + c] +
                                    source[(y1 * w + 2 * x) * 4 + c] + source[(y1 * w + x1) * 4 + c];
                    EXPECT_NEAR(destination[(y * nw + x) * 4 + c], sum / 4, 1) << "level " << level << " at " << x << ", " << y;
                }
        w = nw, h = nh;
    }
}

TEST(MipMaps, OddSizesHalveDownToOnePixel)
{
    // 5 x 3 RGB24: levels 2 x 1 and 1 x 1 follow at 45 and 51 bytes, each the bilinear halving
    // of the level before.
    std::vector<uint8_t> chain(45 + 6 + 3 + 8, 0xCC);
    // The largest value is 44 * 5 = 220, so nothing wraps and all 45 source bytes differ.
    for (int i = 0; i < 45; ++i)
        chain[i] = static_cast<uint8_t>(i * 5);
    CreateMipMaps(chain.data(), 5, 3, 1, kTexFormatRGB24);
    ImageBuffer top, expectedLevel1, expectedLevel2;
    // The view lies over the vector's first 45 bytes at 15 bytes per row. The vector owns that
    // memory, so top is not freed below, unlike the two allocated images.
    top.InitView(5, 3, 15, kTexFormatRGB24, chain.data());
    expectedLevel1.Allocate(2, 1, kTexFormatRGB24);
    expectedLevel2.Allocate(1, 1, kTexFormatRGB24);
    BlitImage(top, expectedLevel1, kBlitModeBilinear);
    BlitImage(expectedLevel1, expectedLevel2, kBlitModeBilinear);
    // Both expected levels are a single row high, so one memcmp over 6 or 3 bytes never meets row
    // padding.
    EXPECT_EQ(std::memcmp(chain.data() + 45, expectedLevel1.GetData(), 6), 0);
    EXPECT_EQ(std::memcmp(chain.data() + 51, expectedLevel2.GetData(), 3), 0);
    EXPECT_EQ(chain[54], 0xCC) << "written past the chain";
    expectedLevel1.Free();
    expectedLevel2.Free();

    // One level: nothing to do.
    uint8_t single[4] = {1, 2, 3, 4};
    CreateMipMaps(single, 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(single[3], 4);
}

// Each slice is filled with one value, so averaging inside a slice changes nothing and the result
// shows only how slices are combined. Depth 3 halves to 1, which pairs slices 0 and 1: for bytes,
// (100 + 51) / 2 = 75.5 is stored as 75.
TEST(MipMaps, VolumeLevelsAveragePairsOfSlices)
{
    struct Case
    {
        TextureFormat format;
        float slices[3];
        // Not read for kTexFormatRHalf, whose expected value is computed in the checking loop
        // because 1/3 has no exact half.
        float expected;
    };
    // Slice 2 of three takes no part.
    const Case cases[] = {{kTexFormatRGBA32, {100, 51, 255}, 75},
                          {kTexFormatRGBAHalf, {1.0f, 0.25f, 9.0f}, 0.625f},
                          {kTexFormatRFloat, {3.0f, 1.0f, -7.0f}, 2.0f},
                          {kTexFormatRHalf, {1.0f, 1.0f / 3.0f, 5.0f}, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const int32_t pixelBytes = GetBytesPerPixel(c.format);
        const int32_t sliceBytes = 4 * 4 * pixelBytes;
        // Three 4 x 4 slices, then the 2 x 2 x 1 level, then one last pixel.
        std::vector<uint8_t> chain(sliceBytes * 3 + 2 * 2 * pixelBytes + pixelBytes, 0);
        for (int s = 0; s < 3; ++s)
            for (int p = 0; p < 16; ++p)
                for (int e = 0; e < pixelBytes / (c.format == kTexFormatRGBA32 ? 1 : IsHalfTextureFormat(c.format) ? 2 : 4); ++e)
                {
                    uint8_t* at = chain.data() + s * sliceBytes + p * pixelBytes;
                    if (c.format == kTexFormatRGBA32)
                        at[e] = static_cast<uint8_t>(c.slices[s]);
                    else if (IsHalfTextureFormat(c.format))
                    {
                        // Halves and floats are copied in with memcpy because a byte pointer
                        // promises no alignment for wider stores.
                        const uint16_t half = FloatToHalf(c.slices[s]);
                        std::memcpy(at + 2 * e, &half, 2);
                    }
                    else
                        std::memcpy(at + 4 * e, &c.slices[s], 4);
                }
        CreateMipMaps(chain.data(), 4, 4, 3, c.format);
        // Level 1: 2 x 2 x 1; level 2: 1 x 1 x 1 from it.
        for (int p = 0; p < 5; ++p)
        {
            // The last two levels are adjacent, so p = 0 to 3 walks the 2 x 2 level and p = 4
            // lands on the 1 x 1 level. Both must hold the same value.
            const uint8_t* at = chain.data() + 3 * sliceBytes + p * pixelBytes;
            if (c.format == kTexFormatRGBA32)
                EXPECT_EQ(at[1], c.expected) << p;
            else if (IsHalfTextureFormat(c.format))
            {
                uint16_t half;
                std::memcpy(&half, at, 2);
                // The expectation rounds where the stored data rounds: 1/3 becomes 1365/4096 as a
                // half, its mean with 1 is 5461/8192, and that is stored as 1365/2048. Averaging
                // the unrounded 1/3 would not follow the same path.
                const float expected = c.format == kTexFormatRHalf
                                           ? HalfToFloat(FloatToHalf((1.0f + HalfToFloat(FloatToHalf(1.0f / 3.0f))) * 0.5f))
                                           : c.expected;
                EXPECT_EQ(HalfToFloat(half), expected) << p;
            }
            else
            {
                float value;
                std::memcpy(&value, at, 4);
                EXPECT_EQ(value, c.expected) << p;
            }
        }
    }
}

TEST(MipMaps, ZeroExtentsWarnAndChangeNothing)
{
    uint8_t pixels[4] = {9, 9, 9, 9};
    test::LogCapture log;
    CreateMipMaps(pixels, 0, 8, 1, kTexFormatRGBA32);
    // An assertion that ends the test, because the next line reads the first record and needs one
    // to exist.
    ASSERT_EQ(log.Messages(), std::vector<std::string>{"Invalid width (0) or height (8) used for creating mipmaps."});
    EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    EXPECT_EQ(pixels[0], 9);
}

TEST(ImageOperations, RowJobsSplitAndCoverEveryRowOnce)
{
    // The first job takes the rows left over by the others: 100 / 64 gives 1 row per job, and 100
    // - 63 * 1 = 37 go to the first. Below 64 rows there is one job per row.
    const ImageRowJobSplit hundred = GetImageRowJobSplit(100);
    EXPECT_EQ(hundred.jobCount, 64);
    EXPECT_EQ(hundred.firstJobRows, 37);
    EXPECT_EQ(hundred.rowsPerJob, 1);
    const ImageRowJobSplit small = GetImageRowJobSplit(63);
    EXPECT_EQ(small.jobCount, 63);
    EXPECT_EQ(small.firstJobRows, 1);
    EXPECT_EQ(GetImageRowJobSplit(0).jobCount, 0);
    EXPECT_EQ(GetImageRowJobSplit(-4).jobCount, 0);
    // 1000 / 64 = 15 rows per job, so the first job gets 1000 - 945 = 55.
    const ImageRowJobSplit large = GetImageRowJobSplit(1000);
    EXPECT_EQ(large.rowsPerJob, 15);
    EXPECT_EQ(large.firstJobRows, 1000 - 63 * 15);

    // On workers, without a job system, and on a queue that has stopped (quitting), where the
    // rows run on the calling thread.
    static std::atomic<int> visits[300];
    ImageBuffer image;
    image.Allocate(2, 300, kTexFormatARGBFloat);
    for (test::JobQueueState state : {test::JobQueueState::kRunning, test::JobQueueState::kNone, test::JobQueueState::kStopped})
    {
        test::ScopedJobQueueState queue(state, 3);
        // The counters are static and outlive an iteration, so they are cleared before each queue
        // state.
        for (std::atomic<int>& v : visits)
            v = 0;
        test::LogCapture log;
        // The lambda captures nothing and can still name visits because the array is static. The
        // counters are atomic since jobs may run on several threads at once.
        RunImageRowJobs(image, [](const ImageBuffer&, int32_t first, int32_t count) {
            for (int32_t row = first; row < first + count; ++row)
                visits[row]++;
        });
        // A count of 0 would mean a skipped row and 2 an overlap between jobs. Reading right after
        // the call relies on RunImageRowJobs returning only when all rows are done.
        for (int row = 0; row < 300; ++row)
            EXPECT_EQ(visits[row].load(), 1) << test::JobQueueStateName(state) << ", row " << row;
    }
    image.Free();
}

TEST(ImageOperations, FloatColorOperations)
{
    ImageBuffer image;
    image.Allocate(3, 1, kTexFormatARGBFloat);
    // Pixels are alpha, red, green, blue, so indices 0, 4 and 8 are alphas. The pointer stays on
    // the image's memory and shows the result of each in-place step.
    float* pixels = reinterpret_cast<float*>(image.GetData());
    const float values[12] = {0.7f, 4.0f, 0.5f, 0.001f, 0.3f, 1.0f, 1.0f, 1.0f, 0.9f, 0.0f, 0.0f, 0.0f};
    std::memcpy(pixels, values, sizeof(values));
    image.ConvertLinearToGamma();
    // Alpha is left alone, and the first pixel's three colours each take another branch: 4.0 is
    // above 1 and uses a plain 1/2.2 power, 0.5 the sRGB curve, 0.001 its linear part.
    EXPECT_EQ(pixels[0], 0.7f);
    EXPECT_FLOAT_EQ(pixels[1], std::pow(4.0f, 1.0f / 2.2f));
    EXPECT_NEAR(pixels[2], 1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-6);
    EXPECT_FLOAT_EQ(pixels[3], 0.001f * 12.92f);
    image.ConvertGammaToLinear();
    EXPECT_NEAR(pixels[2], 0.5f, 1e-5f);

    // RGBM by hand: white gives M = ceil(0.2 x 255) / 255 = 0.2 and scale 1; black takes the floor
    // m = 0.010022826, m^(1/2.2) = 0.12334, so M = ceil(6.29) / 255 = 7 / 255.
    std::memcpy(pixels, values, sizeof(values));
    image.EncodeRGBM();
    EXPECT_NEAR(pixels[4], 51.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(pixels[5], 1.0f);
    EXPECT_NEAR(pixels[8], 7.0f / 255.0f, 1e-6f);
    EXPECT_EQ(pixels[9], 0.0f);

    // This runs on the RGBM result, not on the original values: the white pixel is now {0.2, 1, 1,
    // 1}, its red halves to 0.5, and its alpha drops to 0 instead of 0.1.
    image.HalveColorsClamped();
    EXPECT_EQ(pixels[4], 0.0f);
    EXPECT_EQ(pixels[5], 0.5f);
    image.Free();
}

TEST(ImageOperations, PremultiplyPadAndThirtyTwoBitRows)
{
    ImageBuffer argb;
    argb.Allocate(1, 1, kTexFormatARGB32);
    // Alpha comes first: 255 * 128 / 255 = 128 and 100 * 128 / 255 = 50.2, stored as 50. Alpha
    // itself stays 128.
    const uint8_t pixel[4] = {128, 255, 100, 0};
    std::memcpy(argb.GetData(), pixel, 4);
    argb.PremultiplyAlpha();
    EXPECT_EQ((std::vector<uint8_t>(argb.GetData(), argb.GetData() + 4)), (std::vector<uint8_t>{128, 128, 50, 0}));
    argb.Free();
    ImageBuffer rgb;
    rgb.Allocate(1, 1, kTexFormatRGB24);
    {
        test::LogCapture log;
        rgb.PremultiplyAlpha();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unsupported"});
    }
    rgb.Free();

    // 16-byte pixels are replicated whole.
    ImageBuffer floats;
    floats.Allocate(3, 3, kTexFormatRGBAFloat);
    std::memset(floats.GetData(), 0, 3 * 3 * 16);
    const float used[4] = {1, 2, 3, 4};
    std::memcpy(floats.GetRow(0), used, 16);
    // Only pixel (0, 0) was filled, so the other eight must become copies of it.
    floats.PadImageBorder(1, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(std::memcmp(floats.GetRow(y) + x * 16, used, 16), 0) << x << ", " << y;
    floats.Free();

    // Width is 1 but a row is 8 bytes, so the last four bytes lie outside the image and must
    // survive. Alpha 128 halves the colours and then becomes 255.
    uint8_t rgba[8] = {200, 100, 10, 128, 1, 2, 3, 4};
    BakeAlphaIntoColor(rgba, 1, 1, 8, kTexFormatRGBA32, 2);
    EXPECT_EQ((std::vector<uint8_t>(rgba, rgba + 8)), (std::vector<uint8_t>{100, 50, 5, 255, 1, 2, 3, 4}));
    uint8_t argbRow[4] = {128, 200, 100, 10};
    BakeAlphaIntoColor(argbRow, 1, 1, 4, kTexFormatARGB32, 2);
    EXPECT_EQ((std::vector<uint8_t>(argbRow, argbRow + 4)), (std::vector<uint8_t>{255, 100, 50, 5}));
    // One pixel wide and two rows high, so both alphas, at bytes 3 and 7, are set.
    uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SetAlphaChannel(bgra, 1, 2, 4, kTexFormatBGRA32, 0x7F);
    EXPECT_EQ((std::vector<uint8_t>(bgra, bgra + 8)), (std::vector<uint8_t>{1, 2, 3, 0x7F, 5, 6, 7, 0x7F}));
    uint8_t argbRed[4] = {1, 9, 2, 3};
    CopyRedToAlpha(argbRed, 1, 1, 4, kTexFormatARGB32);
    EXPECT_EQ((std::vector<uint8_t>(argbRed, argbRed + 4)), (std::vector<uint8_t>{9, 9, 2, 3}));
}
} // namespace morix
