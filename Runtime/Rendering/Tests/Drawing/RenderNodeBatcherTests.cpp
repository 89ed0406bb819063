// The render-node batcher: single nodes through the draw callback with their world matrix,
// runs through the batch callback, what breaks a batch (the key, "DisableBatching", nodes or
// passes that cannot batch), a failed pass skipping nodes, and the batch description flags.
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives RenderNodeBatcher against a test device and checks which callbacks it calls, in which
// order and with what arguments. The fixture adds nodes whose callbacks write text into a shared
// log, and the device records the world matrices it is given. The usual path is Init with the
// scene's queue, ApplyPass, AddNode for each node, then FlushEnd, after which the log is compared;
// DrawSingle is tested without AddNode or FlushEnd. Nodes are named by their layer, so a log entry
// tells which nodes were drawn together.
struct DrawLog
{
    std::vector<std::string> calls;
    // For each batch call: the dynamic-batching flag and the channel mask it was handed.
    std::vector<std::string> batchContexts;
    // For each batch call: the instance limit of the state it was handed, -2 without one.
    std::vector<int32_t> instancingLimits;
};
// The callbacks are plain functions without a user pointer, so they reach the running test's log
// through this global. It is set in SetUp and must be valid whenever the batcher draws.
DrawLog* g_Log = nullptr;

// Gives layer/sub-mesh, so "1/3" is the node with layer 1 drawn with sub-mesh 3.
std::string NodeText(const RenderNodeQueue& queue, int32_t nodeIndex, int32_t subMesh)
{
    return std::to_string(queue.GetNode(nodeIndex).layer) + "/" + std::to_string(subMesh);
}
void DrawA(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    g_Log->calls.push_back("A " + NodeText(queue, nodeIndex, subMesh));
}
void DrawB(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    g_Log->calls.push_back("B " + NodeText(queue, nodeIndex, subMesh));
}
void DrawCustom(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    g_Log->calls.push_back("custom " + NodeText(queue, nodeIndex, subMesh));
}
// Adds one element to each of the three log vectors, so element i of batchContexts and
// instancingLimits describes the i-th batch call. The calls vector also receives single draws and
// can be longer.
void BatchA(const RenderNodeQueue& queue, const BatchEntry* entries, uint32_t count, const RenderNodeBatchContext& context,
            uint32_t channelMask)
{
    std::string text = "batch";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + std::to_string(queue.GetNode(static_cast<int32_t>(entries[i].nodeIndex)).layer);
    g_Log->calls.push_back(text);
    g_Log->batchContexts.push_back(std::string("dynamic ") + (context.allowDynamicBatching ? "1" : "0") + " channels " +
                                   std::to_string(channelMask));
    g_Log->instancingLimits.push_back(context.instancing != nullptr ? context.instancing->maxInstances : -2);
}

// Keeps the x translation of each world matrix set through this call. The fixture's nodes have
// their own index there, so the list reads as the indices of the nodes drawn.
class WorldMatrixDevice : public test::PassTestDevice
{
public:
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override
    {
        worlds.push_back(matrix.Get(0, 3));
        test::PassTestDevice::SetWorldMatrixAndType(matrix, transformType);
        (void)transformType;
    }
    std::vector<float> worlds;
};

class RenderNodeBatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same mask arrives at the batch callback as its channel mask, which is why the logs
        // below say "channels 7".
        device.vertexInputMask = 0x7; // bit 0: the pass allows dynamic batching
        SetMainGfxDevice(&device);
        g_Log = &log;
    }
    void TearDown() override
    {
        g_Log = nullptr;
        // The scene is destroyed while its device is still the main one; clearing the main device
        // comes last.
        scene.reset();
        SetMainGfxDevice(nullptr);
    }

    // Node i has layer i (to name it in the log) and its world matrix moved by i along x.
    RenderNode& AddNode(RenderNodeDrawCallback draw, bool batchable = true, float lodFade = 0.0f)
    {
        RenderNode& node = scene->AddNode({});
        // The new node is the last in the queue, so its index is the count minus one. This
        // restarts at 0 whenever a test replaces the scene.
        const int32_t index = scene->queue->GetNodeCount() - 1;
        node.layer = index;
        node.renderData.worldMatrix.SetIdentity();
        node.renderData.worldMatrix.Get(0, 3) = static_cast<float>(index);
        node.drawCallback = draw;
        node.batchDrawCallback = BatchA;
        node.secondDrawCallback = DrawCustom;
        // Assigns the whole flags word, so a test that wants further flags must add them after
        // this call.
        node.nodeFlags = batchable ? kNodeDynamicallyBatchable : 0;
        node.lodFade = lodFade;
        return node;
    }
    Shader* MakeShader(std::initializer_list<std::pair<const char*, const char*>> tags = {})
    {
        return scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, tags)});
    }
    // Makes the material, points the batcher at the current queue and applies the shader's first
    // pass, for which -1 would mean failure. Nodes are added by the test afterwards. A failed
    // ASSERT here leaves this helper but not the test that called it.
    void Begin(Shader* shader, bool dynamic = true, bool multiPass = false)
    {
        material = scene->MakeMaterial(shader, 1);
        batcher.Init(*scene->queue, dynamic, false);
        ASSERT_NE(batcher.ApplyPass(context, *material, shader, shader->GetRuntime()->GetSubShader(0).GetPass(0), 0, 0, multiPass), -1);
    }

    WorldMatrixDevice device;
    std::unique_ptr<test::LoopTestScene> scene = std::make_unique<test::LoopTestScene>();
    ShaderPassContext context{kMemTempAlloc};
    SharedMaterialData* material = nullptr;
    RenderNodeBatcher batcher;
    DrawLog log;
};

TEST_F(RenderNodeBatcherTest, OneNodeGoesThroughItsDrawCallbackWithItsWorldMatrix)
{
    AddNode(DrawA);
    AddNode(DrawA);
    Begin(MakeShader());
    // Node 1 and sub-mesh 3 are both non-zero, so the log proves that the indices passed in are
    // the ones used.
    batcher.AddNode(1, 3);
    batcher.FlushEnd();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A 1/3"}));
    EXPECT_EQ(device.worlds, (std::vector<float>{1.0f}));
}

TEST_F(RenderNodeBatcherTest, BatchKeyAndBatchingRulesSplitRuns)
{
    AddNode(DrawA);                               // 0
    AddNode(DrawA);                               // 1
    AddNode(DrawA);                               // 2
    AddNode(DrawB);                               // 3: another draw callback
    AddNode(DrawB);                               // 4
    AddNode(DrawB, false);                        // 5: not dynamically batchable
    AddNode(DrawB);                               // 6
    // The bit is added to the existing flags, so node 6 can still be batched; it is the differing
    // word that parts it from its neighbours.
    scene->queue->GetNode(6).nodeFlags |= 1 << 5; // another flags word
    AddNode(DrawB);                               // 7
    Begin(MakeShader());
    // Nodes 0 to 2 share a key, and the other callback at 3 starts a new run. Node 5 may not
    // batch, 6 has other flags and 7 differs from 6 again, so each of these is a run of one and
    // goes through its draw callback. That leaves two batch calls, hence two contexts.
    for (uint32_t node = 0; node < 8; ++node)
        batcher.AddNode(node, 0);
    batcher.FlushEnd();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"batch 0 1 2", "batch 3 4", "B 5/0", "B 6/0", "B 7/0"}));
    EXPECT_EQ(log.batchContexts, (std::vector<std::string>{"dynamic 1 channels 7", "dynamic 1 channels 7"}));
}

TEST_F(RenderNodeBatcherTest, RunOfAMultiPassItemIsToldDynamicBatchingIsOff)
{
    AddNode(DrawA);
    AddNode(DrawA);
    // Bit 0 is still set, so the pass itself allows dynamic batching. The "dynamic 0" expected
    // below comes from the multi-pass argument, and the run still reaches the batch callback as a
    // whole.
    device.vertexInputMask = 0x5;
    Begin(MakeShader(), true, true);
    batcher.AddNode(0, 0);
    batcher.AddNode(1, 0);
    batcher.FlushEnd();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"batch 0 1"}));
    EXPECT_EQ(log.batchContexts, (std::vector<std::string>{"dynamic 0 channels 5"}));
}

