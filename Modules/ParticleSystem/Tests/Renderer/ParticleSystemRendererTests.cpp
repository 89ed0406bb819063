// ParticleSystemRenderer as a component: its defaults and consistency rule, the stream lists
// scripts see, its meshes (the one-sub-mesh rule, strips made lists against a NumPy conversion in
// Tests/Fixtures/renderer_reference.py, deletion), the mask property, and its stored form: every
// field through both kinds, the particle fields' bytes written out by hand, the meta flags, and
// the upgrades of versions 1 to 3 from layouts written by the project's own writer.
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/SystemPython.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Tests the renderer's settings, mesh cache, serialized form and bounds. Most tests use the
// fixture's bare renderer, which sits on no game object; the bounds test builds whole objects and
// runs the transform update through SyncBounds. The stored form is covered by SetEveryField and
// ExpectEveryField, which must name the same values, and the hand-written bytes repeat those
// values a third time. Older layouts are written by OlderRenderer and read back through its own
// type tree. A layout hash of 0 is used throughout as the sign that the vertex layout is stale.
std::vector<int32_t> Streams(const ParticleSystemRenderer& renderer)
{
    // The getter returns how many codes it wrote, and the buffer is cut to that. The -1 filling
    // would show up in a comparison if it reported more codes than it wrote.
    std::vector<int32_t> codes(64, -1);
    codes.resize(static_cast<size_t>(renderer.GetActiveVertexStreams(codes.data(), 64)));
    return codes;
}

// Reads the raw byte list rather than what the getter returns. The size bound ends the loop even
// when no end code is present.
std::vector<uint8_t> StoredList(const uint8_t* list)
{
    std::vector<uint8_t> codes;
    for (int i = 0; i < kParticleStreamListBytes && list[i] != kParticleStreamListEnd; ++i)
        codes.push_back(list[i]);
    return codes;
}

// Every sub-mesh gets the same index list, so the sub-mesh count can vary without other data. The
// caller deletes the mesh.
Mesh* MakeMesh(uint32_t vertices, uint32_t subMeshes, MeshTopology topology, const std::vector<uint16_t>& indices)
{
    Mesh* mesh = test::ProduceForTest<Mesh>();
    std::vector<Vector3f> positions(vertices);
    // The points lie on a line with x = i, y = 2i and z = -1, so meshes with different vertex
    // counts have bounds of different size.
    for (uint32_t i = 0; i < vertices; ++i)
        positions[i] = Vector3f(static_cast<float>(i), 2.0f * i, -1.0f);
    mesh->SetVertices(positions.data(), vertices);
    mesh->SetSubMeshCount(subMeshes, false);
    for (uint32_t s = 0; s < subMeshes; ++s)
        mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), s, topology, true, 0);
    return mesh;
}

// Each test gets a new renderer, so settings do not carry over between tests. TearDown also runs
// after a failed ASSERT has left the test body early.
class ParticleSystemRendererTest : public testing::Test
{
protected:
    void SetUp() override { renderer = test::ProduceForTest<ParticleSystemRenderer>(); }
    void TearDown() override { Object::Delete(renderer); }
    ParticleSystemRenderer* renderer = nullptr;
};

