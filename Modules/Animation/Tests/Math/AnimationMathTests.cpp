/*
 * Checks the quaternion and transform functions against independent references, then checks how
 * the vector types are serialized. Random inputs with fixed seeds go both to the function under
 * test and to Eigen, to double arithmetic or to a Python script run as a child process, and the
 * results are compared within tolerances. Hand-worked cases cover identities, zeros and
 * infinities, where exact results are often demanded. The last tests pass one sample struct
 * through the type tree, the binary stream, the blob image and a name-matched read. They rely on
 * its fourth components holding distinctive values, which show whether a path stores, drops or
 * preserves them.
 */
#include "Modules/Animation/Math/AnimationMath.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/Tests/Fixtures/BlobFamily.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Eigen's four-scalar constructor takes w first, while float4 is x, y, z, w. Passing the
// components in storage order would compile and yield a different rotation.
Eigen::Quaternionf ToEigen(const float4& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }

// Normalizes four uniform draws, so w may come out negative. Tests that compare quaternions
// directly therefore also check that the sign matches, not just the rotation.
float4 RandomQuat(std::mt19937& random)
{
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    Eigen::Quaternionf q(component(random), component(random), component(random), component(random));
    q.normalize();
    return float4(q.x(), q.y(), q.z(), q.w());
}

// The fourth component is random too. Tests that compare it exactly either overwrite it first or,
// as in the matrix test, expect that random value to come through.
float3 RandomVector(std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> component(-range, range);
    return float3(component(random), component(random), component(random), component(random));
}

// A tolerance of 0 demands numerically equal components. A NaN fails at any tolerance, because its
// difference never compares as within the bound.
void ExpectNear4(const float4& actual, const float4& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

TEST(AnimationMath, QuatMulIsEigensProductAppliedRightToLeft)
{
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i)
    {
        const float4 a = RandomQuat(random);
        const float4 b = RandomQuat(random);
        const Eigen::Quaternionf expected = ToEigen(a) * ToEigen(b);
        // No sign alignment between q and -q here: the product must agree with Eigen's in sign as
        // well as in rotation.
        ExpectNear4(QuatMul(a, b), float4(expected.x(), expected.y(), expected.z(), expected.w()), 1e-6f);
    }
    // The identity on either side; two quarter turns about different axes do not commute.
    const float4 q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    // Zero tolerance is fair because multiplying by 1 and adding zeros does not round. The four
    // components of q all differ, so a swapped pair would show.
    ExpectNear4(QuatMul(QuatIdentity(), q), q, 0.0f);
    ExpectNear4(QuatMul(q, QuatIdentity()), q, 0.0f);
    // h is both the sine and the cosine of 45 degrees, the half angle of a quarter turn, so (h, 0,
    // 0, h) turns 90 degrees about x.
    const float h = std::sqrt(0.5f);
    const float4 aboutX(h, 0, 0, h);
    const float4 aboutZ(0, 0, h, h);
    // b first: x then z takes y to z then stays; z then x takes y to -x.
    const float3 y(0, 1, 0);
    const float3 xThenZ = QuatMulVec(QuatMul(aboutZ, aboutX), y);
    const float3 zThenX = QuatMulVec(QuatMul(aboutX, aboutZ), y);
    EXPECT_NEAR(xThenZ.z, 1.0f, 1e-6f);
    EXPECT_NEAR(zThenX.x, -1.0f, 1e-6f);
}

