// The effector base in the player's frame, through a test kind that logs the hooks: records
// follow the contacts of the colliders used by the effector, the collider mask in place of the
// layer matrix, a disabled effector, both sides of a contact feeding effectors, the awakening
// modes that re-apply, a mask change ending a resting contact, and an effector replaced as the
// collider's effector keeping no record that outlives its solver contact.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/TestEffector2D.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestEffector2D;

class Effector2DTest : public test::Physics2DSceneTest
{
protected:
    // A static game object with an effector and one box collider (a trigger unless solid).
    TestEffector2D* Field(const char* name, const Vector3f& position, const Vector2f& size, bool usedByEffector = true, bool trigger = true,
                          BoxCollider2D** collider = nullptr)
    {
        GameObject* gameObject = MakeGameObject(name, position);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        box->SetUsedByEffector(usedByEffector);
        if (collider != nullptr)
            *collider = box;
        return static_cast<TestEffector2D*>(AddComponent(*gameObject, TestEffector2D::GetStaticTypeRecord()));
    }
    Rigidbody2D* Body(const char* name, const Vector3f& position, int layer = 0, float gravityScale = 0.0f)
    {
        GameObject* gameObject = MakeGameObject(name, position);
        gameObject->SetLayer(layer);
        Rigidbody2D* body = AddRigidbody(*gameObject);
        body->SetGravityScale(gravityScale);
        static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()))->SetSize({1.0f, 1.0f});
        return body;
    }
};

TEST_F(Effector2DTest, RecordsFollowTheContactsOfTheEffectorsColliders)
{
    TestEffector2D* effector = Field("Field", {0, 0, 0}, {4, 4});
    Rigidbody2D* body = Body("Box", {0, 0, 0});
    RunFrame();
    ASSERT_EQ(effector->GetContacts().size(), 1u);
    const EffectorContact2D& record = effector->GetContacts()[0];
    EXPECT_EQ(record.otherBody, body->GetBody());
    EXPECT_EQ(record.selfCollider->GetGameObject().GetName(), std::string("Field"));
    EXPECT_EQ(record.selfIsFixtureA, record.contact->GetFixtureA() == record.selfFixture);
    EXPECT_EQ(effector->begins, "Field>Box");
    EXPECT_EQ(effector->updates, 1);
    RunFrame();
    EXPECT_EQ(effector->updates, 2);

    // Out of the field: the record goes with the contact and the updates stop.
    TransformOf(body).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    RunFrame();
    RunFrame();
    EXPECT_TRUE(effector->GetContacts().empty());
    EXPECT_EQ(effector->updates, 2);
}

TEST_F(Effector2DTest, WithoutAColliderUsedByTheEffectorNothingIsRecordedOrUpdated)
{
    TestEffector2D* effector = Field("Field", {0, 0, 0}, {4, 4}, false);
    Body("Box", {0, 0, 0});
    for (int i = 0; i < 3; ++i)
        RunFrame();
    EXPECT_TRUE(effector->GetContacts().empty());
    EXPECT_EQ(effector->updates, 0);
    EXPECT_EQ(effector->begins, "");
}

TEST_F(Effector2DTest, TheColliderMaskDecidesInPlaceOfTheLayerMatrix)
{
    struct Row
    {
        const char* name;
        bool useMask;
        uint32_t mask;
        int layer;
        bool matrixIgnores;
        bool touches;
    };
    const Row rows[] = {
        {"all layers", true, 0xFFFFFFFFu, 3, false, true},
        {"mask 0 touches nothing", true, 0u, 3, false, false},
        {"the body's layer bit set", true, 1u << 3, 3, false, true},
        {"another layer's bit only", true, 1u << 4, 3, false, false},
        {"the mask overrides an ignoring matrix", true, 1u << 3, 3, true, true},
        {"mask off: the matrix ignores", false, 0u, 3, true, false},
        {"mask off: the matrix allows", false, 0u, 3, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->IgnoreLayerCollision(0, 3, row.matrixIgnores);
        TestEffector2D* effector = Field("Field", {0, 0, 0}, {4, 4});
        effector->SetUseColliderMask(row.useMask);
        effector->SetColliderMask(row.mask);
        Rigidbody2D* body = Body("Box", {0, 0, 0}, row.layer);
        RunFrame();
        EXPECT_EQ(effector->GetContacts().size(), row.touches ? 1u : 0u);
        EXPECT_EQ(effector->updates, row.touches ? 1 : 0);
        DestroyObjectImmediate(&effector->GetGameObject());
        DestroyObjectImmediate(&body->GetGameObject());
    }
}

TEST_F(Effector2DTest, ADisabledEffectorFiltersAndRecordsButIsNotCalled)
{
    TestEffector2D* effector = Field("Field", {0, 0, 0}, {4, 4});
    effector->SetColliderMask(1u << 5);
    effector->SetEnabled(false);
    Body("Masked", {0, 0, 0}, 4);
    Body("Box", {0, 0, 0}, 5);
    RunFrame();
    RunFrame();
    ASSERT_EQ(effector->GetContacts().size(), 1u);
    EXPECT_EQ(effector->GetContacts()[0].otherCollider->GetGameObject().GetName(), std::string("Box"));
    EXPECT_EQ(effector->updates, 0);
    EXPECT_EQ(effector->begins, "");
    effector->SetEnabled(true);
    RunFrame();
    EXPECT_EQ(effector->updates, 1);
    EXPECT_EQ(effector->GetContacts().size(), 1u);
}

// Both colliders of a contact feed effectors: each side gets its own record, and both go when
// the contact ends.
TEST_F(Effector2DTest, EachSideOfAContactGetsItsOwnRecord)
{
    TestEffector2D* first = Field("First", {0, 0, 0}, {4, 4});
    GameObject* moving = MakeGameObject("Second", Vector3f(1.0f, 0.0f, 0.0f));
    Rigidbody2D* body = AddRigidbody(*moving);
    body->SetGravityScale(0.0f);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*moving, BoxCollider2D::GetStaticTypeRecord()));
    box->SetIsTrigger(true);
    box->SetUsedByEffector(true);
    TestEffector2D* second = static_cast<TestEffector2D*>(AddComponent(*moving, TestEffector2D::GetStaticTypeRecord()));
    RunFrame();
    ASSERT_EQ(first->GetContacts().size(), 1u);
    ASSERT_EQ(second->GetContacts().size(), 1u);
    EXPECT_EQ(first->GetContacts()[0].contact, second->GetContacts()[0].contact);
    EXPECT_NE(first->GetContacts()[0].selfIsFixtureA, second->GetContacts()[0].selfIsFixtureA);
    EXPECT_EQ(first->begins, "First>Second");
    EXPECT_EQ(second->begins, "Second>First");
    TransformOf(body).SetPosition(Vector3f(20.0f, 0.0f, 0.0f));
    RunFrame();
    EXPECT_TRUE(first->GetContacts().empty());
    EXPECT_TRUE(second->GetContacts().empty());
}

