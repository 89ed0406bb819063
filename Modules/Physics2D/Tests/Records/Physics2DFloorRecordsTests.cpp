// The records through which the lower floors of the 2D physics reach the upper ones: what the
// effectors' record answers for a collider and the collider without it; what the joints' record
// does for a rigidbody (the bodies' own walks through it are the joint tests'); what the world's
// and the queries' records answer, and the bodies without them; the world's step without the
// effectors' and the joints' records.
#include <gtest/gtest.h>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Collider2DEffectorHooks.h"
#include "Modules/Physics2D/Bodies/Collider2DQueryHooks.h"
#include "Modules/Physics2D/Bodies/Physics2DWorldHooks.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2DJointHooks.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/Joint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/TestEffector2D.h"
#include "Modules/Physics2D/World/Physics2DWorldComponentHooks.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Physics2DFloorRecordsTest = test::Physics2DSceneTest;

// Puts a record back however the test ends.
template<class Hooks>
struct Reinstall
{
    // The setter is held as a plain function pointer, so the one template serves every record type
    // that has a setter of this shape.
    void (*set)(const Hooks*);
    const Hooks* hooks;
    // Runs on every way out of the enclosing block. A failed ASSERT returns from the test at once,
    // and without this the tests that follow in the process would find no record installed.
    ~Reinstall() { set(hooks); }
};

