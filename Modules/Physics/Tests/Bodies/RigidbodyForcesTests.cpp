// Script forces, torques and explosions against an independent NumPy model of one step: the
// mode table (velocity changes and accelerations of forces scaled by the stored mass, not the
// actor's), relative forces at the centre of mass, relative torques in the body's frame, the
// explosion's bounds point, falloff and direction; and the calls that must do nothing.
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

// The simulation and the model's input both take the step from here, so they cannot drift apart.
constexpr float kStep = 0.02f;

// One line of the model's answer: a word saying when the velocities hold, then the linear and the
// angular velocity, three numbers each.
struct ExpectedVelocities
{
    bool atTheCall = false; // impulses and velocity changes; else over the step
    std::vector<double> values;
};

// Runs the model once over all input rows and turns each line of its output into one entry, in the
// same order. Text that is not a number ends a line's values early, which the caller notices by
// their count.
std::vector<ExpectedVelocities> RunForceReference(const std::string& input)
{
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input);
    std::istringstream output(test::CommandOutput("/usr/bin/python3 " MORIX_FORCE_REFERENCE_SCRIPT " " + path));
    std::vector<ExpectedVelocities> rows;
    std::string line;
    while (std::getline(output, line))
    {
        std::istringstream values(line);
        ExpectedVelocities row;
        std::string when;
        values >> when;
        // Any word other than "now" is taken to mean that the velocities hold after the step.
        row.atTheCall = when == "now";
        double value = 0.0;
        while (values >> value)
            row.values.push_back(value);
        // A blank line yields no word and is dropped, so it cannot shift later entries against
        // their rows.
        if (!when.empty())
            rows.push_back(row);
    }
    return rows;
}

// The value selects both the method called in Apply and the word the model reads from OpName. A
// new entry needs a case in each, as neither switch has a default.
enum class ForceOp
{
    kForce,
    kRelativeForce,
    kTorque,
    kRelativeTorque,
    kAtPosition,
    kExplosion,
};

// One case of the table. The mode is a plain number so that values such as 9, which name no mode,
// can be written down too. Radius and upwards are used by explosions alone and may be left out
// elsewhere.
struct ForceRow
{
    const char* name;
    ForceOp op;
    int32_t mode;
    Vector3f vector;   // the explosion's force in x
    Vector3f position; // the explosion's point
    float actorMass;   // 0: the actor keeps the stored mass
    float radius = 0.0f;
    float upwards = 0.0f;
};

// These words are part of the input format and have to match the ones the model's script expects.
const char* OpName(ForceOp op)
{
    switch (op)
    {
        case ForceOp::kForce: return "force";
        case ForceOp::kRelativeForce: return "relforce";
        case ForceOp::kTorque: return "torque";
        case ForceOp::kRelativeTorque: return "reltorque";
        case ForceOp::kAtPosition: return "atpos";
        case ForceOp::kExplosion: return "explosion";
    }
    return "";
}

// Builds on the collider fixture, which supplies the scene and keeps the list of root objects. The
// constants below are chosen so that a mix-up of frames, axes or reference points changes the
// result.
class RigidbodyForcesTest : public ColliderTest
{
protected:
    // A 1 x 2 x 0.5 box body, turned and off the origin, with a script centre of mass and
    // inertia, no gravity and no damping.
    Rigidbody* MakeBody(GameObject*& top)
    {
        // The object is handed back through the reference, because the caller needs it to destroy
        // or deactivate the body.
        top = Node("Body");
        Place(*top, kBodyPosition, kBodyRotation, Vector3f(1.0f, 1.0f, 1.0f));
        BoxCollider* box = Add<BoxCollider>(*top);
        box->SetSize(Vector3f(1.0f, 2.0f, 0.5f));
        Rigidbody* body = Add<Rigidbody>(*top);
        // Gravity and both kinds of damping are off, since either would change the velocity during
        // the step and hide what the force did.
        body->SetUseGravity(false);
        body->SetDrag(0.0f);
        body->SetAngularDrag(0.0f);
        // Centre and tensor become script values, so neither the collider nor the later mass
        // change replaces them.
        body->SetCenterOfMass(kCentreOfMass);
        body->SetInertiaTensor(kInertia);
        // The identity rotation lines the principal axes up with the body's own. The model's input
        // has no field for a rotation between the two.
        body->SetInertiaTensorRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        body->SetMass(2.0f);
        return body;
    }

