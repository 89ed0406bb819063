// The joint components in a world: which of them get a solver joint, the bodies and anchors
// they join, the reactions, the breaking walk with its message, the rest angle the fixed joint
// keeps, and bodies destroyed under live joints.
#include "Modules/Physics2D/Joints/Joint2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RopeJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Tests/Support/ContactLog2D.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture for joints in a running scene. The contact log and its break reaction are static and
// shared by the tests, so SetUp and TearDown bring them to a known state.
class Joint2DTest : public test::Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        test::Physics2DSceneTest::SetUp();
        // Take hands out the collected messages and empties the log, which drops whatever an
        // earlier test left there.
        test::ContactLog2D::Take();
        test::ContactLog2D::SetJointBreakReaction(test::ContactLog2D::kJointBreakLogOnly);
    }
    void TearDown() override
    {
        // The reaction would otherwise outlive the test and change how the next one's receiver
        // answers a break.
        test::ContactLog2D::SetJointBreakReaction(test::ContactLog2D::kJointBreakLogOnly);
        test::Physics2DSceneTest::TearDown();
    }
    template<class Kind>
    static Kind* AddJoint(GameObject& gameObject)
    {
        return static_cast<Kind*>(AddComponent(gameObject, Kind::GetStaticTypeRecord()));
    }
    // A dynamic body with a fixed joint to the ground and the message log on its game object.
    FixedJoint2D* MakeWeldedBody(const char* name)
    {
        // No body gets connected here, so the joint welds the new body to the ground at (1, 2).
        GameObject* gameObject = MakeGameObject(name, Vector3f(1.0f, 2.0f, 0.0f));
        AddRigidbody(*gameObject);
        // The log component has to sit on the joint's own game object to receive its break
        // message.
        AddComponent(*gameObject, test::ContactLog2D::GetStaticTypeRecord());
        return AddJoint<FixedJoint2D>(*gameObject);
    }
    // Looks the object up by ID, because a pointer to a destroyed component must not be used.
    // Tests therefore save the ID before the joint can break.
    static bool Exists(InstanceID id) { return InstanceIDToObject(id, false) != nullptr; }
    // Walks the world's intrusive list up to its end node and compares component addresses.
    bool IsBreakable(const Joint2D& joint) const
    {
        const IntrusiveList<Joint2DListNode>& list = world->GetBreakableJoints();
        for (const Joint2DListNode* node = list.First(); node != list.End(); node = node->next)
            if (node->joint == &joint)
                return true;
        return false;
    }
};

