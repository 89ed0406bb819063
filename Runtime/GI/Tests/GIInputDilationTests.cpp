// The GI input images' dilation and halving against a NumPy transcription of the same rules
// (Tests/Fixtures/dilation_reference.py, with the kit's truncating half-float conversion),
// byte for byte over random images with and without chart maps, and the cases worked out by
// hand: a lone texel spreading, a mean of two neighbours, the neighbourhood at corners and
// edges, a texel cut off by its chart, the halving of a 4 x 2 image, and what a chart map of
// another size and an image too small to halve get.
#include "Runtime/GI/Enlighten/GIInputDilation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PlatformLayers/Enlighten/GeoCore.h"
#include "Runtime/GI/Enlighten/GITexelImage.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = std::vector<uint8_t>;

// Picks the texel layout and which of the two functions runs: four 8-bit channels for albedo, four
// 16-bit halves for emission.
enum class Kind
{
    Albedo,
    Emission
};

size_t TexelBytes(Kind kind) { return kind == Kind::Albedo ? 4 : 8; }

// Rows are packed without padding, so a 3-texel albedo row is 12 bytes and an emission row 24. The
// reference script gets the same bytes with only the width and height to describe them.
ImageBuffer ViewOf(Bytes& texels, int32_t width, int32_t height, Kind kind)
{
    ImageBuffer view;
    view.InitView(width, height, width * int32_t(TexelBytes(kind)), kind == Kind::Albedo ? kTexFormatRGBA32 : kTexFormatRGBAHalf,
                  texels.data());
    return view;
}

// Runs the conversion the kind calls for and returns just the resulting texels. The source is
// taken by value, so a test can pass the same image to several calls and compare the results.
Bytes Dilated(Kind kind, Bytes source, int32_t width, int32_t height, int32_t dilations, int32_t downsamples, const GITexelImage* charts)
{
    int32_t w = width, h = height;
    // The expected result size: both sides are halved, rounding down, only while both are at least
    // 2. 9 x 7 halved once is 4 x 3, 8 x 8 halved twice is 2 x 2, and 3 x 1 keeps its size.
    for (int i = 0; i < downsamples && w >= 2 && h >= 2; ++i)
        w /= 2, h /= 2;
    // Sixteen marker bytes follow the result, so that a write past its end shows up as a changed
    // byte.
    Bytes out(size_t(w) * size_t(h) * TexelBytes(kind) + 16, 0xEE);
    const ImageBuffer view = ViewOf(source, width, height, kind);
    // Both functions take the halvings before the dilations, the reverse of this helper's
    // parameters. All of these are integers, so a swap would still compile.
    const bool ok = kind == Kind::Albedo ? DilateAndDownsampleAlbedo(view, downsamples, dilations, out.data(), charts)
                                         : DilateAndDownsampleEmission(view, downsamples, dilations, out.data(), charts);
    // An EXPECT and not an ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns bytes.
    EXPECT_TRUE(ok);
    for (size_t i = out.size() - 16; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "written past the result";
    // The marker is dropped before returning, so the size as well as the content can be compared
    // with the expected bytes.
    out.resize(out.size() - 16);
    return out;
}

// Writes the raw image, and the chart map if there is one, to a temporary folder, runs the script
// on them and decodes the hex text it prints.
Bytes NumPyReference(Kind kind, const Bytes& source, int32_t width, int32_t height, int32_t dilations, int32_t downsamples,
                     const std::vector<uint32_t>* charts)
{
    test::TempFolder folder;
    const std::string image = folder.Join("image.bin"), chartFile = folder.Join("charts.bin");
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before the script opens it.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(source.data()), std::streamsize(source.size()));
    std::string command = "/usr/bin/python3 " MORIX_GI_TEST_FIXTURES "/dilation_reference.py " +
                          std::string(kind == Kind::Albedo ? "albedo " : "emission ") + std::to_string(width) + " " + std::to_string(height) +
                          " " + std::to_string(dilations) + " " + std::to_string(downsamples) + " " + image;
    if (charts != nullptr)
    {
        std::ofstream(chartFile, std::ios::binary).write(reinterpret_cast<const char*>(charts->data()), std::streamsize(charts->size() * 4));
        command += " " + chartFile;
    }
    return test::BytesFromHex(test::CommandOutput(command + " 2>&1"));
}