TEST(AnimationMath, QuatMulVecRotatesAsEigenAndKeepsTheFourthComponent)
{
    std::mt19937 random(12);
    for (int i = 0; i < 2000; ++i)
    {
        const float4 q = RandomQuat(random);
        float3 v = RandomVector(random, 10.0f);
        // A value that float holds exactly, so the check on r.w can ask for equality.
        v.w = 7.25f;
        const Eigen::Vector3f expected = ToEigen(q)._transformVector(Eigen::Vector3f(v.x, v.y, v.z));
        const float3 r = QuatMulVec(q, v);
        // The bound is looser than for quaternions because the error grows with the vector:
        // components reach 10 and a rotated one can reach about 17.
        EXPECT_NEAR(r.x, expected.x(), 1e-5f);
        EXPECT_NEAR(r.y, expected.y(), 1e-5f);
        EXPECT_NEAR(r.z, expected.z(), 1e-5f);
        EXPECT_EQ(r.w, 7.25f);
    }
    const float h = std::sqrt(0.5f);
    // Whatever the fourth component holds, it comes back as it was.
    EXPECT_EQ(QuatMulVec(float4(0, 0, h, h), float3(1, 0, 0, INFINITY)).w, INFINITY);
    const float3 r = QuatMulVec(float4(0, 0, h, h), float3(1, 0, 0));
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    // Conjugation flips x, y and z and leaves w alone, even when w is negative: 1 becomes -1 while
    // -4 stays -4.
    EXPECT_EQ(QuatConj(float4(1, -2, 3, -4)).x, -1.0f);
    EXPECT_EQ(QuatConj(float4(1, -2, 3, -4)).w, -4.0f);
}

TEST(AnimationMath, XformMulPlacesTheChildUnderTheParentAndInvMulUndoesIt)
{
    std::mt19937 random(13);
    // Keeping scales at 0.25 or more limits the division in XformInvMul to a magnification of
    // four, so the round trip can be held to a tolerance.
    std::uniform_real_distribution<float> scale(0.25f, 3.0f);
    for (int i = 0; i < 500; ++i)
    {
        xform a;
        a.t = RandomVector(random, 5.0f);
        a.q = RandomQuat(random);
        // The negative y makes the parent a mirror, so the sign of a scale is exercised both in
        // composing and in undoing.
        a.s = float3(scale(random), -scale(random), scale(random), 1.0f);
        xform b;
        b.t = RandomVector(random, 5.0f);
        b.q = RandomQuat(random);
        b.s = float3(scale(random), scale(random), scale(random), 1.0f);
        const xform r = XformMul(a, b);
        // Eigen: the parent's rotation of the scaled child position, rotations composed, scales
        // multiplied; scale never reaches the rotation.
        const Eigen::Vector3f t = Eigen::Vector3f(a.t.x, a.t.y, a.t.z) +
                                  ToEigen(a.q)._transformVector(Eigen::Vector3f(a.s.x * b.t.x, a.s.y * b.t.y, a.s.z * b.t.z));
        const Eigen::Quaternionf q = ToEigen(a.q) * ToEigen(b.q);
        EXPECT_NEAR(r.t.x, t.x(), 1e-4f);
        EXPECT_NEAR(r.t.y, t.y(), 1e-4f);
        EXPECT_NEAR(r.t.z, t.z(), 1e-4f);
        ExpectNear4(r.q, float4(q.x(), q.y(), q.z(), q.w()), 1e-6f);
        // y is the component where the parent's scale is negative, so the product must be negative
        // as well.
        EXPECT_FLOAT_EQ(r.s.y, a.s.y * b.s.y);

        // r is b placed under a, so taking r relative to a must return b. The rotation comes back
        // with b's own sign, since conj(a) * a is +1. Tolerances are wider than above because
        // errors of both operations add up.
        const xform back = XformInvMul(a, r);
        EXPECT_NEAR(back.t.x, b.t.x, 1e-3f);
        EXPECT_NEAR(back.t.y, b.t.y, 1e-3f);
        EXPECT_NEAR(back.t.z, b.t.z, 1e-3f);
        ExpectNear4(back.q, b.q, 1e-5f);
        EXPECT_NEAR(back.s.x, b.s.x, 1e-5f);
    }
    xform child;
    child.t = float3(1, 2, 3, 0);
    // Four halves have a squared length of exactly 1, so this is a unit quaternion without
    // rounding.
    child.q = float4(0.5f, 0.5f, 0.5f, 0.5f);
    child.s = float3(2, 3, 4, 1);
    // The first product has the identity as the parent and the second has it as the child; both
    // must give the child back.
    for (const xform& r : {XformMul(XformIdentity(), child), XformMul(child, XformIdentity())})
    {
        ExpectNear4(float4(r.t.x, r.t.y, r.t.z, 0), float4(1, 2, 3, 0), 1e-6f);
        ExpectNear4(r.q, child.q, 0.0f);
        EXPECT_EQ(r.s.z, 4.0f);
    }
    // A zero parent scale component gives 0 there, not a division by zero.
    xform flat = XformIdentity();
    flat.s = float3(0, 1, 1, 1);
    // With the parent's x scale at 0, both the child's x position of 1 and its x scale of 2
    // collapse to 0. The other axes still divide normally: y scale 3 / 1 = 3.
    const xform relative = XformInvMul(flat, child);
    EXPECT_EQ(relative.t.x, 0.0f);
    EXPECT_EQ(relative.s.x, 0.0f);
    EXPECT_EQ(relative.s.y, 3.0f);
}