TEST_F(ParticleSystemRendererTest, DefaultsAndTheConsistencyRule)
{
    EXPECT_EQ(renderer->m_RenderMode, kParticleSystemRenderBillboard);
    EXPECT_EQ(renderer->m_MaxParticleSize, 0.5f);
    EXPECT_EQ(renderer->m_LengthScale, 2.0f);
    EXPECT_EQ(renderer->m_NormalDirection, 1.0f);
    EXPECT_EQ(StoredList(renderer->m_VertexStreams), (std::vector<uint8_t>{0, 1, 3, 4}));
    // Zero is also the code of the position stream, so these bytes alone cannot say that the list
    // is underived. The zero hash below does that.
    for (uint8_t byte : renderer->activeVertexStreams)
        EXPECT_EQ(byte, 0) << "nothing derived yet";
    EXPECT_EQ(renderer->layoutHash, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(renderer) % 16, 0u);
    EXPECT_EQ(renderer->GetRendererType(), kRendererParticleSystem);

    renderer->m_MinParticleSize = -3.0f;
    renderer->m_MaxParticleSize = -5.0f;
    renderer->m_NormalDirection = 7.0f;
    // The order of the clamps matters. The minimum goes from -3 to 0 first, and the maximum of -5
    // is then raised to that 0; compared with the unclamped minimum it would end at -3. The normal
    // direction is held between 0 and 1.
    renderer->CheckConsistency();
    EXPECT_EQ(renderer->m_MinParticleSize, 0.0f);
    EXPECT_EQ(renderer->m_MaxParticleSize, 0.0f) << "the maximum is at least the minimum";
    EXPECT_EQ(renderer->m_NormalDirection, 1.0f);
    renderer->m_MinParticleSize = 0.3f;
    renderer->m_MaxParticleSize = 0.1f;
    renderer->m_NormalDirection = -0.5f;
    renderer->CheckConsistency();
    // When the two limits cross, the minimum wins and the maximum is raised to it, from 0.1 to
    // 0.3.
    EXPECT_EQ(renderer->m_MaxParticleSize, 0.3f);
    EXPECT_EQ(renderer->m_NormalDirection, 0.0f);
}

TEST_F(ParticleSystemRendererTest, StreamListsAsScriptsSeeThem)
{
    std::vector<int32_t> fifty(50);
    // All values lie above 255, so the result shows how they are narrowed: 295 is kept as 39.
    // Clamping to a byte would make them all the same.
    for (int i = 0; i < 50; ++i)
        fifty[i] = 256 + (i % 40);
    renderer->SetActiveVertexStreams(fifty.data(), 50);
    EXPECT_TRUE(renderer->m_UseCustomVertexStreams);
    const std::vector<uint8_t> kept = StoredList(renderer->m_VertexStreams);
    // The buffer has 46 bytes and the last must stay free for the end code, so five of the fifty
    // codes are dropped.
    ASSERT_EQ(kept.size(), 45u) << "the first 45, their low bytes";
    EXPECT_EQ(kept[44], 44 % 40);
    EXPECT_EQ(renderer->m_VertexStreams[45], kParticleStreamListEnd);

    const int32_t noPosition[2] = {4, 5};
    renderer->SetActiveVertexStreams(noPosition, 2);
    // Two codes were set but three are counted, because a list without position still gets one.
    // Here it is reported at the end, while the derived layout puts it in front.
    EXPECT_EQ(renderer->GetActiveVertexStreamsCount(), 3);
    EXPECT_EQ(Streams(*renderer), (std::vector<int32_t>{4, 5, 0})) << "the position the writers add, not the end code";
    const int32_t withPosition[3] = {0, 4, 5};
    renderer->SetActiveVertexStreams(withPosition, 3);
    EXPECT_EQ(renderer->GetActiveVertexStreamsCount(), 3);
    int32_t two[2] = {-1, -1};
    // The return value is the number of codes written, limited by the room given, and not the
    // list's full length of 3.
    EXPECT_EQ(renderer->GetActiveVertexStreams(two, 2), 2);
    EXPECT_EQ(two[1], 4);
    // An empty list does not stay empty: position alone is stored. The null pointer goes with a
    // count of 0.
    renderer->SetActiveVertexStreams(nullptr, 0);
    EXPECT_EQ(StoredList(renderer->m_VertexStreams), (std::vector<uint8_t>{0}));
    // A setter makes the layout stale.
    renderer->UpdateVertexLayout();
    EXPECT_NE(renderer->layoutHash, 0u);
    // The layout was derived just above, so a zero hash afterwards can only come from this call.
    renderer->SetActiveVertexStreams(withPosition, 3);
    EXPECT_EQ(renderer->layoutHash, 0u);
}

