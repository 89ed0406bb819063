// Particle colours in bytes against a NumPy model in float32 (Tests/Fixtures/ParticleColorReference.py):
// random gradients of 0 to 8 keys (and damaged counts above 8) in blend and fixed mode at random
// times, MinMaxGradient in every state, byte for byte; the four-wide forms against four single
// evaluations; and the edge rows of the conversion, the gradient forms and the 8-bit blend.
#include "Modules/ParticleSystem/Values/ParticleColor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Gradient.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Reads one line and splits it at white space. The tag stays at index 0, so values start at 1 and
// a line of four values has five words.
std::vector<std::string> Words(std::istream& in, const char* tag)
{
    std::string line;
    std::getline(in, line);
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word)
        words.push_back(word);
    // This is EXPECT because ASSERT needs a function that returns void. The test below then keeps
    // words[0] from being read on an empty line, such as at the end of the input.
    EXPECT_FALSE(words.empty());
    if (!words.empty())
    {
        EXPECT_EQ(words[0], tag);
    }
    return words;
}

// Parsing straight to float avoids a second rounding by way of double, which could differ from the
// model in the last bit.
float ToFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// Takes exactly four lines in this order, so the caller's next read starts at whatever follows the
// gradient.
void ReadGradient(std::istream& in, Gradient& gradient)
{
    const std::vector<std::string> head = Words(in, "gradient");
    const std::vector<std::string> keys = Words(in, "keys");
    const std::vector<std::string> colorTimes = Words(in, "ctimes");
    const std::vector<std::string> alphaTimes = Words(in, "atimes");
    ASSERT_EQ(head.size(), 4u);
    // The tag and eight keys of four channels make 1 + 8 * 4 = 33 words.
    ASSERT_EQ(keys.size(), 33u);
    // The slots are written directly so that damaged counts above 8 reach the evaluation as the
    // model gave them.
    gradient.ModeSlot() = std::atoi(head[1].c_str());
    gradient.ColorKeyCountSlot() = static_cast<uint8_t>(std::atoi(head[2].c_str()));
    gradient.AlphaKeyCountSlot() = static_cast<uint8_t>(std::atoi(head[3].c_str()));
    // All eight slots are filled whatever the counts say, since a damaged count makes the
    // evaluation read them all. Key 7 takes words 29 to 32.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        gradient.KeySlot(i) = ColorRGBA(ToFloat(keys[1 + 4 * i]), ToFloat(keys[2 + 4 * i]), ToFloat(keys[3 + 4 * i]), ToFloat(keys[4 + 4 * i]));
        gradient.ColorTimeSlot(i) = static_cast<uint16_t>(std::atoi(colorTimes[1 + i].c_str()));
        gradient.AlphaTimeSlot(i) = static_cast<uint16_t>(std::atoi(alphaTimes[1 + i].c_str()));
    }
}

std::vector<int> Bytes(std::istream& in)
{
    std::vector<int> bytes;
    for (const std::string& word : Words(in, "bytes"))
        if (word != "bytes")
            bytes.push_back(std::atoi(word.c_str()));
    return bytes;
}

// Flattens colours to r, g, b, a in the same int form that Bytes returns, so the two compare
// directly and a mismatch prints as numbers.
std::vector<int> BytesOf(const ColorRGBA32* colors, int count)
{
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), {colors[i].r, colors[i].g, colors[i].b, colors[i].a});
    return bytes;
}

