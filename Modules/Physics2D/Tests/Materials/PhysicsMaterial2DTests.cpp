// The 2D surface material: Reset values, the setters' and the consistency check's clamps, the
// stream against the independent writer, the type tree's rows and the script-made material.
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/Physics2D/Tests/Support/StoredForms.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks the material through its accessors, its stored bytes and its type tree. Each test gets
// materials from Make, which records them in m_Made, or hands one made elsewhere to Keep; TearDown
// then deletes everything recorded, so a test does not delete its own materials. Expected streams
// come from Physics2DWrittenStream, so reading and writing are each compared with a second source
// and not just with each other.
class PhysicsMaterial2DTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // This runs even when a failed ASSERT has left the test early, so no recorded object
        // outlives its test.
        for (Object* object : m_Made)
            Object::Delete(object);
    }
    PhysicsMaterial2D* Make()
    {
        Object* object = ProduceObject(nullptr, PhysicsMaterial2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Made.push_back(object);
        PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(object);
        material->Reset();
        return material;
    }
    // Takes over the deletion of an object that Make did not produce. One from Make is already
    // recorded and would be deleted twice.
    void Keep(Object* object) { m_Made.push_back(object); }

private:
    std::vector<Object*> m_Made;
};

TEST_F(PhysicsMaterial2DTest, ClassAndResetValues)
{
    const TypeRecord* type = GetTypeRegistry().FindTypeByName("PhysicsMaterial2D", false);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->classID, 62);
    EXPECT_STREQ(type->module, "Physics2D");
    PhysicsMaterial2D* material = Make();
    // Both values are moved off their defaults first, so the second Reset has to restore 0.4 and 0
    // and cannot merely find them there.
    material->SetFriction(3.0f);
    material->SetBounciness(2.0f);
    material->Reset();
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
}

TEST_F(PhysicsMaterial2DTest, SettersAndTheConsistencyCheckClampToTheRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        float value;
        float stored;
    };
    // Covers below the range, above it, inside it and exactly on the upper bound. NaN compares
    // false with both bounds, so a clamp made of two plain comparisons could let it through; the
    // last row pins it to 0.
    const Row rows[] = {{-1.0f, 0.0f}, {250000.0f, 100000.0f}, {1e9f, 100000.0f}, {0.75f, 0.75f}, {100000.0f, 100000.0f}, {nan, 0.0f}};
    PhysicsMaterial2D* material = Make();
    for (const Row& row : rows)
    {
        material->SetFriction(row.value);
        material->SetBounciness(row.value);
        EXPECT_EQ(material->GetFriction(), row.stored) << row.value;
        EXPECT_EQ(material->GetBounciness(), row.stored) << row.value;

        // The same value read from a file stays as stored until the check repairs it.
        const dynamic_array<uint8_t> stream =
            test::Physics2DWrittenStream("material", "friction=" + std::to_string(row.value) + " bounciness=" + std::to_string(row.value));
        PhysicsMaterial2D* read = Make();
        ASSERT_EQ(test::ReadObjectBytes(stream, *read), stream.size());
        // NaN is unequal to itself, so the equality check would fail even if the value had been
        // kept as read.
        if (!std::isnan(row.value))
        {
            EXPECT_EQ(read->GetFriction(), row.value);
        }
        read->CheckConsistency();
        EXPECT_EQ(read->GetFriction(), row.stored) << row.value;
        EXPECT_EQ(read->GetBounciness(), row.stored) << row.value;
    }
}

TEST_F(PhysicsMaterial2DTest, TheStreamMatchesTheIndependentWriter)
{
    PhysicsMaterial2D* material = Make();
    // The writer is given no values here, so its defaults have to agree with what Reset sets.
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*material)), test::Physics2DBytes(test::Physics2DWrittenStream("material")));
    material->SetName("Ice");
    material->SetFriction(0.05f);
    material->SetBounciness(0.5f);
    const dynamic_array<uint8_t> expected = test::Physics2DWrittenStream("material", "name=Ice friction=0.05 bounciness=0.5");
    // 4 bytes of name length, 3 letters, 1 byte of padding and two floats of 4 bytes make 16.
    ASSERT_EQ(expected.size(), 16u);
    EXPECT_EQ(test::Physics2DBytes(test::WriteObjectBytes(*material)), test::Physics2DBytes(expected));
    // Reads the independent bytes into a fresh material, so a mistake shared by the engine's
    // reader and writer cannot cancel out.
    PhysicsMaterial2D* read = Make();
    EXPECT_EQ(test::ReadObjectBytes(expected, *read), expected.size());
    EXPECT_STREQ(read->GetName(), "Ice");
    EXPECT_EQ(read->GetFriction(), 0.05f);
    EXPECT_EQ(read->GetBounciness(), 0.5f);
}

TEST_F(PhysicsMaterial2DTest, TheTypeTreeHasTheRowsOfTheStoredForm)
{
    TypeTree tree;
    test::BuildObjectTypeTree(*Make(), tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    const std::vector<test::NodeRow> expected = {
        {0, "Base", "PhysicsMaterial2D", -1, 0x8000},
        {1, "m_Name", "string", -1, 0x1 | 0x8000},
        {2, "Array", "Array", -1, 0x1 | 0x4000},
        {3, "size", "int", 4, 0x1},
        {3, "data", "char", 1, 0x1},
        {1, "friction", "float", 4, 0},
        {1, "bounciness", "float", 4, 0},
    };
    // Vector equality compares count and order too, so an added, missing or moved field fails as
    // well as a changed one.
    EXPECT_EQ(rows, expected);
}

TEST_F(PhysicsMaterial2DTest, AScriptMadeMaterialIsResetNamedAndRegistered)
{
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateForScript(nullptr, "Bouncy");
    ASSERT_NE(material, nullptr);
    // Handed over right after the null check, so the checks below can fail without leaking the
    // material.
    Keep(material);
    EXPECT_NE(material->GetInstanceID(), 0);
    EXPECT_EQ(InstanceIDToObject(material->GetInstanceID(), false), material);
    EXPECT_STREQ(material->GetName(), "Bouncy");
    EXPECT_EQ(material->GetFriction(), 0.4f);
    EXPECT_EQ(material->GetBounciness(), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