// Cache positions differ from mesh slots. Slot 0 holds a mesh of two sub-meshes and is skipped, so
// slot 1 lands in cache position 0 and slot 2 in position 1.
TEST_F(ParticleSystemRendererTest, MeshesOfOneSubMeshFillTheCacheFromTheFront)
{
    Mesh* twoParts = MakeMesh(4, 2, kMeshTopologyTriangles, {0, 1, 2});
    Mesh* quad = MakeMesh(4, 1, kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3});
    Mesh* strip = MakeMesh(5, 1, kMeshTopologyTriangleStrip, {0, 1, 2, 3, 3, 4});
    renderer->SetMesh(0, twoParts->GetInstanceID());
    renderer->SetMesh(1, quad->GetInstanceID());
    renderer->SetMesh(2, strip->GetInstanceID());
    EXPECT_EQ(renderer->GetMeshCount(), 3);
    renderer->UpdateMeshes();
    EXPECT_EQ(renderer->GetCachedMesh(0), quad) << "the two-part mesh is left out and the next moves up";
    EXPECT_EQ(renderer->GetCachedMesh(1), strip);
    EXPECT_EQ(renderer->GetCachedMesh(2), nullptr);
    // A mesh that already consists of triangles needs no converted list and is expected to have an
    // empty one. Only the strip has its indices rewritten.
    EXPECT_TRUE(renderer->GetMeshTriangleList(0).empty());
    // Strip 0 1 2 3 3 4: (0 1 2), (2 1 3), then the degenerate (2 3 3), (3 3 4) dropped.
    const dynamic_array<uint32_t>& list = renderer->GetMeshTriangleList(1);
    // Every second triangle of a strip winds the other way. Swapping its first two indices, so
    // that 1 2 3 becomes 2 1 3, keeps all triangles facing the same side.
    EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    const Vector3f extent = quad->GetBounds().GetExtent();
    // The value is the length of the half-size vector, not its largest component. With bounds
    // around the vertices, the quad has (1.5, 3, 0), about 3.35, and the strip (2, 4, 0), about
    // 4.47, so the strip decides.
    EXPECT_FLOAT_EQ(renderer->GetMaxMeshExtent(), std::max(std::sqrt(Dot(extent, extent)), std::sqrt(Dot(strip->GetBounds().GetExtent(), strip->GetBounds().GetExtent()))));
    // The renderer is among each cached mesh's users, once.
    int listings = 0;
    // The mesh's user list is walked by hand to count the entries that name this renderer.
    // UpdateMeshes can run many times, so it must not register the renderer again for a mesh it
    // already uses.
    for (const MeshUserNode* user = quad->GetFirstUser(); user != nullptr; user = user->next)
        listings += user->user == renderer ? 1 : 0;
    EXPECT_EQ(listings, 1);
    renderer->UpdateMeshes();
    listings = 0;
    for (const MeshUserNode* user = quad->GetFirstUser(); user != nullptr; user = user->next)
        listings += user->user == renderer ? 1 : 0;
    EXPECT_EQ(listings, 1) << "not twice after a second update";

    Object::Delete(quad);
    // Deletion leaves a gap: the strip stays at position 1 and does not move up. Until the next
    // UpdateMeshes, code that walks the cache has to expect a null before a valid mesh.
    EXPECT_EQ(renderer->GetCachedMesh(0), nullptr) << "deletion clears the slot";
    EXPECT_EQ(renderer->GetCachedMesh(1), strip);
    Object::Delete(strip);
    Object::Delete(twoParts);
    EXPECT_EQ(renderer->GetCachedMesh(1), nullptr);
}

