// The script services beside what they are built on: a component query for a script class
// (first only, over a game object's own 8 components, the script last) against a plain loop
// over the same components comparing each behaviour's script class; GetComponentsInChildren over 1,000 nodes into a reused list
// against the native collection alone (the counter "managed_bytes" is the managed heap's growth
// per call, 0 once the list is long enough); and SendMessage to 1,000 game objects with two
// script components each against prepared calls of the same methods on the same instances.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Behaviours/ScriptMethodCalls.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Services/ComponentQuery.h"
#include "Runtime/Mono/Services/ScriptObjectOperations.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times three script services, each against a leaner route over the same objects. GetQueryObject,
// GetTree and GetMessageScene hand bench::RowValue one function that builds the scene and one that
// tears it down. If a script class is missing the builder returns early with null members, the
// getter marks the row as skipped, and the benchmark function returns before its loop. Type
// lookups, object creation and the first growth of the result list stay outside the timed loops.
constexpr int kNodeCount = 1000;

// The native type is MonoBehaviour for any script, so the managed class travels beside it to say
// which script is meant. GetMessageScene allows for a null result.
Component* AddScript(GameObject& gameObject, MonoClass* klass)
{
    return AddComponent(gameObject, MonoBehaviour::GetStaticTypeRecord(), AsScriptingClass(klass));
}

// A game object with a transform, six other script components and, last, the queried script.
struct QueryObject
{
    GameObject* gameObject = nullptr;
    MonoReflectionType* scriptType = nullptr;
    MonoReflectionType* transformType = nullptr;
};

// Finds the managed type by way of a live object: it gets the transform's wrapper, creating it if
// needed, and asks for that wrapper's class. The result is null when there is no transform or no
// wrapper.
MonoReflectionType* EngineTransformType(GameObject& gameObject)
{
    MonoObject* wrapper = nullptr;
    if (Transform* transform = gameObject.QueryTransform())
        wrapper = GetOrCreateManagedObject(transform);
    return wrapper != nullptr ? GetSystemTypeOfClass(g_ScriptingRuntime.mono_object_get_class(wrapper)) : nullptr;
}

