// The Animator's script calls from C# loops against the plain managed work beside them (the suite
// prints the ratios): Animator.SetFloat(id, value) on the two-state controller's float (an
// internal call, the receiver check and the controller playable's parameter search) against a
// store into a field of a managed object; GetCurrentAnimatorStateInfo(0) per call, in ns.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Tests/Fixtures/AnimatorTestController.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times script calls by entering Mono once per benchmark iteration and letting a C# method repeat
// the call kCallsPerIteration times. In each row GetScene hands over the objects and method
// pointers, the row tests the pointer it needs, and the loop invokes that method with the count as
// its last argument. The same constant turns iterations into items, so the two uses must agree.
// With 1000 calls, an invoke costing 200 ns would add only 0.2 ns to each.
constexpr int32_t kCallsPerIteration = 1000;

struct AnimatorScene
{
    // What the row made, destroyed in this order when it ends: the animated game object, its
    // controller, the two clips.
    std::vector<Object*> objects;
    Animator* animator = nullptr;
    MonoObject* managed = nullptr;
    MonoObject* holder = nullptr;
    uint32_t holderHandle = 0;
    MonoMethod* setFloat = nullptr;
    MonoMethod* fieldStore = nullptr;
    MonoMethod* stateInfo = nullptr;
};

// Returns a scene even when the set-up stopped early and its pointers are still null. The error
// marks the row as skipped; callers also test their own method pointer and return before the loop.
const AnimatorScene& GetScene(benchmark::State& state)
{
    const AnimatorScene& scene = bench::RowValue([] {
        AnimatorScene made;
        if (!bench::StartBenchmarkRuntime())
            return made;
        // Both classes are looked up before any object is made, so a failed lookup leaves an empty
        // object list and a zero handle for the clean-up.
        MonoClass* loops = bench::FindBenchmarkClass("Animators");
        MonoClass* holder = bench::FindBenchmarkClass("FloatHolder");
        if (loops == nullptr || holder == nullptr)
            return made;
        GameObject* root = CreateGameObject("Animated", "Transform", nullptr);
        made.animator = static_cast<Animator*>(AddComponentByName(*root, "Animator"));
        AnimationClip* clips[2];
        for (AnimationClip*& clip : clips)
            clip = static_cast<AnimationClip*>(ProduceObject(AnimationClip::GetStaticTypeRecord(), AnimationClip::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        AnimatorController* controller = test::MakeTwoStateController(clips[0], clips[1], "Bench", test::kTwoStateTriggerID, true);
        // The root goes first so that the animator is gone before the controller it plays, and the
        // controller before the clips it was made from.
        made.objects = {root, controller, clips[0], clips[1]};
        made.animator->SetRuntimeAnimatorController(controller);
        made.managed = GetOrCreateManagedObject(made.animator);
        made.holder = NewManagedObject(holder);
        // The scene keeps the holder's address in native memory. The second argument, 1, asks Mono
        // for a pinned handle, which keeps the object alive and unmoved until the handle is freed.
        made.holderHandle = g_ScriptingRuntime.mono_gchandle_new(made.holder, 1);
        // The number is the parameter count Mono matches: 3 for object, id and count, 2 for object
        // and count. It has to agree with the row's arguments array. Without a match Mono returns
        // null, and the check below skips the row.
        made.setFloat = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "SetFloatLoop", 3);
        made.fieldStore = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "FieldStoreLoop", 2);
        made.stateInfo = g_ScriptingRuntime.mono_class_get_method_from_name(loops, "StateInfoLoop", 2);
        return made;
    }, [](AnimatorScene& made) {
        if (made.holderHandle != 0)
            g_ScriptingRuntime.mono_gchandle_free(made.holderHandle);
        for (Object* object : made.objects)
            DestroyObjectImmediate(object);
        // The animator's graph is destroyed with the director's next commands.
        GetDirectorManager()->ProcessPendingCommands();
    });
    if (scene.managed == nullptr || scene.setFloat == nullptr || scene.fieldStore == nullptr || scene.stateInfo == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return scene;
}

void SetFloatFromScriptMorix(benchmark::State& state)
{
    const AnimatorScene& scene = GetScene(state);
    if (scene.setFloat == nullptr)
        return;
    int32_t id = int32_t(test::kTwoStateSpeedID);
    int32_t count = kCallsPerIteration;
    for (auto _ : state)
    {
        // Mono takes a reference argument as the object pointer itself and a value-type argument
        // as the address of the value, hence id and count by address.
        void* arguments[] = {scene.managed, &id, &count};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(scene.setFloat, nullptr, arguments, &exception);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(SetFloatFromScriptMorix);

void SetFloatFromScriptPeer(benchmark::State& state)
{
    const AnimatorScene& scene = GetScene(state);
    if (scene.fieldStore == nullptr)
        return;
    int32_t count = kCallsPerIteration;
    for (auto _ : state)
    {
        // One invoke per iteration with the same count as the SetFloat row, so the entry cost is
        // spread alike in both.
        void* arguments[] = {scene.holder, &count};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(scene.fieldStore, nullptr, arguments, &exception);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(SetFloatFromScriptPeer);

void CurrentStateInfoFromScriptMorix(benchmark::State& state)
{
    const AnimatorScene& scene = GetScene(state);
    if (scene.stateInfo == nullptr)
        return;
    int32_t count = kCallsPerIteration;
    for (auto _ : state)
    {
        void* arguments[] = {scene.managed, &count};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(scene.stateInfo, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(CurrentStateInfoFromScriptMorix);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
