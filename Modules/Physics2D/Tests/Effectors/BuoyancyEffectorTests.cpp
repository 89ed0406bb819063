// The buoyancy effector in the player's frame against the NumPy model (Fixtures/EffectorModel.py):
// the force and torque it adds in the first frame to a body that starts with the velocity
// cancelling its first gravity step, so that the body sits where the model puts it. Boxes half,
// turned and fully under, circles under, on and above the line, a capsule, drag, flow, a scaled
// surface; shapes that are never pushed; forces within the sleep tolerance left out.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CapsuleCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Absolute tolerance, used alike for both force components and the torque.
constexpr double kTolerance = 1e-5;

// Runs the model script and reads each output line as a name followed by numbers: "a 1 2 3"
// becomes the entry a with {1, 2, 3}. Error output is merged in, so a script that fails gives
// lines without the expected names, and the tests' model.at then throws. Each call starts the
// script anew.
std::map<std::string, std::vector<double>> BuoyancyRows()
{
    std::map<std::string, std::vector<double>> parsed;
    std::istringstream in(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/EffectorModel.py 2>&1"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double value;
        // Reading stops at the first word that is not a number. A line without numbers makes no
        // entry, and a name printed twice would collect both rows, which the size check in
        // ExpectForce catches.
        while (words >> value)
            parsed[name].push_back(value);
    }
    return parsed;
}

// Rotation about z. A quaternion takes half the angle, and the factor turns degrees into radians:
// 30 degrees gives z = sin(15) = 0.2588 and w = cos(15) = 0.9659.
Quaternionf Turned(float degrees)
{
    const float half = 0.5f * degrees * 0.017453292f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

enum class Shape2D
{
    kBox,
    kCircle,
    kCapsule,
    kEdge,
};

// Fluid makes the effector, Floater a body held still for one step, and ExpectForce compares what
// the effector added in that step. The force and torque are read from the solver body after
// RunFrame, where they are still accumulated.
class BuoyancyEffectorTest : public test::Physics2DSceneTest
{
protected:
    // A fluid below y = 0: a 20 x 10 trigger under the effector's origin.
    BuoyancyEffector2D* Fluid(const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        GameObject* gameObject = MakeGameObject("Fluid");
        gameObject->QueryTransform()->SetLocalScale(scale);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize({20.0f, 10.0f});
        // Half the height of 10 downward, so the trigger's top edge is at the object's origin and
        // stays there when the object is scaled.
        box->SetOffset({0.0f, -5.0f});
        box->SetIsTrigger(true);
        // Ties the collider to the effector; contacts of a collider without this flag are not
        // handed to it.
        box->SetUsedByEffector(true);
        BuoyancyEffector2D* fluid = static_cast<BuoyancyEffector2D*>(AddComponent(*gameObject, BuoyancyEffector2D::GetStaticTypeRecord()));
        // Both drags start at zero so that buoyancy is the only force until a test sets drag or
        // flow.
        fluid->SetLinearDrag(0.0f);
        fluid->SetAngularDrag(0.0f);
        return fluid;
    }
    // Mass 1, gravity scale 1, no drag of its own; the first gravity step cancelled.
    Rigidbody2D* Floater(Shape2D shape, const Vector3f& position, float degrees = 0.0f, float spin = 0.0f, float vx = 0.0f)
    {
        GameObject* gameObject = MakeGameObject("Floater", position, Turned(degrees));
        Rigidbody2D* body = AddRigidbody(*gameObject);
        body->SetAngularDrag(0.0f);
        switch (shape)
        {
        case Shape2D::kBox: static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()))->SetSize({1, 1}); break;
        case Shape2D::kCircle:
            static_cast<CircleCollider2D*>(AddComponent(*gameObject, CircleCollider2D::GetStaticTypeRecord()))->SetRadius(0.5f);
            break;
        case Shape2D::kCapsule:
        {
            CapsuleCollider2D* capsule = static_cast<CapsuleCollider2D*>(AddComponent(*gameObject, CapsuleCollider2D::GetStaticTypeRecord()));
            capsule->SetDirection(kCapsuleDirection2DVertical);
            // Width 1 and height 2 make two half circles of radius 0.5 joined by a straight part
            // of length 1.
            capsule->SetSize({1.0f, 2.0f});
            break;
        }
        case Shape2D::kEdge:
        {
            EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(AddComponent(*gameObject, EdgeCollider2D::GetStaticTypeRecord()));
            const Vector2f points[] = {{-0.5f, 0.0f}, {0.5f, 0.0f}};
            edge->SetPoints(points, 2);
            break;
        }
        }
        // Set once the collider exists, so that each shape weighs the same whatever its area.
        body->SetMass(1.0f);
        b2Body* solver = body->GetBody();
        // Gravity's y is negative, so this is an upward velocity of one step times 9.81. The first
        // step's gravity takes exactly that away, and the body is still at the position given when
        // it is measured.
        solver->SetLinearVelocity(b2Vec2(vx, -(kFixedStep * settings->GetGravity().y)));
        solver->SetAngularVelocity(spin);
        return body;
    }
    static void ExpectForce(const Rigidbody2D& body, const std::vector<double>& expected)
    {
        // The order is force x, force y, torque. The assertion guards the indexing below, but it
        // leaves only this helper; the calling test goes on.
        ASSERT_EQ(expected.size(), 3u);
        const b2Body& solver = *body.GetBody();
        EXPECT_NEAR(solver.m_force.x, expected[0], kTolerance);
        EXPECT_NEAR(solver.m_force.y, expected[1], kTolerance);
        EXPECT_NEAR(solver.m_torque, expected[2], kTolerance);
    }
};

