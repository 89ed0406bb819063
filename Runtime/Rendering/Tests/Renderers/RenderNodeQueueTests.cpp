// Render-node building over job ranges: the split, gap closing when builders skip, renderers
// deferred to the main thread in range and deferral order, pending removals, projector nodes
// appended after the renderer nodes (also when projectors appear during the build), and
// Clear's cleanup of every node. Each case runs with 1, 2, 4 and 8 job workers; under
// ThreadSanitizer the builds also show the ranges race on nothing.
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/Rendering/Renderers/ProjectorNodes.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The fixture gives builders to the first two types, and the third has none. TearDown sets the
// callbacks to null instead of restoring earlier ones, so these numbers must not be types that
// other code registers.
constexpr RendererType kBuiltType = static_cast<RendererType>(12);
constexpr RendererType kSecondBuiltType = static_cast<RendererType>(13);
constexpr RendererType kUnregisteredType = static_cast<RendererType>(14);

// Build yields one node and Skip yields none, whichever path handles the renderer.
enum class Fate
{
    Build,
    Skip,
    // Has an effect only in the job builder, which passes the renderer on to the main thread.
    // There, and in the default fill, it is built like Build.
    Defer,
};

// A renderer whose fate the test picks; the default fill records the thread it ran on.
class TestRenderer : public RendererCore
{
public:
    TestRenderer(RendererType type, int32_t id, Fate fate) : RendererCore(type), id(id), fate(fate) {}
    // The node is filled even for Skip, and only then is -1 returned. The caller therefore has to
    // drop an entry that was already written, which is the harder case for the queue.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override
    {
        filledOn = std::this_thread::get_id();
        const int32_t index = RendererCore::FillRenderNode(queue, args);
        queue.GetNode(index).builderWord = id;
        return fate == Fate::Skip ? -1 : index;
    }
    // Equal to the index in m_Renderers and m_SceneNodes for renderers made by the fixture's Add.
    // It is copied into the node's builder word, so a node can be traced back after it was moved.
    int32_t id;
    Fate fate;
    std::thread::id filledOn;
    // Counted only by the main-thread builder, so it needs no lock although the ranges run in
    // parallel.
    int32_t mainThreadBuilds = 0;
};

// The test builders: one node per renderer of the run, its id in the builder word.
void TestBuilder(RenderNodeBuildContext& context, bool onJob)
{
    // One call handles a run of neighbours of the same type. The type is read once, before the
    // position moves, and the loop ends at the first renderer of another type.
    const uint32_t type = context.GetCurrentRenderer()->GetRendererType();
    while (context.position < context.listEnd)
    {
        auto* renderer = static_cast<TestRenderer*>(context.GetCurrentRenderer());
        // Leaves without advancing, so context.position names the first renderer of the next run.
        if (renderer->GetRendererType() != type)
            break;
        // Deferring is possible only on a job. When the same renderer comes back on the main
        // thread, it falls into the branch below and gets its node.
        if (renderer->fate == Fate::Defer && onJob)
            context.DeferCurrentRenderer();
        else if (renderer->fate != Fate::Skip)
        {
            if (!onJob)
                ++renderer->mainThreadBuilds;
            // The output index moves only when a node is made, while the position moves for every
            // renderer. With 10 renderers of which 3 skip, 7 nodes are written, and the 3 unused
            // places are what the queue has to close up.
            RenderNode& node = context.nodes[context.outputIndex++];
            RenderNode::InitFromRenderer(*renderer, node, 0.0f);
            node.builderWord = renderer->id;
        }
        // Skipped and deferred renderers are passed too; otherwise the loop would stay on them for
        // ever.
        ++context.position;
    }
}
// A callback receives nothing but the context, so the two wrappers tell the shared builder which
// side it runs on.
void TestJobBuilder(RenderNodeBuildContext& context) { TestBuilder(context, true); }
void TestMainThreadBuilder(RenderNodeBuildContext& context) { TestBuilder(context, false); }

