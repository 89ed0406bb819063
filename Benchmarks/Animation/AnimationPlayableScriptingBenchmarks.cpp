// Animation playables and human poses from C# against their peers (the suite prints the
// ratios): an AnimationMixerPlayable made and destroyed by a script (the creation call, the
// graph's playable list and the freeing of the destroyed playable) against allocating a small
// managed object; a HumanPoseHandler read from a script (the transforms read, the human root
// placed, the muscles converted and copied out) against the skeleton-to-human-pose conversion
// called directly on the same humanoid.

#include <benchmark/benchmark.h>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/Human.h"
#include "Modules/Animation/Human/HumanPoseFromSkeleton.h"
#include "Modules/Animation/Human/SkeletonPose.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Each benchmark fetches a shared scene, checks it, then times passes over a fixed batch of work.
// Two scenes serve the four benchmarks: one holds a playable graph and two script methods, the
// other a humanoid with its script handler and native poses. One lambda makes a scene and a second
// undoes it; a setup that stops early leaves null fields, which the getters turn into a benchmark
// error. Three of the four enter managed code once a pass, so with 1000 calls a pass an item
// carries a thousandth of that entry cost.
constexpr int32_t kCallsPerIteration = 1000;
// Both pose benchmarks do this many reads a pass and report them as items, so a change here moves
// both sides together.
constexpr int32_t kReadsPerIteration = 20;

// The graph is kept twice: the pointer serves direct native calls, the handle is what the script
// and the destroy queue take.
struct PlayableScene
{
    PlayableGraph* graph = nullptr;
    PlayableGraphHandle handle;
    MonoMethod* createDestroy = nullptr;
    MonoMethod* allocate = nullptr;
};

const PlayableScene& GetPlayableScene(benchmark::State& state)
{
    const PlayableScene& scene = bench::RowValue([] {
        PlayableScene made;
        if (!bench::StartBenchmarkRuntime())
            return made;
        MonoClass* loops = bench::FindBenchmarkClass("AnimationPlayables");
        if (loops == nullptr || GetDirectorManager() == nullptr)
            return made;
        made.graph = GetDirectorManager()->CreateGraph();
        made.handle = made.graph->GetHandle();
        // Mono matches on the parameter count given last: graph and count here, count alone below.
        // It must agree with the argument arrays built in the benchmarks. A lookup that finds
        // nothing gives null.
        made.createDestroy = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "MixerCreateDestroyLoop", 2);
        made.allocate = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "AllocationLoop", 1);
        return made;
    }, [](PlayableScene& made) {
        // Without a graph there may be no director manager either, so nothing below may run.
        if (made.graph == nullptr)
            return;
        // The destroy is queued first and the commands processed after; in the other order it
        // would stay in the queue.
        DirectorManager::QueueDestroy(made.handle);
        GetDirectorManager()->ProcessPendingCommands();
    });
    // A graph can exist while a method is missing. The callers test only the graph and rely on
    // this error: once it is set, the range loop of Google Benchmark makes no passes, so a null
    // method is never invoked.
    if (scene.graph == nullptr || scene.createDestroy == nullptr || scene.allocate == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return scene;
}

