// CanvasRenderer: every setter's stored value, dirty bits and dirty-set membership; the sync
// copying exactly the changed parts into the instructions (transform and bounds against NumPy);
// the list totals; and the renderer following its canvas through re-parenting and destruction.

#include "Modules/UI/Canvas/CanvasRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasInstructionList.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Follows a change from a renderer's setter to the instruction built from it. The setter records
// bits and puts the renderer in its canvas's dirty set; SyncDirtyRenderers copies the marked parts
// into the instruction in the canvas's list, adjusts the totals and clears the bits. MakeAttached
// gives the starting point: a renderer that has a slot in the list and nothing pending. The list
// keeps dirty flags of its own, which tests clear by hand where they need to see what sets them.
// Slots and back references tie renderer and list together, and the later tests take them apart in
// different orders.
class CanvasRendererTest : public test::UIAssetTest
{
protected:
    // A root canvas and a renderer below it, attached to the canvas's list and synced once.
    CanvasRenderer& MakeAttached(Canvas& canvas, const char* name = "graphic")
    {
        GameObject& object = MakeObject(name, canvas.GetGameObjectPtr(), "CanvasRenderer");
        CanvasRenderer& renderer = *object.QueryComponent<CanvasRenderer>();
        // The second argument picks the slot: false fills the main slot, true the pop slot used
        // further down.
        renderer.AttachToCanvas(&canvas, false);
        // Flushes whatever attaching recorded; otherwise those bits would mix with the ones of the
        // first setter a test calls.
        GetCanvasManager()->SyncDirtyRenderers(&canvas);
        return renderer;
    }

    static bool InDirtySet(const Canvas& canvas, CanvasRenderer& renderer) { return CanvasManager::IsInDirtySet(&canvas, &renderer); }
    static const RenderInstruction& MainInstruction(const CanvasRenderer& renderer)
    {
        // The slot must be attached, since its list pointer is followed unchecked. The reference
        // points into the list's own storage, so fetch it again after an attach or a Clear.
        return renderer.GetMainSlot().list->instructions[static_cast<size_t>(renderer.GetMainSlot().instructionIndex)];
    }
};

