/*
 * Checks how a gradient stores, sorts and evaluates its keys, bakes them into an OptimizedGradient
 * table, transfers them as named fields and refuses bad script input, along with a few byte-colour
 * helpers. Key times are held in 16 bits, so many expected values are a time multiplied by 65535
 * and rounded. GradientRecordingTransfer plays both the writer and the reader of stored data. The
 * tests share no state, so their order does not matter.
 */
#include "Foundation/Math/Gradient.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
GradientColorKey ColorKey(float r, float g, float b, float time) { return GradientColorKey{ColorRGBA(r, g, b, 1.0f), time}; }

// The default tolerance fits results that land on a key. Blended results are compared with 1e-4
// instead, since one step of a 16-bit key time is already about 1.5e-5.
void ExpectColor(const ColorRGBA& actual, const ColorRGBA& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// Records what a gradient's Transfer visits and can play back stored values, as a read of
// data in a given version would.
struct GradientRecordingTransfer
{
    struct Field
    {
        std::string name;
        TransferMetaFlags metaFlags;
    };
    std::vector<Field> fields;
    int version = 0;
    int storedVersion = 2;
    bool reading = false;
    int aligned = 0;
    // Handed out only for m_NumColorKeys. The alpha count and the mode keep the values the
    // gradient already had.
    uint8_t storedColorCount = 0;
    // Returned for every ColorRGBA32 field, so after a version 1 read all the keys hold the same
    // colour.
    ColorRGBA32 storedBytes{0, 0, 0, 0};

    void SetVersion(int v) { version = v; }
    // False while writing, whatever storedVersion says, so only a read can take the path for older
    // data.
    bool IsStoredVersionAtMost(int v) const { return reading && storedVersion <= v; }
    bool IsReading() const { return reading; }
    void Align() { ++aligned; }

    // Logs the field first and then replaces the value only when reading. Types other than
    // ColorRGBA32 and uint8_t pass through unchanged, so float keys and 16-bit times survive a
    // read as they were.
    template<class T>
    void Transfer(T& value, const char* name, TransferMetaFlags metaFlags = kMetaFlagNone)
    {
        fields.push_back({name, metaFlags});
        if constexpr (std::is_same_v<T, ColorRGBA32>)
        {
            if (reading)
                value = storedBytes;
        }
        else if constexpr (std::is_same_v<T, uint8_t>)
        {
            // The entry pushed above is the current field, and its std::string name compares by
            // text rather than by pointer.
            if (reading && fields.back().name == "m_NumColorKeys")
                value = storedColorCount;
        }
    }
};

TEST(Gradient, DefaultIsWhiteEverywhere)
{
    const Gradient gradient;
    EXPECT_EQ(gradient.GetColorKeyCount(), 2);
    EXPECT_EQ(gradient.GetAlphaKeyCount(), 2);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f, NAN})
        ExpectColor(gradient.Evaluate(t), ColorRGBA(1, 1, 1, 1));
}

// A single key becomes two keys of its colour, at 0 and 65535. Its own time of 0.3 is dropped, so
// evaluation has two ends to work between.
TEST(Gradient, OneKeySpreadsOverTheWholeRange)
{
    Gradient gradient;
    const GradientColorKey red = ColorKey(1, 0, 0, 0.3f);
    gradient.SetColorKeys(&red, 1);
    EXPECT_EQ(gradient.GetColorKeyCount(), 2);
    EXPECT_EQ(gradient.GetColorTime(0), 0);
    EXPECT_EQ(gradient.GetColorTime(1), 65535);
    ExpectColor(gradient.Evaluate(0.9f), ColorRGBA(1, 0, 0, 1));
    // Alpha is untouched by colour keys.
    EXPECT_EQ(gradient.GetKey(1).a, 1.0f);
}