TEST(ParticleColor, GradientsAndMinMaxGradientsGiveTheNumPyBytes)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/colors.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/ParticleColorReference.py", "20260301", path}, {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    ASSERT_TRUE(in.good());

    int gradients = 0;
    int values = 0;
    // The first letter of the next line picks the loop. Gradient cases come first; the gradient
    // lines inside a minmax case are consumed by ReadGradient in the second loop and never reach
    // this test.
    while (in.peek() == 'g')
    {
        Gradient gradient;
        ReadGradient(in, gradient);
        const std::vector<std::string> times = Words(in, "times");
        ASSERT_EQ(times.size(), 5u);
        const float t[4] = {ToFloat(times[1]), ToFloat(times[2]), ToFloat(times[3]), ToFloat(times[4])};
        const std::vector<int> expected = Bytes(in);
        ColorRGBA32 out[4];
        // The form for the stored mode is called directly first, then again through Evaluate4, so
        // a wrong choice of form shows up apart from wrong arithmetic.
        if (gradient.GetMode() == kGradientModeBlend)
            gradient.EvaluateBlend4(t, out);
        else
            gradient.EvaluateFixed4(t, out);
        ASSERT_EQ(BytesOf(out, 4), expected) << "gradient case " << gradients;
        ColorRGBA32 viaMode[4];
        gradient.Evaluate4(t, viaMode);
        ASSERT_EQ(BytesOf(viaMode, 4), expected) << "gradient case " << gradients << " through its mode";
        // Four at once equal four one at a time.
        for (int lane = 0; lane < 4; ++lane)
        {
            const float repeated[4] = {t[lane], t[lane], t[lane], t[lane]};
            ColorRGBA32 single[4];
            gradient.Evaluate4(repeated, single);
            ASSERT_EQ(single[0], out[lane]) << "gradient case " << gradients << " lane " << lane;
        }
        ++gradients;
    }
    while (in.peek() == 'm')
    {
        const std::vector<std::string> head = Words(in, "minmax");
        const std::vector<std::string> colors = Words(in, "colors");
        ASSERT_EQ(head.size(), 4u);
        ASSERT_EQ(colors.size(), 9u);
        MinMaxGradient value(kMemParticles);
        // This mode is used only to create both gradients, because the file gives two for every
        // case whatever its state.
        value.Reset(kMinMaxGradientGradientRange);
        ASSERT_NE(value.minGradient, nullptr);
        ASSERT_NE(value.maxGradient, nullptr);
        ReadGradient(in, *value.minGradient);
        ReadGradient(in, *value.maxGradient);
        value.minColor = ColorRGBA(ToFloat(colors[1]), ToFloat(colors[2]), ToFloat(colors[3]), ToFloat(colors[4]));
        value.maxColor = ColorRGBA(ToFloat(colors[5]), ToFloat(colors[6]), ToFloat(colors[7]), ToFloat(colors[8]));
        // The state is assigned directly and last, since Reset would whiten the colours and
        // gradients just read.
        value.minMaxState = static_cast<int16_t>(std::atoi(head[1].c_str()));
        const float t = ToFloat(head[2]);
        const float r = ToFloat(head[3]);
        const std::vector<int> expected = Bytes(in);
        const ColorRGBA32 color = value.Evaluate32(t, r);
        ASSERT_EQ(BytesOf(&color, 1), expected) << "state " << value.minMaxState << " t " << t << " r " << r << " case " << values;
        ++values;
    }
    // The loops end at the first line with an unexpected letter, so without these totals a short
    // or empty file would pass.
    EXPECT_EQ(gradients, 3000);
    EXPECT_EQ(values, 2000);
}

Gradient TwoKeyGradient(const ColorRGBA& from, uint16_t fromTime, const ColorRGBA& to, uint16_t toTime)
{
    Gradient gradient;
    gradient.KeySlot(0) = from;
    gradient.KeySlot(1) = to;
    // Key i has one slot for its colour and alpha but two times, one in each list. Times run from
    // 0 to 65535, which stands for 1.
    gradient.ColorTimeSlot(0) = gradient.AlphaTimeSlot(0) = fromTime;
    gradient.ColorTimeSlot(1) = gradient.AlphaTimeSlot(1) = toTime;
    gradient.ColorKeyCountSlot() = 2;
    gradient.AlphaKeyCountSlot() = 2;
    return gradient;
}

ColorRGBA32 Single(const Gradient& gradient, float t)
{
    // All four lanes get the same time, so any of them could be returned.
    const float times[4] = {t, t, t, t};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, out);
    return out[0];
}

