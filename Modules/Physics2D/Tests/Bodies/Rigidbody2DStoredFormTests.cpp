// The 2D body's stored form: Reset values, the stream against the independent writer, the type
// tree's rows, the consistency check's repairs and the upgrades of versions 1 and 3.
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Owns what Make produces and deletes it in TearDown, which also runs after a failed assertion has
// ended a test early.
class Rigidbody2DStoredFormTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }
    // A component of no game object, so without a body.
    Rigidbody2D* Make()
    {
        Object* object = ProduceObject(nullptr, Rigidbody2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        // Recorded before anything else is done with the object, so that TearDown finds it however
        // the test ends.
        m_Made.push_back(object);
        Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(object);
        // The tests take the Reset values as their starting point; the expected defaults below
        // rest on this call.
        rigidbody->Reset();
        return rigidbody;
    }

private:
    std::vector<Object*> m_Made;
};

TEST_F(Rigidbody2DStoredFormTest, ClassAndResetValues)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("Rigidbody2D", false);
    // Asserted rather than expected, because the pointer is read on the next lines.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 50);
    EXPECT_EQ(type->base, Component::GetStaticTypeRecord());
    Rigidbody2D* rigidbody = Make();
    // The body has no enabled flag, and the type tree below accordingly has no row for one.
    EXPECT_FALSE(rigidbody->HasEnabledState());
    EXPECT_EQ(rigidbody->GetBodyType(), kRigidbodyType2DDynamic);
    EXPECT_TRUE(rigidbody->GetSimulated());
    EXPECT_FALSE(rigidbody->GetUseFullKinematicContacts());
    // Auto mass is off, which is why the stored mass of 1 can be read and set directly in these
    // tests.
    EXPECT_FALSE(rigidbody->GetUseAutoMass());
    EXPECT_EQ(rigidbody->GetMass(), 1.0f);
    EXPECT_EQ(rigidbody->GetDrag(), 0.0f);
    EXPECT_EQ(rigidbody->GetAngularDrag(), 0.05f);
    EXPECT_EQ(rigidbody->GetGravityScale(), 1.0f);
    EXPECT_EQ(rigidbody->GetSharedMaterial(), 0);
    EXPECT_EQ(rigidbody->GetInterpolation(), kRigidbodyInterpolation2DNone);
    EXPECT_EQ(rigidbody->GetSleepMode(), kRigidbodySleepMode2DStartAwake);
    EXPECT_EQ(rigidbody->GetCollisionDetectionMode(), kCollisionDetectionMode2DDiscrete);
    EXPECT_EQ(rigidbody->GetConstraints(), 0);
}

TEST_F(Rigidbody2DStoredFormTest, TheStreamMatchesTheIndependentWriter)
{
    Rigidbody2D* rigidbody = Make();
    // An untouched object against the writer's defaults, before any field is changed.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*rigidbody)), test::Physics2DBytes(test::Physics2DWrittenStream("rigidbody")));

    // Every field distinct, so that no two can trade places unnoticed.
    const std::string fields =
        "body_type=1 simulated=0 use_full_kinematic_contacts=1 use_auto_mass=0 mass=2.5 linear_drag=0.25 angular_drag=0.75 "
        "gravity_scale=-3 interpolate=2 sleeping_mode=2 collision_detection=1 constraints=6";
    const dynamic_array<uint8_t> expected = test::Physics2DWrittenStream("rigidbody", fields);
    // The fields take 63 bytes, the size of the type tree's root. The three bools end at byte 19,
    // so one byte of padding follows them and brings the stream to 64.
    ASSERT_EQ(expected.size(), 64u);
    // The setters receive the same values as the text above. With no body behind the component
    // they only have to store them.
    rigidbody->SetBodyType(kRigidbodyType2DKinematic);
    rigidbody->SetSimulated(false);
    rigidbody->SetUseFullKinematicContacts(true);
    rigidbody->SetMass(2.5f);
    rigidbody->SetDrag(0.25f);
    rigidbody->SetAngularDrag(0.75f);
    rigidbody->SetGravityScale(-3.0f);
    rigidbody->SetInterpolation(kRigidbodyInterpolation2DExtrapolate);
    rigidbody->SetSleepMode(kRigidbodySleepMode2DStartAsleep);
    rigidbody->SetCollisionDetectionMode(kCollisionDetectionMode2DContinuous);
    rigidbody->SetConstraints(6);
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*rigidbody)), test::Physics2DBytes(expected));

    // A second object, so that the values checked below can only have come from the bytes and not
    // from the setters. Writing it out again shows that reading and writing agree on the order.
    Rigidbody2D* read = Make();
    EXPECT_EQ(test::ReadObjectBytes(expected, *read), expected.size());
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*read)), test::Physics2DBytes(expected));
    EXPECT_EQ(read->GetBodyType(), kRigidbodyType2DKinematic);
    EXPECT_EQ(read->GetAngularDrag(), 0.75f);
    EXPECT_EQ(read->GetSleepMode(), kRigidbodySleepMode2DStartAsleep);
    EXPECT_EQ(read->GetConstraints(), 6);
}

