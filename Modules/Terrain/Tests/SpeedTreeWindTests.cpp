// The SpeedTree wind simulation: the default set and ten random ones (random options), each
// driven by 400 steps of random inputs and times, against the NumPy port
// (Fixtures/speedtree_wind_reference.py) within 1 ulp for every shader value, phase and step
// delta, with the port's plain linear direction blend as the negative control; then the rows of
// the wind's rules as one table.
#include "Modules/Terrain/SpeedTreeWind.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Modules/Terrain/Tests/SpeedTreeWindTestSupport.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Bits;
using test::FromHex;
using test::Hex;
using test::HexDouble;
using test::kNaN;
using test::ParamsLine;
using test::ParamsOf;
using test::Randomise;
using test::UlpDistance;

// What a step reads: the 60 shader values, the phases and the step deltas.
std::vector<float> StateRow(const SpeedTreeWind& wind)
{
    std::vector<float> row;
    for (const Vector4f& v : wind.GetShaderValues().values)
        row.insert(row.end(), {v.x, v.y, v.z, v.w});
    row.insert(row.end(), wind.GetPhases(), wind.GetPhases() + kWindOscillationCount);
    row.insert(row.end(), wind.GetStepDeltas(), wind.GetStepDeltas() + kWindOscillationCount);
    return row;
}

Vector3f RandomUnit(XorshiftRandom& random)
{
    Vector3f v(random.GetFloat() * 2.0f - 1.0f, random.GetFloat() * 2.0f - 1.0f, random.GetFloat() * 2.0f - 1.0f);
    return Magnitude(v) > 1e-3f ? v / Magnitude(v) : Vector3f::xAxis;
}

// 400 steps of random inputs and times on the wind: new directions (the same again, the exact
// reversal, zero), strengths above 1 and below 0, steps of length 0, disabled steps, and NaN
// inputs near the end when asked. Writes the port's input lines and returns the rows.
std::vector<std::vector<float>> Drive(SpeedTreeWind& wind, XorshiftRandom& random, bool nanInputs, std::string& input)
{
    std::vector<std::vector<float>> rows;
    double time = 2.0 + random.GetFloat();
    for (int step = 0; step < 400; ++step)
    {
        const uint32_t pick = random.Get() % 10;
        if (step > 0 && pick < 4)
        {
            Vector3f direction = wind.GetTargetDirection();
            float strength = wind.GetTargetStrength();
            switch (random.Get() % 6)
            {
                case 0: break; // the same input twice
                case 1: direction = -direction; break;
                case 2: direction = Vector3f::zero; break;
                default: direction = RandomUnit(random);
            }
            if (random.Get() % 3 != 0)
                strength = random.GetFloat() * 2.0f - 0.5f;
            if (nanInputs && step > 380 && random.Get() % 2 == 0)
                (random.Get() % 2 == 0 ? direction.y : strength) = kNaN;
            wind.SetDirectionAndStrength(direction, strength);
            input += "set " + Hex(direction.x) + " " + Hex(direction.y) + " " + Hex(direction.z) + " " + Hex(strength) + "\n";
        }
        if (step > 0 && random.Get() % 10 != 0)
            time += random.Get() % 8 == 0 ? 0.0 : random.GetFloat() * (random.Get() % 20 == 0 ? 4.0 : 0.4);
        const bool enabled = random.Get() % 10 != 0;
        wind.Advance(enabled, time);
        input += std::string("advance ") + (enabled ? "1 " : "0 ") + HexDouble(time) + "\n";
        rows.push_back(StateRow(wind));
    }
    return rows;
}

std::string RunPort(const std::string& input, bool linear)
{
    return test::RunPythonFixture(std::string(MORIX_TERRAIN_FIXTURES) + "/speedtree_wind_reference.py", {}, input,
                                  linear ? std::vector<std::string>{"linear"} : std::vector<std::string>{});
}