TEST(AnimationMath, RcpSafeGuardsZeroAndRefinesTheEstimate)
{
    // 1e-10 is not zero yet must also give 0, so the guard covers a range of tiny magnitudes. The
    // powers of two must come out exact.
    const float4 r = RcpSafe(float4(0.0f, 1e-10f, 2.0f, -4.0f));
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, 0.5f);
    EXPECT_EQ(r.w, -0.25f);
    std::mt19937 random(14);
    // Drawing the exponent rather than the value spreads the samples evenly over magnitudes from
    // 1/256 to 256.
    std::uniform_real_distribution<float> exponent(-8.0f, 8.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const float v = std::exp2(exponent(random)) * ((i & 1) ? -1.0f : 1.0f);
        const float reciprocal = RcpSafe(float4(v, v, v, v)).x;
        // Dividing in double and rounding once gives the reference a much smaller error than the
        // one being measured.
        const float exact = static_cast<float>(1.0 / static_cast<double>(v));
        // The allowance is two float steps at the size of the exact result. For exact = 0.5 the
        // next float is about 6e-8 away, so an error up to about 1.2e-7 passes. Absolute values
        // keep the step positive for negative inputs.
        EXPECT_LE(std::fabs(reciprocal - exact), 2.0f * (std::nextafter(std::fabs(exact), INFINITY) - std::fabs(exact))) << v;
    }
    // Infinity's reciprocal is the estimate's 0, not the NaN of the refinement.
    EXPECT_EQ(RcpSafe(float4(INFINITY, 1, 1, 1)).x, 0.0f);
}

TEST(AnimationMath, QuatNormalizeAgreesWithAnExactReciprocalSquareRoot)
{
    // One refinement of the hardware estimate leaves a relative error of about 2e-7 of the
    // length: components of the unit result within 3e-7 (2.5 units in the last place of 1).
    std::mt19937 random(15);
    std::uniform_real_distribution<float> component(-4.0f, 4.0f);
    double worst = 0.0;
    for (int i = 0; i < 1000000; ++i)
    {
        const float4 q(component(random), component(random), component(random), component(random));
        // One cast per term is enough to make the whole product double, and a product of two
        // floats is exact in double. The reference length thus adds next to nothing to the
        // measured error.
        const double length = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y + static_cast<double>(q.z) * q.z +
                                        static_cast<double>(q.w) * q.w);
        const float4 n = QuatNormalize(q);
        const float actual[4] = {n.x, n.y, n.z, n.w};
        const float source[4] = {q.x, q.y, q.z, q.w};
        for (int k = 0; k < 4; ++k)
        {
            const double error = std::fabs(actual[k] - source[k] / length);
            // Only the maximum is kept, and it is asserted once after the loop, so a regression
            // reports one failure instead of up to millions.
            worst = error > worst ? error : worst;
        }
    }
    std::printf("largest difference from q / |q|: %g (%.2f units in the last place of 1)\n", worst, worst / FLT_EPSILON);
    EXPECT_LE(worst, 3e-7);
    // Plain normalization maps zero to zero, unlike QuatNormalizeSafe, which the next test expects
    // to return the identity.
    const float4 zero = QuatNormalize(float4(0, 0, 0, 0));
    ExpectNear4(zero, float4(0, 0, 0, 0), 0.0f);
    EXPECT_FALSE(std::isnan(zero.x));
}