    const Vector3f kBodyPosition{1.0f, 2.0f, -0.5f};
    // This is (1, 2, 0, 5) divided by the square root of 30, a unit quaternion turning about 48
    // degrees around a slanted axis. No body axis stays parallel to a world axis, so a relative
    // force mistaken for a world force gives other numbers.
    const Quaternionf kBodyRotation{0.18257419f, 0.36514837f, 0.0f, 0.91287093f};
    // The centre of mass lies away from the body's origin, so a lever arm measured from the wrong
    // one of the two shows up in the angular velocity.
    const Vector3f kCentreOfMass{0.1f, -0.2f, 0.05f};
    // Three different values make swapped axes visible.
    const Vector3f kInertia{2.0f, 3.0f, 4.0f};
};

// The mode is cast without a check, so unknown numbers reach the body as they are. For an
// explosion the strength comes from the vector's x and the other two components are ignored.
void Apply(Rigidbody& body, const ForceRow& row)
{
    const ForceMode mode = static_cast<ForceMode>(row.mode);
    switch (row.op)
    {
        case ForceOp::kForce: body.AddForce(row.vector, mode); break;
        case ForceOp::kRelativeForce: body.AddRelativeForce(row.vector, mode); break;
        case ForceOp::kTorque: body.AddTorque(row.vector, mode); break;
        case ForceOp::kRelativeTorque: body.AddRelativeTorque(row.vector, mode); break;
        case ForceOp::kAtPosition: body.AddForceAtPosition(row.vector, row.position, mode); break;
        case ForceOp::kExplosion: body.AddExplosionForce(row.vector.x, row.position, row.radius, row.upwards, mode); break;
    }
}

