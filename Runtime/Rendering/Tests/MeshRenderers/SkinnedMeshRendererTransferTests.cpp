// The skinned mesh renderer's saved form: the type tree after the renderer's fields against the
// field table, the binary form against bytes written out by hand, the tolerant read with the
// old "m_LodMesh" name, and a renderer written to an asset file with its bones and mesh and
// loaded back through the object store, joining the manager as a load integrates it.
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NodeRow;

// Each mask but one is a single bit, and the rows below combine them with OR. The exception is
// kReferencePart, which equals kNotAnimatable | kHidden (0x800000 | 1), the flags expected on the
// two halves of the m_Mesh reference.
constexpr uint32_t kAlign = 0x4000;
constexpr uint32_t kHidden = 1;
constexpr uint32_t kNotAnimatable = 0x800000;
constexpr uint32_t kReferencePart = 0x800001;
constexpr uint32_t kVectorField = 0x200000;
constexpr uint32_t kAnyChildAligns = 0x8000;

// Works on live objects in memory. Every renderer comes from MakeSkinned, which also records its
// game object for TearDown, so a test may create as many as it needs without destroying them
// itself.
class SkinnedMeshRendererTransfer : public test::RendererTestWorld
{
protected:
    // The recorded objects are destroyed before the base TearDown runs, while the test world they
    // were created in still stands. The list is then cleared so that no dangling pointer stays in
    // it.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        m_Objects.clear();
        test::RendererTestWorld::TearDown();
    }

    // The component names form a list ended by nullptr. Transform is named as well because the
    // tests use these objects as bones and roots through QueryTransform. The returned reference is
    // good until TearDown destroys the object.
    SkinnedMeshRenderer& MakeSkinned(const char* name)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "SkinnedMeshRenderer", nullptr);
        m_Objects.push_back(gameObject);
        return *gameObject->QueryComponent<SkinnedMeshRenderer>();
    }

    // Quality 2, off-screen updates, no motion vectors, two bones (one null), three weights,
    // the root bone, a box and clean bounds.
    void SetSample(SkinnedMeshRenderer& renderer, Mesh& mesh, Transform& bone, Transform& root)
    {
        // Three channels match the three weights the tests expect. Only weights 0 and 2 are set
        // below, so the stored array should read 0.25, 0, 75, with the untouched middle weight at
        // zero.
        BlendShapeData shapes;
        shapes.channels.resize(3);
        mesh.SetBlendShapeData(shapes);
        renderer.SetQuality(2);
        renderer.SetUpdateWhenOffscreen(true);
        renderer.SetSkinnedMotionVectors(false);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(&bone));
        // The null bone keeps its slot: it is counted and stored like any other, and the tests
        // look for it at index 1.
        bones.push_back(PPtr<Transform>());
        renderer.SetMeshAndBones(&mesh, bones);
        renderer.SetBlendShapeWeight(0, 0.25f);
        renderer.SetBlendShapeWeight(2, 75.0f);
        renderer.SetRootBone(&root);
        // The box is given explicitly, and after this call the dirty flag is expected to be stored
        // as 0. Its six numbers all differ, so a swapped axis, or a centre exchanged with the
        // extent, would show up in the bytes.
        renderer.SetLocalAABB(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 0.125f)));
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(SkinnedMeshRendererTransfer, TheTypeTreeFollowsTheFieldTable)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    TypeTree tree;
    GenerateTypeTree(renderer, tree, kTransferOptionNone);
    EXPECT_STREQ(tree.Root().TypeName(), "SkinnedMeshRenderer");
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    // A row holds depth, field name, type name, byte size and flags. The size is -1 where it
    // depends on the element count; otherwise it is the sum of the parts: a PPtr is 4 + 8 = 12 and
    // an AABB is 12 + 12 = 24. The order of the rows is the order of the stored fields, so moving
    // a field in the renderer's transfer breaks this table.
    const std::vector<NodeRow> layout = {
        {1, "m_Quality", "int", 4, kNotAnimatable},
        {1, "m_UpdateWhenOffscreen", "bool", 1, 0},
        {1, "m_SkinnedMotionVectors", "bool", 1, kAlign},
        {1, "m_Mesh", "PPtr<Mesh>", 12, 0},
        {2, "m_FileID", "int", 4, kReferencePart},
        {2, "m_PathID", "SInt64", 8, kReferencePart},
        {1, "m_Bones", "vector", -1, kHidden | kAlign | kAnyChildAligns},
        {2, "Array", "Array", -1, kHidden | kAlign},
        {3, "size", "int", 4, kHidden},
        {3, "data", "PPtr<Transform>", 12, kHidden},
        {4, "m_FileID", "int", 4, kHidden},
        {4, "m_PathID", "SInt64", 8, kHidden},
        {1, "m_BlendShapeWeights", "vector", -1, kAlign | kAnyChildAligns},
        {2, "Array", "Array", -1, kAlign},
        {3, "size", "int", 4, 0},
        {3, "data", "float", 4, 0},
        {1, "m_RootBone", "PPtr<Transform>", 12, 0},
        {2, "m_FileID", "int", 4, kHidden},
        {2, "m_PathID", "SInt64", 8, kHidden},
        {1, "m_AABB", "AABB", 24, 0},
        {2, "m_Center", "Vector3f", 12, kVectorField},
        {3, "x", "float", 4, kVectorField},
        {3, "y", "float", 4, kVectorField},
        {3, "z", "float", 4, kVectorField},
        {2, "m_Extent", "Vector3f", 12, kVectorField},
        {3, "x", "float", 4, kVectorField},
        {3, "y", "float", 4, kVectorField},
        {3, "z", "float", 4, kVectorField},
        {1, "m_DirtyAABB", "bool", 1, kHidden | kAlign},
    };
    // Strictly greater, because the renderer's own fields come ahead of these rows. It also keeps
    // the subtraction from rows.end() inside the vector.
    ASSERT_GT(rows.size(), layout.size());
    const std::vector<NodeRow> tail(rows.end() - static_cast<long>(layout.size()), rows.end());
    for (size_t i = 0; i < layout.size(); ++i)
        EXPECT_EQ(tail[i], layout[i]) << "row " << i << ": " << tail[i].name;
}