TEST(AnimationMath, QuatNormalizeSafeFallsBackToTheIdentity)
{
    struct Case
    {
        float4 q;
        float4 expected;
    };
    // Four squares of this value sum to 1e-31, which float still represents as nonzero. The case
    // shows that the fallback applies to very short quaternions, not only to an exact zero.
    const float tiny = std::sqrt(1e-31f / 4.0f);
    // The third row has length 5, giving 3/5 and 4/5. The last has w = 0 and a negative x: it must
    // be scaled to -1 with its sign kept, not replaced by the identity.
    const Case cases[] = {
        {float4(0, 0, 0, 0), float4(0, 0, 0, 1)},
        {float4(tiny, tiny, tiny, tiny), float4(0, 0, 0, 1)},
        {float4(0, 3, 0, 4), float4(0, 0.6f, 0, 0.8f)},
        {float4(-2, 0, 0, 0), float4(-1, 0, 0, 0)},
    };
    for (const Case& c : cases)
        ExpectNear4(QuatNormalizeSafe(c.q), c.expected, 1e-7f);
    // A partial rotation: half of a quarter turn about z is an eighth turn.
    const float h = std::sqrt(0.5f);
    const float4 eighth = QuatScaleAngle(float4(0, 0, h, h), 0.5f);
    // The expected z comes from halving the vector part, keeping w and renormalizing: 0.3536 /
    // sqrt(0.125 + 0.5) = 0.447.
    const float expectedZ = 0.5f * h / std::sqrt(0.25f * 0.5f + 0.5f);
    EXPECT_NEAR(eighth.z, expectedZ, 1e-6f);
    EXPECT_NEAR(eighth.z * eighth.z + eighth.w * eighth.w, 1.0f, 1e-6f);
}

// One line of input for the reference script: a rotation order as its integer value, then three
// angles in degrees.
struct EulerRow
{
    int order;
    float x;
    float y;
    float z;
};

// Writes the rows to a file, runs the reference script on it in its euler mode and parses four
// numbers per quaternion. Parsing stops at the first thing that is not a number, so a failing
// script yields a short result rather than an error; the caller must check the count.
std::vector<float4> ScipyEuler(const std::vector<EulerRow>& rows)
{
    test::TempFolder folder;
    std::ostringstream text;
    // Nine significant digits let a float survive the trip through text unchanged, so both sides
    // work on the same angles.
    text.precision(9);
    for (const EulerRow& row : rows)
        text << row.order << " " << row.x << " " << row.y << " " << row.z << "\n";
    const std::string path = folder.WriteFile("angles", text.str());
    std::istringstream output(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_ROTATION_REFERENCE_SCRIPT + " euler " + path));
    std::vector<float4> quats;
    float x, y, z, w;
    while (output >> x >> y >> z >> w)
        quats.push_back(float4(x, y, z, w));
    return quats;
}

