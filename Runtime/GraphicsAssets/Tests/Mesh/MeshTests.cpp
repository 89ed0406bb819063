/*
 * Drives a Mesh through its setters and checks what the getters, the reference counts and the
 * notice log show afterwards. The fixture tests build their meshes with MakeMesh, change them, and
 * compare the result with small numbers that can be worked out by hand. Two reference-counted
 * objects sit behind a mesh, the shared geometry block and the set of device buffers; a test that
 * acquires one holds a reference and has to release it itself. The notice log is shared by the
 * users and listeners of a test, so it is cleared just before a step whose notices are to be seen
 * alone.
 */
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MakeMesh;
using test::MeshNoticeLog;
using test::MeshNoticeNames;
using test::MeshTest;

TEST(MeshClass, IsClass43OfTheCoreModuleDerivedFromNamedObject)
{
    const TypeRecord* type = FindTypeByName("Mesh");
    // Stops the test on a null record, because the lines below read through the pointer. The
    // comparison of addresses then shows that the lookup by name returns the mesh's own static
    // record and not an equal copy.
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, &Mesh::s_TypeRecord);
    EXPECT_EQ(type->classID, 43);
    EXPECT_EQ(type->base, NamedObject::GetStaticTypeRecord());
    const ClassRegistrationEntry* entry = ClassRegistrationEntry::Find("Mesh");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->GetModuleName(), "Core");
}

TEST_F(MeshTest, NewMeshHasOneEmptyTriangleSubMeshAndEverythingDirty)
{
    test::MeshPointer mesh = MakeMesh();
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    EXPECT_EQ(subMesh.indexCount, 0u);
    EXPECT_EQ(subMesh.firstByte, 0u);
    EXPECT_EQ(subMesh.topology, kMeshTopologyTriangles);
    EXPECT_EQ(subMesh.localAABB, AABB());
    EXPECT_EQ(mesh->GetIndexFormat(), kMeshIndexFormat16);
    // An exact comparison and not a bit test: a new mesh must have both geometry flags and no
    // other, so kMeshDynamic is clear as well.
    EXPECT_EQ(mesh->GetDirtyFlags(), kMeshDirtyVertices | kMeshDirtyIndices);
    EXPECT_EQ(mesh->GetBounds(), AABB());
    EXPECT_TRUE(mesh->GetIsReadable());
    EXPECT_EQ(mesh->GetSharedData().GetReferenceCount(), 1);
    EXPECT_EQ(mesh->GetMeshBuffers()->GetReferenceCount(), 1);
    // The empty sub-mesh starts at byte 0 of an index buffer of 0 bytes, which is already its end,
    // so there is no address to give.
    EXPECT_EQ(mesh->GetSubMeshIndexPointer(0), nullptr);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    // The mask has one bit per topology in use. The lone triangle sub-mesh sets bit 0 although it
    // holds no indices.
    EXPECT_EQ(mesh->GetTopologyMask(), 1u);
    // The largest-bone cache starts unknown: a skin scanned now answers from the skin.
    EXPECT_TRUE(mesh->CheckBoneIndices(1));
}

TEST_F(MeshTest, EditAfterAcquireLeavesTheAcquiredBlockUnchangedAndItsHolderFreesIt)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(4);
    mesh->SetVertices(positions.data(), 4);
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));

    // The acquired pointer is a second owner beside the mesh, hence the count of 2. From here a
    // write to the mesh has to move to a block of its own first.
    MeshSharedData* held = mesh->AcquireSharedData();
    EXPECT_EQ(held->GetReferenceCount(), 2);
    const std::vector<Vector3f> moved = test::GridPositions(9);
    mesh->SetVertices(moved.data(), 9);
    const uint16_t more[6] = {3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(mesh->SetIndices(more, 6, 0, kMeshTopologyTriangles, true, 0));

    // The first setter after the acquire gave the mesh a new block and dropped its reference to
    // the old one, so both blocks now have a count of 1. The second setter found the block private
    // and could write in place.
    EXPECT_NE(&mesh->GetSharedData(), held);
    EXPECT_EQ(mesh->GetSharedData().GetReferenceCount(), 1);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    EXPECT_EQ(held->vertexData.GetVertexCount(), 4u);
    // Still the first triangle: 3 indices of 2 bytes make 6 bytes, while the mesh itself has gone
    // on to six indices.
    EXPECT_EQ(held->indexBuffer.size(), 6u);
    EXPECT_EQ(0, std::memcmp(held->indexBuffer.data(), indices, 6));
    Vector3f first;
    std::memcpy(&first, held->vertexData.GetChannelDataPtr(kShaderChannelVertex), sizeof(first));
    EXPECT_EQ(first, positions[0]);
    // The last reference goes on another thread, so freeing a block must not depend on the thread
    // that made the mesh. The join keeps the release inside this test.
    std::thread holder([held] { ReleaseMeshSharedData(held); });
    holder.join();
}

