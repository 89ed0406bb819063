// The forward path from draw items to draws: light blocks per item, entries sorted with the
// base passes first, additive passes drawn once per additional pixel light with that light's
// constants, a callback node run in queue order, and light blocks larger than their
// reservation kept intact.
#include "Runtime/Rendering/BuiltinLoop/ForwardRenderLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The draw callbacks are plain functions without a pointer to the test, so they reach its log
// through this global. SetUp points it at the fixture's draws and TearDown clears it.
std::vector<std::string>* g_Draws = nullptr;

// Records the node and the red channel of "_LightColor0" at the draw.
void RecordDraw(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t subMesh)
{
    // AddNode stores the node's index in layer, which makes layer the node's name in the log.
    const RenderNode& node = queue.GetNode(nodeIndex);
    // The value is read from the device at the moment of the draw, so the log shows which light's
    // constants were in place then, not which were set at some time.
    const float red = CurrentGfxDevice()->GetBuiltinParamValues().GetVector(kShaderVecLightColor).x;
    g_Draws->push_back(std::to_string(node.layer) + "/" + std::to_string(subMesh) + " red " + std::to_string(static_cast<int>(red * 100)));
}

// Records the node and the probe-volume parameters at the draw.
void RecordVolume(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    // In the logged text x is 1 for a node with a volume and 0 for the default record; z is logged
    // in hundredths.
    const Vector4f params =
        CurrentGfxDevice()->GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(kProbeBuiltinVolumeParams));
    g_Draws->push_back(std::to_string(node.layer) + " volume " + std::to_string(static_cast<int>(params.x)) + " " +
                       std::to_string(static_cast<int>(params.z * 100)));
}

// Records the node, the baked-occlusion channel selector and the shadow-mask texture at the draw.
void RecordShadowMask(const RenderNodeQueue& queue, int32_t nodeIndex, uint32_t, int32_t)
{
    const BuiltinShaderParamValues& values = CurrentGfxDevice()->GetBuiltinParamValues();
    const Vector4f selector = values.GetVector(kShaderVecOcclusionMaskSelector);
    // The four components are logged as digits, so a light of channel 2 reads 0010.
    g_Draws->push_back(std::to_string(queue.GetNode(nodeIndex).layer) + " selector " + std::to_string(int(selector.x)) +
                       std::to_string(int(selector.y)) + std::to_string(int(selector.z)) + std::to_string(int(selector.w)) + " mask " +
                       std::to_string(values.textures[kShaderTexShadowMask].textureId));
}

// Stands in for the culling's light lists. A test fills perNode by node index and hands Get and
// the table to the build as a callback with its context. In a SortedLight the first value is an
// index into the visible lights. What Get returns points into the table, so perNode must not
// change while a build uses it.
struct NodeLightTable
{
    std::vector<std::vector<SortedLight>> perNode;
    static ForwardNodeLights Get(void* context, uint32_t node)
    {
        auto& table = static_cast<NodeLightTable*>(context)->perNode;
        // A node past the end of the table counts as unlit, just like one with an empty list, so
        // tests without lights can leave the table short.
        if (node >= table.size() || table[node].empty())
            return {};
        return {table[node].data(), static_cast<int32_t>(table[node].size())};
    }
};

