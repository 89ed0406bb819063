// Collision and trigger messages in the player's frame: a receiving component on each game
// object logs what it hears. Touching and separating, a trigger in and out within one step, a
// box falling asleep, the receivers of a collider on a rigidbody's child, a rebuild while
// resting, ignored pairs, disabling with callbacks on disable; the point records against the
// solver contact's world manifold; the contact filter's rules as a table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Contacts/CollisionObjects2D.h"
#include "Modules/Physics2D/Contacts/ContactMap.h"
#include "Modules/Physics2D/Solver/Collision/Collision.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/Tests/Support/ContactLog2D.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/World/Physics2DContactFilter.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs small scenes of box colliders through whole frames and checks the text that the
// ContactLog2D components collected. Box builds a game object with such a component on it,
// RestingPair lets a box settle on a ground, and BothSides and Heard write the expected text. Take
// empties the log as it returns it, so tests call it once to drop what came before and again to
// read the phase they look at. The later tests go on to the contact map's entry, its point
// records, the gathered contact list and the filter.
class ContactMessagesTest : public test::Physics2DSceneTest
{
protected:
    void SetUp() override
    {
        Physics2DSceneTest::SetUp();
        // The log is static and outlives a single test, so whatever an earlier one left in it is
        // dropped here.
        test::ContactLog2D::Take();
    }
    BoxCollider2D* Box(const char* name, const Vector3f& position, const Vector2f& size, Rigidbody2D** body = nullptr,
                       RigidbodyType2D type = kRigidbodyType2DDynamic)
    {
        GameObject* gameObject = MakeGameObject(name, position);
        AddComponent(*gameObject, test::ContactLog2D::GetStaticTypeRecord());
        // Without a body pointer no rigidbody is added and the type is not used. Otherwise the
        // rigidbody comes before the collider, so it is already on the game object when the
        // collider is added.
        if (body != nullptr)
            *body = AddRigidbody(*gameObject, type);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize(size);
        return box;
    }
    // A ground box on the ground body and a box resting on it after the given frames.
    void RestingPair(BoxCollider2D*& ground, BoxCollider2D*& box, Rigidbody2D*& body, int frames = 150)
    {
        ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
        // The ground's top is at -0.5 + 0.5 = 0 and the box's bottom at 0.6 - 0.5 = 0.1, so the
        // box drops a short way before it rests.
        box = Box("Box", Vector3f(0.0f, 0.6f, 0.0f), {1.0f, 1.0f}, &body);
        for (int i = 0; i < frames; ++i)
            RunFrame();
        // Drops the Enter and Stay messages of the landing, so the caller reads only what its own
        // changes cause.
        test::ContactLog2D::Take();
    }
    // "<first>.<message>(<first>,...) <second>.<message>(<second>,...)" in pair order.
    static std::string BothSides(const Collider2D& a, const Collider2D& b, const std::string& message, const std::string& pointsA,
                                 const std::string& pointsB)
    {
        // The collider with the smaller instance ID hears first. With the ground's ID the smaller,
        // an Enter reads "Ground.Enter(Ground,2) Box.Enter(Box,2)".
        const bool aFirst = a.GetInstanceID() < b.GetInstanceID();
        const std::string first = Heard(a, message, pointsA);
        const std::string second = Heard(b, message, pointsB);
        std::string both = aFirst ? first : second;
        both += ' ';
        both += aFirst ? second : first;
        return both;
    }
    // "<name>.<message>(<name>,<points>)".
    static std::string Heard(const Collider2D& collider, const std::string& message, const std::string& points)
    {
        // The name stands both for the receiver and for the collider on its side, so this form
        // does not fit a rigidbody that hears for a child's collider, as in "Body.Enter(Child,2)".
        const std::string name = collider.GetGameObject().GetName();
        std::string entry = name;
        entry += '.';
        entry += message;
        entry += '(';
        entry += name;
        entry += ',';
        entry += points;
        entry += ')';
        return entry;
    }
};