TEST_F(MeshTest, AFailedWriterStillLeavesTheMeshAPrivateBlock)
{
    test::MeshPointer mesh = MakeMesh();
    MeshSharedData* held = mesh->AcquireSharedData();
    // Three indices are asked for from a null pointer, so the call is refused. The block is
    // nevertheless replaced before the refusal, which means a caller must not take a false return
    // as a sign that the block pointer from before is still the mesh's.
    EXPECT_FALSE(mesh->SetSubMeshIndices(nullptr, 3, 0, kMeshTopologyTriangles, kMeshIndicesNone, 0));
    EXPECT_NE(&mesh->GetSharedData(), held);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    ReleaseMeshSharedData(held);
}

TEST_F(MeshTest, UnshareDataCopiesEveryPartOfTheBlock)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(5);
    mesh->SetVertices(positions.data(), 5);
    mesh->SetIndexFormat(kMeshIndexFormat32);
    mesh->SetSubMeshCount(2, false);
    const uint32_t indices[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
    // Base vertex 1 is added to the indices 0 to 3, so the lines reach vertices 1 to 4, and 4 is
    // the last of the five positions.
    ASSERT_TRUE(mesh->SetIndices(indices, 4, 1, kMeshTopologyLines, true, 1));
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindposes(poses, 2);
    std::vector<BoneWeights4> skin(5);
    for (BoneWeights4& weights : skin)
        weights = BoneWeights4{{0.6f, 0.2f, 0.2f, 0.0f}, {1, 0, 1, 0}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin.data(), 5));
    // The forms with one and two weights per vertex are made on demand and kept in the block.
    // Asking for them here fills skin1 and skin2, so that the copy below has something to carry
    // over.
    ASSERT_NE(mesh->GetSkinWeights(1), nullptr);
    ASSERT_NE(mesh->GetSkinWeights(2), nullptr);

    MeshSharedData* held = mesh->AcquireSharedData();
    // Works as the setters do when the block is shared, but without changing any data, so each
    // difference between the two blocks would be a part that the copy missed.
    mesh->UnshareData();
    const MeshSharedData& own = mesh->GetSharedData();
    ASSERT_NE(&own, held);
    EXPECT_EQ(own.indexFormat, kMeshIndexFormat32);
    EXPECT_EQ(own.indexBuffer.size(), held->indexBuffer.size());
    EXPECT_EQ(0, std::memcmp(own.indexBuffer.data(), held->indexBuffer.data(), own.indexBuffer.size()));
    ASSERT_EQ(own.subMeshes.size(), 2u);
    EXPECT_EQ(own.subMeshes[1].baseVertex, 1u);
    EXPECT_EQ(own.subMeshes[1].topology, kMeshTopologyLines);
    EXPECT_EQ(own.bindPoses.size(), 2u);
    EXPECT_EQ(own.skin.size(), 5u);
    EXPECT_EQ(own.skin2.size(), 5u);
    EXPECT_EQ(own.skin1.size(), 5u);
    EXPECT_EQ(own.vertexData.GetChannels(), held->vertexData.GetChannels());
    EXPECT_EQ(0, std::memcmp(own.vertexData.GetDataPtr(), held->vertexData.GetDataPtr(), own.vertexData.GetDataSize()));
    ReleaseMeshSharedData(held);
}