const QueryObject& GetQueryObject(benchmark::State& state)
{
    const QueryObject& made = bench::RowValue(
        [] {
            QueryObject object;
            MonoClass* queried = bench::FindBenchmarkClass("QueriedScript");
            MonoClass* other = bench::FindBenchmarkClass("MessageTarget");
            if (queried == nullptr || other == nullptr)
                return object;
            object.gameObject = CreateGameObject("Queried", "Transform", static_cast<const char*>(nullptr));
            // The transform takes index 0, these six take 1 to 6 and the queried script 7, so a
            // search from the front passes seven components before it finds a match.
            for (int i = 0; i < 6; ++i)
                AddScript(*object.gameObject, other);
            AddScript(*object.gameObject, queried);
            object.scriptType = GetSystemTypeOfClass(queried);
            object.transformType = EngineTransformType(*object.gameObject);
            return object;
        },
        [](QueryObject& object) { DestroyObjectImmediate(object.gameObject); });
    // Stands outside the builder so that it runs on each call, whether or not RowValue built the
    // value this time; the state passed in has to be marked each time.
    if (made.scriptType == nullptr || made.transformType == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return made;
}

void QueryScriptFirstMorix(benchmark::State& state)
{
    const QueryObject& object = GetQueryObject(state);
    if (object.scriptType == nullptr)
        return;
    // Filled in once and run repeatedly, so the loop times the search and not the set-up.
    ComponentQuery query;
    query.gameObject = object.gameObject;
    query.type = object.scriptType;
    query.firstOnly = true;
    query.includeInactive = true;
    query.elementTypeIsSearchType = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(query.Run());
}

// A plain loop over the same components: the first behaviour whose script class is the
// queried one, and its managed object.
void QueryScriptFirstPeer(benchmark::State& state)
{
    const QueryObject& object = GetQueryObject(state);
    if (object.scriptType == nullptr)
        return;
    // Resolved before the loop, which then needs just a pointer comparison per behaviour.
    MonoClass* klass = GetClassFromSystemType(object.scriptType);
    const TypeRecord* behaviour = MonoBehaviour::GetStaticTypeRecord();
    for (auto _ : state)
    {
        MonoObject* found = nullptr;
        const GameObject& gameObject = *object.gameObject;
        for (int index = 0; index < gameObject.GetComponentCount(); ++index)
        {
            const ComponentPair& pair = gameObject.GetComponentPairAtIndex(index);
            const uint32_t typeIndex = static_cast<uint32_t>(pair.GetTypeIndex());
            // One unsigned comparison tests a whole range of type indices, the behaviour type and
            // its descendants. If the behaviour type had index 40 and a count of 5, indices 40 to
            // 44 would pass, while 39 would wrap round to 4294967295 and fail. The test must come
            // before the cast, since a component such as the transform is not a MonoBehaviour.
            if (typeIndex - behaviour->typeIndex < behaviour->descendantCount &&
                static_cast<const MonoBehaviour*>(pair.GetComponentPtr())->GetScriptClass() == klass)
            {
                // Fetching the managed object is part of the timed work, so the loop ends with an
                // object a script could use and not just a native pointer.
                found = GetOrCreateManagedObject(pair.GetComponentPtr());
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

// A root with 999 descendants, ten children per node (breadth first), and a list of transforms.
struct Tree
{
    GameObject* root = nullptr;
    MonoReflectionType* transformType = nullptr;
    MonoObject* list = nullptr;
    // Zero means no handle was made, and the teardown then frees none.
    uint32_t listHandle = 0;
};

const Tree& GetTree(benchmark::State& state)
{
    const Tree& made = bench::RowValue(
        [] {
            Tree tree;
            MonoClass* lists = bench::FindBenchmarkClass("BenchmarkLists");
            if (lists == nullptr)
                return tree;
            std::vector<GameObject*> nodes;
            nodes.push_back(CreateGameObject("Node", "Transform", static_cast<const char*>(nullptr)));
            for (int i = 1; i < kNodeCount; ++i)
            {
                GameObject* node = CreateGameObject("Node", "Transform", static_cast<const char*>(nullptr));
                // The parent index is (i - 1) / 10: nodes 1 to 10 go under node 0, 11 to 20 under
                // node 1, and 999 under node 99, which gets nine children. The parent's index is
                // lower than i, so it is already in the vector. The tree ends up three levels deep
                // below the root.
                node->QueryTransform()->SetParent(nodes[static_cast<size_t>((i - 1) / 10)]->QueryTransform(), kSetParentKeepLocalPose);
                nodes.push_back(node);
            }
            tree.root = nodes.front();
            tree.transformType = EngineTransformType(*tree.root);
            MonoMethod* make = SearchManagedMethod(lists, "TransformList", 1);
            int32_t capacity = 0;
            // mono_runtime_invoke takes value types by address, hence the pointer to the zero. The
            // method is static, so the instance argument is null.
            void* arguments[] = {&capacity};
            MonoObject* exception = nullptr;
            tree.list = make != nullptr ? g_ScriptingRuntime.mono_runtime_invoke(make, nullptr, arguments, &exception) : nullptr;
            // The Tree holds the list as a raw pointer in native memory, which does not keep a
            // managed object alive; the handle does, until the teardown frees it.
            if (tree.list != nullptr)
                tree.listHandle = g_ScriptingRuntime.mono_gchandle_new(tree.list, false);
            return tree;
        },
        [](Tree& tree) {
            if (tree.listHandle != 0)
                g_ScriptingRuntime.mono_gchandle_free(tree.listHandle);
            // Only the root is destroyed here, so the teardown relies on the descendants going
            // with it.
            DestroyObjectImmediate(tree.root);
        });
    if (made.list == nullptr || made.transformType == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return made;
}

void ChildrenIntoListMorix(benchmark::State& state)
{
    const Tree& tree = GetTree(state);
    if (tree.list == nullptr)
        return;
    ComponentQuery query;
    query.gameObject = tree.root;
    query.type = tree.transformType;
    // Results go into this one list on each run, so the loop does not need a new managed array for
    // them.
    query.resultList = tree.list;
    query.recursive = true;
    query.includeInactive = false;
    query.elementTypeIsSearchType = true;
    query.Run(); // the list grows to 1,000 here, once
    // Must be read after the run above, or the list's one-time growth would be charged to the
    // loop.
    const int64_t before = g_ScriptingRuntime.mono_gc_get_used_size();
    for (auto _ : state)
        benchmark::DoNotOptimize(query.Run());
    const int64_t after = g_ScriptingRuntime.mono_gc_get_used_size();
    // Averages the growth over the passes: 64,000 more bytes after 1,000 iterations shows as 64.
    // The difference is signed, so a collection during the loop can lower it, even below zero.
    state.counters["managed_bytes"] = benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

void ChildrenIntoListPeer(benchmark::State& state)
{
    const Tree& tree = GetTree(state);
    if (tree.list == nullptr)
        return;
    const TypeRecord* transform = Transform::GetStaticTypeRecord();
    // Declared outside the loop and cleared on each pass, so the results do not pile up from one
    // pass to the next.
    dynamic_array<Component*> found(kMemTempAlloc);
    for (auto _ : state)
    {
        found.clear();
        CollectComponentsInChildrenByNativeType(*tree.root, false, transform, found);
        benchmark::DoNotOptimize(found.data());
    }
}

// 1,000 game objects with two MessageTarget components each.
struct MessageScene
{
    std::vector<GameObject*> gameObjects;
    // Filled in the order of gameObjects: with both scripts added throughout, object n owns
    // entries 2n and 2n + 1, 2,000 in total.
    std::vector<MonoObject*> instances;
    MonoMethod* ping = nullptr;
};

const MessageScene& GetMessageScene(benchmark::State& state)
{
    const MessageScene& made = bench::RowValue(
        [] {
            MessageScene scene;
            MonoClass* target = bench::FindBenchmarkClass("MessageTarget");
            if (target == nullptr)
                return scene;
            for (int i = 0; i < kNodeCount; ++i)
            {
                GameObject* gameObject = CreateGameObject("Receiver", "Transform", static_cast<const char*>(nullptr));
                // A script that could not be added leaves no entry in instances. The cast holds
                // because AddScript asks for MonoBehaviour's type.
                for (int k = 0; k < 2; ++k)
                    if (Component* component = AddScript(*gameObject, target))
                        scene.instances.push_back(static_cast<MonoBehaviour*>(component)->GetInstance());
                scene.gameObjects.push_back(gameObject);
            }
            // A null here also tells the getter and both message rows that the scene cannot be
            // used, whether the class or the method was missing.
            scene.ping = FindMethodCached(target, "Ping");
            return scene;
        },
        [](MessageScene& scene) {
            for (GameObject* gameObject : scene.gameObjects)
                DestroyObjectImmediate(gameObject);
        });
    if (made.ping == nullptr)
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
    return made;
}

// Turns the row's time into time per game object. The flags multiply 1,000 by the iterations,
// divide by the elapsed time and invert the result: 50 microseconds per pass gives 5e-8 seconds,
// printed as 50n. The count is of objects and not of calls, so the two rows can be compared
// although one pass makes 2,000 calls.
void PerGameObject(benchmark::State& state)
{
    state.counters["ns_per_game_object"] =
        benchmark::Counter(kNodeCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SendMessageMorix(benchmark::State& state)
{
    const MessageScene& scene = GetMessageScene(state);
    if (scene.ping == nullptr)
        return;
    // The method is given by name, so whatever SendScriptMessage does to find the receivers is
    // inside the timed loop.
    for (auto _ : state)
        for (GameObject* gameObject : scene.gameObjects)
            benchmark::DoNotOptimize(SendScriptMessage(*gameObject, "Ping", nullptr, 0));
    PerGameObject(state);
}

// The same methods on the same instances, already found, called through prepared calls.
void SendMessagePeer(benchmark::State& state)
{
    const MessageScene& scene = GetMessageScene(state);
    if (scene.ping == nullptr)
        return;
    for (auto _ : state)
    {
        for (MonoObject* instance : scene.instances)
        {
            // A call is bound to one instance, so it is prepared again for each, and that
            // preparation is timed.
            ManagedMethodCall call;
            call.InitInstance(instance, scene.ping);
            benchmark::DoNotOptimize(call.InvokeNoResult());
        }
    }
    PerGameObject(state);
}
} // namespace

BENCHMARK(QueryScriptFirstMorix)->Name("BM_ComponentQueryScriptFirst8/Morix");
BENCHMARK(QueryScriptFirstPeer)->Name("BM_ComponentQueryScriptFirst8/Peer");
// The two rows of a pair share the name before the slash and the unit, which lets their results be
// matched.
BENCHMARK(ChildrenIntoListMorix)->Name("BM_GetComponentsInChildren1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(ChildrenIntoListPeer)->Name("BM_GetComponentsInChildren1000/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SendMessageMorix)->Name("BM_SendMessage1000x2/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SendMessagePeer)->Name("BM_SendMessage1000x2/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
