// Joints of a loaded file: written with the asset-file writer, read through the object store and
// awoken as loaded objects are, they build their engine joints on load, bound to the bodies the
// file names (or the world), with the stored settings.
#include "Modules/Physics/Joints/ConfigurableJoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Joints/FixedJoint.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
template<class T>
T* Produce()
{
    T* object =
        static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    object->Reset();
    return object;
}

template<class T>
T* Loaded(InstanceID instanceID)
{
    Object* object = FindInInstanceIDMap(instanceID, false);
    return object != nullptr && object->IsDerivedFrom(T::GetStaticTypeRecord()) ? static_cast<T*>(object) : nullptr;
}

class JointLoadingTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
    }
    void TearDown() override
    {
        ColliderTest::TearDown();
        DestroyObjectStore();
    }
    GameObject* MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        // Inactive while the test sets it up, so that no setter builds an engine joint.
        gameObject->SetIsActiveInternal(false);
        Transform* transform = Produce<Transform>();
        transform->SetSerializedLocalTRS(position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        gameObject->AppendComponentPair(transform);
        made.push_back(transform);
        made.push_back(gameObject);
        return gameObject;
    }
    template<class T>
    T* Attach(GameObject& gameObject)
    {
        T* component = Produce<T>();
        gameObject.AppendComponentPair(component);
        made.push_back(component);
        return component;
    }
    std::vector<Object*> made;
    test::TempFolder m_Folder;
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
    AssetFileWriter writer;
    for (Object* object : made)
        ASSERT_NE(writer.AddObject(*object), 0);
    const std::string path = m_Folder.Join("joints.assets");
    ASSERT_TRUE(writer.WriteFile(path.c_str()));
    for (Object* object : made)
        if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
            static_cast<GameObject*>(object)->GetComponentContainerInternal().clear();
    for (Object* object : made)
    {
        if (object->IsDerivedFrom(Component::GetStaticTypeRecord()))
            static_cast<Component*>(object)->SetGameObjectInternal(nullptr);
        Object::Delete(object);
    }

    std::vector<int64_t> pathIDs;
    for (size_t i = 0; i < made.size(); ++i)
        pathIDs.push_back(static_cast<int64_t>(i) + 1);
    std::vector<InstanceID> instanceIDs(made.size(), 0);
    ASSERT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs.data(), instanceIDs.data(),
                                                  static_cast<int32_t>(made.size()), true, nullptr));
    AwakeOrderQueue queue(kMemTempAlloc);
    GetObjectStore().DropAllPending(queue);
    queue.RegisterInstanceIDs();
    queue.AwakeAll(kAwakeModeLoadedFromFile, true);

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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