TEST(ParticleSystemRendererStrips, TriangleListsFollowTheNumPyConversion)
{
    test::TempFolder folder;
    const std::string path = folder.Path() + "/strips.txt";
    const test::PythonModelRun result =
        test::RunPythonModel({MORIX_PARTICLE_FIXTURES "/renderer_reference.py", "strip", "20260305", path}, {.outputFile = path});
    ASSERT_TRUE(result.ran);
    std::ifstream in(path);
    std::string stripLine;
    std::string trianglesLine;
    int cases = 0;
    // Each case is a strip line followed by its triangle line. A strip that yields no triangles
    // has only the tag on its second line, which parses to an empty list. The count after the loop
    // catches a file that ended early.
    while (std::getline(in, stripLine) && std::getline(in, trianglesLine))
    {
        const auto numbers = [](const std::string& line) {
            std::istringstream stream(line);
            std::string tag;
            stream >> tag;
            std::vector<uint32_t> values;
            uint32_t value;
            while (stream >> value)
                values.push_back(value);
            return values;
        };
        const std::vector<uint32_t> strip = numbers(stripLine);
        const std::vector<uint32_t> expected = numbers(trianglesLine);
        dynamic_array<uint32_t> out(kMemTempAlloc);
        ConvertStripToTriangles(strip.data(), strip.size(), out);
        EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), expected) << stripLine;
        ++cases;
    }
    EXPECT_EQ(cases, 300);
}

TEST_F(ParticleSystemRendererTest, TheMaskPropertyFollowsTheInteraction)
{
    const int32_t name = ShaderPropertyNameToID("_MaskInteractionEnabled");
    renderer->SetMaskInteraction(kParticleMaskVisibleInside);
    ASSERT_NE(renderer->GetPropertyBlock(), nullptr);
    const auto value = [&] {
        // A negative entry means the property is absent, and the lambda then gives -1. That keeps
        // an absent property apart from one set to 0.
        const int32_t entry = renderer->GetPropertyBlock()->FindEntry(name, kShaderPropertyFloat);
        return entry >= 0 ? renderer->GetPropertyBlock()->GetFloatAt(entry) : -1.0f;
    };
    EXPECT_EQ(value(), 1.0f);
    renderer->SetMaskInteraction(kParticleMaskNone);
    // Turning masking off writes 0 and keeps the entry; a removed entry would give -1 here.
    EXPECT_EQ(value(), 0.0f);
}

// The floats are all exact in binary, so the checks can compare them with plain equality. Where
// the defaults are tested above, the values differ from them, so a field that is not transferred
// shows up. The mesh slots are left alone.
void SetEveryField(ParticleSystemRenderer& r)
{
    r.m_RenderMode = kParticleSystemRenderVertical;
    r.m_SortMode = kParticleSortYoungestInFront;
    r.m_MinParticleSize = 0.125f;
    r.m_MaxParticleSize = 0.75f;
    r.m_CameraVelocityScale = 1.5f;
    r.m_VelocityScale = 2.5f;
    r.m_LengthScale = 3.5f;
    r.m_SortingFudge = -4.0f;
    r.m_NormalDirection = 0.25f;
    r.m_RenderAlignment = kParticleAlignFacing;
    r.m_Pivot = Vector3f(0.5f, -1.0f, 2.0f);
    r.m_UseCustomVertexStreams = true;
    const int32_t codes[5] = {0, 3, 26, 11, 44};
    // The list contains position already, so the setter adds nothing and exactly five codes are
    // stored.
    r.SetActiveVertexStreams(codes, 5);
    r.m_MaskInteraction = kParticleMaskVisibleOutside;
}