TEST(AnimationMath, QuatFromEulerMatchesScipyInEveryOrder)
{
    std::vector<EulerRow> rows;
    // Single-axis quarter turns isolate each axis, and the larger values go beyond one turn: 725
    // degrees is two turns plus 5.
    const float fixed[][3] = {{0, 0, 0},         {90, 0, 0},       {0, 90, 0},      {0, 0, 90},       {30, 45, 60},
                              {-170, 95, 12.5f}, {180, -180, 180}, {360, 270, -90}, {725, -1000, 44}, {0.001f, -0.002f, 0.5f}};
    std::mt19937 random(16);
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    // The integer goes to the script as it is, so the script has to number the orders the same way
    // as EulerRotationOrder.
    for (int order = 0; order < kEulerOrderCount; ++order)
    {
        for (const auto& a : fixed)
            rows.push_back(EulerRow{order, a[0], a[1], a[2]});
        for (int i = 0; i < 200; ++i)
            rows.push_back(EulerRow{order, angle(random), angle(random), angle(random)});
    }
    // The sine polynomial (1.4e-7 from the sine) and the float degree-to-turn constants (3e-7
    // of a half angle at 1000 degrees) leave up to 1e-6 against SciPy's double rotations.
    const std::vector<float4> expected = ScipyEuler(rows);
    // Results are paired with rows by index, so a missing one must end the test before expected[i]
    // reads past the end.
    ASSERT_EQ(expected.size(), rows.size());
    float worst = 0.0f;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const EulerRow& row = rows[i];
        const float4 q = QuatFromEuler(row.x, row.y, row.z, static_cast<EulerRotationOrder>(row.order));
        // q and -q are the same rotation.
        const float sign = q.x * expected[i].x + q.y * expected[i].y + q.z * expected[i].z + q.w * expected[i].w < 0 ? -1.0f : 1.0f;
        // Multiplying by the sign of the dot product puts q on the same side as the reference, so
        // that the opposite representation is not counted as an error.
        const float errors[4] = {std::fabs(sign * q.x - expected[i].x), std::fabs(sign * q.y - expected[i].y),
                                 std::fabs(sign * q.z - expected[i].z), std::fabs(sign * q.w - expected[i].w)};
        for (float e : errors)
            worst = e > worst ? e : worst;
        for (float e : errors)
            EXPECT_LE(e, 1.5e-6f) << "order " << row.order << " (" << row.x << ", " << row.y << ", " << row.z << ")";
    }
    std::printf("largest difference from SciPy: %g\n", static_cast<double>(worst));
    // Here the sign is not aligned: zero angles must give the identity itself, exactly, in each
    // order.
    for (int order = 0; order < kEulerOrderCount; ++order)
        ExpectNear4(QuatFromEuler(0, 0, 0, static_cast<EulerRotationOrder>(order)), QuatIdentity(), 0.0f);
    // Checks unit and direction without the script: +90 degrees about x carries y onto z.
    const float3 turned = QuatMulVec(QuatFromEuler(90, 0, 0, kEulerOrderXYZ), float3(0, 1, 0));
    EXPECT_NEAR(turned.z, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
}

TEST(AnimationMath, XformToMatrixIsScipysRotationTimesTheScale)
{
    std::mt19937 random(17);
    test::TempFolder folder;
    std::ostringstream text;
    std::vector<xform> xforms;
    // All transforms go into one file, so the script runs once for the fifty. The translation is
    // not sent, since it is checked directly against the matrix.
    for (int i = 0; i < 50; ++i)
    {
        xform x;
        x.t = RandomVector(random, 3.0f);
        x.q = RandomQuat(random);
        x.s = float3(0.5f + i * 0.01f, -2.0f, 1.5f, 1.0f);
        xforms.push_back(x);
        text.precision(9);
        text << x.q.x << " " << x.q.y << " " << x.q.z << " " << x.q.w << " " << x.s.x << " " << x.s.y << " " << x.s.z << "\n";
    }
    const std::string path = folder.WriteFile("xforms", text.str());
    std::istringstream output(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_ROTATION_REFERENCE_SCRIPT + " matrix " + path));
    for (const xform& x : xforms)
    {
        // The script's nine numbers are taken column by column: expected[3 * c + r] is row r of
        // column c, the rotated axis c times scale component c. Reading them by rows would compare
        // against the transpose.
        float expected[9];
        // Transforms are read back in the order they were written. Missing output ends the test
        // here, before an unset value is compared.
        for (float& value : expected)
            ASSERT_TRUE(static_cast<bool>(output >> value));
        const float4x4 m = XformToMatrix(x);
        const float4* columns[3] = {&m.c0, &m.c1, &m.c2};
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(columns[c]->x, expected[3 * c + 0], 1e-5f);
            EXPECT_NEAR(columns[c]->y, expected[3 * c + 1], 1e-5f);
            EXPECT_NEAR(columns[c]->z, expected[3 * c + 2], 1e-5f);
            EXPECT_EQ(columns[c]->w, 0.0f);
        }
        // The translation column as stored, its fourth component included.
        ExpectNear4(m.c3, float4(x.t.x, x.t.y, x.t.z, x.t.w), 0.0f);
    }
}