TEST_F(RigidbodyForcesTest, ForcesTorquesAndExplosionsMatchTheModelAfterOneStep)
{
    // With the mass of 2, the plain impulse gives (1.5, -0.5, 1) at once, and the plain force
    // gives a fiftieth of that, (0.03, -0.01, 0.02), over the step of 0.02.
    const Vector3f f(3.0f, -1.0f, 2.0f);
    const Vector3f t(0.5f, 0.25f, -0.75f);
    const Vector3f point(1.5f, 2.5f, 0.0f);
    // The body's box reaches from about (0.2, 1.0, -1.1) to (1.8, 3.0, 0.1) in the world.
    const ForceRow rows[] = {
        {"force", ForceOp::kForce, 0, f, {}, 0.0f},
        {"impulse", ForceOp::kForce, 1, f, {}, 0.0f},
        {"velocity change of the stored mass, sent as an impulse", ForceOp::kForce, 2, f, {}, 4.0f},
        {"mode 3 acts as a force", ForceOp::kForce, 3, f, {}, 0.0f},
        {"mode 4 acts as a force", ForceOp::kForce, 4, f, {}, 0.0f},
        {"acceleration of the stored mass, sent as a force", ForceOp::kForce, 5, f, {}, 4.0f},
        {"unknown mode acts as a force", ForceOp::kForce, 9, f, {}, 0.0f},
        {"relative force at the centre of mass", ForceOp::kRelativeForce, 1, f, {}, 0.0f},
        {"relative acceleration", ForceOp::kRelativeForce, 5, f, {}, 4.0f},
        {"torque", ForceOp::kTorque, 0, t, {}, 0.0f},
        {"torque impulse", ForceOp::kTorque, 1, t, {}, 0.0f},
        {"torque velocity change unchanged", ForceOp::kTorque, 2, t, {}, 4.0f},
        {"torque acceleration unchanged", ForceOp::kTorque, 5, t, {}, 4.0f},
        {"relative torque in the body's frame", ForceOp::kRelativeTorque, 1, t, {}, 0.0f},
        {"force at a position", ForceOp::kAtPosition, 0, f, point, 0.0f},
        {"velocity change at a position", ForceOp::kAtPosition, 2, f, point, 4.0f},
        {"explosion, radius 0: the full force far away", ForceOp::kExplosion, 1, {6.0f, 0, 0}, {9.0f, -4.0f, 3.0f}, 0.0f, 0.0f},
        {"explosion within its radius", ForceOp::kExplosion, 1, {6.0f, 0, 0}, {3.0f, 2.5f, 1.0f}, 0.0f, 5.0f},
        {"explosion beyond its radius: nothing", ForceOp::kExplosion, 1, {6.0f, 0, 0}, {9.0f, -4.0f, 3.0f}, 0.0f, 2.0f},
        {"explosion inside the bounds: towards the centre of mass", ForceOp::kExplosion, 1, {6.0f, 0, 0}, {1.2f, 1.5f, -0.6f}, 0.0f, 3.0f},
        {"explosion with upwards modifier 1", ForceOp::kExplosion, 2, {6.0f, 0, 0}, {3.0f, 2.5f, 1.0f}, 4.0f, 5.0f, 1.0f},
        {"explosion as an acceleration", ForceOp::kExplosion, 5, {6.0f, 0, 0}, {-2.0f, 4.0f, -3.0f}, 4.0f, 8.0f},
    };
    std::ostringstream input;
    input.precision(9);
    // Right after the call and after one step.
    std::vector<Vector3f> linear[2], angular[2];
    // Each row gets a new body, so no velocity or changed mass carries over from the row before.
    for (const ForceRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* top = nullptr;
        Rigidbody* body = MakeBody(top);
        physx::PxRigidDynamic* actor = body->GetActor();
        ASSERT_NE(actor, nullptr);
        // Giving the actor a mass of 4 while the body stores 2 shows which of them scales the
        // force. A velocity change of (3, -1, 2) is sent as the impulse (6, -2, 4) and moves the
        // actor at (1.5, -0.5, 1); scaling by the actor's mass would give the full (3, -1, 2).
        if (row.actorMass > 0.0f)
            actor->setMass(row.actorMass);
        const physx::PxTransform pose = actor->getGlobalPose();
        const physx::PxVec3 com = actor->getCMassLocalPose().p;
        const physx::PxVec3 inertia = actor->getMassSpaceInertiaTensor();
        ASSERT_EQ(actor->getCMassLocalPose().q, physx::PxQuat());
        // After the operation's word come 23 numbers: mode, vector, position, stored mass, actor
        // mass, rotation, centre of mass, inertia, body position and step. Both masses are sent
        // because some rows make them differ.
        input << OpName(row.op) << " " << row.mode << " " << row.vector.x << " " << row.vector.y << " " << row.vector.z << " "
              << row.position.x << " " << row.position.y << " " << row.position.z << " " << body->GetStoredMass() << " " << actor->getMass()
              << " " << pose.q.x << " " << pose.q.y << " " << pose.q.z << " " << pose.q.w << " " << com.x << " " << com.y << " " << com.z
              << " " << inertia.x << " " << inertia.y << " " << inertia.z << " " << pose.p.x << " " << pose.p.y << " " << pose.p.z << " "
              << kStep;
        // Explosions add five numbers. The first three are the half extents of the 1 x 2 x 0.5 box
        // from MakeBody and have to change together with it.
        if (row.op == ForceOp::kExplosion)
            input << " 0.5 1 0.25 " << row.radius << " " << row.upwards;
        input << "\n";
        Apply(*body, row);
        for (int reading = 0; reading < 2; ++reading)
        {
            // The first reading is taken before any step and the second after exactly one, so each
            // row records both moments and the model's word decides later which one counts.
            if (reading == 1)
                manager->Simulate(kStep);
            const physx::PxVec3 v = actor->getLinearVelocity();
            const physx::PxVec3 w = actor->getAngularVelocity();
            linear[reading].emplace_back(v.x, v.y, v.z);
            angular[reading].emplace_back(w.x, w.y, w.z);
        }
        // The body has to be gone before the next row puts another in the same place, or the two
        // boxes would collide during the step. The fixture's list then drops its entry for the
        // destroyed object.
        DestroyObjectImmediate(top);
        roots.pop_back();
    }
    const std::vector<ExpectedVelocities> expected = RunForceReference(input.str());
    // The loop below uses one index for the answers, the rows and the readings, so a missing or
    // extra answer has to stop the test here.
    ASSERT_EQ(expected.size(), std::size(rows));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const std::vector<double>& e = expected[i].values;
        ASSERT_EQ(e.size(), 6u);
        // A force has no effect before the step; an impulse is read at the call, before the
        // step's gyroscopic turn of the angular velocity.
        const int reading = expected[i].atTheCall ? 0 : 1;
        // A force only takes effect during the step, so both velocities must still be exactly zero
        // right after the call.
        if (!expected[i].atTheCall)
        {
            EXPECT_EQ(linear[0][i], Vector3f(0.0f, 0.0f, 0.0f));
            EXPECT_EQ(angular[0][i], Vector3f(0.0f, 0.0f, 0.0f));
        }
        EXPECT_NEAR(linear[reading][i].x, e[0], 1e-4);
        EXPECT_NEAR(linear[reading][i].y, e[1], 1e-4);
        EXPECT_NEAR(linear[reading][i].z, e[2], 1e-4);
        EXPECT_NEAR(angular[reading][i].x, e[3], 1e-4);
        EXPECT_NEAR(angular[reading][i].y, e[4], 1e-4);
        EXPECT_NEAR(angular[reading][i].z, e[5], 1e-4);
    }
}

