// Moving and pushing 2D bodies: the motion rows against an independent NumPy model
// (Fixtures/MotionModel.py) with the same inputs, the pending velocities of kinematic moves, the
// forces refused on kinematic and static bodies, and the four warnings with the body as context.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keys each line of the script's output by its first word and appends the numbers that follow. A
// name with no number makes no entry, so the size checked in SetUp counts only rows that hold
// data.
std::map<std::string, std::vector<double>> ModelRows()
{
    std::map<std::string, std::vector<double>> rows;
    std::istringstream in(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/MotionModel.py 2>&1"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double value;
        while (words >> value)
            rows[name].push_back(value);
    }
    return rows;
}

class Rigidbody2DMotionTest : public test::Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        model = ModelRows();
        // One row for each of the eleven names the tests pass to ExpectRow. A failed assertion in
        // SetUp keeps the test body from running, so a broken script is reported here. A new row
        // in the model needs this count raised.
        ASSERT_EQ(model.size(), 11u);
    }
    // A dynamic body of mass 2 and inertia 0.5 about its origin, no gravity and no drag.
    Rigidbody2D* Body(const Vector2f& position, float degrees, RigidbodyType2D type = kRigidbodyType2DDynamic)
    {
        const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
        GameObject* gameObject = MakeGameObject("Body", Vector3f(position.x, position.y, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        Rigidbody2D* body = AddRigidbody(*gameObject, type);
        // The collider comes before the mass and inertia, so that the explicit 2 and 0.5 are set
        // over what the box gives. Its offset is left alone, which keeps the centre of mass at the
        // object's origin.
        AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord());
        body->SetGravityScale(0.0f);
        body->SetDrag(0.0f);
        body->SetAngularDrag(0.0f);
        body->SetMass(2.0f);
        body->SetInertia(0.5f);
        return body;
    }
    // Compares values with the model's row in order, and a failure names the row and the index.
    // The lengths are asserted first: a name the model lacks gives an empty row here, which fails
    // on its size instead of comparing nothing.
    void ExpectRow(const char* name, const std::vector<float>& values, float tolerance = 1e-4f)
    {
        SCOPED_TRACE(name);
        const std::vector<double>& expected = model[name];
        ASSERT_EQ(expected.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], tolerance) << i;
    }

    // Filled again for each test, since the test library makes a new fixture object for each one.
    std::map<std::string, std::vector<double>> model;
};

TEST_F(Rigidbody2DMotionTest, KinematicMovesReachTheLastTargetAndRestoreTheVelocity)
{
    // The body is of the dynamic type. A pending move drives it through a temporary velocity, and
    // the velocity from before is kept aside for after the step.
    Rigidbody2D* body = Body({1.0f, 1.0f}, 0.0f);
    body->SetDrag(0.5f);
    body->SetVelocity(Vector2f(1.0f, 2.0f));
    body->MovePosition(Vector2f(3.0f, 4.0f));
    // Replaces the target (3, 4); the two moves do not add up.
    body->MovePosition(Vector2f(5.0f, 6.0f));
    EXPECT_EQ(body->GetVelocity(), Vector2f(1.0f, 2.0f)) << "the velocity it returns to";
    // While a move is pending this changes only the velocity to return to. The move still ends at
    // its target, and (7, 8) appears after the step.
    body->SetVelocity(Vector2f(7.0f, 8.0f));
    // The drag of 0.5 is lifted until the step is done. Left on, it would slow the temporary
    // velocity and the body would stop short of the target.
    EXPECT_EQ(body->GetBody()->m_linearDamping, 0.0f);
    RunFrame();
    const Vector2f position = body->GetPosition();
    ExpectRow("move_twice", {position.x, position.y});
    EXPECT_EQ(body->GetVelocity(), Vector2f(7.0f, 8.0f));
    EXPECT_EQ(body->GetBody()->m_linearDamping, 0.5f) << "the drag is back";

    // From 170 to -170 degrees the short way is 20 degrees forward across 180, not 340 degrees
    // back.
    Rigidbody2D* turning = Body({0.0f, 5.0f}, 170.0f);
    turning->MoveRotation(-170.0f);
    turning->SetAngularVelocity(90.0f);
    // Reads back the velocity that was asked for, not the one turning the body towards its target.
    EXPECT_NEAR(turning->GetAngularVelocity(), 90.0f, 1e-4f);
    RunFrame();
    ExpectRow("turn_shortest", {turning->GetRotation()});
    EXPECT_NEAR(turning->GetAngularVelocity(), 90.0f, 1e-3f) << "restored after the step";

    // Unwrapped with a body.
    turning->SetRotation(450.0f);
    EXPECT_NEAR(turning->GetRotation(), 450.0f, 1e-3f);
}