TEST_F(MeshTest, UnsharedBufferSetTakesTheHandlesAndFreesNoDeviceBuffer)
{
    test::MeshPointer mesh = MakeMesh();
    GfxBuffer index;
    GfxBuffer vertices;
    MeshBuffers* held = mesh->AcquireMeshBuffers();
    // The set is still shared with the mesh at this point, so handles put in through the acquired
    // pointer are the ones the mesh has to take along when it unshares.
    held->SetIndexBuffer(&index);
    held->SetVertexStream(1, &vertices, 24);
    mesh->UnshareMeshBuffersIfShared();
    const MeshBuffers* own = mesh->GetMeshBuffers();
    ASSERT_NE(own, held);
    EXPECT_EQ(own->GetIndexBuffer(), &index);
    EXPECT_EQ(own->GetVertexStream(1).buffer, &vertices);
    EXPECT_EQ(own->GetVertexStream(1).stride, 24);
    // Only the test's own reference is left on the old set; the mesh gave up its share when it
    // took the new one.
    EXPECT_EQ(held->GetReferenceCount(), 1);
    // Forget the handles before the mesh's clean-up gives them to the device.
    const_cast<MeshBuffers*>(own)->SetIndexBuffer(nullptr);
    const_cast<MeshBuffers*>(own)->SetVertexStream(1, nullptr, 0);
    // The old set still names both buffers when its last reference goes. They are local variables
    // of this test, which relies on the release dropping the set without destroying them.
    ReleaseMeshBuffers(held);
}

TEST_F(MeshTest, PrimitiveAndTriangleCountsFollowEachTopology)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(8);
    mesh->SetVertices(positions.data(), 8);
    mesh->SetSubMeshCount(6, false);
    // A strip of four positions, two of them degenerate ((1, 2, 2) and (2, 2, 3)).
    const uint16_t strip[6] = {0, 1, 2, 2, 3, 4};
    const uint16_t seven[7] = {0, 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(mesh->SetIndices(seven, 6, 0, kMeshTopologyTriangles, false, 0));
    ASSERT_TRUE(mesh->SetIndices(strip, 6, 1, kMeshTopologyTriangleStrip, false, 0));
    ASSERT_TRUE(mesh->SetIndices(seven, 7, 2, kMeshTopologyQuads, false, 0));
    ASSERT_TRUE(mesh->SetIndices(seven, 5, 3, kMeshTopologyLines, false, 0));
    ASSERT_TRUE(mesh->SetIndices(seven, 4, 4, kMeshTopologyLineStrip, false, 0));
    ASSERT_TRUE(mesh->SetIndices(seven, 2, 5, kMeshTopologyPoints, false, 0));
    // The terms follow the sub-meshes: 6 / 3 = 2 triangles, 6 - 2 = 4 strip positions, 7 / 4 = 1
    // whole quad counted as 2 triangles, 5 / 2 = 2 lines, 4 - 1 = 3 strip lines and 2 points.
    // Left-over indices are ignored, and degenerate strip positions do count here.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 2u + 4u + 2u + 2u + 3u + 2u);
    // Degenerate strip positions are left out of this total: with all four of them, the strip and
    // the two list triangles would already make 6.
    EXPECT_EQ(mesh->GetTriangleCount(), 2u + 2u);
    // Six sub-meshes with six different topologies set the six low bits.
    EXPECT_EQ(mesh->GetTopologyMask(), 0x3Fu);
    EXPECT_TRUE(mesh->HasTopology(kMeshTopologyQuads));
    // The mask has to follow the sub-meshes that remain: cutting the count to 1 leaves the
    // triangles only, so the bit of the quads must go.
    mesh->SetSubMeshCount(1, false);
    EXPECT_FALSE(mesh->HasTopology(kMeshTopologyQuads));
}

TEST_F(MeshTest, SubMeshIndexPointerIsNullAtTheEndOfTheIndexBytes)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(3);
    mesh->SetVertices(positions.data(), 3);
    mesh->SetSubMeshCount(2, false);
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, false, 0));
    // Sub-mesh 1 has no indices but is placed behind those of sub-mesh 0, at 3 * 2 = 6 bytes. That
    // equals the size of the buffer, so its pointer is null and not one past the end.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMeshIndexPointer(1), nullptr);
    EXPECT_EQ(mesh->GetSubMeshIndexPointer(0), mesh->GetSharedData().indexBuffer.data());
}

