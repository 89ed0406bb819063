// The touching tests and contact lists answered from the contact map: a box resting on the
// ground (both orientations of the elements, capacity 1 of a two-point manifold), a contact
// disabled by the solver flag that keeps it so, a trigger pair, a box on three segments of one
// chain listed once, the rigidbody forms and the layer test.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Bodies/QueryFilter2D.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture for the contact queries. Each test builds colliders with Box, runs frames so that the
// solver makes and updates its contacts, then reads them through the world, the components or
// contact_queries with Map(). The queries only see what the last frames left behind, so a scene
// must be run before it is asked about.
class ContactQueriesTest : public test::Physics2DSceneTest
{
protected:
    // With body left null the object gets no rigidbody, and the tests use such a box as fixed
    // ground, wall or floor. With a pointer given, the rigidbody is added before the collider and
    // handed back through it.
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
    // Height 1 centred at -0.5 puts the top face at y = 0. The box below starts at 0.6 with a half
    // height of 0.5, so its underside is 0.1 above the ground and it has to fall before it
    // touches.
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    // A layer other than the box's own tells the two sides apart in the mask checks: 1u << 9 must
    // match through the ground, while 1u << 8 matches neither object.
    ground->GetGameObject().SetLayer(9);
    Rigidbody2D* body = nullptr;
    BoxCollider2D* box = Box("Box", Vector3f(0.0f, 0.6f, 0.0f), {1.0f, 1.0f}, &body);
    // Enough frames to close the 0.1 gap and come to rest, so that the contact carries the box's
    // weight and the impulses checked below are above zero.
    for (int i = 0; i < 60; ++i)
        RunFrame();

    EXPECT_TRUE(world->IsTouching(box, ground));
    EXPECT_TRUE(world->IsTouching(ground, box));
    // A collider never touches itself, and a null second collider is answered with false.
    EXPECT_FALSE(world->IsTouching(box, box));
    EXPECT_FALSE(world->IsTouching(box, nullptr));
    EXPECT_TRUE(body->IsTouching(ground));
    EXPECT_TRUE(world->IsTouchingLayers(box, 1u << 9));
    EXPECT_FALSE(world->IsTouchingLayers(box, 1u << 8));
    EXPECT_TRUE(body->IsTouchingLayers(1u << 9));
    EXPECT_TRUE(box->IsTouching(ground));
    EXPECT_FALSE(box->IsTouching(box));
    EXPECT_FALSE(box->IsTouching(nullptr));
    // The mask is compared with the layer of the other collider, not of the one asked: the ground
    // is on layer 9, yet bit 0 matches through the box.
    EXPECT_TRUE(ground->IsTouchingLayers(1u << 0)) << "the box's layer";

    ContactPoint2D points[4];
    // A flat face on a flat face gives a manifold of two points, so 2 comes back although there is
    // room for 4. The pair form reports from its first argument: collider is the box and the
    // normal leads to the ground.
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
        // The ground has no rigidbody, which is reported as instance ID 0.
        EXPECT_EQ(points[i].otherRigidbody, 0);
        EXPECT_EQ(points[i].enabled, 1);
        EXPECT_GT(points[i].normalImpulse, 0.0f);
    }
    ContactPoint2D one[1];
    // The return value counts the points written, not those available: capacity 1 cuts the
    // two-point manifold to its first point, and capacity 0 gives 0.
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), box, ground, one, 1), 1);
    EXPECT_EQ(one[0].point, points[0].point) << "point 0 only";
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), box, ground, one, 0), 0);

    // The collider's own list has the other side as each element's collider.
    ASSERT_EQ(contact_queries::GetColliderContacts(Map(), box, points, 4), 2);
    // Here the same contact is seen from the other end than in the pair form: collider is now the
    // ground, and the normal's y turns from -1 to 1.
    EXPECT_EQ(points[0].collider, ground->GetInstanceID());
    EXPECT_NEAR(points[0].normal.y, 1.0f, 1e-6f) << "from the ground toward the box";
    EXPECT_EQ(contact_queries::GetRigidbodyContacts(Map(), body, points, 4), 2);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // The bool decides whether trigger contacts are listed. Two points on one ground still make
    // one collider.
    EXPECT_EQ(contact_queries::GetRigidbodyContactColliders(Map(), body, false, colliders), 1);
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0], ground);
}