// The counterpart of SetEveryField: a value changed in one must be changed in the other. It also
// expects a zero hash, which proves something only if the caller derived a layout before reading.
void ExpectEveryField(const ParticleSystemRenderer& r)
{
    EXPECT_EQ(r.m_RenderMode, kParticleSystemRenderVertical);
    EXPECT_EQ(r.m_SortMode, kParticleSortYoungestInFront);
    EXPECT_EQ(r.m_MinParticleSize, 0.125f);
    EXPECT_EQ(r.m_MaxParticleSize, 0.75f);
    EXPECT_EQ(r.m_CameraVelocityScale, 1.5f);
    EXPECT_EQ(r.m_VelocityScale, 2.5f);
    EXPECT_EQ(r.m_LengthScale, 3.5f);
    EXPECT_EQ(r.m_SortingFudge, -4.0f);
    EXPECT_EQ(r.m_NormalDirection, 0.25f);
    EXPECT_EQ(r.m_RenderAlignment, kParticleAlignFacing);
    EXPECT_EQ(r.m_Pivot, Vector3f(0.5f, -1.0f, 2.0f));
    EXPECT_TRUE(r.m_UseCustomVertexStreams);
    EXPECT_EQ(StoredList(r.m_VertexStreams), (std::vector<uint8_t>{0, 3, 26, 11, 44}));
    EXPECT_EQ(r.m_MaskInteraction, kParticleMaskVisibleOutside);
    EXPECT_EQ(r.layoutHash, 0u) << "a read makes the layout stale";
}

TEST_F(ParticleSystemRendererTest, EveryFieldMakesTheRoundTripInBothKinds)
{
    SetEveryField(*renderer);
    Mesh* mesh = MakeMesh(3, 1, kMeshTopologyTriangles, {0, 1, 2});
    // Slot 2 is used rather than slot 0, so a reader that mixed up the slots would fail. Slot 0 is
    // checked to be still empty.
    renderer->SetMesh(2, mesh->GetInstanceID());
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*renderer);

    ParticleSystemRenderer* binary = test::ProduceForTest<ParticleSystemRenderer>();
    // A new renderer has a zero hash anyway. Deriving a layout first makes it non-zero, so the
    // zero found later must come from the read.
    binary->UpdateVertexLayout();
    // The number of bytes consumed must equal the number written. A reader that skipped a field or
    // read one too many would differ here.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *binary), bytes.size());
    ExpectEveryField(*binary);
    EXPECT_EQ(binary->GetMeshID(2), mesh->GetInstanceID());
    EXPECT_EQ(binary->GetMeshID(0), 0);

    TypeTree tree;
    test::BuildObjectTypeTree(*renderer, tree);
    ParticleSystemRenderer* guided = test::ProduceForTest<ParticleSystemRenderer>();
    guided->UpdateVertexLayout();
    // Here the fields are found through the type tree stored with the data instead of by position.
    // A result with all bits set reports failure.
    ASSERT_NE(test::ReadObjectWithStoredTree(tree, bytes, *guided), ~uint64_t(0));
    ExpectEveryField(*guided);
    EXPECT_EQ(guided->GetMeshID(2), mesh->GetInstanceID());
    for (const char* path : {"m_RenderAlignment", "m_UseCustomVertexStreams"})
    {
        const TypeTreeCursor node = tree.Root().FindByPath(path);
        ASSERT_TRUE(node.IsValid()) << path;
        // Only the one bit is tested, since other flags may be set on the same node.
        EXPECT_NE(node.Node().metaFlags & kMetaFlagNotAnimatable, 0u) << path;
    }
    EXPECT_STREQ(tree.Root().FindByPath("m_RenderMode").TypeName(), "UInt16");
    EXPECT_STREQ(tree.Root().FindByPath("m_Mesh1").TypeName(), "PPtr<Mesh>");
    Object::Delete(binary);
    Object::Delete(guided);
    Object::Delete(mesh);
}