TEST_F(CanvasRendererTest, SettersStoreTheirValueAndRecordTheirBits)
{
    Canvas& canvas = MakeCanvas("canvas");
    CanvasRenderer& renderer = MakeAttached(canvas);
    Material* first = MakeAsset<Material>();
    Material* second = MakeAsset<Material>();
    Mesh* mesh = MakeMesh(1);
    struct Row
    {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; the materials and the mesh come
        // in as arguments.
        void (*change)(CanvasRenderer&, Material*, Material*, Mesh*);
        uint16_t bits;
    };
    // The rows are a sequence: each "same" row needs the one before it, and the material rows need
    // the count of 2. Every non-zero value holds 0x0800, the rebatch bit, so colour's 0x0840 is
    // 0x0800 + 0x0040. Colour and mesh record their bits again for an equal value, while cull,
    // clipping, material count and material skip it.
    const Row rows[] = {
        {"colour", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetColor(ColorRGBA(1, 0, 0, 1)); }, 0x0840},
        {"the same colour again", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetColor(ColorRGBA(1, 0, 0, 1)); }, 0x0840},
        {"cull", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetCull(true); }, 0x0A00},
        {"the same cull", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetCull(true); }, 0},
        {"clipping", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.EnableRectClipping(Rectf(1, 2, 3, 4)); }, 0x0810},
        {"an equal clip rect", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.EnableRectClipping(Rectf(1, 2, 3, 4)); }, 0},
        {"clipping off", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.DisableRectClipping(); }, 0x0810},
        {"clipping off again", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.DisableRectClipping(); }, 0},
        {"mesh", [](CanvasRenderer& r, Material*, Material*, Mesh* m) { r.SetMesh(m); }, 0x0825},
        {"the same mesh", [](CanvasRenderer& r, Material*, Material*, Mesh* m) { r.SetMesh(m); }, 0x0825},
        {"material count", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetMaterialCount(2); }, 0x0808},
        {"the same count", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetMaterialCount(2); }, 0},
        {"a material", [](CanvasRenderer& r, Material* a, Material*, Mesh*) { r.SetMaterial(a, 0); }, 0x0808},
        {"the same material", [](CanvasRenderer& r, Material* a, Material*, Mesh*) { r.SetMaterial(a, 0); }, 0},
        {"another material", [](CanvasRenderer& r, Material*, Material* b, Mesh*) { r.SetMaterial(b, 1); }, 0x0808},
        {"index 2 of 2", [](CanvasRenderer& r, Material* a, Material*, Mesh*) { r.SetMaterial(a, 2); }, 0},
        {"index -1", [](CanvasRenderer& r, Material* a, Material*, Mesh*) { r.SetMaterial(a, -1); }, 0},
        {"pop flag", [](CanvasRenderer& r, Material*, Material*, Mesh*) { r.SetHasPopInstruction(true); }, 0},
    };
    test::LogCapture log;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        row.change(renderer, first, second, mesh);
        EXPECT_EQ(renderer.GetDirtyFlags(), row.bits);
        // Membership goes with the bits: a call that records none must not queue the renderer
        // either.
        EXPECT_EQ(InDirtySet(canvas, renderer), row.bits != 0);
        // Ends each row with no bits, so the next row sees only its own.
        GetCanvasManager()->SyncDirtyRenderers(&canvas);
        EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    }
    EXPECT_EQ(renderer.GetColor(), ColorRGBA(1, 0, 0, 1));
    EXPECT_TRUE(renderer.GetCull());
    EXPECT_EQ(renderer.GetMaterial(0), first);
    EXPECT_EQ(renderer.GetMaterial(1), second);
    EXPECT_EQ(renderer.GetMaterial(2), nullptr);
    EXPECT_EQ(renderer.GetMaterial(-1), nullptr);
    int outOfBounds = 0;
    for (const test::CapturedRecord& record : log.Records())
        outOfBounds += record.message.find("Failed setting material. Index is out of bounds.") != std::string::npos ? 1 : 0;
    // One message each for index 2 and index -1. The records are read after the two out-of-range
    // GetMaterial calls, so those add no such message.
    EXPECT_EQ(outOfBounds, 2);
    EXPECT_TRUE(canvas.GetInstructionList().IsDirty(kCanvasDirtyOrder)) << "the pop flag asks for a rebuild";

    // Clear: mesh, colour, materials and textures go; pop materials, cull and the pop flag stay.
    renderer.SetPopMaterialCount(1);
    renderer.SetPopMaterial(second, 0);
    // Synced first, so that the bits read after Clear are those Clear recorded.
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    renderer.Clear();
    // The colour, mesh and material rows above make 0x086D together, and Clear adds 0x0400. The
    // mask lets further bits pass.
    EXPECT_EQ(renderer.GetDirtyFlags() & 0x0C6D, 0x0C6D);
    EXPECT_EQ(renderer.GetMeshData(), nullptr);
    EXPECT_EQ(renderer.GetColor(), ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    EXPECT_EQ(renderer.GetPopMaterial(0), second);
    EXPECT_TRUE(renderer.GetCull());
    EXPECT_TRUE(renderer.GetHasPopInstruction());

    // Counts a script may pass: negative as 0, huge clamped.
    renderer.SetMaterialCount(-5);
    EXPECT_EQ(renderer.GetMaterialCount(), 0);
    renderer.SetMaterialCount(1 << 30);
    EXPECT_EQ(renderer.GetMaterialCount(), CanvasRenderer::kMaxMaterialCount);
}

