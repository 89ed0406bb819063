// The collider base through the tests' box collider: its stored form and repairs, the body it
// chooses and the shape matrix, the material order, the density rule and its warning, the
// composite-flag error, the rebuild tolerances, a disabled collider, the world outliving its
// colliders, and a collider destroyed while its body's teardown walks the attached colliders.
#include "Modules/Physics2D/Bodies/Collider2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Tests/Support/Physics2DSceneTest.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestBoxCollider2D;

// Adds to the scene fixture a list of objects that belong to no game object, and helpers that read
// a collider's polygon back in world space. The same expected corners then hold whether the
// fixture sits on the ground body or on a rigidbody.
class Collider2DTest : public test::Physics2DSceneTest
{
protected:
    void TearDown() override
    {
        // The loose objects go before the base class takes its scene down, so they are deleted
        // while what the base set up still stands.
        for (Object* object : m_Assets)
            Object::Delete(object);
        Physics2DSceneTest::TearDown();
    }
    // A collider of no game object.
    TestBoxCollider2D* MakeLoose()
    {
        Object* object = ProduceObject(nullptr, TestBoxCollider2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Assets.push_back(object);
        TestBoxCollider2D* collider = static_cast<TestBoxCollider2D*>(object);
        // The density of 1 and the default stream that ClassStoredFormAndTypeTree compares with
        // are read after this call.
        collider->Reset();
        return collider;
    }
    PhysicsMaterial2D* MakeMaterial(float friction, float bounciness)
    {
        // The material joins m_Assets, so TearDown deletes it. A test that uses one must not
        // delete it itself, or it would be deleted twice.
        PhysicsMaterial2D* material = PhysicsMaterial2D::CreateForScript(nullptr, "Material");
        m_Assets.push_back(material);
        material->SetFriction(friction);
        material->SetBounciness(bounciness);
        return material;
    }
    // The world-space corners of the collider's one polygon, in the solver's order.
    static std::vector<b2Vec2> WorldCorners(const Collider2D& collider)
    {
        std::vector<b2Vec2> corners;
        // No shape, or more than one, gives an empty list. ExpectCorners then fails on the size,
        // and no missing fixture is read.
        if (collider.GetShapeCount() != 1)
            return corners;
        b2Fixture* fixture = collider.GetFixtures()[0];
        // The cast is unchecked, so this helper suits only colliders whose shape is a polygon, as
        // the test box's is.
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        // The solver keeps vertices in body space. The body's transform takes them to the world,
        // which makes the result independent of which body carries the fixture.
        for (int32_t i = 0; i < polygon->m_count; ++i)
            corners.push_back(b2Mul(fixture->GetBody()->GetTransform(), polygon->m_vertices[i]));
        return corners;
    }
    // Every expected corner has a polygon corner within 1e-5.
    static void ExpectCorners(const std::vector<b2Vec2>& corners, const std::vector<b2Vec2>& expected)
    {
        // A failed assertion here returns from this helper alone; the calling test goes on with
        // its next line.
        ASSERT_EQ(corners.size(), expected.size());
        for (const b2Vec2& want : expected)
        {
            // Corners are matched in whatever order they come, because the solver may start the
            // polygon at another vertex than the caller's list does.
            bool found = false;
            for (const b2Vec2& corner : corners)
                found = found || (std::fabs(corner.x - want.x) < 1e-5f && std::fabs(corner.y - want.y) < 1e-5f);
            EXPECT_TRUE(found) << want.x << ", " << want.y;
        }
    }

private:
    // Objects owned by the test fixture. TearDown deletes them in the order they were made.
    std::vector<Object*> m_Assets;
};

// A turn about z, built from the half angle as quaternions need. For 90 degrees the half is 45, so
// z and w both come out near 0.7071.
Quaternionf AboutZ(float degrees)
{
    const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// The corners of a w x h box turned by degrees about its centre (cx, cy), by plain trigonometry.
std::vector<b2Vec2> BoxCorners(float cx, float cy, float w, float h, float degrees)
{
    // Worked in double and with its own value of pi, so the expected corners do not come from the
    // engine constant that AboutZ uses.
    const double angle = degrees * 3.14159265358979323846 / 180.0;
    std::vector<b2Vec2> corners;
    // The signs run counterclockwise from the lower left corner. The first element spells out
    // std::pair so that the type of the whole list can be deduced.
    for (const auto& [sx, sy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
    {
        const double x = 0.5 * w * sx;
        const double y = 0.5 * h * sy;
        // For a 2 x 1 box turned 90 degrees, the corner with signs (1, -1) has x = 1 and y = -0.5,
        // and lands at (cx + 0.5, cy + 1).
        corners.emplace_back(static_cast<float>(cx + x * std::cos(angle) - y * std::sin(angle)),
                             static_cast<float>(cy + x * std::sin(angle) + y * std::cos(angle)));
    }
    return corners;
}

// Follows one collider from its defaults through a read of changed values and back to bytes, then
// checks the layout that the type tree declares for the same fields.
TEST_F(Collider2DTest, ClassStoredFormAndTypeTree)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("Collider2D", false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 53);
    EXPECT_EQ(type->base, Behaviour::GetStaticTypeRecord());
    // Producing the base type gives null instead of an object, which is why the tests go through
    // the box collider.
    EXPECT_EQ(ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister), nullptr) << "abstract";

    TestBoxCollider2D* collider = MakeLoose();
    EXPECT_EQ(collider->GetDensity(), 1.0f);
    EXPECT_EQ(collider->GetErrorState(), kColliderErrorNone);
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*collider)), test::Physics2DBytes(test::Physics2DWrittenStream("collider")));

    // 2.5, 0.25 and -1.5 are exact in binary, so the values read back can be compared for plain
    // equality.
    const dynamic_array<uint8_t> expected =
        test::Physics2DWrittenStream("collider", "density=2.5 is_trigger=1 used_by_effector=1 used_by_composite=1 offset_x=0.25 offset_y=-1.5");
    // The rows expected further down account for 27 of these bytes: 4 for the density, 12 for the
    // material link, 3 for the flags and 8 for the offset.
    ASSERT_EQ(expected.size(), 44u);
    // The composite flag holds only on a collider that can be composited; the repair table in the
    // next test clears it otherwise. The capability is therefore set before the read.
    collider->SetCapability(kCompositeCapabilityShapes);
    // The count of bytes consumed must match the stream, so a field read too short or too long
    // shows even where the values look right.
    EXPECT_EQ(test::ReadObjectBytes(expected, *collider), expected.size());
    EXPECT_EQ(collider->GetDensity(), 2.5f);
    EXPECT_TRUE(collider->GetIsTrigger());
    EXPECT_TRUE(collider->GetUsedByEffector());
    EXPECT_TRUE(collider->GetUsedByComposite());
    EXPECT_EQ(collider->GetOffset(), Vector2f(0.25f, -1.5f));
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*collider)), test::Physics2DBytes(expected));

    TypeTree tree;
    test::BuildObjectTypeTree(*MakeLoose(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Guards the slice below: with fewer than five rows, begin() + 5 would lie past the end.
    ASSERT_GE(rows.size(), 5u);
    // After Behaviour's link and enabled flag.
    const std::vector<test::NodeRow> ours(rows.begin() + 5, rows.end());
    // The sizes of nested rows add up to their parent's: 4 + 8 = 12 for the material link and 4 +
    // 4 = 8 for the offset. The order is the stored order, so moving a field changes the stream as
    // well.
    const std::vector<test::NodeRow> expectedRows = {
        {1, "m_Density", "float", 4, 0},
        {1, "m_Material", "PPtr<PhysicsMaterial2D>", 12, 0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_IsTrigger", "bool", 1, 0},
        {1, "m_UsedByEffector", "bool", 1, 0},
        {1, "m_UsedByComposite", "bool", 1, 0x800000 | 0x4000},
        {1, "m_Offset", "Vector2f", 8, 0x200000},
        {2, "x", "float", 4, 0x200000},
        {2, "y", "float", 4, 0x200000},
    };
    EXPECT_EQ(ours, expectedRows);
    // Confirms that the slice was cut at the right place, with the enabled flag as the last row
    // before the collider's own.
    EXPECT_EQ(rows[4].name, "m_Enabled");
}

TEST_F(Collider2DTest, TheConsistencyCheckRepairs)
{
    // One repair case: the fields that replace defaults in the stream, the capability set
    // beforehand, and the state expected after the check.
    struct Row
    {
        const char* fields;
        CompositeCapability2D capability;
        float density;
        Vector2f offset;
        bool usedByComposite;
    };
    // One component that is not finite resets the whole offset: x = 3 with y infinite gives (0,
    // 0), not (3, 0). Density is held to the range 0 to 1e6, so -1 becomes 0 and 2000000 becomes
    // 1e6. The last two rows differ only in capability, which decides whether the composite flag
    // survives.
    const Row rows[] = {
        {"offset_x=nan offset_y=0", kCompositeCapabilityNone, 1.0f, {0.0f, 0.0f}, false},
        {"offset_x=3 offset_y=inf", kCompositeCapabilityNone, 1.0f, {0.0f, 0.0f}, false},
        {"offset_x=3 offset_y=-4 density=-1", kCompositeCapabilityNone, 0.0f, {3.0f, -4.0f}, false},
        {"density=2000000", kCompositeCapabilityNone, 1e6f, {0.0f, 0.0f}, false},
        {"used_by_composite=1", kCompositeCapabilityNone, 1.0f, {0.0f, 0.0f}, false},
        {"used_by_composite=1", kCompositeCapabilityShapes, 1.0f, {0.0f, 0.0f}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fields);
        const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("collider", row.fields);
        TestBoxCollider2D* read = MakeLoose();
        read->SetCapability(row.capability);
        ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
        // The check is called by hand after the read, and the expectations below describe the
        // state it leaves.
        read->CheckConsistency();
        EXPECT_EQ(read->GetDensity(), row.density);
        EXPECT_EQ(read->GetOffset(), row.offset);
        EXPECT_EQ(read->GetUsedByComposite(), row.usedByComposite);
    }
}

TEST_F(Collider2DTest, TheBodyIsTheOwnTheNearestAncestorsOrTheGround)
{
    // On the ground body: world-space corners.
    GameObject* loose = MakeGameObject("Loose", Vector3f(3.0f, 4.0f, 1.0f), AboutZ(30.0f));
    TestBoxCollider2D* onGround = AddBox(*loose);
    onGround->SetSize(Vector2f(2.0f, 1.0f));
    ASSERT_EQ(onGround->GetShapeCount(), 1);
    EXPECT_EQ(onGround->GetAttachedBody(), world->GetGroundBody());
    // The ground body belongs to no Rigidbody2D, so a collider can have a solver body and still
    // report no rigidbody.
    EXPECT_EQ(onGround->GetAttachedRigidbody(true), nullptr);
    ExpectCorners(WorldCorners(*onGround), BoxCorners(3.0f, 4.0f, 2.0f, 1.0f, 30.0f));
    EXPECT_EQ(onGround->GetBodyScale(), Vector3f(1.0f, 1.0f, 1.0f));

    // A body added later takes the collider; the vertices are then in its space.
    Rigidbody2D* own = AddRigidbody(*loose);
    EXPECT_EQ(onGround->GetAttachedBody(), own->GetBody());
    EXPECT_EQ(onGround->GetAttachedRigidbody(false), own);
    // The vertices are now stored relative to another body, yet the world corners must be the same
    // as before the move.
    ExpectCorners(WorldCorners(*onGround), BoxCorners(3.0f, 4.0f, 2.0f, 1.0f, 30.0f));
    const b2PolygonShape* local = static_cast<const b2PolygonShape*>(onGround->GetFixtures()[0]->GetShape());
    // The body stands at the collider's own position, so the box is centred on the body's origin.
    EXPECT_NEAR(local->m_centroid.x, 0.0f, 1e-6f);
    EXPECT_NEAR(local->m_centroid.y, 0.0f, 1e-6f);

    // A child collider goes on its ancestor's body, relative to the ancestor's position and
    // z-angle: local (2, 0) under a parent turned 90 degrees sits at (3, 6) in the world.
    GameObject* parent = MakeGameObject("Parent", Vector3f(3.0f, 4.0f, 0.0f), AboutZ(90.0f));
    Rigidbody2D* parentBody = AddRigidbody(*parent);
    // Middle has the same pose as Parent. The child is thus at local (2, 0) to both, and moving
    // from one body to the other must leave its world corners alone.
    GameObject* middle = MakeGameObject("Middle", Vector3f(3.0f, 4.0f, 0.0f), AboutZ(90.0f), parent->QueryTransform());
    Rigidbody2D* middleBody = AddRigidbody(*middle);
    GameObject* child = MakeGameObject("Child", Vector3f(3.0f, 6.0f, 0.0f), AboutZ(90.0f), middle->QueryTransform());
    TestBoxCollider2D* childBox = AddBox(*child);
    EXPECT_EQ(childBox->GetAttachedRigidbody(false), middleBody);
    const b2PolygonShape* inBody = static_cast<const b2PolygonShape*>(childBox->GetFixtures()[0]->GetShape());
    // Traced back from the world: (3, 6) - (3, 4) = (0, 2), and turning that by -90 degrees gives
    // (2, 0).
    EXPECT_NEAR(inBody->m_centroid.x, 2.0f, 1e-5f);
    EXPECT_NEAR(inBody->m_centroid.y, 0.0f, 1e-5f);
    ExpectCorners(WorldCorners(*childBox), BoxCorners(3.0f, 6.0f, 1.0f, 1.0f, 90.0f));

    // The nearest body going away moves it to the next one up, then to the ground.
    DestroyObjectImmediate(middleBody);
    EXPECT_EQ(childBox->GetAttachedRigidbody(false), parentBody);
    ExpectCorners(WorldCorners(*childBox), BoxCorners(3.0f, 6.0f, 1.0f, 1.0f, 90.0f));
    DestroyObjectImmediate(parentBody);
    EXPECT_EQ(childBox->GetAttachedBody(), world->GetGroundBody());
    ExpectCorners(WorldCorners(*childBox), BoxCorners(3.0f, 6.0f, 1.0f, 1.0f, 90.0f));
    // Without fixtures the hierarchy search finds no body either.
    EXPECT_EQ(childBox->GetAttachedRigidbody(true), nullptr);
}

// Exclusion matters when a body is about to go: the search must be able to look past it while it
// still exists. The queries come first, then rebuilds that act on the same rule.
TEST_F(Collider2DTest, AnExcludedOrBodylessAncestorIsPassedOver)
{
    GameObject* top = MakeGameObject("Top");
    Rigidbody2D* topBody = AddRigidbody(*top);
    GameObject* middle = MakeGameObject("Middle", Vector3f(), Quaternionf::identity(), top->QueryTransform());
    Rigidbody2D* middleBody = AddRigidbody(*middle);
    GameObject* leaf = MakeGameObject("Leaf", Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity(), middle->QueryTransform());
    TestBoxCollider2D* box = AddBox(*leaf);
    struct Row
    {
        const char* name;
        const Rigidbody2D* exclude;
        const Rigidbody2D* expected;
    };
    // Without an exclusion the nearest ancestor wins; with Middle excluded the search goes on up
    // to Top.
    const Row rows[] = {{"nearest", nullptr, middleBody}, {"nearest excluded", middleBody, topBody}};
    for (const Row& row : rows)
    {
        b2Body* body = nullptr;
        Matrix4x4f matrix;
        // This only answers where the box would go. The box stays on Middle's body through the
        // loop, as the centre of mass checked after it shows.
        box->FindBodyAndShapeMatrix(body, matrix, row.exclude);
        EXPECT_EQ(body, row.expected->GetBody()) << row.name;
        // The search by game object must agree with the collider's own choice for the same
        // exclusion.
        EXPECT_EQ(Rigidbody2D::FindAttachedRigidbody(*leaf, row.exclude), row.expected) << row.name;
    }
    // A rebuild that excludes the nearest body moves the box up; the body left behind has its
    // mass worked out again without it (the centre back at its origin).
    EXPECT_NEAR(middleBody->GetBody()->GetLocalCenter().x, 1.0f, 1e-6f);
    box->RecreateFixtures(middleBody);
    EXPECT_EQ(box->GetAttachedRigidbody(false), topBody);
    EXPECT_EQ(middleBody->GetBody()->GetLocalCenter().x, 0.0f);
    EXPECT_NEAR(topBody->GetBody()->GetLocalCenter().x, 1.0f, 1e-6f);
    // The exclusion lasts for one rebuild. A rebuild without it returns the box to the nearest
    // body and leaves Top's centre at its origin again.
    box->RecreateFixtures(nullptr);
    EXPECT_EQ(box->GetAttachedRigidbody(false), middleBody);
    EXPECT_EQ(topBody->GetBody()->GetLocalCenter().x, 0.0f);
    // An inactive ancestor's body is gone with its game object; its children go with it.
    middle->SetActive(false);
    EXPECT_EQ(box->GetShapeCount(), 0);
    // Active again, the box must find Middle's new body and not settle on Top's, though both are
    // ancestors.
    middle->SetActive(true);
    EXPECT_EQ(box->GetAttachedRigidbody(false), middleBody);
}

TEST_F(Collider2DTest, FrictionAndBouncinessComeFromTheFirstMaterialThatExists)
{
    GameObject* gameObject = MakeGameObject("Body");
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    TestBoxCollider2D* box = AddBox(*gameObject);
    // Fetches the fixture afresh at each use, because disabling and enabling the collider replaces
    // it and a kept pointer would dangle.
    const auto fixture = [&] { return box->GetFixtures()[0]; };
    // Nowhere: 0.4 and 0.
    EXPECT_EQ(fixture()->GetFriction(), 0.4f);
    EXPECT_EQ(fixture()->GetRestitution(), 0.0f);
    box->SetEnabled(false);
    EXPECT_EQ(box->GetShapeCount(), 0);
    EXPECT_EQ(box->GetFriction(), 0.4f) << "resolved without fixtures";
    EXPECT_EQ(box->GetBounciness(), 0.0f);
    box->SetEnabled(true);

    // The three materials share no value, so the number found on the fixture tells which source
    // supplied it. They are put in place from the weakest source to the strongest.
    PhysicsMaterial2D* fromSettings = MakeMaterial(0.9f, 0.1f);
    PhysicsMaterial2D* fromBody = MakeMaterial(0.7f, 0.3f);
    PhysicsMaterial2D* fromCollider = MakeMaterial(0.2f, 0.6f);
    settings->SetDefaultMaterialID(fromSettings->GetInstanceID());
    // The new default is followed by an explicit resolve. The body's and the collider's material
    // setters below reach the fixture without one.
    box->UpdateMaterialProperties();
    EXPECT_EQ(fixture()->GetFriction(), 0.9f);
    EXPECT_EQ(fixture()->GetRestitution(), 0.1f);
    rigidbody->SetSharedMaterial(fromBody->GetInstanceID());
    EXPECT_EQ(fixture()->GetFriction(), 0.7f);
    EXPECT_EQ(fixture()->GetRestitution(), 0.3f);
    box->SetSharedMaterial(fromCollider->GetInstanceID());
    EXPECT_EQ(fixture()->GetFriction(), 0.2f);
    EXPECT_EQ(fixture()->GetRestitution(), 0.6f);
    EXPECT_EQ(box->GetFriction(), 0.2f);

    // A material change reaches the fixtures only when the collider resolves again.
    fromCollider->SetFriction(1.5f);
    EXPECT_EQ(fixture()->GetFriction(), 0.2f);
    // Setting the same material again still resolves it, so the setter must not return early when
    // the ID is unchanged.
    box->SetSharedMaterial(fromCollider->GetInstanceID());
    EXPECT_EQ(fixture()->GetFriction(), 1.5f);
    // A missing collider material falls back again.
    box->SetSharedMaterial(0);
    EXPECT_EQ(fixture()->GetFriction(), 0.7f);
}

// Goes through the combinations of body type and auto mass. A refused density must leave both the
// fixture and the collider's own value at 1 and log one warning that names the collider.
TEST_F(Collider2DTest, DensityAppliesOnlyOnADynamicAutoMassBody)
{
    const char* kWarning = "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is using auto-mass.";
    // For a row without a body, type and autoMass are not read; the box then goes on the ground
    // body.
    struct Row
    {
        const char* name;
        bool hasBody;
        RigidbodyType2D type;
        bool autoMass;
        bool accepted;
    };
    const Row rows[] = {
        {"dynamic with auto mass", true, kRigidbodyType2DDynamic, true, true},
        {"dynamic without auto mass", true, kRigidbodyType2DDynamic, false, false},
        {"kinematic with auto mass", true, kRigidbodyType2DKinematic, true, false},
        {"static with auto mass", true, kRigidbodyType2DStatic, true, false},
        {"ground body", false, kRigidbodyType2DDynamic, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* gameObject = MakeGameObject(row.name);
        Rigidbody2D* rigidbody = nullptr;
        if (row.hasBody)
        {
            rigidbody = AddRigidbody(*gameObject, row.type);
            // Auto mass is set before the box is added, so the setting is in force when SetDensity
            // is called.
            rigidbody->SetUseAutoMass(row.autoMass);
        }
        TestBoxCollider2D* box = AddBox(*gameObject);
        // The capture starts after the setup, so the records hold what SetDensity logs and not
        // what building the scene might.
        test::LogCapture log;
        box->SetDensity(4.0f);
        ASSERT_EQ(box->GetShapeCount(), 1);
        EXPECT_EQ(box->GetFixtures()[0]->GetDensity(), row.accepted ? 4.0f : 1.0f);
        EXPECT_EQ(box->GetDensity(), row.accepted ? 4.0f : 1.0f);
        const std::vector<test::CapturedRecord> records = log.Records();
        if (row.accepted)
        {
            EXPECT_TRUE(records.empty());
            // The box is 1 x 1, so density 4 gives mass 4 * 1 = 4. The one accepted row has a
            // body, so rigidbody is not null here.
            EXPECT_FLOAT_EQ(rigidbody->GetMass(), 4.0f) << "the mass follows at once";
        }
        else
        {
            // An assertion, because the lines below index the first record.
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].message, kWarning);
            EXPECT_EQ(records[0].instanceID, box->GetInstanceID());
            EXPECT_EQ(records[0].type, kLogTypeWarning);
        }
    }
}

TEST_F(Collider2DTest, ABodyTypeChangeRebuildsTheDensities)
{
    GameObject* gameObject = MakeGameObject("Body");
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    rigidbody->SetUseAutoMass(true);
    TestBoxCollider2D* box = AddBox(*gameObject);
    box->SetDensity(3.0f);
    EXPECT_EQ(box->GetFixtures()[0]->GetDensity(), 3.0f);
    // On a kinematic body the fixture falls back to density 1, while the collider keeps its 3.
    // That is why going back to dynamic below restores 3 with no further SetDensity.
    rigidbody->SetBodyType(kRigidbodyType2DKinematic);
    EXPECT_EQ(box->GetFixtures()[0]->GetDensity(), 1.0f);
    EXPECT_EQ(rigidbody->GetBody()->GetType(), b2_kinematicBody);
    rigidbody->SetBodyType(kRigidbodyType2DDynamic);
    EXPECT_EQ(box->GetFixtures()[0]->GetDensity(), 3.0f);
    // Density 3 over an area of 1 gives mass 3, so the mass was worked out again after the
    // rebuild.
    EXPECT_FLOAT_EQ(rigidbody->GetBody()->GetMass(), 3.0f);
}

TEST_F(Collider2DTest, UsedByCompositeNeedsACapableShape)
{
    GameObject* gameObject = MakeGameObject("Plain");
    TestBoxCollider2D* box = AddBox(*gameObject);
    {
        // The inner block ends this capture before the second one below begins.
        test::LogCapture log;
        box->SetUsedByComposite(true);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        // The message is built from the collider's type name and the game object's name, so
        // renaming either changes the text expected here.
        EXPECT_EQ(records[0].message,
                  "TestBoxCollider2D.usedByComposite assign attempt for 'Plain' is not valid as collider is not capable of being composited.");
        EXPECT_EQ(records[0].instanceID, box->GetInstanceID());
        EXPECT_EQ(records[0].type, kLogTypeError);
    }
    EXPECT_FALSE(box->GetUsedByComposite());
    // From here the same call is accepted without a log entry; the capability is the only thing
    // that changed.
    box->SetCapability(kCompositeCapabilityShapes);
    b2Fixture* before = box->GetFixtures()[0];
    test::LogCapture log;
    box->SetUsedByComposite(true);
    EXPECT_TRUE(log.Records().empty());
    EXPECT_TRUE(box->GetUsedByComposite());
    // Stored and rebuilt; without a composite to feed, the collider keeps its own fixtures.
    ASSERT_EQ(box->GetShapeCount(), 1);
    (void)before;
}

TEST_F(Collider2DTest, SettingsThatChangeNothingDoNotRebuild)
{
    GameObject* gameObject = MakeGameObject("Body", Vector3f(2.0f, 3.0f, -1.0f));
    AddRigidbody(*gameObject);
    TestBoxCollider2D* box = AddBox(*gameObject);
    // The block allocator hands a freed fixture block straight back, so rebuilds are seen
    // through the fixture's proxy id changing back and forth: compare a marker instead.
    const auto mark = [&] { box->GetFixtures()[0]->SetFriction(123.0f); };
    const auto rebuilt = [&] { return box->GetFixtures()[0]->GetFriction() != 123.0f; };
    mark();
    // Both components change by 5e-6, which is under the tolerance of 1e-5.
    box->SetOffset(Vector2f(0.000005f, 0.000005f));
    EXPECT_FALSE(rebuilt()) << "within 1e-5";
    // The change in x is at least 1.5e-5 whether it is measured from 0 or from the 5e-6 passed
    // before, so it is over the tolerance either way.
    box->SetOffset(Vector2f(0.00002f, 0.0f));
    EXPECT_TRUE(rebuilt());
    EXPECT_EQ(box->GetOffset(), Vector2f(0.00002f, 0.0f));
    // The rebuild dropped the marker, so it has to be set again before the next check.
    mark();
    box->SetIsTrigger(false);
    EXPECT_FALSE(rebuilt());
    box->SetIsTrigger(true);
    EXPECT_TRUE(rebuilt());
    EXPECT_TRUE(box->GetFixtures()[0]->IsSensor());
    mark();
    // The effector flag is stored on the collider without touching its fixture, so the marker set
    // after the trigger change survives.
    box->SetUsedByEffector(true);
    EXPECT_FALSE(rebuilt()) << "nothing in the solver";
}

// A layer change reaches the body and its colliders: the sleeping body wakes and the
// fixtures' contacts are filtered again.
TEST_F(Collider2DTest, ALayerChangeWakesTheBodyAndRefreshesTheFixtures)
{
    GameObject* gameObject = MakeGameObject("Body");
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    TestBoxCollider2D* box = AddBox(*gameObject);
    // Two 1 x 1 boxes with centres 0.9 apart overlap by 0.1, which gives the one contact. The
    // floor has no rigidbody and so lies on the ground body.
    GameObject* floor = MakeGameObject("Floor", Vector3f(0.0f, -0.9f, 0.0f));
    AddBox(*floor);
    // Pairs are looked for directly, without a simulation step that would move the bodies.
    world->GetSolverWorld()->FindNewContacts();
    ASSERT_EQ(world->GetSolverWorld()->GetContactCount(), 1);
    b2Contact* contact = world->GetSolverWorld()->GetContactList();
    // The flag is cleared by hand, so finding it set afterwards can only be the work of the layer
    // change.
    contact->m_flags &= ~b2Contact::e_filterFlag;
    rigidbody->SetSleeping(true);
    gameObject->SetLayer(3);
    EXPECT_FALSE(rigidbody->IsSleeping());
    EXPECT_NE(contact->m_flags & b2Contact::e_filterFlag, 0u);
    EXPECT_EQ(box->GetShapeCount(), 1);
}

// The world follows the colliders' transforms: a moved, turned or scaled collider rebuilds at
// the next sync; one carried by its body's own move keeps its fixtures.
TEST_F(Collider2DTest, TransformChangesRebuildTheCollidersTheyReshape)
{
    GameObject* loose = MakeGameObject("Loose", Vector3f(1.0f, 1.0f, 0.0f));
    TestBoxCollider2D* onGround = AddBox(*loose);
    loose->QueryTransform()->SetPosition(Vector3f(4.0f, -2.0f, 0.0f));
    // Setting a transform does not by itself promise new fixtures; the corners are read after a
    // sync.
    world->SyncTransforms();
    ExpectCorners(WorldCorners(*onGround), BoxCorners(4.0f, -2.0f, 1.0f, 1.0f, 0.0f));
    // Scale and rotation change together before one sync, and both must show: the 1 x 1 box
    // becomes 2 x 3, turned 45 degrees.
    loose->QueryTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    loose->QueryTransform()->SetRotation(AboutZ(45.0f));
    world->SyncTransforms();
    ExpectCorners(WorldCorners(*onGround), BoxCorners(4.0f, -2.0f, 2.0f, 3.0f, 45.0f));

    // A child collider carried by its body's move: same fixture, found at the new place.
    GameObject* parent = MakeGameObject("Parent");
    AddRigidbody(*parent);
    GameObject* child = MakeGameObject("Child", Vector3f(1.0f, 0.0f, 0.0f), Quaternionf::identity(), parent->QueryTransform());
    TestBoxCollider2D* carried = AddBox(*child);
    // The same marker as in the previous rebuild test: it survives as long as the fixture is kept.
    carried->GetFixtures()[0]->SetFriction(123.0f);
    parent->QueryTransform()->SetPosition(Vector3f(0.0f, 5.0f, 0.0f));
    world->SyncTransforms();
    EXPECT_EQ(carried->GetFixtures()[0]->GetFriction(), 123.0f) << "not rebuilt";
    // The child's local (1, 0) under a parent at (0, 5) is (1, 5). The body's transform carried
    // the kept fixture there.
    ExpectCorners(WorldCorners(*carried), BoxCorners(1.0f, 5.0f, 1.0f, 1.0f, 0.0f));
    // Moving the child relative to its body rebuilds it.
    child->QueryTransform()->SetLocalPosition(Vector3f(-2.0f, 0.0f, 0.0f));
    world->SyncTransforms();
    EXPECT_NE(carried->GetFixtures()[0]->GetFriction(), 123.0f);
    ExpectCorners(WorldCorners(*carried), BoxCorners(-2.0f, 5.0f, 1.0f, 1.0f, 0.0f));
    // A disabled collider is no longer followed.
    carried->SetEnabled(false);
    child->QueryTransform()->SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The sync must not bring back fixtures for the disabled collider, although its transform has
    // just changed.
    world->SyncTransforms();
    EXPECT_EQ(carried->GetShapeCount(), 0);
}

TEST_F(Collider2DTest, AReparentedColliderMovesToItsNewBody)
{
    GameObject* first = MakeGameObject("First", Vector3f(-3.0f, 0.0f, 0.0f));
    Rigidbody2D* firstBody = AddRigidbody(*first);
    GameObject* second = MakeGameObject("Second", Vector3f(3.0f, 0.0f, 0.0f));
    Rigidbody2D* secondBody = AddRigidbody(*second);
    GameObject* part = MakeGameObject("Part", Vector3f(-2.0f, 1.0f, 0.0f), Quaternionf::identity(), first->QueryTransform());
    TestBoxCollider2D* box = AddBox(*part);
    ASSERT_EQ(box->GetAttachedRigidbody(false), firstBody);
    // Keeping the world pose separates the two effects: the body must change while the corners
    // stay put. The move takes place at once, without a sync.
    part->QueryTransform()->SetParent(second->QueryTransform(), kSetParentKeepWorldPose);
    EXPECT_EQ(box->GetAttachedRigidbody(false), secondBody);
    // The old body must let go of the collider too, or it would still count one that lives
    // elsewhere.
    EXPECT_EQ(firstBody->GetAttachedColliderCount(), 0);
    ExpectCorners(WorldCorners(*box), BoxCorners(-2.0f, 1.0f, 1.0f, 1.0f, 0.0f));
    part->QueryTransform()->SetParent(nullptr, kSetParentKeepWorldPose);
    EXPECT_EQ(box->GetAttachedBody(), world->GetGroundBody());
    ExpectCorners(WorldCorners(*box), BoxCorners(-2.0f, 1.0f, 1.0f, 1.0f, 0.0f));
    // Its transform is followed in its new place.
    part->QueryTransform()->SetPosition(Vector3f(0.0f, 7.0f, 0.0f));
    world->SyncTransforms();
    ExpectCorners(WorldCorners(*box), BoxCorners(0.0f, 7.0f, 1.0f, 1.0f, 0.0f));
    DestroyObjectImmediate(part);
}

TEST_F(Collider2DTest, ADisabledColliderHasNoShapesAndBoundsAtItsPosition)
{
    GameObject* gameObject = MakeGameObject("Body", Vector3f(2.0f, 3.0f, -1.0f));
    TestBoxCollider2D* box = AddBox(*gameObject);
    const AABB bounds = box->GetBounds();
    // The box and its skin of 0.01.
    EXPECT_NEAR(bounds.GetCenter().x, 2.0f, 1e-6f);
    EXPECT_NEAR(bounds.GetCenter().y, 3.0f, 1e-6f);
    EXPECT_EQ(bounds.GetCenter().z, -1.0f);
    // Half the width plus the skin: 0.5 + 0.01 = 0.51.
    EXPECT_NEAR(bounds.GetExtent().x, 0.51f, 1e-6f);
    EXPECT_EQ(bounds.GetExtent().z, 0.0f);
    // This point is 0.4 from the centre on both axes, inside the half size of 0.5; the next one is
    // 0.6 away in x and outside.
    EXPECT_TRUE(box->OverlapPoint(Vector2f(2.4f, 3.4f)));
    EXPECT_FALSE(box->OverlapPoint(Vector2f(2.6f, 3.0f)));
    box->SetEnabled(false);
    EXPECT_EQ(box->GetShapeCount(), 0);
    // With no fixtures, the bounds shrink to a point at the game object's position, z included.
    EXPECT_EQ(box->GetBounds().GetCenter(), Vector3f(2.0f, 3.0f, -1.0f));
    EXPECT_EQ(box->GetBounds().GetExtent(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(box->OverlapPoint(Vector2f(2.0f, 3.0f)));
    // The test's one collider was all that filled the world, so disabling it must leave the world
    // empty.
    EXPECT_TRUE(world->IsWorldEmpty());
    box->SetEnabled(true);
    EXPECT_EQ(box->GetShapeCount(), 1);
    // A shape that makes nothing leaves the collider without fixtures and says why.
    box->SetSize(Vector2f(0.0f, 1.0f));
    EXPECT_EQ(box->GetShapeCount(), 0);
    EXPECT_EQ(box->GetErrorState(), kColliderErrorNoShapes);
}

TEST_F(Collider2DTest, CollidersOutliveTheWorldWithoutTheirFixtures)
{
    GameObject* loose = MakeGameObject("Loose");
    TestBoxCollider2D* onGround = AddBox(*loose);
    GameObject* gameObject = MakeGameObject("Body");
    Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
    TestBoxCollider2D* onBody = AddBox(*gameObject);
    // The world goes while both colliders live, one on the ground body and one on a rigidbody.
    // Both must drop their fixtures and the rigidbody its body pointer, since that memory belongs
    // to the world.
    world->DestroyWorld();
    EXPECT_EQ(onGround->GetShapeCount(), 0);
    EXPECT_EQ(onBody->GetShapeCount(), 0);
    EXPECT_EQ(rigidbody->GetBody(), nullptr);
    // Destroying them afterwards touches no freed fixture.
    DestroyObjectImmediate(loose);
    // Puts a world back before the test ends, so that the remaining game object is torn down with
    // one in place.
    world->CreateWorld(Vector2f(0.0f, -9.81f));
}

// One collider destroys the other when its own fixtures go. The walk's order is the colliders'
// addresses, so both directions are tried: in one the destroyed collider is still ahead in the
// walk and is passed over; the survivor ends where the scenario puts it.
TEST_F(Collider2DTest, AColliderDestroyedDuringTheBodysTeardownIsNotTouched)
{
    // The ways in which the body's colliders are walked: the rigidbody removed alone, the whole
    // game object destroyed, and the body type changed with the body kept.
    enum Scenario
    {
        kBodyComponentDestroyed,
        kGameObjectDestroyed,
        kBodyTypeChanged,
    };
    for (Scenario scenario : {kBodyComponentDestroyed, kGameObjectDestroyed, kBodyTypeChanged})
        for (bool firstDestroysSecond : {true, false})
    {
        SCOPED_TRACE(testing::Message() << scenario << (firstDestroysSecond ? " first destroys second" : " second destroys first"));
        GameObject* gameObject = MakeGameObject("Body");
        Rigidbody2D* rigidbody = AddRigidbody(*gameObject);
        GameObject* first = MakeGameObject("First", Vector3f(), Quaternionf::identity(), gameObject->QueryTransform());
        GameObject* second = MakeGameObject("Second", Vector3f(), Quaternionf::identity(), gameObject->QueryTransform());
        TestBoxCollider2D* a = AddBox(*first);
        TestBoxCollider2D* b = AddBox(*second);
        // The victim is named by instance ID and not by pointer, so a later lookup can tell that
        // it has gone.
        if (firstDestroysSecond)
            a->SetVictim(second->GetInstanceID());
        else
            b->SetVictim(first->GetInstanceID());
        // Both colliders must be on the one body, or the walk would not meet the victim at all.
        ASSERT_EQ(rigidbody->GetAttachedColliderCount(), 2);
        // The IDs are taken now because one of the two game objects will be gone by the time they
        // are needed.
        const InstanceID firstID = first->GetInstanceID();
        const InstanceID secondID = second->GetInstanceID();
        switch (scenario)
        {
        case kBodyComponentDestroyed:
            // The survivor moves to the ground body.
            DestroyObjectImmediate(rigidbody);
            // One fixture is left on the ground body, the survivor's; the victim's must not have
            // been moved there as well.
            EXPECT_EQ(world->GetGroundBody()->m_fixtureCount, 1);
            break;
        // Nothing to do yet: the destruction shared by the three scenarios, after the switch, is
        // itself the event under test here.
        case kGameObjectDestroyed: break;
        case kBodyTypeChanged:
            rigidbody->SetBodyType(kRigidbodyType2DKinematic);
            EXPECT_EQ(rigidbody->GetAttachedColliderCount(), 1);
            break;
        }
        if (scenario != kGameObjectDestroyed)
        {
            // The lookup by ID must give null, which proves that the destruction took place during
            // the walk; without it the pass would test nothing.
            EXPECT_EQ(InstanceIDToObject(firstDestroysSecond ? secondID : firstID, false), nullptr) << "the victim went";
        }
        // Takes the children and the surviving collider with it, so the next combination starts
        // from an empty world.
        DestroyObjectImmediate(gameObject);
        EXPECT_TRUE(world->IsWorldEmpty());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
