/*
 * Exercises the vector helpers on hand-worked vectors and on random ones. Random input is judged
 * by properties such as unit length and zero dot products, chosen input by its expected result,
 * exactly or within a small tolerance. Many cases cover input that leaves a direction undefined or
 * hard to compute: zero, parallel, opposite, very short or very long vectors.
 */
#include "Foundation/Math/VectorOperations.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Tests/Fixtures/MathTestSupport.h"

namespace morix
{
using test::MaxDifference;

TEST(VectorOperations, OrthoNormalVectorIsUnitAndOrthogonal)
{
    test::TestRandom random(201);
    for (int i = 0; i < 30; ++i)
    {
        const Vector3f n = Normalize(random.InsideCube(1.0f));
        const Vector3f o = OrthoNormalVector(n);
        EXPECT_NEAR(Magnitude(o), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(o, n), 0.0f, 1e-6f);
    }
    EXPECT_EQ(OrthoNormalVector(Vector3f::xAxis), Vector3f(0, 1, 0));
    // The sign is fixed as well: z gives -y, while x gives +y.
    EXPECT_EQ(OrthoNormalVector(Vector3f::zAxis), Vector3f(0, -1, 0));
}

TEST(VectorOperations, OrthoNormalize2HandlesZeroAndParallelInput)
{
    Vector3f n(0, 0, 0), t(0, 5, 0);
    OrthoNormalize2(n, t);
    EXPECT_EQ(n, Vector3f(1, 0, 0));
    EXPECT_EQ(t, Vector3f(0, 1, 0));

    n = Vector3f(3, 0, 0);
    t = Vector3f(-2, 0, 0);
    // Once the part along the normal is removed, nothing is left of (-2, 0, 0), so the tangent has
    // to be a perpendicular picked for the normal.
    OrthoNormalize2(n, t);
    EXPECT_EQ(n, Vector3f(1, 0, 0));
    EXPECT_EQ(t, Vector3f(0, 1, 0));

    n = Vector3f(0, 0, 2);
    t = Vector3f(1, 0, 1);
    // (1, 0, 1) minus its part along z, (0, 0, 1), leaves (1, 0, 0).
    OrthoNormalize2(n, t);
    EXPECT_EQ(n, Vector3f(0, 0, 1));
    EXPECT_EQ(t, Vector3f(1, 0, 0));
}

TEST(VectorOperations, OrthoNormalize3BuildsAnOrthonormalFrame)
{
    test::TestRandom random(202);
    for (int i = 0; i < 20; ++i)
    {
        Vector3f n = random.InsideCube(2.0f), t = random.InsideCube(2.0f), b = random.InsideCube(2.0f);
        OrthoNormalize3(n, t, b);
        for (const Vector3f* v : {&n, &t, &b})
            EXPECT_NEAR(Magnitude(*v), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(n, t), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(n, b), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(t, b), 0.0f, 1e-5f);
    }
    // Binormal in the span of normal and tangent: replaced by normal x tangent.
    Vector3f n(0, 0, 1), t(1, 0, 0), b(2, 0, 3);
    // Here b = 2t + 3n, so removing both parts leaves zero; z cross x gives +y.
    OrthoNormalize3(n, t, b);
    EXPECT_EQ(b, Cross(n, t));
    EXPECT_EQ(b, Vector3f(0, 1, 0));
}

TEST(VectorOperations, OrthoNormalizeFastIsUnguarded)
{
    Vector3f u(2, 0, 0), v(1, 3, 0), w(1, 1, 4);
    // v loses its x part and is (0, 3, 0) before scaling; w loses both parts and is (0, 0, 4).
    OrthoNormalizeFast(u, v, w);
    EXPECT_EQ(u, Vector3f(1, 0, 0));
    EXPECT_LT(MaxDifference(v, Vector3f(0, 1, 0)), 1e-7);
    EXPECT_LT(MaxDifference(w, Vector3f(0, 0, 1)), 1e-7);

    Vector3f zero(0, 0, 0), a(0, 1, 0), b(0, 0, 1);
    // Scaling a zero vector to unit length divides 0 by 0, and the NaN reaches the caller.
    OrthoNormalizeFast(zero, a, b);
    EXPECT_TRUE(std::isnan(zero.x));
}

TEST(VectorOperations, MoveTowards)
{
    struct Case
    {
        Vector3f current, target;
        float maxDistance;
        Vector3f expected;
    };
    // A step longer than the distance stops at the target: 20 against 10. In the fourth row 2.5 is
    // half of the length 5 of (0, 3, 4).
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},      {{0, 0, 0}, {10, 0, 0}, 20, {10, 0, 0}},  {{1, 1, 1}, {1, 1, 1}, 0, {1, 1, 1}},
        {{0, 0, 0}, {0, 3, 4}, 2.5f, {0, 1.5f, 2}}, {{0, 0, 0}, {0, 0, 1e-6f}, 0, {0, 0, 0}}, // too short to move along
    };
    for (const Case& c : cases)
        EXPECT_LT(MaxDifference(MoveTowards(c.current, c.target, c.maxDistance), c.expected), 1e-6);
}

