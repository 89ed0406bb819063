// The touching tests and contact lists answered from the contact map: a box resting on the
// ground (both orientations of the elements, capacity 1 of a two-point manifold), a contact
// disabled by the solver flag that keeps it so, a trigger pair, a box on three segments of one
// chain listed once, the rigidbody forms and the layer test.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Colliders/BoxCollider2D.h"
#include "Modules/Physics2D/Colliders/EdgeCollider2D.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ContactQueriesTest : public test::Physics2DSceneTest
{
protected:
    BoxCollider2D* Box(const char* name, const Vector3f& position, const Vector2f& size, Rigidbody2D** body = nullptr)
    {
        GameObject* gameObject = MakeGameObject(name, position);
        if (body != nullptr)
            *body = AddRigidbody(*gameObject);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize(size);
        return box;
    }
    const ContactMap& Map() const { return world->GetContactMap(); }
};

TEST_F(ContactQueriesTest, ARestingBoxTouchesTheGroundAndListsItsPoints)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    ground->GetGameObject().SetLayer(9);
    Rigidbody2D* body = nullptr;
    BoxCollider2D* box = Box("Box", Vector3f(0.0f, 0.6f, 0.0f), {1.0f, 1.0f}, &body);
    for (int i = 0; i < 60; ++i)
        RunFrame();

    EXPECT_TRUE(world->IsTouching(box, ground));
    EXPECT_TRUE(world->IsTouching(ground, box));
    EXPECT_FALSE(world->IsTouching(box, box));
    EXPECT_FALSE(world->IsTouching(box, nullptr));
    EXPECT_TRUE(body->IsTouching(ground));
    EXPECT_TRUE(world->IsTouchingLayers(box, 1u << 9));
    EXPECT_FALSE(world->IsTouchingLayers(box, 1u << 8));
    EXPECT_TRUE(body->IsTouchingLayers(1u << 9));
    EXPECT_TRUE(box->IsTouching(ground));
    EXPECT_FALSE(box->IsTouching(box));
    EXPECT_FALSE(box->IsTouching(nullptr));
    EXPECT_TRUE(ground->IsTouchingLayers(1u << 0)) << "the box's layer";

    ContactPoint2D points[4];
    ASSERT_EQ(contact_queries::GetPairContacts(Map(), box, ground, points, 4), 2);
    for (int i = 0; i < 2; ++i)
    {
        // From the box toward the ground.
        EXPECT_NEAR(points[i].normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(points[i].normal.y, -1.0f, 1e-6f);
        EXPECT_NEAR(points[i].point.y, 0.0f, 0.02f);
        EXPECT_EQ(points[i].collider, box->GetInstanceID());
        EXPECT_EQ(points[i].otherCollider, ground->GetInstanceID());
        EXPECT_EQ(points[i].rigidbody, body->GetInstanceID());
        EXPECT_EQ(points[i].otherRigidbody, 0);
        EXPECT_EQ(points[i].enabled, 1);
        EXPECT_GT(points[i].normalImpulse, 0.0f);
    }
    ContactPoint2D one[1];
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), box, ground, one, 1), 1);
    EXPECT_EQ(one[0].point, points[0].point) << "point 0 only";
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), box, ground, one, 0), 0);

    // The collider's own list has the other side as each element's collider.
    ASSERT_EQ(contact_queries::GetColliderContacts(Map(), box, points, 4), 2);
    EXPECT_EQ(points[0].collider, ground->GetInstanceID());
    EXPECT_NEAR(points[0].normal.y, 1.0f, 1e-6f) << "from the ground toward the box";
    EXPECT_EQ(contact_queries::GetRigidbodyContacts(Map(), body, points, 4), 2);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    EXPECT_EQ(contact_queries::GetRigidbodyContactColliders(Map(), body, false, colliders), 1);
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0], ground);
}

TEST_F(ContactQueriesTest, ADisabledContactIsNotTouchingButListsItsPoints)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    BoxCollider2D* box = Box("Box", Vector3f(0.0f, 0.5f, 0.0f), {1.0f, 1.0f}, &body);
    for (int i = 0; i < 20; ++i)
        RunFrame();
    ASSERT_TRUE(world->IsTouching(box, ground));
    // As an effector does: disabled until the contact ends.
    b2Contact* contact = body->GetBody()->GetContactList()->contact;
    contact->m_flags |= b2Contact::e_keepDisabledFlag;
    body->SetSleeping(false);
    RunFrame();
    EXPECT_FALSE(world->IsTouching(box, ground));
    ContactPoint2D points[4];
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), box, ground, points, 4), 0);
    ASSERT_EQ(contact_queries::GetColliderContacts(Map(), box, points, 4), 2);
    EXPECT_EQ(points[0].enabled, 0);
}

TEST_F(ContactQueriesTest, TriggerPairsTouchButHaveNoPoints)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    BoxCollider2D* trigger = Box("Trigger", Vector3f(0.0f, 0.0f, 0.0f), {1.0f, 1.0f}, &body);
    trigger->SetIsTrigger(true);
    body->SetGravityScale(0.0f);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(world->IsTouching(trigger, ground));
    ContactPoint2D points[4];
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), trigger, ground, points, 4), 0);
    EXPECT_EQ(contact_queries::GetColliderContacts(Map(), trigger, points, 4), 0);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), trigger, false, colliders), 0);
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), trigger, true, colliders), 1);
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0], ground);
}

TEST_F(ContactQueriesTest, AChainTouchedThroughThreeSegmentsIsListedOnce)
{
    GameObject* chainObject = MakeGameObject("Chain");
    EdgeCollider2D* chain = static_cast<EdgeCollider2D*>(AddComponent(*chainObject, EdgeCollider2D::GetStaticTypeRecord()));
    const Vector2f outline[] = {{-3.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
    ASSERT_TRUE(chain->SetPoints(outline, 4));
    Rigidbody2D* body = nullptr;
    BoxCollider2D* plank = Box("Plank", Vector3f(0.0f, 0.3f, 0.0f), {3.0f, 0.5f}, &body);
    for (int i = 0; i < 30; ++i)
        RunFrame();
    const ContactEntry2D* entry = Map().Find(chain->GetInstanceID(), plank->GetInstanceID());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->touchingCount, 3) << "one solver contact per segment";
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), plank, false, colliders), 1);
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), plank, false, colliders), 0) << "already listed";
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0], chain);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