TEST_F(MeshTest, OnlySmallSubMeshesUpToThreeHundredVertices)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t baseVertex;
        MeshIndexFormat format;
        bool small;
    };
    const Case cases[] = {{300, 0, kMeshIndexFormat16, true},
                          {301, 0, kMeshIndexFormat16, false},
                          {300, 1, kMeshIndexFormat16, false},
                          {10, 0, kMeshIndexFormat32, false}};
    // The cases change one condition at a time: 300 vertices pass and 301 do not, a base vertex of
    // 1 fails at a permitted size, and 32-bit indices fail even with 10 vertices.
    for (const Case& c : cases)
    {
        test::MeshPointer mesh = MakeMesh();
        const std::vector<Vector3f> positions = test::GridPositions(c.vertices + c.baseVertex);
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetIndexFormat(c.format);
        // One triangle is enough to span the range: it names vertex 0 and vertex c.vertices - 1,
        // so the sub-mesh covers c.vertices vertices, for example 0 to 299 for 300.
        const uint32_t ends[3] = {0, c.vertices - 1, 1};
        ASSERT_TRUE(mesh->SetIndices(ends, 3, 0, kMeshTopologyTriangles, false, c.baseVertex));
        EXPECT_EQ(mesh->HasOnlySmallSubMeshes(), c.small) << c.vertices << " vertices, base " << c.baseVertex;
    }
}

TEST_F(MeshTest, StreamsLayoutSplitsSkinnedAndBlendShapedMeshes)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(2);
    mesh->SetVertices(positions.data(), 2);
    // Each byte is the channel mask of one stream. A plain mesh keeps its eight channels in stream
    // 0, 0xFF.
    EXPECT_EQ(mesh->GetStreamsLayout(), (StreamLayout{{0xFF, 0, 0, 0}}));
    BlendShapeData shapes;
    // One channel with default contents makes the mesh count as blend-shaped. The layout then
    // splits into 0x83 (bits 0, 1 and 7) and 0x7C (bits 2 to 6), which together give 0xFF again
    // with no channel in both.
    shapes.channels.resize(1);
    mesh->SetBlendShapeData(shapes);
    EXPECT_EQ(mesh->GetStreamsLayout(), (StreamLayout{{0x83, 0x7C, 0, 0}}));
    // The shapes are taken away first, so the layout below comes from the skin alone.
    mesh->SetBlendShapeData(BlendShapeData());
    const BoneWeights4 skin[2] = {};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 2));
    EXPECT_EQ(mesh->GetStreamsLayout(), SkinnedStreamLayout);
}

TEST_F(MeshTest, DrawRangeMapsQuadsOrStripsToTheirListForm)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(8);
    mesh->SetVertices(positions.data(), 8);
    mesh->SetSubMeshCount(2, false);
    const uint16_t indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(mesh->SetIndices(indices, 8, 0, kMeshTopologyQuads, false, 0));
    // The quads before it take 8 * 2 = 16 bytes, so the strip starts at byte 16. That is the
    // offset expected when the strip is drawn as it is; quads in sub-mesh 0 start at byte 0 in
    // their own form too.
    ASSERT_TRUE(mesh->SetIndices(indices, 5, 1, kMeshTopologyTriangleStrip, false, 0));
    struct Case
    {
        uint32_t subMesh;
        bool mapStrips;
        GfxPrimitiveType topology;
        uint32_t firstByte;
    };
    // The list forms are not placed yet (the upload places them): first byte 0 marks them.
    const Case cases[] = {{0, false, kPrimitiveTriangles, 0},
                          {0, true, kPrimitiveQuads, 0},
                          {1, false, kPrimitiveTriangleStrip, 16},
                          {1, true, kPrimitiveTriangles, 0}};
    // The flag works in opposite ways for the two topologies: false turns quads into triangles and
    // leaves strips alone, true keeps quads and turns strips into triangles.
    for (const Case& c : cases)
    {
        const DrawBuffersRange range = mesh->GetSubMeshDrawRange(c.subMesh, c.mapStrips);
        EXPECT_EQ(range.topology, c.topology) << c.subMesh << " " << c.mapStrips;
        EXPECT_EQ(range.firstIndexByte, c.firstByte) << c.subMesh << " " << c.mapStrips;
    }
    EXPECT_EQ(mesh->GetSubMeshDrawRange(1, false).vertexCount, 5u);
}

