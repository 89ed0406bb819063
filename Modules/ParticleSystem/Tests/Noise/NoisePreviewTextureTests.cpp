// The noise preview against the NumPy port's preview (Tests/Fixtures/NoiseFieldReference.py) on
// 48 x 12 and 96 x 24 float textures in every dimension, with octaves, separate axes and remap;
// grey at strength 0; bands on four-column borders; the scroll's shift per dimension; sizes the
// twelve-row jobs do not divide; and a texture without texels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/ParticleSystem/Noise/NoiseModule.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A float texture, its format marked supported for the test's device while it lives.
struct PreviewTexture
{
    // Owned by this struct: the destructor deletes it, so callers may only use the pointer while
    // the struct lives.
    Texture2D* texture;
    // The flag as it was before this texture. With two of these in one scope the second saves the
    // true set by the first, and destruction in reverse order still ends at the original value.
    bool floatSupported;
    // The initialiser list reads the support flag before the body overwrites it; saving it after
    // the assignment would make the destructor restore true every time.
    PreviewTexture(int32_t width, int32_t height)
        : texture(test::ProduceForTest<Texture2D>()), floatSupported(GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAFloat])
    {
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAFloat] = true;
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBAFloat, kTexture2DCreateNone, 1, -1, 0));
        texture->SetName("Preview");
    }
    ~PreviewTexture()
    {
        Object::Delete(texture);
        GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAFloat] = floatSupported;
    }
    // A copy would delete the same texture a second time and restore the flag twice.
    PreviewTexture(const PreviewTexture&) = delete;
    PreviewTexture& operator=(const PreviewTexture&) = delete;

    // Reads mip 0 back row by row, so the pixel at column x and row y is at index y * width + x,
    // which the tests below rely on.
    std::vector<ColorRGBA> Pixels() const
    {
        std::vector<ColorRGBA> pixels(static_cast<size_t>(texture->GetDataWidth()) * static_cast<size_t>(texture->GetDataHeight()));
        EXPECT_TRUE(texture->GetPixels(0, 0, texture->GetDataWidth(), texture->GetDataHeight(), 0, pixels.data(), 0));
        return pixels;
    }
};

// The module's scroll set by one regular step of a constant scroll speed over no particles.
void SetScroll(test::ModuleTestSystem& system, float scroll)
{
    // ResetScroll comes first so that scroll from an earlier call does not add to this one. The
    // step length is 1, so the speed passed in is also the distance scrolled: 8 / 48 moves the
    // field by a sixth of the preview's width.
    NoiseModule& noise = system.Modules().noise;
    noise.ResetScroll();
    noise.scrollSpeed.Reset(kMinMaxCurveScalar, scroll);
    ParticleSystemUpdateData update(system.System());
    noise.Update(update, system.Store(), 0, 0, ParticleStepLengths::Splat(1.0f), 0.0f, true);
}

// Asks the port for the same picture, one float per pixel. The settings are read from the module
// itself, scroll offset included, so this has to be called after SetScroll. The remap curves come
// separately, as the specs the module's curves were built from.
std::vector<float> PortPreview(const NoiseModule& noise, int32_t width, int32_t height, const test::CurveCase remaps[3])
{
    std::ostringstream out;
    // The field order is the script's input format. Quality 0..2 is sent as dimensions 1..3, and
    // bools print as 0 or 1. Of each strength only the scalar is sent, so the port cannot know
    // about a curve mode or a range minimum.
    out << width << " " << height << " " << noise.quality + 1 << " " << noise.octaves << " " << test::FloatText(noise.frequency) << " "
        << test::FloatText(noise.octaveScale) << " " << test::FloatText(noise.octaveMultiplier) << " " << noise.damping << " " << noise.separateAxes
        << " " << noise.remapEnabled << " " << test::FloatText(noise.GetScrollOffset()) << " " << test::FloatText(noise.strength.scalar) << " "
        << test::FloatText(noise.strengthY.scalar) << " " << test::FloatText(noise.strengthZ.scalar) << "\n";
    for (int axis = 0; axis < 3; ++axis)
        out << test::CurveCaseText(remaps[axis]) << "\n";
    return test::RunModelFloats("NoiseFieldReference.py", "preview", out.str());
}

