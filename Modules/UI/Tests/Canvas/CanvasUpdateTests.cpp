// The canvases' frame update: the hook the frame calls before rendering rebuilds each changed
// instruction list in hierarchy order (nested canvases as placeholders, pop instructions after
// the descendants), numbers the absolute depths across nested canvases, syncs the dirty
// renderers and runs the batch jobs; a fully transparent canvas schedules nothing and an
// unchanged one rebuilds nothing.

#include "Modules/UI/Canvas/Canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Modules/UI/Batching/CanvasJobs.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasManager.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class CanvasUpdate : public test::UIAssetTest
{
protected:
    static void RunFrameUpdate()
    {
        const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->GetCanvasHook, nullptr);
        PlayerLoopCallback willRender = frame->GetCanvasHook(kCanvasHookWillRender);
        ASSERT_NE(willRender, nullptr) << "the canvas manager installs the pre-render hooks";
        willRender();
    }
    static std::string Names(const Canvas& canvas)
    {
        std::string names;
        for (const RenderInstruction& instruction : canvas.GetInstructionList().instructions)
            names += instruction.nestedCanvas ? "[nested]" : instruction.meshData != nullptr ? "mesh " : "empty ";
        return names;
    }
};

// root
//   a (renderer with a pop instruction)
//   n (nested canvas)
//     n1, n2 (renderers of n)
//   b (renderer)
// On the calling thread (no workers) and on four workers.
class CanvasUpdateOnWorkers : public CanvasUpdate, public testing::WithParamInterface<int32_t>
{
};

TEST_P(CanvasUpdateOnWorkers, TheFrameHookRebuildsListsInHierarchyOrderAndNumbersDepthsAcrossNestedCanvases)
{
    test::ScopedJobWorkers workers(GetParam());
    Material* material = MakeAsset<Material>();
    Canvas& root = MakeCanvas("root");
    CanvasRenderer& a = Graphic("a", root.GetGameObject(), material);
    a.SetHasPopInstruction(true);
    a.SetPopMaterialCount(1);
    a.SetPopMaterial(material, 0);
    Canvas& nested = MakeCanvas("n", &root);
    CanvasRenderer& n1 = Graphic("n1", nested.GetGameObject(), material);
    CanvasRenderer& n2 = Graphic("n2", nested.GetGameObject(), material);
    CanvasRenderer& b = Graphic("b", root.GetGameObject(), material);
    b.SetColor(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));

    RunFrameUpdate();
    WaitForCanvasBatchJobs(root.GetBatchData());
    WaitForCanvasBatchJobs(nested.GetBatchData());

    // Root: a, a's pop after its descendants, the nested placeholder where n's first renderer
    // was met, then b. The nested canvas holds its own two.
    EXPECT_EQ(Names(root), "mesh mesh [nested]mesh ");
    EXPECT_EQ(Names(nested), "mesh mesh ");
    EXPECT_EQ(a.GetMainSlot().instructionIndex, 0);
    EXPECT_EQ(a.GetPopSlot().instructionIndex, 1);
    EXPECT_EQ(b.GetMainSlot().instructionIndex, 3);
    EXPECT_EQ(nested.GetNestedOrder(), 0.0f);
    // One running number from the sorting root: a 0, pop 1, then n's two, then b.
    EXPECT_EQ(a.GetMainSlot().absoluteDepth, 0);
    EXPECT_EQ(a.GetPopSlot().absoluteDepth, 1);
    EXPECT_EQ(n1.GetMainSlot().absoluteDepth, 2);
    EXPECT_EQ(n2.GetMainSlot().absoluteDepth, 3);
    EXPECT_EQ(b.GetMainSlot().absoluteDepth, 4);

    // The dirty renderers were synced and the batches built.
    const RenderInstruction& bInstruction = root.GetInstructionList().instructions[3];
    EXPECT_EQ(bInstruction.color, ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(GetCanvasManager()->GetDirtySetSize(&root), 0u);
    EXPECT_FALSE(root.GetInstructionList().IsDirty(kCanvasDirtyAll));
    EXPECT_EQ(root.GetInstructionList().totalVertexCount, 12u) << "a twice (pop) and b";
    ASSERT_FALSE(root.GetBatchData().batches.empty());
    bool sawNested = false;
    for (const CanvasDrawBatch& batch : root.GetBatchData().batches)
        sawNested = sawNested || batch.kind == kCanvasDrawBatchNestedCanvas;
    EXPECT_TRUE(sawNested) << "the nested canvas keeps its place among the root's batches";
    EXPECT_EQ(nested.GetBatchData().batches.size(), 1u) << "one material, no overlap: one batch";
    EXPECT_EQ(nested.GetBatchData().usedSubBatches, 1);

    // Nothing changed: the next frame rebuilds no list (the slots keep their instructions).
    const InstructionSlot before = a.GetMainSlot();
    RunFrameUpdate();
    EXPECT_EQ(a.GetMainSlot().list, before.list);
    EXPECT_EQ(a.GetMainSlot().absoluteDepth, before.absoluteDepth);
    EXPECT_EQ(GetCanvasManager()->GetDirtySetSize(&root), 0u);
}