TEST_F(SkinnedMeshRendererTransfer, TheBinaryFormEndsWithTheSkinnedFieldsInOrder)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    // The second object only lends its Transform as a bone. The root is the first object's own
    // Transform, so bone and root have different IDs and cannot be mistaken for each other in the
    // bytes.
    SkinnedMeshRenderer& bones = MakeSkinned("Bones");
    Transform& bone = *bones.GetGameObjectPtr()->QueryTransform();
    Transform& root = *renderer.GetGameObjectPtr()->QueryTransform();
    Mesh& mesh = MakeMesh(AABB());
    SetSample(renderer, mesh, bone, root);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);

    test::HandWrittenBytes expected;
    // One integer and two bools, then padding, as the kAlign flag on m_SkinnedMotionVectors in the
    // type tree demands.
    expected.Int32(2).UInt8(1).UInt8(0).Align();
    expected.Reference(mesh.GetInstanceID(), 0);
    // The count is 2 because the null bone is included; it is written as a reference of two zeros
    // instead of being left out.
    expected.Int32(2).Reference(bone.GetInstanceID(), 0).Reference(0, 0).Align();
    expected.Int32(3).Float(0.25f).Float(0.0f).Float(75.0f).Align();
    expected.Reference(root.GetInstanceID(), 0);
    expected.Float(1.0f).Float(2.0f).Float(3.0f).Float(0.5f).Float(0.25f).Float(0.125f);
    expected.UInt8(0).Align();
    ASSERT_GT(written.size(), expected.Size());
    // Only the end of the buffer is compared, so this test does not depend on what the fields
    // ahead of m_Quality contain.
    const std::vector<uint8_t> tail(written.end() - static_cast<long>(expected.Size()), written.end());
    EXPECT_EQ(tail, expected.Get());

    // The whole stored form read into another renderer gives its fields back.
    SkinnedMeshRenderer& read = MakeSkinned("Read");
    // The read has to consume exactly the bytes that were written. A field read at the wrong size
    // or without its padding would change the count even if the values checked below happened to
    // match.
    EXPECT_EQ(test::ReadObjectBytes(written, read, kTransferOptionNoComponentLinks), written.size());
    EXPECT_EQ(read.GetQualityField(), 2);
    EXPECT_TRUE(read.GetUpdateWhenOffscreen());
    EXPECT_FALSE(read.GetSkinnedMotionVectors());
    EXPECT_EQ(read.GetMeshID(), mesh.GetInstanceID());
    ASSERT_EQ(read.GetBones().size(), 2u);
    EXPECT_EQ(read.GetBones()[0].GetInstanceID(), bone.GetInstanceID());
    EXPECT_EQ(read.GetBones()[1].GetInstanceID(), 0);
    ASSERT_EQ(read.GetBlendShapeWeights().size(), 3u);
    EXPECT_EQ(read.GetBlendShapeWeights()[2], 75.0f);
    EXPECT_EQ(read.GetRootBoneID(), root.GetInstanceID());
    EXPECT_EQ(read.GetStoredAABB(), AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 0.125f)));
    EXPECT_FALSE(read.GetDirtyAABB());
}