TEST_F(ParticleSystemRendererTest, TheParticleFieldsAreTheBytesWrittenOutByHand)
{
    SetEveryField(*renderer);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*renderer);
    test::HandWrittenBytes tail(false);
    // The render mode is a 16-bit value stored low byte first, hence the zero byte behind it.
    tail.UInt8(kParticleSystemRenderVertical).UInt8(0).UInt8(kParticleSortYoungestInFront).UInt8(0);
    tail.Float(0.125f).Float(0.75f).Float(1.5f).Float(2.5f).Float(3.5f).Float(-4.0f).Float(0.25f);
    tail.Int32(kParticleAlignFacing).Float(0.5f).Float(-1.0f).Float(2.0f);
    // The flag takes one byte and is padded to four. The list below is a 4-byte count and five
    // codes, 9 bytes padded to 12. Everything before the mesh references thus adds up to 4 + 28 +
    // 16 + 4 + 12 = 64 bytes.
    tail.UInt8(1).Align();
    tail.Int32(5).Bytes({0, 3, 26, 11, 44}).Align();
    // SetEveryField sets no meshes, so the four mesh slots are written as null references.
    for (int k = 0; k < 4; ++k)
        tail.Reference(0, 0);
    tail.Int32(kParticleMaskVisibleOutside);
    const dynamic_array<uint8_t> expected = tail.ToArray();
    // The end of the array is compared because the data written before the particle fields is not
    // described here. Without this size check, a shorter array would put the start iterator before
    // its beginning.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - ptrdiff_t(expected.size()), bytes.end()), std::vector<uint8_t>(expected.begin(), expected.end()));
}

// The stored layouts of older versions, as their writers stored them.
struct OlderRenderer
{
    // The defaults describe a stretched renderer of version 3, and each case changes only what it
    // needs.
    int32_t version = 3;
    uint16_t renderMode = kParticleSystemRenderStretched;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    int32_t renderAlignment = kParticleAlignView;
    Vector3f pivot{1.0f, 2.0f, 4.0f};
    // The with flags decide whether a field exists in the stored layout at all. A missing field is
    // different from one stored with its default value, because the reader then finds nothing
    // under that name.
    bool withMask = false;
    int32_t mask = ParticleSystemRenderer::kDefaultStreamMask;
    bool withStreams = false;
    std::vector<uint8_t> streams;
    bool withMaskInteraction = false;
    int32_t maskInteraction = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same function produces both the bytes and the type tree. The version and the names
        // must be the ones the renderer's reader looks for, or a field would count as missing.
        transfer.SetVersion(version);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(minParticleSize, "m_MinParticleSize");
        transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(renderAlignment, "m_RenderAlignment");
        transfer.Transfer(pivot, "m_Pivot");
        if (withMask)
            transfer.Transfer(mask, "m_VertexStreamMask");
        if (withStreams)
        {
            dynamic_array<uint8_t> codes(streams.data(), streams.data() + streams.size(), kMemTempAlloc);
            transfer.Transfer(codes, "m_VertexStreams");
            // The byte list can end at any offset, so padding follows it, as in the hand-written
            // bytes above.
            transfer.Align();
        }
        if (withMaskInteraction)
            transfer.Transfer(maskInteraction, "m_MaskInteraction");
    }
};

// Writes the old layout into an image and reads it into the renderer. A failed ASSERT leaves only
// this helper, so the calling test goes on with its own checks.
void ReadOlder(OlderRenderer& older, ParticleSystemRenderer& renderer)
{
    const test::StoredLayoutImage<OlderRenderer> image(older, "ParticleSystemRenderer");
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, renderer), ~uint64_t(0));
}