TEST(ParticleColor, EdgeRows)
{
    // Values outside 0 to 1 are clamped, so 1.5 gives 255 and -0.2 gives 0. The 0.5 is 127.5 in
    // bytes and rounds up to 128.
    EXPECT_EQ(ColorRGBA32::FromColorRGBA(ColorRGBA(1.5f, -0.2f, 0.5f, 1.0f)), ColorRGBA32(255, 0, 128, 255));

    const Gradient blackToWhite = TwoKeyGradient(ColorRGBA(0, 0, 0, 1), 0, ColorRGBA(1, 1, 1, 1), 65535);
    EXPECT_EQ(Single(blackToWhite, 0.5f), ColorRGBA32(128, 128, 128, 255)) << "T 32767.5, fraction exactly 0.5";

    Gradient oneKey;
    oneKey.KeySlot(0) = ColorRGBA(0.2f, 0.3f, 0.4f, 1.0f);
    // With a count of 1 the key's own colour is not used; its red of 0.2 would have given 51.
    oneKey.ColorKeyCountSlot() = 1;
    EXPECT_EQ(Single(oneKey, 0.7f), ColorRGBA32(255, 255, 255, 255)) << "one colour key is white";

    Gradient fixed;
    fixed.SetMode(kGradientModeFixed);
    const ColorRGBA keys[3] = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 1), ColorRGBA(0, 0, 1, 1)};
    // Fixed mode takes the colour of the key that ends the span, not the one that starts it: 0.4 *
    // 65535 = 26214 lies between 0 and 30000, so the result is key 1's green.
    const uint16_t times[3] = {0, 30000, 65535};
    for (int i = 0; i < 3; ++i)
    {
        fixed.KeySlot(i) = keys[i];
        fixed.ColorTimeSlot(i) = times[i];
    }
    fixed.ColorKeyCountSlot() = 3;
    EXPECT_EQ(Single(fixed, 0.4f), ColorRGBA32(0, 255, 0, 255)) << "T 26214 takes key 1";

    // Damaged counts read eight keys at most.
    Gradient damaged = blackToWhite;
    // The spare slots become white keys at the very end, so reading all eight gives the same
    // answer at 0.5 as reading the first two.
    for (int i = 2; i < Gradient::kMaxKeys; ++i)
    {
        damaged.KeySlot(i) = ColorRGBA(1, 1, 1, 1);
        damaged.ColorTimeSlot(i) = 65535;
    }
    damaged.ColorKeyCountSlot() = 200;
    EXPECT_EQ(Single(damaged, 0.5f), ColorRGBA32(128, 128, 128, 255));

    MinMaxGradient twoColors(kMemParticles);
    twoColors.Reset(kMinMaxGradientColorRange);
    // Both alphas are 1, so their difference is 0 and the blend adds floor(128 / 256) = 0. Alpha
    // stays 255 at every weight, while the other channels top out at 254.
    twoColors.minColor = ColorRGBA(0, 0, 0, 1);
    twoColors.maxColor = ColorRGBA(1, 1, 1, 1);
    EXPECT_EQ(twoColors.Evaluate32(0.0f, 1.0f), ColorRGBA32(254, 254, 254, 255)) << "k 255: floor((255 * 255 + 128) / 256)";
    EXPECT_EQ(twoColors.Evaluate32(0.0f, 0.0f), ColorRGBA32(0, 0, 0, 255));
    // The weight is 255 times the random value, cut to a whole number: 0.25 gives 63.75, so k is
    // 63 and the channel is floor((255 * 63 + 128) / 256) = 63.
    const float randoms[4] = {0.0f, 0.5f, 1.0f, 0.25f};
    ColorRGBA32 four[4];
    twoColors.LerpTwoColors4(randoms, four);
    EXPECT_EQ(four[1], ColorRGBA32(127, 127, 127, 255)) << "k 127";
    EXPECT_EQ(four[3], ColorRGBA32(63, 63, 63, 255)) << "k 63";

    MinMaxGradient twoGradients(kMemParticles);
    // Reset creates both gradients, which must exist before they are assigned through their
    // pointers.
    twoGradients.Reset(kMinMaxGradientGradientRange);
    *twoGradients.minGradient = TwoKeyGradient(ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f), 0, ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f), 65535);
    *twoGradients.maxGradient = blackToWhite;
    // Both keys of the min gradient have the same colour, so the age does not matter, and the
    // random value 0 gives a weight of 0 that leaves that colour unchanged.
    EXPECT_EQ(twoGradients.Evaluate32(0.3f, 0.0f), ColorRGBA32::FromColorRGBA(ColorRGBA(0.2f, 0.4f, 0.6f, 0.8f)));

    // A state past 4 is the random colour of the max gradient.
    twoGradients.minMaxState = 12;
    // Age and random value are opposite ends in both calls, so reading the gradient at the age
    // would swap the two results.
    EXPECT_EQ(twoGradients.Evaluate32(0.0f, 1.0f), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(twoGradients.Evaluate32(1.0f, 0.0f), ColorRGBA32(0, 0, 0, 255));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