TEST_F(ContactMessagesTest, TouchingInOneStepAndSeparatingInTheNext)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, 0.0f, 0.0f), {1.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    BoxCollider2D* mover = Box("Mover", Vector3f(0.0f, 0.2f, 0.0f), {1.0f, 1.0f}, &body, kRigidbodyType2DKinematic);
    // A kinematic body and a static one do not collide otherwise; the filter table at the end has
    // both cases.
    body->SetUseFullKinematicContacts(true);
    // Three units a step: touching when the step begins, far apart when the next one does.
    body->GetBody()->SetLinearVelocity(b2Vec2(150.0f, 0.0f));
    RunFrame();
    // Enter is heard although the mover is already about three units away by the end of this
    // frame, because the touch was found as the step began. The separation is found only by the
    // next step.
    EXPECT_EQ(test::ContactLog2D::Take(), BothSides(*ground, *mover, "Enter", "2", "2"));
    RunFrame();
    EXPECT_EQ(test::ContactLog2D::Take(), BothSides(*ground, *mover, "Exit", "0", "0")) << "no Stay";
    RunFrame();
    EXPECT_EQ(test::ContactLog2D::Take(), "");
    // The entry has to be gone once its Exit was sent, or ended pairs would pile up in the map.
    EXPECT_EQ(world->GetContactMap().size(), 0u);
}

TEST_F(ContactMessagesTest, ATriggerInAndOutWithinOneStepHearsEnterThenExit)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, 0.0f, 0.0f), {1.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    BoxCollider2D* mover = Box("Mover", Vector3f(0.0f, 0.2f, 0.0f), {1.0f, 1.0f}, &body, kRigidbodyType2DKinematic);
    // Being a trigger is enough for this kinematic body to meet the static ground, so full
    // kinematic contacts are not switched on here.
    mover->SetIsTrigger(true);
    body->GetBody()->SetLinearVelocity(b2Vec2(150.0f, 0.0f));
    RunFrame();
    const bool groundFirst = ground->GetInstanceID() < mover->GetInstanceID();
    // Both sides hear Enter before either hears Exit. Trigger messages name the other collider and
    // carry no point count, so BothSides cannot build this text.
    EXPECT_EQ(test::ContactLog2D::Take(), groundFirst ? "Ground.TriggerEnter(Mover) Mover.TriggerEnter(Ground) Ground.TriggerExit(Mover) Mover.TriggerExit(Ground)"
                                                      : "Mover.TriggerEnter(Ground) Ground.TriggerEnter(Mover) Mover.TriggerExit(Ground) Ground.TriggerExit(Mover)");
    RunFrame();
    EXPECT_EQ(test::ContactLog2D::Take(), "");
}

TEST_F(ContactMessagesTest, StayStopsWhileTheBoxSleeps)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    Box("Box", Vector3f(0.0f, 0.6f, 0.0f), {1.0f, 1.0f}, &body);
    (void)ground;
    std::string log;
    for (int i = 0; i < 20; ++i)
        RunFrame();
    log = test::ContactLog2D::Take();
    EXPECT_NE(log.find("Box.Enter"), std::string::npos);
    EXPECT_NE(log.find("Box.Stay"), std::string::npos);
    int frames = 0;
    // The limit of 400 frames keeps the test from hanging if the box never falls asleep; the
    // assertion after the loop reports that case.
    while (!body->IsSleeping() && frames++ < 400)
        RunFrame();
    ASSERT_TRUE(body->IsSleeping());
    // Drops the Stay messages sent on the way to sleep, which would otherwise be taken for
    // messages of a sleeping box.
    test::ContactLog2D::Take();
    for (int i = 0; i < 20; ++i)
        RunFrame();
    EXPECT_EQ(test::ContactLog2D::Take(), "") << "no Stay while asleep, no Exit";
    body->SetSleeping(false);
    RunFrame();
    EXPECT_NE(test::ContactLog2D::Take().find("Box.Stay"), std::string::npos) << "awake again";
}

TEST_F(ContactMessagesTest, TheRigidbodyOfAChildColliderHearsAfterIt)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    GameObject* parent = MakeGameObject("Body", Vector3f(0.0f, 0.6f, 0.0f));
    AddComponent(*parent, test::ContactLog2D::GetStaticTypeRecord());
    AddRigidbody(*parent);
    GameObject* child = MakeGameObject("Child", Vector3f(0.0f, 0.6f, 0.0f), Quaternionf::identity(), parent->QueryTransform());
    AddComponent(*child, test::ContactLog2D::GetStaticTypeRecord());
    BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*child, BoxCollider2D::GetStaticTypeRecord()));
    std::string log;
    // Stops at the first frame in which anything was heard, so the log holds the Enter messages
    // alone and no Stay of a later frame.
    for (int i = 0; i < 10 && log.empty(); ++i)
    {
        RunFrame();
        log = test::ContactLog2D::Take();
    }
    // One side is finished before the other begins: the child and then its rigidbody's object,
    // with the ground wholly before or after both. The ground has no rigidbody and so hears once.
    const bool groundFirst = ground->GetInstanceID() < box->GetInstanceID();
    EXPECT_EQ(log, groundFirst ? "Ground.Enter(Ground,2) Child.Enter(Child,2) Body.Enter(Child,2)"
                               : "Child.Enter(Child,2) Body.Enter(Child,2) Ground.Enter(Ground,2)");
}

