// The node-cull jobs against the plain reference of the node test sequence, over random
// scenes and worker counts, with and without the occlusion stand-in; the occlusion query's
// job split and its failure; the ranges a source is cut into.
#include "Runtime/Rendering/Culling/SceneCullingJobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::FakeOcclusionRuntime;
using test::RandomCullScene;
using test::ScopedJobWorkers;

// Checks the node-cull jobs by running them on seeded scenes and comparing the lists they leave
// with a plain reference. CullInJobs copies a scene's parameters into a CullResults, allocates its
// lists, schedules the occlusion query and then the node cull, and waits on the node cull's fence
// before a test reads a list. The fake occlusion runtime records its queries and counts live
// visibilities, so job splits, failures and ownership can be seen from outside. Two callbacks
// hooked into the parameters log or shrink the ranges a source is cut into. Tests that need a step
// between allocation and scheduling repeat the sequence by hand.
std::vector<int32_t> ListOf(const VisibleIndexList& list) { return std::vector<int32_t>(list.indices, list.indices + list.size); }

// Runs the camera's node cull as the scene cull schedules it.
void CullInJobs(CullResults& results, const NodeCullParameters& parameters, const OcclusionBakedData* occlusionData)
{
    results.parameters = parameters;
    // Set after the copy, which would otherwise overwrite it with the scene's own pointer.
    results.parameters.sceneCullOutput = &results.sceneCullOutput;
    results.parameters.occlusionData = occlusionData;
    // Set before the query is scheduled, because a failed query part has to be able to turn it off
    // again.
    results.sceneCullOutput.useOcclusion = occlusionData != nullptr;
    results.PrepareStaticOutput(occlusionData);
    results.AllocateOutputLists(results.parameters.sources);
    ScheduleOcclusionQueryJobs(results);
    // Only nodeCullFence is waited on, yet tests read the query records right after, so the node
    // cull takes the query's fence and finishes behind it.
    ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, results.parameters, results.sceneCullOutput);
    SyncJobGroup(results.nodeCullFence);
}

TEST(SceneCullingJobs, EveryListEqualsThePlainReferenceForAnyWorkerCount)
{
    // The sizes include an empty source, a single node and the values just below, at and above
    // 256, so lists meet both sides of that step.
    const int32_t sizes[] = {0, 1, 255, 256, 257, 700, 1500};
    std::mt19937 random(91);
    for (int32_t workers : {0, 2, 8})
    {
        ScopedJobWorkers jobs(workers);
        for (int trial = 0; trial < 24; ++trial)
        {
            int32_t counts[kNodeSourceCount];
            for (int32_t& count : counts)
                count = sizes[random() % (sizeof(sizes) / sizeof(sizes[0]))];
            RandomCullScene scene;
            scene.Build(random, counts);
            const bool occlusion = trial % 2 == 1;
            FakeOcclusionRuntime runtime;
            runtime.staticBounds = scene.bounds[0].data();
            runtime.staticCount = counts[0];
            {
                // The results live in their own block, since they hold the camera's visibility and
                // the count after the block expects none left.
                CullResults results;
                CullInJobs(results, scene.parameters, occlusion ? runtime.Data() : nullptr);
                EXPECT_EQ(results.sceneCullOutput.useOcclusion, occlusion);
                // 0 and 2 workers give the reference one query job and 8 workers give it six, the
                // split the next test checks on the recorded queries.
                const int32_t queryJobs = workers <= 2 ? 1 : 6;
                for (int source = 0; source < kNodeSourceCount; ++source)
                {
                    EXPECT_EQ(ListOf(results.sceneCullOutput.lists[source]),
                              test::reference::VisibleList(results.parameters, source, occlusion, queryJobs))
                        << workers << " workers, trial " << trial << ", source " << source << " of " << counts[source]
                        << (occlusion ? " nodes, occlusion" : " nodes");
                }
            }
            EXPECT_EQ(runtime.LiveVisibilities(), 0);
        }
    }
}

