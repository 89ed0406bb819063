/*
 * Checks the storage order, product, rotation and comparison of quaternions. Seeded random inputs
 * are compared with glm within a tolerance, while small integer inputs are compared exactly and
 * pin the signs.
 */
#include "Foundation/Math/Quaternion.h"

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/MathTestSupport.h"
#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Quaternion, StoresVectorPartFirstAndDefaultsToIdentity)
{
    const Quaternionf q;
    EXPECT_EQ(q, Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(Quaternionf::identity(), q);
    Quaternionf p(1, 2, 3, 4);
    EXPECT_EQ(p.GetPtr()[0], 1.0f);
    EXPECT_EQ(p.GetPtr()[3], 4.0f);
    test::RecordingTransfer transfer;
    p.Transfer(transfer);
    EXPECT_EQ(transfer.Names(), (std::vector<std::string>{"x", "y", "z", "w"}));
    EXPECT_EQ(transfer.fields[3].value, 4.0);
    EXPECT_STREQ(Quaternionf::kTypeName, "Quaternionf");
}

TEST(Quaternion, HamiltonProductMatchesGlm)
{
    test::TestRandom random(501);
    for (int i = 0; i < 20; ++i)
    {
        const Quaternionf a(random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2));
        const Quaternionf b(random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2), random.Range(-2, 2));
        const glm::quat expected = test::ToGlm(a) * test::ToGlm(b);
        const Quaternionf product = a * b;
        EXPECT_NEAR(product.x, expected.x, 1e-5f);
        EXPECT_NEAR(product.y, expected.y, 1e-5f);
        EXPECT_NEAR(product.z, expected.z, 1e-5f);
        EXPECT_NEAR(product.w, expected.w, 1e-5f);
        // Each component of the product needs all four old ones, so a *= that overwrote x before
        // computing y would fail here.
        Quaternionf inPlace = a;
        inPlace *= b;
        EXPECT_EQ(inPlace, product);
    }
    // i * j = k.
    EXPECT_EQ(Quaternionf(1, 0, 0, 0) * Quaternionf(0, 1, 0, 0), Quaternionf(0, 0, 1, 0));
    // Swapping the factors flips the sign, which catches a product taken in the wrong order.
    EXPECT_EQ(Quaternionf(0, 1, 0, 0) * Quaternionf(1, 0, 0, 0), Quaternionf(0, 0, -1, 0));
}

TEST(Quaternion, ConjugateDotAndRotation)
{
    const Quaternionf q(1, -2, 3, 4);
    EXPECT_EQ(Conjugate(q), Quaternionf(-1, 2, -3, 4));
    // 1 + 4 + 9 + 16 = 30. The product with the conjugate below puts the same number in w and
    // cancels the vector part.
    EXPECT_EQ(Dot(q, q), 30.0f);
    EXPECT_EQ(q * Conjugate(q), Quaternionf(0, 0, 0, 30));

    test::TestRandom random(502);
    for (int i = 0; i < 10; ++i)
    {
        const Quaternionf r = random.UnitQuaternion();
        const Vector3f v = random.InsideCube(3.0f);
        // The vector travels as a quaternion with w = 0. The conjugate can serve as the inverse
        // because r has unit length; the last check of the loop relies on that too.
        const Quaternionf rotated = r * Quaternionf(v.x, v.y, v.z, 0.0f) * Conjugate(r);
        EXPECT_LT(test::MaxDifference(RotateVectorByQuat(r, v), Vector3f(rotated.x, rotated.y, rotated.z)), 1e-5);
        const glm::vec3 expected = test::ToGlm(r) * glm::vec3(v.x, v.y, v.z);
        EXPECT_LT(test::MaxDifference(r * v, Vector3f(expected.x, expected.y, expected.z)), 1e-5);
        EXPECT_LT(test::RotationDifference(Inverse(r), Conjugate(r)), 1e-6);
    }
}

TEST(Quaternion, CompareApproximatelyTreatsNegatedQuaternionAsTheSameRotation)
{
    // After normalising, w is about 0.92, far enough from 1 for the comparison with the identity
    // to fail.
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_TRUE(CompareApproximately(q, -q));
    EXPECT_FALSE(CompareApproximately(q, Quaternionf::identity()));
}
} // namespace morix
