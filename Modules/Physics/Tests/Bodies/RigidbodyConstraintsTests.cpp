// Freeze constraints: the projection against an independent NumPy model on random poses and
// velocities, a frozen axis whose inertia is already zero, waking on a cleared bit, and a
// falling body with a frozen height stepped by the engine layer against the closed form.
#include "Modules/Physics/Bodies/RigidbodyConstraints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

// Normalising four independent normal samples spreads the rotations evenly over all orientations,
// which uniform samples would not do. C++ leaves the order in which the four arguments are drawn
// to the compiler, so a seed may give different rotations elsewhere. The test allows for that by
// sending the model the values actually drawn.
physx::PxQuat RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal(0.0f, 1.0f);
    return physx::PxQuat(normal(random), normal(random), normal(random), normal(random)).getNormalized();
}

// Each component lies in [-range, range) and is drawn on its own, so the vector can be up to about
// 1.73 times range long.
physx::PxVec3 RandomVector(std::mt19937& random, float range)
{
    std::uniform_real_distribution<float> uniform(-range, range);
    return physx::PxVec3(uniform(random), uniform(random), uniform(random));
}

// Both overloads put a space before each number, so calls can follow one another on a row without
// separators. The model has no field names to go by, which makes the order of the calls the file
// format.
void Write(std::ostringstream& text, const physx::PxVec3& v) { text << " " << v.x << " " << v.y << " " << v.z; }
void Write(std::ostringstream& text, const physx::PxQuat& q) { text << " " << q.x << " " << q.y << " " << q.z << " " << q.w; }

