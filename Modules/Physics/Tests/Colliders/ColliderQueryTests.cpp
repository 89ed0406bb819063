// Queries against one collider: rays against boxes and capsules (random rays against the NumPy
// slab and capsule tests, the start inside, the distance limit), world bounds and the closest
// point on them, and the automatic transform sync before each.
#include "Modules/Physics/Colliders/Collider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Rotations.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

constexpr float c = 0.70710677f;

std::string RunReference(const char* mode, const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    return test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_COLLIDER_REFERENCE_SCRIPT + " " + mode + " " + path);
}

// The shapes under test, each with its world pose and engine size written out by hand: a box
// of size (1, 2, 3) on a root at (1, 2, 3) scaled (2, 1, 1) and turned 30 degrees about an
// oblique axis (half extents (1, 1, 1.5)); a capsule of radius 0.5 and height 3 along Y on a
// root at (-2, 0, 1) turned a quarter about X (the engine's X axis turned onto Y by
// (0, 0, -c, c), then the quarter: radius 0.5, half height 1).
struct Target
{
    const char* name;
    bool capsule;
    Vector3f position;
    Quaternionf rotation;     // the transform's
    Quaternionf poseRotation; // the shape's world rotation
    Vector3f scale;
    float sizes[3];
};

Quaternionf Oblique() { return AxisAngleToQuaternion(Vector3f(0.48f, 0.6f, 0.64f), 0.5235988f); }

Target Targets(int index)
{
    const Quaternionf quarterX(c, 0, 0, c);
    if (index == 0)
        return {"box", false, Vector3f(1, 2, 3), Oblique(), Oblique(), Vector3f(2, 1, 1), {1.0f, 1.0f, 1.5f}};
    return {"capsule", true, Vector3f(-2, 0, 1), quarterX, quarterX * Quaternionf(0, 0, -c, c), Vector3f(1, 1, 1), {0.5f, 1.0f, 0.0f}};
}

class ColliderQueryTest : public ColliderTest
{
protected:
    Collider* Make(const Target& target)
    {
        GameObject* holder = Node(target.name);
        Place(*holder, target.position, target.rotation, target.scale);
        if (!target.capsule)
        {
            BoxCollider* box = Add<BoxCollider>(*holder);
            box->SetSize(Vector3f(1, 2, 3));
            return box;
        }
        CapsuleCollider* capsule = Add<CapsuleCollider>(*holder);
        capsule->SetHeight(3.0f);
        return capsule;
    }
};

std::string PoseText(const Target& target)
{
    std::ostringstream out;
    out << std::setprecision(9) << (target.capsule ? "capsule " : "box ") << target.position.x << " " << target.position.y << " "
        << target.position.z << " " << target.poseRotation.x << " " << target.poseRotation.y << " " << target.poseRotation.z << " "
        << target.poseRotation.w << " " << target.sizes[0] << " " << target.sizes[1];
    if (!target.capsule)
        out << " " << target.sizes[2];
    return out.str();
}