INSTANTIATE_TEST_SUITE_P(Workers, CanvasUpdateOnWorkers, testing::Values(0, 4));

TEST_F(CanvasUpdate, AFullyTransparentCanvasSchedulesNoBatchesAndANewColourReachesTheInstruction)
{
    Material* material = MakeAsset<Material>();
    Canvas& root = MakeCanvas("root", nullptr, "CanvasGroup");
    CanvasGroup& group = *root.GetGameObject().QueryComponent<CanvasGroup>();
    CanvasRenderer& graphic = Graphic("graphic", root.GetGameObject(), material);

    group.SetAlpha(0.0f);
    RunFrameUpdate();
    WaitForCanvasBatchJobs(root.GetBatchData());
    EXPECT_EQ(root.GetLastInheritedAlpha(), 0.0f);
    EXPECT_TRUE(root.GetBatchData().batches.empty());
    EXPECT_EQ(root.GetInstructionList().instructions.size(), 1u) << "the instruction stays; only the jobs see none";

    group.SetAlpha(0.5f);
    graphic.SetColor(ColorRGBA(1, 0, 0, 1));
    RunFrameUpdate();
    WaitForCanvasBatchJobs(root.GetBatchData());
    EXPECT_EQ(root.GetLastInheritedAlpha(), 0.5f);
    EXPECT_EQ(root.GetInstructionList().instructions[0].color, ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(root.GetInstructionList().instructions[0].inheritedAlpha, 1.0f) << "the canvas's own group tints the batch instead";
    EXPECT_EQ(root.GetBatchData().batches.size(), 1u);
}

// Canvases rebuilt every frame on four workers while renderers change, move and go and whole
// canvases are destroyed with their chains still running: every change waits for the chain, so
// ASan and TSan see no stale read and no reference is left behind.
TEST_F(CanvasUpdate, ChainsSurviveChangesAndDestructionWhileTheyRun)
{
    test::ScopedJobWorkers workers(4);
    Material* material = MakeAsset<Material>();
    Mesh* mesh = MakeMesh(2);
    std::vector<InstanceID> canvases;
    std::vector<CanvasRenderer*> renderers;
    for (int c = 0; c < 4; ++c)
    {
        Canvas& canvas = MakeCanvas("canvas");
        canvases.push_back(canvas.GetInstanceID());
        for (int r = 0; r < 40; ++r)
        {
            CanvasRenderer& renderer = Graphic("graphic", canvas.GetGameObject(), material);
            renderer.SetMesh(mesh);
            renderer.SetMaterialCount(2);
            renderer.SetMaterial(material, 1);
            RectOf(renderer).SetLocalPosition(Vector3f(float(r % 8) * 12.0f, float(r / 8) * 12.0f, 0));
            renderers.push_back(&renderer);
        }
    }
    for (int frame = 0; frame < 200; ++frame)
    {
        RunFrameUpdate();
        // The chains run now; the main thread changes what they read.
        for (size_t i = size_t(frame) % 7; i < renderers.size(); i += 7)
            if (renderers[i] != nullptr)
            {
                renderers[i]->SetColor(ColorRGBA(1, float(frame % 3) * 0.5f, 0, 1));
                renderers[i]->SetCull(frame % 2 == 0);
                RectOf(*renderers[i]).SetLocalPosition(Vector3f(float(frame % 5), float(i % 9) * 12.0f, 0));
            }
        if (frame % 20 == 10)
        {
            const size_t victim = size_t(frame / 20) % renderers.size();
            if (renderers[victim] != nullptr)
            {
                DestroyObjectImmediate(renderers[victim]->GetGameObjectPtr());
                renderers[victim] = nullptr;
            }
        }
        if (frame == 50 || frame == 120)
        {
            // A whole canvas with its renderers, its chain in flight.
            const size_t which = frame == 50 ? 1 : 2;
            if (Canvas* canvas = static_cast<Canvas*>(FindInInstanceIDMap(canvases[which], true)))
            {
                for (CanvasRenderer*& renderer : renderers)
                    if (renderer != nullptr && renderer->GetCanvas() == canvas)
                        renderer = nullptr;
                DestroyObjectImmediate(canvas->GetGameObjectPtr());
            }
        }
    }
    for (InstanceID id : canvases)
        if (Canvas* canvas = static_cast<Canvas*>(FindInInstanceIDMap(id, true)))
        {
            WaitForCanvasBatchJobs(canvas->GetBatchData());
            EXPECT_FALSE(canvas->GetBatchData().batches.empty());
        }
    // Every mesh reference the chains took came back: the renderers and instructions hold the rest.
    const MeshSharedData* data = nullptr;
    for (CanvasRenderer* renderer : renderers)
        if (renderer != nullptr && data == nullptr)
            data = renderer->GetMeshData();
    ASSERT_NE(data, nullptr);
    int32_t held = 1; // the mesh's own
    for (CanvasRenderer* renderer : renderers)
        if (renderer != nullptr)
            held += 1 + (renderer->GetMainSlot().list != nullptr ? 1 : 0);
    EXPECT_EQ(data->GetReferenceCount(), held);
}

TEST_F(CanvasUpdate, NestedCanvasesSortByLayerOrderThenPlace)
{
    Canvas& root = MakeCanvas("root");
    root.SetRenderMode(kRenderModeWorld);
    Canvas& first = MakeCanvas("first", &root);
    Canvas& second = MakeCanvas("second", &root);
    Canvas& third = MakeCanvas("third", &root);
    first.SetNestedOrder(2);
    second.SetNestedOrder(1);
    third.SetNestedOrder(-1);
    EXPECT_TRUE(NestedCanvasLess(&second, &first));
    EXPECT_FALSE(NestedCanvasLess(&first, &second));
    EXPECT_TRUE(NestedCanvasLess(&first, &third)) << "a placed canvas before an unplaced one";
    EXPECT_FALSE(NestedCanvasLess(&third, &first));
    EXPECT_FALSE(NestedCanvasLess(&third, &third));
}

TEST(CanvasJobParts, CellSizesAndElementValidity)
{
    // Empty or absent: 120; else trunc(larger side x bucket) and at least the minimum.
    EXPECT_EQ(ComputeCanvasCellSize(0, Vector3f(0, 0, 0), Vector3f(100, 50, 0), 0.1f, 1), 120);
    EXPECT_EQ(ComputeCanvasCellSize(3, Vector3f(1, 1, 1), Vector3f(0, 0, 0), 0.1f, 1), 120);
    EXPECT_EQ(ComputeCanvasCellSize(3, Vector3f(0, 0, 0), Vector3f(1000, 250, 0), 0.1f, 1), 100);
    EXPECT_EQ(ComputeCanvasCellSize(3, Vector3f(0, 0, 0), Vector3f(1000, 250, 0), 0.1f, 300), 300);
    EXPECT_EQ(ComputeCanvasCellSize(3, Vector3f(0, 0, 0), Vector3f(1e30f, 1, 0), 1.0f, 1), 2147483520);

    MeshSharedData* data = CreateMeshSharedData(kMemDefault);
    RenderInstruction instruction;
    instruction.meshData = data;
    instruction.materialCount = 1;
    instruction.subMeshes[0].vertexCount = 4;
    instruction.subMeshes[0].indexCount = 6;
    instruction.canvasMin = Vector3f(0, 0, 0);
    instruction.canvasMax = Vector3f(10, 10, 0);
    EXPECT_TRUE(IsCanvasElementValid(instruction, 0, true, 1));
    EXPECT_FALSE(IsCanvasElementValid(instruction, 0, true, 0)) << "material not present";
    EXPECT_FALSE(IsCanvasElementValid(instruction, 1, true, 3)) << "slot past the material count";
    instruction.canvasMax.x = 0;
    EXPECT_FALSE(IsCanvasElementValid(instruction, 0, true, 1)) << "zero width on screen";
    EXPECT_TRUE(IsCanvasElementValid(instruction, 0, false, 1)) << "zero width in the world";
    instruction.color.a = 0;
    EXPECT_FALSE(IsCanvasElementValid(instruction, 0, false, 1));
    instruction.color.a = 1;
    instruction.inheritedAlpha = 0;
    EXPECT_FALSE(IsCanvasElementValid(instruction, 0, false, 1));
    instruction.inheritedAlpha = 1;
    data->indexFormat = kMeshIndexFormat32;
    EXPECT_FALSE(IsCanvasElementValid(instruction, 0, false, 1)) << "32-bit indices make no element";
    instruction.meshData = nullptr;
    ReleaseMeshSharedData(data);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