TEST(SpeedTreeWind, ElevenParameterSetsFollowThePortStepByStep)
{
    XorshiftRandom random(228u);
    std::string input;
    std::vector<std::vector<float>> engine;
    for (int set = 0; set < 11; ++set)
    {
        SpeedTreeWind wind;
        if (set > 0)
            Randomise(wind, random, set == 5);
        input += ParamsLine(wind);
        const std::vector<std::vector<float>> rows = Drive(wind, random, set >= 9, input);
        engine.insert(engine.end(), rows.begin(), rows.end());
    }
    const std::vector<std::vector<float>> port = test::ParseHexRows(RunPort(input, false));
    ASSERT_EQ(port.size(), engine.size());
    int failures = 0;
    for (size_t i = 0; i < engine.size() && failures < 20; ++i)
    {
        ASSERT_EQ(port[i].size(), 80u) << i;
        for (size_t c = 0; c < 80; ++c)
            if (UlpDistance(engine[i][c], port[i][c]) > 1)
            {
                ADD_FAILURE() << "set " << i / 400 << " step " << i % 400 << " value " << c << ": " << engine[i][c] << " against "
                              << port[i][c];
                ++failures;
            }
    }

    // The plain linear direction blend parts from the wind in the middle of turns.
    const std::vector<std::vector<float>> linear = test::ParseHexRows(RunPort(input, true));
    ASSERT_EQ(linear.size(), engine.size());
    int differing = 0;
    for (size_t i = 0; i < engine.size(); ++i)
        differing += UlpDistance(engine[i][0], linear[i][0]) > 1 || UlpDistance(engine[i][2], linear[i][2]) > 1;
    EXPECT_GT(differing, 100);
}

