/*
 * Compares conversions between quaternions, matrices, Euler angles and axis-angle pairs with
 * results from glm, Eigen or worked values, and probes the inputs where a conversion changes path.
 * One table of axis indices serves both the Eigen reference and the Euler tests, which use it to
 * steer the middle angle towards or away from the singular pole. Since q and -q are the same
 * rotation, results are compared as rotations unless the sign or the exact components are the
 * point. Each random test seeds its own generator, so its inputs do not depend on which tests ran
 * before.
 */
#include "Foundation/Math/Rotations.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/MathTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr RotationOrder kAllOrders[] = {kOrderXYZ, kOrderXZY, kOrderYZX, kOrderYXZ, kOrderZXY, kOrderZYX};

// The axis applied first and last for each order, read from its name.
struct OrderAxes
{
    // Axis indices: 0 is x, 1 is y, 2 is z. They also index the components of an angle vector.
    int first, middle, last;
};
// Indexed by the RotationOrder value itself, so the rows must follow the numeric order of the
// enum. Row 3, {1, 0, 2}, belongs to kOrderYXZ.
constexpr OrderAxes kOrderAxes[] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Independent reference: the three axis rotations composed with Eigen in the named order.
Eigen::Quaterniond EigenEuler(const Vector3f& angles, RotationOrder order)
{
    const Eigen::Vector3d axes[3] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitZ()};
    const OrderAxes& o = kOrderAxes[order];
    Eigen::Quaterniond q = Eigen::Quaterniond::Identity();
    // Each new rotation is multiplied on the left, so it acts after those already in q. For
    // kOrderZXY the product is qy * qx * qz, which turns a vector about z first.
    for (int axis : {o.first, o.middle, o.last})
        q = Eigen::Quaterniond(Eigen::AngleAxisd(angles[axis], axes[axis])) * q;
    return q;
}

// Eigen's four-number constructor takes w first and Quaternionf takes it last, so components are
// passed by name.
Quaternionf FromEigen(const Eigen::Quaterniond& q) { return Quaternionf(float(q.x()), float(q.y()), float(q.z()), float(q.w())); }

TEST(Rotations, QuaternionToMatrixMatchesGlm)
{
    test::TestRandom random(101);
    for (int i = 0; i < 20; ++i)
    {
        const Quaternionf q = random.UnitQuaternion();
        const glm::mat3 expected3 = glm::mat3_cast(test::ToGlm(q));
        const Matrix3x3f m3 = QuaternionToMatrix3x3(q);
        // glm stores matrices column by column, so matching element e with element e also fixes
        // the layout of m_Data; a transposed result would fail.
        for (int e = 0; e < 9; ++e)
            EXPECT_NEAR(m3.m_Data[e], glm::value_ptr(expected3)[e], 1e-6f);
        const Matrix4x4f m4 = QuaternionToMatrix4x4(q);
        EXPECT_LT(test::MaxDifference(m4, glm::mat4_cast(test::ToGlm(q))), 1e-6);
        EXPECT_EQ(m4.GetColumn(3), Vector4f(0, 0, 0, 1));
        EXPECT_EQ(m4.GetRow(3), Vector4f(0, 0, 0, 1));
        // Rotating a vector by the matrix or by q * v * conj(q) agrees.
        const Vector3f v = random.InsideCube(4.0f);
        EXPECT_LT(test::MaxDifference(m3.MultiplyVector3(v), RotateVectorByQuat(q, v)), 1e-5);
    }
}

TEST(Rotations, MatrixToQuaternionRoundTripsInEveryBranch)
{
    // Half turns and near-half turns about each axis drive the trace <= 0 branches.
    test::TestRandom random(102);
    // A unit quaternion gives a matrix with trace 4w² - 1, so |w| <= 0.5 is what makes the trace
    // zero or less. The half turns have w = 0 and trace -1. The last three entries have x, y and z
    // in turn as their largest component, with signs mixed.
    std::vector<Quaternionf> cases = {Quaternionf(1, 0, 0, 0),
                                      Quaternionf(0, 1, 0, 0),
                                      Quaternionf(0, 0, 1, 0),
                                      Normalize(Quaternionf(0.9f, 0.1f, 0.2f, 0.05f)),
                                      Normalize(Quaternionf(0.1f, -0.95f, 0.2f, 0.1f)),
                                      Normalize(Quaternionf(0.1f, 0.2f, 0.97f, -0.1f))};
    for (int i = 0; i < 20; ++i)
        cases.push_back(random.UnitQuaternion());
    for (const Quaternionf& q : cases)
    {
        const Quaternionf back = MatrixToQuaternion(QuaternionToMatrix3x3(q));
        EXPECT_LT(test::RotationDifference(back, q), 1e-5) << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
        // A round trip alone would still pass if both conversions shared a mistake, such as a
        // transposed matrix, so the result is also held against glm.
        const glm::quat reference = glm::quat_cast(glm::mat3_cast(test::ToGlm(q)));
        EXPECT_LT(test::RotationDifference(back, Quaternionf(reference.x, reference.y, reference.z, reference.w)), 1e-5);
        EXPECT_LT(test::RotationDifference(MatrixToQuaternion(QuaternionToMatrix4x4(q)), q), 1e-5);
    }
}

