#pragma once
// What the collider tests share: a physics manager in slot 9 for the test's length, game
// objects made as code makes them (destroyed with their hierarchies at the end), and readers of
// the engine's actors and shapes. At the end the scene must hold no actor the test left.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix::test
{
inline physx::PxU32 SceneActorCount()
{
    physx::PxScene* scene = GetPhysicsScene();
    const physx::PxActorTypeSelectionFlags all(
        static_cast<physx::PxU16>(physx::PxActorTypeSelectionFlag::eRIGID_STATIC | physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    return scene != nullptr ? scene->getNbActors(all) : 0;
}

class ColliderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetPhysicsSDK(), nullptr);
        ASSERT_EQ(GetPhysicsManager(), nullptr);
        Object* object = ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        manager = static_cast<PhysicsManager*>(object);
        SetGameManagerByIndex(kManagerSlotPhysicsManager, manager);
        manager->Reset();
        actorsBefore = SceneActorCount();
        shapesBefore = GetPhysicsSDK()->getNbShapes();
    }
    void TearDown() override
    {
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
        EXPECT_EQ(SceneActorCount(), actorsBefore) << "every actor the test made is gone";
        EXPECT_EQ(GetPhysicsSDK()->getNbShapes(), shapesBefore) << "every shape the test made is gone";
        SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
        Object::Delete(manager);
    }

    // An active game object with a Transform, under the parent when given.
    GameObject* Node(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* node = MakeHierarchyNode(name, parent, active);
        if (parent == nullptr)
            roots.push_back(node);
        return node;
    }
    template<class T>
    T* Add(GameObject& gameObject)
    {
        return static_cast<T*>(AddComponent(gameObject, T::GetStaticTypeRecord()));
    }
    static void Place(GameObject& gameObject, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        Transform* transform = gameObject.QueryTransform();
        transform->SetLocalPositionRotationScale(position, rotation, scale);
    }

    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> roots;
    physx::PxU32 actorsBefore = 0;
    physx::PxU32 shapesBefore = 0;
};

inline physx::PxTransform WorldPoseOf(const physx::PxShape& shape) { return shape.getActor()->getGlobalPose() * shape.getLocalPose(); }

inline void ExpectPoseNear(const physx::PxTransform& actual, const Vector3f& position, const Quaternionf& rotation, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.p.x, position.x, tolerance);
    EXPECT_NEAR(actual.p.y, position.y, tolerance);
    EXPECT_NEAR(actual.p.z, position.z, tolerance);
    // q and -q are the same rotation.
    const float sign =
        actual.q.x * rotation.x + actual.q.y * rotation.y + actual.q.z * rotation.z + actual.q.w * rotation.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.q.x * sign, rotation.x, tolerance);
    EXPECT_NEAR(actual.q.y * sign, rotation.y, tolerance);
    EXPECT_NEAR(actual.q.z * sign, rotation.z, tolerance);
    EXPECT_NEAR(actual.q.w * sign, rotation.w, tolerance);
}
} // namespace morix::test

namespace morix::test
{
// A component the class table does not list, made and attached as code attaches one (its type
// record is its listed base's).
template<class T>
T* AddUnlistedComponent(GameObject& gameObject)
{
    Object* object = ProduceObjectOfClass<T>(kMemBaseObject, CreationMode::kRegister);
    Object::AssignNewInstanceID(object);
    T* component = static_cast<T*>(object);
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}
} // namespace morix::test