TEST_F(SkinnedMeshRendererTransfer, AStoredLodMeshReadsIntoTheMesh)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    Mesh& mesh = MakeMesh(AABB());
    renderer.SetMesh(&mesh);
    TypeTree tree;
    test::BuildObjectTypeTree(renderer, tree, kTransferOptionNoComponentLinks);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(renderer, kTransferOptionNoComponentLinks);
    SkinnedMeshRenderer& same = MakeSkinned("Same");
    // Reading with the unchanged tree gives the byte count that the read with the renamed field
    // must reach as well.
    const uint64_t consumed = test::ReadObjectWithStoredTree(tree, bytes, same, kTransferOptionNoComponentLinks);
    const TypeTreeCursor field = tree.Root().FindByPath("m_Mesh");
    // A default-constructed cursor stands for "not found", so this stops the test before a missing
    // field is renamed.
    ASSERT_FALSE(field == TypeTreeCursor());
    // Only the description changes; the bytes stay as they were. With no m_Mesh left in the tree,
    // the mesh ID checked at the end can arrive only through the old name.
    tree.SetFieldName(field, "m_LodMesh");
    ASSERT_TRUE(tree.Root().FindByPath("m_Mesh") == TypeTreeCursor());
    SkinnedMeshRenderer& read = MakeSkinned("Read");
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, read, kTransferOptionNoComponentLinks), consumed) << "the same fields are read";
    EXPECT_EQ(read.GetMeshID(), mesh.GetInstanceID());
}

// The remap rewrites the mesh, every bone (the null one included) and the root bone, after the
// renderer's own references.
TEST_F(SkinnedMeshRendererTransfer, TheRemapRewritesTheMeshTheBonesAndTheRootBone)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    Mesh& mesh = MakeMesh(AABB());
    Mesh& otherMesh = MakeMesh(AABB());
    Transform& bone = *MakeSkinned("Bone").GetGameObjectPtr()->QueryTransform();
    Transform& otherBone = *MakeSkinned("OtherBone").GetGameObjectPtr()->QueryTransform();
    Transform& root = *MakeSkinned("Root").GetGameObjectPtr()->QueryTransform();
    Transform& otherRoot = *MakeSkinned("OtherRoot").GetGameObjectPtr()->QueryTransform();
    SetSample(renderer, mesh, bone, root);
    // The pass without apply has to come first. Both passes share one renderer, and once the IDs
    // are rewritten the visits would report the new ones instead of those expected below.
    for (bool apply : {false, true})
    {
        test::RecordingRemap remapper;
        // There is no entry for 0, yet the null bone must still be visited, and it must stay 0 in
        // both passes.
        remapper.mapping = {{mesh.GetInstanceID(), otherMesh.GetInstanceID()},
                            {bone.GetInstanceID(), otherBone.GetInstanceID()},
                            {root.GetInstanceID(), otherRoot.GetInstanceID()}};
        PPtrRemapTransfer remap(kTransferOptionNone, remapper, apply);
        renderer.VirtualTransfer(remap);
        // Guards the unsigned subtraction below, which would wrap around with fewer than four
        // visits. The last four are the mesh, two bones and the root bone.
        ASSERT_GE(remapper.visits.size(), 4u);
        std::vector<InstanceID> last;
        for (size_t i = remapper.visits.size() - 4; i < remapper.visits.size(); ++i)
            last.push_back(remapper.visits[i].first);
        EXPECT_EQ(last, (std::vector<InstanceID>{mesh.GetInstanceID(), bone.GetInstanceID(), 0, root.GetInstanceID()})) << apply;
        EXPECT_EQ(renderer.GetMeshID(), apply ? otherMesh.GetInstanceID() : mesh.GetInstanceID()) << apply;
        EXPECT_EQ(renderer.GetBones()[0].GetInstanceID(), apply ? otherBone.GetInstanceID() : bone.GetInstanceID()) << apply;
        EXPECT_EQ(renderer.GetBones()[1].GetInstanceID(), 0);
        EXPECT_EQ(renderer.GetRootBoneID(), apply ? otherRoot.GetInstanceID() : root.GetInstanceID()) << apply;
    }
}