TEST_F(ContactMessagesTest, ARebuildWhileRestingSendsNoExitOrEnter)
{
    BoxCollider2D* ground = nullptr;
    BoxCollider2D* box = nullptr;
    Rigidbody2D* body = nullptr;
    RestingPair(ground, box, body, 30);
    // Both setters change the collider's shape, but so little that the box goes on resting: the
    // lower height lifts its bottom edge by only 0.0005.
    box->SetOffset(Vector2f(0.001f, 0.0f));
    box->SetSize(Vector2f(1.0f, 0.999f));
    std::string log;
    for (int i = 0; i < 5; ++i)
    {
        RunFrame();
        log += ' ';
        log += test::ContactLog2D::Take();
    }
    EXPECT_EQ(log.find("Exit"), std::string::npos) << log;
    EXPECT_EQ(log.find("Enter"), std::string::npos) << log;
    // The pair went on through the rebuild (its Stay messages stop once the box sleeps).
    const ContactEntry2D* entry = world->GetContactMap().Find(ground->GetInstanceID(), box->GetInstanceID());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, kContactStateStay);
    // Still one: the contact of the old fixtures must not be counted beside the contact of the new
    // ones.
    EXPECT_EQ(entry->touchingCount, 1);
    EXPECT_FALSE(entry->rebuilding);
}

TEST_F(ContactMessagesTest, IgnoringARestingPairEndsItAndUndoingLetsItTouchAgain)
{
    BoxCollider2D* ground = nullptr;
    BoxCollider2D* box = nullptr;
    Rigidbody2D* body = nullptr;
    RestingPair(ground, box, body);
    world->IgnoreCollision(ground, box, true);
    // Asked with the colliders the other way round than they were set, as the ignored pair has no
    // order. The undo below swaps them again.
    EXPECT_TRUE(world->GetIgnoreCollision(box, ground));
    RunFrame();
    // Exit comes with the next frame's pass although the boxes still lie against each other, and
    // it carries no points.
    EXPECT_EQ(test::ContactLog2D::Take(), BothSides(*ground, *box, "Exit", "0", "0"));
    world->IgnoreCollision(box, ground, false);
    EXPECT_FALSE(world->GetIgnoreCollision(ground, box));
    // Two frames are run and only the presence of each Enter is checked, without its point count,
    // so a Stay in the second frame does no harm.
    RunFrame();
    RunFrame();
    const std::string log = test::ContactLog2D::Take();
    EXPECT_NE(log.find("Box.Enter(Box"), std::string::npos) << log;
    EXPECT_NE(log.find("Ground.Enter(Ground"), std::string::npos) << log;
}

TEST_F(ContactMessagesTest, DisablingSendsExitAtOnceOnlyWithCallbacksOnDisable)
{
    for (bool callbacksOnDisable : {true, false})
    {
        SCOPED_TRACE(callbacksOnDisable ? "callbacks on disable" : "at the next pass");
        settings->SetCallbacksOnDisable(callbacksOnDisable);
        BoxCollider2D* ground = nullptr;
        BoxCollider2D* box = nullptr;
        Rigidbody2D* body = nullptr;
        RestingPair(ground, box, body, 30);
        box->SetEnabled(false);
        // Read before any frame runs, so this holds only what SetEnabled itself sent. What the
        // following pass sends goes into the next string, and exactly one of the two must hold the
        // Exit.
        const std::string now = test::ContactLog2D::Take();
        RunFrame();
        const std::string next = test::ContactLog2D::Take();
        // Built while both game objects still exist, as it reads their names and instance IDs.
        const std::string exit = BothSides(*ground, *box, "Exit", "0", "0");
        EXPECT_EQ(now, callbacksOnDisable ? exit : "");
        EXPECT_EQ(next, callbacksOnDisable ? "" : exit);
        // The second round builds its own ground and box, so those of the first have to go, and
        // with them the pair's entry in the map.
        DestroyObjectImmediate(&box->GetGameObject());
        DestroyObjectImmediate(&ground->GetGameObject());
        EXPECT_EQ(world->GetContactMap().size(), 0u);
    }
}

