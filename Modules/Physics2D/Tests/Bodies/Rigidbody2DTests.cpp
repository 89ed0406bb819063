// The 2D body in the player's frame: the solver body made from the component and the
// transform, the mass rule against a NumPy model, the freeze constraints, the sleeping modes,
// the warnings, an inactive game object's component, and a body falling onto a static one
// beside the solver stepped directly.
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Rigidbody2DTest = test::Physics2DSceneTest;

// The angle is halved as a quaternion needs, and w turns negative beyond 180 degrees: for 200 it
// is the cosine of 100, about -0.17.
Quaternionf AboutZ(float degrees)
{
    const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// The float's exact bit pattern, for comparisons with no tolerance at all. Copying the bytes is
// the defined way to get it, and unlike == it tells 0 from -0.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Sets the component up while its game object is inactive, activates it, and checks that the new
// solver body has taken over each setting. The last part checks that deactivation undoes it.
TEST_F(Rigidbody2DTest, TheBodyComesFromTheComponentAndTheTransform)
{
    struct Row
    {
        const char* name;
        RigidbodyType2D type;
        RigidbodySleepMode2D sleep;
        b2BodyType solverType;
        bool awake, autoSleep, startAsleep;
    };
    // A static body is not awake whatever its sleep mode. Never sleep only clears auto-sleep, and
    // start asleep is the one mode that sets the solver's own flag.
    const Row rows[] = {
        {"dynamic, start awake", kRigidbodyType2DDynamic, kRigidbodySleepMode2DStartAwake, b2_dynamicBody, true, true, false},
        {"dynamic, never sleep", kRigidbodyType2DDynamic, kRigidbodySleepMode2DNeverSleep, b2_dynamicBody, true, false, false},
        {"kinematic, start asleep", kRigidbodyType2DKinematic, kRigidbodySleepMode2DStartAsleep, b2_kinematicBody, false, true, true},
        {"static, never sleep", kRigidbodyType2DStatic, kRigidbodySleepMode2DNeverSleep, b2_staticBody, false, false, false},
        {"type 3 is static", static_cast<RigidbodyType2D>(3), kRigidbodySleepMode2DStartAwake, b2_staticBody, false, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // 200 degrees about z: w < 0, so the angle is -160 degrees.
        GameObject* gameObject = MakeGameObject(row.name, Vector3f(1.5f, -2.0f, 3.0f), AboutZ(200.0f));
        // Deactivated before the component is added, so that the settings are only stored. The
        // body then has to be made from them in one go on activation.
        gameObject->SetActive(false);
        Rigidbody2D* rigidbody = AddRigidbody(*gameObject, row.type);
        rigidbody->SetSleepMode(row.sleep);
        rigidbody->SetDrag(0.5f);
        rigidbody->SetGravityScale(2.0f);
        rigidbody->SetConstraints(kRigidbodyConstraints2DFreezeRotation);
        rigidbody->SetCollisionDetectionMode(kCollisionDetectionMode2DContinuous);
        EXPECT_EQ(rigidbody->GetBody(), nullptr);
        gameObject->SetActive(true);
        b2Body* body = rigidbody->GetBody();
        ASSERT_NE(body, nullptr);
        // The way back from the solver's body to the component.
        EXPECT_EQ(body->GetUserData(), rigidbody);
        EXPECT_EQ(body->GetType(), row.solverType);
        EXPECT_EQ(body->GetPosition().x, 1.5f);
        EXPECT_EQ(body->GetPosition().y, -2.0f);
        // The angle passes through sines and cosines and needs a tolerance, while the position is
        // copied and compares exactly.
        EXPECT_NEAR(body->GetAngle(), -160.0f * kPhysics2DDegreesToRadians, 1e-6f);
        EXPECT_EQ(body->m_linearDamping, 0.5f);
        EXPECT_EQ(body->m_angularDamping, 0.05f);
        EXPECT_EQ(body->m_gravityScale, 2.0f);
        EXPECT_TRUE(body->IsFixedRotation());
        EXPECT_TRUE(body->IsBullet());
        EXPECT_EQ(body->IsAwake(), row.awake);
        EXPECT_EQ(body->IsSleepingAllowed(), row.autoSleep);
        EXPECT_EQ((body->m_flags & b2Body::e_startAsleepFlag) != 0, row.startAsleep);
        EXPECT_EQ(rigidbody->IsStatic(), row.solverType == b2_staticBody);
        // In the world's bucket of its depth, with the transform's pose for interpolation.
        const auto& bucket = world->GetDepthBucket(0);
        bool listed = false;
        // The list closes on End(), which is a marker and not a body, so the walk stops there and
        // not at null.
        for (const Rigidbody2DListNode* node = bucket.First(); node != bucket.End(); node = node->next)
            listed = listed || node->rigidbody == rigidbody;
        EXPECT_TRUE(listed);
        EXPECT_EQ(rigidbody->GetCurrentPose().position, Vector3f(1.5f, -2.0f, 3.0f));
        EXPECT_FALSE(rigidbody->IsInterpolationValid());
        // Deactivation takes the body away and out of the bucket.
        gameObject->SetActive(false);
        EXPECT_EQ(rigidbody->GetBody(), nullptr);
        // The one body left is the world's own ground body.
        EXPECT_EQ(world->GetSolverWorld()->GetBodyCount(), 1);
        EXPECT_TRUE(bucket.IsEmpty());
    }
}

// Awakening by mode: without the bits 1, 2 and 4 every setting is written to the body again;
// a load (3) or a copy (4) leaves what the body holds.
TEST_F(Rigidbody2DTest, AwakeningReappliesTheSettingsByMode)
{
    struct Row
    {
        AwakeFromLoadMode mode;
        bool reapplied;
    };
    const Row rows[] = {{kAwakeModeDefault, true}, {kAwakeModeActivation, true}, {kAwakeModeAnimatedWrite, true},
                        {kAwakeModeLoadedFromFile, false}, {kAwakeModeClone, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.mode));
        GameObject* gameObject = MakeGameObject("Body");
        Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
        AddBox(*gameObject);
        rigidbody->SetDrag(0.25f);
        rigidbody->SetAngularDrag(0.5f);
        rigidbody->SetGravityScale(3.0f);
        rigidbody->SetSleepMode(kRigidbodySleepMode2DNeverSleep);
        b2Body* body = rigidbody->GetBody();
        // Written straight into the solver's body, behind the component's back. A 9 that survives
        // shows that the setting was not applied again.
        body->m_linearDamping = 9.0f;
        body->m_angularDamping = 9.0f;
        body->m_gravityScale = 9.0f;
        // The component says never sleep, so this bit contradicts it. Where the settings are
        // applied again the bit is cleared, which is why the expected value below is the negation
        // of reapplied.
        body->m_flags |= b2Body::e_autoSleepFlag;
        rigidbody->AwakeFromLoad(row.mode);
        // Awakening must keep the existing body. The pointer is used on the following lines, hence
        // the assertion.
        ASSERT_EQ(rigidbody->GetBody(), body);
        EXPECT_EQ(body->m_linearDamping, row.reapplied ? 0.25f : 9.0f);
        EXPECT_EQ(body->m_angularDamping, row.reapplied ? 0.5f : 9.0f);
        EXPECT_EQ(body->m_gravityScale, row.reapplied ? 3.0f : 9.0f);
        EXPECT_EQ(body->IsSleepingAllowed(), !row.reapplied);
        EXPECT_TRUE(body->IsAwake());
    }
}

TEST_F(Rigidbody2DTest, TheParentRigidbodyIsTheNearestAncestorsUnlessStatic)
{
    GameObject* root = MakeGameObject("Root");
    Rigidbody2D* top = AddRigidbody(*root);
    // Has no body of its own, so the search from the leaf has to go past it to the root.
    GameObject* middle = MakeGameObject("Middle", Vector3f(), Quaternionf::identity(), root->QueryTransform());
    GameObject* leaf = MakeGameObject("Leaf", Vector3f(), Quaternionf::identity(), middle->QueryTransform());
    Rigidbody2D* child = AddRigidbody(*leaf);
    EXPECT_EQ(child->GetParentRigidbody(), top);
    EXPECT_EQ(top->GetParentRigidbody(), nullptr);
    // The argument is a body to leave out of the search. With the root's body passed over there is
    // no other ancestor, so the result is null.
    child->FindParentRigidbody(top);
    EXPECT_EQ(child->GetParentRigidbody(), nullptr);
    // Changing the type looks the parent up again: static drops it, and kinematic finds the root's
    // body once more.
    child->SetBodyType(kRigidbodyType2DStatic);
    EXPECT_EQ(child->GetParentRigidbody(), nullptr);
    child->SetBodyType(kRigidbodyType2DKinematic);
    EXPECT_EQ(child->GetParentRigidbody(), top);
}

// The NumPy model's answer for a row: mass, inertia about the centre, centre, stored mass.
std::vector<double> MassModel(const std::string& arguments)
{
    // Error output is merged in, so a failing script prints text where numbers belong. The loop
    // stops at the first word that is not a number, and the caller's check for five values reports
    // it together with the arguments.
    std::istringstream output(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/MassModel.py " + arguments + " 2>&1"));
    std::vector<double> values;
    for (double value; output >> value;)
        values.push_back(value);
    return values;
}

// Builds each row twice, as a game object with box colliders and as a command line for the model,
// and compares the resulting mass data. A change to how a row is set up has to be made on both
// sides.
TEST_F(Rigidbody2DTest, TheMassRuleMatchesTheModel)
{
    struct Box
    {
        // Width, height, centre and density, in the order in which they are written to the model's
        // arguments.
        float w, h, cx, cy, density;
        bool sensor;
    };
    struct Row
    {
        const char* name;
        bool autoMass;
        float mass;
        float inertia; // 0: none given
        bool hasCenter;
        Vector2f center;
        std::vector<Box> boxes;
    };
    // In the row with two densities the boxes weigh 1 * 2 * 3 = 6 and 2 * 1 * 0.5 = 1, so the mass
    // is 7 and the centre is ((6 - 1) / 7, 2 / 7), about (0.714, 0.286). With auto mass off the
    // fixtures still give the centre, and the result is scaled to the set mass: the first row's
    // box of 2 becomes 4.
    const std::vector<Row> rows = {
        {"auto off: mass 4 over fixtures of 2", false, 4.0f, 0.0f, false, {}, {{1.0f, 2.0f, 1.0f, 0.0f, 1.0f, false}}},
        {"auto on: the fixtures' mass", true, 4.0f, 0.0f, false, {}, {{1.0f, 2.0f, 1.0f, 0.0f, 1.0f, false}}},
        {"auto on, two densities", true, 1.0f, 0.0f, false, {}, {{1.0f, 2.0f, 1.0f, 0.0f, 3.0f, false}, {2.0f, 1.0f, -1.0f, 2.0f, 0.5f, false}}},
        {"explicit inertia", false, 4.0f, 7.0f, false, {}, {{1.0f, 2.0f, 1.0f, 0.0f, 1.0f, false}}},
        {"no dense fixture, auto off", false, 4.0f, 0.0f, false, {}, {{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, false}}},
        {"no dense fixture, auto on", true, 4.0f, 0.0f, false, {}, {{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, false}}},
        {"a sensor counts for nothing", false, 3.0f, 0.0f, false, {}, {{1.0f, 2.0f, 1.0f, 0.0f, 1.0f, false}, {4.0f, 4.0f, -3.0f, 0.0f, 1.0f, true}}},
        {"explicit centre", false, 2.0f, 0.0f, true, {0.5f, -0.25f}, {{2.0f, 2.0f, 1.0f, 1.0f, 1.0f, false}}},
        {"no fixtures at all", false, 5.0f, 0.0f, false, {}, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* gameObject = MakeGameObject(row.name, Vector3f(10.0f, 20.0f, 0.0f));
        Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
        rigidbody->SetMass(row.mass);
        rigidbody->SetUseAutoMass(row.autoMass);
        // The order is auto mass, mass, inertia given, inertia, centre given, centre x and y, then
        // one group for each box. The two "given" flags let the model tell a centre of (0, 0) from
        // no centre at all.
        std::string arguments = std::string(row.autoMass ? "1" : "0") + " " + std::to_string(row.mass) + " " + (row.inertia > 0.0f ? "1 " : "0 ") +
                                std::to_string(row.inertia) + " " + (row.hasCenter ? "1 " : "0 ") + std::to_string(row.center.x) + " " +
                                std::to_string(row.center.y);
        for (const Box& box : row.boxes)
        {
            // Each box on a child of its own, so that several can stand on the body.
            GameObject* holder = MakeGameObject("Box", Vector3f(10.0f, 20.0f, 0.0f), Quaternionf::identity(), gameObject->QueryTransform());
            test::TestBoxCollider2D* collider = AddBox(*holder);
            collider->SetSize(Vector2f(box.w, box.h));
            collider->SetOffset(Vector2f(box.cx, box.cy));
            collider->SetIsTrigger(box.sensor);
            if (row.autoMass)
                collider->SetDensity(box.density);
            // One group with a leading space: the first box of the row with two densities becomes
            // " 1,2,1,0,3,0".
            char text[96];
            // Fixtures off auto mass all get density 1; the zero-density rows keep auto mass's 0.
            std::snprintf(text, sizeof(text), " %g,%g,%g,%g,%g,%d", box.w, box.h, box.cx, box.cy,
                          row.autoMass ? box.density : (box.density == 0.0f ? 0.0f : 1.0f), box.sensor ? 1 : 0);
            arguments += text;
        }
        if (!row.autoMass && !row.boxes.empty() && row.boxes[0].density == 0.0f)
        {
            // Off auto mass the fixtures take density 1; zero it on the solver's side to have none.
            for (b2Fixture* fixture = rigidbody->GetBody()->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
                fixture->SetDensity(0.0f);
        }
        // Set after the boxes, once the fixtures are in place, as is the explicit centre below.
        if (row.inertia > 0.0f)
            rigidbody->SetInertia(row.inertia);
        if (row.hasCenter)
            rigidbody->SetCenterOfMass(row.center);
        // Changing a fixture's density does not by itself update the body's mass, so the mass data
        // is computed again here. It comes last so that it works from the final densities, inertia
        // and centre.
        rigidbody->GetBody()->ResetMassData();

        const std::vector<double> expected = MassModel(arguments);
        // Mass, inertia, the centre's two coordinates and the stored mass.
        ASSERT_EQ(expected.size(), 5u) << arguments;
        b2Body* body = rigidbody->GetBody();
        // The tolerances for mass and inertia scale with the expected value; those for the centre
        // are absolute.
        EXPECT_NEAR(body->GetMass(), expected[0], 1e-5 * expected[0]);
        EXPECT_NEAR(body->m_invMass, 1.0 / expected[0], 1e-5 / expected[0]);
        // The component and the solver must report the same inertia, taken about the centre of
        // mass and not about the body's origin.
        EXPECT_NEAR(rigidbody->GetInertia(), expected[1], 1e-5 * expected[1]);
        EXPECT_NEAR(body->m_I, expected[1], 1e-5 * expected[1]);
        EXPECT_NEAR(body->GetLocalCenter().x, expected[2], 1e-5);
        EXPECT_NEAR(body->GetLocalCenter().y, expected[3], 1e-5);
        EXPECT_NEAR(rigidbody->GetCenterOfMass().x, expected[2], 1e-5);
        // The object stands unrotated at x = 10, so the world centre is the local one moved by 10.
        // The larger number leaves a float fewer digits, hence the wider tolerance.
        EXPECT_NEAR(rigidbody->GetWorldCenterOfMass().x, 10.0 + expected[2], 1e-4);
        EXPECT_NEAR(rigidbody->GetMass(), expected[4], 1e-5 * expected[4]);
    }
}

TEST_F(Rigidbody2DTest, MassWarnsUnderAutoMassAndFixedRotationKeepsNoInertia)
{
    GameObject* gameObject = MakeGameObject("Body");
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    AddBox(*gameObject)->SetSize(Vector2f(2.0f, 1.0f));
    rigidbody->SetUseAutoMass(true);
    // A box of 2 by 1 with density 1 weighs 2.
    EXPECT_FLOAT_EQ(rigidbody->GetMass(), 2.0f);
    {
        // Lives only in this block, so that the later calls to SetMass are not captured.
        test::LogCapture log;
        rigidbody->SetMass(9.0f);
        // The same value again on purpose: the warning is not held back for a repeated call.
        rigidbody->SetMass(9.0f);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 2u) << "once per offending call";
        for (const test::CapturedRecord& record : records)
        {
            EXPECT_EQ(record.message, "Mass cannot be set on the rigid-body when it is using auto-mass.");
            EXPECT_EQ(record.instanceID, rigidbody->GetInstanceID());
            EXPECT_EQ(record.type, kLogTypeWarning);
        }
    }
    // The refused 9 has left no trace in the mass.
    EXPECT_FLOAT_EQ(rigidbody->GetMass(), 2.0f);
    rigidbody->SetUseAutoMass(false);
    rigidbody->SetMass(3.0f);
    // With fixed rotation both the inertia and its inverse are zero, so no torque or contact can
    // turn the body. The mass is not affected.
    rigidbody->SetFreezeRotation(true);
    b2Body* body = rigidbody->GetBody();
    EXPECT_EQ(body->GetMass(), 3.0f);
    EXPECT_EQ(body->m_I, 0.0f);
    EXPECT_EQ(body->m_invI, 0.0f);
    rigidbody->SetFreezeRotation(false);
    // Releasing the rotation has to compute the inertia again, or the body would go on being
    // unable to turn.
    EXPECT_GT(body->m_I, 0.0f);
    // Clamped silently.
    rigidbody->SetMass(0.0f);
    EXPECT_EQ(rigidbody->GetMass(), 0.0001f);
    rigidbody->SetMass(5e6f);
    EXPECT_EQ(rigidbody->GetMass(), 1e6f);
}

// Applies several constraint values to one body in turn and checks the joints each leaves behind.
// The joints are expected to follow the bits: 1 for x, 2 for y, while 4 fixes the rotation without
// a joint.
TEST_F(Rigidbody2DTest, FreezePositionMakesWheelJointsToTheGround)
{
    GameObject* gameObject = MakeGameObject("Frozen", Vector3f(2.0f, 3.0f, 0.0f));
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    test::TestBoxCollider2D* box = AddBox(*gameObject);
    // Moves the centre of mass to (2.5, 3) while the object stays at (2, 3), so that a joint
    // anchored at the object's position would be noticed.
    box->SetOffset(Vector2f(0.5f, 0.0f));
    struct Row
    {
        int32_t constraints;
        bool x, y, fixedRotation;
    };
    // The order matters, as the same body goes through all rows. After 7 come 4 and 0, which have
    // to remove joints made earlier, and a leftover joint would show in the count.
    const Row rows[] = {{1, true, false, false}, {2, false, true, false}, {3, true, true, false}, {7, true, true, true}, {4, false, false, true}, {0, false, false, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.constraints);
        rigidbody->SetConstraints(row.constraints);
        EXPECT_EQ(rigidbody->GetBody()->IsFixedRotation(), row.fixedRotation);
        int joints = 0;
        // Counts the joints attached to this body, one for each frozen axis.
        for (b2JointEdge* edge = rigidbody->GetBody()->GetJointList(); edge != nullptr; edge = edge->next)
            ++joints;
        EXPECT_EQ(joints, int(row.x) + int(row.y));
        for (b2Joint* joint : {rigidbody->GetFreezePositionXJoint(), rigidbody->GetFreezePositionYJoint()})
        {
            // Null is right for an axis that is free; which of the two must exist is checked after
            // this loop.
            if (joint == nullptr)
                continue;
            const b2WheelJoint* wheel = static_cast<const b2WheelJoint*>(joint);
            EXPECT_EQ(joint->GetType(), e_wheelJoint);
            EXPECT_EQ(joint->GetBodyA(), world->GetGroundBody());
            EXPECT_EQ(joint->GetBodyB(), rigidbody->GetBody());
            EXPECT_TRUE(joint->GetCollideConnected());
            EXPECT_EQ(joint->GetUserData(), nullptr);
            // Anchored at the centre of mass (2.5, 3).
            EXPECT_NEAR(joint->GetAnchorA().x, 2.5f, 1e-6f);
            EXPECT_NEAR(joint->GetAnchorA().y, 3.0f, 1e-6f);
            EXPECT_FALSE(wheel->IsMotorEnabled());
            // A frequency of zero means no spring along the joint's axis, so nothing pulls the
            // body back in the direction left free.
            EXPECT_EQ(wheel->GetSpringFrequencyHz(), 0.0f);
            EXPECT_EQ(wheel->GetSpringDampingRatio(), 0.7f);
        }
        if (row.x)
        {
            // The axes look swapped but are not: a wheel joint holds the body across its axis and
            // lets it slide along it. Freezing x therefore needs the y axis, and freezing y the x
            // axis.
            EXPECT_EQ(static_cast<const b2WheelJoint*>(rigidbody->GetFreezePositionXJoint())->GetLocalAxisA(), b2Vec2(0.0f, 1.0f));
        }
        if (row.y)
        {
            EXPECT_EQ(static_cast<const b2WheelJoint*>(rigidbody->GetFreezePositionYJoint())->GetLocalAxisA(), b2Vec2(1.0f, 0.0f));
        }
        EXPECT_EQ(rigidbody->GetFreezePositionXJoint() != nullptr, row.x);
        EXPECT_EQ(rigidbody->GetFreezePositionYJoint() != nullptr, row.y);
    }
    // A mass change rebuilds the joints at the new centre.
    rigidbody->SetConstraints(1);
    // The centre moves from 2.5 to 2 - 0.5 = 1.5. The joint is asked for again afterwards, because
    // a pointer taken before the change would belong to the old one.
    box->SetOffset(Vector2f(-0.5f, 0.0f));
    ASSERT_NE(rigidbody->GetFreezePositionXJoint(), nullptr);
    EXPECT_NEAR(rigidbody->GetFreezePositionXJoint()->GetAnchorA().x, 1.5f, 1e-6f);
    // Static bodies have none.
    rigidbody->SetBodyType(kRigidbodyType2DStatic);
    EXPECT_EQ(rigidbody->GetFreezePositionXJoint(), nullptr);
    // Counted over the whole world, so a joint that was forgotten but not destroyed would be found
    // as well.
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
}

TEST_F(Rigidbody2DTest, StaticConstraintsWarnOnlyWhenTheValueChanges)
{
    GameObject* gameObject = MakeGameObject("Static");
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject, kRigidbodyType2DStatic);
    // Type 3 counts as static too, so it has to warn in the same way.
    for (RigidbodyType2D type : {kRigidbodyType2DStatic, static_cast<RigidbodyType2D>(3)})
    {
        rigidbody->SetBodyType(type);
        // The second pass begins with 5 left over from the first. Going back to 0 before the
        // capture starts gives both types the same beginning and keeps this call's own warning out
        // of the count.
        rigidbody->SetConstraints(0);
        test::LogCapture log;
        // The first call changes 0 to 1 and warns, and the repeat is silent. Freezing the rotation
        // then changes 1 to 5 and warns, and its repeat is silent too, which makes two records.
        rigidbody->SetConstraints(1);
        rigidbody->SetConstraints(1);
        rigidbody->SetFreezeRotation(true);
        rigidbody->SetFreezeRotation(true);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 2u) << type;
        for (const test::CapturedRecord& record : records)
        {
            EXPECT_EQ(record.message, "Cannot use 'constraints' on a static body.");
            EXPECT_EQ(record.instanceID, rigidbody->GetInstanceID());
            EXPECT_EQ(record.type, kLogTypeWarning);
        }
        // 1 for x and 4 for rotation. The value is stored despite the warnings, but no joint is
        // made for it.
        EXPECT_EQ(rigidbody->GetConstraints(), 5) << "the value is kept";
        EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
    }
}

TEST_F(Rigidbody2DTest, FreezePositionXMovesOnlyAlongYAndStillRotates)
{
    // Tilted by 20 degrees, so that the landing pushes the body sideways and the joint has
    // something to hold against.
    GameObject* floor = MakeGameObject("Floor", Vector3f(0.0f, -1.0f, 0.0f), AboutZ(20.0f));
    AddRigidbody(*floor, kRigidbodyType2DStatic);
    AddBox(*floor)->SetSize(Vector2f(20.0f, 1.0f));
    GameObject* gameObject = MakeGameObject("Frozen", Vector3f(0.5f, 2.0f, 0.0f));
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    AddBox(*gameObject);
    rigidbody->SetConstraints(kRigidbodyConstraints2DFreezePositionX);
    // A sideways velocity that the joint has to cancel, and below it a spin that it must leave
    // alone.
    rigidbody->GetBody()->SetLinearVelocity(b2Vec2(4.0f, 0.0f));
    rigidbody->GetBody()->SetAngularVelocity(2.0f);
    float lowest = 2.0f;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunFrame();
        // Checked in each frame and not only at the end, since a drift could come back. The joint
        // is solved by iteration, so a small error is allowed.
        EXPECT_NEAR(rigidbody->GetBody()->GetWorldCenter().x, 0.5f, 2e-3f) << frame;
        // The lowest height reached, which the two checks below place between a real fall and a
        // fall through the floor.
        lowest = std::min(lowest, TransformOf(rigidbody).GetPosition().y);
    }
    EXPECT_LT(lowest, 1.0f) << "it fell";
    EXPECT_GT(lowest, -1.0f) << "it landed on the tilted floor rather than falling through";
    EXPECT_GT(std::fabs(ZAngleOfRotation(TransformOf(rigidbody).GetRotation())), 0.1f) << "it turned";
}