TEST(Rotations, MatrixToQuaternionTieOnTheDiagonalKeepsTheLowerIndex)
{
    // m00 = m11 > m22 with trace <= 0: index 0 is chosen, so the result lies along x.
    const Matrix3x3f m(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, -2.0f);
    // The matrix is diagonal but not a rotation. With zero off-diagonal terms only the chosen axis
    // gets a value, and the result must still have length 1.
    const Quaternionf q = MatrixToQuaternion(m);
    EXPECT_EQ(q, Quaternionf(1, 0, 0, 0));
    // The trace is 0.5 + 0.6 - 2 = -0.9 and m11 is now strictly the largest, so y is chosen.
    const Matrix3x3f yWins(0.5f, 0, 0, 0, 0.6f, 0, 0, 0, -2.0f);
    EXPECT_EQ(MatrixToQuaternion(yWins), Quaternionf(0, 1, 0, 0));
}

TEST(Rotations, EulerToQuaternionMatchesAxisCompositionInEveryOrder)
{
    test::TestRandom random(103);
    for (RotationOrder order : kAllOrders)
        for (int i = 0; i < 10; ++i)
        {
            // The middle angle needs no limit here: only the forward conversion is tested, and it
            // is defined for any triple.
            const Vector3f angles = random.InsideCube(3.0f);
            const Quaternionf q = EulerToQuaternion(angles, order);
            EXPECT_LT(test::RotationDifference(q, FromEigen(EigenEuler(angles, order))), 1e-6) << "order " << order;
        }
}

TEST(Rotations, EulerRoundTripsInEveryOrder)
{
    test::TestRandom random(104);
    for (RotationOrder order : kAllOrders)
        for (int i = 0; i < 20; ++i)
        {
            Vector3f angles = random.InsideCube(3.0f);
            // The middle axis stays inside (-pi/2, pi/2) so the triple is the canonical one.
            angles[kOrderAxes[order].middle] = random.Range(-1.5f, 1.5f);
            const Vector3f back = QuaternionToEuler(EulerToQuaternion(angles, order), order);
            // The middle angle comes from an asin, whose slope at 1.5 is 1 / cos(1.5), about 14.
            // Rounding grows by that factor, hence the wider tolerance.
            EXPECT_LT(test::MaxDifference(back, angles), 2e-4) << "order " << order << " case " << i;
        }
}

TEST(Rotations, EulerSingularBranchZeroesTheFirstAxisAndKeepsTheRotation)
{
    test::TestRandom random(105);
    for (RotationOrder order : kAllOrders)
        for (float middle : {kPI * 0.5f, -kPI * 0.5f})
            for (int i = 0; i < 5; ++i)
            {
                Vector3f angles = random.InsideCube(2.0f);
                angles[kOrderAxes[order].middle] = middle;
                const Quaternionf q = EulerToQuaternion(angles, order);
                const Vector3f back = QuaternionToEuler(q, order);
                // At the pole the first and last axes turn about the same line, so only their
                // combined angle is determined. The first is set to exactly 0 and the last carries
                // the whole turn, which is why the other angles are not compared with the input.
                EXPECT_EQ(back[kOrderAxes[order].first], 0.0f) << "order " << order;
                EXPECT_NEAR(back[kOrderAxes[order].middle], middle, 2e-3f) << "order " << order;
                // Singular within 0.499999 of the pole: about 1e-3 of the rotation is given up.
                EXPECT_LT(test::RotationDifference(EulerToQuaternion(back, order), q), 1e-3) << "order " << order << " case " << i;
            }
}

