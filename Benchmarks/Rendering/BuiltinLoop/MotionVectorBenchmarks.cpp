// The camera motion-vector pass's CPU work: copying the opaque list, choosing which of 10,000
// opaque items get a draw record (half of them moved since the last frame, one in eight forced
// to report no motion, one in sixteen camera-only) and sorting the records, against std::sort
// alone of the same records with the same order (the floor of any sorted record list).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Builds a fixed-seed scene whose motion and mode follow from the node index, then times either
// the engine's whole record path or a plain sort of records collected beforehand. In every 16
// nodes, number 0 is camera-only, 1 and 9 are forced to no motion, and the other 13 report object
// motion; seven of those 13 have moved. MakeLoopState lends the queue to a loop state, so the
// scene must outlive it. Passes are released before the state, and the state before its loop.
class MotionScene
{
public:
    explicit MotionScene(int32_t count)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        for (int32_t i = 0; i < count; ++i)
        {
            RenderNode node;
            node.renderData.worldMatrix.SetIdentity();
            node.renderData.worldMatrix.Get(0, 3) = place(random);
            node.renderData.worldMatrix.Get(2, 3) = place(random);
            // Copied after the translation is set, so odd nodes have identical matrices and count
            // as unmoved. Even nodes then differ only in y, with 0.25 before and 0 now.
            node.renderData.previousWorldMatrix = node.renderData.worldMatrix;
            if (i % 2 == 0)
                node.renderData.previousWorldMatrix.Get(1, 3) += 0.25f;
            node.renderData.SetMotionVectorMode(i % 16 == 0  ? kMotionVectorCamera
                                                : i % 8 == 1 ? kMotionVectorForceNoMotion
                                                             : kMotionVectorObject);
            node.secondarySortKey = static_cast<uint16_t>(random() % 4);
            queue.GetNodes().push_back(node);
            LoopDrawItem& item = items.emplace_back();
            item.nodeIndex = static_cast<uint32_t>(i);
            // The remainder is taken before the multiplication, so the queues are 2000, 2050 and
            // 2100.
            item.renderQueue = static_cast<int16_t>(2000 + random() % 3 * 50);
            item.sortKey = -place(random) * place(random);
            // With only 64 values here and four secondary keys on the nodes, many items share a
            // key.
            item.batchSubKey = static_cast<uint32_t>(random() % 64);
        }
    }
    ~MotionScene() { queue.Clear(); }

    RenderNodeQueue queue{kMemTempAlloc};
    dynamic_array<LoopDrawItem> items{kMemTempAlloc};
};

// The items are assigned to the state's own list, but the queue is only pointed at. Callers
// release the state through loop->state, not through the returned pointer.
BuiltinLoopState* MakeLoopState(BuiltinRenderLoop& loop, MotionScene& scene)
{
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, nullptr, loop);
    state->mainQueue = &scene.queue;
    state->opaque = scene.items;
    return state;
}

void MotionRecordsMorix(benchmark::State& state)
{
    MotionScene scene(static_cast<int32_t>(state.range(0)));
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    BuiltinLoopState* loopState = MakeLoopState(*loop, scene);
    const MotionVectorCameraData camera;
    for (auto _ : state)
    {
        // A new pass in each iteration puts the copy of the opaque list inside the timing and
        // starts with no records from the previous round.
        MotionVectorObjectPass* pass = CreateMotionVectorObjectPass(*loopState);
        CollectMotionVectorRecords(*pass, camera, nullptr, nullptr, 0);
        SortMotionVectorRecords(*pass);
        benchmark::DoNotOptimize(pass->records.data());
        ReleaseMotionVectorObjectPass(pass);
    }
    ReleaseBuiltinLoopState(loop->state);
    BuiltinRenderLoop::Destroy(loop);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MotionRecordsPeer(benchmark::State& state)
{
    MotionScene scene(static_cast<int32_t>(state.range(0)));
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    BuiltinLoopState* loopState = MakeLoopState(*loop, scene);
    // Collected once outside the timing and never sorted itself, so each assign below restores the
    // collection order. The comparator reads this pass, which therefore has to live until the last
    // sort.
    MotionVectorObjectPass* collected = CreateMotionVectorObjectPass(*loopState);
    CollectMotionVectorRecords(*collected, MotionVectorCameraData(), nullptr, nullptr, 0);
    std::vector<MotionVectorCameraData> records;
    for (auto _ : state)
    {
        records.assign(collected->records.begin(), collected->records.end());
        std::sort(records.begin(), records.end(), [collected](const MotionVectorCameraData& a, const MotionVectorCameraData& b) {
            return CompareMotionVectorRecords(*collected, a, b);
        });
        benchmark::DoNotOptimize(records.data());
    }
    ReleaseMotionVectorObjectPass(collected);
    ReleaseBuiltinLoopState(loop->state);
    BuiltinRenderLoop::Destroy(loop);
    // Both sides count scene items rather than records, so their rates share one unit.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(MotionRecordsMorix)->Name("BM_MotionVectorRecords10k/Morix")->Arg(10000);
BENCHMARK(MotionRecordsPeer)->Name("BM_MotionVectorRecords10k/Peer")->Arg(10000);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