Quaternionf AboutZ(float degrees)
{
    // A rotation about z by an angle has the half angle in its quaternion: 90 degrees gives z =
    // sin 45 and w = cos 45, both about 0.7071.
    const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

TEST_F(Joint2DTest, TheClassTreeHasTheStoredIDsAndAbstractBases)
{
    struct Row
    {
        const char* name;
        int classID;
        const char* base;
        bool abstract;
    };
    // Stored data refers to types by these IDs, so they have to stay fixed. The relative and
    // target joints hang directly under Joint2D and have no part in the anchored base.
    const Row rows[] = {
        {"Joint2D", 230, "Behaviour", true},
        {"AnchoredJoint2D", 229, "Joint2D", true},
        {"DistanceJoint2D", 232, "AnchoredJoint2D", false},
        {"FixedJoint2D", 255, "AnchoredJoint2D", false},
        {"SpringJoint2D", 231, "AnchoredJoint2D", false},
        {"ZezuzOriro2D", 233, "AnchoredJoint2D", false},
        {"SliderJoint2D", 234, "AnchoredJoint2D", false},
        {"WheelJoint2D", 235, "AnchoredJoint2D", false},
        {"FrictionJoint2D", 256, "AnchoredJoint2D", false},
        {"RelativeJoint2D", 254, "Joint2D", false},
        {"TargetJoint2D", 257, "Joint2D", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(row.name, false);
        // An ASSERT, since the lines after it read through the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->classID, row.classID);
        ASSERT_NE(type->base, nullptr);
        EXPECT_STREQ(type->base->className, row.base);
        EXPECT_EQ(type->isAbstract != 0, row.abstract);
    }
}

// Follows one joint through the states that give or take its solver joint. The solver joint is
// destroyed and made anew on the way, so the test fetches it again after each change and keeps no
// pointer to it.
TEST_F(Joint2DTest, OnlyAnActiveEnabledJointWithUsableBodiesHasASolverJoint)
{
    GameObject* own = MakeGameObject("Own");
    AddRigidbody(*own);
    FixedJoint2D* joint = AddJoint<FixedJoint2D>(*own);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // Without a connected body the other side is the ground body.
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyA(), joint->GetAttachedRigidbody()->GetBody());
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyB(), world->GetGroundBody());
    // The user data leads from the solver joint back to its component.
    EXPECT_EQ(joint->GetSolverJoint()->GetUserData(), joint);
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 1);

    joint->SetEnabled(false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    // Disabling removes the joint from the solver's world; it isn't just left there unused.
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
    joint->SetEnabled(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    own->SetActive(false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    own->SetActive(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);

    // A connected body on an inactive game object: no joint until it is active.
    GameObject* other = MakeGameObject("Other", Vector3f(3.0f, 0.0f, 0.0f));
    Rigidbody2D* otherBody = AddRigidbody(*other);
    other->SetActive(false);
    // The ID resolves to a body, but an inactive one. That gives no joint at all, unlike the
    // unknown ID further down, which falls back to the ground.
    joint->SetConnectedBody(otherBody->GetInstanceID());
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    other->SetActive(true);
    // The rebuild is requested explicitly once the other object is active. The count of 1 below
    // shows that a rebuild replaces a solver joint and never adds a second.
    joint->RecreateSolverJoint(false);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyB(), otherBody->GetBody());
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 1) << "never two solver joints";

    // An ID that resolves to nothing holds to the ground.
    joint->SetConnectedBody(987654321);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyB(), world->GetGroundBody());
}

TEST_F(Joint2DTest, AJointConnectedToItsOwnBodyWarnsOncePerAttempt)
{
    GameObject* own = MakeGameObject("Loop");
    Rigidbody2D* rigidbody = AddRigidbody(*own);
    DistanceJoint2D* joint = AddJoint<DistanceJoint2D>(*own);
    // Capture starts after the joint was added, when it was still connected to the ground, so just
    // the two attempts below can be recorded.
    test::LogCapture log;
    joint->SetConnectedBody(rigidbody->GetInstanceID());
    // The second attempt. Each failed attempt logs its own warning, which makes two records in
    // total.
    joint->RecreateSolverJoint(false);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const test::CapturedRecord& record : records)
    {
        EXPECT_EQ(record.message, "Cannot create 2D joint on 'Loop' as it connects to itself.\n");
        EXPECT_EQ(record.type, kLogTypeWarning);
        EXPECT_EQ(record.instanceID, joint->GetInstanceID());
    }
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    // The step 0.02 is long enough for a reaction, so the zero comes from the absent solver joint.
    EXPECT_EQ(joint->GetReactionForce(0.02f), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
}

