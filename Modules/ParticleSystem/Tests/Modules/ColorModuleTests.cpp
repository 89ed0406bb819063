// The colour over lifetime and colour by speed modules against the NumPy model
// (Tests/Fixtures/ColorModuleReference.py): the baked tables of random gradients bit for bit;
// 300 frames of particles whose ages advance and whose speeds ramp, in every mode with blend and
// fixed gradients over key layouts of 2 to 8 keys (keys at 0 and 65535, equal colour and alpha
// times, a fixed key at 16384), both modules in the colour pass, byte for byte (and a model with
// the two multiplies swapped that must disagree); the edge rows of the kernels; the single
// particle's colour; the stored forms with the range rule and the animated rows.
#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"
#include "Modules/ParticleSystem/Modules/ParticleRecordQueries.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Tools/TestSupport/SystemPython.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds gradients and particle colours from fixed seeds, hands them to a Python model as text and
// compares the answers bit by bit, with colours as packed words. RandomGradient feeds both the
// table test and the pass test. In the pass test a ColorCase goes through ColorInput to
// RunFramesModel, while CompareFrames sets the same case up in a fixture and runs it frame by
// frame. Ages and speeds are not in the text, so the model has to repeat the formulas of
// CompareFrames. The other tests use small inputs worked out by hand, some of them through
// PassColor.
uint32_t Word(ColorRGBA32 color) { return color.GetPackedLittleEndian(); }

// The tests cast the numbers 0 to 4 to this type and treat 3 as the fixed quarter layout, so the
// order and the count of the entries matter.
enum class KeyLayout
{
    kRandom,
    kEnds,
    // The alpha keys take over the colour keys' times, so each time serves both.
    kSharedTimes,
    kFixedQuarter,
    kMany,
};

// A gradient of the layout, blend or fixed.
Gradient RandomGradient(std::mt19937& random, KeyLayout layout, bool fixed)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int colorCount = layout == KeyLayout::kMany ? 8 : (layout == KeyLayout::kEnds ? 2 : 2 + static_cast<int>(random() % 4));
    // At least two alpha keys in each layout, which keeps the division by alphaCount - 1 further
    // down away from zero.
    const int alphaCount =
        layout == KeyLayout::kSharedTimes ? colorCount : (layout == KeyLayout::kMany ? 8 : 2 + static_cast<int>(random() % 3));
    Gradient gradient;
    // The slots beyond the key counts are filled too, so reading too far picks up a random colour.
    // Red runs from -0.1 to 1.1 to put some values outside the byte range.
    for (int k = 0; k < Gradient::kMaxKeys; ++k)
        gradient.KeySlot(k) = ColorRGBA(unit(random) * 1.2f - 0.1f, unit(random), unit(random), unit(random));
    std::vector<uint16_t> times(colorCount);
    for (int k = 0; k < colorCount; ++k)
        times[k] = static_cast<uint16_t>(random() % 65536);
    if (layout == KeyLayout::kEnds || layout == KeyLayout::kFixedQuarter)
    {
        // The time 16384 is set before the sort and need not stay first: 16384, 9000 and 65535
        // become 9000, 16384 and 65535.
        times.front() = layout == KeyLayout::kFixedQuarter ? 16384 : 0;
        times.back() = 65535;
    }
    // The times were drawn in any order and have to ascend before they go into the key slots.
    std::sort(times.begin(), times.end());
    for (int k = 0; k < colorCount; ++k)
        gradient.ColorTimeSlot(k) = times[k];
    // Without shared times the alpha keys are spread evenly: four keys land at 0, 21845, 43690 and
    // 65535.
    for (int k = 0; k < alphaCount; ++k)
        gradient.AlphaTimeSlot(k) = layout == KeyLayout::kSharedTimes ? times[k] : static_cast<uint16_t>(k * 65535 / (alphaCount - 1));
    gradient.ColorKeyCountSlot() = static_cast<uint8_t>(colorCount);
    gradient.AlphaKeyCountSlot() = static_cast<uint8_t>(alphaCount);
    gradient.SetMode(fixed || layout == KeyLayout::kFixedQuarter ? kGradientModeFixed : kGradientModeBlend);
    return gradient;
}

