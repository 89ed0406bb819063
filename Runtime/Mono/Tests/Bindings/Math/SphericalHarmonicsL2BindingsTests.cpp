// MorixEngine.Rendering.SphericalHarmonicsL2 from C# scripts (SphericalHarmonicsScripts.cs) on
// real Mono: clearing, ambient and directional light, evaluation against the basis written out
// here, the argument checks of Evaluate in their order, and every internal call registered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<float> Numbers(const std::string& text)
{
    std::vector<float> values;
    std::istringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        values.push_back(std::strtof(item.c_str(), nullptr));
    return values;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string item; std::getline(stream, item, separator);)
        parts.push_back(item);
    return parts;
}

TEST(SphericalHarmonicsL2Bindings, ClearAmbientAndDirectionalLightChangeTheCoefficients)
{
    float r = 0.1f, g = 0.2f, b = 0.3f;
    void* arguments[] = {&r, &g, &b};
    const std::vector<std::string> steps = Split(test::CallForString("SphericalHarmonicsScripts", "Build", arguments, 3), ';');
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(Numbers(steps[0]), std::vector<float>(27, 0.0f));

    std::vector<float> ambient(27, 0.0f);
    ambient[0] = 0.1f;
    ambient[9] = 0.2f;
    ambient[18] = 0.3f;
    EXPECT_EQ(Numbers(steps[1]), ambient) << "each channel's constant term only";

    // A white light from (0, 1, 0): per channel c0, c1, c6, c8 and nothing else.
    const std::vector<float> directional = Numbers(steps[2]);
    ASSERT_EQ(directional.size(), 27u);
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 9; ++k)
        {
            const float expected = k == 0 ? 0.2353f : k == 1 ? 0.4706f : k == 6 ? -0.0735f : k == 8 ? -0.2206f : 0.0f;
            EXPECT_NEAR(directional[channel * 9 + k], expected, 1e-4f) << channel << " " << k;
        }
}

// The nine real basis functions of order two, with the engine's normalisation folded into the
// coefficients: c0 - c6 + c3 x + c1 y + c2 z + c4 xy + c5 yz + c6 3z^2 + c7 xz + c8 (x^2 - y^2).
float Basis(const float* c, float x, float y, float z)
{
    const double terms[9] = {1.0, y, z, x, x * y, y * z, 3.0 * z * z - 1.0, x * z, x * x - y * y};
    double sum = 0.0;
    for (int k = 0; k < 9; ++k)
        sum += c[k] * terms[k];
    return static_cast<float>(sum);
}

TEST(SphericalHarmonicsL2Bindings, EvaluateGivesTheBasisSumInEveryDirectionWithAlphaOne)
{
    constexpr int kCount = 100;
    int seed = 198, count = kCount;
    void* arguments[] = {&seed, &count};
    const std::vector<float> values = Numbers(test::CallForString("SphericalHarmonicsScripts", "EvaluateRandom", arguments, 2));
    ASSERT_EQ(values.size(), 27u + 7u * kCount);
    const float* coefficients = values.data();
    for (int i = 0; i < kCount; ++i)
    {
        const float* row = values.data() + 27 + 7 * i;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(row[3 + channel], Basis(coefficients + 9 * channel, row[0], row[1], row[2]), 1e-5f) << i << " " << channel;
        EXPECT_EQ(row[6], 1.0f) << i;
    }
}

TEST(SphericalHarmonicsL2Bindings, EvaluateChecksItsArraysInOrder)
{
    struct Case
    {
        int directions;
        int results;
        const char* expected;
    };
    for (const Case& c :
         {Case{-1, -1, "null directions"}, Case{-1, 2, "null directions"}, Case{0, -1, "null results"}, Case{0, 0, "returned"},
          Case{0, 3, "untouched"}, Case{2, 3, "System.ArgumentException|Length of the directions array and the results array must match."},
          Case{3, 2, "System.ArgumentException|Length of the directions array and the results array must match."}, Case{2, 2, "returned"}})
    {
        int directions = c.directions, results = c.results;
        void* arguments[] = {&directions, &results};
        EXPECT_EQ(test::CallForString("SphericalHarmonicsScripts", "EvaluateArrays", arguments, 2), c.expected)
            << c.directions << " " << c.results;
    }
}

TEST(SphericalHarmonicsL2Bindings, EveryInternalCallOfTheTypeIsRegisteredOnce)
{
    test::ExpectDeclaredCallsRegisteredOnce("Rendering.SphericalHarmonicsL2");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
