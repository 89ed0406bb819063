// Cull results: waiting for jobs before freeing, the shared render data and its light
// references, the static output with and without occlusion data, and the shadowed-light
// records made from the visible lights.
#include "Runtime/Rendering/Culling/CullResults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Takes a reference of its own for the entry, on top of the one the caller holds from Create. The
// entry keeps a plain pointer, so whichever list receives it owes the matching Release; the tests
// see this as a count that goes from 1 to 2 and back.
VisibleLight LightEntry(LightRenderData* data)
{
    data->AddRef();
    VisibleLight entry;
    entry.lightData = data;
    return entry;
}

// Lives on the test's stack and is read from a worker thread, so it has to outlast the job. The
// results' destructor, which waits for the job, ends before this struct goes out of scope.
struct SleepingLightJob
{
    CullResults* results;
    LightRenderData* light;
};

void AppendLightAfterSleeping(void* userData)
{
    SleepingLightJob& job = *static_cast<SleepingLightJob*>(userData);
    // Long enough that the test thread has very likely entered the destructor of the results
    // before the entry is pushed. Without the sleep the job could finish first and the wait would
    // go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    job.results->visibleLights.entries.push_back(LightEntry(job.light));
}

TEST(CullResults, DestructorWaitsForALightJobStillRunning)
{
    test::ScopedJobWorkers workers(2);
    LightRenderData* light = LightRenderData::Create(kMemDefault);
    SleepingLightJob job{nullptr, light};
    {
        CullResults results;
        // Must be set before Submit, since the job may read the pointer as soon as it is
        // submitted.
        job.results = &results;
        // The scope closes right after this line. The destructor has to wait on lightFence before
        // it frees the light list, or the job would push into a destroyed vector.
        results.lightFence.Submit(&AppendLightAfterSleeping, &job, kJobFlagStartAtOnce);
    }
    // The entry the job added was released with the results.
    EXPECT_EQ(light->GetRefCount(), 1);
    light->Release();
}

TEST(CullResults, RenderDataIsSharedAndTheLastHolderReleasesItsLights)
{
    LightRenderData* first = LightRenderData::Create(kMemDefault);
    LightRenderData* second = LightRenderData::Create(kMemDefault);
    CullRenderData* data = nullptr;
    {
        CullResults results;
        results.visibleLights.entries.push_back(LightEntry(first));
        results.visibleLights.entries.push_back(LightEntry(second));
        results.visibleLights.directionalCount = 1;
        results.visibleLights.visiblePointCount = 1;
        results.visibleLights.hasMainLight = true;
        data = results.PrepareRenderData();
        ASSERT_NE(data, nullptr);
        // A second call hands back the same object and takes no further reference: the count read
        // next is still 1, the one the results hold.
        EXPECT_EQ(results.PrepareRenderData(), data);
        EXPECT_EQ(data->refCount.load(), 1);
        EXPECT_EQ(data->visibleLights.entries.size(), 2u);
        EXPECT_EQ(data->visibleLights.visiblePointCount, 1u);
        EXPECT_TRUE(data->visibleLights.hasMainLight);
        // Three holders: this test since Create, the entry in the results, and the copy of that
        // entry in the render data.
        EXPECT_EQ(first->GetRefCount(), 3);
        data->AddRef(); // a second holder, say a render thread's copy
    }
    // The results released their entries and their reference; the second holder keeps the
    // render data and its light references.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(second->GetRefCount(), 2);
    // The last reference goes here, and the render data drops its light references with it, which
    // brings both lights from 2 back to the test's own 1.
    data->Release();
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
}

TEST(CullResults, RenderDataHoldsARenderNodeForEachVisibleRenderer)
{
    // With no workers and with two, so the nodes have to come out the same and in the same order
    // however the work is spread.
    for (int32_t workers : {0, 2})
    {
        test::ScopedJobWorkers jobs(workers);
        std::vector<test::TestRendererCore> cores(5);
        std::vector<RenderableSceneNode> nodes(5);
        std::vector<AABB> bounds(5, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i].renderer = &cores[i];
        CullResults results;
        results.parameters.sources[1] = NodeSource{bounds.data(), nodes.data(), 5};
        // Has to run before the indices are written by hand below, because it gives lists[1] its
        // storage, sized by the five nodes of sources[1].
        results.AllocateOutputLists(results.parameters.sources);
        VisibleIndexList& visible = results.sceneCullOutput.lists[1];
        // Stands in for a cull that kept nodes 0, 2 and 4. The gaps show that the queue is filled
        // through the index list: its node 1 must be core 2, not core 1.
        for (int32_t index : {0, 2, 4})
            visible.indices[visible.size++] = index;
        CullRenderData* data = results.PrepareRenderData();
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->mainQueue.GetNodeCount(), 3) << workers << " workers";
        EXPECT_EQ(data->mainQueue.GetNode(0).renderer, &cores[0]);
        EXPECT_EQ(data->mainQueue.GetNode(1).renderer, &cores[2]);
        EXPECT_EQ(data->mainQueue.GetNode(2).renderer, &cores[4]);
        EXPECT_EQ(data->secondQueue.GetNodeCount(), 0);
        // The test took no reference of its own, so data must not be used after this call.
        results.ReleaseRenderData();
    }
}