// One row of the comparison; quality counts from 0, so 0, 1 and 2 select one, two and three
// dimensions.
struct PreviewCase
{
    int32_t width, height, quality, octaves;
    bool separate, remap, damping;
    float scroll;
};

TEST(NoisePreviewTexture, ThePreviewFollowsTheNumPyPortInEveryDimension)
{
    // With four workers the jobs of one preview can overlap: 24 rows make two jobs of twelve.
    test::ScopedJobWorkers workers(4);
    // Each quality appears with separate axes on and off. The last row has awkward sizes: 50
    // columns are twelve groups of four and two left over, and 13 rows are one full job and a
    // single row.
    const PreviewCase cases[] = {
        {48, 12, 0, 1, false, false, true, 0.0f},  {96, 24, 0, 3, true, true, false, 0.3f}, {48, 12, 1, 2, true, false, true, 0.7f},
        {96, 24, 1, 1, false, true, true, 0.0f},   {48, 12, 2, 4, false, true, false, 0.2f}, {96, 24, 2, 1, true, false, true, 1.5f},
        {50, 13, 2, 2, true, true, true, 0.1f},
    };
    for (const PreviewCase& row : cases)
    {
        // A new system for each row keeps the curves and scroll of one case out of the next.
        test::ModuleTestSystem system;
        NoiseModule& noise = system.Modules().noise;
        noise.quality = row.quality;
        noise.octaves = row.octaves;
        noise.separateAxes = row.separate;
        noise.remapEnabled = row.remap;
        noise.damping = row.damping;
        noise.frequency = 0.8f;
        noise.octaveScale = 2.5f;
        noise.octaveMultiplier = 0.6f;
        noise.strength.Reset(kMinMaxCurveScalar, 0.5f);
        // Only the scalar counts, whatever the mode.
        noise.strengthY.Reset(kMinMaxCurveScalarRange, 1.25f);
        // Far from the scalar 1.25 on purpose: a preview that picked or blended in the range's
        // minimum would miss the port's answer by much more than the tolerance.
        noise.strengthY.minScalar = 40.0f;
        noise.strengthZ.Reset(kMinMaxCurveScalar, 2.0f);
        // Each axis gets its own curve, so taking the wrong axis's remap shows up in the rows that
        // have both separate axes and remap, the second and the last.
        test::CurveCase remaps[3] = {test::NoiseDefaultRemapSpec(), test::NoiseDefaultRemapSpec(), test::NoiseDefaultRemapSpec()};
        remaps[1].maxKeys[1].value = 0.25f;
        // Falls from 1 to -1 and rises again to 0.5, so unlike a straight ramp it gives different
        // inputs the same output and reverses the order of some.
        remaps[2] = test::CurveCase{kMinMaxCurveScaledCurve, 0.5f, 0.5f, {Keyframe(0.0f, 1.0f), Keyframe(0.5f, -1.0f), Keyframe(1.0f, 0.5f)}, {}};
        // The specs that fill these curves also go to the port as text, which keeps both sides on
        // the same keys.
        MinMaxCurve* curves[3] = {&noise.remap, &noise.remapY, &noise.remapZ};
        for (int axis = 0; axis < 3; ++axis)
            test::ApplyCurveCase(remaps[axis], *curves[axis]);
        SetScroll(system, row.scroll);
        PreviewTexture target(row.width, row.height);
        noise.GeneratePreviewTexture(*target.texture);
        const std::vector<ColorRGBA> pixels = target.Pixels();
        const std::vector<float> port = PortPreview(noise, row.width, row.height, remaps);
        // Fatal, because the loop below indexes the port's answer with pixel indices.
        ASSERT_EQ(port.size(), pixels.size());
        int mismatches = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            // The comparison is written as a negated <= so that a NaN on either side counts as a
            // mismatch. Only the first four are printed; the total is checked after the loop.
            if (!(std::fabs(pixels[i].r - port[i]) <= 1e-6f) || pixels[i].g != pixels[i].r || pixels[i].a != 1.0f)
                if (++mismatches < 5)
                    ADD_FAILURE() << row.width << "x" << row.height << " quality " << row.quality << " pixel " << i << ": engine "
                                  << pixels[i].r << " port " << port[i];
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(NoisePreviewTexture, StrengthZeroIsGreyAndBandsChangeOnFourColumnBorders)
{
    test::ModuleTestSystem system;
    NoiseModule& noise = system.Modules().noise;
    // Strength scales the noise around the middle value, so at 0 each pixel is exactly 0.5 and can
    // be compared without a tolerance.
    noise.strength.Reset(kMinMaxCurveScalar, 0.0f);
    PreviewTexture grey(48, 12);
    noise.GeneratePreviewTexture(*grey.texture);
    for (const ColorRGBA& pixel : grey.Pixels())
        ASSERT_EQ(pixel, ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));

    // Separate axes with strengths 0, 1, 0 over 40 columns: bands of 13 columns by integer
    // division of each group's first column, so the middle band is columns 16 to 27.
    noise.separateAxes = true;
    // The first axis keeps the strength 0 set above, so only the second band can show noise.
    noise.strengthY.Reset(kMinMaxCurveScalar, 1.0f);
    noise.strengthZ.Reset(kMinMaxCurveScalar, 0.0f);
    PreviewTexture bands(40, 12);
    noise.GeneratePreviewTexture(*bands.texture);
    const std::vector<ColorRGBA> pixels = bands.Pixels();
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 40; ++x)
        {
            // Evaluated left to right: x / 4 * 4 is the first column of the group, and 13 is 40 /
            // 3. Column 15 gives 12 / 13 = 0, column 16 gives 16 / 13 = 1, column 27 gives 24 / 13
            // = 1 and column 28 gives 28 / 13 = 2.
            const bool middle = x / 4 * 4 / 13 == 1;
            // Holds the formula against the literal borders, so that a slip in it cannot quietly
            // move the columns being checked.
            EXPECT_EQ(middle, x >= 16 && x < 28) << x;
            if (!middle)
            {
                EXPECT_EQ(pixels[static_cast<size_t>(y * 40 + x)].r, 0.5f) << x << " " << y;
            }
        }
    int differing = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 16; x < 28; ++x)
            differing += pixels[static_cast<size_t>(y * 40 + x)].r != 0.5f ? 1 : 0;
    // The band has 12 x 12 = 144 pixels. Not all are required to differ, since noise that is 0 at
    // a pixel gives 0.5 as well.
    EXPECT_GT(differing, 40);
}