// The transform, the canvas bounds and the packed rects after a sync, against NumPy's eight
// transformed corners; flat at |z| <= 0.001 only.
TEST_F(CanvasRendererTest, TheSyncWritesTransformBoundsAndPackedRects)
{
    // The 16 values of a matrix arrive column by column, hence the transpose after reshape; the
    // result is transposed again before printing, so it compares index by index with m_Data. All
    // eight corners are transformed because under a rotation the images of the two extreme corners
    // need not be the extremes of the box.
    const std::string program = R"(
import sys
import numpy as np
v = [float(x) for x in open(sys.argv[1]).read().split()]
w2c = np.array(v[0:16]).reshape(4, 4).T
l2w = np.array(v[16:32]).reshape(4, 4).T
lo, hi = np.array(v[32:35]), np.array(v[35:38])
m = w2c @ l2w
corners = np.array([[x, y, z, 1.0] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])
t = (m @ corners.T).T[:, :3]
mn, mx = t.min(axis=0), t.max(axis=0)
print(" ".join("%.9g" % x for x in list(m.T.flatten()) + list(mn) + list(mx)))
)";
    Canvas& canvas = MakeCanvas("canvas");
    TransformOf(canvas).SetPosition(Vector3f(3, -2, 1));
    TransformOf(canvas).SetRotation(Quaternionf(0, 0, std::sin(0.2f), std::cos(0.2f)));
    // The canvas was posed after it was made, so its matrix is brought up to date before the
    // renderer is synced; the list's worldToCanvas is also the input handed to NumPy.
    canvas.UpdateCanvasMatrix();
    CanvasRenderer& renderer = MakeAttached(canvas);
    Transform& own = TransformOf(renderer);
    own.SetLocalPosition(Vector3f(5, 7, 0));
    // A turn of 0.6 radians about x, twice the 0.3 in the sine and cosine. It tilts the quads out
    // of the canvas plane and gives the bounds real depth.
    own.SetLocalRotation(Quaternionf(std::sin(0.3f), 0, 0, std::cos(0.3f)));
    own.SetLocalScale(Vector3f(2, 0.5f, 1.5f));
    renderer.SetMesh(MakeMesh(2, 0.25f));
    // The pose was changed on the transform and SyncTransformChanges is not called here, so the
    // bits that make the sync recompute matrix and bounds are set by hand.
    renderer.SetDirty(kRendererDirtyTransform | kRendererDirtyCanvasBounds);
    GetCanvasManager()->SyncDirtyRenderers(&canvas);

    std::ostringstream input;
    auto put = [&input](float value) {
        char text[32];
        // Nine significant digits bring a float back unchanged from text, so NumPy works on the
        // very values the sync used.
        std::snprintf(text, sizeof(text), "%.9g ", double(value));
        input << text;
    };
    const Matrix4x4f worldToCanvas = canvas.GetInstructionList().worldToCanvas;
    const Matrix4x4f localToWorld = own.GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        put(worldToCanvas.m_Data[i]);
    for (int i = 0; i < 16; ++i)
        put(localToWorld.m_Data[i]);
    for (const Vector3f& v : {renderer.GetLocalMin(), renderer.GetLocalMax()})
    {
        put(v.x);
        put(v.y);
        put(v.z);
    }
    std::istringstream expected(test::RunPythonReference(program, input.str()));
    const RenderInstruction& instruction = MainInstruction(renderer);
    for (int i = 0; i < 16; ++i)
    {
        float value = 0;
        ASSERT_TRUE(expected >> value);
        EXPECT_NEAR(instruction.transform.m_Data[i], value, 1e-5f) << i;
    }
    float bounds[6];
    for (float& value : bounds)
        ASSERT_TRUE(expected >> value);
    const Vector3f mn(bounds[0], bounds[1], bounds[2]);
    const Vector3f mx(bounds[3], bounds[4], bounds[5]);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(instruction.canvasMin[k], mn[k], 1e-4f);
        EXPECT_NEAR(instruction.canvasMax[k], mx[k], 1e-4f);
    }
    // With the maximum negated, two rectangles overlap when one's packedA is less than the other's
    // packedB in all four components. On x, for 0..10 and 5..15: 0 < 15 and -10 < -5. The values
    // are copies or negations of the stored bounds, so the comparison is exact.
    EXPECT_EQ(instruction.packedA,
              Vector4f(instruction.canvasMin.x, instruction.canvasMin.y, -instruction.canvasMax.x, -instruction.canvasMax.y));
    EXPECT_EQ(instruction.packedB,
              Vector4f(instruction.canvasMax.x, instruction.canvasMax.y, -instruction.canvasMin.x, -instruction.canvasMin.y));
    EXPECT_EQ(instruction.localMin, renderer.GetLocalMin());
    EXPECT_FALSE(instruction.flat);

    // Flat: within 0.001 of z = 0 on both ends, in canvas space.
    Canvas& plain = MakeCanvas("plain");
    // The quad has no transform of its own under the canvas, so the mesh's z is also its z in
    // canvas space. The limit is inclusive: 0.001 is flat, 0.0011 is not.
    for (const float z : {0.001f, 0.0011f})
    {
        SCOPED_TRACE(z);
        CanvasRenderer& quad = MakeAttached(plain, "quad");
        quad.SetMesh(MakeMesh(1, z));
        GetCanvasManager()->SyncDirtyRenderers(&plain);
        EXPECT_EQ(MainInstruction(quad).flat, z <= 0.001f);
    }
}