TEST(Gradient, KeysAreSortedAndQuantised)
{
    Gradient gradient;
    const GradientColorKey keys[3] = {ColorKey(0.8f, 0, 0, 0.8f), ColorKey(0.2f, 0, 0, 0.2f), ColorKey(0.5f, 0, 0, 0.5f)};
    gradient.SetColorKeys(keys, 3);
    ASSERT_EQ(gradient.GetColorKeyCount(), 3);
    // Times round to the nearest step: 0.2 * 65535 is 13107, while 0.5 * 65535 is 32767.5 and goes
    // up to 32768. Colours are not quantised, hence the exact comparisons below.
    EXPECT_EQ(gradient.GetColorTime(0), 13107);
    EXPECT_EQ(gradient.GetColorTime(1), 32768);
    EXPECT_EQ(gradient.GetColorTime(2), 52428);
    EXPECT_EQ(gradient.GetKey(0).r, 0.2f);
    EXPECT_EQ(gradient.GetKey(2).r, 0.8f);

    // Equal times keep their input order; more than eight keys are ignored.
    GradientAlphaKey alphas[10];
    for (int i = 0; i < 10; ++i)
        alphas[i] = GradientAlphaKey{i * 0.1f, i < 2 ? 0.5f : 1.5f};
    // The first two keys tie at 0.5 and must stay in input order, alpha 0 before 0.1. The others
    // have time 1.5, which is clamped to 65535.
    gradient.SetAlphaKeys(alphas, 10);
    EXPECT_EQ(gradient.GetAlphaKeyCount(), 8);
    EXPECT_EQ(gradient.GetKey(0).a, 0.0f);
    EXPECT_EQ(gradient.GetKey(1).a, 0.1f);
    EXPECT_EQ(gradient.GetAlphaTime(7), 65535);
}

TEST(Gradient, BlendEvaluation)
{
    Gradient gradient;
    const GradientColorKey keys[2] = {ColorKey(0, 0, 0, 0), ColorKey(1, 1, 1, 1)};
    gradient.SetColorKeys(keys, 2);
    ExpectColor(gradient.Evaluate(0.5f), ColorRGBA(0.5f, 0.5f, 0.5f, 1), 1e-4f);
    ExpectColor(gradient.Evaluate(-3.0f), ColorRGBA(0, 0, 0, 1));
    ExpectColor(gradient.Evaluate(7.0f), ColorRGBA(1, 1, 1, 1));

    // Before the first key and after the last the end keys hold.
    const GradientColorKey inner[2] = {ColorKey(1, 0, 0, 0.25f), ColorKey(0, 0, 1, 0.75f)};
    gradient.SetColorKeys(inner, 2);
    ExpectColor(gradient.Evaluate(0.1f), ColorRGBA(1, 0, 0, 1));
    ExpectColor(gradient.Evaluate(0.5f), ColorRGBA(0.5f, 0, 0.5f, 1), 1e-4f);
    ExpectColor(gradient.Evaluate(0.9f), ColorRGBA(0, 0, 1, 1));
}

// A key's colour covers the span that ends at its time, the time itself included. Red at 0.25 is
// stored as 16384, so 0.25 still gives red and 0.26 already takes the blue key.
TEST(Gradient, FixedEvaluationHoldsEachKeyUpToItsTime)
{
    Gradient gradient;
    const GradientColorKey keys[2] = {ColorKey(1, 0, 0, 0.25f), ColorKey(0, 0, 1, 1.0f)};
    gradient.SetColorKeys(keys, 2);
    gradient.SetMode(kGradientModeFixed);
    ExpectColor(gradient.Evaluate(0.1f), ColorRGBA(1, 0, 0, 1));
    ExpectColor(gradient.Evaluate(0.25f), ColorRGBA(1, 0, 0, 1));
    ExpectColor(gradient.Evaluate(0.26f), ColorRGBA(0, 0, 1, 1));
}

// SetConstantColor leaves one colour key, a count that SetColorKeys would widen to two. Evaluate
// answers such a gradient with white, not with the colour that was set.
TEST(Gradient, ConstantColorEvaluatesAsWhite)
{
    Gradient gradient;
    gradient.SetConstantColor(ColorRGBA(0.2f, 0.3f, 0.4f, 0.5f));
    EXPECT_EQ(gradient.GetColorKeyCount(), 1);
    ExpectColor(gradient.Evaluate(0.5f), ColorRGBA(1, 1, 1, 1));
}

TEST(Gradient, BakingTheDefault)
{
    OptimizedGradient baked;
    baked.Build(Gradient());
    // Colour and alpha keys share the times 0 and 1, which merge into two entries, and a closing 1
    // makes three. The last step then has length 0, so its inverse delta is 1 / 0, infinity. Entry
    // 3 lies past the count but is still filled.
    EXPECT_EQ(baked.count, 3);
    EXPECT_EQ(baked.times[0], 0.0f);
    EXPECT_EQ(baked.times[1], 1.0f);
    EXPECT_EQ(baked.times[2], 1.0f);
    EXPECT_EQ(baked.times[3], 1.0f);
    EXPECT_EQ(baked.inverseDeltas[1], 1.0f);
    EXPECT_TRUE(std::isinf(baked.inverseDeltas[2]));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(baked.colors[i], ColorRGBA32(255, 255, 255, 255));
}

