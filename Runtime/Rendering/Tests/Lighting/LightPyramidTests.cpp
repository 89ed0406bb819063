#include "Runtime/Rendering/Lighting/LightPyramid.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const float kIdentityAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

LightPyramid MakePyramid(const Vector3f& apex, float halfWidth, float halfHeight, float nearDistance, float farDistance,
                         const float* axes = kIdentityAxes)
{
    LightPyramid pyramid;
    pyramid.Set(apex, axes, halfWidth, halfHeight, nearDistance, farDistance);
    return pyramid;
}

// The squared distance to the solid by brute force over a fine grid on its surface.
float SampledSqrDistance(const LightPyramid& pyramid, const Vector3f& point)
{
    const int steps = 160;
    float best = 1e30f;
    // position + right * x + up * y + forward * z, written out per component (the same float
    // operations in the same order): the grid takes millions of samples.
    const Vector3f p = pyramid.position, r = pyramid.right, a = pyramid.up, d = pyramid.forward;
    auto sample = [&](const Vector3f& local) {
        const float dx = p.x + r.x * local.x + a.x * local.y + d.x * local.z - point.x;
        const float dy = p.y + r.y * local.x + a.y * local.y + d.y * local.z - point.y;
        const float dz = p.z + r.z * local.x + a.z * local.y + d.z * local.z - point.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        best = distance < best ? distance : best;
    };
    const float n = pyramid.nearDistance;
    const float f = pyramid.farDistance;
    for (int i = 0; i <= steps; ++i)
    {
        const float u = -1.0f + 2.0f * i / steps;
        for (int j = 0; j <= steps; ++j)
        {
            const float v = -1.0f + 2.0f * j / steps;
            sample(Vector3f(u * pyramid.halfWidth, v * pyramid.halfHeight, f));
            sample(Vector3f(u * pyramid.halfWidth * n / f, v * pyramid.halfHeight * n / f, n));
            const float z = n + (f - n) * (v + 1.0f) * 0.5f;
            const float wx = pyramid.halfWidth * z / f;
            const float wy = pyramid.halfHeight * z / f;
            sample(Vector3f(wx, u * wy, z));
            sample(Vector3f(-wx, u * wy, z));
            sample(Vector3f(u * wx, wy, z));
            sample(Vector3f(u * wx, -wy, z));
        }
    }
    return best;
}

TEST(LightPyramid, CornersOfAPointedPyramidEndWithTheApex)
{
    const LightPyramid pyramid = MakePyramid(Vector3f(1, 2, 3), 2.0f, 1.0f, 0.0f, 4.0f);
    dynamic_array<Vector3f> corners;
    pyramid.GetCorners(corners);
    ASSERT_EQ(corners.size(), 5u);
    EXPECT_EQ(corners[0], Vector3f(-1, 1, 7));
    EXPECT_EQ(corners[1], Vector3f(-1, 3, 7));
    EXPECT_EQ(corners[2], Vector3f(3, 1, 7));
    EXPECT_EQ(corners[3], Vector3f(3, 3, 7));
    EXPECT_EQ(corners[4], Vector3f(1, 2, 3));
    EXPECT_EQ(pyramid.GetEdgeCount(), 8);
}

TEST(LightPyramid, CornersOfATruncatedPyramidAlternateFarAndNear)
{
    const LightPyramid pyramid = MakePyramid(Vector3f(0, 0, 0), 2.0f, 2.0f, 1.0f, 4.0f);
    dynamic_array<Vector3f> corners;
    pyramid.GetCorners(corners);
    ASSERT_EQ(corners.size(), 8u);
    for (int i = 0; i < 8; i += 2)
    {
        EXPECT_EQ(corners[i].z, 4.0f);
        EXPECT_EQ(corners[i + 1], corners[i] * 0.25f);
    }
    EXPECT_EQ(pyramid.GetEdgeCount(), 12);
}

TEST(LightPyramid, EdgesFollowTheFaceCornerOrder)
{
    const LightPyramid pyramid = MakePyramid(Vector3f(0, 0, 0), 2.0f, 1.0f, 2.0f, 4.0f);
    Vector3f point, direction;
    pyramid.GetEdge(0, point, direction); // lateral edge through the (-,-) corner
    EXPECT_EQ(point, Vector3f(-2, -1, 4));
    EXPECT_EQ(direction, Vector3f(-2, -1, 4));
    pyramid.GetEdge(5, point, direction); // far face, from (+,-) towards (+,+)
    EXPECT_EQ(point, Vector3f(2, -1, 4));
    EXPECT_EQ(direction, Vector3f(0, 1, 0));
    pyramid.GetEdge(10, point, direction); // near face, from (+,+) towards (-,+)
    EXPECT_EQ(point, Vector3f(1, 0.5f, 2));
    EXPECT_EQ(direction, Vector3f(-2, 0, 0));
}

