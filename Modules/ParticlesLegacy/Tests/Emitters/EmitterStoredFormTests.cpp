// The emitters' stored forms: the binary bytes against the layout written out by hand (the stored
// order differs from the memory order), the type-tree rows with their meta flags and version,
// and the tolerant read keeping the fields a file lacks.

#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks how the ellipsoid and mesh emitters are written to and read back from storage, both as
// raw bytes and through type trees. SetDistinctValues fills the fields the two emitters share, and
// BaseBytes spells out the bytes those values must produce, so a value changed in one has to
// change in the other. The byte tests append the shape's own fields to that common part and
// compare the result with what the serializer wrote. The remaining tests look at the type tree,
// first row by row and then as the guide for reading bytes into another object. Each test deletes
// the emitters it creates.
template<class T>
T* MakeDetached()
{
    // The unchecked cast is valid because the object is produced from T's own type record.
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// No two float components share a value, so two exchanged float fields show up in the byte
// comparison. From 5 to 19 the numbers follow the stored order: with rndVelocity and
// emitterVelocityScale swapped, the bytes would hold 14, 11, 12, 13 instead of 11, 12, 13, 14.
void SetDistinctValues(ParticleEmitter& emitter)
{
    emitter.SetEnabled(false);
    emitter.SetMinSize(0.25f);
    emitter.SetMaxSize(0.5f);
    emitter.SetMinEnergy(1.0f);
    emitter.SetMaxEnergy(2.0f);
    emitter.SetMinEmission(3.0f);
    emitter.SetMaxEmission(4.0f);
    emitter.SetWorldVelocity(Vector3f(5, 6, 7));
    emitter.SetLocalVelocity(Vector3f(8, 9, 10));
    emitter.SetRndVelocity(Vector3f(11, 12, 13));
    emitter.SetEmitterVelocityScale(14.0f);
    emitter.SetTangentVelocity(Vector3f(15, 16, 17));
    emitter.SetAngularVelocity(18.0f);
    emitter.SetRndAngularVelocity(19.0f);
    emitter.SetRndRotation(true);
    emitter.SetUseWorldSpace(false);
    emitter.SetOneShot(true);
}

// Ends right after the one-shot byte without aligning, because what comes next depends on the
// shape: the ellipsoid pads here, while the mesh emitter first adds two more bools. An Align()
// added here would break the mesh layout.
test::HandWrittenBytes BaseBytes()
{
    test::HandWrittenBytes bytes;
    // The emitter is not attached to a game object, so its reference is stored as null.
    bytes.Reference(0, 0);                    // m_GameObject
    // Enabled is 0 from SetDistinctValues. Nothing there touches emit, so the 1 is the value a
    // newly made emitter starts with.
    bytes.UInt8(0).UInt8(1).Align();          // m_Enabled, m_Emit
    bytes.Float(0.25f).Float(0.5f).Float(1).Float(2).Float(3).Float(4);
    bytes.Float(5).Float(6).Float(7).Float(8).Float(9).Float(10); // world, local
    bytes.Float(11).Float(12).Float(13);     // rndVelocity before emitterVelocityScale
    bytes.Float(14).Float(15).Float(16).Float(17);
    bytes.Float(18).Float(19);               // angularVelocity before rndAngularVelocity
    bytes.UInt8(1).UInt8(0).UInt8(1);        // rndRotation, world space, one-shot
    return bytes;
}

// The sizes are compared first because std::equal walks the whole of the written range and would
// run past the end of a shorter expected one. ASSERT_EQ leaves only this helper on a mismatch; the
// calling test carries on to its remaining checks and its deletes.
void ExpectBytes(const dynamic_array<uint8_t>& written, const test::HandWrittenBytes& bytes)
{
    const std::vector<uint8_t>& expected = bytes.Get();
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
}

TEST(LegacyEmitterStoredForm, TheEllipsoidBinaryFormIsTheLayoutWrittenByHand)
{
    EllipsoidParticleEmitter* emitter = MakeDetached<EllipsoidParticleEmitter>();
    SetDistinctValues(*emitter);
    emitter->SetEllipsoid(Vector3f(20, 21, 22));
    emitter->SetMinEmitterRange(0.75f);
    test::HandWrittenBytes bytes = BaseBytes();
    // The three bools that close the base are padded before the first ellipsoid float.
    bytes.Align().Float(20).Float(21).Float(22).Float(0.75f);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*emitter);
    ExpectBytes(written, bytes);

    EllipsoidParticleEmitter* other = MakeDetached<EllipsoidParticleEmitter>();
    // The returned count must equal the full size, which shows that the reader consumed the
    // padding and the last field too. The getters below then catch values that landed in the wrong
    // field, notably around rndVelocity and emitterVelocityScale.
    EXPECT_EQ(test::ReadObjectBytes(written, *other), written.size());
    EXPECT_EQ(other->GetRndVelocity(), Vector3f(11, 12, 13));
    EXPECT_EQ(other->GetEmitterVelocityScale(), 14.0f);
    EXPECT_EQ(other->GetRndAngularVelocity(), 19.0f);
    EXPECT_FALSE(other->GetUseWorldSpace());
    EXPECT_FALSE(other->GetEnabled());
    EXPECT_EQ(other->GetMinEmitterRange(), 0.75f);
    Object::Delete(emitter);
    Object::Delete(other);
}

