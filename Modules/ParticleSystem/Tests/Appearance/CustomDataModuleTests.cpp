// The custom data module: both streams against the NumPy model (Tests/Fixtures/
// SheetCustomDataReference.py) over steps of ageing particles in every vector kind and count and
// every colour mode with blend and fixed gradients, spawn-group calls included; script data in
// an off stream staying; the gradient rows (first key, between keys, out-of-order times); the
// stored form from hand-written bytes with its limits and the tolerant read; the animated rows;
// the frame update allocating the streams a mode asks for.
#include "Modules/ParticleSystem/Appearance/CustomDataModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/Gradient.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the custom data columns of the particle store against a reference script and against
// values written out by hand. RunCase draws the settings, gradients and particles, writes them
// into the model's text input and appends the engine's columns to one flat float list. The first
// test compares that list with the script's answer index by index, so both sides must produce
// values in the same order. One seeded generator runs through all the cases, so a draw added or
// removed shifts everything drawn after it. The later tests need no model: they look at untouched
// columns, gradient lookups, stored bytes and animated property indices.
constexpr ParticleArrayId kColumns[8] = {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W,
                                         kParticleCustomData2X, kParticleCustomData2Y, kParticleCustomData2Z, kParticleCustomData2W};

// Colour and alpha get their own counts (2 to 8) and their own times, while the key slots are
// shared. All eight slots are filled whatever the counts, so a lookup that runs past its count
// reads a drawn value and shows up as a mismatch.
Gradient RandomGradient(std::mt19937& random, bool fixed, bool outOfOrder)
{
    // Reaches below 0 and above 1, so a clamp on one side of the comparison only would be noticed.
    std::uniform_real_distribution<float> unit(-0.2f, 1.3f);
    Gradient gradient;
    const int colorCount = 2 + static_cast<int>(random() % 7);
    const int alphaCount = 2 + static_cast<int>(random() % 7);
    for (int k = 0; k < Gradient::kMaxKeys; ++k)
    {
        // One draw a statement: every compiler builds the same keys.
        float channels[4];
        for (float& channel : channels)
            channel = unit(random);
        gradient.KeySlot(k) = ColorRGBA(channels[0], channels[1], channels[2], channels[3]);
    }
    for (int kind = 0; kind < 2; ++kind)
    {
        const int count = kind == 0 ? colorCount : alphaCount;
        std::vector<uint16_t> times(count);
        for (uint16_t& time : times)
            time = static_cast<uint16_t>(random() % 65536);
        // Sorting happens before the first time is touched below; with outOfOrder the times stay
        // as drawn.
        if (!outOfOrder)
            std::sort(times.begin(), times.end());
        // About one list in three starts at 0, which leaves no time before its first key. Nothing
        // is smaller than 0 in a uint16_t, so a sorted list stays sorted.
        if ((random() % 3) == 0)
            times.front() = 0;
        for (int k = 0; k < count; ++k)
            (kind == 0 ? gradient.ColorTimeSlot(k) : gradient.AlphaTimeSlot(k)) = times[k];
    }
    gradient.ColorKeyCountSlot() = static_cast<uint8_t>(colorCount);
    gradient.AlphaKeyCountSlot() = static_cast<uint8_t>(alphaCount);
    gradient.SetMode(fixed ? kGradientModeFixed : kGradientModeBlend);
    return gradient;
}

// Both gradient pointers are followed whatever the state says, so the value must have had both
// gradients made before it comes here.
std::string ColorText(int stream, const MinMaxGradient& value)
{
    const ColorRGBA& lo = value.minColor;
    const ColorRGBA& hi = value.maxColor;
    std::string text = "color " + std::to_string(stream) + " " + std::to_string(value.minMaxState);
    for (float channel : {lo.r, lo.g, lo.b, lo.a, hi.r, hi.g, hi.b, hi.a})
        text += " " + test::FloatText(channel);
    text += "\n" + test::GradientText(*value.minGradient) + test::GradientText(*value.maxGradient);
    return text;
}

constexpr size_t kParticles = 96;
// At 1.37 percent a step, the 299 moves add about 410 percent, so a particle passes the end of its
// life four or five times within a case.
constexpr int kSteps = 300;
constexpr float kRate = 1.37f;