// The layout repeats every five gradients and the requested mode every two, so ten in a row cover
// each pairing. The fixed quarter layout stays fixed whatever is requested.
TEST(ColorModules, TheBakedTableFollowsTheModelBitForBit)
{
    std::mt19937 random(345u);
    std::vector<Gradient> gradients;
    for (int i = 0; i < 2000; ++i)
        gradients.push_back(RandomGradient(random, static_cast<KeyLayout>(i % 5), (i & 1) != 0));
    std::string input;
    for (const Gradient& gradient : gradients)
        input += test::GradientText(gradient);
    test::TempFolder folder;
    const std::string inputPath = folder.Join("tables-in.txt");
    const std::string outputPath = folder.Join("tables-out.txt");
    {
        // The inner scope closes the stream, which flushes the text to disk before the model opens
        // it.
        std::ofstream out(inputPath);
        out << input;
    }
    const test::PythonModelRun model = test::RunPythonModel(
        {MORIX_PARTICLE_FIXTURES "/ColorModuleReference.py", "tables", inputPath, outputPath}, {.outputFile = outputPath});
    ASSERT_TRUE(model.ran);
    std::ifstream lines(outputPath);
    for (size_t g = 0; g < gradients.size(); ++g)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        int count = 0;
        words >> count;
        // One line of the model belongs to one gradient: the entry count, then time, colour and
        // inverse delta for sixteen slots.
        OptimizedGradient table{};
        table.Build(gradients[g]);
        ASSERT_EQ(table.count, count) << test::GradientText(gradients[g]);
        // Rounds the count up to a multiple of four, so 5 gives 8. Times and colours are compared
        // up to there, which also checks the filler slots after the last entry.
        const int padded = (count + 3) & ~3;
        for (int k = 0; k < 16; ++k)
        {
            std::string time, color, inverse;
            words >> time >> color >> inverse;
            if (k >= padded)
                continue;
            uint32_t timeBits, inverseBits;
            // Comparing the bit patterns tells 0.0 from -0.0 and shows a difference in the last
            // bit, which a float comparison with a tolerance would let through.
            std::memcpy(&timeBits, &table.times[k], 4);
            std::memcpy(&inverseBits, &table.inverseDeltas[k], 4);
            EXPECT_EQ(timeBits, std::stoul(time, nullptr, 16)) << test::GradientText(gradients[g]) << " slot " << k;
            EXPECT_EQ(Word(table.colors[k]), std::stoul(color, nullptr, 16)) << test::GradientText(gradients[g]) << " slot " << k;
            // Slot 0 has no entry before it, and the filler slots lie past the last one, so their
            // inverse deltas are left out.
            if (k >= 1 && k < count)
            {
                EXPECT_EQ(inverseBits, std::stoul(inverse, nullptr, 16)) << test::GradientText(gradients[g]) << " slot " << k;
            }
        }
        // Stops at the first gradient that differs, so one error does not fill the log with up to
        // 2000 reports.
        if (HasFailure())
            return;
    }
}

// One setup for both modules together with its particles. The vectors seeds and colors run in
// parallel, and the length of seeds is the particle count.
struct ColorCase
{
    int frames = 300;
    // Kept as plain integers so that a case can hold a mode the enum does not have.
    int16_t lifetimeMode = 1;
    int16_t speedMode = 1;
    Vector2f range{0.0f, 3.0f};
    // Index 0 is the minimum colour and index 1 the maximum. The gradient pairs below go the other
    // way round: index 0 is the maximum gradient.
    ColorRGBA lifetimeColors[2];
    ColorRGBA speedColors[2];
    Gradient lifetimeGradients[2];
    Gradient speedGradients[2];
    std::vector<uint32_t> seeds;
    std::vector<uint32_t> colors;
};

std::string ColorText(const ColorRGBA& c)
{
    return test::FloatText(c.r) + " " + test::FloatText(c.g) + " " + test::FloatText(c.b) + " " + test::FloatText(c.a);
}

// Prints the case in the order the model reads it. Seeds and packed colours are decimal, and the
// particle count in the first line tells how many of those rows follow.
std::string ColorInput(const ColorCase& row)
{
    std::string text = "case " + std::to_string(row.frames) + " " + std::to_string(row.seeds.size()) + " " +
                       std::to_string(row.lifetimeMode) + " " + std::to_string(row.speedMode) + " " + test::FloatText(row.range.x) + " " +
                       test::FloatText(row.range.y) + "\n";
    text += "lifetime " + ColorText(row.lifetimeColors[0]) + " " + ColorText(row.lifetimeColors[1]) + "\n";
    text += test::GradientText(row.lifetimeGradients[0]) + test::GradientText(row.lifetimeGradients[1]);
    text += "speed " + ColorText(row.speedColors[0]) + " " + ColorText(row.speedColors[1]) + "\n";
    text += test::GradientText(row.speedGradients[0]) + test::GradientText(row.speedGradients[1]);
    for (size_t i = 0; i < row.seeds.size(); ++i)
        text += std::to_string(row.seeds[i]) + " " + std::to_string(row.colors[i]) + "\n";
    return text + "end\n";
}