TEST_F(Effector2DTest, OnlyAwakeningsFromCodeAnimationOrResetReapply)
{
    TestEffector2D* effector = Field("Field", {0, 0, 0}, {4, 4});
    struct Row
    {
        int mode;
        bool reapplies;
    };
    const Row rows[] = {{0, true}, {1, false}, {2, false}, {3, false}, {8, false}, {4, true}, {16, true}, {4 | 8, true}, {2 | 16, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        effector->reapplies = 0;
        effector->AwakeFromLoad(static_cast<AwakeFromLoadMode>(row.mode));
        EXPECT_EQ(effector->reapplies, row.reapplies ? 1 : 0);
    }
}

// A box resting on a solid effector platform falls through once the mask leaves its layer out.
TEST_F(Effector2DTest, AMaskChangeEndsARestingContactTheNewMaskExcludes)
{
    TestEffector2D* effector = Field("Platform", {0, -0.5f, 0}, {20, 1}, true, false);
    Rigidbody2D* body = Body("Box", {0, 0.6f, 0}, 2, 1.0f);
    for (int i = 0; i < 60; ++i)
        RunFrame();
    ASSERT_EQ(effector->GetContacts().size(), 1u);
    const float resting = TransformOf(body).GetPosition().y;
    EXPECT_NEAR(resting, 0.5f, 0.02f);
    effector->SetColliderMask(~(1u << 2));
    for (int i = 0; i < 30; ++i)
        RunFrame();
    EXPECT_TRUE(effector->GetContacts().empty());
    EXPECT_LT(TransformOf(body).GetPosition().y, resting - 0.5f);
}

// A second effector attached to the game object takes the collider over; the first one drops the
// records it held, so destroying the touching body leaves nothing stale behind (the test kind's
// update reads every record's body).
TEST_F(Effector2DTest, AReplacedEffectorKeepsNoRecordOfTheCollider)
{
    TestEffector2D* older = Field("Field", {0, 0, 0}, {4, 4});
    Rigidbody2D* body = Body("Box", {0, 0, 0});
    RunFrame();
    ASSERT_EQ(older->GetContacts().size(), 1u);
    // Adding refuses a second effector; data or the bare attachment can still bring one.
    EXPECT_EQ(AddComponent(older->GetGameObject(), TestEffector2D::GetStaticTypeRecord()), nullptr);
    TestEffector2D* newer = static_cast<TestEffector2D*>(
        CreateAndAttachComponent(older->GetGameObject(), TestEffector2D::GetStaticTypeRecord(), nullptr, nullptr, nullptr));
    ASSERT_NE(newer, nullptr);
    EXPECT_TRUE(older->GetContacts().empty());
    DestroyObjectImmediate(&body->GetGameObject());
    RunFrame();
    RunFrame();
    EXPECT_TRUE(older->GetContacts().empty());
    EXPECT_TRUE(newer->GetContacts().empty());
    // A box entering now is the newer effector's.
    Body("Later", {0, 0, 0});
    RunFrame();
    EXPECT_TRUE(older->GetContacts().empty());
    EXPECT_EQ(newer->GetContacts().size(), 1u);
    EXPECT_EQ(newer->begins, "Field>Later");
}

// Destroying the effector first leaves the collider without a pointer to it, and the world's
// destruction takes the records of its contacts along.
TEST_F(Effector2DTest, TheEffectorOrTheWorldGoingFirstLeavesNothingDangling)
{
    BoxCollider2D* collider = nullptr;
    TestEffector2D* effector = Field("Field", {0, 0, 0}, {4, 4}, true, true, &collider);
    Body("Box", {0, 0, 0});
    RunFrame();
    ASSERT_EQ(collider->GetEffector(), effector);
    DestroyObjectImmediate(effector);
    EXPECT_EQ(collider->GetEffector(), nullptr);
    RunFrame();

    TestEffector2D* again = static_cast<TestEffector2D*>(AddComponent(collider->GetGameObject(), TestEffector2D::GetStaticTypeRecord()));
    EXPECT_EQ(collider->GetEffector(), again);
    collider->SetEnabled(false);
    collider->SetEnabled(true);
    RunFrame();
    ASSERT_EQ(again->GetContacts().size(), 1u);
    world->DestroyWorld();
    EXPECT_TRUE(again->GetContacts().empty());
    world->CreateWorld(Vector2f(0.0f, -9.81f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
