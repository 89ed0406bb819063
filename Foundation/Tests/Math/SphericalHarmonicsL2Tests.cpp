/*
 * Checks that a probe of 27 floats, nine per colour channel in red, green, blue order, holds and
 * returns light as expected. Most tests put light or known numbers into a probe, then read it back
 * through Evaluate, the raw coefficients, the shader constants or a four-term-per-channel probe.
 * The evaluation results serve as the reference for the shader constants, and they are themselves
 * checked against values computed separately. Comparisons are exact where the arithmetic is exact
 * and use a tolerance elsewhere.
 */
#include "Foundation/Math/SphericalHarmonicsL2.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stands in for a serializer: probe.Transfer calls its Transfer once per field, so the two vectors
// keep the call order and stay parallel. Names are copied into strings, so the caller may reuse
// its name buffer between calls.
struct FieldRecorder
{
    std::vector<std::string> names;
    std::vector<float> values;

    void Transfer(float& value, const char* name)
    {
        names.push_back(name);
        values.push_back(value);
    }
};

TEST(SphericalHarmonicsL2, TransfersEveryCoefficientInChannelOrderUnderPaddedNames)
{
    SphericalHarmonicsL2 probe;
    // The added half makes each value distinct and nonzero, so a skipped or swapped coefficient
    // shows up.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe[i] = float(i) + 0.5f;
    FieldRecorder transfer;
    probe.Transfer(transfer);
    // This must be fatal, because the loop below indexes both vectors up to 26.
    ASSERT_EQ(transfer.names.size(), 27u);
    for (int i = 0; i < 27; ++i)
    {
        // Six characters and the terminator fit: 9 gives "sh[ 9]" and 26 gives "sh[26]".
        char expected[8];
        std::snprintf(expected, sizeof(expected), "sh[%2d]", i);
        EXPECT_EQ(transfer.names[i], expected);
        EXPECT_EQ(transfer.values[i], float(i) + 0.5f);
    }
    EXPECT_EQ(transfer.names[9], "sh[ 9]");
    EXPECT_EQ(transfer.names[18], "sh[18]");
    EXPECT_STREQ(SphericalHarmonicsL2::kTypeName, "SphericalHarmonicsL2");
}

TEST(SphericalHarmonicsL2, StartsAndClearsToZero)
{
    SphericalHarmonicsL2 probe;
    for (float coefficient : probe.sh)
        EXPECT_EQ(coefficient, 0.0f);
    // Dirties the last coefficient, so that a clear that stops short of the end is noticed.
    probe[26] = 3.0f;
    probe.SetZero();
    EXPECT_EQ(probe[26], 0.0f);
}

float EvaluateRed(const SphericalHarmonicsL2& probe, const Vector3f& direction)
{
    ColorRGBA result;
    probe.Evaluate(&direction, &result, 1);
    EXPECT_EQ(result.a, 1.0f);
    return result.r;
}

TEST(SphericalHarmonicsL2, AmbientLightIsTheSameInEveryDirection)
{
    SphericalHarmonicsL2 probe;
    probe.AddAmbientLight(ColorRGBA(1, 1, 1, 1));
    for (const Vector3f& direction : {Vector3f(0, 1, 0), Vector3f(0, 0, -1), Normalize(Vector3f(1, 2, 3))})
    {
        ColorRGBA result;
        probe.Evaluate(&direction, &result, 1);
        EXPECT_FLOAT_EQ(result.r, 1.0f);
        EXPECT_FLOAT_EQ(result.g, 1.0f);
        EXPECT_FLOAT_EQ(result.b, 1.0f);
    }
}

// For a white light along +y the coefficients are 4/17, 8/17, -1.25/17 and -3.75/17. Terms 6 and 8
// multiply 3z²-1 and x²-y², both -1 at the pole, so facing the light gives (4 + 8 + 1.25 +
// 3.75)/17 = 1. Facing away flips only the linear term: (4 - 8 + 5)/17 = 0.0588. Along +x it is (4
// + 1.25 - 3.75)/17 = 0.0882.
TEST(SphericalHarmonicsL2, DirectionalLightUpCoefficients)
{
    SphericalHarmonicsL2 probe;
    probe.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBA(1, 1, 1, 1));
    for (int channel = 0; channel < 3; ++channel)
    {
        const float* c = probe.sh + channel * 9;
        EXPECT_NEAR(c[0], 0.2353f, 5e-5f);
        EXPECT_NEAR(c[1], 0.4706f, 5e-5f);
        EXPECT_NEAR(c[6], -0.0735f, 5e-5f);
        EXPECT_NEAR(c[8], -0.2206f, 5e-5f);
        for (int i : {2, 3, 4, 5, 7})
            EXPECT_EQ(c[i] == 0.0f, true) << i; // -0 counts as zero
    }
    EXPECT_NEAR(EvaluateRed(probe, Vector3f(0, 1, 0)), 1.0f, 1e-6f);
    EXPECT_NEAR(EvaluateRed(probe, Vector3f(0, -1, 0)), 0.0588f, 5e-5f);
    EXPECT_NEAR(EvaluateRed(probe, Vector3f(1, 0, 0)), 0.0882f, 5e-5f);
}