TEST(NoisePreviewTexture, TheScrollShiftsColumnsInOneDimensionRowsInTwoAndChangesThreeInPlace)
{
    constexpr int32_t kWidth = 48, kHeight = 24;
    for (int32_t quality = 0; quality < 3; ++quality)
    {
        test::ModuleTestSystem system;
        NoiseModule& noise = system.Modules().noise;
        noise.quality = quality;
        noise.strength.Reset(kMinMaxCurveScalar, 0.4f);
        PreviewTexture still(kWidth, kHeight), moved(kWidth, kHeight);
        // Drawn before SetScroll because both pictures come from the same module, and the first
        // must show it without scroll.
        noise.GeneratePreviewTexture(*still.texture);
        // Eight columns of 48 (or eight rows of 24).
        SetScroll(system, quality == 0 ? 8.0f / kWidth : 8.0f / kHeight);
        noise.GeneratePreviewTexture(*moved.texture);
        const std::vector<ColorRGBA> a = still.Pixels(), b = moved.Pixels();
        int shiftedMatches = 0, compared = 0, changed = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const ColorRGBA& now = b[static_cast<size_t>(y * kWidth + x)];
                // Counted before the continue below, so this covers the whole picture in each
                // dimension and is the only measure taken in three.
                changed += now.r != a[static_cast<size_t>(y * kWidth + x)].r ? 1 : 0;
                // The scrolled picture shows what lay eight further on: in one dimension its
                // column 10 must equal column 18 of the still one.
                const int32_t sx = quality == 0 ? x + 8 : x, sy = quality == 1 ? y + 8 : y;
                // The last eight columns or rows have no partner in the still picture. That leaves
                // 40 x 24 = 960 pixels to compare in one dimension and 48 x 16 = 768 in two.
                if (quality == 2 || sx >= kWidth || sy >= kHeight)
                    continue;
                ++compared;
                // Looser than the port comparison, because adding the scroll to a coordinate
                // rounds differently from stepping eight pixels along.
                shiftedMatches += std::fabs(now.r - a[static_cast<size_t>(sy * kWidth + sx)].r) <= 1e-4f ? 1 : 0;
            }
        EXPECT_GT(changed, kWidth * kHeight / 2) << quality;
        if (quality < 2)
        {
            EXPECT_EQ(shiftedMatches, compared) << quality;
        }
    }
}