// The parameter is the number of job workers. Each test gets a fresh job queue of that size, and
// the earlier queue and projector hooks are put back afterwards.
class RenderNodeQueueTest : public testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        // Has to be read before the queue is destroyed. -2 records that there was no queue, so
        // that TearDown does not make one.
        m_SavedWorkers = JobQueueExists() ? GetJobWorkerCount() : -2;
        if (JobQueueExists())
            DestroyJobQueue();
        CreateJobQueue("Job", "Worker Thread", GetParam());
        RegisterRenderNodeCallbacks(kBuiltType, &TestMainThreadBuilder, &TestJobBuilder);
        RegisterRenderNodeCallbacks(kSecondBuiltType, &TestMainThreadBuilder, &TestJobBuilder);
        // Saved here for all tests, so a test may install the fake hooks without restoring them
        // itself.
        m_SavedProjectorHooks = GetProjectorNodeHooks();
    }
    void TearDown() override
    {
        RegisterRenderNodeCallbacks(kBuiltType, nullptr, nullptr);
        RegisterRenderNodeCallbacks(kSecondBuiltType, nullptr, nullptr);
        SetProjectorNodeHooks(m_SavedProjectorHooks);
        // The test's queue has to go before one with the earlier worker count is created.
        DestroyJobQueue();
        if (m_SavedWorkers != -2)
            CreateJobQueue("Job", "Worker Thread", m_SavedWorkers);
    }

    // Renderer, scene node and bounds are added together, so one index names all three. The
    // renderers are held by pointer, so the returned reference and node.renderer stay good when
    // the vector grows.
    TestRenderer& Add(RendererType type, Fate fate = Fate::Build)
    {
        m_Renderers.push_back(std::make_unique<TestRenderer>(type, static_cast<int32_t>(m_Renderers.size()), fate));
        RenderableSceneNode node;
        node.renderer = m_Renderers.back().get();
        m_SceneNodes.push_back(node);
        m_Bounds.push_back(AABB());
        return *m_Renderers.back();
    }

    // Visible lists over the scene nodes: the first split renderers in list 0, the rest in
    // list 3 (the lists between stay empty), each list naming its nodes in order.
    void MakeLists(size_t split)
    {
        // Call this after the last Add: the views filled in below point into the vectors, and a
        // growing vector would move its data. With 1000 renderers and a split of 600, list 0 names
        // 0 to 599 and list 3 names 600 to 999.
        m_ListIndices[0].clear();
        m_ListIndices[3].clear();
        for (size_t i = 0; i < m_SceneNodes.size(); ++i)
            m_ListIndices[i < split ? 0 : 3].push_back(static_cast<int32_t>(i));
        for (int list = 0; list < kRenderNodeVisibleListCount; ++list)
        {
            // Every list sees the same scene arrays; only the indices differ between lists.
            m_Scene[list] = RenderNodeSceneData{m_Bounds.data(), m_SceneNodes.data(), static_cast<int32_t>(m_SceneNodes.size())};
            m_Lists[list] = RenderNodeVisibleList{m_ListIndices[list].data(), static_cast<int32_t>(m_ListIndices[list].size()), 0};
        }
    }

    // Begins and ends the build in one step. Tests that look at the state in between, or change it
    // there, call the two functions themselves.
    bool Build(RenderNodeQueue& queue, RenderNodeQueueBuildFlags flags = kRenderNodeQueueNone)
    {
        RenderNodeQueueBuildData* build = BeginBuildRenderNodeQueue(queue, m_Scene, m_Lists, nullptr, flags, nullptr);
        return EndBuildRenderNodeQueue(build);
    }

    // Node ids in node order; every node must name one of the test renderers.
    std::vector<int32_t> Ids(const RenderNodeQueue& queue)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            EXPECT_NE(node.renderer, nullptr) << "node " << i;
            if (node.renderer != nullptr)
            {
                // The pointer and the builder word were written together, so a mismatch means that
                // a node was mixed up while nodes were moved to close gaps.
                EXPECT_EQ(static_cast<TestRenderer*>(node.renderer)->id, node.builderWord) << "node " << i;
            }
            ids.push_back(node.builderWord);
        }
        return ids;
    }

    std::vector<std::unique_ptr<TestRenderer>> m_Renderers;
    std::vector<RenderableSceneNode> m_SceneNodes;
    std::vector<AABB> m_Bounds;
    std::vector<int32_t> m_ListIndices[kRenderNodeVisibleListCount];
    RenderNodeSceneData m_Scene[kRenderNodeVisibleListCount];
    RenderNodeVisibleList m_Lists[kRenderNodeVisibleListCount];