// Most blocks share the fixture's renderer, and fields missing from a layout keep their previous
// values. A block therefore resets the fields it checks before it reads.
TEST_F(ParticleSystemRendererTest, OlderVersionsUpgrade)
{
    {
        SCOPED_TRACE("a stretched renderer of version 3 halves its pivot");
        OlderRenderer older;
        ReadOlder(older, *renderer);
        // The stored pivot of (1, 2, 4) is halved in all three components. This applies to the
        // stretched mode; the mesh block below expects the same pivot unchanged.
        EXPECT_EQ(renderer->m_Pivot, Vector3f(0.5f, 1.0f, 2.0f));
        EXPECT_EQ(renderer->m_RenderMode, kParticleSystemRenderStretched);
    }
    {
        SCOPED_TRACE("version 4 keeps it");
        OlderRenderer current;
        current.version = 4;
        current.withStreams = true;
        current.streams = {0, 1};
        ParticleSystemRenderer* other = test::ProduceForTest<ParticleSystemRenderer>();
        ReadOlder(current, *other);
        EXPECT_EQ(other->m_Pivot, Vector3f(1.0f, 2.0f, 4.0f));
        Object::Delete(other);
    }
    {
        SCOPED_TRACE("mesh particles of version 3 align locally");
        OlderRenderer older;
        older.renderMode = kParticleSystemRenderMesh;
        ReadOlder(older, *renderer);
        EXPECT_EQ(renderer->m_RenderAlignment, kParticleAlignLocal);
        EXPECT_EQ(renderer->m_Pivot, Vector3f(1.0f, 2.0f, 4.0f));
    }
    {
        SCOPED_TRACE("version 2 with the default mask 27 keeps custom streams off, list 0 1 3 4 5");
        OlderRenderer older;
        older.version = 2;
        older.renderMode = kParticleSystemRenderBillboard;
        // Mask 27 is 1 + 2 + 8 + 16, bits 0, 1, 3 and 4. Four bits give five codes, so one bit can
        // stand for more than one stream.
        older.withMask = true;
        renderer->m_UseCustomVertexStreams = false;
        ReadOlder(older, *renderer);
        EXPECT_FALSE(renderer->m_UseCustomVertexStreams);
        EXPECT_EQ(StoredList(renderer->m_VertexStreams), (std::vector<uint8_t>{0, 1, 3, 4, 5}));
    }
    {
        SCOPED_TRACE("version 2 without a mask takes 27");
        OlderRenderer older;
        older.version = 2;
        older.renderMode = kParticleSystemRenderBillboard;
        // The list is cut down to position alone first. The previous block left exactly the list
        // expected here, so without this step the check would pass even if the read did nothing.
        renderer->SetActiveVertexStreams(nullptr, 0);
        renderer->m_UseCustomVertexStreams = false;
        ReadOlder(older, *renderer);
        EXPECT_EQ(StoredList(renderer->m_VertexStreams), (std::vector<uint8_t>{0, 1, 3, 4, 5}));
    }
    {
        SCOPED_TRACE("version 1 with another mask turns custom streams on; the bits give their codes in bit order");
        OlderRenderer older;
        older.version = 1;
        older.renderMode = kParticleSystemRenderBillboard;
        older.withMask = true;
        older.mask = (1 << 0) | (1 << 5) | (1 << 9) | (1 << 13);
        // The flag is cleared so that a true value afterwards must come from the upgrade.
        renderer->m_UseCustomVertexStreams = false;
        ReadOlder(older, *renderer);
        EXPECT_TRUE(renderer->m_UseCustomVertexStreams);
        // Four bits expand to eight codes. The result is not in ascending order, 31 comes before
        // 25, so the codes must not be sorted.
        EXPECT_EQ(StoredList(renderer->m_VertexStreams), (std::vector<uint8_t>{0, 5, 8, 9, 19, 31, 25, 27}));
    }
    {
        SCOPED_TRACE("a stored list longer than 45 codes keeps 45; a missing mask interaction keeps the value");
        OlderRenderer current;
        current.version = 4;
        current.renderMode = kParticleSystemRenderBillboard;
        current.withStreams = true;
        current.streams.assign(60, 12);
        // The first layout has no mask interaction field, so this value has to survive the read.
        // The second layout adds the field and overwrites it with 2.
        renderer->m_MaskInteraction = kParticleMaskVisibleInside;
        // This makes the hash non-zero, so the zero checked after the read shows that reading
        // cleared it.
        renderer->UpdateVertexLayout();
        ReadOlder(current, *renderer);
        EXPECT_EQ(StoredList(renderer->m_VertexStreams).size(), 45u);
        EXPECT_EQ(renderer->m_VertexStreams[45], kParticleStreamListEnd);
        EXPECT_EQ(renderer->m_MaskInteraction, kParticleMaskVisibleInside);
        EXPECT_EQ(renderer->layoutHash, 0u);
        current.withMaskInteraction = true;
        current.maskInteraction = 2;
        ReadOlder(current, *renderer);
        EXPECT_EQ(renderer->m_MaskInteraction, 2);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The transform sync's update of type 8, called for one changed transform.
void SyncBounds(Transform& transform, int32_t frame)
{
    // The update works on arrays of handles; a single local handle with a count of 1 serves as the
    // array, and it has to live until the call returns.
    const TransformHierarchyHandle handle = transform.GetHierarchyHandle();
    TransformJobData data;
    data.frameIndex = frame;
    ParticleSystemRenderer::UpdateTransformBounds(data, &handle, nullptr, 1);
}

// Compares with a small tolerance because the bounds have gone through a rotation in floating
// point.
void ExpectBounds(const AABB& actual, const Vector3f& center, const Vector3f& extent)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(actual.GetCenter()[i], center[i], 1e-5) << "centre " << i;
        EXPECT_NEAR(actual.GetExtent()[i], extent[i], 1e-5) << "extent " << i;
    }
}