// Adds nothing to its base, which supplies the builder and the write, load and find helpers; it
// only gives the test its own suite name.
class SkinnedMeshRendererFileTest : public test::LoadedGameObjectTest
{
};

TEST_F(SkinnedMeshRendererFileTest, ARendererWrittenWithItsBonesAndMeshLoadsBackRegistered)
{
    GameObject* body = m_Builder.MakeNode("Body");
    GameObject* boneObject = m_Builder.MakeNode("Bone", body);
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    const uint16_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(ProduceObject(&SkinnedMeshRenderer::s_TypeRecord, &SkinnedMeshRenderer::s_TypeRecord,
                                                                      0, kMemBaseObject, CreationMode::kRegister));
    body->AppendComponentPair(renderer);
    renderer->SetQuality(4);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(boneObject->QueryTransform()));
    renderer->SetMeshAndBones(mesh, bones);
    renderer->SetRootBone(boneObject->QueryTransform());
    renderer->SetLocalAABB(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f)));

    AssetFileWriter writer;
    // The returned IDs are pinned because the checks after loading rely on this order: the object
    // with ID n is looked up at loaded[n - 1]. The renderer, ID 3, is loaded[2], the bone's
    // Transform, ID 5, is loaded[4], and the mesh, ID 6, is loaded[5].
    ASSERT_EQ(writer.AddObject(*body), 1);
    ASSERT_EQ(writer.AddObject(*body->QueryTransform()), 2);
    ASSERT_EQ(writer.AddObject(*renderer), 3);
    ASSERT_EQ(writer.AddObject(*boneObject), 4);
    ASSERT_EQ(writer.AddObject(*boneObject->QueryTransform()), 5);
    ASSERT_EQ(writer.AddObject(*mesh), 6);
    const std::string path = WriteFile(writer, "skinned.assets");
    // The originals go before the load, so whatever the checks find must have come from the file.
    // The mesh is not a component of either node and is deleted separately.
    m_Builder.DeleteAll();
    Object::Delete(mesh);

    const std::vector<InstanceID> loaded = Load(path, 6, test::LoadKind::kScene);
    SkinnedMeshRenderer* read = Find<SkinnedMeshRenderer>(loaded[2]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetGameObjectPtr(), Find<GameObject>(loaded[0]));
    EXPECT_EQ(read->GetQualityField(), 4);
    ASSERT_EQ(read->GetBones().size(), 1u);
    EXPECT_EQ(read->GetBones()[0].GetInstanceID(), loaded[4]) << "the bone reference points at the loaded bone";
    EXPECT_EQ(read->GetRootBoneID(), loaded[4]);
    EXPECT_EQ(read->GetCachedMesh(), Find<Mesh>(loaded[5])) << "the awake resolves the mesh";
    EXPECT_EQ(read->GetStoredAABB(), AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f)));
    EXPECT_FALSE(read->GetDirtyAABB());
    // A slot of zero or more means the manager holds the renderer.
    EXPECT_GE(read->GetManagerSlot(), 0) << "an enabled renderer of an active object joins the manager";
    // Compares the resolved Transform pointer, where the root bone check above compares only the
    // stored ID.
    EXPECT_EQ(read->GetActualRootBone(), Find<Transform>(loaded[4]));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