TEST_F(ContactQueriesTest, ADisabledContactIsNotTouchingButListsItsPoints)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    // Placed exactly on the ground: the underside is at 0.5 - 0.5 = 0.
    BoxCollider2D* box = Box("Box", Vector3f(0.0f, 0.5f, 0.0f), {1.0f, 1.0f}, &body);
    for (int i = 0; i < 20; ++i)
        RunFrame();
    ASSERT_TRUE(world->IsTouching(box, ground));
    // As an effector does: disabled until the contact ends.
    b2Contact* contact = body->GetBody()->GetContactList()->contact;
    contact->m_flags |= b2Contact::e_keepDisabledFlag;
    // A sleeping body's contacts are not updated by the step, so the body is woken for the new
    // flag to take effect in the next frame.
    body->SetSleeping(false);
    RunFrame();
    EXPECT_FALSE(world->IsTouching(box, ground));
    ContactPoint2D points[4];
    // The pair form leaves a disabled contact out, while the collider form still lists its two
    // points and marks them with enabled 0. Callers of the list have to look at that field.
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), box, ground, points, 4), 0);
    ASSERT_EQ(contact_queries::GetColliderContacts(Map(), box, points, 4), 2);
    EXPECT_EQ(points[0].enabled, 0);
}

TEST_F(ContactQueriesTest, TriggerPairsTouchButHaveNoPoints)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    // The trigger spans y from -0.5 to 0.5 and so overlaps the ground, whose top is at 0, by half
    // its height.
    BoxCollider2D* trigger = Box("Trigger", Vector3f(0.0f, 0.0f, 0.0f), {1.0f, 1.0f}, &body);
    trigger->SetIsTrigger(true);
    // A trigger is not held up by what it touches; without gravity it stays in the overlap.
    body->SetGravityScale(0.0f);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(world->IsTouching(trigger, ground));
    ContactPoint2D points[4];
    // A trigger contact has no manifold, so both point forms give 0 even though IsTouching is
    // true. The collider list is the way to find it, and only when triggers are asked for.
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
    // Three segments, meeting at x = -1 and x = 1. The plank is 3 wide and reaches from -1.5 to
    // 1.5, so it lies across both joints and touches all three.
    const Vector2f outline[] = {{-3.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {3.0f, 0.0f}};
    ASSERT_TRUE(chain->SetPoints(outline, 4));
    Rigidbody2D* body = nullptr;
    BoxCollider2D* plank = Box("Plank", Vector3f(0.0f, 0.3f, 0.0f), {3.0f, 0.5f}, &body);
    for (int i = 0; i < 30; ++i)
        RunFrame();
    // The map holds one entry for the pair of colliders and counts the touching solver contacts in
    // it, which is why the list below has the chain once.
    const ContactEntry2D* entry = Map().Find(chain->GetInstanceID(), plank->GetInstanceID());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->touchingCount, 3) << "one solver contact per segment";
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), plank, false, colliders), 1);
    // The list is appended to, not cleared, and the result counts only the colliders added by this
    // call. A second call on the same array finds the chain there and adds 0.
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), plank, false, colliders), 0) << "already listed";
    ASSERT_EQ(colliders.size(), 1u);
    EXPECT_EQ(colliders[0], chain);
}
// The ground check: with gravity to the left, a box in the corner of a floor and a wall touches
// the floor (normal from the floor toward it at 90 degrees) and the wall (0 degrees); a box
// higher up touches only the wall. A filter of 45 to 135 degrees keeps the floor only.
TEST_F(ContactQueriesTest, AGroundFilterKeepsTheFloorAndDropsTheWall)
{
    // Sideways gravity presses both boxes against the wall, so the high box hangs there and does
    // not drop to the floor.
    settings->SetGravity(Vector2f(-10.0f, 0.0f));
    BoxCollider2D* wall = Box("Wall", Vector3f(-0.5f, 0.0f, 0.0f), {1.0f, 20.0f});
    // The floor's z of 2 plays no part in the 2D contact; it is there for the depth filter further
    // down.
    BoxCollider2D* floor = Box("Floor", Vector3f(5.0f, -0.5f, 2.0f), {10.0f, 1.0f});
    Rigidbody2D* cornerBody = nullptr;
    Rigidbody2D* highBody = nullptr;
    BoxCollider2D* corner = Box("Corner", Vector3f(0.6f, 0.5f, 0.0f), {1.0f, 1.0f}, &cornerBody);
    BoxCollider2D* high = Box("High", Vector3f(0.6f, 5.0f, 0.0f), {1.0f, 1.0f}, &highBody);
    // Spans 0.25 to 0.75 on both axes, inside the corner box once that has moved from x = 0.6 to
    // rest against the wall at 0.5.
    BoxCollider2D* zone = Box("Zone", Vector3f(0.5f, 0.5f, 0.0f), {0.5f, 0.5f});
    zone->SetIsTrigger(true);
    for (int i = 0; i < 30; ++i)
        RunFrame();
    ASSERT_TRUE(world->IsTouching(corner, wall));
    ASSERT_TRUE(world->IsTouching(corner, floor));
    ASSERT_TRUE(world->IsTouching(high, wall));
    ASSERT_TRUE(world->IsTouching(corner, zone));

    QueryFilter2D ground;
    ground.filterNormalAngle = true;
    ground.normalAngleMin = 45.0f;
    ground.normalAngleMax = 135.0f;
    EXPECT_TRUE(contact_queries::IsTouchingAny(Map(), corner, ground));
    EXPECT_FALSE(contact_queries::IsTouchingAny(Map(), high, ground));
    // The filter judges the normal from the second collider toward the first. Floor to corner is
    // 90 degrees and passes 45 to 135; wall to corner is 0 degrees and fails.
    EXPECT_TRUE(contact_queries::IsTouchingFiltered(Map(), corner, floor, ground));
    EXPECT_FALSE(contact_queries::IsTouchingFiltered(Map(), corner, wall, ground));
    // Seen from the floor, the normal toward it points down (270 degrees).
    EXPECT_FALSE(contact_queries::IsTouchingFiltered(Map(), floor, corner, ground));

    ContactPoint2D points[8];
    ASSERT_EQ(contact_queries::GetColliderContacts(Map(), corner, ground, points, 8), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(points[i].collider, floor->GetInstanceID());
        EXPECT_NEAR(points[i].normal.y, 1.0f, 1e-5f) << "from the floor toward the box";
    }
    ASSERT_EQ(contact_queries::GetPairContacts(Map(), corner, floor, ground, points, 8), 2);
    // The points keep the pair form's direction, toward the floor, although the filter accepted
    // them by the opposite normal. Testing the reported normal, at 270 degrees, would have dropped
    // both.
    EXPECT_NEAR(points[0].normal.y, -1.0f, 1e-5f) << "from the box toward the floor";
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), corner, wall, ground, points, 8), 0);
    EXPECT_EQ(contact_queries::GetPairContacts(Map(), corner, floor, ground, points, 1), 1);
    EXPECT_EQ(contact_queries::GetRigidbodyContacts(Map(), cornerBody, ground, points, 8), 2);
    EXPECT_EQ(contact_queries::GetRigidbodyContacts(Map(), highBody, ground, points, 8), 0);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    ASSERT_EQ(contact_queries::GetColliderContactColliders(Map(), corner, ground, colliders), 1);
    EXPECT_EQ(colliders[0], floor);

    // Triggers: touching with includeTriggers only, listed only then, never as points.
    QueryFilter2D any;
    any.normalAngleMax = 360.0f;
    EXPECT_FALSE(contact_queries::IsTouchingFiltered(Map(), corner, zone, any));
    any.includeTriggers = true;
    EXPECT_TRUE(contact_queries::IsTouchingFiltered(Map(), corner, zone, any));
    // Cleared because the lists append and skip what they already hold: the floor left from the
    // query above would make the count 2, not 3.
    colliders.clear();
    EXPECT_EQ(contact_queries::GetColliderContactColliders(Map(), corner, any, colliders), 3);
    // The zone passes this filter too, but as a trigger it adds no points.
    EXPECT_EQ(contact_queries::GetColliderContacts(Map(), corner, any, points, 8), 4) << "floor and wall, two points each";

    // Depth: the floor alone sits at z 2; a range given as 3 to 1 is used as 1 to 3.
    QueryFilter2D depth;
    depth.filterDepth = true;
    depth.depthMin = 3.0f;
    depth.depthMax = 1.0f;
    depth.normalAngleMax = 360.0f;
    colliders.clear();
    // Depth is the z of the other collider: the floor's 2 lies within 1 to 3, the wall's 0 does
    // not.
    ASSERT_EQ(contact_queries::GetColliderContactColliders(Map(), corner, depth, colliders), 1);
    EXPECT_EQ(colliders[0], floor);
    // Turns the range inside out, so the floor at 2 is now rejected and the wall at 0 accepted.
    depth.outsideDepth = true;
    EXPECT_FALSE(contact_queries::IsTouchingFiltered(Map(), corner, floor, depth));
    EXPECT_TRUE(contact_queries::IsTouchingFiltered(Map(), corner, wall, depth));
    // Layers.
    QueryFilter2D layers;
    layers.filterLayers = true;
    layers.layerMask = 1 << 4;
    // No frame is run after the layer change, so the filter has to go by the new layer at once.
    // The floor stays on layer 0, which the mask 1 << 4 leaves out.
    wall->GetGameObject().SetLayer(4);
    EXPECT_TRUE(contact_queries::IsTouchingAny(Map(), high, layers));
    EXPECT_FALSE(contact_queries::IsTouchingFiltered(Map(), corner, floor, layers));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