// Holds what a forward pass needs: a recording device, shaders and materials, cull data and
// lights. The tests share one order: add lights and nodes, create the loop state over the cull
// data, build its lists, then build the forward loop from the opaque list and, where draws matter,
// run its jobs. A test releases its forward loop itself; the loop state is left to TearDown.
class ForwardRenderLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.vertexInputMask = 0x7;
        SetMainGfxDevice(&device);
        g_Draws = &draws;
        cullData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
        loop = BuiltinRenderLoop::Create();
    }
    void TearDown() override
    {
        // The tests do not release the state they create, so it goes here, before the loop and the
        // cull data it was created from. It is null when a test stopped before creating one.
        if (loop->state != nullptr)
            ReleaseBuiltinLoopState(loop->state);
        BuiltinRenderLoop::Destroy(loop);
        cullData->Release();
        // The visible lights hold bare pointers to the light data, so they are dropped before the
        // data is released below.
        lights.entries.clear();
        // Reset by hand so that shaders and materials go while the device is still set; as a
        // member, scene would otherwise be destroyed after TearDown has cleared it.
        scene.reset();
        for (LightRenderData* data : m_LightData)
            data->Release();
        // The device is a member of the fixture and dies with it, so the global pointer must not
        // stay behind.
        SetMainGfxDevice(nullptr);
        g_Draws = nullptr;
    }

    void AddPointLight(float red, const Vector3f& position)
    {
        LightRenderData* data = LightRenderData::Create(kMemTempAlloc);
        data->type = LightType::Point;
        data->range = 10.0f;
        // Red is the one channel that differs between the lights of a test, and it is the one
        // RecordDraw logs.
        data->finalColor = ColorRGBA(red, 0.5f, 0.25f, 1.0f);
        data->localToWorld.SetPosition(position);
        // The inverse is computed from localToWorld, so the position has to be set before this
        // line.
        data->localToWorld.InvertAffine(data->worldToLocal);
        data->BuildVertexLightRecord();
        // The list keeps the reference from Create, which TearDown gives back; the visible light
        // below just borrows the pointer.
        m_LightData.push_back(data);
        VisibleLight& light = lights.entries.emplace_back();
        light.lightData = data;
        light.lightType = static_cast<int32_t>(LightType::Point);
        light.position = position;
        light.range = data->range;
        // Forces the light to be a pixel light, so that the counts in the tests do not hang on how
        // lights are ranked by brightness.
        light.renderMode = kLightRenderModeForcePixel;
    }

    // A directional light baked as mixed with shadow masks into a channel, or realtime (-1).
    void AddDirectionalLight(int32_t channel)
    {
        LightRenderData* data = LightRenderData::Create(kMemTempAlloc);
        data->type = LightType::Directional;
        data->finalColor = ColorRGBA(1, 1, 1, 1);
        // With -1 the baking output keeps its defaults, which is what makes the light realtime
        // here.
        if (channel >= 0)
        {
            data->bakingOutput.isBaked = true;
            data->bakingOutput.lightmapBakeMode = {kLightmapBakeMixed, kMixedLightingShadowmask};
            data->bakingOutput.occlusionMaskChannel = channel;
        }
        m_LightData.push_back(data);
        VisibleLight& light = lights.entries.emplace_back();
        light.lightData = data;
        light.lightType = static_cast<int32_t>(LightType::Directional);
        light.renderMode = kLightRenderModeForcePixel;
    }

    // Adds a node five units in front of the origin along negative z. A null material leaves it
    // without slots, which the tests use as a callback node. The returned reference points into
    // the node array and is good until the next AddNode, which may move the nodes.
    RenderNode& AddNode(SharedMaterialData* material)
    {
        RenderNode node;
        // Read before the push, so the count is the index this node is about to get.
        node.layer = cullData->mainQueue.GetNodeCount();
        node.drawCallback = RecordDraw;
        node.nodeFlags = 1;
        node.renderData.worldAABB = AABB(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f));
        if (material != nullptr)
        {
            // The slot is allocated on its own because the node keeps a bare pointer to it; a
            // plain vector of slots would move them as it grows.
            m_Slots.push_back(std::make_unique<RenderNodeMaterial>(RenderNodeMaterial{material, -1}));
            // The slot stores a bare pointer, so a reference is taken on its behalf.
            material->AddReference();
            node.materials = m_Slots.back().get();
            node.materialCount = 1;
        }
        cullData->mainQueue.GetNodes().push_back(node);
        return cullData->mainQueue.GetNodes().back();
    }

    test::PassTestDevice device;
    std::unique_ptr<test::LoopTestScene> scene = std::make_unique<test::LoopTestScene>();
    CullRenderData* cullData = nullptr;
    BuiltinRenderLoop* loop = nullptr;
    VisibleLightList lights{kMemTempAlloc};
    NodeLightTable nodeLights;
    std::vector<std::string> draws;