void MixerCreateDestroyFromScriptMorix(benchmark::State& state)
{
    const PlayableScene& scene = GetPlayableScene(state);
    if (scene.graph == nullptr)
        return;
    PlayableGraphHandle graph = scene.handle;
    int32_t count = kCallsPerIteration;
    for (auto _ : state)
    {
        // Mono takes a value-type argument as a pointer to the value, hence the addresses. The
        // handle was copied to a local because the scene is const and this array holds non-const
        // pointers.
        void* arguments[] = {&graph, &count};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(scene.createDestroy, nullptr, arguments, &exception);
        // Destroyed playables are freed at the graph's next evaluation; here, at once.
        scene.graph->DestroyPendingPlayables();
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(MixerCreateDestroyFromScriptMorix)->Name("MixerCreateDestroyFromScript/Morix");

void MixerCreateDestroyFromScriptPeer(benchmark::State& state)
{
    const PlayableScene& scene = GetPlayableScene(state);
    if (scene.graph == nullptr)
        return;
    int32_t count = kCallsPerIteration;
    for (auto _ : state)
    {
        void* arguments[] = {&count};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(scene.allocate, nullptr, arguments, &exception);
    }
    // The same batch size as the mixer side, so items compare one to one: 10 passes report 10 *
    // 1000 = 10000 items.
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(MixerCreateDestroyFromScriptPeer)->Name("MixerCreateDestroyFromScript/Peer");

struct HumanoidScene
{
    test::TransformTree tree;
    Avatar* avatar = nullptr;
    // A raw managed pointer kept in native memory, where the collector does not look for
    // references; it is usable only while handlerHandle holds the object.
    MonoObject* handler = nullptr;
    uint32_t handlerHandle = 0;
    MonoMethod* read = nullptr;
    // The peer's input: the humanoid's human skeleton at rest, and its work poses.
    HeapBlobAllocator allocator{kMemAnimation};
    SkeletonPose* input = nullptr;
    SkeletonPose* work[4] = {};
};

HumanoidScene& GetHumanoidScene(benchmark::State& state)
{
    HumanoidScene* scene = bench::RowValue([] {
        auto* made = new HumanoidScene();
        if (!bench::StartBenchmarkRuntime())
            return made;
        MonoClass* loops = bench::FindBenchmarkClass("AnimationPlayables");
        if (loops == nullptr)
            return made;
        // The tree comes first because the description and the avatar are derived from it. The
        // handler is later given the same root, so its avatar and transforms belong together.
        test::BuildHumanoid(made->tree);
        made->avatar = test::ProduceForTest<Avatar>();
        AvatarBuilder::BuildAvatar(*made->avatar, made->tree.Root(), test::HumanoidDescription(made->tree), {kAvatarTypeHuman, true});
        const AvatarConstant* constant = made->avatar->GetAsset();
        // m_Human is dereferenced further down without another check, so a failed build must leave
        // here. handler, read and input then stay null and the getter reports the error.
        if (constant == nullptr || !AvatarConstantIsHumanoid(*constant))
            return made;
        MonoMethod* make = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "MakeHandler", 2);
        void* arguments[] = {GetOrCreateManagedObject(made->avatar), GetOrCreateManagedObject(made->tree.Root().QueryTransform())};
        MonoObject* exception = nullptr;
        made->handler = make != nullptr ? g_ScriptingRuntime.mono_runtime_invoke(make, nullptr, arguments, &exception) : nullptr;
        // The 1 asks for a pinned handle: the object is neither collected nor moved, so the raw
        // pointer stays good between invokes.
        if (made->handler != nullptr)
            made->handlerHandle = g_ScriptingRuntime.mono_gchandle_new(made->handler, 1);
        made->read = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "HumanPoseReadLoop", 2);
        const Human& human = *constant->m_Human;
        // The input and the four work poses are all allocated for the human's own skeleton, but
        // only the input is given values here.
        made->input = SkeletonPoseAlloc(*human.m_Skeleton, made->allocator);
        SkeletonPoseCopy(*human.m_SkeletonPose, *made->input);
        for (SkeletonPose*& pose : made->work)
            pose = SkeletonPoseAlloc(*human.m_Skeleton, made->allocator);
        return made;
    }, [](HumanoidScene* made) {
        // Zero means no handle was taken, as after an early return.
        if (made->handlerHandle != 0)
            g_ScriptingRuntime.mono_gchandle_free(made->handlerHandle);
        // The scene holds the avatar by raw pointer, so deleting the scene would not destroy it.
        DestroyObjectImmediate(made->avatar);
        delete made;
    });
    if (scene->handler == nullptr || scene->read == nullptr || scene->input == nullptr)
        state.SkipWithError("the scripting runtime, the benchmark scripts or the humanoid avatar are missing");
    return *scene;
}

void HumanPoseReadFromScriptMorix(benchmark::State& state)
{
    HumanoidScene& scene = GetHumanoidScene(state);
    if (scene.handler == nullptr || scene.read == nullptr)
        return;
    int32_t count = kReadsPerIteration;
    for (auto _ : state)
    {
        // An object argument is the object pointer itself, while the integer goes by address.
        void* arguments[] = {scene.handler, &count};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(scene.read, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kReadsPerIteration);
}
BENCHMARK(HumanPoseReadFromScriptMorix)->Name("HumanPoseReadFromScript/Morix");

void HumanPoseReadFromScriptPeer(benchmark::State& state)
{
    HumanoidScene& scene = GetHumanoidScene(state);
    if (scene.input == nullptr)
        return;
    const Human& human = *scene.avatar->GetAsset()->m_Human;
    HumanPose pose;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kReadsPerIteration; ++i)
        {
            // The same pose object serves each read, so it is reset to keep one conversion's
            // result out of the next. The reset is part of the measured time.
            HumanPoseReset(pose);
            HumanPoseFromSkeletonPose(human, *scene.input, pose, *scene.work[0], *scene.work[1], *scene.work[2], *scene.work[3], nullptr);
            benchmark::DoNotOptimize(pose.m_DoFArray[0]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadsPerIteration);
}
BENCHMARK(HumanPoseReadFromScriptPeer)->Name("HumanPoseReadFromScript/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