TEST(NoisePreviewTexture, OddSizesFillEveryPixelAndATextureWithoutTexelsIsRefusedInItsOwnWords)
{
    test::ModuleTestSystem system;
    NoiseModule& noise = system.Modules().noise;
    // 50 x 13 runs over both the column groups and the rows of a job, 6 x 5 is a group and a half
    // wide and less than one job high, and 1 x 1 is smaller than a single group.
    for (const auto& size : {std::pair<int32_t, int32_t>{50, 13}, {6, 5}, {1, 1}})
    {
        PreviewTexture target(size.first, size.second);
        // A drawn pixel has red of at least 0 and alpha 1, so any pixel the preview skips keeps
        // its -1 and fails below.
        std::vector<ColorRGBA> sentinel(static_cast<size_t>(size.first * size.second), ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f));
        target.texture->SetPixels(0, 0, size.first, size.second, static_cast<int32_t>(sentinel.size()), sentinel.data(), 0, 0);
        noise.GeneratePreviewTexture(*target.texture);
        for (const ColorRGBA& pixel : target.Pixels())
        {
            ASSERT_GE(pixel.r, 0.0f) << size.first << "x" << size.second;
            ASSERT_EQ(pixel.a, 1.0f);
        }
    }
    // A texture with a size but no texels on the CPU side (an external device texture) is
    // refused by the pixel write in its own words, and nothing is uploaded.
    Texture2D* external = test::ProduceForTest<Texture2D>();
    GraphicsCapabilitiesInstance().supportsTextureFormat[kTexFormatRGBAFloat] = true;
    ASSERT_TRUE(external->InitTexture(48, 12, kTexFormatRGBAFloat, kTexture2DCreateExternalNative, 1, -1, 1));
    // The expected message quotes this name.
    external->SetName("External");
    // Started after the texture is set up and kept to the end of the test, so it also catches the
    // message of the quality case below.
    test::LogCapture log;
    noise.GeneratePreviewTexture(*external);
    EXPECT_TRUE(log.Contains("Texture 'External' has no data")) << (log.Messages().empty() ? "" : log.Messages()[0]);
    Object::Delete(external);
    // A quality outside 0..2 writes nothing.
    noise.quality = 3;
    PreviewTexture untouched(48, 12);
    // The same marker as above, used the other way round: here the -1 must survive the call.
    std::vector<ColorRGBA> sentinel(48 * 12, ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f));
    untouched.texture->SetPixels(0, 0, 48, 12, 48 * 12, sentinel.data(), 0, 0);
    noise.GeneratePreviewTexture(*untouched.texture);
    EXPECT_TRUE(log.Contains("Unexpected number of dimensions passed to particle noise"));
    EXPECT_EQ(untouched.Pixels()[0].r, -1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