TEST(VectorOperations, RotateTowardsTurnsByAtMostTheAngleAndStepsTheLength)
{
    const float h = std::sqrt(0.5f);
    EXPECT_LT(MaxDifference(RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 1, 0), kPI / 4, 0), Vector3f(h, h, 0)), 1e-6);
    // The permitted 180 degrees exceed the 90 between the vectors, so the turn ends at the target.
    EXPECT_LT(MaxDifference(RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 1, 0), kPI, 0), Vector3f(0, 1, 0)), 1e-6);
    // Opposite target: about OrthoNormalVector((1, 0, 0)) = (0, 1, 0), keeping length 1.
    const Vector3f turned = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), kPI / 4, 0);
    // Turning x about +y by 45 degrees leads towards -z, hence the sign.
    EXPECT_LT(MaxDifference(turned, Vector3f(h, 0, -h)), 1e-6);
    // The length moves towards the target's by at most the delta.
    EXPECT_NEAR(Magnitude(RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 0.1f, 1.0f)), 3.0f, 1e-5f);
    // 5 shrinks by the permitted 1 to 4; the next call permits 10 and stops at the target's 2.
    EXPECT_NEAR(Magnitude(RotateTowards(Vector3f(5, 0, 0), Vector3f(0, 2, 0), 0.1f, 1.0f)), 4.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(RotateTowards(Vector3f(5, 0, 0), Vector3f(0, 2, 0), 0.1f, 10.0f)), 2.0f, 1e-5f);
    // Zero length or the same direction: a straight move.
    EXPECT_EQ(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 1.0f, 1.0f), Vector3f(0, 1, 0));
    EXPECT_EQ(RotateTowards(Vector3f(1, 0, 0), Vector3f(5, 0, 0), 1.0f, 1.0f), Vector3f(2, 0, 0));
}

TEST(VectorOperations, Vector3SlerpInterpolatesAngleAndLength)
{
    // Halfway between the lengths 1 and 2 is 1.5, and halfway through the 90 degree turn is 45.
    const Vector3f half = Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f);
    EXPECT_NEAR(Magnitude(half), 1.5f, 1e-6f);
    EXPECT_NEAR(std::atan2(half.y, half.x), kPI / 4, 1e-6f);
    // Unclamped t continues the arc.
    const Vector3f beyond = Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f);
    EXPECT_LT(MaxDifference(beyond, Vector3f(-1, 0, 0)), 1e-6);
    // Opposite vectors turn half-way about OrthoNormalVector(a).
    const Vector3f opposite = Vector3Slerp(Vector3f(2, 0, 0), Vector3f(-2, 0, 0), 0.5f);
    // A quarter turn of x about +y ends at -z, with the common length 2.
    EXPECT_LT(MaxDifference(opposite, Vector3f(0, 0, -2)), 1e-5);
    // Parallel or zero vectors fall back to the straight line.
    EXPECT_EQ(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
    EXPECT_EQ(Vector3Slerp(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
}

TEST(VectorOperations, NormalizeRobust)
{
    struct Case
    {
        Vector3f input;
        Vector3f expected;
    };
    const float h = 0.70710677f;
    // The first two rows fall back to +y, (1e-6, 0, 0) being too short. The rows near 1e30 need
    // care because their squares exceed the float range.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}},
        {{1e-6f, 0, 0}, {0, 1, 0}},
        {{1e30f, 1e30f, 0}, {h, h, 0}},
        {{-3e30f, 0, 4e30f}, {-0.6f, 0, 0.8f}},
        {{0, -2e-4f, 0}, {0, -1, 0}},
        {{3, 4, 1e-6f}, {0.6f, 0.8f, 0}},
        {{1, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}},
    };
    for (const Case& c : cases)
    {
        const Vector3f r = NormalizeRobust(c.input);
        EXPECT_LT(MaxDifference(r, c.expected), 1e-6) << c.input.x << "," << c.input.y << "," << c.input.z;
    }
    // The plain formula overflows on the same input.
    EXPECT_EQ(Normalize(Vector3f(1e30f, 1e30f, 0)).x, 0.0f);
}

TEST(VectorOperations, NormalizeRobustWithLengthWritesTheInverseLength)
{
    // Starts at -1 so that a call that writes nothing would show.
    float inverseLength = -1.0f;
    const Vector3f r = NormalizeRobustWithLength(Vector3f(0, 6, 8), 1e-5f, inverseLength);
    EXPECT_LT(MaxDifference(r, Vector3f(0, 0.6f, 0.8f)), 1e-7);
    EXPECT_FLOAT_EQ(inverseLength, 0.1f);
    // The length 0.5 is below the threshold 1.0, so the inverse is written as 0 and not as 2.
    NormalizeRobustWithLength(Vector3f(0.5f, 0, 0), 1.0f, inverseLength);
    EXPECT_EQ(inverseLength, 0.0f);
}

TEST(VectorOperations, CompareApproximatelyVector4IsInclusive)
{
    // 4 and 4.5 differ by exactly 0.5 in binary, so this call sits right on the limit.
    EXPECT_TRUE(CompareApproximatelyVector4(Vector4f(1, 2, 3, 4), Vector4f(1, 2, 3, 4.5f), 0.5f));
    EXPECT_FALSE(CompareApproximatelyVector4(Vector4f(1, 2, 3, 4), Vector4f(1, 2, 3, 4.5f), 0.4f));
    // A comparison with NaN is false however large the tolerance.
    EXPECT_FALSE(CompareApproximatelyVector4(Vector4f(std::nanf(""), 0, 0, 0), Vector4f(0, 0, 0, 0), 1e9f));
}
} // namespace morix