TEST_F(BuoyancyEffectorTest, SubmergedShapesAgainstTheModel)
{
    const std::map<std::string, std::vector<double>> model = BuoyancyRows();
    struct Row
    {
        const char* name;
        Shape2D shape;
        Vector3f position;
        float degrees;
    };
    // The cases differ in how the surface at y = 0 cuts the shape. The box turned by 30 degrees
    // and raised by 0.1 reaches down to 0.1 - 0.683 = -0.583 and is cut unevenly, so it tests the
    // torque as well; the shapes at y = -3 are wholly under.
    const Row rows[] = {
        {"buoy_box_half", Shape2D::kBox, {0, 0, 0}, 0.0f},          {"buoy_box_rotated", Shape2D::kBox, {0, 0.1f, 0}, 30.0f},
        {"buoy_box_full", Shape2D::kBox, {0, -3, 0}, 0.0f},         {"buoy_circle_full", Shape2D::kCircle, {0, -3, 0}, 0.0f},
        {"buoy_circle_line", Shape2D::kCircle, {0, 0, 0}, 0.0f},    {"buoy_circle_part", Shape2D::kCircle, {0, 0.2f, 0}, 0.0f},
        {"buoy_capsule", Shape2D::kCapsule, {0, 0, 0}, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BuoyancyEffector2D* fluid = Fluid();
        Rigidbody2D* body = Floater(row.shape, row.position, row.degrees);
        RunFrame();
        // Makes sure the effector saw the body, so that a wrong force is not confused with a
        // missing contact.
        ASSERT_EQ(fluid->GetContacts().size(), 1u);
        ExpectForce(*body, model.at(row.name));
        // Both objects go before the next row, whose fluid and floater are made in the same place
        // and must meet only each other.
        DestroyObjectImmediate(&fluid->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

TEST_F(BuoyancyEffectorTest, DragFlowAndAScaledSurface)
{
    const std::map<std::string, std::vector<double>> model = BuoyancyRows();
    {
        BuoyancyEffector2D* fluid = Fluid();
        fluid->SetLinearDrag(5.0f);
        fluid->SetAngularDrag(5.0f);
        // Drag needs motion to act on: spin 2 and a sideways velocity of 1. The other floaters
        // here are at rest during the measured step.
        Rigidbody2D* body = Floater(Shape2D::kBox, {0, 0, 0}, 0.0f, 2.0f, 1.0f);
        RunFrame();
        SCOPED_TRACE("drag");
        ExpectForce(*body, model.at("buoy_drag"));
        DestroyObjectImmediate(&fluid->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
    {
        BuoyancyEffector2D* fluid = Fluid();
        // Without density there is no buoyancy, which leaves the flow as the only force.
        fluid->SetDensity(0.0f);
        fluid->SetFlowAngle(30.0f);
        fluid->SetFlowMagnitude(3.0f);
        fluid->SetFlowVariation(1.0f);
        Rigidbody2D* body = Floater(Shape2D::kBox, {0, 0, 0});
        RunFrame();
        SCOPED_TRACE("flow");
        ExpectForce(*body, model.at("buoy_flow"));
        DestroyObjectImmediate(&fluid->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
    {
        // Scaled by 2 in y, a level of 0.125 puts the surface at 0.25.
        BuoyancyEffector2D* fluid = Fluid(Vector3f(1.0f, 2.0f, 1.0f));
        // The level is in local units. The trigger itself still ends at y = 0, but the surface is
        // above it at 0.25, so 0.75 of the box's height counts as under.
        fluid->SetSurfaceLevel(0.125f);
        Rigidbody2D* body = Floater(Shape2D::kBox, {0, 0, 0});
        RunFrame();
        SCOPED_TRACE("scaled");
        ExpectForce(*body, model.at("buoy_scaled"));
    }
}

// Edges, triggers and zero-density shapes of an automatic-mass body are never pushed; a net force
// within the linear sleep tolerance (0.01) is not applied.
TEST_F(BuoyancyEffectorTest, ShapesNeverPushedAndForcesWithinTheTolerance)
{
    struct Row
    {
        const char* name;
        Shape2D shape;
        bool trigger;
        bool autoMassWithoutDensity;
        // The density of the fluid, not of the floating collider.
        float density;
    };
    // In the last row 0.001 x 0.5 x 9.81 is about 0.0049, below the tolerance of 0.01.
    const Row rows[] = {
        {"edge", Shape2D::kEdge, false, false, 2.0f},
        {"trigger", Shape2D::kBox, true, false, 2.0f},
        {"zero density under automatic mass", Shape2D::kBox, false, true, 2.0f},
        {"0.001 x 0.5 x 9.81 is within the tolerance", Shape2D::kBox, false, false, 0.001f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BuoyancyEffector2D* fluid = Fluid();
        fluid->SetDensity(row.density);
        Rigidbody2D* body = Floater(row.shape, {0, 0, 0});
        // Asked for by the base type, since the rows use both box and edge colliders.
        Collider2D* collider = static_cast<Collider2D*>(body->GetGameObject().QueryComponent<Collider2D>());
        collider->SetIsTrigger(row.trigger);
        if (row.autoMassWithoutDensity)
        {
            body->SetUseAutoMass(true);
            collider->SetDensity(0.0f);
        }
        b2Body* solver = body->GetBody();
        // Given again because the trigger and mass settings were changed after Floater set it; the
        // body must still stay in place for the measured step.
        solver->SetLinearVelocity(b2Vec2(0.0f, -(kFixedStep * settings->GetGravity().y)));
        RunFrame();
        // The contact is recorded in each case, so the zeros below come from the effector leaving
        // the shape out. They are compared exactly because nothing at all may be added.
        ASSERT_EQ(fluid->GetContacts().size(), 1u);
        EXPECT_EQ(solver->m_force.x, 0.0f);
        EXPECT_EQ(solver->m_force.y, 0.0f);
        EXPECT_EQ(solver->m_torque, 0.0f);
        DestroyObjectImmediate(&fluid->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

TEST_F(BuoyancyEffectorTest, SettingTheDensityWakesTheTouchingBodies)
{
    BuoyancyEffector2D* fluid = Fluid();
    Rigidbody2D* body = Floater(Shape2D::kBox, {0, 0, 0});
    RunFrame();
    ASSERT_EQ(fluid->GetContacts().size(), 1u);
    body->GetBody()->SetAwake(false);
    // The counterpart: changing the drag leaves the body asleep. No frame runs between these
    // calls, so the waking further down comes from SetDensity itself.
    fluid->SetLinearDrag(1.0f);
    EXPECT_FALSE(body->GetBody()->IsAwake());
    fluid->SetDensity(3.0f);
    EXPECT_TRUE(body->GetBody()->IsAwake());
}

// Floating freely, a unit box of mass 1 in a fluid of density 2 settles at the depth where the
// buoyancy carries its weight: 2 x 9.81 x depth = 9.81, half under.
TEST_F(BuoyancyEffectorTest, ABoxSettlesAtItsEquilibriumDepth)
{
    BuoyancyEffector2D* fluid = Fluid();
    // Drag takes the energy out of the bobbing; without it the box would keep swinging about its
    // rest depth.
    fluid->SetLinearDrag(5.0f);
    fluid->SetAngularDrag(5.0f);
    // The underside starts at 1.0 - 0.5 = 0.5, clear of the fluid, so the box first has to fall
    // in.
    Rigidbody2D* body = Floater(Shape2D::kBox, {0, 1.0f, 0});
    for (int i = 0; i < 400; ++i)
        RunFrame();
    // Half under means a centre at y = 0. The speed is checked too, since a box still bobbing
    // passes through that height as well.
    EXPECT_NEAR(TransformOf(body).GetPosition().y, 0.0f, 0.01f);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().Length(), 0.0f, 0.01f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