void SetGradientValue(MinMaxGradient& value, MinMaxGradientState mode, const ColorRGBA colors[2], const Gradient gradients[2])
{
    // The two-gradient state comes first because the next two lines write through both gradient
    // pointers, which therefore have to exist. The wanted mode is put in at the end.
    value.SetState(kMinMaxGradientGradientRange);
    *value.maxGradient = gradients[0];
    *value.minGradient = gradients[1];
    value.minColor = colors[0];
    value.maxColor = colors[1];
    // Stored as given: a mode outside 0..4 too.
    value.minMaxState = mode;
}

// The engine's colour pass of every frame of the case, word by word against the model's.
size_t CompareFrames(const std::vector<ColorCase>& cases, const std::vector<uint32_t>& model, bool report)
{
    // Counts positions over the cases, frames and particles in the order of the model's flat list.
    // The result is the number of differing words, and a list that is too short or too long adds
    // one.
    size_t at = 0;
    size_t mismatches = 0;
    for (const ColorCase& row : cases)
    {
        test::ModuleTestSystem fixture;
        ParticleSystemModules& m = fixture.Modules();
        m.color.enabled = m.colorBySpeed.enabled = true;
        SetGradientValue(m.color.gradient, static_cast<MinMaxGradientState>(row.lifetimeMode), row.lifetimeColors, row.lifetimeGradients);
        SetGradientValue(m.colorBySpeed.gradient, static_cast<MinMaxGradientState>(row.speedMode), row.speedColors, row.speedGradients);
        m.colorBySpeed.range = row.range;
        const size_t n = row.seeds.size();
        fixture.Resize(n);
        ParticleStore& store = fixture.Store();
        // Rounded up to whole groups of four, so 37 particles get 40 words and the pass has room
        // for its last group.
        std::vector<uint32_t> out((n + 3) & ~size_t(3));
        for (int frame = 0; frame < row.frames; ++frame)
        {
            for (size_t i = 0; i < n; ++i)
            {
                // The particles are set anew in each frame, so a frame starts from the stored
                // colour and not from the result of the one before.
                store.Words(kParticleRandomSeed)[i] = row.seeds[i];
                store.Words(kParticleColor)[i] = row.colors[i];
                // Steps through 0 to 100 percent in hundredths: particle 2 in frame 3 gives 74 +
                // 33 = 107 and so 1.07.
                store.Floats(kParticleAgePercent)[i] = static_cast<float>((37 * i + 11 * frame) % 10001) * 0.01f;
                // Runs from 0 to 3. Half of it also goes into the module velocity on y, so the
                // total speed is about 1.118 times s and reaches 3.35, past the range's end at 3.
                // A pass that ignored the module velocity would give other colours.
                const float s = static_cast<float>((7 * i + 3 * frame) % 301) * 0.01f;
                store.Floats(kParticleVelocityX)[i] = s;
                store.Floats(kParticleVelocityY)[i] = 0.0f;
                store.Floats(kParticleModuleVelocityX)[i] = 0.0f;
                store.Floats(kParticleModuleVelocityY)[i] = s * 0.5f;
            }
            // The slots past the count hold copies of the last particle, as the update leaves them.
            for (size_t i = n; i < out.size(); ++i)
                for (int id = 0; id < kParticleArrayCount; ++id)
                    if (uint32_t* words = store.Words(static_cast<ParticleArrayId>(id)))
                        words[i] = words[n - 1];
            ParticleSystem::ApplyColorModules(m, store, out.data(), nullptr);
            for (size_t i = 0; i < n; ++i, ++at)
            {
                // A model output that ends early counts as a mismatch and stops the comparison
                // before it reads past the end.
                if (at >= model.size())
                    return mismatches + 1;
                if (out[i] != model[at])
                {
                    // Just the first eight differences are printed, with the case text cut at 3000
                    // characters. The run against the swapped model expects differences and
                    // reports none.
                    if (report && mismatches < 8)
                        ADD_FAILURE() << ColorInput(row).substr(0, 3000) << "frame " << frame << " particle " << i << ": engine "
                                      << std::hex << out[i] << " model " << model[at] << std::dec;
                    ++mismatches;
                }
            }
        }
    }
    return at == model.size() ? mismatches : mismatches + 1;
}