// One projection of random states against the model: actor pose, velocities and tensor.
TEST_F(ColliderTest, ConstraintProjectionMatchesTheReferenceOnRandomStates)
{
    // One body serves all 40 cases, so each pass of the loop has to overwrite everything the
    // previous case left behind.
    GameObject* top = Node("Body");
    Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    physx::PxRigidDynamic* actor = body->GetActor();
    Transform* transform = top->QueryTransform();
    std::mt19937 random(31);
    // The draw is shifted left by one below, so the masks are even numbers from 2 to 126: a draw
    // of 5 becomes 10. At least one bit is set in each case, and bit 0 never is.
    std::uniform_int_distribution<int> bits(1, 63);
    std::ostringstream input;
    // Nine significant digits are enough to carry a float through text and back without loss.
    input.precision(9);
    std::vector<physx::PxTransform> results;
    std::vector<physx::PxVec3> linears, angulars, tensors;
    for (int i = 0; i < 40; ++i)
    {
        // Bodies with their own constraints go kinematic every fourth case.
        const int32_t constraints = bits(random) << 1;
        // Cases 3, 7, 11 and so on up to 39 are kinematic. Cases 15 and 35 also get the zero Y
        // inertia below, so the two conditions are tried together as well.
        const bool kinematic = i % 4 == 3;
        const physx::PxVec3 transformPosition = RandomVector(random, 3.0f);
        const physx::PxQuat transformRotation = RandomRotation(random);
        const physx::PxTransform centre(RandomVector(random, 0.5f), RandomRotation(random));
        const physx::PxTransform pose(RandomVector(random, 3.0f), RandomRotation(random));
        const physx::PxVec3 linear = RandomVector(random, 4.0f);
        const physx::PxVec3 angular = RandomVector(random, 2.0f);
        // The offset keeps each component between 0.5 and 2.5, so an axis is without inertia only
        // where the next lines set it to zero.
        physx::PxVec3 inertia = RandomVector(random, 1.0f) + physx::PxVec3(1.5f);
        if (i % 5 == 0)
            inertia.y = 0.0f;

        body->SetIsKinematic(kinematic);
        // The transform's pose is drawn separately from the actor's. A frozen coordinate therefore
        // has a visibly different value to return to, and a projection that did nothing would not
        // match.
        transform->SetPositionAndRotation(Vector3f(transformPosition.x, transformPosition.y, transformPosition.z),
                                          Quaternionf(transformRotation.x, transformRotation.y, transformRotation.z, transformRotation.w));
        actor->setCMassLocalPose(centre);
        actor->setGlobalPose(pose);
        actor->setMassSpaceInertiaTensor(inertia);
        actor->setLinearVelocity(linear);
        actor->setAngularVelocity(angular);
        // The bits go in directly through the setter on a body whose tensor is the script's, so
        // that no recomputation runs first.
        body->SetInertiaTensor(Vector3f(inertia.x > 0 ? inertia.x : 1.0f, inertia.y > 0 ? inertia.y : 1.0f, inertia.z));
        // The setter above was given 1 in place of a zero Y inertia, because a tensor with a zero
        // component is refused. The real tensor, zero included, goes straight to the actor here.
        actor->setMassSpaceInertiaTensor(inertia);
        // This makes the centre a script value too, but it passes only a position. The next line
        // puts back the rotation of the principal axes along with it.
        body->SetCenterOfMass(Vector3f(centre.p.x, centre.p.y, centre.p.z));
        actor->setCMassLocalPose(centre);
        // Pose and velocities are written again after the body's setters, so nothing those setters
        // do to the actor reaches the projection.
        actor->setGlobalPose(pose);
        actor->setLinearVelocity(linear);
        actor->setAngularVelocity(angular);
        // Clearing the mask first makes the next call start from no constraints in each case,
        // whatever the previous case had frozen.
        body->SetConstraints(0);
        body->SetConstraints(constraints);

        // The model gets what the actor reports, not what was passed in, so rounding or a value
        // the engine did not take cannot show up as a difference in the projection.
        const physx::PxTransform readPose = actor->getGlobalPose();
        const physx::PxTransform readCentre = actor->getCMassLocalPose();
        // A row holds 32 numbers: the mask, the kinematic flag, the transform's pose, the centre's
        // pose, the actor's pose, two velocities and the tensor.
        input << constraints << " " << (kinematic ? 1 : 0);
        Write(input, transformPosition);
        Write(input, transformRotation);
        Write(input, readCentre.p);
        Write(input, readCentre.q);
        Write(input, readPose.p);
        Write(input, readPose.q);
        Write(input, actor->getLinearVelocity());
        Write(input, actor->getAngularVelocity());
        Write(input, actor->getMassSpaceInertiaTensor());
        input << "\n";
        // The row has to be complete before this call, which changes the very state the row
        // describes.
        body->ApplyConstraints();
        results.push_back(actor->getGlobalPose());
        linears.push_back(actor->getLinearVelocity());
        angulars.push_back(actor->getAngularVelocity());
        tensors.push_back(actor->getMassSpaceInertiaTensor());
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("input", input.str());
    // The script's path is a macro joined to its neighbours as a string literal. The script runs
    // once for all rows, after the loop.
    std::string command = "/usr/bin/python3 " MORIX_RIGIDBODY_REFERENCE_SCRIPT " constraints ";
    command.append(path);
    std::istringstream output(test::CommandOutput(command));
    for (size_t i = 0; i < results.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The 16 numbers are position (3), rotation (4), linear velocity (3), angular velocity (3)
        // and tensor (3). The assertion in the loop ends the test at the first missing number, so
        // a script that fails or stops early cannot pass.
        double e[16];
        for (double& value : e)
            ASSERT_TRUE(static_cast<bool>(output >> value));
        test::ExpectPoseNear(results[i], Vector3f(float(e[0]), float(e[1]), float(e[2])),
                             Quaternionf(float(e[3]), float(e[4]), float(e[5]), float(e[6])), 1e-5f);
        EXPECT_NEAR(linears[i].x, e[7], 1e-5);
        EXPECT_NEAR(linears[i].y, e[8], 1e-5);
        EXPECT_NEAR(linears[i].z, e[9], 1e-5);
        EXPECT_NEAR(angulars[i].x, e[10], 1e-5);
        EXPECT_NEAR(angulars[i].y, e[11], 1e-5);
        EXPECT_NEAR(angulars[i].z, e[12], 1e-5);
        EXPECT_NEAR(tensors[i].x, e[13], 1e-6);
        EXPECT_NEAR(tensors[i].y, e[14], 1e-6);
        EXPECT_NEAR(tensors[i].z, e[15], 1e-6);
    }
}

// Freezing rotation X when the X inertia is already zero changes neither the tensor nor the
// angular velocity.
TEST_F(ColliderTest, FreezingAnAxisWithoutInertiaChangesNothing)
{
    GameObject* top = Node("Body");
    Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    // A script tensor keeps the body from computing its own from the box, which would replace the
    // zero written to the actor on the next line.
    body->SetInertiaTensor(Vector3f(1, 2, 3));
    body->GetActor()->setMassSpaceInertiaTensor(physx::PxVec3(0, 2, 3));
    body->GetActor()->setAngularVelocity(physx::PxVec3(1.0f, -2.0f, 0.5f));
    body->SetConstraints(kRigidbodyFreezeRotationX);
    body->ApplyConstraints();
    const physx::PxVec3 angular = body->GetActor()->getAngularVelocity();
    // The comparison is exact because the tensor must not be touched at all. The X velocity below
    // stays 1 although its axis is frozen.
    EXPECT_EQ(body->GetActor()->getMassSpaceInertiaTensor(), physx::PxVec3(0, 2, 3));
    EXPECT_FLOAT_EQ(angular.x, 1.0f);
    EXPECT_FLOAT_EQ(angular.y, -2.0f);
    EXPECT_FLOAT_EQ(angular.z, 0.5f);
}

// Clearing a constraint wakes a sleeping body; setting one does not.
TEST_F(ColliderTest, ClearingAConstraintWakesASleepingBody)
{
    GameObject* top = Node("Body");
    Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    body->SetConstraints(kRigidbodyFreezePositionX);
    body->GetActor()->putToSleep();
    // No bit is lost between the old mask and the new one, so the body sleeps on. The next call
    // drops the position bit and wakes it, although a rotation bit remains.
    body->SetConstraints(kRigidbodyFreezePositionX | kRigidbodyFreezeRotationZ);
    EXPECT_TRUE(body->GetActor()->isSleeping()) << "a bit set";
    body->SetConstraints(kRigidbodyFreezeRotationZ);
    EXPECT_FALSE(body->GetActor()->isSleeping()) << "a bit cleared";
    body->GetActor()->putToSleep();
    // Rotation Z is already frozen here, and the call only adds to the mask, so the body stays
    // asleep.
    body->SetFreezeRotation(true);
    EXPECT_TRUE(body->GetActor()->isSleeping());
    EXPECT_TRUE(body->GetFreezeRotation());
    // This also clears the Z bit that was set through SetConstraints, which is why the mask ends
    // at 0.
    body->SetFreezeRotation(false);
    EXPECT_FALSE(body->GetActor()->isSleeping());
    EXPECT_EQ(body->GetConstraints(), 0);
}

// A falling body with its height frozen, stepped 100 times with the projection after each
// step: the height stays the transform's while X follows the closed form x0 + v t.
TEST_F(ColliderTest, AFrozenHeightHoldsWhileTheBodyFalls)
{
    GameObject* top = Node("Body");
    // The object is placed before the collider and body are added, so the actor is created at
    // height 10.
    Place(*top, Vector3f(0, 10, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    body->SetConstraints(kRigidbodyFreezePositionY);
    body->GetActor()->setLinearVelocity(physx::PxVec3(2.0f, 0.0f, 0.0f));
    const float step = 0.02f;
    for (int i = 1; i <= 100; ++i)
    {
        // The step has to come first: it lets the body gain speed and drop, and the projection
        // then takes both back. Under a gravity of 9.81 one step alone would give a speed of about
        // 0.196 and a drop of about 0.004, far beyond the tolerance below.
        manager->Simulate(step);
        body->ApplyConstraints();
        const physx::PxVec3 p = body->GetActor()->getGlobalPose().p;
        ASSERT_NEAR(p.y, 10.0f, 1e-5f) << "step " << i;
        // X is free and must not be pulled back to the transform. After 100 steps it has reached 2
        // * 0.02 * 100 = 4, and the wider tolerance covers rounding added up over the steps.
        ASSERT_NEAR(p.x, 2.0f * step * i, 1e-3f) << "step " << i;
        // An exact zero shows that the fall speed is removed at each step and does not build up
        // behind a corrected position.
        ASSERT_EQ(body->GetActor()->getLinearVelocity().y, 0.0f);
    }

    // A non-finite transform is refused: the actor stays where it was.
    const physx::PxTransform before = body->GetActor()->getGlobalPose();
    // Height is the frozen coordinate, so this NaN is the value the projection would copy into the
    // actor.
    top->QueryTransform()->SetPosition(Vector3f(0, std::nanf(""), 0));
    body->ApplyConstraints();
    test::ExpectPoseNear(body->GetActor()->getGlobalPose(), Vector3f(before.p.x, before.p.y, before.p.z),
                         Quaternionf(before.q.x, before.q.y, before.q.z, before.q.w), 0.0f);
    // A finite position goes back in before the fixture tears the scene down.
    top->QueryTransform()->SetPosition(Vector3f(0, 10, 0));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
