// The state-machine behaviour dispatcher against its floor: one state entry sent to the ten
// behaviours of a state, beside ten prepared calls of the same methods on the same instances
// with the same arguments (what the dispatcher cannot avoid). The dispatcher's extra work is
// the range search, the instance ID lookups, the enabled and method checks and the source's
// answers after each call.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Measures sending one state-enter message to ten behaviours through the dispatcher, and the ten
// bare managed calls beside it. GetScene builds an owner, ten enabled behaviours of one script
// class and a source that describes them; both benchmarks use such a scene. The scripting runtime
// has to be started before the scene is made, because the setup looks up managed classes. A scene
// whose setup failed is still returned, with its ready flag false, and each benchmark checks that
// flag before it goes on.
constexpr int kBehaviourCount = 10;
constexpr uint32_t kState = 0x80000010u;

// A source with fixed answers: it reports itself valid and ready on each question and returns the
// same list and description whatever state is asked for. The returned pointers lead to its own
// members, so it must stay alive while a dispatcher uses it.
class FixedSource final : public StateMachineBehaviourSource
{
public:
    bool IsValid() override { return true; }
    bool IsReadyForStateMachineStep() override { return true; }
    const StateMachineBehaviourList* GetBehaviours(const StateKey&, const ManagedCallArgs&, uint32_t, bool) override { return &behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override { return &description; }

    StateMachineBehaviourList behaviours{kMemDynamicArray};
    StateMachineBehaviourVectorDescription description;
};

// Made for one row and destroyed when the row ends.
struct BehaviourScene
{
    BehaviourScene() = default;
    // The vector holds plain pointers and frees nothing by itself, so the behaviours are destroyed
    // here one by one, before their owner.
    ~BehaviourScene()
    {
        for (MonoBehaviour* behaviour : behaviours)
            DestroyObjectImmediate(behaviour);
        DestroyObjectImmediate(owner);
    }
    // A copy would hold the same object pointers, and both destructors would then destroy them.
    BehaviourScene(const BehaviourScene&) = delete;
    BehaviourScene& operator=(const BehaviourScene&) = delete;

    GameObject* owner = nullptr;
    FixedSource source;
    std::vector<MonoBehaviour*> behaviours;
    AnimatorStateInfo stateInfo;
    // Becomes true only at the end of a complete setup in which the message's method was found.
    bool ready = false;
};

// Returns the row's scene, making it if needed. On failure the state is marked as skipped but a
// reference is still returned, so callers must test ready before using the scene.
BehaviourScene& GetScene(benchmark::State& state)
{
    BehaviourScene* scene = bench::RowValue([] {
        BehaviourScene* made = new BehaviourScene();
        MonoClass* klass = bench::FindBenchmarkClass("CountingStateBehaviour");
        const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
        // Leaves before any object is created; ready keeps its initial false.
        if (klass == nullptr || table == nullptr || table->Get(kAnimationClassAnimator) == nullptr)
            return made;
        RegisterStateMachineBehaviourMessages();
        made->owner = bench::Produce<GameObject>();
        made->owner->Reset();
        NewManagedWrapper(table->Get(kAnimationClassAnimator), made->owner);
        TransferPair<StateKey, StateRange> range;
        // One range ties this key to entries 0 to 9 of the index list filled below, and entry i
        // names behaviour i in turn.
        range.first = StateKey{kState, 0};
        range.second = StateRange{0, kBehaviourCount};
        made->source.description.m_StateMachineBehaviourRanges.push_back(range);
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            MonoBehaviour* behaviour = bench::Produce<MonoBehaviour>();
            behaviour->Reset();
            behaviour->SetScriptByClass(klass);
            behaviour->SetEnabled(true);
            made->behaviours.push_back(behaviour);
            MonoBehaviourReference reference;
            // The list refers to behaviours by instance ID, not by pointer, which is why the
            // dispatcher has to look each one up.
            reference.m_InstanceID = behaviour->GetInstanceID();
            made->source.behaviours.push_back(reference);
            made->source.description.m_StateMachineBehaviourIndices.push_back(uint32_t(i));
        }
        // The same 32 bits as the key of the range, but signed: 0x80000010 becomes -2147483632.
        made->stateInfo.fullPathHash = int32_t(kState);
        // Asking the first behaviour is enough, since the ten share one script class. The peer
        // fetches its methods with this same number.
        made->ready = made->behaviours.front()->GetMethod(22) != nullptr;
        return made;
    }, [](BehaviourScene* made) { delete made; });
    if (!scene->ready)
        state.SkipWithError("the scripting runtime or the animation module's assembly is missing");
    return *scene;
}

void SendStateMessageMorix(benchmark::State& state)
{
    if (!bench::StartBenchmarkRuntime())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    BehaviourScene& scene = GetScene(state);
    if (!scene.ready)
        return;
    // Built once before the loop, so its construction is not part of the time.
    StateMachineBehaviourDispatcher dispatcher(scene.owner, nullptr, scene.source);
    for (auto _ : state)
        benchmark::DoNotOptimize(dispatcher.SendStateMessage(scene.stateInfo, 0, kStateMachineMessageStateEnter));
}

void SendStateMessagePeer(benchmark::State& state)
{
    if (!bench::StartBenchmarkRuntime())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    BehaviourScene& scene = GetScene(state);
    if (!scene.ready)
        return;
    // The same three arguments as the dispatcher's send: the owner's managed object, the state
    // info and 0. The struct is passed by address and lives in the scene, which outlasts the loop.
    ManagedCallArgs arguments;
    arguments.AddObject(GetOrCreateManagedObject(scene.owner));
    arguments.AddStruct(&scene.stateInfo);
    arguments.AddInt(0);
    std::vector<MonoObject*> instances;
    std::vector<MonoMethod*> methods;
    for (MonoBehaviour* behaviour : scene.behaviours)
    {
        // Instances and methods are fetched before timing, which leaves only the calls themselves
        // in the loop.
        instances.push_back(behaviour->GetInstance());
        methods.push_back(behaviour->GetMethod(22));
    }
    for (auto _ : state)
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            // A new call object is prepared for each behaviour and the arguments are assigned to
            // it, so the peer's time includes that set-up as well as the invocation.
            ManagedMethodCall call;
            call.InitInstance(instances[size_t(i)], methods[size_t(i)]);
            call.Arguments() = arguments;
            MonoException* exception = nullptr;
            benchmark::DoNotOptimize(call.InvokeForObject(&exception));
        }
}
} // namespace

BENCHMARK(SendStateMessageMorix)->Name("BM_StateMachineBehaviourMessage10/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SendStateMessagePeer)->Name("BM_StateMachineBehaviourMessage10/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
