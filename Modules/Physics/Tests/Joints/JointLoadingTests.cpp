// Joints of a loaded file: written with the asset-file writer, read through the object store and
// awoken as loaded objects are, they build their engine joints on load, bound to the bodies the
// file names (or the world), with the stored settings.
#include "Modules/Physics/Joints/ConfigurableJoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Joints/CharacterJoint.h"
#include "Modules/Physics/Joints/FixedJoint.h"
#include "Modules/Physics/Joints/HingeJoint.h"
#include "Modules/Physics/Joints/SpringJoint.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Colliders/FileLoadingTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class JointLoadingTest : public test::FileLoadingTest<test::ColliderTest>
{
protected:
    // Inactive while the test sets it up, so that no setter builds an engine joint.
    GameObject* MakeObject(const char* name, const Vector3f& position) { return FileLoadingTest::MakeObject(name, position, made, false); }
    template<class T>
    T* Attach(GameObject& gameObject)
    {
        return FileLoadingTest::Attach<T>(gameObject, made);
    }
    std::vector<Object*> made;
};

// A kinematic post, a ball hung on it by a configurable joint with locked linear axes, and a box
// welded to the world by a fixed joint with a finite break force: after the load both joints
// exist, bound as the file says, and hold over 50 steps.
TEST_F(JointLoadingTest, LoadedJointsBuildOnTheirBodies)
{
    GameObject* post = MakeObject("Post", Vector3f(0, 5, 0));
    Attach<Rigidbody>(*post)->SetIsKinematic(true);
    GameObject* ball = MakeObject("Ball", Vector3f(1, 5, 0));
    Attach<Rigidbody>(*ball);
    ConfigurableJoint* swing = Attach<ConfigurableJoint>(*ball);
    swing->SetXMotion(kJointMotionLocked);
    swing->SetYMotion(kJointMotionLocked);
    swing->SetZMotion(kJointMotionLocked);
    swing->SetAnchor(Vector3f(-1, 0, 0));
    const size_t postBodyIndex = 2;
    swing->SetConnectedBody(made[postBodyIndex]->GetInstanceID());
    GameObject* box = MakeObject("Box", Vector3f(5, 2, 0));
    Attach<Rigidbody>(*box);
    Attach<FixedJoint>(*box)->SetBreakForce(500.0f);

    for (GameObject* gameObject : {post, ball, box})
        gameObject->SetIsActiveInternal(true);
    std::string path;
    ASSERT_TRUE(WriteObjects(made, "joints.assets", path));
    DeleteObjects(made);

    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));

    // made: post transform, post, post body, ball transform, ball, ball body, swing, box transform,
    // box, box body, weld.
    for (size_t index : {1u, 4u, 8u})
        roots.push_back(Loaded<GameObject>(instanceIDs[index]));
    Rigidbody* postBody = Loaded<Rigidbody>(instanceIDs[2]);
    Rigidbody* ballBody = Loaded<Rigidbody>(instanceIDs[5]);
    ConfigurableJoint* loadedSwing = Loaded<ConfigurableJoint>(instanceIDs[6]);
    Rigidbody* boxBody = Loaded<Rigidbody>(instanceIDs[9]);
    FixedJoint* weld = Loaded<FixedJoint>(instanceIDs[10]);
    ASSERT_NE(loadedSwing, nullptr);
    ASSERT_NE(weld, nullptr);
    ASSERT_NE(loadedSwing->GetPhysicsJoint(), nullptr);
    ASSERT_NE(weld->GetPhysicsJoint(), nullptr);
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    loadedSwing->GetPhysicsJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], ballBody->GetActor());
    EXPECT_EQ(actors[1], postBody->GetActor());
    EXPECT_EQ(loadedSwing->GetPhysicsJoint()->is<physx::PxD6Joint>()->getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eLOCKED);
    weld->GetPhysicsJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], boxBody->GetActor());
    EXPECT_EQ(actors[1], nullptr);
    float force = 0, torque = 0;
    weld->GetPhysicsJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 500.0f);

    for (int n = 0; n < 50; ++n)
        manager->Simulate(0.02f);
    const Vector3f p = ballBody->GetGameObject().QueryTransform()->GetPosition();
    EXPECT_NEAR(Magnitude(p - Vector3f(0, 5, 0)), 1.0f, 1e-2f) << "the arm keeps its length";
    EXPECT_LT(p.y, 4.9f) << "the ball swings down";
    EXPECT_NEAR(boxBody->GetGameObject().QueryTransform()->GetPosition().y, 2.0f, 1e-3f) << "the weld holds";
}
// A hinge with its spring on, a spring joint to a post and a character joint to the world: after
// the load each builds its kind of engine joint with the stored settings, and the hinge's spring
// turns its wheel towards the target.
TEST_F(JointLoadingTest, LoadedHingeSpringAndCharacterJointsBuild)
{
    GameObject* wheel = MakeObject("Wheel", Vector3f(0, 5, 0));
    Attach<Rigidbody>(*wheel)->SetUseGravity(false);
    HingeJoint* hinge = Attach<HingeJoint>(*wheel);
    hinge->SetAxis(Vector3f(0, 0, 1));
    hinge->SetSpring(JointSpring{5.0f, 2.0f, 30.0f});
    hinge->SetUseSpring(true);
    GameObject* post = MakeObject("Post", Vector3f(4, 5, 0));
    Attach<Rigidbody>(*post)->SetIsKinematic(true);
    GameObject* bob = MakeObject("Bob", Vector3f(4, 3, 0));
    Attach<Rigidbody>(*bob);
    SpringJoint* spring = Attach<SpringJoint>(*bob);
    spring->SetMinDistance(3.0f);
    spring->SetMaxDistance(1.0f);
    spring->SetConnectedBody(made[6]->GetInstanceID());
    GameObject* limb = MakeObject("Limb", Vector3f(8, 5, 0));
    Attach<Rigidbody>(*limb);
    CharacterJoint* character = Attach<CharacterJoint>(*limb);
    character->SetSwing1Limit(SoftJointLimit{0.0f, 0.0f, 0.0f});

    for (GameObject* gameObject : {wheel, post, bob, limb})
        gameObject->SetIsActiveInternal(true);
    std::string path;
    ASSERT_TRUE(WriteObjects(made, "more_joints.assets", path));
    DeleteObjects(made);
    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));

    // made: wheel transform, wheel, wheel body, hinge, post transform, post, post body, bob
    // transform, bob, bob body, spring, limb transform, limb, limb body, character.
    for (size_t index : {1u, 5u, 8u, 12u})
        roots.push_back(Loaded<GameObject>(instanceIDs[index]));
    HingeJoint* loadedHinge = Loaded<HingeJoint>(instanceIDs[3]);
    SpringJoint* loadedSpring = Loaded<SpringJoint>(instanceIDs[10]);
    CharacterJoint* loadedCharacter = Loaded<CharacterJoint>(instanceIDs[14]);
    ASSERT_NE(loadedHinge, nullptr);
    ASSERT_NE(loadedSpring, nullptr);
    ASSERT_NE(loadedCharacter, nullptr);
    ASSERT_NE(loadedHinge->GetPhysicsJoint(), nullptr);
    physx::PxD6Joint* d6 = loadedHinge->GetPhysicsJoint()->is<physx::PxD6Joint>();
    ASSERT_NE(d6, nullptr) << "the spring is in effect";
    EXPECT_EQ(d6->getDrive(physx::PxD6Drive::eTWIST).stiffness, 5.0f);
    ASSERT_NE(loadedSpring->GetPhysicsJoint(), nullptr);
    physx::PxDistanceJoint* distance = loadedSpring->GetPhysicsJoint()->is<physx::PxDistanceJoint>();
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->getMinDistance(), 1.0f);
    EXPECT_EQ(distance->getMaxDistance(), 3.0f);
    physx::PxRigidActor* actors[2] = {nullptr, nullptr};
    distance->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], Loaded<Rigidbody>(instanceIDs[9])->GetActor());
    EXPECT_EQ(actors[1], Loaded<Rigidbody>(instanceIDs[6])->GetActor());
    ASSERT_NE(loadedCharacter->GetPhysicsJoint(), nullptr);
    physx::PxD6Joint* limbJoint = loadedCharacter->GetPhysicsJoint()->is<physx::PxD6Joint>();
    ASSERT_NE(limbJoint, nullptr);
    EXPECT_EQ(limbJoint->getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eLOCKED);
    EXPECT_FLOAT_EQ(limbJoint->getTwistLimit().upper, 1.2217305f) << "the Reset high twist of 70 degrees";

    // Awake until it settles.
    Loaded<Rigidbody>(instanceIDs[2])->SetSleepThreshold(0.0f);
    for (int n = 0; n < 300; ++n)
        manager->Simulate(0.02f);
    EXPECT_NEAR(loadedHinge->GetAngle(), 30.0f, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