// Returns the model's words, or an empty vector if the run failed. Against an empty vector
// CompareFrames returns 1, so a failed swapped run cannot pass the check for more than 1000
// mismatches.
std::vector<uint32_t> RunFramesModel(const std::string& input, bool swapped)
{
    test::TempFolder folder;
    const std::string inputPath = folder.Join("frames-in.txt");
    const std::string outputPath = folder.Join("frames-out.bin");
    {
        std::ofstream out(inputPath);
        out << input;
    }
    std::vector<std::string> arguments = {MORIX_PARTICLE_FIXTURES "/ColorModuleReference.py", "frames", inputPath, outputPath};
    if (swapped)
        arguments.push_back("swapped");
    const test::PythonModelRun model = test::RunPythonModel(arguments, {.outputFile = outputPath});
    if (!model.ran)
        return {};
    // Opened as binary, since a text stream may translate bytes that look like line ends on some
    // platforms.
    std::ifstream in(outputPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    // An empty vector may return a null pointer from data(), which memcpy must not be given.
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

TEST(ColorModules, ThePassFollowsTheNumPyModelByteForByteInEveryMode)
{
    std::mt19937 random(3450u);
    std::vector<ColorCase> cases;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int layout = 0; layout < 5; ++layout)
        for (int16_t mode = 0; mode < 5; ++mode)
        {
            ColorCase row;
            row.frames = 60;
            row.lifetimeMode = mode;
            // The offset between the two modes changes with the layout, so the 25 cases cover each
            // pairing of lifetime and speed mode once.
            row.speedMode = static_cast<int16_t>((mode + layout + 1) % 5);
            // The fixed quarter layout gets a range with its ends reversed, so the colour runs
            // backwards as the speed rises.
            row.range = layout == 3 ? Vector2f(2.5f, 0.5f) : Vector2f(0.0f, 3.0f);
            for (int k = 0; k < 2; ++k)
            {
                row.lifetimeColors[k] = ColorRGBA(unit(random), unit(random) * 1.5f, unit(random), unit(random));
                row.speedColors[k] = ColorRGBA(unit(random), unit(random), unit(random) - 0.2f, unit(random));
                // Every pair of blend and fixed over the cases.
                row.lifetimeGradients[k] = RandomGradient(random, static_cast<KeyLayout>(layout), ((mode >> k) & 1) != 0);
                // Shifted by two, so the two modules use different key layouts within one case.
                row.speedGradients[k] = RandomGradient(random, static_cast<KeyLayout>((layout + 2) % 5), ((mode + layout + k) & 1) != 0);
            }
            // The first case has 37 particles, one more than a multiple of four, so the last group
            // is partly filler.
            const int n = (layout == 0 && mode == 0) ? 37 : 256;
            for (int i = 0; i < n; ++i)
            {
                row.seeds.push_back(static_cast<uint32_t>(random()));
                // Every third particle starts white, which leaves the modules' own colour visible.
                // The others test the multiplication with random words.
                row.colors.push_back(i % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random()));
            }
            cases.push_back(row);
        }
    // 300 frames in two of them, and a stored mode outside 0..4.
    cases[6].frames = 300;
    // The index is layout * 5 + mode: 6 is layout 1 with mode 1, and 18 is layout 3 with mode 3,
    // which has the reversed range.
    cases[18].frames = 300;
    cases[24].lifetimeMode = 7;
    // The text is built after the changes above, so the model gets the same frame counts and the
    // same odd mode.
    std::string input;
    for (const ColorCase& row : cases)
        input += ColorInput(row);
    const std::vector<uint32_t> model = RunFramesModel(input, false);
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(CompareFrames(cases, model, true), 0u);
    // The single-particle multiply in the bulk pass is a different answer.
    EXPECT_GT(CompareFrames(cases, RunFramesModel(input, true), false), 1000u);
}