private:
    std::vector<LightRenderData*> m_LightData;
    std::vector<std::unique_ptr<RenderNodeMaterial>> m_Slots;
};

TEST_F(ForwardRenderLoopTest, AdditivePassDrawsOncePerLightAfterTheBasePassesAndTheCallbackNodeFirst)
{
    Shader* shader = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase", "ForwardAdd"})});
    SharedMaterialData* material = scene->MakeMaterial(shader, 1);
    AddPointLight(0.25f, Vector3f(0, 1, -5));
    AddPointLight(0.75f, Vector3f(0, -1, -5));
    AddNode(material);
    AddNode(material);
    AddNode(nullptr); // a callback node of queue 2000
    // Node 0 is lit by both lights and node 1 by neither, so additive draws are due for node 0
    // alone.
    nodeLights.perNode = {{{0, 2.0f}, {1, 1.0f}}, {}};

    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    state->worldToCamera.SetIdentity();
    BuildBuiltinLoopLists(*state, {}, nullptr, 0);
    // The third node has no material and so adds no draw item; it comes in later through the
    // callback list.
    ASSERT_EQ(state->opaque.size(), 2u);

    ForwardBuildInputs build;
    build.visibleLights = &lights;
    build.nodeLights = &NodeLightTable::Get;
    build.nodeLightsContext = &nodeLights;
    ForwardRenderLoop* forward = BuildForwardRenderLoop(*state, state->opaque, build);
    // Two base entries and one additive entry: the additive pass of node 0 is stored once and
    // repeated per light when it is drawn, and node 1 has no light to need one.
    ASSERT_EQ(forward->entries.size(), 3u);
    EXPECT_EQ(forward->GetLightBlock(0).pixelLightCount, 2);
    EXPECT_EQ(forward->GetLightBlock(1).pixelLightCount, 0);

    // What each light's constants put into "_LightColor0".
    std::vector<int> reds;
    // Asks the same function that the draws are expected to use for the colours, instead of
    // writing them out, so the test does not depend on how a light colour is converted.
    for (const VisibleLight& light : lights.entries)
    {
        ShaderPassContext scratch{kMemTempAlloc};
        SetAdditionalLightConstants(*light.lightData, scratch, nullptr, nullptr, nullptr, 1.0f);
        reds.push_back(static_cast<int>(device.GetBuiltinParamValues().GetVector(kShaderVecLightColor).x * 100));
    }
    // With equal values the two additive draws could not be told apart.
    ASSERT_NE(reds[0], reds[1]);
    const std::vector<std::string> expected = {"2/0 red 0", "0/0 red 0", "1/0 red 0", "0/0 red " + std::to_string(reds[0]),
                                               "0/0 red " + std::to_string(reds[1])};

    ShaderPassContext context{kMemTempAlloc};
    // The loop above has left the last light's colour on the device. It is cleared so that a base
    // pass, which has no main light here, logs red 0.
    device.GetBuiltinParamValues().GetWritableVector(kShaderVecLightColor) = Vector4f(0, 0, 0, 0);
    ForwardDrawJobInputs inputs;
    inputs.context = &context;
    const int32_t callbackQueues[] = {2000};
    // Node 2 is the first callback node, and there is one such queue. The queues are a local
    // array, which has to live until the job has run.
    inputs.callbacks = {2, callbackQueues, 1, false};
    dynamic_array<ForwardDrawChunk> chunks{kMemTempAlloc};
    SplitForwardDrawJobs(static_cast<int32_t>(forward->entries.size()), 1, 2, kOpaquePassQueueStart, chunks);
    RunForwardDrawJob(*forward, chunks[0], inputs);
    // The callback node before the first entry of its queue; the base passes (two draws: their
    // light blocks differ); then the additive pass of node 0 once per light, each with its own
    // colour.
    EXPECT_EQ(draws, expected);
    ReleaseForwardRenderLoop(forward);
}