TEST_F(Rigidbody2DStoredFormTest, TheTypeTreeHasTheRowsOfTheStoredForm)
{
    TypeTree tree;
    // The tree is built from the object itself, then flattened into rows in depth-first order.
    test::BuildObjectTypeTree(*Make(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // Stands on the last of the three bools, where the stream is padded to the next multiple of
    // four. Moving or adding a bool means moving this flag with it.
    const uint32_t kAligned = 0x4000;
    // Each row is depth, name, type, size in bytes and flags. The vectors are compared as a whole,
    // so a change in the order of the fields fails as well.
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "Rigidbody2D", 63, 0x8000},
        {1, "m_GameObject", "PPtr<GameObject>", 12, 0x41},
        {2, "m_FileID", "int", 4, 0x41},
        {2, "m_PathID", "SInt64", 8, 0x41},
        {1, "m_BodyType", "int", 4, 0x800000},
        {1, "m_Simulated", "bool", 1, 0},
        {1, "m_UseFullKinematicContacts", "bool", 1, 0},
        {1, "m_UseAutoMass", "bool", 1, kAligned},
        {1, "m_Mass", "float", 4, 0},
        {1, "m_LinearDrag", "float", 4, 0},
        {1, "m_AngularDrag", "float", 4, 0},
        {1, "m_GravityScale", "float", 4, 0},
        {1, "m_Material", "PPtr<PhysicsMaterial2D>", 12, 0},
        {2, "m_FileID", "int", 4, 0x800001},
        {2, "m_PathID", "SInt64", 8, 0x800001},
        {1, "m_Interpolate", "int", 4, 0},
        {1, "m_SleepingMode", "int", 4, 0},
        {1, "m_CollisionDetection", "int", 4, 0},
        {1, "m_Constraints", "int", 4, 0xC00000},
    };
    EXPECT_EQ(rows, expected);
    // The current version. The upgrade test below uses it as the one that ignores the old fields,
    // so raising it affects both tests.
    EXPECT_EQ(tree.Root().Node().version, 4);
}

TEST_F(Rigidbody2DStoredFormTest, TheConsistencyCheckRepairsInTableOrder)
{
    // The stream's fields first, then the value each setting must have after the check.
    struct Row
    {
        const char* fields;
        int32_t bodyType;
        float mass, linearDrag, angularDrag, gravityScale;
        int32_t interpolate, sleepingMode, collisionDetection;
    };
    // Numbers are clamped and selectors are reset. Mass is held to 0.0001 and 1e6, drag to 0 and
    // 1e6, and gravity scale to 1e6 either way, so mass 2e6 becomes 1e6. A sleeping mode of 7 does
    // not become the highest mode but goes back to the default, 1. A NaN mass or linear drag ends
    // at its lower limit.
    const Row rows[] = {
        // Above the ranges as unsigned: 5 interpolation, 7 sleeping mode, 2 detection, mass 0.
        {"interpolate=5 sleeping_mode=7 collision_detection=2 mass=0", 0, 0.0001f, 0.0f, 0.05f, 1.0f, 0, 1, 0},
        // Type 3 is kept, 4 and -1 are not; negative selectors reset.
        {"body_type=3 interpolate=-1 sleeping_mode=-1 collision_detection=-1", 3, 1.0f, 0.0f, 0.05f, 1.0f, 0, 1, 0},
        {"body_type=4 mass=2e6 linear_drag=-1 angular_drag=2e6 gravity_scale=-2e6", 0, 1e6f, 0.0f, 1e6f, -1e6f, 0, 1, 0},
        {"body_type=-1 mass=-5 gravity_scale=2e6 interpolate=2 sleeping_mode=2 collision_detection=1", 0, 0.0001f, 0.0f, 0.05f, 1e6f, 2, 2, 1},
        {"mass=nan linear_drag=nan", 0, 0.0001f, 0.0f, 0.05f, 1.0f, 0, 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fields);
        // Fields a row does not name keep the writer's defaults, which is where the repeated 0.05
        // for angular drag comes from.
        const dynamic_array<uint8_t> stream = test::Physics2DWrittenStream("rigidbody", row.fields);
        // A new object for each row, so that no repaired value carries over into the next.
        Rigidbody2D* read = Make();
        ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
        // Called directly, after the read has taken in the raw values.
        read->CheckConsistency();
        EXPECT_EQ(read->GetBodyType(), row.bodyType);
        EXPECT_EQ(read->GetMass(), row.mass);
        EXPECT_EQ(read->GetDrag(), row.linearDrag);
        EXPECT_EQ(read->GetAngularDrag(), row.angularDrag);
        EXPECT_EQ(read->GetGravityScale(), row.gravityScale);
        EXPECT_EQ(read->GetInterpolation(), row.interpolate);
        EXPECT_EQ(read->GetSleepMode(), row.sleepingMode);
        EXPECT_EQ(read->GetCollisionDetectionMode(), row.collisionDetection);
    }
}