// The effector is added while the record is out, so the collider gets two chances to find it, at
// the adding and at an awakening, and must miss both. The same awakening with the record back then
// succeeds, which shows that the record alone made the difference.
TEST_F(Physics2DFloorRecordsTest, WithoutTheEffectorsRecordAColliderFindsNoEffector)
{
    const Collider2DEffectorHooks* installed = GetCollider2DEffectorHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the effectors' record";
    EXPECT_EQ(installed->typeRecord(), Effector2D::GetStaticTypeRecord());

    GameObject* gameObject = MakeGameObject("Field", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D* collider = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
    {
        // The guard is built before the record is taken out, so there is no moment at which the
        // test could leave with the record missing.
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
    // The effector is asked for through the collider rather than kept from the block above, so
    // this checks the collider's own link.
    Effector2D* effector = collider->GetEffector();
    ASSERT_NE(effector, nullptr);
    EXPECT_EQ(installed->effectorOf(*effector), effector);
    EXPECT_EQ(static_cast<Component*>(effector)->GetGameObjectPtr(), gameObject);
    // From here the local pointer is dangling. Only the collider may be asked, and it must have
    // dropped its link.
    DestroyObjectImmediate(effector);
    EXPECT_EQ(collider->GetEffector(), nullptr);
}

// Calls the record's functions directly, without a body in between, and follows one joint through
// naming, taking down and rebuilding.
TEST_F(Physics2DFloorRecordsTest, TheJointsRecordNamesRebuildsAndTakesDownAJoint)
{
    const Rigidbody2DJointHooks* installed = GetRigidbody2DJointHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the joints' record";
    EXPECT_EQ(installed->typeRecord(), Joint2D::GetStaticTypeRecord());

    GameObject* gameObject = MakeGameObject("Welded", Vector3f(1.0f, 2.0f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*gameObject);
    FixedJoint2D* joint = static_cast<FixedJoint2D*>(AddComponent(*gameObject, FixedJoint2D::GetStaticTypeRecord()));
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The solver joint's user data is all the record is given here, and it must lead back to the
    // ID of the joint component.
    EXPECT_EQ(installed->instanceID(joint->GetSolverJoint()->GetUserData()), joint->GetInstanceID());
    // Takes down the solver joint only. The component stays alive, which is why it can be asked
    // again and handed to recreate below.
    installed->destroy(*joint, false);
    EXPECT_EQ(joint->GetSolverJoint(), nullptr);
    installed->recreate(*joint, false);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The rebuilt joint must hang on the solver body that the rigidbody has now, not merely exist.
    EXPECT_EQ(joint->GetSolverJoint()->GetBodyA(), body->GetBody());
}
// First compares the record's three answers with the world's own by address, then makes one
// collider and one body without the record. Both components must come into being without solver
// parts and get them later, without being made anew.
TEST_F(Physics2DFloorRecordsTest, WithoutTheWorldsRecordABodyAndAColliderGetNoSolverParts)
{
    const Physics2DWorldHooks* installed = GetPhysics2DWorldHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the world's record";
    ASSERT_NE(world->GetSolverWorld(), nullptr);
    EXPECT_EQ(installed->solverWorld(), world->GetSolverWorld());
    EXPECT_EQ(installed->groundBody(), world->GetGroundBody());
    EXPECT_EQ(installed->contactMap(), &world->GetContactMap());

    // This object gets no rigidbody, so its box belongs on the ground body; the other one gets a
    // body of its own. The two cover both ways of needing the world.
    GameObject* loose = MakeGameObject("Loose", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* moving = MakeGameObject("Moving", Vector3f(3.0f, 0.0f, 0.0f));
    // Declared outside the block because the same two components are used again once the record is
    // back.
    BoxCollider2D* looseBox = nullptr;
    Rigidbody2D* body = nullptr;
    {
        Reinstall<Physics2DWorldHooks> restore{&SetPhysics2DWorldHooks, installed};
        SetPhysics2DWorldHooks(nullptr);
        // With no record the free functions answer null instead of calling through it.
        EXPECT_EQ(physics2d_world::SolverWorld(), nullptr);
        EXPECT_EQ(physics2d_world::GroundBody(), nullptr);
        EXPECT_EQ(physics2d_world::Contacts(), nullptr);
        looseBox = static_cast<BoxCollider2D*>(AddComponent(*loose, BoxCollider2D::GetStaticTypeRecord()));
        body = AddRigidbody(*moving);
        EXPECT_TRUE(looseBox->GetFixtures().empty()) << "no ground body to attach to";
        EXPECT_EQ(body->GetBody(), nullptr) << "no solver world to make it in";
        // First equal to End means an empty list, so the new body has not entered bucket 0.
        EXPECT_EQ(world->GetDepthBucket(0).First(), world->GetDepthBucket(0).End()) << "nor a bucket joined";
    }
    // With the record back the same components get their solver parts.
    looseBox->RecreateFixtures(nullptr);
    // The size is asserted before element 0 is read on the next line.
    ASSERT_EQ(looseBox->GetFixtures().size(), 1u);
    EXPECT_EQ(looseBox->GetFixtures()[0]->GetBody(), world->GetGroundBody());
    // The checks come after both the type change and the awakening, so they show the result of the
    // pair and not which of the two made the solver body.
    body->SetBodyType(kRigidbodyType2DKinematic);
    body->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_NE(body->GetBody(), nullptr);
    EXPECT_EQ(body->GetBody()->GetWorld(), world->GetSolverWorld());
}

// Each kind of question is first shown to have a positive answer in a settled scene. The same
// questions without the record must then give false, 0 or an invalid distance, so a wrong scene
// cannot pass for a missing record.
TEST_F(Physics2DFloorRecordsTest, WithoutTheQueriesRecordNothingTouchesAndNothingIsHit)
{
    const Collider2DQueryHooks* installed = GetCollider2DQueryHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the queries' record";

    GameObject* groundObject = MakeGameObject("Ground", Vector3f(0.0f, -0.5f, 0.0f));
    BoxCollider2D* ground = static_cast<BoxCollider2D*>(AddComponent(*groundObject, BoxCollider2D::GetStaticTypeRecord()));
    // At a height of 1 and a centre at y = -0.5 the ground's top edge lies at y = 0, below the
    // box's centre at 0.6.
    ground->SetSize(Vector2f(20.0f, 1.0f));
    GameObject* boxObject = MakeGameObject("Box", Vector3f(0.0f, 0.6f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*boxObject);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*boxObject, BoxCollider2D::GetStaticTypeRecord()));
    // The frames give the box time to fall and come to rest, so that a touching contact exists
    // before any question is asked.
    for (int i = 0; i < 60; ++i)
        RunFrame();

    const QueryFilter2D filter = QueryFilter2D::MakeDefault();
    RaycastHit2D hits[4];
    // The box rests on the ground: touching, a ray down from it meets the ground 0.5 below its
    // bottom edge at most, and the two are 0 apart.
    ASSERT_TRUE(box->IsTouching(ground));
    ASSERT_TRUE(body->IsTouchingAny(filter));
    ASSERT_EQ(box->Raycast(Vector2f(0.0f, -1.0f), filter, hits, 4, 10.0f), 1);
    EXPECT_EQ(hits[0].collider, ground);
    const ColliderDistanceResult apart = body->Distance(ground);
    // The distance means something only when the result is valid, so validity is asserted first.
    ASSERT_NE(apart.isValid, 0);
    EXPECT_NEAR(apart.distance, 0.0f, 0.02f);
    {
        Reinstall<Collider2DQueryHooks> restore{&SetCollider2DQueryHooks, installed};
        SetCollider2DQueryHooks(nullptr);
        EXPECT_FALSE(box->IsTouching(ground));
        EXPECT_FALSE(box->IsTouchingLayers(~0u));
        EXPECT_FALSE(body->IsTouching(ground));
        EXPECT_FALSE(body->IsTouchingAny(filter));
        EXPECT_EQ(box->Raycast(Vector2f(0.0f, -1.0f), filter, hits, 4, 10.0f), 0);
        EXPECT_EQ(body->Cast(Vector2f(0.0f, -1.0f), hits, 4, 10.0f), 0);
        // No distance can be measured, and the result says so through isValid instead of giving a
        // number.
        EXPECT_EQ(body->Distance(ground).isValid, 0);
    }
    // No frame has run since the record was taken out, so the contacts are the old ones and only
    // the way to ask about them was gone.
    EXPECT_TRUE(box->IsTouching(ground));
    EXPECT_TRUE(body->IsTouchingLayers(~0u));
}
// The same pair of colliders is stepped without the record and then with it. The effector counts
// its own calls, so silence and action can both be read from it.
TEST_F(Physics2DFloorRecordsTest, WithoutTheEffectorsWorldRecordNoEffectorHearsOfAContactOrActs)
{
    const Physics2DWorldEffectorHooks* installed = GetPhysics2DWorldEffectorHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the effectors' record for the world";

    GameObject* field = MakeGameObject("Field", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D* area = static_cast<BoxCollider2D*>(AddComponent(*field, BoxCollider2D::GetStaticTypeRecord()));
    // The area reaches 2 from the origin on each side, and the box placed at its centre reaches
    // 0.5, so the two overlap from the first step.
    area->SetSize(Vector2f(4.0f, 4.0f));
    area->SetIsTrigger(true);
    area->SetUsedByEffector(true);
    test::TestEffector2D* effector = static_cast<test::TestEffector2D*>(AddComponent(*field, test::TestEffector2D::GetStaticTypeRecord()));
    GameObject* box = MakeGameObject("Box", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*box);
    // Without gravity the box stays inside the area for as many frames as the test runs.
    body->SetGravityScale(0.0f);
    static_cast<BoxCollider2D*>(AddComponent(*box, BoxCollider2D::GetStaticTypeRecord()))->SetSize(Vector2f(1.0f, 1.0f));
    {
        Reinstall<Physics2DWorldEffectorHooks> restore{&SetPhysics2DWorldEffectorHooks, installed};
        SetPhysics2DWorldEffectorHooks(nullptr);
        RunFrame();
        RunFrame();
        EXPECT_EQ(effector->begins, "");
        EXPECT_TRUE(effector->GetContacts().empty());
        EXPECT_EQ(effector->updates, 0);
        EXPECT_EQ(effector->preSolves, 0);
        // The trigger pair still touches: only the effector is left out.
        EXPECT_TRUE(area->IsTouching(box->QueryComponent<Collider2D>()));
    }
    // With the record back a new contact is heard and acted on.
    TransformOf(body).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    // At x = 10 the box begins at 9.5, well beyond the area's edge at 2, so this frame ends the
    // old contact. Its beginning went unheard, and only a fresh one can be reported.
    RunFrame();
    TransformOf(body).SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    RunFrame();
    EXPECT_EQ(effector->begins, "Field>Box");
    ASSERT_EQ(effector->GetContacts().size(), 1u);
    // Two frames have run with the record back, but only one of them counts as an update.
    EXPECT_EQ(effector->updates, 1);
}

// Breaks the joint by calling the world's BreakJoints twice with the same step and the same
// impulse. Only the presence of the record differs between the calls.
TEST_F(Physics2DFloorRecordsTest, WithoutTheJointsWorldRecordAnOverloadedJointHolds)
{
    const Physics2DWorldJointHooks* installed = GetPhysics2DWorldJointHooks();
    ASSERT_NE(installed, nullptr) << "the class list installs the joints' record for the world";

    GameObject* gameObject = MakeGameObject("Welded", Vector3f(1.0f, 2.0f, 0.0f));
    AddRigidbody(*gameObject);
    FixedJoint2D* joint = static_cast<FixedJoint2D*>(AddComponent(*gameObject, FixedJoint2D::GetStaticTypeRecord()));
    // The ID is kept because the joint pointer dangles once the joint is broken; looking the ID up
    // is then the way to ask whether it still exists.
    const InstanceID id = joint->GetInstanceID();
    EXPECT_EQ(installed->instanceID(*joint), id);
    // Impulse (1.5, 2) over a step of 0.5 is a force of 5, over the limit of 4.99.
    joint->SetBreakForce(4.99f);
    ASSERT_NE(joint->GetSolverJoint(), nullptr);
    // The impulse is written straight into the solver joint, and no frame runs afterwards that
    // could overwrite it. Its length is sqrt(2.25 + 4) = 2.5, and the third component, the angular
    // part, is 0.
    static_cast<b2WeldJoint*>(joint->GetSolverJoint())->m_impulse = b2Vec3(1.5f, 2.0f, 0.0f);
    // The joint must be on the breakable list beforehand, or the first call would break nothing
    // for the wrong reason.
    ASSERT_FALSE(world->GetBreakableJoints().IsEmpty());
    {
        Reinstall<Physics2DWorldJointHooks> restore{&SetPhysics2DWorldJointHooks, installed};
        SetPhysics2DWorldJointHooks(nullptr);
        world->BreakJoints(0.5f);
        EXPECT_NE(InstanceIDToObject(id, false), nullptr) << "no joint breaks";
        // The joint also stays on the list, so the second call can still find it.
        EXPECT_FALSE(world->GetBreakableJoints().IsEmpty());
    }
    world->BreakJoints(0.5f);
    EXPECT_EQ(InstanceIDToObject(id, false), nullptr) << "broken and destroyed";
    EXPECT_TRUE(world->GetBreakableJoints().IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