TEST(SceneCullingJobs, OcclusionQueryIsSplitOnlyWithMoreThanTwoWorkers)
{
    std::mt19937 random(7);
    for (int32_t workers : {0, 1, 2, 8})
    {
        ScopedJobWorkers jobs(workers);
        RandomCullScene scene;
        const int32_t counts[kNodeSourceCount] = {400, 300, 0, 0, 0};
        scene.Build(random, counts);
        FakeOcclusionRuntime runtime;
        runtime.staticBounds = scene.bounds[0].data();
        runtime.staticCount = counts[0];
        CullResults results;
        CullInJobs(results, scene.parameters, runtime.Data());
        std::vector<FakeOcclusionRuntime::Query> queries = runtime.Queries();
        // Parts may record themselves in any order when several workers run them, so they are put
        // in job order before k is compared.
        std::sort(queries.begin(), queries.end(), [](const auto& a, const auto& b) { return a.jobIndex < b.jobIndex; });
        const int32_t expected = workers <= 2 ? 1 : 6;
        // Fatal on a mismatch, because the loop below indexes the queries up to the expected
        // count.
        ASSERT_EQ(queries.size(), static_cast<size_t>(expected)) << workers << " workers";
        for (int32_t k = 0; k < expected; ++k)
        {
            EXPECT_EQ(queries[static_cast<size_t>(k)].jobIndex, k);
            EXPECT_EQ(queries[static_cast<size_t>(k)].jobCount, expected);
        }
        // Only the camera's own visibility is left; the results free it.
        EXPECT_EQ(runtime.LiveVisibilities(), 1);
    }
}

TEST(SceneCullingJobs, QueryOverrideKeepsTheQueryInOneJob)
{
    ScopedJobWorkers jobs(8);
    std::mt19937 random(8);
    RandomCullScene scene;
    const int32_t counts[kNodeSourceCount] = {100, 0, 0, 0, 0};
    scene.Build(random, counts);
    int overrideTarget = 0;
    // With 8 workers the query would be cut into six jobs, as the test above shows; the override
    // alone brings it down to one.
    scene.parameters.occlusionQueryOverride = &overrideTarget;
    FakeOcclusionRuntime runtime;
    runtime.staticBounds = scene.bounds[0].data();
    runtime.staticCount = counts[0];
    CullResults results;
    CullInJobs(results, scene.parameters, runtime.Data());
    EXPECT_EQ(runtime.Queries().size(), 1u);
}

TEST(SceneCullingJobs, AFailedQueryPartLeavesTheStaticListToTheFrustumJobs)
{
    ScopedJobWorkers jobs(8);
    std::mt19937 random(11);
    RandomCullScene scene;
    const int32_t counts[kNodeSourceCount] = {900, 600, 300, 0, 0};
    scene.Build(random, counts);
    FakeOcclusionRuntime runtime;
    runtime.staticBounds = scene.bounds[0].data();
    runtime.staticCount = counts[0];
    // Job 3 is one of the six parts, 0 to 5, that 8 workers produce, so five other parts still
    // run.
    runtime.failingJob = 3;
    {
        CullResults results;
        CullInJobs(results, scene.parameters, runtime.Data());
        // CullInJobs set this to true, so a false here comes from the failed part.
        EXPECT_FALSE(results.sceneCullOutput.useOcclusion);
        for (int source = 0; source < kNodeSourceCount; ++source)
        {
            EXPECT_EQ(ListOf(results.sceneCullOutput.lists[source]), test::reference::VisibleList(results.parameters, source, false, 1))
                << "source " << source;
        }
        EXPECT_EQ(runtime.LiveVisibilities(), 1);
    }
    EXPECT_EQ(runtime.LiveVisibilities(), 0);
}

// The mutex guards slices, since range jobs may call back at the same time. The base pointer turns
// a range's own pointer into a position in the whole list.
struct RangeLog
{
    std::mutex mutex;
    const int32_t* base = nullptr;
    std::vector<std::pair<int32_t, int32_t>> slices; // (first position, capacity)
};

// Leaves the range's indices and size as they are, so the final list still equals the reference.
// The pointer difference is valid because each range is a slice of the list that starts at base.
void RecordRange(const RenderableSceneNode*, const AABB*, VisibleIndexList& list, void* userData)
{
    RangeLog& log = *static_cast<RangeLog*>(userData);
    std::lock_guard<std::mutex> lock(log.mutex);
    log.slices.emplace_back(static_cast<int32_t>(list.indices - log.base), list.capacity);
}

