// ConstantForce2D in the player's frame against the NumPy model (Fixtures/EffectorModel.py): a
// world force, a relative force on a turned body and a torque, each added before the step of the
// same fixed step; a kinematic body left alone; disabling stopping the push from the next step;
// the stored form against the independent writer and its repairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/ConstantForce2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the model script and keys each output line by its first word, with the numbers after it as
// the row. Standard error is merged into the output, so a script that fails adds its message
// instead of rows, and the tests then stop at model.at, which throws for a name that was not
// printed. A name with no number after it makes no entry.
std::map<std::string, std::vector<double>> ConstantForceRows()
{
    std::map<std::string, std::vector<double>> parsed;
    std::istringstream in(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/EffectorModel.py 2>&1"));
    std::string line;
    while (std::getline(in, line))
    {
        // A stream of its own for each line, because the loop below ends by putting the stream
        // into a failed state.
        std::istringstream words(line);
        std::string name;
        words >> name;
        double value;
        while (words >> value)
            parsed[name].push_back(value);
    }
    return parsed;
}

class ConstantForce2DTest : public test::Physics2DSceneTest
{
protected:
    // Builds a body at the origin, turned by the given degrees about z, and returns the component
    // that pushes it. The body comes back through the reference, so a second call overwrites the
    // caller's pointer to the earlier body.
    ConstantForce2D* Pushed(Rigidbody2D*& body, float degrees = 0.0f, RigidbodyType2D type = kRigidbodyType2DDynamic)
    {
        // A quaternion about z holds the sine and cosine of half the angle: 90 degrees gives z = w
        // = 0.7071.
        const float half = 0.5f * degrees * 0.017453292f;
        GameObject* gameObject = MakeGameObject("Pushed", Vector3f(0, 0, 0), Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        body = AddRigidbody(*gameObject, type);
        // A new body has gravity scale 1 and angular drag 0.05. Both go to zero so that the
        // component is the only thing changing the velocities.
        body->SetGravityScale(0.0f);
        body->SetAngularDrag(0.0f);
        static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()))->SetSize({1, 1});
        // Set after the box is added, so that the mass and inertia are these round values and not
        // the box's own. A force of 2 then accelerates the body by 1.
        body->SetMass(2.0f);
        body->SetInertia(0.5f);
        return static_cast<ConstantForce2D*>(AddComponent(*gameObject, ConstantForce2D::GetStaticTypeRecord()));
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
    }
};

TEST_F(ConstantForce2DTest, ForceRelativeForceAndTorqueEveryFixedStep)
{
    const std::map<std::string, std::vector<double>> model = ConstantForceRows();
    Rigidbody2D* body = nullptr;
    ConstantForce2D* push = Pushed(body);
    // In the fixed-update list before scripts of order 0.
    EXPECT_TRUE(push->GetFixedUpdateNode().IsInList());
    // The sum finds the node whether it is active or still pending. A result of 1 also says that
    // nothing else stands at order -1.
    EXPECT_EQ(GetFixedUpdateList()->CountActive(-1) + GetFixedUpdateList()->CountPending(-1), 1u);
    push->SetForce(Vector2f(2.0f, 0.0f));
    Frames(3);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().x, model.at("constant_force")[0], 1e-5);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().y, model.at("constant_force")[1], 1e-5);
    // The body goes with its game object, so both pointers are dead until Pushed assigns them
    // again. The next case starts from rest.
    DestroyObjectImmediate(&push->GetGameObject());

    // Turned by 90 degrees, the body's own x axis points along the world's y, so the push has to
    // show up in y. A relative force applied without the rotation would land in x.
    push = Pushed(body, 90.0f);
    push->SetRelativeForce(Vector2f(1.0f, 0.0f));
    Frames(3);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().x, model.at("constant_relative")[0], 1e-5);
    EXPECT_NEAR(body->GetBody()->GetLinearVelocity().y, model.at("constant_relative")[1], 1e-5);
    DestroyObjectImmediate(&push->GetGameObject());

    push = Pushed(body);
    push->SetTorque(90.0f);
    Frames(3);
    EXPECT_NEAR(body->GetBody()->GetAngularVelocity(), model.at("constant_torque")[0], 1e-5);
}