// The rows of the wind's rules.
TEST(SpeedTreeWind, TheRowsOfTheWindsRules)
{
    {
        // A new wind: the defaults, options off, rest state, every shader value 0.
        SpeedTreeWind wind;
        EXPECT_EQ(wind.m_sParams.m_fStrengthResponse, 5.0f);
        EXPECT_EQ(wind.m_sParams.m_fDirectionResponse, 2.5f);
        EXPECT_EQ(wind.m_sParams.m_fGlobalHeight, 50.0f);
        EXPECT_EQ(wind.m_sParams.m_sBranches[1].m_fTwitch, 0.75f);
        EXPECT_EQ(wind.m_sParams.m_sGroups[1].m_fTwitchSharpness, 20.0f);
        EXPECT_EQ(wind.m_sParams.m_fRollingBranchVerticalOffset, -0.5f);
        EXPECT_EQ(wind.m_sParams.m_fGustDurationMax, 4.0f);
        for (int option = 0; option < SpeedTreeWind::NUM_WIND_OPTIONS; ++option)
            EXPECT_FALSE(wind.IsOptionEnabled(static_cast<SpeedTreeWind::WindOption>(option))) << option;
        EXPECT_EQ(wind.GetLastTime(), -1.0);
        EXPECT_EQ(wind.GetDirection(), Vector3f::xAxis);
        EXPECT_EQ(wind.GetStrength(), 0.0f);
        EXPECT_FALSE(wind.IsTransitioning());
        for (float v : StateRow(wind))
            EXPECT_EQ(v, 0.0f);
        EXPECT_STREQ(SpeedTreeWind::kOptionNames[SpeedTreeWind::ROLLING], "ROLLING");
        EXPECT_STREQ(kWindShaderValueNames[kWindFrondRipple], "_ST_WindFrondRipple");
    }
    SpeedTreeWind base;
    for (int channel = 0; channel < kWindOscillationCount; ++channel)
        for (int level = 0; level < kWindLevelCount; ++level)
            base.m_sParams.m_afOscillation[channel][level] = float(channel + 1) + 0.1f * float(level);
    for (int level = 0; level < kWindLevelCount; ++level)
        base.m_sParams.m_afGlobalDistance[level] = float(level);
    {
        // The first step has no length: phases stay 0.
        SpeedTreeWind wind = base;
        wind.SetDirectionAndStrength(Vector3f::zAxis, 1.0f);
        wind.Advance(true, 7.0);
        for (int k = 0; k < kWindOscillationCount; ++k)
            EXPECT_EQ(wind.GetPhases()[k], 0.0f) << k;
        EXPECT_EQ(wind.GetLastTime(), 7.0);
        // A disabled step writes the rest values, keeps strength, direction and phases.
        wind.Advance(true, 8.0);
        const float strength = wind.GetStrength(), phase = wind.GetPhases()[3];
        const Vector3f direction = wind.GetDirection();
        const Vector4f whip = wind.GetShaderValues()[kWindBranchWhip];
        wind.Advance(false, 9.5);
        const WindShaderValues& rest = wind.GetShaderValues();
        EXPECT_EQ(rest[kWindVector], Vector4f(1, 0, 0, 0));
        EXPECT_EQ(rest[kWindGlobal], Vector4f(0, 0, 1, 1));
        EXPECT_EQ(rest[kWindLeaf1Ripple].z, 1.0f);
        EXPECT_EQ(rest[kWindFrondRipple], Vector4f(0, 0, 0, 1));
        EXPECT_EQ(rest[kWindBranchWhip], Vector4f(0, 0, whip.z, whip.w));
        EXPECT_EQ(wind.GetStrength(), strength);
        EXPECT_EQ(wind.GetDirection(), direction);
        EXPECT_EQ(wind.GetPhases()[3], phase);
        EXPECT_EQ(wind.GetLastTime(), 9.5);
    }
    {
        // Effective strength 1 takes level 9 alone, 0.5 levels 4 and 5 half and half, 0 level
        // 0; above 1 and below 0 hold at the ends.
        const struct
        {
            float strength;
            float global;
        } levels[] = {{1.0f, 9.0f}, {0.5f, 4.5f}, {0.0f, 0.0f}, {3.0f, 9.0f}, {-2.0f, 0.0f}};
        for (const auto& row : levels)
        {
            SpeedTreeWind wind = base;
            wind.m_sParams.m_fStrengthResponse = 0.0f;
            wind.SetDirectionAndStrength(Vector3f::xAxis, row.strength);
            wind.Advance(true, 1.0);
            EXPECT_EQ(wind.GetShaderValues()[kWindGlobal].y, row.global) << row.strength;
            EXPECT_EQ(wind.GetShaderValues()[kWindVector].w, std::fmin(std::fmax(row.strength, 0.0f), 1.0f));
        }
    }
    {
        // The same input twice starts nothing; a new strength alone leaves the turn as it was.
        SpeedTreeWind wind = base;
        wind.Advance(true, 0.0);
        wind.SetDirectionAndStrength(Vector3f(0, 0, 1), 0.5f);
        wind.Advance(true, 0.5);
        const Vector3f halfway = wind.GetDirection();
        wind.SetDirectionAndStrength(Vector3f(0, 0, 1), 0.5f);
        SpeedTreeWind again = wind;
        SpeedTreeWind untouched = wind;
        untouched.Advance(true, 1.0);
        again.SetDirectionAndStrength(Vector3f(0, 0, 1), 0.5f);
        again.Advance(true, 1.0);
        EXPECT_EQ(StateRow(again), StateRow(untouched));
        wind.SetDirectionAndStrength(Vector3f(0, 0, 1), 0.9f);
        wind.Advance(true, 1.0);
        EXPECT_EQ(wind.GetDirection(), untouched.GetDirection()) << "the turn goes on as before";
        EXPECT_NE(wind.GetStrength(), untouched.GetStrength());
        EXPECT_NE(halfway, Vector3f(0, 0, 1));
        // Turn a = 0.5 for a right angle: R x 0.25 + R x 0.5 = 1.875 s from time 0.
        wind.Advance(true, 1.875);
        EXPECT_EQ(wind.GetDirection(), Vector3f(0, 0, 1));
        EXPECT_TRUE(wind.IsTransitioning()) << "the strength is still on its way";
    }
    {
        // The exact reversal takes R seconds: the start direction through the first half, zero at
        // the half-way point (the half-way direction is zero), the target through the second.
        SpeedTreeWind wind = base;
        wind.Advance(true, 10.0);
        wind.SetDirectionAndStrength(Vector3f(-1, 0, 0), 0.0f);
        for (const auto& [time, expected] :
             {std::pair{10.2, Vector3f(1, 0, 0)}, std::pair{11.0, Vector3f(1, 0, 0)}, std::pair{11.25, Vector3f(0, 0, 0)},
              std::pair{11.6, Vector3f(-1, 0, 0)}, std::pair{12.5, Vector3f(-1, 0, 0)}})
        {
            wind.Advance(true, time);
            EXPECT_EQ(wind.GetDirection(), expected) << time;
        }
        EXPECT_FALSE(wind.IsTransitioning());
    }
    {
        // Global height 0 gives z = 1; oscillation 5 below 2^-23 gives no leaf twitch rate.
        SpeedTreeWind wind = base;
        wind.m_sParams.m_fGlobalHeight = 0.0f;
        wind.m_sParams.m_afOscillation[5][0] = 1e-8f;
        wind.m_sParams.m_afOscillation[8][0] = 0.5f;
        wind.m_sParams.m_sGroups[1].m_fTwitchSharpness = 3.0f;
        wind.Advance(true, 1.0);
        EXPECT_EQ(wind.GetShaderValues()[kWindGlobal].z, 1.0f);
        EXPECT_EQ(wind.GetShaderValues()[kWindLeaf1Twitch].y, 0.0f);
        EXPECT_EQ(wind.GetShaderValues()[kWindLeaf2Twitch].y, 60.0f);
        wind.m_sParams.m_fGlobalHeight = 4.0f;
        wind.Advance(true, 1.5);
        EXPECT_EQ(wind.GetShaderValues()[kWindGlobal].z, 0.25f);
    }
    {
        // The anchor: the point on the origin gives zeros; otherwise (p / L, L).
        SpeedTreeWind wind = base;
        wind.m_fMaxBranchLevel1Length = 2.0f;
        wind.m_sParams.m_fAnchorDistanceScale = 1.5f;
        wind.m_afBranchWindAnchor[0] = -3.0f; // direction (1, 0, 0) x 2 x 1.5
        wind.Advance(true, 1.0);
        EXPECT_EQ(wind.GetShaderValues()[kWindBranchAnchor], Vector4f(0, 0, 0, 0));
        wind.m_afBranchWindAnchor[1] = 4.0f;
        wind.Advance(true, 2.0);
        EXPECT_EQ(wind.GetShaderValues()[kWindBranchAnchor], Vector4f(0, 1, 0, 4));
        // Directional branch options scale the adherences by the branch length.
        wind.m_sParams.m_sBranches[0].m_afDirectionAdherence[0] = 0.25f;
        wind.m_sParams.m_sBranches[1].m_afDirectionAdherence[0] = 0.5f;
        wind.m_Options[SpeedTreeWind::BRANCH_DIRECTIONAL_2] = true;
        wind.Advance(true, 3.0);
        EXPECT_EQ(wind.GetShaderValues()[kWindBranchAdherences].y, 0.25f);
        EXPECT_EQ(wind.GetShaderValues()[kWindBranchAdherences].z, 1.0f);
    }
    {
        // A strength response of 0 reaches the new strength at once (not never).
        SpeedTreeWind wind = base;
        wind.m_sParams.m_fStrengthResponse = 0.0f;
        wind.Advance(true, 1.0);
        wind.SetDirectionAndStrength(Vector3f::xAxis, 0.75f);
        wind.Advance(true, 1.5);
        EXPECT_EQ(wind.GetStrength(), 0.75f);
        EXPECT_FALSE(wind.IsTransitioning());
    }
    {
        // Copying parameters and options copies no state.
        SpeedTreeWind source = base;
        source.m_Options[SpeedTreeWind::LEAF_TUMBLE_2] = true;
        source.m_fMaxBranchLevel1Length = 9.0f;
        source.SetDirectionAndStrength(Vector3f::zAxis, 1.0f);
        source.Advance(true, 4.0);
        SpeedTreeWind copy;
        copy.CopyParamsAndOptions(source);
        EXPECT_TRUE(copy.IsOptionEnabled(SpeedTreeWind::LEAF_TUMBLE_2));
        EXPECT_EQ(copy.m_fMaxBranchLevel1Length, 9.0f);
        EXPECT_EQ(ParamsOf(copy), ParamsOf(source));
        EXPECT_EQ(copy.GetLastTime(), -1.0);
        EXPECT_EQ(copy.GetTargetStrength(), 0.0f);
        EXPECT_EQ(copy.GetShaderValues()[kWindVector], Vector4f(0, 0, 0, 0));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
