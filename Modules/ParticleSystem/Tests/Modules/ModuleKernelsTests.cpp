// The modules' shared kernels: the four-lane draws against the one-particle generator they
// stand for, the rotation sign's strict threshold, the kernel three axes share and what an axis
// without the chosen kernel's curves gives, the start lifetime without a division at its IEEE
// edges, and the animated writes' bool rule.
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ModuleKernels, FourLaneDrawsAreTheFirstThreeDrawsOfEachParticlesGenerator)
{
    std::mt19937 random(4u);
    const uint32_t constants[] = {0u, 0x13371337u, 0xE0FBD834u, 0xFFFFFFFFu, 0x591BC05Cu};
    for (int round = 0; round < 2000; ++round)
    {
        uint32_t seeds[4];
        for (uint32_t& seed : seeds)
            seed = round == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
        const uint32_t constant = constants[round % 5];
        const ParticleDraws4 draws = DrawParticleRandom4(seeds, constant);
        const ParticleAxisDraws4 axes = DrawParticleAxisRandom4(seeds, constant);
        for (int lane = 0; lane < 4; ++lane)
        {
            float expected[3];
            ParticleRandom01Draws(seeds[lane], constant, 3, expected);
            ASSERT_EQ(draws.first[lane], expected[0]);
            ASSERT_EQ(draws.second[lane], expected[1]);
            ASSERT_EQ(draws.third[lane], expected[2]);
            ASSERT_EQ(axes.x[lane], expected[2]) << "x takes the third draw";
            ASSERT_EQ(axes.y[lane], expected[1]);
            ASSERT_EQ(axes.z[lane], expected[0]) << "z takes the first";
            ASSERT_EQ(DrawParticleRandomFirst4(seeds, constant)[lane], ParticleRandom01(seeds[lane], constant));
        }
    }
}

TEST(ModuleKernels, TheRotationSignIsPositiveOnlyAboveTheThreshold)
{
    uint32_t seeds[4] = {1u, 2u, 3u, 4u};
    const Float4 draws = DrawParticleRandomFirst4(seeds, kParticleRotationDirectionConstant);
    const Float4 everyPositive = ParticleRotationSign4(seeds, Splat4(0.0f));
    const Float4 everyNegative = ParticleRotationSign4(seeds, Splat4(1.0f));
    const Float4 atTheDraw = ParticleRotationSign4(seeds, draws);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(everyPositive[lane], draws[lane] > 0.0f ? 1.0f : -1.0f);
        EXPECT_EQ(everyNegative[lane], -1.0f) << "no draw exceeds 1";
        EXPECT_EQ(atTheDraw[lane], -1.0f) << "the comparison is strict";
    }
}

TEST(ModuleKernels, TheSharedKernelComesFromTheFirstAxisAndNoAxisReadsAMissingCurve)
{
    MinMaxCurve x(kMemParticles), y(kMemParticles), z(kMemParticles);
    // x constant: every axis gives its scalar, a curve-mode y too.
    x.Reset(kMinMaxCurveScalar, 2.0f);
    y.Reset(kMinMaxCurveScaledCurve, 5.0f);
    z.Reset(kMinMaxCurveScalarRange, 1.0f);
    z.minScalar = -1.0f;
    const Float4 t = Float4{0.0f, 0.25f, 0.5f, 1.0f};
    const Float4 r = Float4{0.0f, 0.5f, 1.0f, 0.25f};
    EXPECT_EQ(ChooseSharedCurveKernel(x, y, z), MinMaxCurveKernel::kScalar);
    WithSharedCurveEvaluators(x, y, z, [&](const auto& ex, const auto& ey, const auto& ez) {
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(ex(t, r)[lane], 2.0f);
            EXPECT_EQ(ey(t, r)[lane], 5.0f);
            EXPECT_EQ(ez(t, r)[lane], 1.0f);
        }
    });
    // x in two constants: every axis blends its two scalars.
    x.Reset(kMinMaxCurveScalarRange, 3.0f);
    x.minScalar = 1.0f;
    EXPECT_EQ(ChooseSharedCurveKernel(x, y, z), MinMaxCurveKernel::kScalarRange);
    WithSharedCurveEvaluators(x, y, z, [&](const auto& ex, const auto&, const auto& ez) {
        EXPECT_EQ(ex(t, r)[1], 2.0f);
        EXPECT_EQ(ez(t, r)[1], 0.0f);
    });
    // x a curve and z constant (never ready): the evaluated kernel, z by its own mode.
    x.Reset(kMinMaxCurveScaledCurve, 2.0f);
    EXPECT_EQ(ChooseSharedCurveKernel(x, y, z), MinMaxCurveKernel::kEvaluatedCurves);
    WithSharedCurveEvaluators(x, y, z, [&](const auto& ex, const auto&, const auto& ez) {
        EXPECT_FLOAT_EQ(ex(t, r)[1], 0.5f) << "the ramp times 2";
        EXPECT_EQ(ez(t, r)[2], 1.0f) << "the blend of -1 and 1 at r 1";
    });
    // x in two curves, y in one curve without a min curve: y's max curve for both halves.
    x.Reset(kMinMaxCurveCurveRange, 1.0f);
    z.Reset(kMinMaxCurveScaledCurve, 1.0f);
    ASSERT_EQ(y.minCurve, nullptr);
    EXPECT_EQ(ChooseSharedCurveKernel(x, y, z), MinMaxCurveKernel::kFastCurveRange);
    WithSharedCurveEvaluators(x, y, z, [&](const auto&, const auto& ey, const auto&) {
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_FLOAT_EQ(ey(t, r)[lane], 5.0f * t[lane]);
    });
}

TEST(ModuleKernels, TheLifetimeFromItsInverseAndItsIeeeEdges)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const Float4 lifetimes = ParticleLifetimeFromInverse4(Float4{0.5f, 1.0f / 3.0f, 0.0f, -0.0f});
    EXPECT_NEAR(lifetimes[0], 2.0f, 2e-7f);
    EXPECT_NEAR(lifetimes[1], 3.0f, 3e-7f);
    EXPECT_EQ(lifetimes[2], infinity);
    EXPECT_EQ(lifetimes[3], -infinity);
    const Float4 edges = ParticleLifetimeFromInverse4(Float4{infinity, -infinity, std::numeric_limits<float>::quiet_NaN(), 4.0f});
    EXPECT_EQ(edges[0], 0.0f);
    EXPECT_EQ(edges[1], 0.0f);
    EXPECT_TRUE(std::isnan(edges[2]));
    EXPECT_NEAR(edges[3], 0.25f, 3e-8f);
}

TEST(ModuleKernels, AnAnimatedBoolIsSetBeyondAThousandthEitherWay)
{
    EXPECT_FALSE(AnimatedBoolValue(0.0005f));
    EXPECT_FALSE(AnimatedBoolValue(0.001f));
    EXPECT_FALSE(AnimatedBoolValue(-0.001f));
    EXPECT_TRUE(AnimatedBoolValue(-0.002f));
    EXPECT_TRUE(AnimatedBoolValue(0.0011f));
    EXPECT_FALSE(AnimatedBoolValue(std::numeric_limits<float>::quiet_NaN()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