TEST_F(RenderNodeBatcherTest, DisableBatchingDrawsNodesAloneAlwaysOrWhileFading)
{
    struct Row
    {
        const char* value; // null: no tag
        std::vector<std::string> expected;
    };
    // Node 2 is the one that fades, at 0.5. With "LodFading" it ends the run of 0 and 1 and is
    // drawn alone, and node 3 is then left as a run of one.
    const Row rows[] = {
        {nullptr, {"batch 0 1 2 3"}},
        {"True", {"A 0/0", "A 1/0", "A 2/0", "A 3/0"}},
        {"LodFading", {"batch 0 1", "A 2/0", "A 3/0"}},
    };
    for (const Row& row : rows)
    {
        // Only the scene is replaced; the batcher and pass context carry over from row to row.
        // Begin must follow, since its Init moves the batcher to the new queue.
        scene = std::make_unique<test::LoopTestScene>();
        log.calls.clear();
        AddNode(DrawA);
        AddNode(DrawA);
        AddNode(DrawA, true, 0.5f);
        AddNode(DrawA);
        Shader* shader = row.value != nullptr ? MakeShader({{"DisableBatching", row.value}}) : MakeShader();
        Begin(shader);
        for (uint32_t node = 0; node < 4; ++node)
            batcher.AddNode(node, 0);
        batcher.FlushEnd();
        EXPECT_EQ(log.calls, row.expected) << (row.value != nullptr ? row.value : "none");
    }
}

TEST_F(RenderNodeBatcherTest, PassWithoutDynamicBatchingDrawsNodesAlone)
{
    AddNode(DrawA);
    AddNode(DrawA);
    // Bit 0 is clear, so the pass forbids dynamic batching even though the nodes and Init both
    // allow it.
    device.vertexInputMask = 0x6;
    Begin(MakeShader());
    batcher.AddNode(0, 0);
    batcher.AddNode(1, 0);
    batcher.FlushEnd();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A 0/0", "A 1/0"}));
}

TEST_F(RenderNodeBatcherTest, FailedPassSkipsNodesUntilTheNextPass)
{
    AddNode(DrawA);
    AddNode(DrawA);
    Shader* shader = MakeShader();
    material = scene->MakeMaterial(shader, 1);
    batcher.Init(*scene->queue, true, false);
    test::TestPassDesc unresolved;
    // A pass of this kind cannot be applied, which makes ApplyPass return -1.
    unresolved.kind = kShaderPassUnresolvedUse;
    ShaderPass* failing = test::MakeTestPass(unresolved);
    EXPECT_EQ(batcher.ApplyPass(context, *material, shader, failing, 0, 0, false), -1);
    // A property is left pending so that the check below proves FlushEnd drops it even when the
    // failed pass kept every node from being drawn. Otherwise it could carry over into a later
    // draw.
    batcher.GetPendingProperties().SetVector(FastPropertyName::MakeBuiltinVectorId(47), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    batcher.AddNode(0, 0);
    batcher.FlushEnd();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(batcher.HasPendingProperties());

    ASSERT_NE(batcher.ApplyPass(context, *material, shader, shader->GetRuntime()->GetSubShader(0).GetPass(0), 0, 0, false), -1);
    batcher.AddNode(1, 0);
    batcher.FlushEnd();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"A 1/0"}));
    // This pass was made by the test and belongs to no shader, so the test gives up the reference
    // itself.
    failing->Release();
}

