// MinMaxGradient's modes in bytes and in floats, the gradients each mode makes, and its stored
// form against bytes written by hand (and an older layout's packed colours).
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A gradient from black at 0 to white at 1, opaque.
void MakeBlackToWhite(Gradient& gradient)
{
    // Colour keys and alpha keys are separate lists. Red, green and blue all equal the position
    // and alpha stays 1, so a read at 0.25 gives the grey 0.25, or byte 64 (63.75 rounded).
    const GradientColorKey colors[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
}

TEST(MinMaxGradient, ANewValueIsWhiteWithoutGradients)
{
    // A new value owns no gradients, so a test that wants to fill one must first call SetState or
    // Reset with a mode that makes it.
    const MinMaxGradient value(kMemParticles);
    EXPECT_EQ(value.GetState(), kMinMaxGradientFixedColor);
    EXPECT_EQ(value.maxColor, ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(value.minGradient, nullptr);
    EXPECT_EQ(value.maxGradient, nullptr);
}

TEST(MinMaxGradient, EachModeMakesTheGradientsItNeeds)
{
    struct Row
    {
        MinMaxGradientState state;
        bool max;
        bool min;
    };
    // The two booleans say whether the max and the min gradient exist after the mode is set. The
    // sampled mode reads one gradient at the random value, so it needs only max; the two colour
    // modes need none.
    const Row rows[] = {
        {kMinMaxGradientFixedColor, false, false},   {kMinMaxGradientFixedGradient, true, false}, {kMinMaxGradientColorRange, false, false},
        {kMinMaxGradientGradientRange, true, true}, {kMinMaxGradientGradientSample, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.state);
        // Each row starts from new values. Reset keeps gradients that an earlier mode made, so a
        // shared value would still hold one in a row that expects null.
        MinMaxGradient reset(kMemParticles);
        reset.Reset(row.state);
        EXPECT_EQ(reset.maxGradient != nullptr, row.max);
        EXPECT_EQ(reset.minGradient != nullptr, row.min);
        MinMaxGradient set(kMemParticles);
        // This colour is not the default white, so it shows that SetState leaves colours alone
        // where Reset would whiten them.
        set.minColor = ColorRGBA(0.5f, 0.25f, 0, 1);
        set.SetState(row.state);
        EXPECT_EQ(set.maxGradient != nullptr, row.max);
        EXPECT_EQ(set.minGradient != nullptr, row.min);
        EXPECT_EQ(set.minColor, ColorRGBA(0.5f, 0.25f, 0, 1)) << "SetState keeps the colours";
    }
}

TEST(MinMaxGradient, ResetWhitensColoursAndExistingGradients)
{
    MinMaxGradient value(kMemParticles);
    // This mode makes both gradients, which gives Reset something to keep.
    value.SetState(kMinMaxGradientGradientRange);
    MakeBlackToWhite(*value.maxGradient);
    value.minColor = ColorRGBA(0, 0, 0, 0);
    // The fixed colour mode makes no gradients itself, so a non-null pointer after this call can
    // only be the one made above.
    value.Reset(kMinMaxGradientFixedColor);
    EXPECT_EQ(value.minColor, ColorRGBA(1, 1, 1, 1));
    ASSERT_NE(value.maxGradient, nullptr) << "kept when the mode changes";
    // The gradient was black at 0 before Reset, so white here means its keys were rewritten and
    // not just its pointer kept.
    EXPECT_EQ(value.maxGradient->Evaluate(0.0f), ColorRGBA(1, 1, 1, 1));
}

TEST(MinMaxGradient, StartColoursAreMadeInBytes)
{
    // Here t holds the ages and r the random values, one pair per slot. They differ in every slot,
    // so a mode that reads the wrong one gives other bytes.
    const float t[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float r[4] = {0.5f, 0.0f, 1.0f, 0.75f};
    struct Row
    {
        const char* label;
        MinMaxGradientState state;
        ColorRGBA32 expected[4];
    };
    // Two worked slots. Two colours, slot 0: w is 127, red is floor((255 * 127 + 128) / 256) = 127
    // and green is floor((128 * 127 + 128) / 256) = 64. Two gradients, slot 0: the max gradient is
    // black at age 0, so the step from white is floor((-255 * 127 + 128) / 256) = -127, which
    // leaves 128.
    const Row rows[] = {
        {"fixed colour", kMinMaxGradientFixedColor, {{255, 128, 0, 255}, {255, 128, 0, 255}, {255, 128, 0, 255}, {255, 128, 0, 255}}},
        // w = trunc(255 r): 127, 0, 255, 191; black to the colour: floor((c w + 128) / 256).
        {"two colours", kMinMaxGradientColorRange, {{127, 64, 0, 127}, {0, 0, 0, 0}, {254, 128, 0, 254}, {190, 96, 0, 190}}},
        // black to white at the age: 0, 64, 128, 255.
        {"gradient", kMinMaxGradientFixedGradient, {{0, 0, 0, 255}, {64, 64, 64, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
        // the same gradient read at the random value.
        {"random colour", kMinMaxGradientGradientSample, {{128, 128, 128, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {191, 191, 191, 255}}},
        // from the default white min gradient towards black-to-white at the age, by w.
        {"two gradients", kMinMaxGradientGradientRange, {{128, 128, 128, 255}, {255, 255, 255, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        MinMaxGradient value(kMemParticles);
        // The mode comes first because it creates the gradient that is filled below.
        value.SetState(row.state);
        value.minColor = ColorRGBA(0, 0, 0, 0);
        // The green of 0.5 is 127.5 in bytes and rounds up to the 128 in the expected rows.
        value.maxColor = ColorRGBA(1, 0.5f, 0, 1);
        // Only max is filled. The min gradient keeps its default white, which the two gradients
        // row relies on.
        if (value.maxGradient != nullptr)
            MakeBlackToWhite(*value.maxGradient);
        ColorRGBA32 out[4];
        value.Evaluate4(t, r, out);
        // The channels are cast to int so that a failure prints numbers and not characters.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], row.expected[i]) << "slot " << i << ": " << int(out[i].r) << " " << int(out[i].g) << " " << int(out[i].b) << " "
                                               << int(out[i].a);
    }
}

TEST(MinMaxGradient, TwoColoursBetweenBlackAndWhiteAtAHalf)
{
    // The weight 127 gives floor((255 * 127 + 128) / 256) = floor(127.004) = 127.
    EXPECT_EQ(BlendColorBytes(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), 127), ColorRGBA32(127, 127, 127, 127));
    // Downwards the floor still rounds to the nearest step.
    EXPECT_EQ(BlendColorBytes(ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 0), 127), ColorRGBA32(128, 128, 128, 128));
    // The top weight is 255 but the divisor is 256, so the blend stops short of its target. Red
    // moves by floor((-190 * 255 + 128) / 256) = -189 to 11, and green by floor(189.76) = 189 to
    // 199.
    EXPECT_EQ(BlendColorBytes(ColorRGBA32(200, 10, 0, 0), ColorRGBA32(10, 200, 0, 0), 255), ColorRGBA32(11, 199, 0, 0));
}

TEST(MinMaxGradient, OtherColoursBlendInFloats)
{
    MinMaxGradient value(kMemParticles);
    value.SetState(kMinMaxGradientColorRange);
    value.minColor = ColorRGBA(0, 0, 0, 0);
    value.maxColor = ColorRGBA(1, 0.5f, 0, 1);
    // The first argument is the age and the second the random value. Two colours use only the
    // second, so 0.5 lands halfway: red 0.5 and green 0.25.
    const ColorRGBA blended = value.Evaluate(0.9f, 0.5f);
    EXPECT_FLOAT_EQ(blended.r, 0.5f);
    EXPECT_FLOAT_EQ(blended.g, 0.25f);
    value.SetState(kMinMaxGradientGradientSample);
    MakeBlackToWhite(*value.maxGradient);
    EXPECT_FLOAT_EQ(value.Evaluate(0.9f, 0.2f).r, 0.2f) << "read at the random value, not the age";
    // SetState leaves the two colours set above in place, so red at the random value 0.5 is again
    // halfway from 0 to 1.
    value.SetState(7);
    EXPECT_FLOAT_EQ(value.Evaluate(0.9f, 0.5f).r, 0.5f) << "a mode past the table acts as two colours";
}

TEST(MinMaxGradient, OptimizedTablesFollowTheMode)
{
    MinMaxGradient value(kMemParticles);
    value.SetState(kMinMaxGradientGradientRange);
    MakeBlackToWhite(*value.minGradient);
    OptimizedGradient first{};
    OptimizedGradient second{};
    // The count -1 marks a table as unwritten, which lets the checks tell a built table from an
    // untouched one.
    first.count = second.count = -1;
    // The max gradient goes to the first table and the min gradient to the second. Only min was
    // given the ramp, so swapped tables would show.
    value.BuildOptimizedGradients(first, second);
    OptimizedGradient white{};
    white.Build(Gradient());
    OptimizedGradient ramp{};
    ramp.Build(*value.minGradient);
    EXPECT_EQ(first.count, white.count);
    EXPECT_EQ(second.count, ramp.count);
    EXPECT_EQ(second.colors[0], ramp.colors[0]);
    value.SetState(kMinMaxGradientColorRange);
    // The marks are set again because the first build overwrote them. Two colours need no tables,
    // so both must still read -1 afterwards.
    first.count = second.count = -1;
    value.BuildOptimizedGradients(first, second);
    EXPECT_EQ(first.count, -1);
    EXPECT_EQ(second.count, -1);
}

// The binary form of the default gradient: eight colour slots (two white), the colour and
// alpha times, the mode and both counts, padding.
test::HandWrittenBytes DefaultGradientBytes()
{
    test::HandWrittenBytes bytes;
    for (int i = 0; i < 8; ++i)
    {
        // Slots 0 and 1 are the keys in use. The six unused slots are still written, as zeros, so
        // the colours take 8 * 16 = 128 bytes.
        const float channel = i < 2 ? 1.0f : 0.0f;
        bytes.Float(channel).Float(channel).Float(channel).Float(channel);
    }
    // The first pass writes the colour times and the second the alpha times, each a 16-bit number.
    // Key 1 sits at 0xFFFF, the end of the range, and both its bytes are equal, so byte order does
    // not matter here.
    for (int list = 0; list < 2; ++list)
        for (int i = 0; i < 8; ++i)
            bytes.Bytes({static_cast<uint8_t>(i == 1 ? 0xFF : 0), static_cast<uint8_t>(i == 1 ? 0xFF : 0)});
    // Four bytes of mode and two of counts are padded to eight, which brings one gradient to 128 +
    // 32 + 8 = 168 bytes.
    bytes.Int32(0).UInt8(2).UInt8(2).Align();
    return bytes;
}

TEST(MinMaxGradientTransfer, AFixedColourWritesTwoDefaultGradients)
{
    MinMaxGradient value(kMemParticles);
    value.maxColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    test::HandWrittenBytes expected;
    // The two-byte mode is padded to four, then the min colour comes before the max colour. Min
    // was never set, so it is the default white.
    expected.Bytes({0, 0}).Align().Float(1).Float(1).Float(1).Float(1).Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f);
    expected.Append(DefaultGradientBytes()).Append(DefaultGradientBytes());
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(value);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.Get());
    MinMaxGradient read(kMemParticles);
    // The read starts from the handwritten bytes, so it does not depend on what the writer
    // produced.
    ASSERT_TRUE(test::ReadValueBytes(expected.ToArray(), read));
    EXPECT_EQ(read.maxColor, value.maxColor);
    EXPECT_EQ(read.maxGradient, nullptr) << "an unneeded gradient is read and dropped";
}

// Before version 2 the colours were four packed bytes.
struct OlderGradientValue
{
    uint16_t state = kMinMaxGradientColorRange;
    ColorRGBA32 maxColor{255, 128, 0, 255};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The reader finds fields by these names. The min colour is left out on purpose, so that
        // the test can see what a missing field becomes.
        transfer.Transfer(state, "minMaxState");
        // The padding moves the colour to byte 4, where the test looks for it.
        transfer.Align();
        transfer.Transfer(maxColor, "maxColor");
    }
};

TEST(MinMaxGradientTransfer, OlderPackedColoursAreReadAsBytes)
{
    OlderGradientValue older;
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree);
        // The type is named MinMaxGradient, so the tree describes this older layout as a stored
        // form of the current type.
        build.TransferWithTypeString(older, "Base", "MinMaxGradient");
    }
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(older);
    // Two bytes of mode, two of padding and four of packed colour make 8.
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[4], 255);
    EXPECT_EQ(bytes[5], 128);
    MinMaxGradient read(kMemParticles);
    // The colour is cleared first, so the white seen below must come from the read and not from
    // the default.
    read.minColor = ColorRGBA(0, 0, 0, 0);
    // The tree is needed because these bytes are not in the current layout.
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, read));
    EXPECT_EQ(read.GetState(), kMinMaxGradientColorRange);
    EXPECT_EQ(read.maxColor, ColorRGBA(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));
    EXPECT_EQ(read.minColor, ColorRGBA(1, 1, 1, 1)) << "a packed colour missing from the data is white";
}