// A frozen body moved by the game keeps its new place: the freeze joint is anchored again.
TEST_F(Rigidbody2DTest, AMovedFrozenBodyIsHeldAtItsNewPlace)
{
    // Without gravity, only the joint and the velocity given below act on the body.
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    GameObject* gameObject = MakeGameObject("Frozen", Vector3f(0.5f, 2.0f, 0.0f));
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    AddBox(*gameObject);
    rigidbody->SetConstraints(kRigidbodyConstraints2DFreezePositionX);
    // One frame with the joint at the old place, so that the move has an existing anchor to
    // replace.
    RunFrame();
    TransformOf(rigidbody).SetPosition(Vector3f(3.0f, 2.0f, 0.0f));
    // Would carry the body away along x if the joint did not hold it, and an anchor left at 0.5
    // would pull it back from 3.
    rigidbody->GetBody()->SetLinearVelocity(b2Vec2(1.0f, 0.0f));
    for (int frame = 0; frame < 10; ++frame)
        RunFrame();
    EXPECT_NEAR(rigidbody->GetBody()->GetPosition().x, 3.0f, 1e-3f);
    ASSERT_NE(rigidbody->GetFreezePositionXJoint(), nullptr);
    // This anchor belongs to the ground body, which does not move. Finding it at 3 shows that the
    // joint itself was placed anew.
    EXPECT_NEAR(rigidbody->GetFreezePositionXJoint()->GetAnchorA().x, 3.0f, 1e-3f);
}