TEST_F(ContactMessagesTest, PointRecordsAreTheSolverContactsWorldManifold)
{
    BoxCollider2D* ground = nullptr;
    BoxCollider2D* box = nullptr;
    Rigidbody2D* body = nullptr;
    // GetWorldManifold works from the bodies' poses at the moment of the call, so the comparison
    // below is made with the box at rest.
    RestingPair(ground, box, body, 60);
    const ContactEntry2D* entry = world->GetContactMap().Find(ground->GetInstanceID(), box->GetInstanceID());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->state, kContactStateStay);
    EXPECT_EQ(entry->touchingCount, 1);
    EXPECT_TRUE(entry->enabled);
    // There is one record for each touching solver contact, not for each point: the box's two
    // corners share a record with a pointCount of 2.
    ASSERT_EQ(entry->points.size(), 1u);
    const ContactPointRecord2D& record = entry->points[0];
    ASSERT_EQ(record.pointCount, 2);

    // The head of the body's contact list is enough, as the ground is the only thing the box can
    // touch in this scene.
    b2Contact* contact = body->GetBody()->GetContactList()->contact;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const bool boxFirst = box->GetInstanceID() < ground->GetInstanceID();
    // From the second collider toward the first: up when the box is first.
    EXPECT_NEAR(record.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(record.normal.y, boxFirst ? 1.0f : -1.0f, 1e-6f);
    // The solver orders its fixtures by its own rules and the map by instance ID, so which of them
    // is first has to be looked up through the fixture's user data.
    const bool aIsFirst = contact->GetFixtureA()->GetUserData() == (boxFirst ? static_cast<void*>(box) : static_cast<void*>(ground));
    // The solver's normal runs from A to B and the record's from second to first, so it is negated
    // when A is first. With the ground as A and first, the solver has (0, 1) and the record (0,
    // -1).
    EXPECT_FLOAT_EQ(record.normal.y, aIsFirst ? -manifold.normal.y : manifold.normal.y);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(record.points[i].x, manifold.points[i].x);
        EXPECT_FLOAT_EQ(record.points[i].y, manifold.points[i].y);
        EXPECT_FLOAT_EQ(record.separations[i], manifold.separations[i]);
        EXPECT_NEAR(record.points[i].y, 0.0f, 0.02f) << "on the ground's top";
        EXPECT_GT(record.normalImpulses[i], 0.0f) << "the box's weight";
    }
    // The order of the two points is not fixed, hence the absolute value; their distance is the
    // box's width of 1.
    EXPECT_NEAR(std::fabs(record.points[0].x - record.points[1].x), 1.0f, 0.03f) << "the box's two corners";

    // Box2D's own collision of the same two polygons at the same poses.
    auto peerShape = [](const b2Fixture& fixture) {
        // The cast holds because both colliders in this scene are boxes, whose fixtures carry
        // polygon shapes.
        const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(fixture.GetShape());
        peer::Shape shape{};
        shape.kind = peer::ShapeKind::Polygon;
        // The radius has to come along, as the world manifold subtracts both radii when it works
        // out the separations.
        shape.radius = polygon.m_radius;
        shape.count = polygon.m_count;
        for (int i = 0; i < polygon.m_count; ++i)
        {
            shape.points[i] = {polygon.m_vertices[i].x, polygon.m_vertices[i].y};
            shape.normals[i] = {polygon.m_normals[i].x, polygon.m_normals[i].y};
        }
        shape.centroid = {polygon.m_centroid.x, polygon.m_centroid.y};
        return shape;
    };
    auto peerPose = [](const b2Fixture& fixture) {
        const b2Transform& xf = fixture.GetBody()->GetTransform();
        return peer::Pose{{xf.p.x, xf.p.y}, xf.q.s, xf.q.c};
    };
    const b2Fixture& fixtureA = *contact->GetFixtureA();
    const b2Fixture& fixtureB = *contact->GetFixtureB();
    // A and B go in as the solver has them. Swapped, the normal could come out reversed and the
    // points in another order, and the comparison by index would fail.
    const peer::Manifold peerManifold = peer::Collide(peerShape(fixtureA), peerPose(fixtureA), peerShape(fixtureB), peerPose(fixtureB));
    ASSERT_EQ(peerManifold.pointCount, 2);
    const peer::WorldManifold peerWorld = peer::InitializeWorldManifold(peerManifold, peerPose(fixtureA), fixtureA.GetShape()->m_radius,
                                                                        peerPose(fixtureB), fixtureB.GetShape()->m_radius);
    // The same turn from A-to-B into second-to-first as above, now applied to the peer's normal.
    const float sign = aIsFirst ? -1.0f : 1.0f;
    EXPECT_NEAR(record.normal.x, sign * peerWorld.normal.x, 1e-4f);
    EXPECT_NEAR(record.normal.y, sign * peerWorld.normal.y, 1e-4f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(record.points[i].x, peerWorld.points[i].x, 1e-4f);
        EXPECT_NEAR(record.points[i].y, peerWorld.points[i].y, 1e-4f);
        EXPECT_NEAR(record.separations[i], peerWorld.separations[i], 1e-4f);
    }
}

