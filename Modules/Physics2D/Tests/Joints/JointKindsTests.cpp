// The spring, friction, relative and target joints: the definitions they give the solver from
// their settings and poses, the values they write into the live joint, and the target joint's
// refusals.
#include "Modules/Physics2D/Joints/Joint2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/DistanceJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/FrictionJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MotorJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MouseJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/PrismaticJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Shared fixture for the tests below. The scene helpers, the world and the settings come from the
// base class; this class adds only typed creation of a joint component.
class JointKindsTest : public test::Physics2DSceneTest
{
protected:
    template<class Kind>
    static Kind* AddJoint(GameObject& gameObject)
    {
        // The cast is unchecked. It holds because the component is created from the type record of
        // the same Kind that is returned.
        return static_cast<Kind*>(AddComponent(gameObject, Kind::GetStaticTypeRecord()));
    }
};

// A turn about z as a quaternion, which takes the sine and cosine of half the angle: 90 degrees
// gives (0, 0, 0.7071, 0.7071).
Quaternionf AboutZ(float degrees)
{
    const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Expected radians are worked out from this constant and not from the conversion factor that
// AboutZ uses.
constexpr float kPi = 3.14159265358979f;

// With no connected body the spring hangs on the ground. Its connected anchor is not configured
// automatically and stays at the world origin, so a body at (0, 3) gives a length of 3. The
// setters are then checked through one solver pointer taken at the start.
TEST_F(JointKindsTest, TheSpringTakesItsLengthAndClampsWhatItWritesIntoTheLiveJoint)
{
    GameObject* own = MakeGameObject("Own", Vector3f(0.0f, 3.0f, 0.0f));
    AddRigidbody(*own);
    SpringJoint2D* spring = AddJoint<SpringJoint2D>(*own);
    EXPECT_FALSE(spring->GetAutoConfigureConnectedAnchor());
    ASSERT_NE(spring->GetSolverJoint(), nullptr);
    // A fatal check: the test stops here on another joint type, so the static_cast below cannot be
    // reached with the wrong one.
    ASSERT_EQ(spring->GetSolverJoint()->GetType(), e_distanceJoint);
    const b2DistanceJoint* solver = static_cast<const b2DistanceJoint*>(spring->GetSolverJoint());
    EXPECT_NEAR(spring->GetDistance(), 3.0f, 1e-6f) << "the anchors' distance";
    EXPECT_NEAR(solver->GetLength(), 3.0f, 1e-6f);
    EXPECT_EQ(solver->GetFrequency(), 1.0f);
    EXPECT_EQ(solver->GetDampingRatio(), 0.0f);
    // The ratio is limited to 1 in the component as well as in the solver joint, so both sides are
    // read back.
    spring->SetDampingRatio(2.0f);
    EXPECT_EQ(spring->GetDampingRatio(), 1.0f);
    EXPECT_EQ(solver->GetDampingRatio(), 1.0f);
    spring->SetFrequency(-4.0f);
    EXPECT_EQ(solver->GetFrequency(), 0.0f);
    // Lengths below 0.005 are raised to it before they reach the solver: 0.001 arrives as 0.005.
    spring->SetDistance(0.001f);
    EXPECT_EQ(solver->GetLength(), 0.005f);
    // The same pointer also confirms that the reads above came from the joint still in use.
    EXPECT_EQ(spring->GetSolverJoint(), solver) << "live values need no new joint";
}

TEST_F(JointKindsTest, TheFrictionJointCarriesItsLimits)
{
    GameObject* own = MakeGameObject("Own", Vector3f(2.0f, 0.0f, 0.0f));
    AddRigidbody(*own);
    FrictionJoint2D* friction = AddJoint<FrictionJoint2D>(*own);
    // Set before the solver pointer is fetched, so it does not matter to the checks below whether
    // a new anchor makes the joint again.
    friction->SetAnchor(Vector2f(0.5f, 0.0f));
    ASSERT_NE(friction->GetSolverJoint(), nullptr);
    ASSERT_EQ(friction->GetSolverJoint()->GetType(), e_frictionJoint);
    const b2FrictionJoint* solver = static_cast<const b2FrictionJoint*>(friction->GetSolverJoint());
    EXPECT_EQ(solver->GetMaxForce(), 1.0f);
    EXPECT_EQ(solver->GetMaxTorque(), 1.0f);
    // The automatic connected anchor is the own anchor's world point on the ground.
    EXPECT_EQ(friction->GetConnectedAnchor(), Vector2f(2.5f, 0.0f));
    // One value beyond each end of the range: 2,000,000 is cut to 1,000,000 and -1 is raised to 0.
    // Both are read through the pointer taken earlier, so they must arrive in the live joint.
    friction->SetMaxForce(2e6f);
    friction->SetMaxTorque(-1.0f);
    EXPECT_EQ(solver->GetMaxForce(), 1000000.0f);
    EXPECT_EQ(solver->GetMaxTorque(), 0.0f);
}

// Each row places two bodies, connects them and compares the offsets found automatically with
// hand-worked ones. The linear offset is the other origin seen from the own body's frame; the
// angular offset is the other angle minus the own angle, so 0 - 30 gives -30. No frame is run, so
// the poses stay those of the row.
TEST_F(JointKindsTest, TheRelativeJointTakesTheOffsetsFromThePosesInDegrees)
{
    struct Row
    {
        const char* name;
        float ownDegrees, otherDegrees;
        Vector2f linearOffset;
        float angularOffset;
    };
    // Own at (1, 1), other at (1, 3): the origins differ by (0, 2) in the world.
    const Row rows[] = {
        {"unturned own, other at 90", 0.0f, 90.0f, {0, 2}, 90.0f},
        // Turned back by -90: (0, 2) becomes (2, 0).
        {"own at 90, other at 90", 90.0f, 90.0f, {2, 0}, 0.0f},
        // By -30: (2 sin 30, 2 cos 30).
        {"own at 30, other at 0", 30.0f, 0.0f, {1.0f, 1.7320508f}, -30.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* own = MakeGameObject("Own", Vector3f(1.0f, 1.0f, 0.0f), AboutZ(row.ownDegrees));
        AddRigidbody(*own, kRigidbodyType2DKinematic);
        GameObject* other = MakeGameObject("Other", Vector3f(1.0f, 3.0f, 0.0f), AboutZ(row.otherDegrees));
        Rigidbody2D* otherBody = AddRigidbody(*other, kRigidbodyType2DKinematic);
        RelativeJoint2D* joint = AddJoint<RelativeJoint2D>(*own);
        // Disabling takes the solver joint away, which gives the case where GetTarget has nothing
        // to work from and answers zero.
        joint->SetEnabled(false);
        EXPECT_EQ(joint->GetTarget(), Vector2f(0.0f, 0.0f)) << "without a solver joint";
        joint->SetEnabled(true);
        // The offsets checked below must come from this connection, not from the ground the joint
        // was attached to before it.
        joint->SetConnectedBody(otherBody->GetInstanceID());
        ASSERT_NE(joint->GetSolverJoint(), nullptr);
        ASSERT_EQ(joint->GetSolverJoint()->GetType(), e_motorJoint);
        const b2MotorJoint* solver = static_cast<const b2MotorJoint*>(joint->GetSolverJoint());
        EXPECT_NEAR(solver->GetLinearOffset().x, row.linearOffset.x, 1e-5f);
        EXPECT_NEAR(solver->GetLinearOffset().y, row.linearOffset.y, 1e-5f);
        // The solver holds radians and the component degrees: a row's 90 is 1.5708 here and 90 in
        // the next check.
        EXPECT_NEAR(solver->GetAngularOffset(), row.angularOffset * kPi / 180.0f, 1e-5f);
        EXPECT_NEAR(joint->GetAngularOffset(), row.angularOffset, 1e-4f);
        EXPECT_EQ(solver->GetMaxForce(), 10000.0f);
        EXPECT_EQ(solver->GetMaxTorque(), 10000.0f);
        EXPECT_EQ(solver->GetCorrectionFactor(), 0.3f);
        // At rest on its offsets the joint's target is the own origin.
        EXPECT_NEAR(joint->GetTarget().x, 1.0f, 1e-5f);
        EXPECT_NEAR(joint->GetTarget().y, 1.0f, 1e-5f);

        // Automatic offsets are switched off first; otherwise making the joint again could take
        // the angle from the poses and lose the 45 degrees.
        joint->SetAutoConfigureOffset(false);
        joint->SetAngularOffset(45.0f);
        EXPECT_NEAR(solver->GetAngularOffset(), kPi / 4.0f, 1e-6f);
        joint->RecreateSolverJoint(false);
        // The joint is fetched again because recreating it may leave the earlier pointer stale.
        // The angle must now come from the stored setting through the definition, not from the
        // live write.
        EXPECT_NEAR(static_cast<const b2MotorJoint*>(joint->GetSolverJoint())->GetAngularOffset(), kPi / 4.0f, 1e-6f);
        // Both objects go at the end of a row, so that the next row's pair does not share the
        // scene with them.
        DestroyObjectImmediate(own);
        DestroyObjectImmediate(other);
    }
}

// The target joint ties its body to a point in the world. The test checks the definition, then the
// two refused setters, then the actual pull over a number of frames.
TEST_F(JointKindsTest, TheTargetJointPullsItsOwnBodyAndRefusesAConnection)
{
    GameObject* own = MakeGameObject("Dragged", Vector3f(2.0f, 1.0f, 0.0f));
    // An uneven, mirrored scale shows that the anchor is scaled per axis with its sign: (0.5, 0.5)
    // becomes (1, -0.5) in the solver.
    own->QueryTransform()->SetLocalScale(Vector3f(2.0f, -1.0f, 1.0f));
    Rigidbody2D* rigidbody = AddRigidbody(*own);
    GameObject* other = MakeGameObject("Other");
    Rigidbody2D* otherBody = AddRigidbody(*other);
    TargetJoint2D* target = AddJoint<TargetJoint2D>(*own);
    // Without being set, the target starts at the body's own position.
    EXPECT_EQ(target->GetTarget(), Vector2f(2.0f, 1.0f));
    target->SetAnchor(Vector2f(0.5f, 0.5f));
    ASSERT_NE(target->GetSolverJoint(), nullptr);
    ASSERT_EQ(target->GetSolverJoint()->GetType(), e_mouseJoint);
    const b2MouseJoint* solver = static_cast<const b2MouseJoint*>(target->GetSolverJoint());
    // A mouse joint pulls its body B, so the dragged body has to be B and the ground A.
    EXPECT_EQ(target->GetSolverJoint()->GetBodyA(), world->GetGroundBody());
    EXPECT_EQ(target->GetSolverJoint()->GetBodyB(), rigidbody->GetBody());
    EXPECT_TRUE(target->GetSolverJoint()->GetCollideConnected());
    EXPECT_TRUE(target->GetEnableCollision());
    EXPECT_EQ(solver->GetLocalAnchorB(), b2Vec2(1.0f, -0.5f));
    EXPECT_EQ(solver->GetMaxForce(), 10000.0f);
    EXPECT_EQ(solver->GetFrequency(), 5.0f);
    EXPECT_EQ(solver->GetDampingRatio(), 1.0f);

    {
        // The capture has its own block so that only the two refused calls are recorded in it.
        test::LogCapture log;
        target->SetConnectedBody(otherBody->GetInstanceID());
        target->SetEnableCollision(false);
        const std::vector<test::CapturedRecord> records = log.Records();
        // Fatal, because the lines below index the first two records.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].message, "The connected body for the 'TargetJoint2D' type cannot be set.");
        EXPECT_EQ(records[1].message, "The enable collision flag for the 'TargetJoint2D' type cannot be changed.");
        for (const test::CapturedRecord& record : records)
        {
            EXPECT_EQ(record.type, kLogTypeWarning);
            EXPECT_EQ(record.instanceID, target->GetInstanceID());
        }
    }
    // A refused call changes nothing: no connected body is stored, the collision flag stays on and
    // the solver joint is the same one, so the solver pointer remains usable.
    EXPECT_EQ(target->GetConnectedBodyID(), 0);
    EXPECT_TRUE(target->GetEnableCollision());
    EXPECT_EQ(target->GetSolverJoint(), solver);

    // A sleeping body wakes for a new target and is pulled toward it.
    rigidbody->SetSleeping(true);
    ASSERT_TRUE(rigidbody->IsSleeping());
    // The joint is a soft spring, and under gravity the body would come to rest a little below the
    // target. Without gravity the anchor can settle on it within the tolerance.
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    target->SetTarget(Vector2f(6.0f, 1.0f));
    EXPECT_FALSE(rigidbody->IsSleeping());
    for (int frame = 0; frame < 150; ++frame)
        RunFrame();
    // The body's anchor point settles on the target (the body turning as it is pulled).
    const b2Vec2 anchor = b2Mul(rigidbody->GetBody()->GetTransform(), b2Vec2(1.0f, -0.5f));
    EXPECT_NEAR(anchor.x, 6.0f, 0.02f);
    EXPECT_NEAR(anchor.y, 1.0f, 0.02f);
    // The anchor lies sqrt(1 + 0.25), about 1.12, from the body's origin. With the anchor at x = 6
    // the origin is therefore beyond 4.8 whichever way the body has turned, and 4 is a bound that
    // holds for any final angle.
    EXPECT_GT(own->QueryTransform()->GetPosition().x, 4.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The hinge keeps degrees and the limits as given, while the solver needs radians and an ordered
// pair. The test compares both sides after a live write, after making the joint again and after an
// animated write.
TEST_F(JointKindsTest, TheHingeOrdersItsLimitsAndConvertsItsMotorForTheSolver)
{
    GameObject* own = MakeGameObject("Own", Vector3f(0.0f, 0.0f, 0.0f), AboutZ(20.0f));
    AddRigidbody(*own);
    GameObject* other = MakeGameObject("Other", Vector3f(1.0f, 0.0f, 0.0f), AboutZ(50.0f));
    Rigidbody2D* otherBody = AddRigidbody(*other, kRigidbodyType2DStatic);
    ZezuzOriro2D* hinge = AddJoint<ZezuzOriro2D>(*own);
    hinge->SetConnectedBody(otherBody->GetInstanceID());
    JointAngleLimits2D limits;
    // Given the wrong way round on purpose: the solver must receive -30 to 30 degrees, which is
    // -pi/6 to pi/6.
    limits.lowerAngle = 30.0f;
    limits.upperAngle = -30.0f;
    hinge->SetLimits(limits);
    ASSERT_NE(hinge->GetSolverJoint(), nullptr);
    ASSERT_EQ(hinge->GetSolverJoint()->GetType(), e_revoluteJoint);
    // The reference angle is the other body's angle minus the own one: 50 - 20 = 30.
    EXPECT_NEAR(hinge->GetReferenceAngle(), 30.0f, 1e-4f);
    const b2RevoluteJoint* solver = static_cast<const b2RevoluteJoint*>(hinge->GetSolverJoint());
    // The test makes no separate call to switch the limits on; setting them is expected to leave
    // them in use.
    EXPECT_TRUE(hinge->GetUseLimits());
    EXPECT_TRUE(solver->IsLimitEnabled());
    EXPECT_NEAR(solver->GetLowerLimit(), -kPi / 6.0f, 1e-6f);
    EXPECT_NEAR(solver->GetUpperLimit(), kPi / 6.0f, 1e-6f);
    EXPECT_EQ(hinge->GetLimits().lowerAngle, 30.0f) << "the stored pair keeps its order";
    EXPECT_EQ(hinge->GetLimits().upperAngle, -30.0f);
    // Made again, the definition orders the pair the same way.
    hinge->RecreateSolverJoint(false);
    // The earlier pointer may be stale after the joint was made again, so it is replaced before
    // any further read.
    solver = static_cast<const b2RevoluteJoint*>(hinge->GetSolverJoint());
    EXPECT_NEAR(solver->GetLowerLimit(), -kPi / 6.0f, 1e-6f);
    EXPECT_NEAR(hinge->GetReferenceAngle(), 30.0f, 1e-4f) << "the kept rest angle";

    JointMotor2D motor;
    // Degrees per second in the component, radians per second in the solver: 90 becomes pi/2. The
    // force, above the maximum, is cut to 1,000,000 in the stored motor too.
    motor.motorSpeed = 90.0f;
    motor.maximumMotorForce = 2000000.0f;
    hinge->SetMotor(motor);
    EXPECT_TRUE(hinge->GetUseMotor());
    EXPECT_EQ(hinge->GetMotor().maximumMotorForce, 1000000.0f);
    EXPECT_TRUE(solver->IsMotorEnabled());
    EXPECT_NEAR(solver->GetMotorSpeed(), kPi / 2.0f, 1e-6f);
    EXPECT_EQ(solver->GetMaxMotorTorque(), 1000000.0f);

    // Motor off, then an animated speed: the live motor stays off but carries the speed.
    hinge->SetUseMotor(false);
    EXPECT_FALSE(solver->IsMotorEnabled());
    // Writes straight into the stored motor, past SetMotor, so that nothing reaches the solver
    // until AwakeFromLoad is called with the animated-write mode.
    const_cast<JointMotor2D&>(hinge->GetMotor()).motorSpeed = -180.0f;
    hinge->AwakeFromLoad(kAwakeModeAnimatedWrite);
    // An animated write has to update the joint in place. This also keeps the solver pointer valid
    // for the reads that follow.
    EXPECT_EQ(hinge->GetSolverJoint(), solver);
    EXPECT_FALSE(solver->IsMotorEnabled());
    EXPECT_NEAR(solver->GetMotorSpeed(), -kPi, 1e-5f);
    EXPECT_TRUE(solver->IsLimitEnabled());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The slide axis comes from the direction between the anchors until automatic angles are switched
// off. The test follows that axis, the corrected limits and motor, and the moment at which the
// reference angle is taken anew.
TEST_F(JointKindsTest, TheSliderTakesItsAxisFromTheAnchorsAndRaisesItsUpperLimit)
{
    GameObject* own = MakeGameObject("Own");
    // Both kinematic, so that only the transforms turn them.
    AddRigidbody(*own, kRigidbodyType2DKinematic);
    GameObject* other = MakeGameObject("Other", Vector3f(0.0f, 2.0f, 0.0f));
    Rigidbody2D* otherBody = AddRigidbody(*other, kRigidbodyType2DKinematic);
    SliderJoint2D* slider = AddJoint<SliderJoint2D>(*own);
    EXPECT_FALSE(slider->GetAutoConfigureConnectedAnchor());
    slider->SetConnectedBody(otherBody->GetInstanceID());
    ASSERT_NE(slider->GetSolverJoint(), nullptr);
    ASSERT_EQ(slider->GetSolverJoint()->GetType(), e_prismaticJoint);
    // The connected anchor straight above.
    EXPECT_NEAR(slider->GetAngle(), 90.0f, 1e-4f);
    const b2PrismaticJoint* solver = static_cast<const b2PrismaticJoint*>(slider->GetSolverJoint());
    // The axis is (cos, sin) of the angle, so 90 degrees gives (0, 1).
    EXPECT_NEAR(solver->GetLocalAxisA().x, 0.0f, 1e-6f);
    EXPECT_NEAR(solver->GetLocalAxisA().y, 1.0f, 1e-6f);

    JointTranslationLimits2D limits;
    // Unlike the hinge, which stores a reversed pair as given, the slider corrects what it stores:
    // with a lower limit of 5 the upper limit of 2 is raised to 5.
    limits.lowerTranslation = 5.0f;
    limits.upperTranslation = 2.0f;
    slider->SetLimits(limits);
    EXPECT_EQ(slider->GetLimits().lowerTranslation, 5.0f);
    EXPECT_EQ(slider->GetLimits().upperTranslation, 5.0f);
    EXPECT_TRUE(solver->IsLimitEnabled());
    EXPECT_EQ(solver->GetLowerLimit(), 5.0f);
    JointMotor2D motor;
    motor.motorSpeed = 3.0f;
    // A negative force is stopped at 0, while the motor itself is still switched on.
    motor.maximumMotorForce = -1.0f;
    slider->SetMotor(motor);
    EXPECT_TRUE(solver->IsMotorEnabled());
    EXPECT_EQ(solver->GetMotorSpeed(), 3.0f) << "units per second, unconverted";
    EXPECT_EQ(solver->GetMaxMotorForce(), 0.0f);

    // A new angle drops the kept rest angle: the current difference (30) is taken.
    EXPECT_NEAR(slider->GetReferenceAngle(), 0.0f, 1e-4f);
    other->QueryTransform()->SetRotation(AboutZ(30.0f));
    // The frame carries the new rotation from the transform to the body before the reference angle
    // is read again.
    RunFrame();
    EXPECT_NEAR(slider->GetReferenceAngle(), 0.0f, 1e-4f) << "kept while the body moved";
    // Off before the angle is set, so that the 45 degrees are used instead of the 90 that the
    // anchors would give.
    slider->SetAutoConfigureAngle(false);
    slider->SetAngle(45.0f);
    ASSERT_NE(slider->GetSolverJoint(), nullptr);
    EXPECT_NEAR(slider->GetReferenceAngle(), 30.0f, 1e-3f);
    // A new angle makes the joint again, so the solver joint is fetched anew. Its axis is (cos 45,
    // sin 45), about (0.7071, 0.7071).
    const b2PrismaticJoint* remade = static_cast<const b2PrismaticJoint*>(slider->GetSolverJoint());
    EXPECT_NEAR(remade->GetLocalAxisA().x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(remade->GetLocalAxisA().y, std::sqrt(0.5f), 1e-6f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The wheel makes no solver joint without a connected body that resolves. Once it has one, the
// setters pass values on as they are, and only CheckConsistency limits the damping ratio.
TEST_F(JointKindsTest, TheWheelNeedsAConnectedBodyAndStoresItsSettingsUnclamped)
{
    GameObject* own = MakeGameObject("Car", Vector3f(0.0f, 1.0f, 0.0f));
    own->QueryTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    AddRigidbody(*own);
    WheelJoint2D* wheel = nullptr;
    {
        test::LogCapture log;
        wheel = AddJoint<WheelJoint2D>(*own);
        // A missing connected body is an ordinary state for a wheel and must not be logged.
        EXPECT_TRUE(log.Records().empty());
    }
    EXPECT_EQ(wheel->GetSolverJoint(), nullptr) << "no connected body, no joint";
    // With no solver joint to ask, the readings are zero.
    EXPECT_EQ(wheel->GetJointAngle(), 0.0f);
    EXPECT_EQ(wheel->GetJointTranslation(), 0.0f);
    wheel->SetConnectedBody(987654321);
    EXPECT_EQ(wheel->GetSolverJoint(), nullptr) << "nor for one that does not resolve";

    GameObject* tyre = MakeGameObject("Tyre", Vector3f(1.0f, 0.0f, 0.0f));
    Rigidbody2D* tyreBody = AddRigidbody(*tyre);
    // Scaled by (2, 3) this is (1, -1), which from a body at (0, 1) is the world point (1, 0), the
    // tyre's origin. Automatic configuration would thus give a connected anchor of (0, 0), and the
    // 0.25 set below shows that it is not applied.
    wheel->SetAnchor(Vector2f(0.5f, -1.0f / 3.0f));
    wheel->SetConnectedAnchor(Vector2f(0.25f, 0.0f));
    // Both anchors are already stored, so the first solver joint this wheel gets is built from
    // them.
    wheel->SetConnectedBody(tyreBody->GetInstanceID());
    ASSERT_NE(wheel->GetSolverJoint(), nullptr);
    ASSERT_EQ(wheel->GetSolverJoint()->GetType(), e_wheelJoint);
    const b2WheelJoint* solver = static_cast<const b2WheelJoint*>(wheel->GetSolverJoint());
    // The anchors as stored, scaled: automatic configuration is not used.
    EXPECT_NEAR(solver->m_localAnchorA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(solver->m_localAnchorA.y, -1.0f, 1e-6f);
    EXPECT_EQ(wheel->GetConnectedAnchor(), Vector2f(0.25f, 0.0f));
    EXPECT_NEAR(solver->GetLocalAxisA().x, 0.0f, 1e-6f);
    EXPECT_NEAR(solver->GetLocalAxisA().y, 1.0f, 1e-6f);
    EXPECT_NEAR(solver->GetSpringDampingRatio(), 0.7f, 1e-7f);
    EXPECT_EQ(solver->GetSpringFrequencyHz(), 2.0f);

    JointSuspension2D suspension;
    suspension.dampingRatio = 3.0f;
    suspension.frequency = 4.0f;
    // Turns the axis from the default (0, 1) to (1, 0), so the check on the axis shows that the
    // new angle reached the solver.
    suspension.angle = 0.0f;
    wheel->SetSuspension(suspension);
    EXPECT_EQ(wheel->GetSuspension().dampingRatio, 3.0f);
    // Fetched again because a changed suspension may have replaced the joint.
    solver = static_cast<const b2WheelJoint*>(wheel->GetSolverJoint());
    EXPECT_EQ(solver->GetSpringDampingRatio(), 3.0f);
    EXPECT_NEAR(solver->GetLocalAxisA().x, 1.0f, 1e-6f);
    // The setter let the ratio of 3 through; the limit of 1 is applied here, to the stored value.
    wheel->CheckConsistency();
    EXPECT_EQ(wheel->GetSuspension().dampingRatio, 1.0f);

    JointMotor2D motor;
    motor.motorSpeed = 90.0f;
    motor.maximumMotorForce = 2e6f;
    wheel->SetMotor(motor);
    // The same force is cut to 1,000,000 by the hinge. The speed is still converted: 90 degrees
    // per second is pi/2 in the solver.
    EXPECT_EQ(wheel->GetMotor().maximumMotorForce, 2e6f) << "unclamped";
    EXPECT_TRUE(solver->IsMotorEnabled());
    EXPECT_NEAR(solver->GetMotorSpeed(), kPi / 2.0f, 1e-6f);
    wheel->SetUseMotor(false);
    // Written past the setter, as in the hinge test, so that only the animated-write awake can
    // bring the 180 degrees per second, pi in radians, to the live joint.
    const_cast<JointMotor2D&>(wheel->GetMotor()).motorSpeed = 180.0f;
    wheel->AwakeFromLoad(kAwakeModeAnimatedWrite);
    EXPECT_FALSE(solver->IsMotorEnabled());
    EXPECT_NEAR(solver->GetMotorSpeed(), kPi, 1e-5f) << "a disabled motor still carries the animated speed";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every kind on one body, joined to a second that is then destroyed (and the other way
// round): the solver joints go first, and stepping on touches nothing freed.
TEST_F(JointKindsTest, BodiesDestroyedUnderLiveJointsOfEveryKind)
{
    for (bool destroyConnected : {true, false})
    {
        SCOPED_TRACE(destroyConnected ? "connected body destroyed" : "own body destroyed");
        GameObject* own = MakeGameObject("Own");
        AddRigidbody(*own);
        GameObject* other = MakeGameObject("Other", Vector3f(1.0f, 0.5f, 0.0f));
        Rigidbody2D* otherBody = AddRigidbody(*other);
        // One record for each kind. The kinds are known only at run time in the loop below, so the
        // components are added by record and not through AddJoint.
        const TypeRecord* kinds[] = {
            DistanceJoint2D::GetStaticTypeRecord(), SpringJoint2D::GetStaticTypeRecord(),   FrictionJoint2D::GetStaticTypeRecord(),
            FixedJoint2D::GetStaticTypeRecord(),    RelativeJoint2D::GetStaticTypeRecord(), TargetJoint2D::GetStaticTypeRecord(),
            ZezuzOriro2D::GetStaticTypeRecord(),    SliderJoint2D::GetStaticTypeRecord(),   WheelJoint2D::GetStaticTypeRecord()};
        std::vector<Joint2D*> joints;
        for (const TypeRecord* kind : kinds)
        {
            Joint2D* joint = static_cast<Joint2D*>(AddComponent(*own, kind));
            // The target joint takes no connected body and would answer the call with a warning.
            if (joint->SupportsConnectedBody())
                joint->SetConnectedBody(otherBody->GetInstanceID());
            // Set on each joint so that the later checks on the list of breakable joints cover
            // every kind; the value is far too high to break one here.
            joint->SetBreakForce(1e9f);
            ASSERT_NE(joint->GetSolverJoint(), nullptr) << kind->className;
            joints.push_back(joint);
        }
        // Nine kinds, one solver joint each. The count also relies on the previous pass having
        // left none behind.
        EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 9);
        RunFrame();
        if (destroyConnected)
        {
            DestroyObjectImmediate(other);
            // Losing the connected body takes the solver joint from each component but the target
            // joint, which runs between the ground and the own body. The comparison demands a
            // joint for that kind and none for the others.
            for (Joint2D* joint : joints)
                EXPECT_EQ(joint->GetSolverJoint() != nullptr, joint->GetTypeRecord() == TargetJoint2D::GetStaticTypeRecord())
                    << joint->GetTypeRecord()->className;
            // Steps the world while eight components are alive without a solver joint.
            RunFrame();
            // Made again without the connected body: to the ground, except the wheel.
            for (Joint2D* joint : joints)
                joint->RecreateSolverJoint(false);
            // Nine kinds less the wheel, which makes no joint without a connected body.
            EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 8);
            RunFrame();
            DestroyObjectImmediate(own);
        }
        else
        {
            // The joint components belong to this object and go with it, so the joints vector must
            // not be used after this point. The other body is still alive and is stepped once
            // without them.
            DestroyObjectImmediate(own);
            EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
            EXPECT_TRUE(world->GetBreakableJoints().IsEmpty());
            RunFrame();
            DestroyObjectImmediate(other);
        }
        // Whichever body went first, the world ends with no joints and an empty breakable list,
        // which the next pass starts from.
        EXPECT_EQ(world->GetSolverWorld()->GetJointCount(), 0);
        EXPECT_TRUE(world->GetBreakableJoints().IsEmpty());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