TEST_F(MeshTest, OnlyPositionOrIndexChangesDropTheBoneBounds)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions.data(), 3);
    const Matrix4x4f pose = Matrix4x4f::identity;
    mesh->SetBindposes(&pose, 1);
    const BoneWeights4 skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 3));
    ASSERT_EQ(mesh->GetBoneBounds().size(), 1u);
    // Kept only to compare addresses. It must not be read after a change that may drop the cache.
    const MinMaxAABB* before = mesh->GetBoneBounds().data();
    mesh->MarkModified(kShaderChannelMaskColor, false);
    // The sanitizer build never hands a freed block out again at once: a dropped cache moves.
    EXPECT_EQ(mesh->GetBoneBounds().data(), before) << "a colour change keeps the cache";

    // Skinned: stream 0 holds the positions alone (no normals or tangents here).
    ASSERT_EQ(mesh->GetVertexData().GetStream(0).channelMask, kShaderChannelMaskVertex);
    const Vector3f far[3] = {{0, 0, 0}, {5, 0, 0}, {0, 1, 0}};
    // Writes bare positions over stream 0, which is why the stream was checked above to hold
    // nothing else. Vertex 1 moves from x = 1 to x = 5; with an identity bind pose and full weight
    // on bone 0, the bone's box must then reach x = 5.
    mesh->SetVertexData(far, sizeof(Vector3f), 3, 0, 0);
    ASSERT_EQ(mesh->GetBoneBounds().size(), 1u);
    EXPECT_EQ(mesh->GetBoneBounds()[0].m_Max.x, 5.0f) << "a position change drops the cache";
}

TEST_F(MeshTest, NoticesReachUsersWithTheMeshAndListenersAfterThem)
{
    test::MeshPointer mesh = MakeMesh();
    test::MeshUserPointer user = test::MakeMeshUser();
    test::RecordingMeshListener listener;
    mesh->AddUser(user->node);
    mesh->AddListener(listener.node);

    mesh->MarkDynamic();
    mesh->MarkDynamic();
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    mesh->SetSubMeshBounds(0, AABB());
    mesh->SetSubMeshCount(3, false);
    mesh->SetIndexFormat(kMeshIndexFormat32);
    const Matrix4x4f pose = Matrix4x4f::identity;
    mesh->SetBindposes(&pose, 1);
    // Two MarkDynamic calls leave a single modify notice, as the second changes nothing. Then come
    // two bounds notices, in which the user is told before the listener. The listener has no entry
    // for the plain modify notice.
    EXPECT_EQ(MeshNoticeNames(), (std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMeshBounds", "listener bounds",
                                                            "OnDidModifyMeshBounds", "listener bounds"}));
    for (const test::MeshNotice& notice : MeshNoticeLog())
        EXPECT_EQ(notice.mesh, mesh.get());
    EXPECT_NE(mesh->GetDirtyFlags() & kMeshDynamic, 0);

    MeshNoticeLog().clear();
    // With the user gone only the listener is linked, and a channel change is not reported to it,
    // so the log stays empty.
    mesh->RemoveUser(user->node);
    mesh->MarkChannelsModified(kShaderChannelMaskNormal);
    EXPECT_TRUE(MeshNoticeLog().empty());
    // The listener is a local variable declared after the mesh and is destroyed before it, so its
    // node is unlinked while both still exist.
    mesh->RemoveListener(listener.node);
}

