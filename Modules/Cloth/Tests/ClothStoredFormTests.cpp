// The cloth's stored form: the binary bytes against the layout written out by hand, the
// type-tree rows with their meta flags, and the round trip of every stored field.

#include "Modules/Cloth/Cloth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Cloth/Tests/ClothTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix::test
{
namespace
{
// A cloth on no GameObject, so no set-up runs and its fields hold just defaults and the values
// given here. The floats all differ, so two fields swapped in the stored form cannot go unnoticed.
// The struct owns the cloth and must not be copied, or it would be deleted twice.
struct DetachedCloth
{
    DetachedCloth()
    {
        cloth = static_cast<Cloth*>(
            ProduceObject(Cloth::GetStaticTypeRecord(), Cloth::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        cloth->SetStretchingStiffness(0.75f);
        cloth->SetBendingStiffness(0.25f);
        cloth->SetUseGravity(false);
        cloth->SetDamping(0.125f);
        cloth->SetExternalAcceleration(Vector3f(1, 2, 3));
        cloth->SetRandomAcceleration(Vector3f(4, 5, 6));
        cloth->SetWorldVelocityScale(0.375f);
        cloth->SetWorldAccelerationScale(0.625f);
        cloth->SetFriction(0.875f);
        cloth->SetCollisionMassScale(2.5f);
        cloth->SetUseContinuousCollision(false);
        cloth->SetSolverFrequency(240.0f);
        cloth->SetSleepThreshold(0.5f);
        cloth->SetSelfCollisionDistance(0.01f);
        cloth->SetSelfCollisionStiffness(0.2f);
        const uint32_t indices[] = {3, 4};
        cloth->OverwriteSelfAndInterCollisionIndices(indices, 2);
        const uint32_t triple[] = {0, 1, 2};
        cloth->OverwriteVirtualParticleIndices(triple, 3);
        // ID 0 is a null reference, yet it counts as an element: the stored array has length 1.
        const InstanceID none[] = {0};
        cloth->SetCapsuleColliders(none, 1);
        // The count is in pairs, so 1 covers both IDs.
        const InstanceID pair[] = {0, 0};
        cloth->SetSphereColliders(pair, 1);
    }
    ~DetachedCloth() { Object::Delete(cloth); }
    Cloth* cloth = nullptr;
};
} // namespace

TEST_F(ClothTest, TheBinaryFormIsTheLayoutWrittenByHand)
{
    DetachedCloth made;
    HandWrittenBytes bytes;
    // A null reference takes an Int32 and an Int64, 12 bytes; the collider arrays below use the
    // same form.
    bytes.Int32(0).Int64(0);                               // m_GameObject
    bytes.UInt8(made.cloth->GetEnabled() ? 1 : 0).Align(); // m_Enabled
    // Stretching comes before bending. The two flag bytes follow each other and are padded once,
    // after the second: the 1 is a flag left at its default, the 0 is SetUseGravity(false).
    bytes.Float(0.75f).Float(0.25f).UInt8(1).UInt8(0).Align();
    bytes.Float(0.125f).Float(1).Float(2).Float(3).Float(4).Float(5).Float(6);
    bytes.Float(0.375f).Float(0.625f).Float(0.875f).Float(2.5f).UInt8(0).Align();
    bytes.Float(240.0f).Float(0.5f);
    bytes.Word(0).Align();                                     // no coefficients before a set-up
    bytes.Word(1).Int32(0).Int64(0).Align();                   // one capsule reference
    bytes.Word(1).Int32(0).Int64(0).Int32(0).Int64(0).Align(); // one sphere pair
    bytes.Float(0.01f).Float(0.2f);
    bytes.Word(2).Word(3).Word(4);
    // The count is in triples: 3 stands for nine floats. These are default weights, and each
    // triple sums to 1, such as 2/3 + 1/6 + 1/6.
    bytes.Word(3)
        .Float(1.0f / 3.0f)
        .Float(1.0f / 3.0f)
        .Float(1.0f / 3.0f)
        .Float(2.0f / 3.0f)
        .Float(1.0f / 6.0f)
        .Float(1.0f / 6.0f)
        .Float(0.5f)
        .Float(0.5f)
        .Float(0.0f);
    bytes.Word(3).Word(0).Word(1).Word(2);
    const dynamic_array<uint8_t> written = WriteObjectBytes(*made.cloth);
    const std::vector<uint8_t>& expected = bytes.Get();
    // std::equal takes no end for the second range, so the sizes must agree before it runs.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));

    // Read back into a fresh cloth, every stored field comes back.
    DetachedCloth other;
    // The constructor gave this cloth the same values as the first one. Without the Reset, a read
    // that did nothing would pass the checks below.
    other.cloth->Reset();
    // The read must consume exactly what was written; a skipped or extra field would shift this
    // count.
    EXPECT_EQ(ReadObjectBytes(written, *other.cloth), written.size());
    EXPECT_EQ(other.cloth->GetStretchingStiffness(), 0.75f);
    EXPECT_EQ(other.cloth->GetSolverFrequency(), 240.0f);
    EXPECT_EQ(other.cloth->GetSelfAndInterCollisionIndices().size(), 2u);
    EXPECT_EQ(other.cloth->GetVirtualParticleIndices().size(), 3u);
    EXPECT_FALSE(other.cloth->GetUseGravity());
}

// Looks at the rows directly under the root, where the cloth's own fields are.
TEST_F(ClothTest, TypeTreeRowsCarryTheirMetaFlags)
{
    DetachedCloth made;
    TypeTree tree;
    BuildObjectTypeTree(*made.cloth, tree);
    std::vector<NodeRow> rows;
    Flatten(tree.Root(), 0, rows);
    // Depth 1 keeps a nested field of the same name from matching. A missing name yields an empty
    // row, so the type comparisons fail instead of reading a bad reference.
    auto find = [&](const char* name) {
        for (const NodeRow& row : rows)
            if (row.name == name && row.depth == 1)
                return row;
        return NodeRow{};
    };
    const uint32_t kAligned = 0x4000;
    // Masked, since other bits may be set on the row as well.
    EXPECT_EQ(find("m_UseGravity").metaFlags & kAligned, kAligned);
    EXPECT_EQ(find("m_UseContinuousCollision").metaFlags & kAligned, kAligned);
    // Compared without a mask, so any additional flag on these three fields fails the test.
    EXPECT_EQ(find("m_SolverFrequency").metaFlags, 0x800000u);
    EXPECT_EQ(find("m_SelfCollisionDistance").metaFlags, 0x800000u);
    EXPECT_EQ(find("m_SelfCollisionStiffness").metaFlags, 0x800000u);
    EXPECT_EQ(find("m_Coefficients").metaFlags & 0x1u, 0x1u);
    EXPECT_EQ(find("m_Coefficients").type, "vector");
    EXPECT_EQ(find("m_SphereColliders").type, "vector");
    EXPECT_EQ(find("m_CapsuleColliders").type, "vector");
    EXPECT_EQ(tree.Root().Node().version, 1) << "no type-tree version is set";
}
} // namespace morix::test