TEST(Rotations, EulerEdgeCasesOfTheScriptingOrder)
{
    // In ZXY order y is the last axis, so a quarter turn about it is an ordinary case. The same
    // turn about x, the middle axis, hits the pole.
    const Vector3f yQuarter = QuaternionToEuler(EulerToQuaternion(Vector3f(0, kPI / 2, 0), kOrderZXY), kOrderZXY);
    EXPECT_LT(test::MaxDifference(yQuarter, Vector3f(0, kPI / 2, 0)), 1e-6);
    const Vector3f xQuarter = QuaternionToEuler(EulerToQuaternion(Vector3f(kPI / 2, 0, 0), kOrderZXY), kOrderZXY);
    // asin of 2s = -0.99999994 in single precision lands 3.5e-4 short of the pole.
    EXPECT_NEAR(xQuarter.x, kPI / 2, 5e-4f);
    EXPECT_EQ(xQuarter.z, 0.0f);
    EXPECT_NEAR(xQuarter.y, 0.0f, 1e-6f);
    for (RotationOrder order : kAllOrders)
        EXPECT_EQ(QuaternionToEuler(Quaternionf::identity(), order), Vector3f(0, 0, 0)) << order;
    EXPECT_EQ(kRotationOrderDefault, kOrderZXY);
    EXPECT_EQ(static_cast<int>(kOrderYXZ), 3);
}

TEST(Rotations, EulerToMatrixIsFixedZXY)
{
    test::TestRandom random(106);
    for (int i = 0; i < 10; ++i)
    {
        const Vector3f angles = random.InsideCube(3.0f);
        // EulerToMatrix takes no order argument, so it must agree with the ZXY reference: z, then
        // x, then y.
        const Matrix3x3f m = EulerToMatrix(angles);
        const Eigen::Matrix3d expected = EigenEuler(angles, kOrderZXY).toRotationMatrix();
        EXPECT_LT(test::MaxDifference(m, expected), 1e-5);
    }
}

TEST(Rotations, SlerpTakesTheShortestArcAndIsNotClamped)
{
    test::TestRandom random(107);
    for (int i = 0; i < 5; ++i)
    {
        const Quaternionf q = random.UnitQuaternion();
        // The dot of q and -q is -1, so the target is flipped back to q and every t gives q, even
        // 2.5. Components are compared, so returning -q would fail.
        for (float t : {0.0f, 0.3f, 1.0f, 2.5f})
            EXPECT_LT(test::MaxDifference(Vector3f(QuaternionSlerp(q, -q, t).GetPtr()), Vector3f(q.GetPtr())), 1e-6);
    }
    // A quarter turn about z, interpolated to a third and beyond the end.
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::zAxis, kPI / 2);
    // The dot is cos(45°), about 0.71, so this takes the spherical path. A third of 90° is 30°, or
    // pi / 6.
    EXPECT_LT(test::RotationDifference(QuaternionSlerp(a, b, 1.0f / 3.0f), AxisAngleToQuaternion(Vector3f::zAxis, kPI / 6)), 1e-6);
    // At t = 2 the turn carries on to 180°; a clamped t would stop at 90°.
    EXPECT_LT(test::RotationDifference(QuaternionSlerp(a, b, 2.0f), AxisAngleToQuaternion(Vector3f::zAxis, kPI)), 1e-6);
    const glm::quat reference = glm::slerp(test::ToGlm(a), test::ToGlm(b), 0.7f);
    EXPECT_LT(test::RotationDifference(QuaternionSlerp(a, b, 0.7f), Quaternionf(reference.x, reference.y, reference.z, reference.w)), 1e-6);
}