// One case: the module's settings drawn, the particles ageing over the steps with the update
// called as the model describes (spawn-group calls from particle 4 on odd steps).
void RunCase(std::mt19937& random, int caseIndex, std::string& input, std::vector<float>& engine, std::vector<bool>& curved)
{
    // A fresh system for each case: no column enabled or written by an earlier case can reach this
    // one.
    test::ModuleTestSystem fixture;
    CustomDataModule& module = fixture.Modules().customData;
    module.enabled = true;
    const int colorState = caseIndex % 5;
    for (int s = 0; s < 2; ++s)
    {
        // Stream 0 runs through the vector counts and kinds, stream 1 through the colour modes;
        // every fifth case swaps them, one case in seven turns stream 1 off.
        const bool vector = (s == 0) != (caseIndex % 5 == 4);
        // Case 4 swaps the streams, so stream 0 takes colours and stream 1 vectors; case 6 keeps
        // stream 0 as a vector and turns stream 1 off.
        module.mode[s] = caseIndex % 7 == 6 && s == 1 ? kCustomDataDisabled : (vector ? kCustomDataVector : kCustomDataColor);
        module.vectorComponentCount[s] = 1 + caseIndex % 4;
        for (int c = 0; c < 4; ++c)
        {
            static constexpr MinMaxCurveState kModes[] = {kMinMaxCurveScalar, kMinMaxCurveScalarRange, kMinMaxCurveScaledCurve,
                                                          kMinMaxCurveCurveRange};
            // Kinds 0 to 3 index kModes. Kind 4 would lie past its end, so it is caught in the
            // call below and becomes a second scaled curve.
            const int kind = static_cast<int>((caseIndex + c) % 5);
            const test::CurveCase curve =
                test::RandomCurveCase(random, kind == 4 ? kMinMaxCurveScaledCurve : kModes[kind], -3.0f, 3.0f, kind == 2 ? 5 : 3);
            test::ApplyCurveCase(curve, module.Vector(s, c));
            input += "curve v" + std::to_string(s) + "_" + std::to_string(c) + " " + test::CurveCaseText(curve) + "\n";
            // Eight flags a case, stream first and component second, which is the order of
            // kColumns; the comparison finds them at caseIndex * 8 + column.
            curved.push_back(kind >= 2);
        }
    }
    for (int s = 0; s < 2; ++s)
    {
        MinMaxGradient& value = *module.colors[s];
        // Both gradients made (the two-gradient mode needs them), then the case's mode.
        value.SetState(kMinMaxGradientGradientRange);
        value.SetState(static_cast<int16_t>((colorState + s) % 5));
        // 1.4, -0.2 and 2.0 lie outside 0 to 1, so clamping by only one of engine and model would
        // show.
        value.minColor = ColorRGBA(0.1f, 1.4f, -0.2f, 0.5f);
        value.maxColor = ColorRGBA(0.9f, 0.3f, 0.6f, 2.0f);
        // True for cases 10 and 21 of the 22.
        const bool outOfOrder = caseIndex % 11 == 10;
        *value.minGradient = RandomGradient(random, (caseIndex / 2) % 2 == 1, outOfOrder);
        *value.maxGradient = RandomGradient(random, (caseIndex / 3) % 2 == 1, outOfOrder);
        input += ColorText(s, value);
    }
    const std::string head = "case " + std::to_string(kParticles) + " " + std::to_string(kSteps) + " " + std::to_string(module.mode[0]) + " " +
                             std::to_string(module.vectorComponentCount[0]) + " " + std::to_string(module.mode[1]) + " " +
                             std::to_string(module.vectorComponentCount[1]) + " " + test::FloatText(kRate) + "\n";
    // The head goes before everything already in input, so the caller has to pass a string that is
    // empty at the start of the case.
    input = head + input;
    fixture.Resize(kParticles);
    ParticleStore& store = fixture.Store();
    // Streams count from 1 in these calls and from 0 in module.mode. A stream that is off gets no
    // columns, and the collection below puts 0 in their place.
    for (int stream = 1; stream <= 2; ++stream)
        if (module.UsesStream(stream))
            store.EnableCustomData(stream);
    float* ages = store.Floats(kParticleAgePercent);
    uint32_t* seeds = store.Words(kParticleRandomSeed);
    for (size_t i = 0; i < kParticles; ++i)
    {
        seeds[i] = static_cast<uint32_t>(random());
        ages[i] = std::uniform_real_distribution<float>(0.0f, 99.0f)(random);
        input += "p " + std::to_string(seeds[i]) + " " + test::FloatText(ages[i]) + "\n";
    }
    input += "end\n";
    for (int step = 0; step < kSteps; ++step)
    {
        if (step > 0)
            for (size_t i = 0; i < kParticles; ++i)
            {
                // 99.5 becomes 100.87 and wraps to 0.87. The seed is left alone, so the particle
                // keeps its random draws in its next life.
                ages[i] = ages[i] + kRate;
                if (ages[i] >= 100.0f)
                    ages[i] = ages[i] - 100.0f;
            }
        // On odd steps particles 0 to 3 are left out and keep the values of the step before,
        // although their ages have moved on.
        module.Update(store, step % 2 == 1 ? 4 : 0, kParticles);
        // Writes particle by particle with the eight columns innermost; k / 4 is the stream's
        // index. The failure message below undoes this order.
        for (size_t i = 0; i < kParticles; ++i)
            for (int k = 0; k < 8; ++k)
                engine.push_back(store.hasCustomData[k / 4] ? store.Floats(kColumns[k])[i] : 0.0f);
    }
}