TEST_F(CanvasRendererTest, OnlyRebatchingChangesMarkTheBatchesDirty)
{
    Canvas& canvas = MakeCanvas("canvas");
    CanvasRenderer& renderer = MakeAttached(canvas);
    struct Row
    {
        uint16_t bits;
        bool batches;
    };
    // Transform, canvas bounds and clipping flag the batches only with the rebatch bit.
    const Row rows[] = {{0x0002, false}, {0x0802, true}, {0x0001, false}, {0x0801, true}, {0x0010, false}, {0x0810, true},
                        {0x0040, true},  {0x0080, true}, {0x0100, true},  {0x0004, true}, {0x0008, true},  {0x0200, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.bits);
        // Cleared for each row, or a batches flag left by an earlier row would fail the rows that
        // expect none.
        canvas.GetInstructionList().dirtyFlags = kCanvasDirtyNone;
        // Setting the bits directly allows combinations the setter rows above do not give, such as
        // 0x0002 without 0x0800. The renderer is then queued explicitly for the sync to find it.
        renderer.SetDirtyBitsOnly(row.bits);
        GetCanvasManager()->AddDirtyRenderer(&canvas, &renderer);
        GetCanvasManager()->SyncDirtyRenderers(&canvas);
        EXPECT_EQ(canvas.GetInstructionList().IsDirty(kCanvasDirtyBatches), row.batches);
        EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    }
    // The colour and group alpha reach the instruction.
    GameObject& group = MakeObject("group", canvas.GetGameObjectPtr(), "CanvasGroup");
    TransformOf(renderer).SetParent(group.QueryTransform(), kSetParentKeepLocalPose);
    group.QueryComponent<CanvasGroup>()->SetAlpha(0.5f);
    renderer.SetColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1));
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    // The group's alpha is stored beside the colour and not multiplied into it: the colour keeps
    // its alpha of 1 while the inherited alpha reads 0.5.
    EXPECT_EQ(MainInstruction(renderer).inheritedAlpha, 0.5f);
    EXPECT_EQ(MainInstruction(renderer).color, ColorRGBA(0.25f, 0.5f, 0.75f, 1));
    // A second sync finds nothing to do.
    canvas.GetInstructionList().dirtyFlags = kCanvasDirtyNone;
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    EXPECT_EQ(canvas.GetInstructionList().dirtyFlags, kCanvasDirtyNone);
}