TEST(Rotations, SlerpSwitchesToNormalisedLerpAtDotPointNineFive)
{
    const Quaternionf a = Quaternionf::identity();
    // Must not be 0.5: halfway between unit quaternions both paths give the same result, and the
    // switch would not show.
    const float t = 0.2f;
    for (float d : {0.95f, 0.9499f})
    {
        const Quaternionf b(std::sqrt(1.0f - d * d), 0.0f, 0.0f, d);
        // The comparison is exact because the switch depends on this very value: 0.95 itself takes
        // the linear path, and anything below it the spherical one.
        ASSERT_EQ(Dot(a, b), d);
        const Quaternionf result = QuaternionSlerp(a, b, t);
        const Quaternionf linear = Normalize(a + (b - a) * t);
        const double angle = std::acos(double(d));
        const double wa = std::sin((1.0 - t) * angle) / std::sin(angle);
        const double wb = std::sin(t * angle) / std::sin(angle);
        const Quaternionf spherical(float(wb * b.x), 0.0f, 0.0f, float(wa + wb * b.w));
        // The two paths differ by about 5e-4 in x here.
        if (d == 0.95f)
        {
            // For d = 0.95 the linear path gives x of about 0.06296 and the spherical one about
            // 0.06347.
            EXPECT_NEAR(result.x, linear.x, 1e-7f);
            EXPECT_GT(std::fabs(result.x - spherical.x), 5e-5f);
        }
        else
        {
            EXPECT_NEAR(result.x, spherical.x, 1e-6f);
            EXPECT_GT(std::fabs(result.x - linear.x), 5e-5f);
        }
    }
}

TEST(Rotations, SlerpSphericalPathIsNotRenormalised)
{
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::yAxis, 3.0f) * 2.0f; // length 2, dot 0.14
    const float t = 0.5f;
    const Quaternionf result = QuaternionSlerp(a, b, t);
    // Both weights are about 0.66 and a + b is about 2.3 long, so the raw blend has length of
    // about 1.52. Normalising would bring it to 1.
    EXPECT_GT(Magnitude(result), 1.1f);
}

TEST(Rotations, NlerpTakesTheShortestArcAndNormalises)
{
    const Quaternionf a = Quaternionf::identity();
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::zAxis, 1.0f);
    // Negating b keeps its rotation but makes the dot negative. Without a sign flip the midpoint
    // would be a half turn away from the expected one.
    const Quaternionf halfway = QuaternionNlerp(a, -b, 0.5f);
    EXPECT_NEAR(Magnitude(halfway), 1.0f, 1e-6f);
    // Halfway along the arc nlerp and slerp agree.
    EXPECT_LT(test::RotationDifference(halfway, AxisAngleToQuaternion(Vector3f::zAxis, 0.5f)), 1e-6);
}

TEST(Rotations, AngleBetweenQuaternions)
{
    const Quaternionf a = AxisAngleToQuaternion(Vector3f::xAxis, 0.4f);
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::xAxis, 1.4f);
    // The dot of two unit quaternions is the cosine of half the angle between them, here cos(0.5),
    // so the acos has to be doubled to give 1.
    EXPECT_NEAR(AngleBetweenQuaternions(a, b), 1.0f, 1e-5f);
    // The sign of the dot must be dropped, or -a would count as a full turn from a. The tolerance
    // is wide because acos is steep near 1: an error of 6e-8 in the dot already gives about 7e-4.
    EXPECT_NEAR(AngleBetweenQuaternions(a, -a), 0.0f, 1e-3f);
    // A dot slightly above 1 from rounding is clamped.
    EXPECT_EQ(AngleBetweenQuaternions(Quaternionf(0, 0, 0, 1.0000001f), Quaternionf::identity()), 0.0f);
}

TEST(Rotations, SetAxisAngleMatchesEigen)
{
    test::TestRandom random(108);
    for (int i = 0; i < 10; ++i)
    {
        const Vector3f axis = Normalize(random.InsideCube(1.0f));
        const float angle = random.Range(-6.0f, 6.0f);
        Matrix3x3f m;
        m.SetAxisAngle(axis, angle);
        const Eigen::Matrix3d expected = Eigen::AngleAxisd(angle, Eigen::Vector3d(axis.x, axis.y, axis.z)).toRotationMatrix();
        EXPECT_LT(test::MaxDifference(m, expected), 1e-5);
        // Angles beyond pi give the axis-angle quaternion a negative w, while the matrix route may
        // return the opposite sign, so the two are compared as rotations.
        EXPECT_LT(test::RotationDifference(MatrixToQuaternion(m), AxisAngleToQuaternion(axis, angle)), 1e-5);
    }
}