// Takes a texel index, not a byte offset: texel 12, channel 3 starts at byte 12 x 8 + 3 x 2 = 102.
// The copy goes through memcpy because the storage is a plain byte array.
void PutHalf(Bytes& texels, size_t texel, int channel, float value)
{
    const uint16_t half = Geo::FloatToHalf(value);
    memcpy(&texels[texel * 8 + size_t(channel) * 2], &half, 2);
}

float GetHalf(const Bytes& texels, size_t texel, int channel)
{
    uint16_t half;
    memcpy(&half, &texels[texel * 8 + size_t(channel) * 2], 2);
    return Geo::HalfToFloat(half);
}

// About a third of the texels covered; uncovered ones carry stray colour under alpha 0.
Bytes RandomImage(Kind kind, int32_t width, int32_t height, std::mt19937& random)
{
    const size_t count = size_t(width) * size_t(height);
    Bytes texels(count * TexelBytes(kind), 0);
    std::uniform_int_distribution<int> byte(0, 255), coverage(0, 2);
    std::uniform_real_distribution<float> colour(0.02f, 6.0f), weight(0.1f, 1.0f);
    for (size_t i = 0; i < count; ++i)
    {
        const bool covered = coverage(random) == 0;
        if (kind == Kind::Albedo)
        {
            for (int c = 0; c < 3; ++c)
                texels[i * 4 + size_t(c)] = uint8_t(byte(random));
            // Covered texels get an alpha from 1 to 255 and never 0, which would make them
            // uncovered: a draw of 254 gives 255, a draw of 255 wraps to 1.
            texels[i * 4 + 3] = covered ? uint8_t(1 + byte(random) % 255) : 0;
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                PutHalf(texels, i, c, colour(random));
            // The smallest weight is 0.1, so a covered texel's alpha stays above zero as a half
            // too.
            PutHalf(texels, i, 3, covered ? weight(random) : 0.0f);
        }
    }
    return texels;
}

struct RandomCase
{
    Kind kind;
    int32_t width, height, dilations, downsamples;
    bool charts;
};

TEST(GIInputDilation, RandomImagesMatchTheNumPyTranscriptionByteForByte)
{
    // The rows mix odd and even sides, zero to three dilations and zero to two halvings. For each
    // kind, two cases have a chart map and two have none.
    const RandomCase cases[] = {
        {Kind::Albedo, 9, 7, 2, 1, false},  {Kind::Albedo, 8, 8, 3, 2, true},    {Kind::Albedo, 6, 10, 1, 0, true},
        {Kind::Albedo, 12, 6, 0, 1, false}, {Kind::Emission, 9, 7, 2, 1, false}, {Kind::Emission, 8, 8, 3, 2, true},
        {Kind::Emission, 5, 6, 1, 0, true}, {Kind::Emission, 10, 4, 0, 1, false},
    };
    // One generator with a fixed seed serves all the cases in turn, so adding or reordering a case
    // changes the images of those after it.
    std::mt19937 random(274);
    for (const RandomCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind == Kind::Albedo ? "albedo " : "emission ") + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " dilations " + std::to_string(c.dilations) + " halvings " + std::to_string(c.downsamples) + (c.charts ? " charts" : ""));
        const Bytes source = RandomImage(c.kind, c.width, c.height, random);
        std::vector<uint32_t> chartValues;
        GITexelImage* charts = nullptr;
        if (c.charts)
        {
            // Charts in bands of two columns, so that many neighbourhoods cross one.
            charts = GITexelImage::Create(c.width, c.height);
            ASSERT_NE(charts, nullptr);
            // The bands also shift by one chart every three rows. At width 8, column 2 is chart 1
            // in row 0 and (1 + 1) % 3 = 2 in row 3.
            for (int32_t i = 0; i < c.width * c.height; ++i)
                charts->data[i] = uint32_t(((i % c.width) / 2 + (i / c.width) / 3) % 3);
            chartValues.assign(charts->data, charts->data + c.width * c.height);
        }
        const Bytes expected = NumPyReference(c.kind, source, c.width, c.height, c.dilations, c.downsamples, c.charts ? &chartValues : nullptr);
        const Bytes actual = Dilated(c.kind, source, c.width, c.height, c.dilations, c.downsamples, charts);
        // Released before the assertion below, which leaves the test at once when it fails. The
        // pointer is null in the cases without charts.
        GITexelImage::Destroy(charts);
        ASSERT_FALSE(expected.empty()) << "the reference ran";
        EXPECT_EQ(actual, expected);
    }
}