TEST_F(MeshTest, AUserPlacedFirstLeadsTheListAndLeavesItWhole)
{
    test::MeshPointer mesh = MakeMesh();
    test::MeshUserPointer a = test::MakeMeshUser();
    test::MeshUserPointer b = test::MakeMeshUser();
    test::MeshUserPointer c = test::MakeMeshUser();
    const auto order = [&] {
        std::vector<const MeshUserNode*> nodes;
        // The limit of eight nodes ends the walk even if a wrong link has closed the list into a
        // ring.
        for (const MeshUserNode* node = mesh->GetFirstUser(); node != nullptr && nodes.size() < 8; node = node->next)
            nodes.push_back(node);
        return nodes;
    };
    mesh->AddUser(a->node, MeshUserPlacement::kFirst);
    EXPECT_EQ(order(), (std::vector<const MeshUserNode*>{&a->node})) << "first into an empty list";
    mesh->AddUser(b->node);
    mesh->AddUser(c->node, MeshUserPlacement::kFirst);
    EXPECT_EQ(order(), (std::vector<const MeshUserNode*>{&c->node, &a->node, &b->node}));
    EXPECT_EQ(a->node.previous, &c->node);
    mesh->AddUser(b->node, MeshUserPlacement::kFirst);
    EXPECT_EQ(order(), (std::vector<const MeshUserNode*>{&b->node, &c->node, &a->node})) << "a user already in the list moves";
    // The list is b, c, a, so this removes the tail. Adding a again puts it behind c only if the
    // removal moved the end of the list back to c.
    mesh->RemoveUser(a->node);
    mesh->AddUser(a->node);
    EXPECT_EQ(order(), (std::vector<const MeshUserNode*>{&b->node, &c->node, &a->node})) << "the tail was kept";

    MeshNoticeLog().clear();
    mesh->MarkDynamic();
    EXPECT_EQ(MeshNoticeNames().size(), 3u) << "every user is told";
    mesh->RemoveUser(a->node);
    mesh->RemoveUser(b->node);
    mesh->RemoveUser(c->node);
    EXPECT_EQ(mesh->GetFirstUser(), nullptr);
}

TEST_F(MeshTest, DeletionTellsUsersBeforeReleasingAndUnlinksThem)
{
    test::MeshPointer mesh = MakeMesh();
    const std::vector<Vector3f> positions = test::GridPositions(6);
    mesh->SetVertices(positions.data(), 6);
    mesh->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_NE(mesh->GetMeshID(), 0u);
    test::MeshUserPointer first = test::MakeMeshUser();
    test::MeshUserPointer second = test::MakeMeshUser();
    test::RecordingMeshListener listener;
    mesh->AddUser(first->node);
    mesh->AddUser(second->node);
    mesh->AddListener(listener.node);
    MeshNoticeLog().clear();

    // Destroys the mesh while two users and a listener are still linked. The notices record the
    // vertex count at the moment they arrive, and 6 shows that the geometry was still there.
    mesh.reset();
    ASSERT_EQ(MeshNoticeNames(), (std::vector<std::string>{"OnDidModifyMeshDelete", "OnDidModifyMeshDelete", "listener deleted"}));
    for (const test::MeshNotice& notice : MeshNoticeLog())
        EXPECT_EQ(notice.vertexCount, 6u) << notice.what << " came after the geometry was released";
    // The nodes outlive the mesh, so the deletion has to unlink them; otherwise they would keep
    // pointing into a list that no longer exists.
    EXPECT_FALSE(first->node.IsLinked());
    EXPECT_FALSE(second->node.IsLinked());
    EXPECT_EQ(first->node.next, nullptr);
    EXPECT_FALSE(listener.node.IsLinked());
}

TEST_F(MeshTest, MeshIDsComeFromThePoolAtTheFirstAwake)
{
    test::MeshPointer a = MakeMesh();
    test::MeshPointer b = MakeMesh();
    // 0 stands for no ID. It is replaced at the first awake, and later awakes keep the value.
    EXPECT_EQ(a->GetMeshID(), 0u);
    a->AwakeFromLoad(kAwakeModeDefault);
    const uint32_t id = a->GetMeshID();
    a->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(a->GetMeshID(), id) << "taken once";
    b->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_NE(b->GetMeshID(), 0u);
    EXPECT_NE(b->GetMeshID(), id);
    // Gives the ID of a back before c asks for one. Even if c gets the same slot, its ID has to
    // differ, so an old ID cannot be taken for the new mesh.
    a.reset();
    test::MeshPointer c = MakeMesh();
    c->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_NE(c->GetMeshID(), id) << "a reused slot carries a new generation";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
