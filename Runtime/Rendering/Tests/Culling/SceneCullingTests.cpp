// The camera's scene cull as a whole: the gathering of renderers that need per-camera
// callbacks (order, renderers in both lists), and CullSceneForCamera's order of steps, its
// after-cull callbacks and the entries it skips because their node was removed meanwhile.
#include "Runtime/Rendering/Culling/SceneCulling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/RendererTypeGathering.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"
#include "Runtime/Rendering/Tests/Fixtures/WithoutEngineTypeCallbacks.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestRendererCore;

// Node sources whose renderers carry a type and, some of them, the handler bit; every node is
// inside the camera box of RandomCullScene-free parameters (no planes).
// The sources stand bare cores in for renderers of their types: the engine's own callbacks of
// those types are out of the lists while sources live.
struct TypedSources
{
    // Handlers on every type, or (for a cull that sends the message, which only components
    // receive) on one-frame renderers only.
    TypedSources(int32_t dynamicCount, int32_t cameraCount, bool handlersOnEveryType = true) : m_HandlersOnEveryType(handlersOnEveryType)
    {
        Add(static_cast<int>(NodeSourceKind::Dynamic), dynamicCount);
        Add(static_cast<int>(NodeSourceKind::CameraIntermediate), cameraCount);
        parameters.cullingMask = 0xFFFFFFFFu;
        for (int i = 0; i < kNodeSourceCount; ++i)
            parameters.sources[i] = NodeSource{bounds[i].data(), nodes[i].data(), static_cast<int32_t>(nodes[i].size())};
    }
    void Add(int source, int32_t count)
    {
        const RendererType types[4] = {kRendererSprite, kRendererTrail, kRendererLine, kRendererIntermediate};
        for (int32_t i = 0; i < count; ++i)
        {
            cores.emplace_back(types[i % 4]);
            RenderableSceneNode node;
            node.renderer = &cores.back();
            node.SetFlagBits(kSceneNodeWillRenderObject, i % 7 == 0 && (m_HandlersOnEveryType || types[i % 4] == kRendererIntermediate));
            nodes[source].push_back(node);
            bounds[source].push_back(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        }
    }
    test::WithoutEngineTypeCallbacks withoutEngineCallbacks;
    std::deque<TestRendererCore> cores;
    std::vector<RenderableSceneNode> nodes[kNodeSourceCount];
    std::vector<AABB> bounds[kNodeSourceCount];
    NodeCullParameters parameters;

private:
    bool m_HandlersOnEveryType;
};

struct TypedCalls
{
    std::vector<std::string> log;
    std::vector<RendererCore*> sprites;
    std::vector<RendererCore*> trails;
    const CameraCullData* cullData = nullptr;
    void* secondary = nullptr;
};
TypedCalls* s_Calls = nullptr;

void OnSprites(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondary)
{
    s_Calls->log.push_back("sprites");
    s_Calls->sprites.assign(renderers, renderers + count);
    s_Calls->cullData = cullData;
    s_Calls->secondary = secondary;
}
void OnSpritesWithData(void* userData, RendererCore* const*, int32_t count, const CameraCullData*, void*)
{
    s_Calls->log.push_back(std::string(static_cast<const char*>(userData)) + " " + std::to_string(count));
}
void OnTrails(RendererCore* const* renderers, int32_t count, const CameraCullData*, void*)
{
    s_Calls->log.push_back("trails");
    s_Calls->trails.assign(renderers, renderers + count);
}

// Registers the typed callbacks while it lives.
struct TypedCallbacks
{
    TypedCallbacks()
    {
        s_Calls = &calls;
        GetEngineCallbacks().renderEvents[kRendererSprite].Register(&OnSprites);
        GetEngineCallbacks().renderEvents[kRendererSprite].Register(&OnSpritesWithData, const_cast<char*>("second"));
        GetEngineCallbacks().renderEvents[kRendererTrail].Register(&OnTrails);
    }
    ~TypedCallbacks()
    {
        GetEngineCallbacks().renderEvents[kRendererSprite].Unregister(&OnSprites);
        GetEngineCallbacks().renderEvents[kRendererSprite].Unregister(&OnSpritesWithData, const_cast<char*>("second"));
        GetEngineCallbacks().renderEvents[kRendererTrail].Unregister(&OnTrails);
        s_Calls = nullptr;
    }
    TypedCalls calls;
};

// The expected gathering: per list in order, per visible index in order.
void ExpectedGathering(const CullResults& results, std::vector<RendererCore*>& willRender, std::vector<RendererCore*>& sprites,
                       std::vector<RendererCore*>& trails)
{
    for (int source = 0; source < kNodeSourceCount; ++source)
    {
        const VisibleIndexList& list = results.sceneCullOutput.lists[source];
        for (int32_t i = 0; i < list.size; ++i)
        {
            const RenderableSceneNode& node = results.parameters.sources[source].nodes[list.indices[i]];
            if ((node.GetFlagByte() & kSceneNodeWillRenderObject) != 0)
                willRender.push_back(node.renderer);
            if (node.renderer->GetRendererType() == kRendererSprite)
                sprites.push_back(node.renderer);
            if (node.renderer->GetRendererType() == kRendererTrail)
                trails.push_back(node.renderer);
        }
    }
}

std::vector<RendererCore*> Renderers(const GatheredRendererList& list)
{
    return std::vector<RendererCore*>(list.renderers.begin(), list.renderers.end());
}

TEST(SceneCulling, GatheringKeepsListOrderAndPutsRenderersInBothLists)
{
    for (int32_t workers : {0, 8})
    {
        test::ScopedJobWorkers jobs(workers);
        TypedCallbacks callbacks;
        TypedSources sources(1200, 300);
        CullResults results;
        results.parameters = sources.parameters;
        results.AllocateOutputLists(results.parameters.sources);
        // Every index but each fifth is visible.
        for (int source = 0; source < kNodeSourceCount; ++source)
        {
            VisibleIndexList& list = results.sceneCullOutput.lists[source];
            for (int32_t i = 0; i < results.parameters.sources[source].count; ++i)
            {
                if (i % 5 != 4)
                    list.indices[list.size++] = i;
            }
        }
        ScheduleRendererTypeGathering(results);
        SyncJobGroup(results.gatheringFence);

        std::vector<RendererCore*> willRender, sprites, trails;
        ExpectedGathering(results, willRender, sprites, trails);
        EXPECT_EQ(Renderers(results.willRenderObjectList), willRender) << workers << " workers";
        EXPECT_EQ(Renderers(results.rendererTypeLists[kRendererSprite]), sprites);
        EXPECT_EQ(Renderers(results.rendererTypeLists[kRendererTrail]), trails);
        // Lines have no callbacks: none gathered, though handler renderers of that type are
        // in the will-render list.
        EXPECT_TRUE(results.rendererTypeLists[kRendererLine].empty());
        size_t both = 0;
        for (RendererCore* renderer : willRender)
            both += renderer->GetRendererType() == kRendererSprite ? 1 : 0;
        EXPECT_GT(both, 0u);
        // Scene nodes are kept beside their renderers; one-frame renderers have none.
        const size_t fromScene = static_cast<size_t>(std::count_if(sources.nodes[1].begin(), sources.nodes[1].end(), [&](const RenderableSceneNode& node) {
            const int32_t index = static_cast<int32_t>(&node - sources.nodes[1].data());
            return index % 5 != 4 && (node.GetFlagByte() & kSceneNodeWillRenderObject) != 0;
        }));
        for (size_t i = 0; i < results.willRenderObjectList.size(); ++i)
        {
            const RenderableSceneNode* node = results.willRenderObjectList.nodes[i];
            EXPECT_EQ(node != nullptr, i < fromScene) << i;
            if (node != nullptr)
            {
                EXPECT_EQ(node->renderer, results.willRenderObjectList.renderers[i]);
            }
        }
    }
}

TEST(SceneCulling, NothingToGatherLeavesBothListsEmpty)
{
    TypedSources sources(800, 0);
    for (std::vector<RenderableSceneNode>& list : sources.nodes)
    {
        for (RenderableSceneNode& node : list)
            node.SetFlagBits(kSceneNodeWillRenderObject, false);
    }
    CullResults results;
    results.parameters = sources.parameters;
    results.AllocateOutputLists(results.parameters.sources);
    ScheduleRendererTypeGathering(results);
    SyncJobGroup(results.gatheringFence);
    EXPECT_TRUE(results.willRenderObjectList.empty());
    for (const GatheredRendererList& list : results.rendererTypeLists)
        EXPECT_TRUE(list.empty());
}

struct StepLog
{
    std::vector<std::string> steps;
    CullResults* results = nullptr;
    RenderableSceneNode* nodeToRemove = nullptr;
};
StepLog* s_Steps = nullptr;

void OnCullOutputReady(const SceneCullOutput& output, const NodeSource* sources)
{
    s_Steps->steps.push_back("output ready " + std::to_string(output.lists[1].size) + " of " + std::to_string(sources[1].count));
    // The node culling and the gathering (which reads the flags and renderers a handler here
    // may change or destroy) are complete.
    EXPECT_FALSE(s_Steps->results->nodeCullFence.IsSet());
    EXPECT_FALSE(s_Steps->results->gatheringFence.IsSet());
    // Like a handler of "OnBecameVisible" that destroys its renderer at once.
    if (s_Steps->nodeToRemove != nullptr)
        s_Steps->nodeToRemove->SetFlagBits(kSceneNodeRemovalPending, true);
}

TEST(SceneCulling, CullSceneForCameraRunsItsStepsInOrderAndSkipsRemovedEntries)
{
    test::ScopedJobWorkers jobs(2);
    TypedCallbacks callbacks;
    TypedSources sources(1000, 0, false);
    StepLog steps;
    s_Steps = &steps;
    GetEngineCallbacks().sceneCulling.Register(&OnCullOutputReady);
    {
        CullResults results;
        steps.results = &results;
        results.parameters = sources.parameters;
        results.parameters.sceneCullOutput = &results.sceneCullOutput;
        // Node 0 is a sprite; its removal must keep it from the after-cull array.
        steps.nodeToRemove = &sources.nodes[1][0];
        results.AllocateOutputLists(results.parameters.sources);
        CameraCullData cullData;
        cullData.cameraInstanceID = 42;
        int secondary = 0;
        cullData.secondaryData = &secondary;

        CullSceneForCamera(results.parameters, cullData, results);

        EXPECT_EQ(results.sceneCullOutput.lists[1].size, 1000);
        ASSERT_FALSE(steps.steps.empty());
        EXPECT_EQ(steps.steps[0], "output ready 1000 of 1000");
        EXPECT_EQ(callbacks.calls.log, (std::vector<std::string>{"sprites", "second 249", "trails"}));
        EXPECT_EQ(callbacks.calls.cullData, &cullData);
        EXPECT_EQ(callbacks.calls.secondary, &secondary);
        ASSERT_EQ(callbacks.calls.sprites.size(), 249u);
        EXPECT_EQ(callbacks.calls.sprites.front(), &sources.cores[4]);
        EXPECT_EQ(callbacks.calls.trails.size(), 250u);
        EXPECT_FALSE(results.gatheringFence.IsSet());
    }
    GetEngineCallbacks().sceneCulling.Unregister(&OnCullOutputReady);
    s_Steps = nullptr;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