TEST_F(Rigidbody2DMotionTest, ForcesAndImpulsesOnDynamicBodiesOnly)
{
    Rigidbody2D* body = Body({0.0f, 0.0f}, 0.0f);
    body->AddForce(Vector2f(2.0f, 0.0f), kForceMode2DImpulse);
    // No frame has run yet: an impulse changes the velocity at once, here by 2 / 2 = 1 along x.
    ExpectRow("impulse", {body->GetVelocity().x, body->GetVelocity().y});

    // The bodies of this test stay in the scene, so each stands 10 units above the last, where
    // their boxes cannot touch during the frame.
    Rigidbody2D* pushed = Body({0.0f, 10.0f}, 0.0f);
    pushed->AddForce(Vector2f(2.0f, 0.0f), kForceMode2DForce);
    EXPECT_EQ(pushed->GetVelocity(), Vector2f(0.0f, 0.0f)) << "a force acts in the step";
    RunFrame();
    ExpectRow("force_step", {pushed->GetVelocity().x, pushed->GetVelocity().y});

    // Turned by 90 degrees, so an impulse along the body's own x has to come out along the world's
    // y.
    Rigidbody2D* turned = Body({0.0f, 20.0f}, 90.0f);
    turned->AddRelativeForce(Vector2f(2.0f, 0.0f), kForceMode2DImpulse);
    ExpectRow("relative_impulse", {turned->GetVelocity().x, turned->GetVelocity().y});

    Rigidbody2D* spun = Body({0.0f, 30.0f}, 0.0f);
    // The point lies one unit to the right of the centre (0, 30). The arm (1, 0) and impulse (0,
    // 2) give an angular impulse of 2, which over the inertia 0.5 is 4 radians per second, beside
    // a linear velocity of (0, 1).
    spun->AddForceAtPosition(Vector2f(0.0f, 2.0f), Vector2f(1.0f, 30.0f), kForceMode2DImpulse);
    ExpectRow("point_impulse", {spun->GetVelocity().x, spun->GetVelocity().y, spun->GetAngularVelocity()}, 1e-3f);

    Rigidbody2D* twisted = Body({0.0f, 40.0f}, 0.0f);
    twisted->AddTorque(1.0f, kForceMode2DImpulse);
    ExpectRow("torque_impulse", {twisted->GetAngularVelocity()}, 1e-3f);

    for (RigidbodyType2D type : {kRigidbodyType2DKinematic, kRigidbodyType2DStatic})
    {
        SCOPED_TRACE(type == kRigidbodyType2DKinematic ? "kinematic" : "static");
        Rigidbody2D* other = Body({10.0f, 0.0f}, 0.0f, type);
        other->AddForce(Vector2f(2.0f, 0.0f), kForceMode2DImpulse);
        other->AddForceAtPosition(Vector2f(0.0f, 2.0f), Vector2f(11.0f, 0.0f), kForceMode2DImpulse);
        other->AddTorque(1.0f, kForceMode2DImpulse);
        // A force in this mode would not show in the velocity before a step, so the solver's force
        // sum m_force is checked below as well.
        other->AddForce(Vector2f(2.0f, 0.0f), kForceMode2DForce);
        EXPECT_EQ(other->GetBody()->GetLinearVelocity().x, 0.0f);
        EXPECT_EQ(other->GetBody()->GetAngularVelocity(), 0.0f);
        EXPECT_EQ(other->GetBody()->m_force.x, 0.0f);
        // Removed so that the next type starts at the same place with no other body there.
        DestroyObjectImmediate(&other->GetGameObject());
    }
}