// A holder of each value type as a field of its own.
struct MathFields
{
    // OldXformFields returns this same name, so data written from the old layout presents itself
    // as this type.
    static const char* GetTypeString() { return "MathFields"; }
    float3 m_Pivot;
    float4 m_Sgn;
    xform m_X;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names are what the tree test expects and what the tolerant read matches on; the
        // order of the calls sets the order of the values in the stream.
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_X, "m_X");
    }
};

// 99, 77 and 55 sit in the fourth components of the float3 fields, so a test can tell at once
// whether a format wrote them.
MathFields SampleFields()
{
    MathFields f;
    f.m_Pivot = float3(1, 2, 3, 99);
    f.m_Sgn = float4(-1, 1, -1, 1);
    f.m_X.t = float3(4, 5, 6, 77);
    f.m_X.q = float4(0, 0, 0.6f, 0.8f);
    f.m_X.s = float3(2, 2, 2, 55);
    return f;
}

TEST(AnimationMath, TypeTreeFlagsEveryVectorNodeAndNotTheXform)
{
    MathFields fields = SampleFields();
    TypeTree tree;
    test::BuildBlobTypeTree(fields, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    constexpr uint32_t kVector = 0x200000;
    // Each row gives depth, name, type, byte size and flags. A float3 counts 12 bytes and has no w
    // child, so the xform is 12 + 16 + 12 = 40 and the root 12 + 16 + 40 = 68. The xform row
    // itself carries no flag, though its three vectors and their components do.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "MathFields", 68, 0}, {1, "m_Pivot", "float3", 12, kVector},
        {2, "x", "float", 4, kVector},    {2, "y", "float", 4, kVector},
        {2, "z", "float", 4, kVector},    {1, "m_Sgn", "float4", 16, kVector},
        {2, "x", "float", 4, kVector},    {2, "y", "float", 4, kVector},
        {2, "z", "float", 4, kVector},    {2, "w", "float", 4, kVector},
        {1, "m_X", "xform", 40, 0},       {2, "t", "float3", 12, kVector},
        {3, "x", "float", 4, kVector},    {3, "y", "float", 4, kVector},
        {3, "z", "float", 4, kVector},    {2, "q", "float4", 16, kVector},
        {3, "x", "float", 4, kVector},    {3, "y", "float", 4, kVector},
        {3, "z", "float", 4, kVector},    {3, "w", "float", 4, kVector},
        {2, "s", "float3", 12, kVector},  {3, "x", "float", 4, kVector},
        {3, "y", "float", 4, kVector},    {3, "z", "float", 4, kVector},
    };
    EXPECT_EQ(rows, expected);
}