TEST_F(ContactMessagesTest, ACollisionIsSeenFromTheReceivingSide)
{
    BoxCollider2D* ground = Box("Ground", Vector3f(0.0f, -0.5f, 0.0f), {20.0f, 1.0f});
    Rigidbody2D* body = nullptr;
    // The box's bottom starts 1.5 above the ground's top, so that it lands with enough speed for
    // the velocity checks below.
    BoxCollider2D* box = Box("Box", Vector3f(0.0f, 2.0f, 0.0f), {1.0f, 1.0f}, &body);
    std::string log;
    // The records are kept apart from the text log, so Take does not empty them and they need a
    // call of their own.
    test::ContactLog2D::TakeRecords();
    for (int i = 0; i < 60 && log.find("Enter") == std::string::npos; ++i)
    {
        RunFrame();
        log = test::ContactLog2D::Take();
    }
    const std::vector<Collision2DRecord> records = test::ContactLog2D::TakeRecords();
    // One record for each receiving side. The loop ends with the frame of the Enter, as a later
    // Stay could add more.
    ASSERT_EQ(records.size(), 2u) << log;
    for (const Collision2DRecord& record : records)
    {
        // A record's collider is the receiver's own, which tells the two sides apart without
        // relying on the order they came in.
        const bool boxReceives = record.collider == box->GetInstanceID();
        SCOPED_TRACE(boxReceives ? "the box's side" : "the ground's side");
        EXPECT_EQ(record.otherCollider, boxReceives ? ground->GetInstanceID() : box->GetInstanceID());
        // The ground has no rigidbody, which is written as 0 on whichever side it appears.
        EXPECT_EQ(record.rigidbody, boxReceives ? body->GetInstanceID() : 0);
        EXPECT_EQ(record.otherRigidbody, boxReceives ? 0 : body->GetInstanceID());
        EXPECT_EQ(record.enabled, 1);
        // The other body's velocity minus the receiving one's: the falling box seen from the
        // ground comes down, the ground seen from the box comes up.
        EXPECT_NEAR(record.relativeVelocity.x, 0.0f, 1e-3f);
        if (boxReceives)
            EXPECT_GT(record.relativeVelocity.y, 1.0f);
        else
            EXPECT_LT(record.relativeVelocity.y, -1.0f);
    }

    // The collision's contact list for the box's side: the ground as each point's collider, the
    // normal from it toward the box.
    dynamic_array<ContactPoint2D> points(kMemTempAlloc);
    GatherCollisionContacts(world->GetContactMap(), ground->GetInstanceID(), box->GetInstanceID(), 0, body->GetInstanceID(), true, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].normal.y, 1.0f, 1e-6f);
    EXPECT_EQ(points[0].collider, ground->GetInstanceID());
    EXPECT_EQ(points[0].otherRigidbody, body->GetInstanceID());
    // The same pair asked for from the other side: the IDs change places and the normal turns from
    // 1 to -1. The array still holds two points, so a call replaces its content and does not
    // append.
    GatherCollisionContacts(world->GetContactMap(), box->GetInstanceID(), ground->GetInstanceID(), body->GetInstanceID(), 0, true, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].normal.y, -1.0f, 1e-6f);
    // No entry, or an ended pair: nothing.
    GatherCollisionContacts(world->GetContactMap(), box->GetInstanceID(), box->GetInstanceID() + 1000, 0, 0, true, points);
    EXPECT_TRUE(points.empty());
    // The pair has to be taken up again as a trigger pair, so a frame is run before the contacts
    // are asked for.
    box->SetIsTrigger(true);
    RunFrame();
    GatherCollisionContacts(world->GetContactMap(), ground->GetInstanceID(), box->GetInstanceID(), 0, 0, true, points);
    EXPECT_TRUE(points.empty()) << "a trigger pair has no points";
}