private:
    int32_t m_SavedWorkers = -2;
    const ProjectorNodeHooks* m_SavedProjectorHooks = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Workers, RenderNodeQueueTest, testing::Values(1, 2, 4, 8));

TEST_P(RenderNodeQueueTest, EveryVisibleRendererBecomesExactlyOneNode)
{
    // The types alternate in runs of one and two, so builders are called for many short runs and
    // must stop at the right place each time.
    for (int i = 0; i < 1000; ++i)
        Add(i % 3 == 0 ? kSecondBuiltType : kBuiltType);
    MakeLists(600);
    RenderNodeQueue queue(kMemTempAlloc);
    EXPECT_TRUE(Build(queue));
    EXPECT_EQ(queue.GetRendererNodeCount(), 1000);
    EXPECT_EQ(queue.GetNodeCount(), 1000);
    std::map<int32_t, int> seen;
    for (int32_t id : Ids(queue))
        ++seen[id];
    // 1000 different ids and a count of one for each rule out both lost and doubled renderers,
    // without asking for a certain order.
    EXPECT_EQ(seen.size(), 1000u);
    for (const auto& [id, count] : seen)
        EXPECT_EQ(count, 1) << "renderer " << id;
}

// Every node source of a cull has its list: the last one (the terrains' trees) is built like the
// first.
TEST_P(RenderNodeQueueTest, TheLastSourcesListIsBuiltToo)
{
    static_assert(kRenderNodeVisibleListCount == kNodeSourceCount);
    for (int i = 0; i < 300; ++i)
        Add(kBuiltType);
    MakeLists(300);
    const int last = kRenderNodeVisibleListCount - 1;
    // Shrinking does not move the vector's data, so the pointer in m_Lists[0] stays good and only
    // its count is corrected below.
    m_ListIndices[0].resize(100);
    for (int32_t i = 100; i < 300; ++i)
        m_ListIndices[last].push_back(i);
    m_Lists[0].count = 100;
    // This vector was filled after MakeLists, so its view has to be made anew with the current
    // pointer and size.
    m_Lists[last] = RenderNodeVisibleList{m_ListIndices[last].data(), static_cast<int32_t>(m_ListIndices[last].size()), 0};
    RenderNodeQueue queue(kMemTempAlloc);
    EXPECT_TRUE(Build(queue));
    EXPECT_EQ(queue.GetRendererNodeCount(), 300);
    std::vector<int32_t> ids = Ids(queue);
    std::sort(ids.begin(), ids.end());
    std::vector<int32_t> expected(300);
    for (int32_t i = 0; i < 300; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(ids, expected);
}

TEST_P(RenderNodeQueueTest, SplitsIntoRangesOfAtLeast128)
{
    for (int i = 0; i < 129; ++i)
        Add(kBuiltType);
    MakeLists(129);
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNodeQueueBuildData* build = BeginBuildRenderNodeQueue(queue, m_Scene, m_Lists, nullptr, kRenderNodeQueueNone, nullptr);
    ASSERT_NE(build, nullptr);
    // One renderer more than 128 gives a second range, whatever the number of workers. They are
    // shared out evenly and the odd one goes to the first range: 129 = 65 + 64.
    ASSERT_EQ(build->rangeCount, 2);
    EXPECT_EQ(build->ranges[0].count, 65u);
    EXPECT_EQ(build->ranges[1].start, 65u);
    EXPECT_EQ(build->ranges[1].count, 64u);
    // Reserved for exactly the visible renderers.
    EXPECT_EQ(queue.GetNodes().capacity(), 129u);
    EXPECT_TRUE(EndBuildRenderNodeQueue(build));
    EXPECT_EQ(queue.GetNodeCount(), 129);
}

TEST_P(RenderNodeQueueTest, SkippingBuildersLeaveNoHoles)
{
    // The whole first range and every third renderer after it yield no node.
    for (int i = 0; i < 2000; ++i)
        Add(kBuiltType, i < 300 || i % 3 == 0 ? Fate::Skip : Fate::Build);
    MakeLists(2000);
    RenderNodeQueue queue(kMemTempAlloc);
    Build(queue);
    std::vector<int32_t> expected;
    // 1700 renderers lie past the first 300, and 567 of them are multiples of three, which leaves
    // 1133 nodes.
    for (int i = 300; i < 2000; ++i)
        if (i % 3 != 0)
            expected.push_back(i);
    std::vector<int32_t> ids = Ids(queue);
    EXPECT_EQ(queue.GetNodeCount(), static_cast<int32_t>(expected.size()));
    // Without projector nodes the two counts must agree, so both have to shrink when the gaps are
    // closed.
    EXPECT_EQ(queue.GetRendererNodeCount(), queue.GetNodeCount());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, expected);
}