// The cases run first and the script once at the end, over the joined input of all of them.
TEST(CustomDataModule, BothStreamsFollowTheModelOverThreeHundredSteps)
{
    std::mt19937 random(1100u);
    std::string input;
    std::vector<float> engine;
    std::vector<bool> curved;
    constexpr int kCases = 22;
    for (int c = 0; c < kCases; ++c)
    {
        // Empty for each case, because RunCase puts its head line in front of whatever the string
        // holds.
        std::string caseInput;
        RunCase(random, c, caseInput, engine, curved);
        input += caseInput;
    }
    const std::vector<float> model = test::RunModelFloats("SheetCustomDataReference.py", "custom", input);
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(model.size(), engine.size());
    int failures = 0;
    // 96 x 300 x 8 = 230400 floats a case. Index 230409, for example, is case 1, step 0, particle
    // 1, column 1.
    const size_t perCase = kParticles * kSteps * 8;
    for (size_t i = 0; i < model.size() && failures < 10; ++i)
    {
        const size_t caseIndex = i / perCase;
        const int column = static_cast<int>(i % 8);
        // Curves take the polynomial forms in the engine and the keys' Hermite segments in the
        // model; everything else is the same float arithmetic.
        const bool curveColumn = curved[caseIndex * 8 + column];
        // The curve tolerance grows with values above 1: at 3 it is 6e-5. Columns without a curve
        // get a fixed 1e-6.
        const float tolerance = curveColumn ? 2e-5f * std::max(1.0f, std::fabs(model[i])) : 1e-6f;
        // Written as a negated "within tolerance" so that a NaN on either side, for which the
        // comparison is false, counts as a failure.
        if (!(std::fabs(engine[i] - model[i]) <= tolerance))
        {
            ++failures;
            ADD_FAILURE() << "case " << caseIndex << " step " << (i % perCase) / (kParticles * 8) << " particle " << (i / 8) % kParticles << " column "
                          << column << ": " << engine[i] << " against " << model[i];
        }
    }
}

// Only stream 1 is given a mode; stream 2 stays off although its columns exist, so what is read
// back from it can only be the script's data.
TEST(CustomDataModule, AnOffStreamKeepsScriptDataAndAVectorKeepsItsUpperComponents)
{
    test::ModuleTestSystem fixture;
    CustomDataModule& module = fixture.Modules().customData;
    module.enabled = true;
    module.mode[0] = kCustomDataVector;
    module.vectorComponentCount[0] = 2;
    module.Vector(0, 0).Reset(kMinMaxCurveScalar, 5.0f);
    module.Vector(0, 1).Reset(kMinMaxCurveScalarRange, 3.0f);
    // With the 3 from Reset this makes the range 1 to 3 that the y checks below expect.
    module.Vector(0, 1).minScalar = 1.0f;
    // Component 2 lies at the count of 2, so a 9 appearing in z would mean the count was ignored.
    module.Vector(0, 2).Reset(kMinMaxCurveScalar, 9.0f);
    fixture.Resize(8);
    ParticleStore& store = fixture.Store();
    store.EnableCustomData(1);
    store.EnableCustomData(2);
    // Distinct seeds, so that the particles can draw different values from the same range.
    for (size_t i = 0; i < 8; ++i)
        store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 40503u + 1u);
    std::vector<Vector4f> script(8, Vector4f(7.0f, 8.0f, 9.0f, 10.0f));
    ASSERT_EQ(store.SetCustomData(2, script.data(), 8), 8);
    module.Update(store, 0, 8);
    std::vector<Vector4f> first(8), second(8);
    store.GetCustomData(1, first.data(), 8);
    store.GetCustomData(2, second.data(), 8);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(first[i].x, 5.0f);
        EXPECT_GE(first[i].y, 1.0f);
        EXPECT_LE(first[i].y, 3.0f);
        EXPECT_EQ(first[i].z, 0.0f) << "components at or above the count are not written";
        EXPECT_EQ(second[i].x, 7.0f) << "an off stream keeps what a script put there";
        EXPECT_EQ(second[i].w, 10.0f);
    }
    EXPECT_NE(first[0].y, first[1].y) << "particles draw apart";
    // Two steps on, a particle keeps its draw.
    store.Floats(kParticleAgePercent)[0] = 60.0f;
    // The age was just moved to 60, so an equal y afterwards shows that the draw hangs on the seed
    // and not on the age.
    const float before = first[0].y;
    module.Update(store, 0, 8);
    store.GetCustomData(1, first.data(), 8);
    EXPECT_EQ(first[0].y, before);
}