TEST(Gradient, ADamagedKeyOfNaNBakesAndEvaluatesAsZero)
{
    Gradient gradient;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Writing through KeySlot bypasses the setters. One slot holds colour key 0 in r, g, b and
    // alpha key 0 in a, so both kinds of key are damaged at once.
    gradient.KeySlot(0) = ColorRGBA(nan, 1.0f, nan, nan);
    OptimizedGradient baked;
    baked.Build(gradient);
    EXPECT_EQ(baked.colors[0], ColorRGBA32(0, 255, 0, 0));
    const float times[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, out);
    EXPECT_EQ(out[0], ColorRGBA32(0, 255, 0, 0));
}

TEST(Gradient, KeysSetWithNaNOrInfiniteTimesTakeTheEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Gradient gradient;
    // Sorted by quantised time: NaN and -inf at 0 in their input order, 0.5 at 32768, +inf at 65535.
    const GradientColorKey keys[4] = {ColorKey(0.1f, 0, 0, inf), ColorKey(0.2f, 0, 0, nan), ColorKey(0.3f, 0, 0, 0.5f),
                                      ColorKey(0.4f, 0, 0, -inf)};
    // Ordering by quantised time matters here: NaN has no place in a float ordering, but as 0 it
    // sorts like any other time. The reds 0.1, 0.2, 0.3, 0.4 therefore come out as 0.2, 0.4, 0.3,
    // 0.1.
    gradient.SetColorKeys(keys, 4);
    ASSERT_EQ(gradient.GetColorKeyCount(), 4);
    const uint16_t times[4] = {0, 0, 32768, 65535};
    const float reds[4] = {0.2f, 0.4f, 0.3f, 0.1f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(gradient.GetColorTime(i), times[i]) << i;
        EXPECT_EQ(gradient.GetKey(i).r, reds[i]) << i;
    }
    const GradientAlphaKey alphas[2] = {GradientAlphaKey{0.75f, nan}, GradientAlphaKey{0.25f, nan}};
    gradient.SetAlphaKeys(alphas, 2);
    ASSERT_EQ(gradient.GetAlphaKeyCount(), 2);
    EXPECT_EQ(gradient.GetAlphaTime(0), 0);
    EXPECT_EQ(gradient.GetAlphaTime(1), 0);
    EXPECT_EQ(gradient.GetKey(0).a, 0.75f);
}

TEST(Gradient, BakingSixteenDistinctTimesEndsAtOne)
{
    Gradient gradient;
    GradientColorKey colors[8];
    GradientAlphaKey alphas[8];
    for (int i = 0; i < 8; ++i)
    {
        colors[i] = ColorKey(i / 7.0f, 0, 0, i / 16.0f);
        alphas[i] = GradientAlphaKey{1.0f - i / 7.0f, (i + 8) / 16.0f + 0.01f};
    }
    gradient.SetKeys(colors, 8, alphas, 8);
    OptimizedGradient baked;
    baked.Build(gradient);
    // The colour times run from 0 to 7/16 and the alpha times from 0.51 to 0.9475, so none of them
    // merge. All sixteen entries are taken and no closing 1 is added; the last entry reads 1 in
    // place of 0.9475.
    EXPECT_EQ(baked.count, 16);
    EXPECT_EQ(baked.times[15], 1.0f);
    for (int i = 1; i < 16; ++i)
    {
        EXPECT_LT(baked.times[i - 1], baked.times[i]);
        EXPECT_FLOAT_EQ(baked.inverseDeltas[i], 1.0f / (baked.times[i] - baked.times[i - 1]));
    }
    // Each baked colour is the gradient's colour at its time, in bytes.
    for (int i = 0; i < 16; ++i)
    {
        const ColorRGBA expected = gradient.Evaluate(baked.times[i]);
        // Adding 0.5 before the cast rounds to the nearest byte, because the cast alone truncates:
        // 0.5 becomes 128, not 127.
        EXPECT_EQ(baked.colors[i].r, static_cast<uint8_t>(std::clamp(expected.r, 0.0f, 1.0f) * 255.0f + 0.5f)) << i;
        EXPECT_EQ(baked.colors[i].a, static_cast<uint8_t>(std::clamp(expected.a, 0.0f, 1.0f) * 255.0f + 0.5f)) << i;
    }
}