TEST_F(Rigidbody2DMotionTest, PointsVectorsAndPointVelocities)
{
    Rigidbody2D* body = Body({2.0f, 3.0f}, 90.0f);
    // The body stands at (2, 3) turned by 90 degrees, so its point (1, 0) is (2, 4) in the world.
    // GetPoint goes the other way and takes (2, 4) back to (1, 0).
    const Vector2f world = body->GetRelativePoint(Vector2f(1.0f, 0.0f));
    ExpectRow("relative_point", {world.x, world.y});
    const Vector2f local = body->GetPoint(Vector2f(2.0f, 4.0f));
    ExpectRow("point", {local.x, local.y});
    EXPECT_EQ(body->GetPoint(Vector2f(2.0f, 3.0f)), Vector2f(0.0f, 0.0f));
    // A vector is only turned, never moved by the body's position: (1, 0) becomes (0, 1).
    const Vector2f vector = body->GetRelativeVector(Vector2f(1.0f, 0.0f));
    ExpectRow("relative_vector", {vector.x, vector.y});
    const Vector2f back = body->GetVector(vector);
    EXPECT_NEAR(back.x, 1.0f, 1e-6f);
    EXPECT_NEAR(back.y, 0.0f, 1e-6f);

    body->SetVelocity(Vector2f(1.0f, 2.0f));
    body->SetAngularVelocity(90.0f);
    // The arm from the centre (2, 3) to this point is (1, 0), so the spin adds to y alone and x
    // keeps the body's own 1.
    const Vector2f velocity = body->GetPointVelocity(Vector2f(3.0f, 3.0f));
    ExpectRow("point_velocity", {velocity.x, velocity.y});
    // At the centre of mass the arm is zero, which leaves just the linear velocity.
    const Vector2f atCentre = body->GetPointVelocity(body->GetWorldCenterOfMass());
    EXPECT_NEAR(atCentre.x, 1.0f, 1e-5f);
    EXPECT_NEAR(atCentre.y, 2.0f, 1e-5f);

    Rigidbody2D* fixed = Body({0.0f, -5.0f}, 0.0f, kRigidbodyType2DStatic);
    EXPECT_EQ(fixed->GetPointVelocity(Vector2f(1.0f, 1.0f)), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(fixed->GetVelocity(), Vector2f(0.0f, 0.0f));
}

TEST_F(Rigidbody2DMotionTest, StaticBodiesWarnWithTheBodyAsContext)
{
    Rigidbody2D* fixed = Body({0.0f, 0.0f}, 0.0f, kRigidbodyType2DStatic);
    // Starts after the body is set up, so the count of four below covers just these four calls,
    // with one record for each.
    test::LogCapture log;
    fixed->MovePosition(Vector2f(1.0f, 1.0f));
    fixed->MoveRotation(10.0f);
    fixed->SetVelocity(Vector2f(1.0f, 0.0f));
    fixed->SetAngularVelocity(5.0f);
    const int id = fixed->GetInstanceID();
    EXPECT_TRUE(log.ContainsFor("Cannot use 'MovePosition' on a static body.", id));
    EXPECT_TRUE(log.ContainsFor("Cannot use 'MoveRotation' on a static body.", id));
    EXPECT_TRUE(log.ContainsFor("Cannot use 'velocity' on a static body.", id));
    EXPECT_TRUE(log.ContainsFor("Cannot use 'angularVelocity' on a static body.", id));
    EXPECT_EQ(log.Records().size(), 4u);
    EXPECT_EQ(fixed->GetPosition(), Vector2f(0.0f, 0.0f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