TEST(CullResults, WithoutOcclusionDataTheStaticListIsSizedForTheStaticSource)
{
    CullResults results;
    results.PrepareStaticOutput(nullptr);
    EXPECT_EQ(results.sceneCullOutput.occlusionVisibility, nullptr);
    NodeSource sources[kNodeSourceCount] = {{nullptr, nullptr, 0}, {nullptr, nullptr, 7}, {nullptr, nullptr, 3}, {}, {nullptr, nullptr, 2}};
    results.AllocateOutputLists(sources);
    // Each capacity equals the count of the source at the same index, and an empty source gives a
    // list of capacity 0.
    const int32_t expected[kNodeSourceCount] = {0, 7, 3, 0, 2};
    for (int i = 0; i < kNodeSourceCount; ++i)
    {
        EXPECT_EQ(results.sceneCullOutput.lists[i].capacity, expected[i]) << i;
        EXPECT_EQ(results.sceneCullOutput.lists[i].size, 0) << i;
    }
}

TEST(CullResults, WithOcclusionDataTheCameraVisibilityOwnsTheStaticList)
{
    test::FakeOcclusionRuntime runtime;
    runtime.staticCount = 12;
    {
        CullResults results;
        // A leftover count from an earlier use; PrepareStaticOutput is expected to reset it to 0
        // along with setting up the static list.
        results.visibleLights.visibleSpotCount = 4;
        results.PrepareStaticOutput(runtime.Data());
        EXPECT_EQ(results.visibleLights.visibleSpotCount, 0u);
        ASSERT_NE(results.sceneCullOutput.occlusionVisibility, nullptr);
        // Copied by value, so the index pointer can be compared after AllocateOutputLists has run.
        const VisibleIndexList staticList = results.sceneCullOutput.lists[0];
        EXPECT_EQ(staticList.capacity, 12);
        auto* visibility = reinterpret_cast<test::FakeOcclusionRuntime::Visibility*>(results.sceneCullOutput.occlusionVisibility);
        EXPECT_EQ(visibility->objects, staticList.indices);
        NodeSource sources[kNodeSourceCount] = {{nullptr, nullptr, 12}, {nullptr, nullptr, 5}, {}, {}, {}};
        results.AllocateOutputLists(sources);
        // The static list keeps its storage, because the visibility object points into it. A new
        // allocation here would leave the visibility writing to the old array.
        EXPECT_EQ(results.sceneCullOutput.lists[0].indices, staticList.indices);
        EXPECT_EQ(results.sceneCullOutput.lists[1].capacity, 5);
        EXPECT_EQ(runtime.LiveVisibilities(), 1);
    }
    // Destroyed without its object storage (the static list), which the results free.
    EXPECT_EQ(runtime.LiveVisibilities(), 0);
}

TEST(CullResults, ShadowedLightRecordsGoToVisibleShadowCastingLightsInView)
{
    // A record needs three things at once: a visible light, shadows in view and a shadow type
    // other than 0. Cases 1 to 3 each miss exactly one of them.
    struct Case
    {
        bool visible;
        bool shadowsInView;
        int32_t shadowType;
        bool getsRecord;
    };
    const Case cases[] = {
        {true, true, 1, true}, {false, true, 1, false}, {true, false, 2, false}, {true, true, 0, false}, {true, true, 2, true},
    };
    std::vector<LightRenderData*> lights;
    VisibleLightList list(kMemTempJobAlloc);
    for (const Case& c : cases)
    {
        LightRenderData* data = LightRenderData::Create(kMemDefault);
        data->shadows.m_Type = c.shadowType;
        lights.push_back(data);
        VisibleLight entry = LightEntry(data);
        entry.visible = c.visible;
        entry.shadowsInView = c.shadowsInView;
        // A marker that is neither -1 nor a real record index, so the test can tell an entry that
        // was written to from one that was left alone.
        entry.shadowedLightIndex = 77;
        list.entries.push_back(entry);
    }
    dynamic_array<ShadowedLightRecord> records(kMemTempJobAlloc);
    // The first entry stays out of the range.
    list.entries[0].shadowedLightIndex = 77;
    // The range is half open, so 1 to 5 covers entries 1 to 4. Of these only entry 4 qualifies and
    // gets record 0; the others are set to -1.
    CreateShadowedLightRecords(list, records, 1, 5);
    EXPECT_EQ(list.entries[0].shadowedLightIndex, 77);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].lightIndex, 4);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(list.entries[i].shadowedLightIndex, cases[i].getsRecord ? 0 : -1) << i;

    // A second range appends to the same records: entry 0 gets index 1, and the record made before
    // keeps its place.
    CreateShadowedLightRecords(list, records, 0, 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(list.entries[0].shadowedLightIndex, 1);
    EXPECT_EQ(records[1].lightIndex, 0);
    // The bounds start inside out, with the minimum at plus infinity and the maximum at minus
    // infinity, so the first box merged in by min and max replaces them entirely.
    EXPECT_TRUE(std::isinf(records[1].receiverBounds.m_Min.x) && records[1].receiverBounds.m_Min.x > 0.0f);
    EXPECT_TRUE(std::isinf(records[1].receiverBounds.m_Max.y) && records[1].receiverBounds.m_Max.y < 0.0f);
    EXPECT_EQ(records[1].culler, nullptr);
    EXPECT_FALSE(records[1].fence.IsSet());
    EXPECT_EQ(records[1].casterLists[0].indices, nullptr);

    // Drops the reference that LightEntry took for each entry, which is why the counts below are
    // back at 1.
    list.Release();
    for (LightRenderData* data : lights)
    {
        EXPECT_EQ(data->GetRefCount(), 1);
        data->Release();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