TEST_P(RenderNodeQueueTest, UnregisteredTypesAreBuiltOnTheMainThreadInRangeThenDeferralOrder)
{
    // Types and fates overlap: 140 renderers have no builder, 100 are marked Defer and 20 are
    // both. 220 thus reach the main thread and 480 are built on jobs.
    for (int i = 0; i < 700; ++i)
        Add(i % 5 == 0 ? kUnregisteredType : kBuiltType, i % 7 == 0 ? Fate::Defer : Fate::Build);
    MakeLists(350);
    RenderNodeQueue queue(kMemTempAlloc);
    Build(queue);
    const std::vector<int32_t> ids = Ids(queue);
    ASSERT_EQ(ids.size(), 700u);
    // Job-built nodes first, then the main thread's: every deferred renderer in list order.
    std::vector<int32_t> mainThread;
    for (int i = 0; i < 700; ++i)
        if (i % 5 == 0 || i % 7 == 0)
            mainThread.push_back(i);
    // The tail is compared unsorted, because its order is part of the promise. The order of the
    // job-built nodes in front is not checked.
    const std::vector<int32_t> tail(ids.end() - static_cast<std::ptrdiff_t>(mainThread.size()), ids.end());
    EXPECT_EQ(tail, mainThread);
    for (const auto& renderer : m_Renderers)
    {
        // The two ways to the main thread leave different traces. A type without a builder goes
        // through FillRenderNode, which notes the thread; a deferred one goes through the
        // main-thread builder, which must have run exactly once for it.
        if (renderer->GetRendererType() == kUnregisteredType)
            EXPECT_EQ(renderer->filledOn, std::this_thread::get_id()) << renderer->id;
        else
            EXPECT_EQ(renderer->mainThreadBuilds, renderer->fate == Fate::Defer ? 1 : 0) << renderer->id;
    }
}

TEST_P(RenderNodeQueueTest, PendingRemovalsAreNeitherBuiltNorDeferred)
{
    for (int i = 0; i < 300; ++i)
        Add(kUnregisteredType);
    // Flags 75 of the 300 nodes. Their indices stay in the visible lists, so it is the build that
    // has to pass over them.
    for (int i = 0; i < 300; i += 4)
        m_SceneNodes[static_cast<size_t>(i)].SetFlagBits(kSceneNodeRemovalPending, true);
    MakeLists(150);
    RenderNodeQueue queue(kMemTempAlloc);
    Build(queue);
    std::vector<int32_t> expected;
    for (int i = 0; i < 300; ++i)
        if (i % 4 != 0)
            expected.push_back(i);
    // Needs no sorting: this type has no builder, so all nodes come from the main thread in list
    // order.
    EXPECT_EQ(Ids(queue), expected);
}