TEST(LegacyEmitterStoredForm, TheMeshEmitterBoolsFollowTheBaseBeforeTheAlignment)
{
    MeshParticleEmitter* emitter = MakeDetached<MeshParticleEmitter>();
    SetDistinctValues(*emitter);
    emitter->SetInterpolateTriangles(true);
    emitter->SetSystematic(false);
    emitter->SetMinNormalVelocity(-1.0f);
    emitter->SetMaxNormalVelocity(2.5f);
    test::HandWrittenBytes bytes = BaseBytes();
    // The two mesh bools join the three from the base, so five single bytes run together before
    // the padding. The closing null reference is the mesh, which this test does not assign.
    bytes.UInt8(1).UInt8(0).Align().Float(-1.0f).Float(2.5f).Reference(0, 0);
    ExpectBytes(test::WriteObjectBytes(*emitter), bytes);
    Object::Delete(emitter);
}

TEST(LegacyEmitterStoredForm, TypeTreeRowsCarryVersionAndMetaFlags)
{
    MeshParticleEmitter* emitter = MakeDetached<MeshParticleEmitter>();
    TypeTree tree;
    test::BuildObjectTypeTree(*emitter, tree);
    std::vector<test::NodeRow> rows;
    // The root gets depth 0, which puts the emitter's own fields at depth 1. Rows nested inside a
    // field lie deeper and are left out of the name list.
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<std::string> names;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            names.push_back(row.name);
    // The order matters as much as the spelling: it is the order of the bytes in BaseBytes
    // followed by the mesh emitter's fields. The world-space flag is stored under a name with
    // spaces and a question mark, so it has to be looked up by that exact text.
    const std::vector<std::string> expected = {"m_GameObject", "m_Enabled", "m_Emit", "minSize", "maxSize", "minEnergy", "maxEnergy",
                                               "minEmission", "maxEmission", "worldVelocity", "localVelocity", "rndVelocity",
                                               "emitterVelocityScale", "tangentVelocity", "angularVelocity", "rndAngularVelocity",
                                               "rndRotation", "Simulate in Worldspace?", "m_OneShot", "m_InterpolateTriangles",
                                               "m_Systematic", "m_MinNormalVelocity", "m_MaxNormalVelocity", "m_Mesh"};
    EXPECT_EQ(names, expected);
    // Captures rows by reference, so after the vector is refilled with the ellipsoid's tree the
    // same lambda searches the new rows. An unknown name gives an empty row instead of a failure;
    // the name comparison above is what shows that the mesh emitter's rows exist.
    auto find = [&](const char* name) {
        for (const test::NodeRow& row : rows)
            if (row.name == name && row.depth == 1)
                return row;
        return test::NodeRow{};
    };
    const uint32_t kAligned = 0x4000;
    // An exact match, so this row must not carry the alignment flag either; the padding after the
    // first two bools belongs to m_Emit, the second of them.
    EXPECT_EQ(find("m_Enabled").metaFlags, 0x1u);
    EXPECT_EQ(find("m_Emit").metaFlags & kAligned, kAligned);
    // In a mesh emitter the run of bools goes on past m_OneShot, so the flag moves to
    // m_Systematic, the last bool before the floats. This is the type-tree side of the five
    // unpadded bytes in the binary test.
    EXPECT_EQ(find("m_OneShot").metaFlags & kAligned, 0u);
    EXPECT_EQ(find("m_InterpolateTriangles").metaFlags & kAligned, 0u);
    EXPECT_EQ(find("m_Systematic").metaFlags & kAligned, kAligned);
    for (const char* vector : {"worldVelocity", "localVelocity", "rndVelocity", "tangentVelocity"})
    {
        EXPECT_EQ(find(vector).metaFlags, 0x200000u) << vector;
        EXPECT_EQ(find(vector).type, "Vector3f");
    }
    EXPECT_EQ(find("m_Mesh").type, "PPtr<Mesh>");
    EXPECT_EQ(find("Simulate in Worldspace?").type, "bool");
    Object::Delete(emitter);

    EllipsoidParticleEmitter* ellipsoid = MakeDetached<EllipsoidParticleEmitter>();
    TypeTree ellipsoidTree;
    test::BuildObjectTypeTree(*ellipsoid, ellipsoidTree);
    // Flatten is given the same vector again, so the mesh emitter's rows are cleared first;
    // otherwise find would return the older m_OneShot row.
    rows.clear();
    test::Flatten(ellipsoidTree.Root(), 0, rows);
    EXPECT_EQ(find("m_OneShot").metaFlags & kAligned, kAligned) << "the ellipsoid aligns before its own fields";
    EXPECT_EQ(find("m_Ellipsoid").metaFlags, 0x200000u);
    Object::Delete(ellipsoid);
}