TEST(AnimationMath, StreamsHoldThreeComponentsOfAFloat3AndBlobsAllFour)
{
    BlockBlobAllocator allocator(kMemTempAlloc);
    MathFields fields = SampleFields();
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(fields, allocator);
    // 12 + 16 + 40: an xform is ten floats.
    ASSERT_EQ(bytes.size(), 68u);
    float stored[17];
    std::memcpy(stored, bytes.data(), sizeof(stored));
    // The stream has no 99, 77 or 55: each float3 is followed directly by the next field.
    const float expected[17] = {1, 2, 3, -1, 1, -1, 1, 4, 5, 6, 0, 0, 0.6f, 0.8f, 2, 2, 2};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(stored[i], expected[i]) << i;

    // A read keeps the fourth components it does not store.
    MathFields read;
    // Distinct values set before the read make it visible if the transfer touches a component that
    // has no bytes in the stream.
    read.m_Pivot.w = -3.0f;
    read.m_X.t.w = -4.0f;
    read.m_X.s.w = -5.0f;
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, &allocator);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    read.Transfer(transfer);
    // Ending at the full size shows that the read consumed exactly the 68 bytes that were written.
    EXPECT_EQ(transfer.GetCacheReader().EndReading(), bytes.size());
    EXPECT_EQ(read.m_Pivot.z, 3.0f);
    EXPECT_EQ(read.m_Pivot.w, -3.0f);
    EXPECT_EQ(read.m_X.t.w, -4.0f);
    EXPECT_EQ(read.m_X.s.w, -5.0f);
    EXPECT_EQ(read.m_X.q.z, 0.6f);

    // The blob image: 16 bytes per vector at 16-byte alignment, the xform's parts at 0, 16, 32.
    EXPECT_EQ(BlobSizeTransfer::RootSize(fields, kTransferOptionNone, kBlobTargetRunningPlayer), 80u);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    BlobWrite writer(image, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.TransferRoot(fields);
    // Five vectors of 16 bytes make 80, matching the size computed beforehand. Stopping on a
    // mismatch also keeps the copy below from reading past the image.
    ASSERT_EQ(image.size(), 80u);
    float words[20];
    std::memcpy(words, image.data(), sizeof(words));
    // Unlike in the stream, 99, 77 and 55 appear here as the fourth float of their vectors. The
    // xform begins at float 8, byte 32.
    const float image_expected[20] = {1, 2, 3, 99, -1, 1, -1, 1, 4, 5, 6, 77, 0, 0, 0.6f, 0.8f, 2, 2, 2, 55};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(words[i], image_expected[i]) << i;
}

// An older layout whose translation lacks its z and stores x as an int.
struct OldXformFields
{
    static const char* GetTypeString() { return "MathFields"; }
    struct OldT
    {
        static const char* GetTypeString() { return "float3"; }
        // The member defaults are the data the test writes. They differ from the sample's 4 and 5,
        // so a value that was read can be told from one that was kept.
        int32_t x = 9;
        float y = 8.0f;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };
    // Has neither q nor s, so a read into the current xform finds only part of t.
    struct OldX
    {
        static const char* GetTypeString() { return "xform"; }
        OldT t;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(t, "t");
        }
    };
    OldX m_X;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
    }
};

TEST(AnimationMath, TolerantReadFindsComponentsByNameAndConvertsThem)
{
    // x is stored as an int and read into a float, so the conversions are registered before the
    // read.
    RegisterTypeConversions();
    BlockBlobAllocator allocator(kMemTempAlloc);
    OldXformFields old;
    TypeTree tree;
    // The tree is built from the old layout because it has to describe the bytes as written, not
    // the struct that receives them.
    test::BuildBlobTypeTree(old, tree);
    const dynamic_array<uint8_t> bytes = test::WriteBlobBinary(old, allocator);
    // Starting from the sample values gives the fields absent from the old data something
    // recognizable to keep.
    MathFields read = SampleFields();
    test::ReadBlobWithTypeTree(tree, bytes, read, allocator, kTransferOptionNone);
    EXPECT_EQ(read.m_X.t.x, 9.0f);
    EXPECT_EQ(read.m_X.t.y, 8.0f);
    // Not stored: kept.
    EXPECT_EQ(read.m_X.t.z, 6.0f);
    // Absence is covered at three levels: a component (t.z), a member of the xform (q) and a field
    // of the root (m_Pivot).
    EXPECT_EQ(read.m_X.q.w, 0.8f);
    EXPECT_EQ(read.m_Pivot.x, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