// Own body at (1, 2) turned 90 degrees with scale (2, -1), anchor (1, 1): the scaled anchor is
// (2, -1), turned (1, 2), so the world anchor is (2, 4).
TEST_F(Joint2DTest, AnchorsAreScaledTurnedAndTakenIntoTheConnectedBody)
{
    // The connected body's pose and scale, the joint's settings, then the expected results.
    struct Row
    {
        const char* name;
        bool connected;
        Vector3f connectedPosition;
        float connectedDegrees;
        Vector3f connectedScale;
        bool autoAnchor;
        // With the automatic anchor this is merely a starting value that gets overwritten: (7, 7)
        // in the first row ends as (2, 4).
        Vector2f connectedAnchor;
        // Expected.
        b2Vec2 localAnchorB;
        // The component stores its anchor before scaling, the solver after it. In the scaled row
        // the component keeps (1, 0) while the solver has (3, 0).
        Vector2f storedConnectedAnchor;
        float distance;
    };
    const Row rows[] = {
        // Automatic without a connected body: the world anchor itself; distance 0 clamps.
        {"ground, automatic", false, {}, 0.0f, {1, 1, 1}, true, {7, 7}, b2Vec2(2, 4), {2, 4}, 0.005f},
        // Stored connected anchor on the ground: world (0, 0), 20 = |(2, 4)|^2.
        {"ground, stored", false, {}, 0.0f, {1, 1, 1}, false, {0, 0}, b2Vec2(0, 0), {0, 0}, std::sqrt(20.0f)},
        // Connected at (5, 0): (2, 4) - (5, 0) = (-3, 4).
        {"connected, automatic", true, {5, 0, 0}, 0.0f, {1, 1, 1}, true, {0, 0}, b2Vec2(-3, 4), {-3, 4}, 0.005f},
        // Connected scaled 3 with anchor (1, 0): local (3, 0), world (8, 0); |(6, -4)| = sqrt(52).
        {"connected, scaled", true, {5, 0, 0}, 0.0f, {3, 3, 1}, false, {1, 0}, b2Vec2(3, 0), {1, 0}, std::sqrt(52.0f)},
        // Connected turned 90: local (3, 0) lies at (5, 3); |(3, -1)| = sqrt(10).
        {"connected, turned", true, {5, 0, 0}, 90.0f, {3, 3, 1}, false, {1, 0}, b2Vec2(3, 0), {1, 0}, std::sqrt(10.0f)},
        // Automatic into a turned, scaled body: (2, 4) - (5, 0) = (-3, 4) turned back -90 is
        // (4, 3); stored divided by the scale 2.
        {"connected, automatic turned", true, {5, 0, 0}, 90.0f, {2, 2, 1}, true, {0, 0}, b2Vec2(4, 3), {2, 1.5f}, 0.005f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* own = MakeGameObject("Own", Vector3f(1.0f, 2.0f, 0.0f), AboutZ(90.0f));
        // The scale is in place before the body and joint are added. The solver knows no scale, so
        // it must already be contained in the local anchors handed to it.
        own->QueryTransform()->SetLocalScale(Vector3f(2.0f, -1.0f, 1.0f));
        AddRigidbody(*own);
        DistanceJoint2D* joint = AddJoint<DistanceJoint2D>(*own);
        EXPECT_FALSE(joint->GetAutoConfigureConnectedAnchor()) << "the distance joint's reset";
        // Set for each row because the distance joint starts with the automatic anchor off.
        joint->SetAutoConfigureConnectedAnchor(row.autoAnchor);
        joint->SetConnectedAnchor(row.connectedAnchor);
        if (row.connected)
        {
            GameObject* other = MakeGameObject("Other", row.connectedPosition, AboutZ(row.connectedDegrees));
            other->QueryTransform()->SetLocalScale(row.connectedScale);
            joint->SetConnectedBody(AddRigidbody(*other)->GetInstanceID());
        }
        // Set last, so the checks below describe a solver joint built from the complete set of
        // values.
        joint->SetAnchor(Vector2f(1.0f, 1.0f));
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        // The type is checked before the downcast on the next line, since this component can also
        // produce a rope joint.
        ASSERT_EQ(joint->GetSolverJoint()->GetType(), e_distanceJoint);
        const b2DistanceJoint* solver = static_cast<const b2DistanceJoint*>(joint->GetSolverJoint());
        // The anchor (1, 1) times the scale (2, -1), still without the body's rotation, because
        // this is a local anchor.
        EXPECT_NEAR(solver->GetLocalAnchorA().x, 2.0f, 1e-5f);
        EXPECT_NEAR(solver->GetLocalAnchorA().y, -1.0f, 1e-5f);
        EXPECT_NEAR(solver->GetLocalAnchorB().x, row.localAnchorB.x, 1e-5f);
        EXPECT_NEAR(solver->GetLocalAnchorB().y, row.localAnchorB.y, 1e-5f);
        EXPECT_NEAR(joint->GetConnectedAnchor().x, row.storedConnectedAnchor.x, 1e-5f);
        EXPECT_NEAR(joint->GetConnectedAnchor().y, row.storedConnectedAnchor.y, 1e-5f);
        // The distance is measured, not set: Reset leaves automatic distance on. The component
        // reports the same length as the solver, including the minimum of 0.005 where both anchors
        // coincide.
        EXPECT_NEAR(solver->GetLength(), row.distance, 1e-5f);
        EXPECT_NEAR(joint->GetDistance(), row.distance, 1e-5f);
        // A rigid rod.
        EXPECT_EQ(solver->GetFrequency(), 0.0f);
        EXPECT_EQ(solver->GetDampingRatio(), 1.0f);
        DestroyObjectImmediate(own);
    }
}

TEST_F(Joint2DTest, TheDistanceJointBecomesARopeAndTakesItsDistanceLive)
{
    GameObject* own = MakeGameObject("Own", Vector3f(0.0f, 3.0f, 0.0f));
    AddRigidbody(*own);
    DistanceJoint2D* joint = AddJoint<DistanceJoint2D>(*own);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The connected anchor is the world origin and the body stands 3 above it, so the automatic
    // distance is 3.
    EXPECT_NEAR(joint->GetDistance(), 3.0f, 1e-6f);
    // Automatic distance is turned off first, so that the distances given below aren't replaced by
    // a measured one.
    joint->SetAutoConfigureDistance(false);
    // Kept to show by its address that SetDistance changes the existing solver joint and doesn't
    // rebuild it. After the switch to a rope this pointer is no longer used.
    const b2Joint* before = joint->GetSolverJoint();
    // Beyond the upper bound, so the solver receives 1e6.
    joint->SetDistance(2e6f);
    EXPECT_EQ(joint->GetSolverJoint(), before) << "the length goes into the live joint";
    EXPECT_EQ(static_cast<const b2DistanceJoint*>(before)->GetLength(), 1000000.0f);
    joint->SetDistance(2.5f);
    // A rope is a different solver type, so this setter has to replace the solver joint. The
    // distance 2.5 set just before carries over as the rope's maximum length.
    joint->SetMaxDistanceOnly(true);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    ASSERT_EQ(joint->GetSolverJoint()->GetType(), e_ropeJoint);
    EXPECT_EQ(static_cast<const b2RopeJoint*>(joint->GetSolverJoint())->GetMaxLength(), 2.5f);
    joint->SetDistance(0.0f);
    EXPECT_EQ(static_cast<const b2RopeJoint*>(joint->GetSolverJoint())->GetMaxLength(), 0.005f);
    // Shortened to 1, the rope pulls the body in and it hangs at that length from the origin.
    joint->SetDistance(1.0f);
    // Long enough for the body to be drawn in from 3 and come to rest. A rope bounds the distance
    // from above only; gravity keeps it taut, and the remaining movement is covered by the
    // tolerance of 0.02.
    for (int frame = 0; frame < 100; ++frame)
        RunFrame();
    const Vector3f position = own->QueryTransform()->GetPosition();
    EXPECT_NEAR(std::sqrt(position.x * position.x + position.y * position.y), 1.0f, 0.02f);
}

TEST_F(Joint2DTest, AutomaticConnectedAnchorFollowsTheTransform)
{
    GameObject* own = MakeGameObject("Own", Vector3f(1.0f, 1.0f, 0.0f));
    // Kinematic, so gravity doesn't move the body and its position comes from the transform alone.
    AddRigidbody(*own, kRigidbodyType2DKinematic);
    FixedJoint2D* joint = AddJoint<FixedJoint2D>(*own);
    joint->SetAnchor(Vector2f(0.5f, 0.0f));
    EXPECT_TRUE(joint->GetAutoConfigureConnectedAnchor());
    // The world position of the anchor: (1, 1) + (0.5, 0) = (1.5, 1). With the ground as the other
    // side it is stored without further conversion.
    EXPECT_NEAR(joint->GetConnectedAnchor().x, 1.5f, 1e-6f);
    EXPECT_NEAR(joint->GetConnectedAnchor().y, 1.0f, 1e-6f);
    own->QueryTransform()->SetPosition(Vector3f(-4.0f, 2.0f, 0.0f));
    // The new position is picked up during a frame. The anchor becomes (-4, 2) + (0.5, 0) = (-3.5,
    // 2).
    RunFrame();
    EXPECT_NEAR(joint->GetConnectedAnchor().x, -3.5f, 1e-5f);
    EXPECT_NEAR(joint->GetConnectedAnchor().y, 2.0f, 1e-5f);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 1);
}