TEST(ColorModules, EdgeRowsOfTheKernels)
{
    // ToColorRGBA32 of 1.5, -0.2 and 0.5.
    EXPECT_EQ(ToColorRGBA32(ColorRGBA(1.5f, -0.2f, 0.5f, 1.0f)), ColorRGBA32(255, 0, 128, 255));
    // The byte lerp: 0 to 255 by 0, 128 and 255 gives 0, 128 and 254.
    const Color4 lerped = LerpColorRGBA32(Color4{0, 0, 0, 0}, Color4{255, 255, 255, 255}, Int4{0, 128, 255, 255});
    EXPECT_EQ(lerped[0], 0u);
    EXPECT_EQ(lerped[1], 128u);
    EXPECT_EQ(lerped[2], 254u);
    // The weight is cut off and not rounded: 0.5 * 255 = 127.5 gives 127, while ToColorRGBA32
    // turns the same 0.5 into 128. NaN becomes 0.
    EXPECT_EQ(ColorWeight4(Float4{1.0f, 0.0f, 0.5f, std::nanf("")})[0], 255);
    EXPECT_EQ(ColorWeight4(Float4{1.0f, 0.0f, 0.5f, std::nanf("")})[2], 127);
    EXPECT_EQ(ColorWeight4(Float4{1.0f, 0.0f, 0.5f, std::nanf("")})[3], 0);
    // The two multiplies: 200 by 3 is 3 in one and 2 in the other; white and half.
    EXPECT_EQ(MultiplyColorRGBA32(ColorRGBA32(200, 255, 7, 0), ColorRGBA32(3, 255, 255, 9)), ColorRGBA32(3, 255, 7, 0));
    // Rounds to the nearest value: 200 * 3 / 255 is 2.35 and gives 2, and 128 * 128 / 255 is 64.25
    // and gives 64.
    EXPECT_EQ(MultiplyColorRGBA32Rounded(ColorRGBA32(200, 255, 128, 0), ColorRGBA32(3, 77, 128, 9)), ColorRGBA32(2, 77, 64, 0));
    EXPECT_EQ(MultiplyColorRGBA32(ColorRGBA32(200, 100, 7, 1), ColorRGBA32(0, 0, 0, 0)), ColorRGBA32(0, 0, 0, 0));

    // A fixed gradient with colour keys at 16384 and 65535: the table gives the first key up to
    // its entry time (16384/65535 - 1/65535) and the second from there on, the float kernel up
    // to 16384/65535.
    Gradient fixed;
    const GradientColorKey keys[2] = {{ColorRGBA(1, 0, 0, 1), 16384.0f / 65535.0f}, {ColorRGBA(0, 0, 1, 1), 1.0f}};
    fixed.SetColorKeys(keys, 2);
    fixed.SetMode(kGradientModeFixed);
    // The key time passes through a 16-bit integer. The numbers below hold only if the quotient
    // comes back as exactly 16384.
    ASSERT_EQ(fixed.GetColorTime(0), 16384);
    OptimizedGradient table{};
    table.Build(fixed);
    const float entry = 16384.0f * std::bit_cast<float>(uint32_t(0x37800080u)) - std::bit_cast<float>(uint32_t(0x37800080u));
    // The largest float below the entry time, so the first two lanes test the switch from both
    // sides with nothing between them.
    const float below = std::nextafter(entry, 0.0f);
    const Color4 tabled = EvaluateOptimizedGradientFixed4(table, Float4{below, entry, 0.25f, 1.0f});
    EXPECT_EQ(tabled[0], Word(ColorRGBA32(255, 0, 0, 255)));
    EXPECT_EQ(tabled[1], Word(ColorRGBA32(0, 0, 255, 255)));
    // The time 0.25 lies between the table's switch near 0.249989 and the key's own time near
    // 0.250004. The table already gives blue here.
    EXPECT_EQ(tabled[2], Word(ColorRGBA32(0, 0, 255, 255)));
    EXPECT_EQ(tabled[3], Word(ColorRGBA32(0, 0, 255, 255)));
    const Color4 floated = EvaluateGradient4(fixed, Float4{below, 16384.0f / 65535.0f, 0.2501f, 1.0f});
    EXPECT_EQ(floated[0], Word(ColorRGBA32(255, 0, 0, 255)));
    EXPECT_EQ(floated[1], Word(ColorRGBA32(255, 0, 0, 255)));
    EXPECT_EQ(floated[2], Word(ColorRGBA32(0, 0, 255, 255)));
    // A blend table at t 1.0 gives the last keys' colour, a key at 65535 repeating the closing 1.0.
    Gradient blend;
    const GradientColorKey blendKeys[2] = {{ColorRGBA(0, 1, 0, 1), 0.0f}, {ColorRGBA(0.2f, 0.4f, 0.6f, 1), 1.0f}};
    blend.SetColorKeys(blendKeys, 2);
    // The table is used again, so Build has to replace what the fixed gradient left in it.
    table.Build(blend);
    const Color4 ends = EvaluateOptimizedGradientBlend4(table, Splat4(1.0f));
    EXPECT_EQ(ends[0], Word(ToColorRGBA32(ColorRGBA(0.2f, 0.4f, 0.6f, 1))));

    // The speed parameter of the ranges (2, 2), (0, 0) and (5, 1).
    struct RangeRow
    {
        Vector2f range;
        float speed;
        float t;
    };
    // The range (2, 2) has no width, yet it rises from speed 2 to 2.5 without dividing by zero,
    // and (0, 0) stays at 0. The reversed (5, 1) falls from 1 at speed 1 to 0 at speed 5, and
    // speed 6 is held at 0.
    const RangeRow ranges[] = {{{2, 2}, 2.0f, 0.0f}, {{2, 2}, 2.25f, 0.5f}, {{2, 2}, 2.5f, 1.0f}, {{0, 0}, 3.0f, 0.0f},
                               {{5, 1}, 1.0f, 1.0f}, {{5, 1}, 3.0f, 0.5f},  {{5, 1}, 6.0f, 0.0f}, {{0, 1}, 0.5f, 0.5f}};
    for (const RangeRow& row : ranges)
    {
        const ParticleRangeRemap remap = BuildRangeRemap(row.range.x, row.range.y);
        EXPECT_NEAR(SpeedParameter4(Splat4(row.speed), remap.scale, remap.offset)[0], row.t, 1e-6f) << row.range.x << " " << row.range.y;
    }
    EXPECT_EQ(SpeedParameter4(Splat4(std::nanf("")), 1.0f, 0.0f)[0], 0.0f) << "a NaN speed reads the start";
}