TEST_F(Rigidbody2DTest, StartAsleepIsNotWokenByNewContactsAlone)
{
    // The centre at -0.5 and a height of 1 put the top face at 0, where a unit box at height 0.5
    // just rests.
    GameObject* floor = MakeGameObject("Floor", Vector3f(0.0f, -0.5f, 0.0f));
    AddRigidbody(*floor, kRigidbodyType2DStatic);
    AddBox(*floor)->SetSize(Vector2f(10.0f, 1.0f));

    // Resting on the floor's top face from the start.
    GameObject* sleeper = MakeGameObject("Sleeper", Vector3f(0.0f, 0.5f, 0.0f));
    // Inactive while it is set up, so that the body is created with the sleep mode already in
    // place instead of being put to sleep later.
    sleeper->SetActive(false);
    Rigidbody2D* asleep = AddRigidbody(*sleeper);
    asleep->SetSleepMode(kRigidbodySleepMode2DStartAsleep);
    AddBox(*sleeper);
    sleeper->SetActive(true);
    ASSERT_NE(asleep->GetBody(), nullptr);
    EXPECT_TRUE(asleep->IsSleeping());
    EXPECT_NE(asleep->GetBody()->m_flags & b2Body::e_startAsleepFlag, 0);

    // The same body put to sleep by hand is woken by the new pair with the floor.
    GameObject* other = MakeGameObject("Other", Vector3f(3.0f, 0.5f, 0.0f));
    Rigidbody2D* woken = AddRigidbody(*other);
    // Put to sleep before the box is added, so that its pair with the floor is still to be found
    // when the body sleeps.
    woken->SetSleeping(true);
    AddBox(*other);
    // Looks for new pairs directly, without a step, so that only the finding of contacts can have
    // woken anything.
    world->GetSolverWorld()->FindNewContacts();
    EXPECT_TRUE(asleep->IsSleeping()) << "still asleep after the pair was found";
    EXPECT_FALSE(woken->IsSleeping());

    // Raised into the air it would fall, but it sleeps on through the steps.
    for (int frame = 0; frame < 20; ++frame)
        RunFrame();
    EXPECT_TRUE(asleep->IsSleeping());
    // Compared exactly, as a body that slept through the steps has not been moved at all.
    EXPECT_EQ(TransformOf(asleep).GetPosition().y, 0.5f);

    // Never sleep clears auto-sleep and wakes it.
    asleep->SetSleepMode(kRigidbodySleepMode2DNeverSleep);
    EXPECT_FALSE(asleep->GetBody()->IsSleepingAllowed());
    EXPECT_FALSE(asleep->IsSleeping());
    // The flag belongs to the start-asleep mode and has to go when the mode does.
    EXPECT_EQ(asleep->GetBody()->m_flags & b2Body::e_startAsleepFlag, 0);

    // Reactivation puts a start-asleep body to sleep again.
    asleep->SetSleepMode(kRigidbodySleepMode2DStartAsleep);
    // Deactivation destroys the body and activation makes a new one, which goes through the
    // start-asleep mode again.
    sleeper->SetActive(false);
    sleeper->SetActive(true);
    EXPECT_TRUE(asleep->IsSleeping());
}