TEST(GIInputDilation, ALoneTexelSpreadsToItsNeighboursThenToTheWholeImage)
{
    Bytes albedo(5 * 5 * 4, 0);
    const uint8_t lone[4] = {40, 120, 200, 128};
    memcpy(&albedo[(2 * 5 + 2) * 4], lone, 4);
    const Bytes once = Dilated(Kind::Albedo, albedo, 5, 5, 1, 0, nullptr);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
        {
            const uint8_t* texel = &once[size_t(y * 5 + x) * 4];
            // One pass reaches the 3 x 3 block around the centre (2, 2), diagonals included.
            const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            if (x == 2 && y == 2)
                EXPECT_EQ(Bytes(texel, texel + 4), Bytes(lone, lone + 4));
            else if (near)
                // w = 128 / 255, one neighbour: each channel (c / 255 x w) / w x 255, alpha w / 1 x 255.
                EXPECT_EQ(Bytes(texel, texel + 4), (Bytes{40, 120, 200, 128})) << x << "," << y;
            else
                EXPECT_EQ(Bytes(texel, texel + 4), (Bytes{0, 0, 0, 0})) << x << "," << y;
        }
    // The second pass spreads from the texels filled by the first, so it reaches two steps from
    // the centre, which is every texel of a 5 x 5 image.
    const Bytes twice = Dilated(Kind::Albedo, albedo, 5, 5, 2, 0, nullptr);
    for (size_t i = 0; i < 25; ++i)
        EXPECT_NE(twice[i * 4 + 3], 0) << "texel " << i;

    Bytes emission(5 * 5 * 8, 0);
    PutHalf(emission, 12, 0, 3.0f);
    PutHalf(emission, 12, 1, 0.5f);
    PutHalf(emission, 12, 2, 1.25f);
    PutHalf(emission, 12, 3, 0.75f);
    const Bytes spread = Dilated(Kind::Emission, emission, 5, 5, 1, 0, nullptr);
    // Texel 12 is the centre of the 5 x 5 image and these are its eight neighbours. The values are
    // exact in halves, so they can be compared without a tolerance.
    for (size_t texel : {6u, 7u, 8u, 11u, 13u, 16u, 17u, 18u})
    {
        EXPECT_EQ(GetHalf(spread, texel, 0), 3.0f);
        EXPECT_EQ(GetHalf(spread, texel, 1), 0.5f);
        EXPECT_EQ(GetHalf(spread, texel, 2), 1.25f);
        EXPECT_EQ(GetHalf(spread, texel, 3), 0.75f) << "the emission's alpha is its own weight";
    }
    // The corner is two steps from the centre, so one pass leaves it uncovered.
    EXPECT_EQ(GetHalf(spread, 0, 3), 0.0f);
}