// One particle through the colour pass of the modules.
uint32_t PassColor(ParticleSystemModules& m, test::ModuleTestSystem& fixture, float age, float speed, uint32_t start = 0xFFFFFFFFu)
{
    fixture.Resize(1);
    ParticleStore& store = fixture.Store();
    store.Floats(kParticleAgePercent)[0] = age;
    store.Floats(kParticleVelocityX)[0] = speed;
    store.Words(kParticleColor)[0] = start;
    // The seed is the same in each call, so two calls that differ in age make the same random
    // draw.
    store.Words(kParticleRandomSeed)[0] = 5u;
    // Four words for one particle, because the pass works on whole groups.
    uint32_t out[4] = {};
    ParticleSystem::ApplyColorModules(m, store, out, nullptr);
    return out[0];
}

TEST(ColorModules, EdgeRowsOfTheModules)
{
    test::ModuleTestSystem fixture;
    ParticleSystemModules& m = fixture.Modules();
    EXPECT_EQ(m.color.gradient.GetState(), kMinMaxGradientFixedGradient);
    EXPECT_NE(m.color.gradient.maxGradient, nullptr);
    EXPECT_EQ(m.colorBySpeed.range, Vector2f(0.0f, 1.0f));
    m.color.enabled = m.colorBySpeed.enabled = true;
    // The start colour has four different bytes and is not white, so a lost or swapped channel
    // would show.
    EXPECT_EQ(PassColor(m, fixture, 37.0f, 0.7f, 0x80402010u), 0x80402010u) << "the default modules change nothing";
    m.colorBySpeed.enabled = false;
    m.color.gradient.SetState(kMinMaxGradientFixedColor);
    m.color.gradient.maxColor = ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(PassColor(m, fixture, 80.0f, 0.0f), Word(ColorRGBA32(255, 128, 0, 255)));
    // Mode 4: the draw alone picks the colour, whatever the age.
    m.color.gradient.SetState(kMinMaxGradientGradientSample);
    const GradientColorKey ramp[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
    // The key colours run from black to white at full alpha, which makes the position on the
    // gradient readable from the result.
    m.color.gradient.maxGradient->SetColorKeys(ramp, 2);
    EXPECT_EQ(PassColor(m, fixture, 10.0f, 0.0f), PassColor(m, fixture, 90.0f, 0.0f));
    // Mode 1 at ages 0 and 100: the gradient's start and end.
    m.color.gradient.SetState(kMinMaxGradientFixedGradient);
    EXPECT_EQ(PassColor(m, fixture, 0.0f, 0.0f), Word(ColorRGBA32(0, 0, 0, 255)));
    EXPECT_EQ(PassColor(m, fixture, 100.0f, 0.0f), Word(ColorRGBA32(255, 255, 255, 255)));
    // Colour by speed at rest and beyond its range.
    m.color.enabled = false;
    m.colorBySpeed.enabled = true;
    m.colorBySpeed.gradient.maxGradient->SetColorKeys(ramp, 2);
    EXPECT_EQ(PassColor(m, fixture, 50.0f, 0.0f), Word(ColorRGBA32(0, 0, 0, 255)));
    // Speed 4 is past the default range's end at 1 and holds the last colour instead of wrapping
    // round.
    EXPECT_EQ(PassColor(m, fixture, 50.0f, 4.0f), Word(ColorRGBA32(255, 255, 255, 255)));
}

TEST(ColorModules, TheSingleParticleColourOfTheScriptCall)
{
    test::ModuleTestSystem fixture;
    ParticleSystemModules& m = fixture.Modules();
    const GradientColorKey ramp[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
    m.color.gradient.maxGradient->SetColorKeys(ramp, 2);
    ParticleRecordView record{Vector3f(0, 0, 0), Vector3f(0, 0, 0), 9u, 0.5f, 2.0f};
    const ColorRGBA32 white(255, 255, 255, 255);
    // The gradient is already changed at this point, so the unchanged white shows that a disabled
    // module takes no part.
    EXPECT_EQ(GetParticleCurrentColor(m, record, white), white) << "both modules off";
    m.color.enabled = true;
    // Start 2, remaining 0.5: t = 0.75.
    EXPECT_EQ(GetParticleCurrentColor(m, record, white), MultiplyColorRGBA32(white, ToColorRGBA32(ColorRGBA(0.75f, 0.75f, 0.75f, 1))));
    // The age is the elapsed share of the start lifetime, which a start lifetime of 0 would turn
    // into a division by zero.
    record.startLifetime = 0.0f;
    EXPECT_EQ(GetParticleCurrentColor(m, record, white), ColorRGBA32(0, 0, 0, 255)) << "a start lifetime of 0 reads t 0";
    // The colour by speed after it, at the record's velocity plus animated velocity.
    m.colorBySpeed.enabled = true;
    m.colorBySpeed.gradient.SetState(kMinMaxGradientFixedColor);
    // A red of 3 / 255 tells the two multiplies apart: 200 by 3 gives 3 with MultiplyColorRGBA32
    // and 2 with the rounded one. The expected 3 ties this call to the first.
    m.colorBySpeed.gradient.maxColor = ColorRGBA(3.0f / 255.0f, 1, 1, 1);
    m.color.enabled = false;
    EXPECT_EQ(GetParticleCurrentColor(m, record, ColorRGBA32(200, 100, 50, 255)), ColorRGBA32(3, 100, 50, 255));
}

// The stored bytes in order: the enabled flag, the mode, the minimum and the maximum colour, two
// default gradients and the range. The flag and the 16-bit mode are each padded by Align.
test::HandWrittenBytes ColorBySpeedBytes(float x, float y)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    bytes.Int16(0).Align();
    bytes.Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f);
    // The red of 2 lies outside 0 to 1 on purpose, to show that the read keeps it.
    bytes.Float(2.0f).Float(0.0f).Float(0.0f).Float(1.0f);
    test::DefaultGradientBytes(bytes);
    test::DefaultGradientBytes(bytes);
    bytes.Float(x).Float(y);
    return bytes;
}