TEST(MinMaxGradientTransfer, EveryModeSurvivesBothReads)
{
    for (int state = 0; state <= 4; ++state)
    {
        SCOPED_TRACE(state);
        MinMaxGradient value(kMemParticles);
        value.SetState(static_cast<int16_t>(state));
        value.minColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
        value.maxColor = ColorRGBA(0.9f, 0.8f, 0.7f, 0.6f);
        // The gradients differ from the defaults, so a read that made new ones without filling
        // them would fail below.
        if (value.maxGradient != nullptr)
            MakeBlackToWhite(*value.maxGradient);
        if (value.minGradient != nullptr)
            value.minGradient->SetMode(kGradientModeFixed);
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(value);
        TypeTree tree;
        test::DescribeValue(value, tree);
        MinMaxGradient binary(kMemParticles);
        MinMaxGradient guided(kMemParticles);
        ASSERT_TRUE(test::ReadValueBytes(bytes, binary));
        // The same bytes are read twice, once straight through in the current layout and once
        // field by field from the tree. Both must give the same value.
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, guided));
        for (const MinMaxGradient* read : {&binary, &guided})
        {
            EXPECT_EQ(read->minMaxState, state);
            EXPECT_EQ(read->minColor, value.minColor);
            EXPECT_EQ(read->maxColor, value.maxColor);
            EXPECT_EQ(read->maxGradient != nullptr, value.maxGradient != nullptr);
            EXPECT_EQ(read->minGradient != nullptr, value.minGradient != nullptr);
            // Exact equality holds because the stored form keeps the colours as floats and the key
            // times in the 16 bits the gradient itself uses.
            for (const float t : {0.0f, 0.3f, 1.0f})
                EXPECT_EQ(read->Evaluate(t, 0.4f), value.Evaluate(t, 0.4f)) << t;
            if (read->minGradient != nullptr)
            {
                EXPECT_EQ(read->minGradient->GetMode(), kGradientModeFixed);
            }
        }
    }
}

TEST(MinMaxGradientTransfer, ADamagedStreamLeavesTheValueAsItWas)
{
    MinMaxGradient value(kMemParticles);
    value.maxColor = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    test::HandWrittenBytes truncated;
    // The mode is complete but the data ends after two of the min colour's four floats.
    truncated.Bytes({1, 0}).Align().Float(0).Float(0);
    // The capture must exist before the read to receive its message.
    test::LogCapture log;
    EXPECT_FALSE(test::ReadValueBytes(truncated.ToArray(), value));
    EXPECT_TRUE(log.Contains("MinMaxGradient: the stored value ends before its data does"));
    // The stream held a readable mode 1, yet the value keeps its own. A read must therefore finish
    // before it changes anything in the target.
    EXPECT_EQ(value.GetState(), kMinMaxGradientFixedColor);
    EXPECT_EQ(value.maxColor, ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(value.maxGradient, nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