TEST_F(RenderNodeBatcherTest, DrawSingleUsesTheCustomCallbackWhenAsked)
{
    AddNode(DrawA);
    AddNode(DrawA);
    Shader* shader = MakeShader();
    material = scene->MakeMaterial(shader, 1);
    batcher.Init(*scene->queue, true, false);
    ShaderPass* pass = shader->GetRuntime()->GetSubShader(0).GetPass(0);
    // The node index and sub-mesh are followed by the flag that picks the callback. Both nodes
    // have a second callback from AddNode, so the flag alone decides between "custom" and "A".
    // Each call sets the node's world matrix and draws at once, without a flush.
    batcher.DrawSingle(context, *material, shader, pass, 0, 1, 2, true);
    batcher.DrawSingle(context, *material, shader, pass, 0, 0, 4, false);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"custom 1/2", "A 0/4"}));
    EXPECT_EQ(device.worlds, (std::vector<float>{1.0f, 0.0f}));
}
// A material with GPU instancing on a pass with an instancing variant: the batcher builds the
// state from the programs the pass applied and hands it to the batch callback with the whole run
// (a single node too); without per-instance properties the state stays away from the callback.
TEST_F(RenderNodeBatcherTest, InstancedPassHandsTheRunItsInstancingState)
{
    SetInstancingCapabilities(ComputeInstancingCapabilities(true, 65536, GfxDeviceRenderer::Null));
    // Replaces the flags AddNode set. The same option value is passed to ApplyPass below.
    for (int i = 0; i < 3; ++i)
        AddNode(DrawA).nodeFlags = kNodeInstancingOptionA;
    Shader* shader = MakeShader();
    ShaderPass* pass = shader->GetRuntime()->GetSubShader(0).GetPass(0);
    pass->SetHasInstancingVariant(true);
    material = scene->MakeMaterial(shader, 1, true);

    // Without an instancing buffer in the programs the pass has no per-instance property.
    batcher.Init(*scene->queue, false, true);
    ASSERT_NE(batcher.ApplyPass(context, *material, shader, pass, 0, kNodeInstancingOptionA, false), -1);
    // The keyword is on as soon as material, pass and node options allow instancing. Whether the
    // run is really drawn instanced also depends on the applied programs having per-instance
    // properties, so the two checks differ here.
    EXPECT_TRUE(context.keywords.IsEnabled(kShaderKeywordInstancingOn));
    EXPECT_FALSE(batcher.IsDrawingInstanced());
    batcher.AddNode(0, 0);
    batcher.AddNode(1, 0);
    batcher.FlushEnd();
    // The single -2 says that one batch call was made and that it got a null instancing state.
    EXPECT_EQ(log.instancingLimits, (std::vector<int32_t>{-2}));

    // The same programs with a "MorixInstancing" buffer of 64 matrices.
    RuntimeSubProgram* programs[InstancingBatchState::kStageProgramCount] = {};
    // Applies the pass directly to get at the programs it selects. The buffer is then added to the
    // program in slot 1, so the batcher finds it when it applies the same pass again.
    material->ApplyPass(context, shader, pass, 0, true, nullptr, programs, nullptr);
    ASSERT_NE(programs[1], nullptr);
    ConstantBufferInfo buffer;
    buffer.name = ShaderPropertyNameToID("MorixInstancing_PerDraw0");
    // 64 matrices of 64 bytes each, 4096 bytes in all. The array size of 64 is what comes back as
    // the instance limit.
    buffer.size = 64 * 64;
    buffer.kind = kConstantBufferInstancing;
    ValueParameterInfo matrices;
    matrices.name = ShaderPropertyNameToID("morix_ObjectToWorldArray");
    matrices.arraySize = 64;
    matrices.rows = 4;
    matrices.columns = 4;
    buffer.values.push_back(matrices);
    programs[1]->GetParameters().constantBuffers.push_back(buffer);

    // Empties the log in place; the global pointer still refers to this member.
    log = {};
    batcher.Init(*scene->queue, false, true);
    ASSERT_NE(batcher.ApplyPass(context, *material, shader, pass, 0, kNodeInstancingOptionA, false), -1);
    EXPECT_TRUE(batcher.IsDrawingInstanced());
    // The state points at the material's own property sheet and not at a copy.
    EXPECT_EQ(batcher.GetInstancingState().materialProperties, &material->properties);
    batcher.AddNode(0, 0);
    batcher.AddNode(1, 0);
    batcher.AddNode(2, 0);
    batcher.FlushEnd();
    // The applied pass and its instancing state outlast FlushEnd, so a second run needs no new
    // ApplyPass. It has a single node yet logs "batch 2" and not "A 2/0", since instanced runs of
    // any length take the batch callback.
    batcher.AddNode(2, 0);
    batcher.FlushEnd();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"batch 0 1 2", "batch 2"}));
    EXPECT_EQ(log.instancingLimits, (std::vector<int32_t>{64, 64}));

    // Instancing off for the material: the run batches as any other.
    log = {};
    // The buffer is still in the program and Init is not repeated, so this flag is the one thing
    // that changed; ApplyPass reads it anew each time.
    material->SetFlag(kInstancingEnabled, false);
    ASSERT_NE(batcher.ApplyPass(context, *material, shader, pass, 0, kNodeInstancingOptionA, false), -1);
    EXPECT_FALSE(batcher.IsDrawingInstanced());
    // Takes the added buffer out again and resets the instancing capabilities, which are global
    // and would otherwise reach later tests.
    programs[1]->GetParameters().constantBuffers.clear();
    SetInstancingCapabilities({});
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