// The hooks are plain function pointers without an object, so the state is static and lasts from
// test to test. A test sets count itself, and the one that reads cleaned empties it first.
struct FakeProjectors
{
    static int32_t Count() { return count; }
    // The second projector declines.
    static bool Add(int32_t projector, int32_t nodeIndex, RenderNodeQueue& queue, PageAllocationCursor&)
    {
        // Declining leaves the place at nodeIndex free for the next projector that accepts.
        if (projector == 1)
            return false;
        RenderNode& node = queue.GetNode(nodeIndex);
        // Starts from a default node, so nothing that was in this place before can remain.
        node = RenderNode();
        // Projector 0 gives -100 and projector 2 gives -102, which cannot be confused with
        // renderer ids, as those start at 0.
        node.builderWord = -100 - projector;
        node.cleanupCallback = &Cleanup;
        return true;
    }
    static void Cleanup(RenderNodeQueue&, int32_t nodeIndex) { cleaned.push_back(nodeIndex); }
    static inline int32_t count = 0;
    static inline std::vector<int32_t> cleaned;
};
// Installed by address, so it must live as long as the hooks are in use.
const ProjectorNodeHooks s_FakeProjectorHooks{&FakeProjectors::Count, &FakeProjectors::Add};

TEST_P(RenderNodeQueueTest, ProjectorNodesFollowTheRendererNodes)
{
    SetProjectorNodeHooks(&s_FakeProjectorHooks);
    FakeProjectors::count = 2;
    FakeProjectors::cleaned.clear();
    // Renderer 2 skips, which leaves nodes 0 to 3. Of the two projectors the second declines, so
    // the single projector node gets index 4.
    for (int i = 0; i < 5; ++i)
        Add(kUnregisteredType, i == 2 ? Fate::Skip : Fate::Build);
    MakeLists(5);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        Build(queue, kRenderNodeQueueProjectors);
        EXPECT_EQ(queue.GetRendererNodeCount(), 4);
        EXPECT_EQ(queue.GetProjectorNodeCount(), 1);
        ASSERT_EQ(queue.GetNodeCount(), 5);
        EXPECT_EQ(queue.GetNode(4).builderWord, -100);
        // The renderer nodes get the same callback as the projector node, so the recorded indices
        // show every node that Clear visits.
        for (int32_t i = 0; i < 4; ++i)
            queue.GetNode(i).cleanupCallback = &FakeProjectors::Cleanup;
        // Clear reaches every node, the projector's too, with its index.
        queue.Clear();
        EXPECT_EQ(FakeProjectors::cleaned, (std::vector<int32_t>{0, 1, 2, 3, 4}));
        EXPECT_EQ(queue.GetNodeCount(), 0);
    }
    // Without the flag no projector node is made.
    RenderNodeQueue plain(kMemTempAlloc);
    Build(plain);
    EXPECT_EQ(plain.GetProjectorNodeCount(), 0);
    EXPECT_EQ(plain.GetNodeCount(), 4);
}

TEST_P(RenderNodeQueueTest, ProjectorsRegisteredDuringTheBuildStillFit)
{
    SetProjectorNodeHooks(&s_FakeProjectorHooks);
    // No projector exists when the build begins, so their number at that point cannot be relied on
    // for room. The count is raised between Begin and End.
    FakeProjectors::count = 0;
    for (int i = 0; i < 3; ++i)
        Add(kUnregisteredType);
    MakeLists(3);
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNodeQueueBuildData* build = BeginBuildRenderNodeQueue(queue, m_Scene, m_Lists, nullptr, kRenderNodeQueueProjectors, nullptr);
    ASSERT_NE(build, nullptr);
    FakeProjectors::count = 3;
    EndBuildRenderNodeQueue(build);
    EXPECT_EQ(queue.GetRendererNodeCount(), 3);
    EXPECT_EQ(queue.GetProjectorNodeCount(), 2);
    ASSERT_EQ(queue.GetNodeCount(), 5);
    EXPECT_EQ(queue.GetNode(3).builderWord, -100);
    // Projector 1 declined, and projector 2 took the place offered to it instead of leaving a
    // hole.
    EXPECT_EQ(queue.GetNode(4).builderWord, -102);
}