TEST(Rotations, LookRotationBuildsRightUpForwardColumns)
{
    Matrix3x3f m;
    // Neither input has unit length, so an identity result shows that scale is removed.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 3, 0), m));
    EXPECT_TRUE(m.IsIdentity(1e-6f));

    const Vector3f forward(1, 2, -3), up(0.2f, 1, 0.1f);
    ASSERT_TRUE(LookRotationToMatrix(forward, up, m));
    EXPECT_LT(test::MaxDifference(m.GetColumn(2), Normalize(forward)), 1e-6);
    EXPECT_LT(test::MaxDifference(m.GetColumn(0), Normalize(Cross(up, forward))), 1e-6);
    // This up is not perpendicular to forward (their dot is 1.9), so column 1 cannot equal it and
    // need only lean to the same side.
    EXPECT_GT(Dot(m.GetColumn(1), up), 0.0f);
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);

    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(forward, up, q));
    EXPECT_LT(test::MaxDifference(RotateVectorByQuat(q, Vector3f::zAxis), Normalize(forward)), 1e-5);
}

TEST(Rotations, LookRotationRejectsDegenerateInput)
{
    const Quaternionf untouched(0.1f, 0.2f, 0.3f, 0.4f);
    Quaternionf q = untouched;
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f::yAxis, q));
    EXPECT_EQ(q, untouched);
    // Parallel vectors have a zero cross product, which leaves no right axis to build from.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 2, 0), Vector3f(0, 5, 0), q));
    EXPECT_EQ(q, untouched);

    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // On failure the matrix form overwrites its output with the identity, whereas the quaternion
    // form leaves its output as it was. Callers that ignore the return value see different
    // results.
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 1e-6f), Vector3f::yAxis, m));
    EXPECT_TRUE(m.IsIdentity(0.0f));
}

TEST(Rotations, FromToRotationCarriesFromOntoTo)
{
    struct Case
    {
        // Both must have unit length, for example 0.48² + 0.6² + 0.64² = 1, because the vectors
        // are passed on without normalising.
        Vector3f from, to;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {-1, 0, 0}}, // opposite, f x X is zero: Y fallback
        {{0, 1, 0}, {0, -1, 0}}, // opposite, f x X usable
        {{0, 0, 1}, {0, 0, 1}},  // same: identity
        {{0.6f, 0.8f, 0}, {0, 0.6f, -0.8f}},
        {{0.48f, 0.6f, 0.64f}, {-0.48f, -0.6f, -0.64f}},
    };
    for (const Case& c : cases)
    {
        const Matrix3x3f m = FromToRotation(c.from, c.to);
        EXPECT_LT(test::MaxDifference(m.MultiplyVector3(c.from), c.to), 1e-5);
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
        Matrix3x3f mtm = m;
        mtm.Transpose();
        // A determinant of 1 does not rule out shear or uneven scale; the transpose being the
        // inverse does.
        EXPECT_TRUE((mtm * m).IsIdentity(1e-5f));
        EXPECT_LT(test::MaxDifference(RotateVectorByQuat(FromToQuaternionUnit(c.from, c.to), c.from), c.to), 1e-5);
    }
    EXPECT_EQ(FromToRotation(Vector3f::zAxis, Vector3f::zAxis), Matrix3x3f::Identity());
    const Matrix3x3f opposite = FromToRotation(Vector3f::xAxis, -Vector3f::xAxis);
    // Any axis perpendicular to x would carry it onto -x. This fixes the choice as a half turn
    // about y, which also negates z.
    EXPECT_EQ(opposite, Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1));
}

TEST(Rotations, FromToQuaternionNormalisesAndAnswersIdentityForZeroLength)
{
    EXPECT_EQ(FromToQuaternion(Vector3f::zero, Vector3f::xAxis), Quaternionf::identity());
    // A length of 1e-6 already counts as zero, so the tiny vector's direction is not used.
    EXPECT_EQ(FromToQuaternion(Vector3f::xAxis, Vector3f(0, 1e-6f, 0)), Quaternionf::identity());
    const Quaternionf q = FromToQuaternion(Vector3f(5, 0, 0), Vector3f(0, 0, 0.1f));
    EXPECT_LT(test::MaxDifference(RotateVectorByQuat(q, Vector3f::xAxis), Vector3f::zAxis), 1e-6);
}

TEST(Rotations, DegreeConversionUsesTheEngineConstant)
{
    // The constant is compared exactly, while the conversions below may differ by a few units in
    // the last place.
    EXPECT_EQ(kRad2Deg, 57.295776f);
    EXPECT_FLOAT_EQ(Rad2Deg(kPI), 180.0f);
    EXPECT_FLOAT_EQ(Deg2Rad(90.0f), kPI / 2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