// Older data: the version, then which of the old fields it carries.
struct OldBodyLayout
{
    // The members are filled by position in the table below, so their order here must not change
    // without it.
    int version = 1;
    bool hasFixedAngle = true;
    bool fixedAngle = true;
    bool hasIsKinematic = true;
    bool isKinematic = true;
    int32_t constraints = 0;
    int32_t bodyType = 2;

    // Writes the chosen fields under their stored names. A field whose "has" flag is false is left
    // out of both the tree and the bytes, which is not the same as storing false: a stored false
    // fixed angle clears the constraint bit, an absent one leaves it alone.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(bodyType, "m_BodyType");
        transfer.Transfer(constraints, "m_Constraints");
        if (hasFixedAngle)
            transfer.Transfer(fixedAngle, "m_FixedAngle");
        if (hasIsKinematic)
            transfer.Transfer(isKinematic, "m_IsKinematic");
        // The bools are single bytes, so the data is padded after them.
        transfer.Align();
    }
};

TEST_F(Rigidbody2DStoredFormTest, OldVersionsUpgradeFixedAngleAndIsKinematic)
{
    struct Row
    {
        const char* name;
        OldBodyLayout layout;
        int32_t constraints;
        int32_t bodyType;
    };
    // The layout's values are version, fixed angle present and its value, kinematic present and
    // its value, constraints, body type. In the first row constraints 3 gain bit 4 and become 7,
    // and kinematic turns type 2 into 1. In the second 7 loses bit 4 and becomes 3, and a stored
    // false makes the type 0. Version 3 upgrades the kinematic flag alone.
    const Row rows[] = {
        {"version 1, fixed angle and kinematic", {1, true, true, true, true, 3, 2}, 7, 1},
        {"version 1, no fixed angle clears bit 4", {1, true, false, true, false, 7, 2}, 3, 0},
        {"version 3 reads only kinematic", {3, true, true, true, true, 0, 0}, 0, 1},
        {"version 3, not kinematic", {3, false, false, true, false, 0, 2}, 0, 0},
        {"version 1 without the old fields keeps the values", {1, false, false, false, false, 5, 2}, 5, 2},
        {"version 4 ignores both", {4, true, true, true, true, 0, 2}, 0, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A copy, because the rows are const and the layout's Transfer is not a const method.
        OldBodyLayout layout = row.layout;
        test::StoredLayoutImage<OldBodyLayout> image(layout, "Rigidbody2D");
        Rigidbody2D* read = Make();
        // Not an exact match as in the other tests: the read may leave trailing bytes alone, but
        // must not run past the end.
        EXPECT_LE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), image.bytes.size());
        EXPECT_EQ(read->GetConstraints(), row.constraints);
        EXPECT_EQ(read->GetBodyType(), row.bodyType);
        // Fields the old data lacks keep their Reset values.
        EXPECT_EQ(read->GetAngularDrag(), 0.05f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