TEST_F(ConstantForce2DTest, AKinematicBodyIsLeftAloneAndDisablingStopsThePush)
{
    Rigidbody2D* kinematic = nullptr;
    ConstantForce2D* still = Pushed(kinematic, 0.0f, kRigidbodyType2DKinematic);
    still->SetForce(Vector2f(5.0f, 5.0f));
    still->SetTorque(90.0f);
    Frames(3);
    // Compared exactly, without a tolerance, because not even a small push may reach a kinematic
    // body.
    EXPECT_EQ(kinematic->GetBody()->GetLinearVelocity().Length(), 0.0f);
    EXPECT_EQ(kinematic->GetBody()->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(TransformOf(kinematic).GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    DestroyObjectImmediate(&still->GetGameObject());

    Rigidbody2D* body = nullptr;
    ConstantForce2D* push = Pushed(body);
    push->SetForce(Vector2f(2.0f, 0.0f));
    Frames(2);
    const float pushed = body->GetBody()->GetLinearVelocity().x;
    // Without this, the equality at the end would also hold for a push that had never acted.
    EXPECT_GT(pushed, 0.0f);
    push->SetEnabled(false);
    // The node leaves the list within SetEnabled itself, before another frame runs.
    EXPECT_FALSE(push->GetFixedUpdateNode().IsInList());
    Frames(2);
    // Exact equality is fair here: with no gravity, drag or force, a step leaves the velocity as
    // it was.
    EXPECT_EQ(body->GetBody()->GetLinearVelocity().x, pushed);
}

TEST_F(ConstantForce2DTest, TheStoredFormAndItsRepairs)
{
    // Made without a game object, which storing, reading and checking do not need. The test owns
    // the object and ends it with Object::Delete.
    Object* object = ProduceObject(nullptr, ConstantForce2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    ConstantForce2D& push = *static_cast<ConstantForce2D*>(object);
    push.Reset();
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(push)), test::Physics2DBytes(test::Physics2DWrittenStream("constant_force")));
    // Five different values, so that two fields read or written in each other's place would show.
    const dynamic_array<uint8_t> distinct =
        test::Physics2DWrittenStream("constant_force", "force_x=1.5 force_y=-2.5 relative_force_x=3.5 relative_force_y=-4.5 torque=45");
    EXPECT_EQ(distinct.size(), 36u);
    // The read has to use up the whole stream, and writing the object again has to give the same
    // bytes back.
    EXPECT_EQ(test::ReadObjectBytes(distinct, push), distinct.size());
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(push)), test::Physics2DBytes(distinct));
    EXPECT_EQ(push.GetRelativeForce(), Vector2f(3.5f, -4.5f));

    struct Row
    {
        const char* fields;
        Vector2f force, relative;
        float torque;
    };
    // One component that is not finite clears its whole vector: force (nan, 3) becomes (0, 0), not
    // (0, 3). Large finite values such as 1e30 are kept, as there is no clamping.
    const Row rows[] = {
        {"force_x=nan force_y=3 relative_force_x=1 relative_force_y=2 torque=inf", {0, 0}, {1, 2}, 0.0f},
        {"force_x=1e30 force_y=-1e30 relative_force_y=-inf torque=-7", {1e30f, -1e30f}, {0, 0}, -7.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fields);
        const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("constant_force", row.fields);
        // The same object serves both rows. The second row does not name relative_force_x and
        // expects 0 although the first left 1 there, so a stream has to carry the unnamed fields
        // too.
        ASSERT_EQ(test::ReadObjectBytes(stream, push), stream.size());
        push.CheckConsistency();
        EXPECT_EQ(push.GetForce(), row.force);
        EXPECT_EQ(push.GetRelativeForce(), row.relative);
        EXPECT_EQ(push.GetTorque(), row.torque);
    }
    // A script may set any value.
    push.SetForce(Vector2f(std::numeric_limits<float>::quiet_NaN(), 3.0f));
    // A NaN is unequal to itself, so it is tested with isnan rather than by comparison.
    EXPECT_TRUE(std::isnan(push.GetForce().x));
    Object::Delete(object);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