// A zero vector, a kinematic body and a body outside the scene take nothing and wake nothing;
// an explosion of NaN or infinite radius or force applies nothing.
TEST_F(RigidbodyForcesTest, CallsThatApplyNothingLeaveTheBodyAsleep)
{
    GameObject* top = nullptr;
    Rigidbody* body = MakeBody(top);
    physx::PxRigidDynamic* actor = body->GetActor();
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The capture starts once the body is set up, and the later checks expect it to stay empty to
    // the end.
    test::LogCapture capture;
    // The body sleeps first so that a call which merely wakes it is caught, even if it adds no
    // velocity.
    actor->putToSleep();
    body->AddForce(zero, kForceModeImpulse);
    body->AddRelativeForce(zero, kForceModeImpulse);
    body->AddTorque(zero, kForceModeImpulse);
    body->AddRelativeTorque(zero, kForceModeImpulse);
    body->AddForceAtPosition(zero, Vector3f(1.0f, 0.0f, 0.0f), kForceModeImpulse);
    // The strength is zero but the radius of 10 reaches the body, so only the zero force can be
    // the reason that nothing happens.
    body->AddExplosionForce(0.0f, Vector3f(5.0f, 0.0f, 0.0f), 10.0f, 0.0f, kForceModeImpulse);
    EXPECT_TRUE(actor->isSleeping());
    // An infinite radius is not read as "no falloff"; that meaning belongs to radius 0.
    for (const float radius : {nan, infinity})
        body->AddExplosionForce(5.0f, Vector3f(5.0f, 0.0f, 0.0f), radius, 0.0f, kForceModeImpulse);
    for (const float force : {nan, infinity, -infinity})
        body->AddExplosionForce(force, Vector3f(5.0f, 0.0f, 0.0f), 10.0f, 0.0f, kForceModeImpulse);
    EXPECT_TRUE(actor->isSleeping());
    EXPECT_EQ(actor->getLinearVelocity(), physx::PxVec3());
    EXPECT_EQ(actor->getAngularVelocity(), physx::PxVec3());

    body->SetIsKinematic(true);
    const Vector3f push(1.0f, 2.0f, 3.0f);
    body->AddForce(push, kForceModeImpulse);
    body->AddRelativeForce(push, kForceModeImpulse);
    body->AddTorque(push, kForceModeImpulse);
    body->AddRelativeTorque(push, kForceModeImpulse);
    body->AddForceAtPosition(push, Vector3f(1.0f, 0.0f, 0.0f), kForceModeImpulse);
    // Radius 0 would apply the full force at any distance, so only the kinematic state can hold
    // this push back.
    body->AddExplosionForce(5.0f, Vector3f(5.0f, 0.0f, 0.0f), 0.0f, 0.0f, kForceModeImpulse);
    EXPECT_EQ(actor->getLinearVelocity(), physx::PxVec3());
    // PhysX reports an error when a force is added to a kinematic actor. An empty log therefore
    // shows that the body returned before calling it.
    EXPECT_TRUE(capture.Records().empty()) << "the engine was not asked to push a kinematic body";

    // The body is made dynamic again so that the calls below are stopped by its absence from the
    // scene alone.
    body->SetIsKinematic(false);
    top->SetActive(false);
    // Deactivating the object takes the body out of the scene but leaves its actor in place, which
    // is why the velocity can still be read below.
    ASSERT_FALSE(body->IsInScene());
    body->AddForce(push, kForceModeImpulse);
    body->AddExplosionForce(5.0f, Vector3f(5.0f, 0.0f, 0.0f), 0.0f, 0.0f, kForceModeImpulse);
    EXPECT_EQ(body->GetActor()->getLinearVelocity(), physx::PxVec3());
    EXPECT_TRUE(capture.Records().empty());
}

