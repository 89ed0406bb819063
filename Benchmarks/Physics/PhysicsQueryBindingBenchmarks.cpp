// Scene rays from scripts beside the same rays cast natively: 100,000 calls of C#'s
// Physics.Raycast with a hit record (Morix.Benchmarks.PhysicsQueries, through the module's
// internal call) against 100,000 calls of PhysicsQuery::Raycast on the same ray, over a scene of
// 100 boxes with the ray hitting one of them.

#include <benchmark/benchmark.h>

#include <vector>

#include "Foundation/Math/Ray.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The scripts receive this as their ray count and must return it as their hit count; the native
// loop runs the same number.
constexpr int32_t kRays = 100000;

// A manager and 100 boxes in a row along x, ten units apart, for the benchmark's length.
class RayScene
{
public:
    RayScene()
    {
        // If the engine is missing or a manager is already registered, the scene stays empty, and
        // the destructor then has nothing to undo.
        if (GetPhysicsSDK() == nullptr || GetPhysicsManager() != nullptr)
            return;
        Object* object = ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Manager = static_cast<PhysicsManager*>(object);
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Manager);
        m_Manager->Reset();
        for (int i = 0; i < 100; ++i)
        {
            GameObject* box = CreateGameObject("Box", "Transform", nullptr);
            // Box i stands at x = 10 * i, so box 50 is at x = 500, right below the ray's origin.
            box->QueryTransform()->SetLocalPositionRotationScale(Vector3f(10.0f * i, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            AddComponent(*box, BoxCollider::GetStaticTypeRecord());
            m_Boxes.push_back(box);
        }
        m_Manager->SyncTransforms();
    }
    ~RayScene()
    {
        for (GameObject* box : m_Boxes)
            DestroyObjectImmediate(box);
        if (m_Manager != nullptr)
        {
            // The slot is cleared before the delete so that nothing can fetch the dying manager,
            // and so that the next scene is not turned away by the check in its constructor.
            SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
            Object::Delete(m_Manager);
        }
    }
    RayScene(const RayScene&) = delete;
    RayScene& operator=(const RayScene&) = delete;
    bool Ready() const { return m_Manager != nullptr; }

private:
    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Boxes;
};

// Down onto box 50 from above.
const Vector3f kOrigin(500.0f, 10.0f, 0.0f);
// It is already of unit length, so the limit of 100 in the native row is a distance in scene
// units; the box lies about 10 below the origin.
const Vector3f kDown(0.0f, -1.0f, 0.0f);

void BM_PhysicsRaycastFromScripts(benchmark::State& state)
{
    // Each lookup runs only if the one before it succeeded, so a runtime that did not start, a
    // missing class and a missing method all end in the one null check below.
    MonoClass* queries = bench::StartBenchmarkRuntime() ? bench::FindBenchmarkClass("PhysicsQueries") : nullptr;
    MonoMethod* raycasts = queries != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(queries, "Raycasts", 3) : nullptr;
    if (raycasts == nullptr)
    {
        state.SkipWithError("no scripting runtime");
        return;
    }
    // The script's rays reach native code through an internal call, which has to be registered
    // before the method is first invoked.
    RegisterPhysicsBindings();
    RayScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no physics engine");
        return;
    }
    int32_t count = kRays;
    Vector3f origin = kOrigin, direction = kDown;
    // Mono takes value-type arguments as pointers to the values, in the order of the method's
    // three parameters. These are locals because the constants cannot be passed as plain void
    // pointers.
    void* arguments[] = {&count, &origin, &direction};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* hits = g_ScriptingRuntime.mono_runtime_invoke(raycasts, nullptr, arguments, &exception);
        // The order of the tests matters: the result may be unboxed only when there was no
        // exception and it is not null. Requiring exactly kRays hits keeps a run whose rays missed
        // from being reported as a timing.
        if (exception != nullptr || hits == nullptr || *static_cast<int32_t*>(g_ScriptingRuntime.mono_object_unbox(hits)) != kRays)
        {
            state.SkipWithError("the rays did not all hit");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_PhysicsRaycastFromScripts)->Unit(benchmark::kMillisecond);

void BM_PhysicsRaycastNative(benchmark::State& state)
{
    RayScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no physics engine");
        return;
    }
    PhysicsQuery& query = GetPhysicsManager()->GetPhysicsQuery();
    const Ray ray(kOrigin, kDown);
    for (auto _ : state)
    {
        int32_t hits = 0;
        for (int32_t i = 0; i < kRays; ++i)
        {
            RaycastHit hit;
            // The mask -5 has every bit set except bit 2, so layer 2 is skipped and the others are
            // tested.
            hits += query.Raycast(ray, hit, -5, kPhysicsTriggerUseSettings, 100.0f) ? 1 : 0;
        }
        // The count is handed to the framework so that the compiler cannot drop the loop as unused
        // work.
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_PhysicsRaycastNative)->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
