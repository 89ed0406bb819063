// The records through which the lower floors of the 2D physics reach the upper ones: what the
// effectors' record answers for a collider and the collider without it; what the joints' record
// does for a rigidbody (the bodies' own walks through it are the joint tests').
#include <gtest/gtest.h>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Collider2DEffectorHooks.h"
#include "Modules/Physics2D/Bodies/Rigidbody2DJointHooks.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/TestEffector2D.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Physics2DFloorRecordsTest = test::Physics2DSceneTest;

// Puts a record back however the test ends.
template<class Hooks>
struct Reinstall
{
    void (*set)(const Hooks*);
    const Hooks* hooks;
    ~Reinstall() { set(hooks); }
};

TEST_F(Physics2DFloorRecordsTest, WithoutTheEffectorsRecordAColliderFindsNoEffector)
{
    const Collider2DEffectorHooks* installed = GetCollider2DEffectorHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the effectors' record";
    EXPECT_EQ(installed->typeRecord(), Effector2D::GetStaticTypeRecord());

    GameObject* gameObject = MakeGameObject("Field", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D* collider = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
    {
        Reinstall<Collider2DEffectorHooks> restore{&SetCollider2DEffectorHooks, installed};
        SetCollider2DEffectorHooks(nullptr);
        Component* effector = AddComponent(*gameObject, test::TestEffector2D::GetStaticTypeRecord());
        ASSERT_NE(effector, nullptr);
        EXPECT_EQ(collider->GetEffector(), nullptr) << "the added effector is not seen";
        collider->AwakeFromLoad(kAwakeModeLoadedFromFile);
        EXPECT_EQ(collider->GetEffector(), nullptr) << "nor found on the game object";
    }
    // With the record back the awakening finds it, and its removal clears it.
    collider->AwakeFromLoad(kAwakeModeLoadedFromFile);
    Effector2D* effector = collider->GetEffector();
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(installed->effectorOf(*effector), effector);
    EXPECT_EQ(static_cast<Component*>(effector)->GetGameObjectPtr(), gameObject);
    DestroyObjectImmediate(effector);
    EXPECT_EQ(collider->GetEffector(), nullptr);
}

TEST_F(Physics2DFloorRecordsTest, TheJointsRecordNamesRebuildsAndTakesDownAJoint)
{
    const Rigidbody2DJointHooks* installed = GetRigidbody2DJointHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the joints' record";
    EXPECT_EQ(installed->typeRecord(), Joint2D::GetStaticTypeRecord());

    GameObject* gameObject = MakeGameObject("Welded", Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*gameObject);
    FixedJoint2D* joint = static_cast<FixedJoint2D*>(AddComponent(*gameObject, FixedJoint2D::GetStaticTypeRecord()));
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(installed->instanceID(joint->GetSolverJoint()->GetUserData()), joint->GetInstanceID());
    installed->destroy(*joint, false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    installed->recreate(*joint, false);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyA(), body->GetBody());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