TEST(GIInputDilation, NeighboursAreWeightedByAlphaAndCutOffByTheirChart)
{
    // 3 x 1: two covered texels at the ends, the middle one between them.
    Bytes albedo = {200, 0, 0, 255, 0, 0, 0, 0, 100, 0, 0, 255};
    // The image is 3 x 2 so that it can be halved elsewhere; here the second row stays empty.
    albedo.resize(3 * 2 * 4, 0);
    // The middle texel has two covered neighbours of equal alpha, so its red is (200 + 100) / 2 =
    // 150.
    Bytes dilated = Dilated(Kind::Albedo, albedo, 3, 2, 1, 0, nullptr);
    EXPECT_EQ(Bytes(dilated.begin() + 4, dilated.begin() + 8), (Bytes{150, 0, 0, 255}));
    // A corner texel of the second row sees the centre and three neighbours: only (200, 0, 0).
    EXPECT_EQ(Bytes(dilated.begin() + 12, dilated.begin() + 16), (Bytes{200, 0, 0, 255}));

    GITexelImage* charts = GITexelImage::Create(3, 2);
    ASSERT_NE(charts, nullptr);
    // Only the top left texel is in chart 1. The middle one is left with the red of 100 on its
    // right, and the one below the top left has no covered neighbour in its own chart.
    const uint32_t values[6] = {1, 2, 2, 2, 2, 2};
    memcpy(charts->data, values, sizeof(values));
    dilated = Dilated(Kind::Albedo, albedo, 3, 2, 1, 0, charts);
    EXPECT_EQ(Bytes(dilated.begin() + 4, dilated.begin() + 8), (Bytes{100, 0, 0, 255})) << "the first texel is of another chart";
    EXPECT_EQ(Bytes(dilated.begin() + 12, dilated.begin() + 16), (Bytes{0, 0, 0, 0})) << "its only covered neighbour is of another chart";
    GITexelImage::Destroy(charts);
}

TEST(GIInputDilation, HalvingAveragesTwoByTwoBlocksInPlace)
{
    Bytes albedo = {10, 20, 30, 40, 11, 21, 31, 41, 50, 60, 70, 80, 53, 63, 73, 83,
                    12, 22, 32, 42, 13, 23, 33, 43, 54, 64, 74, 84, 55, 65, 75, 85};
    // The left block's reds 10, 11, 12 and 13 average 11.5 and become 11, so the mean is cut off,
    // not rounded. The right block's 50, 53, 54 and 55 give exactly 53. Alpha is averaged like the
    // colours.
    EXPECT_EQ(Dilated(Kind::Albedo, albedo, 4, 2, 0, 1, nullptr), (Bytes{11, 21, 31, 41, 53, 63, 73, 83}));
    Bytes emission(4 * 2 * 8, 0);
    const float block[4] = {1.0f, 2.0f, 3.0f, 6.0f}; // a quarter of their sum, 3, is exact in halves
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            PutHalf(emission, size_t((i / 2) * 4 + i % 2), c, block[i] * float(c + 1));
    // The mean is not weighted by alpha: the first channel's 1, 2, 3 and 6 give 3, where weighting
    // would give 50 / 12, about 4.17. The right block was left at zero and stays so.
    const Bytes halved = Dilated(Kind::Emission, emission, 4, 2, 0, 1, nullptr);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(GetHalf(halved, 0, c), 3.0f * float(c + 1));
        EXPECT_EQ(GetHalf(halved, 1, c), 0.0f);
    }
    EXPECT_EQ(Dilated(Kind::Albedo, albedo, 4, 2, 0, 0, nullptr), albedo) << "no pass copies the source";
}

TEST(GIInputDilation, AChartMapOfAnotherSizeIsNotUsedAndATinyImageIsNotHalved)
{
    Bytes albedo = {200, 0, 0, 255, 0, 0, 0, 0, 100, 0, 0, 255};
    albedo.resize(3 * 2 * 4, 0);
    GITexelImage* narrow = GITexelImage::Create(2, 2);
    ASSERT_NE(narrow, nullptr);
    // Each entry is a chart of its own, so using this map would cut neighbours off and change the
    // result from the one without a map.
    for (int i = 0; i < 4; ++i)
        narrow->data[i] = uint32_t(i);
    EXPECT_EQ(Dilated(Kind::Albedo, albedo, 3, 2, 1, 0, narrow), Dilated(Kind::Albedo, albedo, 3, 2, 1, 0, nullptr));
    GITexelImage::Destroy(narrow);

    Bytes line = {0, 0, 0, 0, 90, 80, 70, 255, 0, 0, 0, 0};
    // A height of 1 rules out the halving but not the dilation: both end texels take the middle
    // one's colour and alpha, and the image stays 3 x 1.
    EXPECT_EQ(Dilated(Kind::Albedo, line, 3, 1, 1, 1, nullptr), (Bytes{90, 80, 70, 255, 90, 80, 70, 255, 90, 80, 70, 255}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
