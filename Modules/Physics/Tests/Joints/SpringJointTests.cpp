// The spring joint on the real engine: the distance joint its setters and builds leave (ordered
// limits, clamps, the tolerance floor, the three flags, a rebuild on the same joint), and a ball
// hung on it that bobs with NumPy's damped-spring period.

#include "Modules/Physics/Joints/SpringJoint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class SpringJointTest : public test::ColliderTest
{
protected:
    SpringJoint* Sprung(const char* name, const Vector3f& position, float mass = 1.0f)
    {
        GameObject* node = Node(name);
        Place(*node, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Add<SphereCollider>(*node)->SetRadius(0.1f);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetMass(mass);
        return Add<SpringJoint>(*node);
    }
    static physx::PxDistanceJoint& Scene(SpringJoint& joint) { return *joint.GetPhysicsJoint()->is<physx::PxDistanceJoint>(); }
};

TEST_F(SpringJointTest, TheDistanceJointFollowsTheSetters)
{
    SpringJoint* joint = Sprung("Spring", Vector3f(0, 1, 0));
    ASSERT_NE(joint->GetPhysicsJoint(), nullptr);
    physx::PxDistanceJoint& scene = Scene(*joint);
    EXPECT_EQ(static_cast<physx::PxU16>(scene.getDistanceJointFlags()), 14) << "maximum, minimum and spring";
    // The Reset values: both distances 0, spring 10, damper 0.2, tolerance 0.025.
    EXPECT_EQ(scene.getMinDistance(), 0.0f);
    EXPECT_EQ(scene.getMaxDistance(), 0.0f);
    EXPECT_EQ(scene.getStiffness(), 10.0f);
    EXPECT_EQ(scene.getDamping(), 0.2f);
    EXPECT_EQ(scene.getTolerance(), 0.025f);

    struct Row
    {
        const char* name;
        float min, max;
        float storedMin, storedMax, sceneMin, sceneMax;
    };
    const Row rows[] = {
        {"min over max: the scene gets them ordered", 5.0f, 2.0f, 5.0f, 2.0f, 2.0f, 5.0f},
        {"ordered", 1.0f, 3.0f, 1.0f, 3.0f, 1.0f, 3.0f},
        {"negative and beyond the distance limit", -4.0f, 1e37f, 0.0f, 3.402823e36f, 0.0f, 3.402823e36f},
        {"equal", 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f},
    };
    for (const Row& row : rows)
    {
        joint->SetMinDistance(row.min);
        joint->SetMaxDistance(row.max);
        EXPECT_EQ(joint->GetMinDistance(), row.storedMin) << row.name;
        EXPECT_EQ(joint->GetMaxDistance(), row.storedMax) << row.name;
        EXPECT_EQ(scene.getMinDistance(), row.sceneMin) << row.name;
        EXPECT_EQ(scene.getMaxDistance(), row.sceneMax) << row.name;
    }

    joint->SetSpring(-3.0f);
    EXPECT_EQ(joint->GetSpring(), 0.0f);
    EXPECT_EQ(scene.getStiffness(), 0.0f);
    joint->SetDamper(4.0f);
    EXPECT_EQ(scene.getDamping(), 4.0f);
    struct ToleranceRow
    {
        float set, stored;
    };
    for (const ToleranceRow& row : {ToleranceRow{0.0f, 1.00000005e-20f}, ToleranceRow{-1.0f, 1.00000005e-20f},
                                    ToleranceRow{0.5f, 0.5f}, ToleranceRow{3.4028235e38f, 3.4028233e38f}})
    {
        joint->SetTolerance(row.set);
        EXPECT_EQ(joint->GetTolerance(), row.stored) << row.set;
        EXPECT_EQ(scene.getTolerance(), row.stored) << row.set;
    }

    // A rebuild keeps the joint and sends every value and flag again.
    joint->SetTolerance(0.025f);
    scene.setStiffness(77.0f);
    scene.setDistanceJointFlags(physx::PxDistanceJointFlags());
    scene.setMinDistance(9.0f);
    physx::PxJoint* before = joint->GetPhysicsJoint();
    joint->SetConnectedBody(0);
    EXPECT_EQ(joint->GetPhysicsJoint(), before);
    EXPECT_EQ(scene.getStiffness(), 0.0f);
    EXPECT_EQ(scene.getMinDistance(), 2.0f);
    EXPECT_EQ(static_cast<physx::PxU16>(scene.getDistanceJointFlags()), 14);
}

// A ball hung from a world point 1 m above, with maximum distance 1 and stretched below its
// rest length, bobs with the damped period 2 pi / sqrt(k / m - (c / 2m)^2) (2%), never closer
// than the maximum.
TEST_F(SpringJointTest, AHungBallBobsWithTheDampedSpringPeriod)
{
    const float mass = 1.0f, spring = 100.0f, damper = 0.2f, step = 0.005f;
    const Vector3f hook(0, 3, 0);
    // Equilibrium 1 + m g / k below the hook, started 0.05 lower.
    const float start = 1.0f + mass * 9.81f / spring + 0.05f;
    SpringJoint* joint = Sprung("Bob", hook - Vector3f(0, start, 0), mass);
    joint->SetAutoConfigureConnectedAnchor(false);
    joint->SetConnectedAnchor(hook);
    joint->SetMaxDistance(1.0f);
    joint->SetSpring(spring);
    joint->SetDamper(damper);
    Rigidbody& body = *joint->GetGameObject().QueryComponent<Rigidbody>();
    std::vector<double> turns;
    float last = 0.0f, closest = 10.0f;
    for (int i = 0; i < 800; ++i)
    {
        manager->Simulate(step);
        const float vy = body.GetActor()->getLinearVelocity().y;
        if (i > 0 && last > 0 && vy <= 0)
            turns.push_back((i + last / (last - vy)) * step);
        last = vy;
        closest = std::min(closest, hook.y - joint->GetGameObject().QueryTransform()->GetPosition().y);
    }
    char command[256];
    std::snprintf(command, sizeof(command), "/usr/bin/python3 %s damped %.9g %.9g %.9g", MORIX_JOINT_REFERENCE_SCRIPT, spring, damper, mass);
    const double expected = std::stod(test::CommandOutput(command));
    ASSERT_GE(turns.size(), 3u);
    const double period = (turns.back() - turns.front()) / (turns.size() - 1);
    EXPECT_NEAR(period, expected, 0.02 * expected);
    EXPECT_GT(closest, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