TEST(LightPyramid, DistanceEdgeCases)
{
    const LightPyramid pointed = MakePyramid(Vector3f(0, 0, 0), 1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(pointed.SqrDistanceToPoint(Vector3f(0.5f, -0.5f, 2.0f)), 0.0f); // on the far face
    EXPECT_EQ(pointed.SqrDistanceToPoint(Vector3f(0.1f, 0.1f, 1.0f)), 0.0f);  // inside
    EXPECT_FLOAT_EQ(pointed.SqrDistanceToPoint(Vector3f(0, 0, 5.0f)), 9.0f);  // straight ahead
    EXPECT_FLOAT_EQ(pointed.SqrDistanceToPoint(Vector3f(0, 0, -3.0f)), 9.0f); // behind the apex
    EXPECT_FLOAT_EQ(pointed.SqrDistanceToPoint(Vector3f(0.3f, 0.2f, -1.0f)), 0.09f + 0.04f + 1.0f);

    // Touching the far face is not an overlap; reaching into it is.
    EXPECT_FALSE(pointed.IntersectSphere(Vector3f(0, 0, 3.0f), 1.0f));
    EXPECT_TRUE(pointed.IntersectSphere(Vector3f(0, 0, 3.0f), 1.001f));
}

TEST(LightPyramid, DistanceMatchesASampledSurface)
{
    Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.2f, 0.4f, 0.85f));
    Matrix4x4f basis;
    basis.SetTRS(Vector3f::zero, rotation, Vector3f::one);
    const Vector3f right = basis.GetAxisX(), up = basis.GetAxisY(), forward = basis.GetAxisZ();
    const float axes[9] = {right.x, right.y, right.z, up.x, up.y, up.z, forward.x, forward.y, forward.z};
    const LightPyramid pyramids[2] = {MakePyramid(Vector3f(1, -1, 2), 1.5f, 0.75f, 0.0f, 3.0f, axes),
                                      MakePyramid(Vector3f(-2, 0, 1), 1.0f, 2.0f, 1.0f, 4.0f, axes)};
    XorshiftRandom random(12345);
    for (const LightPyramid& pyramid : pyramids)
    {
        for (int i = 0; i < 24; ++i)
        {
            const Vector3f point =
                pyramid.position + Vector3f(random.GetFloat() * 12 - 6, random.GetFloat() * 12 - 6, random.GetFloat() * 12 - 6);
            const float exact = pyramid.SqrDistanceToPoint(point);
            const float sampled = SampledSqrDistance(pyramid, point);
            if (exact == 0.0f)
                continue; // inside: the sampled surface is not the distance
            // The grid is a little coarse: the sampled distance can only be larger.
            EXPECT_LE(std::sqrt(exact), std::sqrt(sampled) + 1e-4f) << i;
            EXPECT_NEAR(std::sqrt(exact), std::sqrt(sampled), 0.03f) << i;
        }
    }
}

TEST(LightPyramid, PyramidOverlap)
{
    const LightPyramid a = MakePyramid(Vector3f(0, 0, 0), 1.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_TRUE(a.Intersects(a));

    // Facing away from each other along z, far planes back to back with a gap.
    const float backwards[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    const LightPyramid away = MakePyramid(Vector3f(0, 0, -1), 1.0f, 1.0f, 0.0f, 2.0f, backwards);
    EXPECT_FALSE(a.Intersects(away));
    EXPECT_FALSE(away.Intersects(a));

    // Facing each other with overlapping far ends.
    const LightPyramid facing = MakePyramid(Vector3f(0, 0, 3), 1.0f, 1.0f, 0.0f, 2.0f, backwards);
    EXPECT_TRUE(a.Intersects(facing));

    // Side by side, separated by a side plane.
    const LightPyramid beside = MakePyramid(Vector3f(5, 0, 0), 1.0f, 1.0f, 0.5f, 2.0f);
    EXPECT_FALSE(a.Intersects(beside));
}

TEST(LightPyramid, SpotLightPointsAndSphere)
{
    Matrix4x4f localToWorld;
    localToWorld.SetTranslate(Vector3f(1, 2, 3));
    Vector3f points[5];
    GetSpotLightPyramidPoints(localToWorld, 2.0f, 2.0f, points);
    EXPECT_EQ(points[0], Vector3f(1, 2, 3));
    EXPECT_EQ(points[1], Vector3f(0, 1, 5));
    EXPECT_EQ(points[3], Vector3f(2, 3, 5));

    Matrix4x4f identity;
    identity.SetIdentity();
    Vector3f center;
    EXPECT_FLOAT_EQ(GetSpotLightBoundingSphere(identity, 1.0f, 1.0f, center), 1.0f);
    EXPECT_EQ(center, Vector3f(0, 0, 1));
    // The sphere passes through the apex and the rim of the cone's base.
    const float radius = GetSpotLightBoundingSphere(identity, 4.0f, 2.0f, center);
    EXPECT_FLOAT_EQ(Magnitude(center), radius);
    EXPECT_FLOAT_EQ(Magnitude(Vector3f(2, 0, 4) - center), radius);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