TEST(Gradient, BakingInFixedModeShiftsTheTimesBack)
{
    Gradient gradient;
    const GradientColorKey keys[2] = {ColorKey(1, 0, 0, 0.5f), ColorKey(0, 0, 1, 1.0f)};
    gradient.SetColorKeys(keys, 2);
    gradient.SetMode(kGradientModeFixed);
    OptimizedGradient baked;
    baked.Build(gradient);
    // Times 0.5, 1 (colour) and 0, 1 (alpha): 0, 0.5, 1 shifted by 1/65535, then 1 appended.
    ASSERT_EQ(baked.count, 4);
    EXPECT_FLOAT_EQ(baked.times[0], -1.0f / 65535.0f);
    // The key at 0.5 is stored as 32768 and moves back to 32767 / 65535. Sampled there, fixed mode
    // still gives red, since a key holds up to its own time.
    EXPECT_FLOAT_EQ(baked.times[1], gradient.GetColorTime(0) / 65535.0f - 1.0f / 65535.0f);
    EXPECT_EQ(baked.times[3], 1.0f);
    EXPECT_EQ(baked.colors[1], ColorRGBA32(255, 0, 0, 255)); // just before the red key's end
    EXPECT_EQ(baked.colors[3], ColorRGBA32(0, 0, 255, 255));
}

TEST(Gradient, TransferNamesFlagsAndOlderData)
{
    Gradient gradient;
    GradientRecordingTransfer writer;
    gradient.Transfer(writer);
    EXPECT_EQ(writer.version, 2);
    // Eight keys, eight colour times, eight alpha times, the mode and two counts make 27. The
    // indices below depend on that order: 0 to 7, 8 to 15, 16 to 23, then 24 to 26.
    ASSERT_EQ(writer.fields.size(), 27u);
    EXPECT_EQ(writer.fields[0].name, "key0");
    EXPECT_EQ(writer.fields[0].metaFlags, 0x200000u);
    EXPECT_EQ(writer.fields[7].name, "key7");
    EXPECT_EQ(writer.fields[8].name, "ctime0");
    EXPECT_EQ(writer.fields[8].metaFlags, 0u);
    EXPECT_EQ(writer.fields[16].name, "atime0");
    EXPECT_EQ(writer.fields[24].name, "m_Mode");
    EXPECT_EQ(writer.fields[25].name, "m_NumColorKeys");
    EXPECT_EQ(writer.fields[26].name, "m_NumAlphaKeys");
    EXPECT_EQ(writer.aligned, 1);

    // Version 1 keys are bytes read as byte / 255; a stored count below two is widened, one
    // above eight is held to the slots.
    GradientRecordingTransfer reader;
    reader.reading = true;
    reader.storedVersion = 1;
    reader.storedBytes = ColorRGBA32(255, 51, 0, 102);
    reader.storedColorCount = 1;
    Gradient read;
    read.Transfer(reader);
    EXPECT_FLOAT_EQ(read.GetKey(0).g, 0.2f);
    EXPECT_FLOAT_EQ(read.GetKey(3).a, 0.4f);
    // The stored count of 1 is widened as in SetColorKeys, and the second time is forced to the
    // end of the range.
    EXPECT_EQ(read.GetColorKeyCount(), 2);
    EXPECT_EQ(read.GetColorTime(1), 65535);

    reader.fields.clear();
    reader.storedVersion = 2;
    reader.storedColorCount = 200;
    // Reads into the same gradient again. Without the limit, a count of 200 would let later loops
    // run past the eight slots.
    read.Transfer(reader);
    EXPECT_EQ(read.GetColorKeyCount(), 8);
}

TEST(ColorUtility, ParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool accepted;
        ColorRGBA32 color;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    const Case cases[] = {
        {"Red", true, {255, 0, 0, 255}},
        {"#F00", true, {255, 0, 0, 255}},
        {"#ff0000", true, {255, 0, 0, 255}},
        {"#ff000080", true, {255, 0, 0, 128}},
        {"#F008", true, {255, 0, 0, 136}},
        {"LightBlue", true, {173, 216, 230, 255}},
        {"magenta", true, {255, 0, 255, 255}},
        {"#ff000", false, white},
        {"#gg0000", false, white},
        // clang-format off
        {"#ff0000ff00", false, white},          {"#", false, white},                   {"reddish", false, white},
        // clang-format on
        {"", false, white},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // This start value matches no expected colour, so a refused text must actively write
        // white. In the short forms each digit is doubled: the 8 of #F008 becomes 0x88, which is
        // 136.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.accepted);
        EXPECT_EQ(out, c.color);
    }
}