TEST_F(Rigidbody2DTest, AComponentOfAnInactiveGameObjectHasNoBody)
{
    GameObject* gameObject = MakeGameObject("Inactive", Vector3f(4.0f, 5.0f, 0.0f));
    gameObject->SetActive(false);
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    EXPECT_EQ(rigidbody->GetBody(), nullptr);
    // The getters have to cope with a missing body and answer with zero or false.
    EXPECT_EQ(rigidbody->GetVelocity(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(rigidbody->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(rigidbody->GetInertia(), 0.0f);
    EXPECT_FALSE(rigidbody->IsSleeping());
    // The centre and the inertia are forgotten, the mass is kept for the body.
    rigidbody->SetCenterOfMass(Vector2f(1.0f, 1.0f));
    rigidbody->SetInertia(9.0f);
    rigidbody->SetMass(6.0f);
    EXPECT_FALSE(rigidbody->HasExplicitCenterOfMass());
    EXPECT_FALSE(rigidbody->HasExplicitInertia());
    AddBox(*gameObject);
    gameObject->SetActive(true);
    ASSERT_NE(rigidbody->GetBody(), nullptr);
    EXPECT_EQ(rigidbody->GetBody()->GetMass(), 6.0f);
    // The box's own centre, and not the (1, 1) that was set while there was no body.
    EXPECT_EQ(rigidbody->GetCenterOfMass(), Vector2f(0.0f, 0.0f));
    // A box of mass 1 and inertia 1/6 scaled by 6.
    EXPECT_NEAR(rigidbody->GetInertia(), 1.0f, 1e-5f);
}

// The player's frame against the solver stepped directly with the same bodies and fixtures in
// the same order: the world's static ground body, the floor, the falling box.
TEST_F(Rigidbody2DTest, AFallingBoxRestsOnAStaticOneAsTheSolverAlone)
{
    GameObject* floor = MakeGameObject("Floor", Vector3f(0.0f, -1.0f, 0.0f));
    AddRigidbody(*floor, kRigidbodyType2DStatic);
    AddBox(*floor)->SetSize(Vector2f(8.0f, 1.0f));
    // Unrotated, so that the shape matrix is exactly the identity; it tumbles from a spin.
    GameObject* falling = MakeGameObject("Falling", Vector3f(0.25f, 3.0f, 0.0f));
    Rigidbody2D* rigidbody = AddRigidbody(*falling);
    AddBox(*falling);

    // The bodies and fixtures below repeat by hand what the components make. The order of creation
    // counts as well, because the solver's results depend on it and the comparison is bit for bit.
    b2World reference(b2Vec2(0.0f, -9.81f));
    b2BodyDef groundDef;
    // Static bodies made by the components start out not awake, so the reference's static bodies
    // do the same.
    groundDef.awake = false;
    reference.CreateBody(&groundDef);
    b2BodyDef floorDef;
    floorDef.position = b2Vec2(0.0f, -1.0f);
    floorDef.awake = false;
    // The component's default angular drag, which the falling box below needs too.
    floorDef.angularDamping = 0.05f;
    b2Body* referenceFloor = reference.CreateBody(&floorDef);
    b2PolygonShape floorShape;
    // SetAsBox takes half extents: 4 and 0.5 stand for the collider's size of 8 by 1.
    floorShape.SetAsBox(4.0f, 0.5f, b2Vec2(0.0f, 0.0f), 0.0f);
    b2FixtureDef floorFixture;
    floorFixture.shape = &floorShape;
    floorFixture.density = 1.0f;
    floorFixture.friction = 0.4f;
    referenceFloor->CreateFixture(&floorFixture);
    b2BodyDef boxDef;
    boxDef.type = b2_dynamicBody;
    boxDef.position = b2Vec2(0.25f, 3.0f);
    boxDef.angularDamping = 0.05f;
    b2Body* referenceBox = reference.CreateBody(&boxDef);
    b2PolygonShape boxShape;
    boxShape.SetAsBox(0.5f, 0.5f, b2Vec2(0.0f, 0.0f), 0.0f);
    b2FixtureDef boxFixture;
    boxFixture.shape = &boxShape;
    boxFixture.density = 1.0f;
    boxFixture.friction = 0.4f;
    referenceBox->CreateFixture(&boxFixture);

    b2Body* body = rigidbody->GetBody();
    // The same spin for both, set after creation so that it does not pass through the component.
    body->SetAngularVelocity(3.0f);
    referenceBox->SetAngularVelocity(3.0f);
    // Equal starting values are asserted first, so that a difference in mass data is not mistaken
    // for one in the stepping.
    ASSERT_EQ(body->GetMass(), referenceBox->GetMass());
    ASSERT_EQ(Bits(body->m_I), Bits(referenceBox->m_I));
    // The reference steps as often as the frame did (a frame may run none or two fixed steps).
    int steps = 0;
    // The first step runs at fixed time 0.
    double lastStep = -static_cast<double>(kFixedStep);
    // Counts fixed steps and not frames, so the run is equally long however the frames fall.
    while (steps < 120)
    {
        RunFrame();
        const double stepTime = world->GetLastStepTime();
        // The time gained divided by the step length is the number of steps run. Starting one step
        // before zero makes the first step at time 0 count as (0 + step) / step = 1. Rounding
        // removes the small error of the division, and a frame without a step gives 0.
        const int ran = static_cast<int>(std::lround((stepTime - lastStep) / kFixedStep));
        lastStep = stepTime;
        // Eight velocity and three position iterations have to match the component's world, or the
        // two runs part at the first contact.
        for (int i = 0; i < ran; ++i)
            reference.Step(kFixedStep, 8, 3);
        steps += ran;
        // Exact bits after each frame. The assertion ends the test at the first difference, and
        // the message gives the number of steps reached.
        ASSERT_EQ(Bits(body->GetPosition().x), Bits(referenceBox->GetPosition().x)) << steps;
        ASSERT_EQ(Bits(body->GetPosition().y), Bits(referenceBox->GetPosition().y)) << steps;
        ASSERT_EQ(Bits(body->GetAngle()), Bits(referenceBox->GetAngle())) << steps;
    }
    // Resting on the floor's top face (-0.5), the skins touching.
    EXPECT_NEAR(TransformOf(rigidbody).GetPosition().y, 0.0f, 0.03f);
    // The transform must carry the body's own x unchanged after the last frame.
    EXPECT_EQ(TransformOf(rigidbody).GetPosition().x, body->GetPosition().x);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