TEST_F(CanvasRendererTest, MeshesGiveSubMeshesMaterialCountsAndListTotals)
{
    Canvas& canvas = MakeCanvas("canvas");
    CanvasRenderer& renderer = MakeAttached(canvas);
    CanvasInstructionList& list = canvas.GetInstructionList();
    test::LogCapture log;
    // MakeMesh gives one quad, four vertices and six indices, to each sub-mesh, so this mesh has
    // ten sub-meshes, two over the limit.
    Mesh* ten = MakeMesh(10);
    renderer.SetMesh(ten);
    renderer.SetMaterialCount(9);
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    int warnings = 0;
    for (const test::CapturedRecord& record : log.Records())
        warnings += record.message == "Mesh 'quads' has more than the 8 submeshes. Extra submeshes will be ignored." &&
                            record.instanceID == ten->GetInstanceID()
                        ? 1
                        : 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(MainInstruction(renderer).materialCount, 8);
    // Sub-mesh 7 is the last one kept; the seven before it take 7 * 4 = 28 vertices.
    EXPECT_EQ(MainInstruction(renderer).subMeshes[7].firstVertex, 28u);
    EXPECT_EQ(list.totalVertexCount, 32u) << "eight quads";
    // Eight quads of six indices; the two extra sub-meshes must not be counted.
    EXPECT_EQ(list.totalIndexCount, 48u);

    // Two materials on one sub-mesh: material count 1.
    renderer.SetMesh(MakeMesh(1));
    renderer.SetMaterialCount(2);
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    // The instruction takes the smaller of the material count and the sub-mesh count, here 1 of 2
    // and 1.
    EXPECT_EQ(MainInstruction(renderer).materialCount, 1);
    EXPECT_EQ(list.totalVertexCount, 4u);

    // Cull and uncull; a second renderer's contribution stays throughout.
    CanvasRenderer& other = MakeAttached(canvas, "other");
    other.SetMesh(MakeMesh(2));
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    // 4 vertices from the first renderer and 8 from the two quads of the second.
    EXPECT_EQ(list.totalVertexCount, 12u);
    renderer.SetCull(true);
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    // Each renderer keeps the share it added to the totals, so culling can take out just that: 12
    // - 4 = 8 vertices and 18 - 6 = 12 indices. Unculling adds the same amounts again.
    EXPECT_EQ(renderer.GetVertexContribution(), 0);
    EXPECT_EQ(list.totalVertexCount, 8u);
    EXPECT_EQ(list.totalIndexCount, 12u);
    renderer.SetCull(false);
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    EXPECT_EQ(list.totalVertexCount, 12u);
    EXPECT_EQ(list.totalIndexCount, 18u);

    // A pop instruction: doubled contributions, one mesh, the two material arrays.
    Material* normal = MakeAsset<Material>();
    Material* popped = MakeAsset<Material>();
    other.SetMaterialCount(1);
    other.SetMaterial(normal, 0);
    other.SetPopMaterialCount(1);
    other.SetPopMaterial(popped, 0);
    other.SetHasPopInstruction(true);
    // The renderer has held its main slot since MakeAttached; this gives it the pop slot as well,
    // and the sync then has two instructions to fill.
    other.AttachToCanvas(&canvas, true);
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    // Both references are taken after the attach, which added an instruction to the list and may
    // have moved the others.
    const RenderInstruction& main = MainInstruction(other);
    const RenderInstruction& pop = list.instructions[static_cast<size_t>(other.GetPopSlot().instructionIndex)];
    // Two quads are 8 vertices, counted once for the main and once for the pop instruction.
    EXPECT_EQ(other.GetVertexContribution(), 16);
    // Both instructions point to the same mesh data; they differ in their materials, which are
    // stored as instance IDs.
    EXPECT_EQ(main.meshData, pop.meshData);
    EXPECT_EQ(main.materials[0], normal->GetInstanceID());
    EXPECT_EQ(pop.materials[0], popped->GetInstanceID());
}

TEST_F(CanvasRendererTest, ReleasingAndClearingDetachSlots)
{
    Canvas& canvas = MakeCanvas("canvas");
    CanvasRenderer& renderer = MakeAttached(canvas);
    renderer.SetMesh(MakeMesh(1));
    GetCanvasManager()->SyncDirtyRenderers(&canvas);
    CanvasInstructionList& list = canvas.GetInstructionList();
    ASSERT_EQ(list.instructions.size(), 1u);
    MeshSharedData* data = renderer.GetMeshData();
    // Read while the instruction holds its own reference to the mesh data; releasing the slot
    // gives back just that one.
    const int32_t held = data->GetReferenceCount();
    list.dirtyFlags = kCanvasDirtyNone;
    // A copy, so the reset fields checked below are those of the copy and not of the renderer's
    // slot.
    InstructionSlot slot = renderer.GetMainSlot();
    ReleaseInstructionSlot(slot, list);
    EXPECT_EQ(slot.list, nullptr);
    EXPECT_EQ(slot.instructionIndex, -1);
    // Erasing it would shift the instructions behind it and make the indices in other slots wrong.
    // The entry is emptied instead, and the order flag asks for a rebuild.
    EXPECT_EQ(list.instructions.size(), 1u) << "the instruction keeps its place";
    EXPECT_EQ(list.instructions[0].meshData, nullptr);
    EXPECT_EQ(list.backReferences[0], nullptr);
    EXPECT_EQ(data->GetReferenceCount(), held - 1);
    EXPECT_TRUE(list.IsDirty(kCanvasDirtyOrder));

    CanvasRenderer& second = MakeAttached(canvas, "second");
    ASSERT_EQ(second.GetMainSlot().list, &list);
    // Clear is called on the list alone, yet the renderer's slot has to be reset too; otherwise it
    // would keep an index into an empty list.
    list.Clear();
    EXPECT_EQ(second.GetMainSlot().list, nullptr);
    EXPECT_EQ(second.GetMainSlot().absoluteDepth, -1);
    EXPECT_TRUE(list.instructions.empty());
    EXPECT_EQ(list.totalVertexCount, 0u);
}