TEST(ColorUtility, PackedChannelScaling)
{
    // Factor 2 * alpha scales a channel by alpha / 255.
    const uint32_t pixel = 0x80C0FF40u; // a = 0x80 in the top byte, channels below
    // 0xC0 * 0x80 / 255 is 96 after truncation, put back at bit 16. The factor is twice the alpha,
    // so the divisor inside amounts to 510.
    EXPECT_EQ(ScaleMaskedChannel(pixel, 2u * 0x80u, 0x00FF0000u, 16), (0xC0u * 0x80u / 255u) << 16);
    EXPECT_EQ(ScaleMaskedChannel(pixel, 2u * 255u, 0x0000FF00u, 8), 0xFFu << 8);
    // The result is limited to a byte.
    EXPECT_EQ(ScaleMaskedChannel(0xFFu, 2000u, 0xFFu, 0), 255u);
}

TEST(ColorUtility, RGBMAndPremultipliedExpansion)
{
    // Range 1: m = max channel rounded up to a multiple of 1/255.
    const ColorRGBA32 encoded = EncodeRGBM(ColorRGBA(0.5f, 0.25f, 0.0f, 1.0f), 1);
    const float m = std::ceil(0.5f * 255.0f) / 255.0f;
    // For a largest channel of 0.5, m is 128 / 255, so alpha is 128 and red is 254, just under
    // full. The floor further down keeps black from dividing by an m of zero.
    EXPECT_EQ(encoded.a, static_cast<uint8_t>(m * 255.0f + 0.5f));
    EXPECT_EQ(encoded.r, static_cast<uint8_t>(std::min(0.5f / m, 1.0f) * 255.0f + 0.5f));
    EXPECT_EQ(encoded.g, static_cast<uint8_t>(0.25f / m * 255.0f + 0.5f));
    // Dark colours use the 0.02 floor.
    EXPECT_EQ(EncodeRGBM(ColorRGBA(0, 0, 0, 1), 8).a, static_cast<uint8_t>(std::ceil(0.02f * 255.0f) / 255.0f * 255.0f + 0.5f));

    const ColorRGBA expanded = ColorRGBA32ToPremultipliedColor(ColorRGBA32(255, 51, 0, 255), 1);
    ExpectColor(expanded, ColorRGBA(1.0f, 0.2f, 0.0f, 1.0f));
    // Alpha 51 is 0.2, and the range of 2 doubles the premultiplied red: 1 * 0.2 * 2 = 0.4.
    EXPECT_FLOAT_EQ(ColorRGBA32ToPremultipliedColor(ColorRGBA32(255, 0, 0, 51), 2).r, 0.4f);
}

TEST(Gradient, ScriptSettersRefuseMissingAndOversizedArrays)
{
    test::LogCapture log;
    Gradient gradient;
    GradientColorKey colors[9];
    for (int i = 0; i < 9; ++i)
        colors[i] = ColorKey(0.1f * i, 0, 0, i / 8.0f);
    const GradientAlphaKey alphas[2] = {{0.5f, 0.0f}, {0.25f, 1.0f}};

    EXPECT_FALSE(SetColorKeysFromScript(gradient, colors, 9));
    EXPECT_FALSE(SetColorKeysFromScript(gradient, nullptr, 0));
    EXPECT_FALSE(SetAlphaKeysFromScript(gradient, nullptr, 0));
    // alphas holds only two keys although nine are claimed, so the count has to be refused before
    // any alpha key is read.
    EXPECT_FALSE(SetKeysFromScript(gradient, colors, 2, alphas, 9));
    // Nothing changed: still the default.
    EXPECT_EQ(gradient.GetKey(0).r, 1.0f);
    // colors[0] has red 0 and alphas[0] has alpha 0.5, so finding 1 in both rules out a partly
    // applied call.
    EXPECT_EQ(gradient.GetKey(0).a, 1.0f);
    const std::vector<std::string> messages = log.Messages();
    // One message for each refused call, in call order. The null checks log a SetKeys prefix even
    // when a single-kind setter was called.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0].find("Max number of color keys is 8 (given 9)"), std::string::npos);
    EXPECT_NE(messages[1].find("SetKeys: Invalid input ColorKey array"), std::string::npos);
    EXPECT_NE(messages[2].find("SetKeys: Invalid input AlphaKey array"), std::string::npos);
    EXPECT_NE(messages[3].find("Max number of alpha keys is 8 (given 9)"), std::string::npos);

    EXPECT_TRUE(SetKeysFromScript(gradient, colors, 8, alphas, 2));
    EXPECT_EQ(gradient.GetColorKeyCount(), 8);
    EXPECT_EQ(gradient.GetKey(0).a, 0.5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