// Results are laid out by channel and then by lane: out[2][0] is the blue of the first lane,
// out[3][0] its alpha.
TEST(CustomDataModule, GradientRows)
{
    Gradient blend;
    const GradientColorKey colors[] = {{ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f), 0.25f}, {ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), 0.75f}};
    const GradientAlphaKey alphas[] = {{0.5f, 0.0f}, {1.0f, 1.0f}};
    blend.SetKeys(colors, 2, alphas, 2);
    Float4 out[4];
    // Key times are 16-bit steps of 1 / 65535, and 0.25 would be step 16383.75. Reading the stored
    // time back gives the exact position of the key.
    const float t0 = static_cast<float>(blend.GetColorTime(0)) / 65535.0f;
    EvaluateGradientFloat4<true>(blend, Splat4(t0), out);
    EXPECT_FLOAT_EQ(out[0][0], 0.2f) << "at the first key: the first key's colour";
    EXPECT_FLOAT_EQ(out[2][0], 0.6f);
    EvaluateGradientFloat4<true>(blend, Splat4(0.0f), out);
    EXPECT_FLOAT_EQ(out[1][0], 0.4f) << "before the first key: clamped to it";
    EXPECT_FLOAT_EQ(out[3][0], 0.5f);
    Gradient fixed = blend;
    fixed.SetMode(kGradientModeFixed);
    // The template argument goes with the gradient's mode, true for blend and false for fixed. 0.5
    // lies between 0.25 and 0.75, so the red of the second key is expected.
    EvaluateGradientFloat4<false>(fixed, Splat4(0.5f), out);
    EXPECT_FLOAT_EQ(out[0][0], 1.0f) << "between keys a fixed gradient shows the later key";
    EvaluateGradientFloat4<false>(fixed, Splat4(t0), out);
    EXPECT_FLOAT_EQ(out[0][0], 0.2f) << "at a key, that key";
    // One key of each: white, alpha 1.
    Gradient single;
    single.ColorKeyCountSlot() = 1;
    single.AlphaKeyCountSlot() = 1;
    // 0.1 in all channels, so the expected 1 cannot have come from the key.
    single.KeySlot(0) = ColorRGBA(0.1f, 0.1f, 0.1f, 0.1f);
    EvaluateGradientFloat4<true>(single, Splat4(0.3f), out);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[c][0], 1.0f);
    // Damaged key counts and descending times: the search stays inside the eight keys.
    Gradient damaged = blend;
    // Both counts are beyond the eight slots a gradient has.
    damaged.ColorKeyCountSlot() = 200;
    damaged.AlphaKeyCountSlot() = 9;
    // Falls from 65535 to 9535 at slot 7, so the cast loses nothing.
    for (int k = 0; k < Gradient::kMaxKeys; ++k)
        damaged.ColorTimeSlot(k) = static_cast<uint16_t>(65535 - k * 8000);
    EvaluateGradientFloat4<true>(damaged, Float4{0.0f, 0.3f, 0.7f, 1.0f}, out);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_TRUE(std::isfinite(out[0][lane]));
}

// The module's stored form without the second stream's colour.
struct StoredWithoutSecondColor
{
    // The same type name as the real module, so that the tree described from this struct stands
    // for a stored CustomDataModule.
    static constexpr const char* kTypeName = "CustomDataModule";
    StoredWithoutSecondColor()
    {
        color0.Reset(kMinMaxGradientFixedColor);
        for (MinMaxCurve& curve : vectors)
            curve.Reset(kMinMaxCurveScalar, 0.0f);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[] = {"vector0_0", "vector0_1", "vector0_2", "vector0_3",
                                                 "vector1_0", "vector1_1", "vector1_2", "vector1_3"};
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(mode0, "mode0");
        transfer.Transfer(count0, "vectorComponentCount0");
        transfer.Transfer(color0, "color0");
        for (int c = 0; c < 4; ++c)
            transfer.Transfer(vectors[c], kNames[c]);
        // The second stream follows the order of the first, but goes from its count straight to
        // its vectors: this is where "color1" is left out. Entries 4 to 7 of vectors belong to it.
        transfer.Transfer(mode1, "mode1");
        transfer.Transfer(count1, "vectorComponentCount1");
        for (int c = 4; c < 8; ++c)
            transfer.Transfer(vectors[c], kNames[c]);
    }
    bool enabled = false;
    int32_t mode0 = 0;
    int32_t count0 = 4;
    int32_t mode1 = 0;
    int32_t count1 = 4;
    MinMaxGradient color0{kMemParticles};
    MinMaxCurve vectors[8] = {MinMaxCurve(kMemParticles), MinMaxCurve(kMemParticles), MinMaxCurve(kMemParticles), MinMaxCurve(kMemParticles),
                              MinMaxCurve(kMemParticles), MinMaxCurve(kMemParticles), MinMaxCurve(kMemParticles), MinMaxCurve(kMemParticles)};
};