TEST_F(ForwardRenderLoopTest, LightBlocksPastTheirReservationKeepEveryBlockIntact)
{
    Shader* shader = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene->MakeMaterial(shader, 1);
    for (int i = 0; i < 12; ++i)
        AddPointLight(0.1f * static_cast<float>(i), Vector3f(static_cast<float>(i), 0, -5));
    std::vector<SortedLight> many;
    // The second value falls from 20 to 9, so the list is already in descending order and light 0
    // stays at the front.
    for (int i = 0; i < 12; ++i)
        many.push_back({i, 20.0f - static_cast<float>(i)});
    for (int i = 0; i < 3; ++i)
        AddNode(material);
    // A small block sits between two large ones, so a block that runs over its reservation would
    // damage a neighbour.
    nodeLights.perNode = {many, {many[0]}, many};

    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    BuildBuiltinLoopLists(*state, {}, nullptr, 0);
    ForwardBuildInputs build;
    build.visibleLights = &lights;
    build.nodeLights = &NodeLightTable::Get;
    build.nodeLightsContext = &nodeLights;
    // The budget of 8 does not shorten the blocks: those with 12 lights must still list 12.
    build.pixelLightCount = 8;
    ForwardRenderLoop* forward = BuildForwardRenderLoop(*state, state->opaque, build);
    ASSERT_EQ(forward->lightBlockOffsets.size(), 3u);
    // More bytes than three reservations means that at least one block outgrew its own and the
    // buffer grew with it.
    EXPECT_GT(forward->lightBlocks.size(), 3 * kForwardLightBlockReservation);
    const int32_t expectedCounts[] = {12, 1, 12};
    for (int32_t item = 0; item < 3; ++item)
    {
        const ForwardLightsBlock& block = forward->GetLightBlock(item);
        EXPECT_EQ(block.GetLightCount(), expectedCounts[item]) << item;
        // The block has to end inside the buffer, or reading its lights would run past the end.
        EXPECT_LE(forward->lightBlockOffsets[static_cast<size_t>(item)] + block.GetByteSize(), forward->lightBlocks.size());
        // Blocks point to the visible lights instead of copying them, so the light list must not
        // move while a forward loop is in use.
        EXPECT_EQ(block.GetLights()[0], &lights.entries[0]) << item;
    }
    ReleaseForwardRenderLoop(forward);
}
TEST_F(ForwardRenderLoopTest, DrawJobsSplitAmongWorkersDrawEveryEntryAndTheCallbackNodeOnce)
{
    Shader* shader = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene->MakeMaterial(shader, 1);
    constexpr int32_t kNodes = 400;
    // Different lightmap indices keep neighbours from being joined, so 400 nodes give 400 separate
    // draws to count.
    for (int32_t i = 0; i < kNodes; ++i)
        AddNode(material).renderData.lightmapIndex[0] = static_cast<uint16_t>(i); // no two continue one batch
    AddNode(nullptr);
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    BuildBuiltinLoopLists(*state, {}, nullptr, 0);
    ForwardRenderLoop* forward = BuildForwardRenderLoop(*state, state->opaque, {});
    ASSERT_EQ(forward->entries.size(), static_cast<size_t>(kNodes));

    ShaderPassContext context{kMemTempAlloc};
    ForwardDrawJobInputs inputs;
    inputs.context = &context;
    const int32_t callbackQueues[] = {2000};
    inputs.callbacks = {kNodes, callbackQueues, 1, false};

    const GfxThreadingMode mode = GetGfxThreadingMode();
    for (GfxThreadingMode threading : {kGfxThreadingModeDirect, kGfxThreadingModeNativeJobs})
    {
        SetGfxThreadingMode(threading);
        // The log is emptied for each mode, or the second round would count the draws of the
        // first.
        draws.clear();
        const int32_t jobs = ScheduleForwardDrawJobs(*forward, inputs, kOpaquePassQueueStart);
        dynamic_array<ForwardDrawChunk> expectedChunks{kMemTempAlloc};
        // Just the number of chunks is compared, so the first node and the start queue passed here
        // do not matter. The device job count is read after the mode is set, since it has to match
        // the one used by the call above.
        SplitForwardDrawJobs(kNodes, GetDeviceDrawJobCount(), kNodes, 0, expectedChunks);
        EXPECT_EQ(jobs, static_cast<int32_t>(expectedChunks.size())) << threading;
        // More than one job is expected just when there is more than one worker to share them. The
        // 400 entries are enough for up to four chunks of at least 128.
        if (threading == kGfxThreadingModeNativeJobs && GetJobWorkerCount() > 1)
        {
            EXPECT_GT(jobs, 1);
        }
        // An ASSERT, because the next check reads draws[0].
        ASSERT_EQ(draws.size(), static_cast<size_t>(kNodes + 1)) << threading;
        EXPECT_EQ(draws[0], std::to_string(kNodes) + "/0 red 0") << threading;
        std::vector<int> seen(kNodes + 1, 0);
        // std::stoi stops at the slash, so a text such as "17/0 red 0" counts for node 17.
        for (const std::string& draw : draws)
            ++seen[static_cast<size_t>(std::stoi(draw))];
        // Exactly 401 ones means that the 400 nodes and the callback node were drawn once each; a
        // node drawn twice or left out lowers the number.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kNodes + 1) << threading;
    }
    SetGfxThreadingMode(mode);

    // A loop with the grab flag has to run as one job even in the mode that allowed several above.
    // The log is not looked at again, so it is not cleared.
    forward->flags |= kForwardLoopGrab;
    SetGfxThreadingMode(kGfxThreadingModeNativeJobs);
    EXPECT_EQ(ScheduleForwardDrawJobs(*forward, inputs, kOpaquePassQueueStart), 1);
    SetGfxThreadingMode(mode);
    ReleaseForwardRenderLoop(forward);
}
TEST_F(ForwardRenderLoopTest, NodesDrawWithTheirProbeVolumeOrTheDefault)
{
    Shader* shader = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene->MakeMaterial(shader, 1);
    // The node with -1 follows two with volume 0, so its draw also shows that the default record
    // is put back after a volume was set.
    const int16_t volumes[] = {0, 0, -1, 1};
    for (int16_t volume : volumes)
    {
        RenderNode& node = AddNode(material);
        node.lightProbeProxyVolume = volume;
        node.drawCallback = RecordVolume;
    }
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    BuildBuiltinLoopLists(*state, {}, nullptr, 0);
    ForwardRenderLoop* forward = BuildForwardRenderLoop(*state, state->opaque, {});

    ProbeVolumeData table[1];
    table[0].value = 0.5f;
    table[0].extent = Vector3f(1, 1, 1);
    ShaderPassContext context{kMemTempAlloc};
    ForwardDrawJobInputs inputs;
    inputs.context = &context;
    inputs.probeVolumes = table;
    inputs.probeVolumeCount = 1;
    // There are no callback nodes, so the queue pointer may be null; 4 is the index after the last
    // node.
    inputs.callbacks = {4, nullptr, 0, false};
    ScheduleForwardDrawJobs(*forward, inputs, kOpaquePassQueueStart);
    // Index 1 is past the table: the default record, as without a volume.
    EXPECT_EQ(draws, (std::vector<std::string>{"0 volume 1 50", "1 volume 1 50", "2 volume 0 100", "3 volume 0 100"}));
    ReleaseForwardRenderLoop(forward);
}
TEST_F(ForwardRenderLoopTest, LightBlocksFadeByShadowMaskDistanceOrFullyWithAProbeVolume)
{
    // The nodes blend one cell whose probes record no occlusion in the light's channel: the
    // interpolated occlusion a light block asks for is its fade (the bias) alone.
    Tetrahedron cell;
    for (int i = 0; i < 4; ++i)
        cell.indices[i] = i;
    ProbeOcclusionRecord occlusion[4];
    for (ProbeOcclusionRecord& record : occlusion)
        record.m_OcclusionMaskChannel[0] = 0, record.m_Occlusion[0] = 0.0f;
    LightProbeSetView set;
    set.tetrahedra = &cell;
    set.tetrahedronCount = 1;
    set.occlusion = occlusion;
    set.occlusionCount = 4;
    set.probeCount = 4;
    ProbeSamplingContext probes;
    probes.Init(&set, 1.0f, SphericalHarmonicsL2());
    // Gives the first probe of the cell full weight. It returns the node's address so that a call
    // can go on to set another field, and this has to happen before the next AddNode.
    const auto blendCell = [](RenderNode& node) {
        node.lightProbeBlend.weights[0] = 1.0f;
        node.lightProbeBlend.tetrahedron = 0;
        return &node;
    };
    Shader* shader = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene->MakeMaterial(shader, 1);
    AddPointLight(1.0f, Vector3f(0, 1, -5));
    // Matches the channel that the probe records use, so the light finds their occlusion of 0.
    lights.entries[0].occlusionMaskChannel = 0;
    // Node 0 has a volume and node 1 has none. They are alike otherwise, so a difference between
    // their results comes from the volume.
    blendCell(AddNode(material))->lightProbeProxyVolume = 0; // bounds centre 5 from the camera
    blendCell(AddNode(material));
    nodeLights.perNode = {{{0, 1.0f}}, {{0, 1.0f}}};
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    state->worldToCamera.SetIdentity();
    state->cameraPosition = Vector3f(0, 0, 0);
    BuildBuiltinLoopLists(*state, {}, nullptr, 0);
    ASSERT_EQ(state->opaque.size(), 2u);

    struct Row
    {
        bool shadowMask;
        int32_t mode;
        float scale;
        float offset;
        float expected; // of the node without a volume
    };
    // The fade shows with a shadow mask and mode 1, where it is 1 - clamp(distance * scale +
    // offset) to the range 0 to 1. At distance 5, scale 0.1 and offset 0.2 give 0.7 and so 0.3;
    // scale -0.1 gives -0.3, clamped to 0, and so 1; scale 1 gives 5, clamped to 1, and so 0. The
    // first three rows miss one condition and stay at 0.
    const Row rows[] = {
        {false, 1, 0.1f, 0.2f, 0.0f}, {true, 0, 0.1f, 0.2f, 0.0f},  {true, 2, 0.1f, 0.2f, 0.0f},
        {true, 1, 0.1f, 0.2f, 0.3f},  {true, 1, -0.1f, 0.2f, 1.0f}, {true, 1, 1.0f, 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        ForwardBuildInputs build;
        build.visibleLights = &lights;
        build.nodeLights = &NodeLightTable::Get;
        build.nodeLightsContext = &nodeLights;
        build.nodeLightingMode = [](void*, const RenderNode&) { return 2; }; // probe-lit
        build.probes = &probes;
        build.lightmapsUseShadowMask = row.shadowMask;
        build.shadowmaskMode = row.mode;
        build.shadowFadeScale = row.scale;
        build.shadowFadeOffset = row.offset;
        ForwardRenderLoop* forward = BuildForwardRenderLoop(*state, state->opaque, build);
        for (int32_t item = 0; item < 2; ++item)
        {
            const ForwardLightsBlock& block = forward->GetLightBlock(item);
            ASSERT_EQ(block.GetLightCount(), 1);
            // The node is read from the item rather than taken to be equal to the item's position.
            const uint32_t node = forward->items[item].nodeIndex;
            // The node with the volume expects a full 1 in each row, even those where the
            // shadow-mask fade is off.
            EXPECT_NEAR(block.GetOcclusion()[0], node == 0 ? 1.0f : row.expected, 1e-6f)
                << "node " << node << " mask " << row.shadowMask << " mode " << row.mode << " scale " << row.scale;
        }
        ReleaseForwardRenderLoop(forward);
    }
}

// Each lit pass selects its own light's baked-occlusion channel: the base pass of node 0 its
// main light's (channel 2), the additive pass its point light's (channel 1), both with the
// node's shadow mask from the lightmap table; node 1's realtime light selects the first channel
// with the white mask.
TEST_F(ForwardRenderLoopTest, EachLitPassSelectsItsLightsShadowMaskChannel)
{
    Shader* shader = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase", "ForwardAdd"})});
    SharedMaterialData* material = scene->MakeMaterial(shader, 1);
    AddDirectionalLight(2);
    AddPointLight(1.0f, Vector3f(0, 1, -5));
    // AddPointLight leaves a light realtime, so the baked shadow-mask settings are added here, on
    // the data that the visible light points to.
    lights.entries[1].lightData->bakingOutput.isBaked = true;
    lights.entries[1].lightData->bakingOutput.lightmapBakeMode = {kLightmapBakeMixed, kMixedLightingShadowmask};
    lights.entries[1].lightData->bakingOutput.occlusionMaskChannel = 1;
    AddDirectionalLight(-1);
    RenderNode& lightmapped = AddNode(material);
    // Index 0 picks the first lightmap table entry. Node 1 keeps its default index and is expected
    // to get the white mask.
    lightmapped.renderData.lightmapIndex[0] = 0;
    lightmapped.drawCallback = RecordShadowMask;
    AddNode(material).drawCallback = RecordShadowMask;
    // Node 0 has the channel 2 directional light and the channel 1 point light, which gives a base
    // and an additive draw. Node 1 has just the realtime light and so a single base draw.
    nodeLights.perNode = {{{0, 2.0f}, {1, 1.0f}}, {{2, 1.0f}}};

    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    state->worldToCamera.SetIdentity();
    BuildBuiltinLoopLists(*state, {}, nullptr, 0);
    ForwardBuildInputs build;
    build.visibleLights = &lights;
    build.nodeLights = &NodeLightTable::Get;
    build.nodeLightsContext = &nodeLights;
    ForwardRenderLoop* forward = BuildForwardRenderLoop(*state, state->opaque, build);

    // Three different IDs show which texture ends up bound: 103, the third, is the shadow mask.
    const LightmapTextureEntry entries[1] = {{101, 102, 103}};
    const LightmapTable table{0, 0, entries, 1, nullptr, 0};
    ShaderPassContext context{kMemTempAlloc};
    ShaderPassContext white{kMemTempAlloc};
    // Binds the mask for an object without a lightmap and reads its ID back from the device, so
    // that the white texture's ID need not be known here.
    SetupShadowMaskTexture(false, table, {}, white);
    const std::string whiteId = std::to_string(device.GetBuiltinParamValues().textures[kShaderTexShadowMask].textureId);
    ForwardDrawJobInputs inputs;
    inputs.context = &context;
    inputs.lightmaps = &table;
    inputs.shadowmaskMixing = true;
    inputs.callbacks = {2, nullptr, 0, false};
    ScheduleForwardDrawJobs(*forward, inputs, kOpaquePassQueueStart);
    // The draws are compared as a sorted copy because this test is about the channel and mask of a
    // draw, not its place; the real order is printed on failure.
    std::vector<std::string> sorted = draws;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"0 selector 0010 mask 103", "0 selector 0100 mask 103", "1 selector 1000 mask " + whiteId}))
        << "draws in order: " << testing::PrintToString(draws);
    ReleaseForwardRenderLoop(forward);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