TEST_F(Joint2DTest, ReactionsNeedAStepOfAtLeastATenThousandth)
{
    FixedJoint2D* joint = MakeWeldedBody("Body");
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // Writes the solver's accumulated impulse directly, x and y linear and z angular, to get exact
    // numbers without a simulation. A reaction is impulse over step: (1.5, 2) / 0.5 = (3, 4) and
    // -0.5 / 0.5 = -1.
    static_cast<b2WeldJoint*>(joint->GetSolverJoint())->m_impulse = b2Vec3(1.5f, 2.0f, -0.5f);
    EXPECT_EQ(joint->GetReactionForce(0.5f), Vector2f(3.0f, 4.0f));
    EXPECT_EQ(joint->GetReactionTorque(0.5f), -1.0f);
    // This step lies below 0.0001 and gives zero; the plain division would report a force of 30000
    // in x.
    EXPECT_EQ(joint->GetReactionForce(0.00005f), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(joint->GetReactionTorque(0.00005f), 0.0f);
}

// Impulses over a step of 0.5 give exact reactions: (1.5, 2) is a force of length 5.
TEST_F(Joint2DTest, TheBreakingWalkComparesLengthAndSignedTorque)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The limits to set, the impulse to plant with the torque part in z, and whether the joint
    // must break.
    struct Row
    {
        const char* name;
        float breakForce, breakTorque;
        b2Vec3 impulse;
        bool breaks;
    };
    // The comparison is strict: a force of 5 holds at a limit of 5. Force counts by its length,
    // torque with its sign, so 5.25 / 0.5 = 10.5 breaks a limit of 10 and -25 / 0.5 = -50 doesn't.
    // Exceeding one limit is enough, as in the row with torque 2 and force 5. A limit of -1 is
    // stored as 0, which the tiny force 0.002 already exceeds.
    const Row rows[] = {
        {"force 5 at limit 5 holds", 5.0f, kInfinity, b2Vec3(1.5f, 2.0f, 0.0f), false},
        {"force 5 over limit 4.99", 4.99f, kInfinity, b2Vec3(1.5f, 2.0f, 0.0f), true},
        {"torque 10.5 over 10", kInfinity, 10.0f, b2Vec3(0.0f, 0.0f, 5.25f), true},
        {"torque -50 never breaks 10", kInfinity, 10.0f, b2Vec3(0.0f, 0.0f, -25.0f), false},
        {"torque below, force over", 4.0f, 10.0f, b2Vec3(1.5f, 2.0f, 1.0f), true},
        {"negative limit stored as 0", -1.0f, kInfinity, b2Vec3(0.0f, 0.001f, 0.0f), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FixedJoint2D* joint = MakeWeldedBody("Body");
        const InstanceID id = joint->GetInstanceID();
        joint->SetBreakForce(row.breakForce);
        joint->SetBreakTorque(row.breakTorque);
        // Each row has a finite limit after the setters, the negative one included, so the joint
        // must be listed before the walk can find it.
        EXPECT_TRUE(IsBreakable(*joint));
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        static_cast<b2WeldJoint*>(joint->GetSolverJoint())->m_impulse = row.impulse;
        // Calls the walk directly. Running a frame would step the solver, which computes its own
        // impulses over the planted ones.
        world->BreakJoints(0.5f);
        EXPECT_EQ(test::ContactLog2D::Take(), row.breaks ? "Body.JointBreak(FixedJoint2D)" : "");
        EXPECT_EQ(Exists(id), !row.breaks);
        // Also guards the rows against each other: a joint left in the list by an earlier row
        // would make this fail.
        EXPECT_EQ(world->GetBreakableJoints().IsEmpty(), row.breaks);
        // A joint that held is removed with its game object, so the next row starts with an empty
        // list.
        if (!row.breaks)
            DestroyObjectImmediate(&joint->GetGameObject());
    }
}

TEST_F(Joint2DTest, OnlyJointsWithAFiniteLimitAreInTheBreakableList)
{
    FixedJoint2D* first = MakeWeldedBody("First");
    FixedJoint2D* second = MakeWeldedBody("Second");
    // Both joints still have the infinite limits from Reset.
    EXPECT_TRUE(world->GetBreakableJoints().IsEmpty());
    first->SetBreakTorque(3.0f);
    second->SetBreakForce(3.0f);
    // New entries go to the end, so the first joint to get a finite limit is at the front.
    EXPECT_EQ(world->GetBreakableJoints().First()->joint, first);
    // Set again: taken out and added as the newest.
    first->SetBreakForce(7.0f);
    EXPECT_EQ(world->GetBreakableJoints().First()->joint, second);
    // Just the force limit is lifted. The joint leaves the list when both limits are infinite,
    // which happens with the torque two lines below.
    first->SetBreakForce(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(IsBreakable(*first)) << "the torque limit is still finite";
    first->SetBreakTorque(std::numeric_limits<float>::infinity());
    EXPECT_FALSE(IsBreakable(*first));
    EXPECT_TRUE(IsBreakable(*second));
    // A destroyed component leaves the list.
    DestroyObjectImmediate(second);
    EXPECT_TRUE(world->GetBreakableJoints().IsEmpty());
}

TEST_F(Joint2DTest, ABreakForceOfZeroBreaksAtTheNextStepOfThePlayerLoop)
{
    FixedJoint2D* joint = MakeWeldedBody("Hanging");
    const InstanceID id = joint->GetInstanceID();
    // A frame with infinite limits first, to show that the message later comes from the new limit
    // and not from the setup.
    RunFrame();
    EXPECT_EQ(test::ContactLog2D::Take(), "");
    // With a limit of 0 the force that holds the body up against gravity is already too much.
    joint->SetBreakForce(0.0f);
    RunFrame();
    EXPECT_EQ(test::ContactLog2D::Take(), "Hanging.JointBreak(FixedJoint2D)");
    EXPECT_FALSE(Exists(id));
    // The solver joint goes together with the component.
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
}

// The receiver runs in the middle of the break and may act on the joint. Neither reaction tried
// here changes the outcome: one message, and the component is gone after the frame.
TEST_F(Joint2DTest, ABrokenJointIsDestroyedWhateverTheReceiverDid)
{
    {
        SCOPED_TRACE("only disabled");
        FixedJoint2D* joint = MakeWeldedBody("Disabled");
        const InstanceID id = joint->GetInstanceID();
        joint->SetBreakForce(0.0f);
        // Chosen after the body was made and before the frame in which the joint breaks.
        test::ContactLog2D::SetJointBreakReaction(test::ContactLog2D::kJointBreakDisable);
        RunFrame();
        EXPECT_EQ(test::ContactLog2D::Take(), "Disabled.JointBreak(FixedJoint2D)");
        EXPECT_FALSE(Exists(id));
    }
    {
        SCOPED_TRACE("immediate destruction refused inside the message");
        FixedJoint2D* joint = MakeWeldedBody("Destroyer");
        const InstanceID id = joint->GetInstanceID();
        joint->SetBreakForce(0.0f);
        test::ContactLog2D::SetJointBreakReaction(test::ContactLog2D::kJointBreakDestroyImmediate);
        // Has to exist before the frame, because the refusal is logged while the message is being
        // delivered.
        test::LogCapture log;
        RunFrame();
        EXPECT_EQ(test::ContactLog2D::Take(), "Destroyer.JointBreak(FixedJoint2D)");
        bool refused = false;
        for (const test::CapturedRecord& record : log.Records())
            refused = refused || record.type == kLogTypeError;
        // The receiver's own attempt is refused with an error, so the destruction checked next was
        // carried out by the breaking code.
        EXPECT_TRUE(refused);
        EXPECT_FALSE(Exists(id));
    }
}

TEST_F(Joint2DTest, TheFixedJointKeepsItsRestAngleUntilANewConnectedBody)
{
    // Both bodies are kinematic, so their angles change through the transforms alone and the
    // differences stay exact.
    GameObject* own = MakeGameObject("Own", Vector3f(0.0f, 0.0f, 0.0f), AboutZ(10.0f));
    AddRigidbody(*own, kRigidbodyType2DKinematic);
    GameObject* other = MakeGameObject("Other", Vector3f(2.0f, 0.0f, 0.0f), AboutZ(40.0f));
    Rigidbody2D* otherBody = AddRigidbody(*other, kRigidbodyType2DKinematic);
    FixedJoint2D* joint = AddJoint<FixedJoint2D>(*own);
    EXPECT_NEAR(joint->GetReferenceAngle(), -10.0f, 1e-4f) << "the ground's 0 minus 10";
    joint->SetConnectedBody(otherBody->GetInstanceID());
    // The reference angle is the connected body's angle minus the own one: 40 - 10 = 30.
    EXPECT_NEAR(joint->GetReferenceAngle(), 30.0f, 1e-4f);
    // Turned and switched off and on: the kept angle stays.
    other->QueryTransform()->SetRotation(AboutZ(70.0f));
    // Lets the turned transform reach the body; the current difference is now 70 - 10 = 60.
    RunFrame();
    joint->SetEnabled(false);
    // Without a solver joint the getter reports 0, yet the angle is remembered and returns on
    // enabling as 30, not 60.
    EXPECT_EQ(joint->GetReferenceAngle(), 0.0f);
    joint->SetEnabled(true);
    EXPECT_NEAR(joint->GetReferenceAngle(), 30.0f, 1e-4f);
    // A new connected body takes the current difference.
    joint->SetConnectedBody(otherBody->GetInstanceID());
    EXPECT_NEAR(joint->GetReferenceAngle(), 60.0f, 1e-4f);
    joint->SetFrequency(-3.0f);
    joint->SetDampingRatio(2.0f);
    // Fetched after both setters. The solver gets the values in range: frequency -3 becomes 0 and
    // damping 2 becomes 1.
    const b2WeldJoint* weld = static_cast<const b2WeldJoint*>(joint->GetSolverJoint());
    EXPECT_EQ(weld->GetFrequency(), 0.0f);
    EXPECT_EQ(weld->GetDampingRatio(), 1.0f);
}

// A body destroyed under live joints takes their solver joints first; the components stay and
// step without touching freed memory.
TEST_F(Joint2DTest, DestroyingABodyUnderLiveJointsLeavesNoSolverJointBehind)
{
    GameObject* own = MakeGameObject("Own");
    AddRigidbody(*own);
    GameObject* other = MakeGameObject("Other", Vector3f(2.0f, 0.0f, 0.0f));
    Rigidbody2D* otherBody = AddRigidbody(*other);
    FixedJoint2D* fixed = AddJoint<FixedJoint2D>(*own);
    DistanceJoint2D* distance = AddJoint<DistanceJoint2D>(*own);
    fixed->SetConnectedBody(otherBody->GetInstanceID());
    distance->SetConnectedBody(otherBody->GetInstanceID());
    // The huge finite limit puts the joint in the breakable list without letting it break, so the
    // frames after the destruction also walk over a listed joint that has no solver joint.
    fixed->SetBreakForce(1e9f);
    ASSERT_NE(fixed->GetSolverJoint(), nullptr);
    ASSERT_NE(distance->GetSolverJoint(), nullptr);
    // Takes the whole game object, and with it the body that both joints are connected to.
    DestroyObjectImmediate(other);
    EXPECT_EQ(fixed->GetSolverJoint(), nullptr);
    EXPECT_EQ(distance->GetSolverJoint(), nullptr);
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
    RunFrame();
    RunFrame();
    // The own body going takes its joints the same way.
    fixed->SetConnectedBody(0);
    ASSERT_NE(fixed->GetSolverJoint(), nullptr);
    // Destroys just the body component. The game object and its joint components remain, and the
    // last frame runs with them having no body.
    DestroyObjectImmediate(own->QueryComponent<Rigidbody2D>(), true);
    EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
    RunFrame();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