TEST(LegacyEmitterStoredForm, TheTolerantReadKeepsWhatTheFileLacks)
{
    EllipsoidParticleEmitter* source = MakeDetached<EllipsoidParticleEmitter>();
    SetDistinctValues(*source);
    source->SetEllipsoid(Vector3f(3, 4, 5));
    TypeTree tree;
    test::BuildObjectTypeTree(*source, tree);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*source);
    EllipsoidParticleEmitter* target = MakeDetached<EllipsoidParticleEmitter>();
    // The stored tree describes the bytes here, in contrast to ReadObjectBytes, which is given no
    // tree. Source and target have the same type, so this first read carries every checked field
    // across.
    test::ReadObjectWithStoredTree(tree, bytes, *target);
    EXPECT_EQ(target->GetEllipsoid(), Vector3f(3, 4, 5));
    EXPECT_EQ(target->GetTangentVelocity(), Vector3f(15, 16, 17));
    EXPECT_TRUE(target->GetOneShot());

    // A mesh emitter's tree read into an ellipsoid: the shared fields come over, the shape's stay.
    MeshParticleEmitter* mesh = MakeDetached<MeshParticleEmitter>();
    mesh->SetMinSize(0.125f);
    TypeTree meshTree;
    test::BuildObjectTypeTree(*mesh, meshTree);
    // Reads into the target that already holds the source's values, so kept and replaced fields
    // can be told apart. minSize goes from 0.25 to 0.125 because the mesh tree has that field,
    // while the ellipsoid stays (3, 4, 5) because the tree has no m_Ellipsoid row.
    test::ReadObjectWithStoredTree(meshTree, test::WriteObjectBytes(*mesh), *target);
    EXPECT_EQ(target->GetMinSize(), 0.125f);
    EXPECT_EQ(target->GetEllipsoid(), Vector3f(3, 4, 5));
    Object::Delete(source);
    Object::Delete(target);
    Object::Delete(mesh);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