// Random rays from around each shape, aimed near it (some miss, some fall short of it), against
// the NumPy slab and capsule tests: hit or miss, distance, point and normal.
TEST_F(ColliderQueryTest, RaysMatchTheReferenceOnBoxesAndCapsules)
{
    std::mt19937 random(3110);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> reach(2.0f, 12.0f);
    for (int index = 0; index < 2; ++index)
    {
        const Target target = Targets(index);
        SCOPED_TRACE(target.name);
        Collider* collider = Make(target);
        ASSERT_NE(collider->GetShape(), nullptr);
        struct Cast
        {
            Ray ray;
            float maxDistance;
        };
        std::vector<Cast> casts;
        std::string input;
        for (int i = 0; i < 80; ++i)
        {
            Vector3f from(unit(random), unit(random), unit(random));
            from = Normalize(from) * 6.0f + target.position;
            const float spread = target.capsule ? 1.0f : 2.0f;
            const Vector3f aim = target.position + Vector3f(unit(random), unit(random), unit(random)) * spread;
            const Cast cast{Ray(from, Normalize(aim - from)), reach(random)};
            casts.push_back(cast);
            std::ostringstream line;
            line << std::setprecision(9) << PoseText(target) << " " << from.x << " " << from.y << " " << from.z << " "
                 << cast.ray.direction.x << " " << cast.ray.direction.y << " " << cast.ray.direction.z << " " << cast.maxDistance << "\n";
            input += line.str();
        }
        std::istringstream reference(RunReference("raycast", input));
        int hits = 0, misses = 0;
        for (const Cast& cast : casts)
        {
            std::string word;
            ASSERT_TRUE(static_cast<bool>(reference >> word));
            RaycastHit hit;
            const bool engine = collider->Raycast(cast.ray, hit, cast.maxDistance);
            if (word == "miss")
            {
                ++misses;
                EXPECT_FALSE(engine) << "distance " << hit.distance;
                continue;
            }
            ++hits;
            float t, px, py, pz, nx, ny, nz;
            reference >> t >> px >> py >> pz >> nx >> ny >> nz;
            ASSERT_TRUE(engine) << "reference distance " << t;
            EXPECT_NEAR(hit.distance, t, 1e-4f);
            EXPECT_NEAR(hit.point.x, px, 1e-4f);
            EXPECT_NEAR(hit.point.y, py, 1e-4f);
            EXPECT_NEAR(hit.point.z, pz, 1e-4f);
            EXPECT_NEAR(hit.normal.x, nx, 1e-3f);
            EXPECT_NEAR(hit.normal.y, ny, 1e-3f);
            EXPECT_NEAR(hit.normal.z, nz, 1e-3f);
            EXPECT_EQ(hit.collider, collider);
            EXPECT_EQ(hit.faceID, -1);
        }
        EXPECT_GT(hits, 10);
        EXPECT_GT(misses, 10);

        // From inside: no hit. An infinite limit is clamped, not refused.
        RaycastHit inside;
        EXPECT_FALSE(collider->Raycast(Ray(target.position, Vector3f(0, 1, 0)), inside, 100.0f));
        RaycastHit far;
        const Vector3f start = target.position + Vector3f(0, 0, -50);
        EXPECT_TRUE(collider->Raycast(Ray(start, Vector3f(0, 0, 1)), far, std::numeric_limits<float>::infinity()));
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// World bounds of each kind against NumPy, and the closest point on them (the point itself
// inside, with distance 0).
TEST_F(ColliderQueryTest, BoundsAndClosestPointsMatchTheReference)
{
    std::string input;
    for (int index = 0; index < 2; ++index)
        input += PoseText(Targets(index)) + "\n";
    // A sphere of radius 0.5 on a root at (0, -3, 2) scaled 3: radius 1.5.
    input += "sphere 0 -3 2 0 0 0 1 1.5\n";
    std::istringstream reference(RunReference("bounds", input));
    for (int index = 0; index < 3; ++index)
    {
        Collider* collider = nullptr;
        if (index < 2)
            collider = Make(Targets(index));
        else
        {
            GameObject* holder = Node("sphere");
            Place(*holder, Vector3f(0, -3, 2), Quaternionf(0, 0, 0, 1), Vector3f(3, 3, 3));
            collider = Add<SphereCollider>(*holder);
        }
        SCOPED_TRACE(index);
        float expected[6];
        for (float& value : expected)
            reference >> value;
        ASSERT_TRUE(reference.good() || reference.eof());
        const AABB bounds = collider->GetBounds();
        EXPECT_NEAR(bounds.m_Center.x, expected[0], 1e-4f);
        EXPECT_NEAR(bounds.m_Center.y, expected[1], 1e-4f);
        EXPECT_NEAR(bounds.m_Center.z, expected[2], 1e-4f);
        EXPECT_NEAR(bounds.m_Extent.x, expected[3], 1e-4f);
        EXPECT_NEAR(bounds.m_Extent.y, expected[4], 1e-4f);
        EXPECT_NEAR(bounds.m_Extent.z, expected[5], 1e-4f);

        const Vector3f away(expected[0] + expected[3] + 2.0f, expected[1] - expected[4] - 1.0f, expected[2]);
        Vector3f point;
        float squared = -1.0f;
        collider->ClosestPointOnBounds(away, point, squared);
        EXPECT_NEAR(point.x, expected[0] + expected[3], 1e-4f);
        EXPECT_NEAR(point.y, expected[1] - expected[4], 1e-4f);
        EXPECT_NEAR(point.z, expected[2], 1e-4f);
        EXPECT_NEAR(squared, 5.0f, 1e-3f);
        const Vector3f centre(expected[0], expected[1], expected[2]);
        collider->ClosestPointOnBounds(centre, point, squared);
        EXPECT_EQ(squared, 0.0f);
        EXPECT_EQ(point, centre);
    }
}

// The queries apply pending moves first while automatic sync is on, and see the old pose when
// it is off; without a shape the bounds sit at the transform with zero extents.
TEST_F(ColliderQueryTest, QueriesSyncMovesFirstWhileAutomaticSyncIsOn)
{
    GameObject* holder = Node("Holder");
    SphereCollider* sphere = Add<SphereCollider>(*holder);
    manager->SetAutoSyncTransforms(false);
    holder->QueryTransform()->SetPosition(Vector3f(10, 0, 0));
    EXPECT_NEAR(sphere->GetBounds().m_Center.x, 0.0f, 1e-5f);
    RaycastHit hit;
    EXPECT_FALSE(sphere->Raycast(Ray(Vector3f(10, 5, 0), Vector3f(0, -1, 0)), hit, 10.0f));
    manager->SetAutoSyncTransforms(true);
    EXPECT_TRUE(sphere->Raycast(Ray(Vector3f(10, 5, 0), Vector3f(0, -1, 0)), hit, 10.0f));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
    EXPECT_NEAR(sphere->GetBounds().m_Center.x, 10.0f, 1e-5f);

    sphere->SetEnabled(false);
    const AABB none = sphere->GetBounds();
    EXPECT_EQ(none.m_Center, Vector3f(10, 0, 0));
    EXPECT_EQ(none.m_Extent, Vector3f(0, 0, 0));
    EXPECT_FALSE(sphere->Raycast(Ray(Vector3f(10, 5, 0), Vector3f(0, -1, 0)), hit, 10.0f));
    Vector3f point;
    float squared = 0.0f;
    sphere->ClosestPointOnBounds(Vector3f(10, 3, 4), point, squared);
    EXPECT_EQ(point, Vector3f(10, 0, 0));
    EXPECT_FLOAT_EQ(squared, 25.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