TEST(ParticleSystemRendererBounds, LocalBoundsInBothScalingModes)
{
    GameObject* gameObject = CreateGameObject("Particles", "Transform", nullptr);
    ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ParticleSystem::GetStaticTypeRecord()));
    ParticleSystemRenderer* renderer = gameObject->QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(renderer, nullptr);
    Transform& transform = *gameObject->QueryComponent<Transform>();
    // Position, rotation and scale are all set, so leaving any of them out of the inverse changes
    // the expected local bounds.
    transform.SetLocalPositionRotationScale(Vector3f(1, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f), Vector3f(2, 2, 2));
    renderer->SetWorldBounds(AABB(Vector3f(1, 4, 0), Vector3f(2, 1, 3)));

    system->GetSettings().scalingMode = kParticleScalingLocal;
    // In local scaling mode only position and rotation are undone. The centre (1, 4, 0) less the
    // position (1, 0, 0) is (0, 4, 0), and turning it back gives (4, 0, 0). The extents of x and y
    // change places, so (2, 1, 3) becomes (1, 2, 3).
    SyncBounds(transform, 7);
    ExpectBounds(renderer->GetRenderData().worldAABB, Vector3f(1, 4, 0), Vector3f(2, 1, 3));
    // A quarter turn about z: world y is local x, world x local -y.
    ExpectBounds(renderer->GetRenderData().localAABB, Vector3f(4, 0, 0), Vector3f(1, 2, 3));
    EXPECT_EQ(renderer->GetRenderData().previousWorldMatrix, renderer->GetRenderData().worldMatrix) << "the first update";

    system->GetSettings().scalingMode = kParticleScalingHierarchy;
    // The scale of 2 now counts as well, so centre and extents are half of those in the first
    // mode: 4 becomes 2, and (1, 2, 3) becomes (0.5, 1, 1.5). The world bounds are not set again.
    SyncBounds(transform, 8);
    // The scale divided out too.
    ExpectBounds(renderer->GetRenderData().localAABB, Vector3f(2, 0, 0), Vector3f(0.5f, 1, 1.5f));
    DestroyObjectImmediate(gameObject);

    // Without a system the bounds are the transform's position.
    GameObject* alone = CreateGameObject("Alone", "Transform", nullptr);
    // This renderer is added by itself, so no particle system exists to supply bounds. The result
    // is a box without size at the transform's position, which is the origin in local space.
    ParticleSystemRenderer* lone = static_cast<ParticleSystemRenderer*>(AddComponent(*alone, ParticleSystemRenderer::GetStaticTypeRecord()));
    alone->QueryComponent<Transform>()->SetPosition(Vector3f(5, 6, 7));
    SyncBounds(*alone->QueryComponent<Transform>(), 1);
    ExpectBounds(lone->GetRenderData().worldAABB, Vector3f(5, 6, 7), Vector3f(0, 0, 0));
    ExpectBounds(lone->GetRenderData().localAABB, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    DestroyObjectImmediate(alone);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