// The bounds' nearest point: the point itself inside a shape's bounds, the nearer of two
// shapes' boxes (the earlier on a tie), the world centre of mass without shapes.
TEST_F(RigidbodyForcesTest, ClosestPointOnBoundsTakesTheNearestShapeBox)
{
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    body->SetCenterOfMass(Vector3f(0.5f, 0.0f, 0.0f));
    // No squared distance is negative, so this start value would reveal a call that never wrote
    // its result.
    float distance = -1.0f;
    Vector3f c = body->ClosestPointOnBounds(Vector3f(3.0f, 4.0f, 0.0f), &distance);
    EXPECT_EQ(c, body->GetWorldCenterOfMass());
    // The result is the squared distance: from (0.5, 0, 0) to (3, 4, 0) it is 6.25 + 16 = 22.25.
    EXPECT_FLOAT_EQ(distance, 2.5f * 2.5f + 16.0f);

    // Two unit boxes, at x = -2 and x = +2.
    GameObject* left = Node("Left", top);
    GameObject* right = Node("Right", top);
    Place(*left, Vector3f(-2.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Place(*right, Vector3f(2.0f, 0.0f, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    BoxCollider* leftBox = Add<BoxCollider>(*left);
    BoxCollider* rightBox = Add<BoxCollider>(*right);
    // The colliders sit on child objects, yet both shapes must have joined the parent's actor
    // before the queries mean anything.
    ASSERT_EQ(body->GetActor()->getNbShapes(), 2u);
    physx::PxShape* first = nullptr;
    // The order of the shapes is read from the actor instead of being assumed from the order in
    // which they were added. The face nearest the origin is at x = -1.5 for the left box and 1.5
    // for the right one.
    body->GetActor()->getShapes(&first, 1, 0);
    const float firstX = first == leftBox->GetShape() ? -1.5f : 1.5f;
    (void)rightBox;
    // The right box spans 1.5 to 2.5 in x and -0.5 to 0.5 in y and z, so this point is inside and
    // comes back unchanged.
    c = body->ClosestPointOnBounds(Vector3f(2.2f, 0.1f, 0.3f), &distance);
    EXPECT_EQ(c, Vector3f(2.2f, 0.1f, 0.3f));
    EXPECT_EQ(distance, 0.0f);
    c = body->ClosestPointOnBounds(Vector3f(-4.0f, 3.0f, 0.0f), &distance);
    // The point (-4, 3, 0) is clamped to the left box at (-2.5, 0.5, 0), giving 2.25 + 6.25 = 8.5.
    // The tight tolerance leaves no room for bounds inflated around the shape.
    EXPECT_NEAR(c.x, -2.5f, 1e-6f);
    EXPECT_NEAR(c.y, 0.5f, 1e-6f);
    EXPECT_NEAR(distance, 1.5f * 1.5f + 2.5f * 2.5f, 1e-5f);
    // Midway: both boxes are 1.5 away; the first shape of the actor wins.
    c = body->ClosestPointOnBounds(Vector3f(0.0f, 0.0f, 0.0f), &distance);
    EXPECT_FLOAT_EQ(c.x, firstX);
    EXPECT_FLOAT_EQ(distance, 2.25f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