TEST(SceneCullingJobs, SixHundredNodesOnFourWorkersAreCulledInThreeRangesOfTwoHundred)
{
    ScopedJobWorkers jobs(4);
    RandomCullScene scene;
    std::mt19937 random(3);
    const int32_t counts[kNodeSourceCount] = {0, 600, 0, 0, 0};
    scene.Build(random, counts);
    RangeLog log;
    scene.parameters.customCullFunction = &RecordRange;
    scene.parameters.customCullUserData = &log;

    CullResults results;
    results.parameters = scene.parameters;
    results.parameters.sceneCullOutput = &results.sceneCullOutput;
    results.AllocateOutputLists(results.parameters.sources);
    // The base is known only after allocation and must be in place before the first range job
    // runs, which is why this test does not use CullInJobs.
    log.base = results.sceneCullOutput.lists[1].indices;
    ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, results.parameters, results.sceneCullOutput);
    SyncJobGroup(results.nodeCullFence);

    // Ranges can finish in any order; sorting by first position makes the comparison independent
    // of it.
    std::sort(log.slices.begin(), log.slices.end());
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 200}, {200, 200}, {400, 200}};
    EXPECT_EQ(log.slices, expected);
    EXPECT_EQ(ListOf(results.sceneCullOutput.lists[1]), test::reference::VisibleList(results.parameters, 1, false, 1));
}

// Compacts in place: kept never passes i, so no index is overwritten before it is read. Five
// survivors keep positions 0, 2 and 4, and an empty range stays empty.
void DropEveryOtherSurvivor(const RenderableSceneNode*, const AABB*, VisibleIndexList& list, void*)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; i += 2)
        list.indices[kept++] = list.indices[i];
    list.size = kept;
}

TEST(SceneCullingJobs, CustomCallbackMayShrinkEachRange)
{
    ScopedJobWorkers jobs(2);
    RandomCullScene scene;
    std::mt19937 random(5);
    const int32_t counts[kNodeSourceCount] = {0, 1000, 0, 0, 0};
    scene.Build(random, counts);
    scene.parameters.customCullFunction = &DropEveryOtherSurvivor;

    CullResults results;
    CullInJobs(results, scene.parameters, nullptr);
    // Ranges of ceil(1000 / 4) = 250: the callback halves each range's survivors.
    const std::vector<int32_t> all = test::reference::VisibleList(results.parameters, 1, false, 1);
    std::vector<int32_t> expected;
    for (int32_t range = 0; range < 4; ++range)
    {
        std::vector<int32_t> inRange;
        for (int32_t index : all)
        {
            // Integer division names the range: index 249 falls in range 0 and 250 in range 1. The
            // dropping starts afresh in each range, so halving the whole list at once would differ
            // after a range with an odd number of survivors.
            if (index / 250 == range)
                inRange.push_back(index);
        }
        for (size_t i = 0; i < inRange.size(); i += 2)
            expected.push_back(inRange[i]);
    }
    EXPECT_EQ(ListOf(results.sceneCullOutput.lists[1]), expected);
}

TEST(SceneCullingJobs, NoNodesScheduleNoJobs)
{
    RandomCullScene scene;
    std::mt19937 random(1);
    const int32_t counts[kNodeSourceCount] = {0, 0, 0, 0, 0};
    scene.Build(random, counts);
    CullResults results;
    results.parameters = scene.parameters;
    results.AllocateOutputLists(results.parameters.sources);
    ScheduleNodeCullJobs(results.nodeCullFence, results.occlusionQueryFence, results.parameters, results.sceneCullOutput);
    // An unset fence shows that no job was scheduled, so there is nothing to wait for.
    EXPECT_FALSE(results.nodeCullFence.IsSet());
    EXPECT_EQ(CountNonEmptySceneLists(results.parameters.sources), 0);
}

TEST(SceneCullingJobs, MergeSortedIndexListAppendsAndSorts)
{
    // Three entries are used in a buffer of six, because the merge writes the three extra entries
    // into the target's own storage.
    int32_t target[6] = {1, 4, 9};
    int32_t extra[3] = {0, 5, 10};
    VisibleIndexList list{target, 3, 6};
    MergeSortedIndexList(list, VisibleIndexList{extra, 3, 3});
    EXPECT_EQ(ListOf(list), (std::vector<int32_t>{0, 1, 4, 5, 9, 10}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