TEST_F(ContactMessagesTest, TheFilterAppliesBodiesTriggersLayersAndIgnoredPairs)
{
    struct Row
    {
        const char* name;
        RigidbodyType2D typeA; // the static type stands for no rigidbody as well
        bool fullKinematicA;
        bool triggerA;
        RigidbodyType2D typeB;
        int layerA, layerB;
        bool ignoreLayers, ignorePair, disableB;
        bool expected;
    };
    const RigidbodyType2D dynamic = kRigidbodyType2DDynamic, kinematic = kRigidbodyType2DKinematic, fixed = kRigidbodyType2DStatic;
    // The rows differ from one another in few inputs, so a failing one points at its rule.
    // "kinematic and static", for one, is refused, and turning on either full kinematic contacts
    // or the trigger flag makes it pass.
    const Row rows[] = {
        {"dynamic and static", dynamic, false, false, fixed, 0, 0, false, false, false, true},
        {"kinematic and static", kinematic, false, false, fixed, 0, 0, false, false, false, false},
        {"full-kinematic and static", kinematic, true, false, fixed, 0, 0, false, false, false, true},
        {"kinematic and kinematic", kinematic, false, false, kinematic, 0, 0, false, false, false, false},
        {"a kinematic trigger and static", kinematic, false, true, fixed, 0, 0, false, false, false, true},
        {"a static trigger and static", fixed, false, true, fixed, 0, 0, false, false, false, true},
        {"layers that collide", dynamic, false, false, fixed, 8, 9, false, false, false, true},
        {"layers that ignore each other", dynamic, false, false, fixed, 8, 9, true, false, false, false},
        {"an ignored pair", dynamic, false, false, fixed, 0, 0, false, true, false, false},
        {"a disabled collider", dynamic, false, false, fixed, 0, 0, false, false, true, false},
    };
    // Made once, ahead of the changes each row makes to the settings and the ignored pairs, so the
    // filter has to look at their current state whenever it is asked.
    Physics2DContactFilter filter(*world);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rigidbody2D* bodyA = nullptr;
        Rigidbody2D* bodyB = nullptr;
        BoxCollider2D* a = Box("A", Vector3f(0.0f, 0.0f, 0.0f), {1.0f, 1.0f}, &bodyA, row.typeA);
        // Five units from A, and no frame is run: the filter is asked directly and the answer does
        // not depend on the boxes touching.
        BoxCollider2D* b = Box("B", Vector3f(5.0f, 0.0f, 0.0f), {1.0f, 1.0f}, &bodyB, row.typeB);
        bodyA->SetUseFullKinematicContacts(row.fullKinematicA);
        a->SetIsTrigger(row.triggerA);
        a->GetGameObject().SetLayer(row.layerA);
        b->GetGameObject().SetLayer(row.layerB);
        settings->IgnoreLayerCollision(8, 9, row.ignoreLayers);
        world->IgnoreCollision(a, b, row.ignorePair);
        // Fetched after the changes above, since one that replaces a collider's fixtures would
        // leave an earlier pointer dangling.
        b2Fixture* fixtureA = a->GetFixtures()[0];
        b2Fixture* fixtureB = b->GetFixtures()[0];
        // The flag alone, as while a disable is under way: the fixtures are still there.
        if (row.disableB)
            b->Behaviour::SetEnabled(false);
        EXPECT_EQ(filter.ShouldCollide(fixtureA, fixtureB), row.expected);
        EXPECT_EQ(filter.ShouldCollide(fixtureB, fixtureA), row.expected) << "either order";
        // The flag was cleared through Behaviour alone, past the collider's own SetEnabled, and is
        // put back the same way so that the collider is destroyed in the state its fixtures are
        // in.
        if (row.disableB)
            b->Behaviour::SetEnabled(true);
        // The settings outlive the row's two objects, so the layer pair is set back to colliding
        // here.
        settings->IgnoreLayerCollision(8, 9, false);
        DestroyObjectImmediate(&a->GetGameObject());
        DestroyObjectImmediate(&b->GetGameObject());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