// The second-order approximation of the cosine-convolved light, (16/17) sum A_l Y_lm(d) Y_lm(n)
// with A = pi, 2pi/3, pi/4, worked out in double precision with NumPy.
TEST(SphericalHarmonicsL2, DirectionalLightMatchesTheConvolvedExpansion)
{
    const Vector3f normals[5] = {{0.0f, 1.0f, 0.0f},
                                 {0.0f, -1.0f, 0.0f},
                                 {1.0f, 0.0f, 0.0f},
                                 {0.19900743663311005f, 0.8955334424972534f, -0.3980148732662201f},
                                 {-0.6007212996482849f, -0.30036064982414246f, 0.7408896088600159f}};
    struct Case
    {
        Vector3f light;
        // One red value per entry of normals, in the same order. Negative values are expected,
        // since the expansion dips below zero and Evaluate does not clamp.
        double expected[5];
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, {1.000000000, 0.058823529, 0.088235294, 0.863477603, -0.013309488}},
        {{0.30304574966430664f, -0.5050762891769409f, 0.8081220388412476f},
         {-0.036902640, 0.438463264, 0.271361272, -0.022910615, 0.498240840}},
        {{-0.9525793194770813f, 0.13608276844024658f, 0.27216553688049316f},
         {0.160444176, 0.032366281, 0.040289459, 0.019068304, 0.670221772}},
    };
    for (const Case& c : cases)
    {
        SphericalHarmonicsL2 probe;
        // Unequal channels reveal a mix-up between them; the response is linear in colour, so
        // green is half of red and blue twice it.
        probe.AddDirectionalLight(c.light, ColorRGBA(1.0f, 0.5f, 2.0f, 1.0f));
        ColorRGBA results[5];
        probe.Evaluate(normals, results, 5);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(results[i].r, c.expected[i], 2e-6) << i;
            EXPECT_NEAR(results[i].g, 0.5 * c.expected[i], 2e-6) << i;
            EXPECT_NEAR(results[i].b, 2.0 * c.expected[i], 4e-6) << i;
        }
    }
}

TEST(SphericalHarmonicsL2, ShaderConstantsReproduceTheEvaluation)
{
    SphericalHarmonicsL2 zero;
    Vector4f constants[7];
    zero.GetShaderConstants(constants);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(constants[i], Vector4f(0, 0, 0, 0));
    // The last w is 1 even for an empty probe, so it does not come from the coefficients.
    EXPECT_EQ(constants[6], Vector4f(0, 0, 0, 1));

    SphericalHarmonicsL2 probe;
    // A period of 7 against nine terms per channel starts the channels at 0, 2 and 4 in the cycle,
    // so no two channels hold the same pattern.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        probe.sh[i] = 0.1f * static_cast<float>(i % 7) - 0.2f;
    probe.GetShaderConstants(constants);
    const Vector3f n = Normalize(Vector3f(0.3f, -0.4f, 0.8f));
    ColorRGBA evaluated;
    probe.Evaluate(&n, &evaluated, 1);
    // Constants 0 to 2 hold each channel's linear terms with the direction-independent part in w,
    // 3 to 5 its four products, and 6 the x²-y² factor of all three channels. The z² here is
    // plain, so the -1 of 3z²-1 has to be folded into w.
    const Vector4f quadratic(n.x * n.y, n.y * n.z, n.z * n.z, n.x * n.z);
    const float c = n.x * n.x - n.y * n.y;
    for (int channel = 0; channel < 3; ++channel)
    {
        const float shader =
            Dot(constants[channel], Vector4f(n.x, n.y, n.z, 1.0f)) + Dot(constants[3 + channel], quadratic) + constants[6][channel] * c;
        EXPECT_NEAR(shader, evaluated[channel], 1e-6f) << channel;
    }
    EXPECT_STREQ(kSHShaderConstantNames[0], "morix_SHAr");
    EXPECT_STREQ(kSHShaderConstantNames[6], "morix_SHC");
}

TEST(SphericalHarmonicsL2, WeightedSums)
{
    SphericalHarmonicsL2 other;
    // Multiples of one half are exact in float, which allows exact comparison after scaling by -1
    // and cancelling.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        other.sh[i] = static_cast<float>(i) + 0.5f;
    SphericalHarmonicsL2 probe = other;
    probe.AddWeighted(other, 0.0f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(probe.sh[i], other.sh[i]);
    probe.SetZero();
    probe.AddWeighted(other, -1.0f);
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(probe.sh[i], -other.sh[i]);
    probe += other;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        EXPECT_EQ(probe.sh[i], 0.0f);
}

TEST(SphericalHarmonicsL2, FirstOrderProbesRoundTripTheirTerms)
{
    SphericalHarmonicsL2 probe;
    probe.AddDirectionalLight(Normalize(Vector3f(0.2f, 0.7f, -0.3f)), ColorRGBA(1, 2, 3, 1));
    SphericalHarmonicsL1 first;
    first.SetFromL2(probe);
    // The smaller probe stores constant, x, y per channel with a stride of 4, while the larger one
    // has y at 1 and x at 3 with a stride of 9. Green x therefore moves from 9 + 3 = 12 to 4 + 1 =
    // 5.
    EXPECT_EQ(first.sh[4], probe.sh[9]);  // green constant
    EXPECT_EQ(first.sh[5], probe.sh[12]); // green x term is c3
    EXPECT_EQ(first.sh[6], probe.sh[10]); // green y term is c1

    SphericalHarmonicsL2 rebuilt;
    // At weight 0.5 the constant comes back halved but the linear terms come back whole, so
    // AddWeightedL1 applies twice the weight to them. Quadratic terms are left untouched.
    rebuilt.AddWeightedL1(first, 0.5f);
    EXPECT_FLOAT_EQ(rebuilt.sh[0], 0.5f * probe.sh[0]);
    EXPECT_FLOAT_EQ(rebuilt.sh[1], probe.sh[1]);
    EXPECT_FLOAT_EQ(rebuilt.sh[3], probe.sh[3]);
    EXPECT_EQ(rebuilt.sh[4], 0.0f);

    SphericalHarmonicsL1 sum;
    sum.AddWeighted(first, 2.0f);
    EXPECT_EQ(sum.sh[11], 2.0f * first.sh[11]);
    sum.SetZero();
    EXPECT_EQ(sum.sh[11], 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