TEST(ColorModules, TheStoredFormsAndTheRangeRule)
{
    test::ModuleTestSystem fixture;
    ColorBySpeedModule& module = fixture.Modules().colorBySpeed;
    ASSERT_TRUE(test::ReadValueBytes(ColorBySpeedBytes(1.5f, 4.0f).ToArray(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.gradient.GetState(), kMinMaxGradientFixedColor);
    EXPECT_EQ(module.gradient.maxColor.r, 2.0f) << "colours are not clamped";
    EXPECT_EQ(module.range, Vector2f(1.5f, 4.0f));
    const dynamic_array<uint8_t> written = test::WriteValueBytes(module);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), ColorBySpeedBytes(1.5f, 4.0f).Get());
    // Just the negative component changes; the 2 beside it is kept.
    ASSERT_TRUE(test::ReadValueBytes(ColorBySpeedBytes(-3.0f, 2.0f).ToArray(), module));
    EXPECT_EQ(module.range, Vector2f(0.0f, 2.0f)) << "a negative range component reads as 0";
    // The tree's description carries the vector flag; a tree without "range" keeps the range.
    TypeTree tree;
    test::DescribeValue(module, tree);
    const TypeTreeCursor range = tree.Root().FindByPath("range");
    ASSERT_TRUE(range.IsValid());
    EXPECT_STREQ(range.TypeName(), "Vector2f");
    EXPECT_NE(static_cast<uint32_t>(range.Node().metaFlags) & static_cast<uint32_t>(kMetaFlagVectorField), 0u);
    ColorModule& lifetime = fixture.Modules().color;
    // Four different values, so that the colour found in the other module later can have come only
    // from this one.
    lifetime.gradient.maxColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    // Set away from its default, so a read that resets the missing field would be noticed.
    module.range = Vector2f(7.0f, 8.0f);
    TypeTree lifetimeTree;
    test::DescribeValue(lifetime, lifetimeTree);
    // Reads the lifetime module's bytes into the speed module. Their common fields are matched
    // through the tree, and the range, which the tree lacks, keeps its value.
    ASSERT_TRUE(test::ReadValueWithTree(lifetimeTree, test::WriteValueBytes(lifetime), module, "ColorBySpeedModule"));
    EXPECT_EQ(module.range, Vector2f(7.0f, 8.0f));
    EXPECT_EQ(module.gradient.maxColor, ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    // The setter follows the same rule as the read and raises -1 to 0.
    module.SetRange(-1.0f, 5.0f);
    EXPECT_EQ(module.range, Vector2f(0.0f, 5.0f));
}

TEST(ColorModules, TheAnimatedRows)
{
    test::ModuleTestSystem fixture;
    ColorModule& lifetime = fixture.Modules().color;
    ColorBySpeedModule& speed = fixture.Modules().colorBySpeed;
    // The enabled flag is animated as a float and goes by its magnitude: -0.002 switches the
    // module on, while 0.0005 is too close to zero and switches it off.
    lifetime.SetAnimatedProperty(0, -0.002f);
    EXPECT_TRUE(lifetime.enabled);
    lifetime.SetAnimatedProperty(0, 0.0005f);
    EXPECT_FALSE(lifetime.enabled);
    lifetime.SetAnimatedProperty(5, 2.0f);
    EXPECT_EQ(lifetime.gradient.maxColor.r, 2.0f);
    // The animated value is stored unclamped as 2.0 and meets its bound in the conversion to
    // bytes.
    EXPECT_EQ(ToColorRGBA32(lifetime.gradient.maxColor).r, 255);
    // Row 4 is the minimum colour's alpha, and row 5 above is the maximum colour's red.
    lifetime.SetAnimatedProperty(4, 0.25f);
    EXPECT_EQ(lifetime.GetAnimatedProperty(4), 0.25f);
    EXPECT_EQ(lifetime.gradient.minColor.a, 0.25f);
    // The lifetime module has no row 9: reading it gives 0, and the write after it is accepted
    // without effect on the checks.
    EXPECT_EQ(lifetime.GetAnimatedProperty(9), 0.0f);
    lifetime.SetAnimatedProperty(9, 1.0f);
    // In the speed module row 9 is the range's x, and the animated write applies the rule against
    // negative values too.
    speed.SetAnimatedProperty(9, -1.0f);
    EXPECT_EQ(speed.range.x, 0.0f);
    speed.SetAnimatedProperty(10, 6.0f);
    EXPECT_EQ(speed.GetAnimatedProperty(10), 6.0f);
    EXPECT_EQ(speed.GetAnimatedProperty(11), 0.0f);
    // Row 11 does not exist here, so the write has to leave the range at (0, 6).
    speed.SetAnimatedProperty(11, 3.0f);
    EXPECT_EQ(speed.range, Vector2f(0.0f, 6.0f));
    // Curves are bound by these path strings, so the row numbers used above have to stay in step
    // with them.
    EXPECT_STREQ(ColorModule::kAnimatedProperties[8].path, "ColorModule.gradient.maxColor.a");
    EXPECT_STREQ(ColorBySpeedModule::kAnimatedProperties[10].path, "ColorBySpeedModule.range.y");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