TEST(CustomDataModule, StoredFormLimitsAndTheTolerantRead)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    // Values beyond both ends of each range: mode 7 is read as colour and -2 as disabled, count 9
    // as 4 and 0 as 1.
    const int32_t modes[2] = {7, -2};
    const int32_t counts[2] = {9, 0};
    test::CustomDataFieldBytes(bytes, modes, counts);
    CustomDataModule module(kMemParticles);
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.mode[0], kCustomDataColor);
    EXPECT_EQ(module.mode[1], kCustomDataDisabled);
    EXPECT_EQ(module.vectorComponentCount[0], 4);
    EXPECT_EQ(module.vectorComponentCount[1], 1);
    // The limits change values but not the layout, so writing gives as many bytes as were read.
    EXPECT_EQ(test::WriteValueBytes(module).size(), bytes.Size());

    // A stored tree without "color1" leaves that gradient as it is; the others are read.
    StoredWithoutSecondColor older;
    older.mode1 = 1;
    older.color0.SetState(kMinMaxGradientColorRange);
    older.color0.minColor = ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f);
    TypeTree tree;
    test::DescribeValue(older, tree);
    CustomDataModule target(kMemParticles);
    // Set before the read to something recognisable, so that a reset of the gradient missing from
    // the tree would be seen.
    target.color1.SetState(kMinMaxGradientColorRange);
    target.color1.maxColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_TRUE(test::ReadValueWithTree(tree, test::WriteValueBytes(older), target));
    EXPECT_EQ(target.mode[1], kCustomDataVector);
    EXPECT_EQ(target.color0.minMaxState, kMinMaxGradientColorRange);
    EXPECT_EQ(target.color0.minColor.r, 0.5f);
    EXPECT_EQ(target.color1.minMaxState, kMinMaxGradientColorRange);
    EXPECT_EQ(target.color1.maxColor.g, 0.5f);
}

TEST(CustomDataModule, AnimatedRows)
{
    CustomDataModule module(kMemParticles);
    struct Row
    {
        int32_t index;
        float value;
        float readBack;
    };
    // A switch turns on when the magnitude exceeds 0.001: 0.001 itself reads back 0 and -1 reads
    // back 1. Index 40 lies past the table and reads 0.
    const Row rows[] = {{0, 0.0005f, 0.0f}, {0, 0.002f, 1.0f}, {0, 0.001f, 0.0f}, {0, -1.0f, 1.0f}, {1, 2.5f, 2.5f},
                        {16, -4.0f, -4.0f}, {17, 0.3f, 0.3f}, {32, 7.0f, 7.0f}, {40, 3.0f, 0.0f}};
    for (const Row& row : rows)
    {
        module.SetAnimatedProperty(row.index, row.value);
        EXPECT_EQ(module.GetAnimatedProperty(row.index), row.readBack) << row.index << " " << row.value;
    }
    EXPECT_EQ(module.vector0_0.scalar, 2.5f);
    EXPECT_EQ(module.vector1_3.minScalar, -4.0f);
    EXPECT_EQ(module.color0.minColor.r, 0.3f);
    EXPECT_EQ(module.color1.maxColor.a, 7.0f);
    // One switch, eight curves with two scalars each (1 to 16) and two gradients with two colours
    // of four channels (17 to 32) make 33.
    EXPECT_EQ(std::size(CustomDataModule::kAnimatedProperties), 33u);
    EXPECT_STREQ(CustomDataModule::kAnimatedProperties[16].path, "CustomDataModule.vector1_3.minScalar");
    // The gradients start at 17; eight channels of color0 and four of color1.minColor come first,
    // so 17 + 12 = 29.
    EXPECT_STREQ(CustomDataModule::kAnimatedProperties[29].path, "CustomDataModule.color1.maxColor.r");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