TEST_P(RenderNodeQueueTest, NoVisibleRenderersBuildNothing)
{
    SetProjectorNodeHooks(&s_FakeProjectorHooks);
    FakeProjectors::count = 2;
    MakeLists(0);
    RenderNodeQueue queue(kMemTempAlloc);
    // With nothing visible no build is started, even though the flag is set and two projectors
    // exist. The null result may be passed to EndBuildRenderNodeQueue, which then returns false.
    EXPECT_EQ(BeginBuildRenderNodeQueue(queue, m_Scene, m_Lists, nullptr, kRenderNodeQueueProjectors, nullptr), nullptr);
    EXPECT_FALSE(EndBuildRenderNodeQueue(nullptr));
    EXPECT_EQ(queue.GetNodeCount(), 0);
    EXPECT_EQ(queue.GetProjectorNodeCount(), 0);
}

TEST_P(RenderNodeQueueTest, AddedRenderersAppendAfterTheBuiltOnes)
{
    for (int i = 0; i < 3; ++i)
        Add(kUnregisteredType);
    MakeLists(3);
    RenderNodeQueue queue(kMemTempAlloc);
    Build(queue);
    TestRenderer extra(kUnregisteredType, 77, Fate::Build);
    TestRenderer declined(kUnregisteredType, 78, Fate::Skip);
    // The declining renderer comes first, so a node it left behind would show up in front of 77.
    RendererCore* more[] = {&declined, &extra};
    queue.AddRenderers(more, 2);
    EXPECT_EQ(Ids(queue), (std::vector<int32_t>{0, 1, 2, 77}));
    EXPECT_EQ(queue.GetRendererNodeCount(), 4);
    // RemoveNode moves the later nodes down.
    queue.RemoveNode(1);
    // The order of the remaining nodes is kept; the last node is not simply moved into the gap.
    EXPECT_EQ(Ids(queue), (std::vector<int32_t>{0, 2, 77}));
    EXPECT_EQ(queue.GetRendererNodeCount(), 3);
}

TEST(RenderNodeQueue, FillCopiesTheBlockAndIdentifiesTheRenderer)
{
    TestRenderer renderer(kRendererIntermediate, 5, Fate::Build);
    renderer.GetRenderData().sortingKey = 0x12345678u;
    renderer.GetRenderData().worldAABB = AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f));
    renderer.SetSortingGroupID(0x00ABC, 0);
    renderer.SetSortingGroupOrder(0x7FF, 0);
    // ID and order must not disturb each other. The ID is read after the order was set, and the
    // order is read after the ID was changed.
    EXPECT_EQ(renderer.GetSortingGroupID(0), 0xABCu);
    renderer.SetSortingGroupID(0x00DEF, 0);
    EXPECT_EQ(renderer.GetSortingGroupOrder(0), 0x7FFu);
    RenderNodeQueue queue(kMemTempAlloc);
    queue.AddRenderer(renderer);
    ASSERT_EQ(queue.GetNodeCount(), 1);
    const RenderNode& node = queue.GetNode(0);
    // Compares all bytes, any padding included, so the block has to be copied as a whole and not
    // member by member.
    EXPECT_EQ(std::memcmp(&node.renderData, &renderer.GetRenderData(), sizeof(RendererRenderData)), 0);
    // Intermediate renderers carry no component: instance ID 0 and no LOD mask.
    EXPECT_EQ(node.rendererInstanceID, 0);
    EXPECT_EQ(node.lodMask, 0);
    EXPECT_EQ(node.renderer, &renderer);
    // Nothing of this kind was set on the renderer, so the node shows the empty values: no
    // materials, and -1 for the proxy volume and the anchor probe.
    EXPECT_EQ(node.materialCount, 0);
    EXPECT_EQ(node.materials, nullptr);
    EXPECT_EQ(node.lightProbeProxyVolume, -1);
    EXPECT_EQ(node.anchorReflectionProbe, -1);
    // With no anchor set, the bounds used for probes are the renderer's own world bounds.
    EXPECT_EQ(node.probeBounds, renderer.GetRenderData().worldAABB);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