TEST_F(CanvasRendererTest, RenderersFollowTheirCanvasAndSurviveItsDestruction)
{
    Canvas& first = MakeCanvas("first");
    Canvas& second = MakeCanvas("second");
    CanvasRenderer& renderer = MakeAttached(first);
    EXPECT_EQ(renderer.GetCanvas(), &first);

    // Into the other canvas, into none, and back.
    TransformOf(renderer).SetParent(&TransformOf(second), kSetParentKeepLocalPose);
    // Each of the three moves is followed by this call before the canvas is read; what GetCanvas
    // gives in between is not tested.
    CanvasRenderer::SyncTransformChanges();
    EXPECT_EQ(renderer.GetCanvas(), &second);
    EXPECT_TRUE(second.GetInstructionList().IsDirty(kCanvasDirtyOrder));
    TransformOf(renderer).SetParent(nullptr, kSetParentKeepLocalPose);
    CanvasRenderer::SyncTransformChanges();
    EXPECT_EQ(renderer.GetCanvas(), nullptr);
    TransformOf(renderer).SetParent(&TransformOf(first), kSetParentKeepLocalPose);
    CanvasRenderer::SyncTransformChanges();
    EXPECT_EQ(renderer.GetCanvas(), &first);

    // A canvas disabled above it: the renderer lets go and looks again later.
    renderer.AttachToCanvas(&first, false);
    first.SetEnabled(false);
    EXPECT_EQ(renderer.GetCanvas(), nullptr);
    first.SetEnabled(true);

    // Destroyed in each order.
    Canvas& third = MakeCanvas("third");
    CanvasRenderer& orphan = MakeAttached(third, "orphan");
    // Leaves a change pending, so the canvas is destroyed while the renderer still waits in its
    // dirty set.
    orphan.SetColor(ColorRGBA(0, 1, 0, 1));
    // Only the canvas component goes; its game object stays, and the renderer lives on below it.
    DestroyObjectImmediate(&third);
    EXPECT_EQ(orphan.GetCanvas(), nullptr);
    // The list goes with its canvas, so a slot that still named it would point at freed memory.
    EXPECT_EQ(orphan.GetMainSlot().list, nullptr);
    orphan.SetColor(ColorRGBA(1, 0, 1, 1)); // no canvas to follow

    CanvasRenderer& doomed = MakeAttached(second, "doomed");
    CanvasInstructionList& list = second.GetInstructionList();
    // Taken before the destruction, because afterwards the renderer can no longer be asked. The
    // list belongs to the second canvas, which stays alive.
    const size_t index = static_cast<size_t>(doomed.GetMainSlot().backReferenceIndex);
    DestroyObjectImmediate(&doomed);
    // The entry must be null, or a later Clear of the list would follow it to a destroyed
    // renderer.
    EXPECT_EQ(list.backReferences[index], nullptr);
    EXPECT_EQ(GetCanvasManager()->GetDirtySetSize(&second), 0u);

    // The whole tree at once.
    Canvas& fourth = MakeCanvas("fourth");
    // The mesh is left unsynced, so renderer, canvas and pending work all go in one call. Nothing
    // is expected afterwards; the test passes by getting through it.
    MakeAttached(fourth, "leaf").SetMesh(MakeMesh(1));
    DestroyObjectImmediate(fourth.GetGameObjectPtr());
}

TEST_F(CanvasRendererTest, TheManagerIgnoresInactiveCanvasesAndSyncsOnce)
{
    Canvas& canvas = MakeCanvas("canvas");
    CanvasRenderer& renderer = MakeAttached(canvas);
    canvas.GetGameObject().SetActive(false);
    renderer.SetDirtyBitsOnly(kRendererDirtyColor);
    GetCanvasManager()->AddDirtyRenderer(&canvas, &renderer);
    // An inactive canvas takes no renderer into its dirty set, but the request does not wipe the
    // bits already on the renderer.
    EXPECT_FALSE(InDirtySet(canvas, renderer));
    EXPECT_EQ(renderer.GetDirtyFlags() & kRendererDirtyColor, kRendererDirtyColor) << "the bits wait for a later sync";
    // The renderer is not in the set at this point; the call has to cope with that and leave a set
    // in place.
    GetCanvasManager()->RemoveDirtyRenderer(&canvas, &renderer);
    EXPECT_TRUE(GetCanvasManager()->HasDirtySet(&canvas)) << "created empty";
    // Both calls have to accept a null canvas and return; there is no result to check.
    GetCanvasManager()->AddDirtyRenderer(nullptr, &renderer);
    GetCanvasManager()->SyncDirtyRenderers(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
