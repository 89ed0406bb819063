// The mesh scripting surface's bulk paths beside plain peers. A script's read of a million Float
// positions (Mesh.vertices, through the channel converter into a new managed array) against a
// new managed array of the same elements filled by one memcpy of the same bytes. A blend-shape
// frame of 100,000 vertices, 10% of them moved, added to the mesh (Mesh::AddBlendShapeFrame,
// after clearing the shapes) against a plain loop that tests each delta's length and appends
// the same entries to a cleared array.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeEditing.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Each benchmark row pairs a path of the mesh with a hand-written peer, and both rows of a pair
// take their input from the same getter, so they work on identical data. The getters build their
// scene through bench::RowValue, given one function that makes the scene and one that destroys its
// mesh. The position rows need the scripting runtime and end early when the scene has no
// get_vertices method. The blend-shape rows call the mesh directly and need no runtime.
constexpr uint32_t kPositionCount = 1000000;
constexpr uint32_t kShapeVertexCount = 100000;

// The mesh is reset and awakened before it gets any data, and it holds positions only. Vertex 1234
// lies at (234, 1, 308.5): column i % 1000, row i / 1000, depth i / 4.
Mesh* ProduceMesh(uint32_t vertexCount)
{
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeModeClone);
    std::vector<Vector3f> positions(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        positions[i] = Vector3f(float(i % 1000), float(i / 1000), float(i) * 0.25f);
    mesh->SetVertices(positions.data(), vertexCount);
    return mesh;
}

// A non-null getVertices doubles as the sign that the whole scene is ready, since it is looked up
// last of the handles and only through a class that was found. Code that uses the scene tests it
// first.
struct PositionsScene
{
    Mesh* mesh = nullptr;
    MonoObject* managed = nullptr;
    MonoMethod* getVertices = nullptr;
    std::vector<Vector3f> positions;
};

// SkipWithError marks the row but does not leave the function that calls it. Each caller must
// therefore test getVertices again and return before it touches the scene.
const PositionsScene& GetPositionsScene(benchmark::State& state)
{
    const PositionsScene& scene = bench::RowValue(
        [] {
            PositionsScene made;
            if (!bench::StartBenchmarkRuntime())
                return made;
            made.mesh = ProduceMesh(kPositionCount);
            made.managed = GetOrCreateManagedObject(made.mesh);
            // A failed step leaves null and the next step tests for it, so one missing link ends
            // as a null getVertices instead of a call on a null class.
            MonoClass* meshClass = made.managed != nullptr ? g_ScriptingRuntime.mono_object_get_class(made.managed) : nullptr;
            made.getVertices =
                meshClass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(meshClass, "get_vertices", 0) : nullptr;
            // GetVertices writes through a bare pointer, so the list needs its full size first.
            // Reading the positions back from the mesh gives the peer the very elements that the
            // script read returns.
            made.positions.resize(kPositionCount);
            made.mesh->GetVertices(made.positions.data());
            return made;
        },
        [](PositionsScene& made) { DestroyObjectImmediate(made.mesh); });
    // This test stands outside the maker so that it runs for every row that asks for the scene,
    // not just for the one that built it.
    if (scene.getVertices == nullptr)
        state.SkipWithError("the scripting runtime or the managed Mesh class is missing");
    return scene;
}

void ReadPositionsMorix(benchmark::State& state)
{
    const PositionsScene& scene = GetPositionsScene(state);
    if (scene.getVertices == nullptr)
        return;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // The getter takes no arguments, hence the null parameter list. No array is kept from one
        // pass to the next, so collecting the old ones can fall inside the timed loop, here as in
        // the peer.
        MonoObject* array = g_ScriptingRuntime.mono_runtime_invoke(scene.getVertices, scene.managed, nullptr, &exception);
        benchmark::DoNotOptimize(array);
    }
}

void ReadPositionsPeer(benchmark::State& state)
{
    const PositionsScene& scene = GetPositionsScene(state);
    if (scene.getVertices == nullptr)
        return;
    // The class is looked up once, before timing, which leaves only the allocation and the copy in
    // the loop.
    MonoClass* vector3 = GetEngineClass(kEngineClassVector3);
    for (auto _ : state)
    {
        MonoArray* array = NewManagedArray(vector3, sizeof(Vector3f), kPositionCount);
        // One copy of 12,000,000 bytes fills the array, which relies on managed elements lying
        // sizeof(Vector3f) apart, just as in the native list.
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(Vector3f)), scene.positions.data(), kPositionCount * sizeof(Vector3f));
        benchmark::DoNotOptimize(array);
    }
}

struct ShapeScene
{
    Mesh* mesh = nullptr;
    // These are deltas from the mesh's vertices, not absolute values. All three lists have
    // kShapeVertexCount elements, the count passed with each of them.
    std::vector<Vector3f> vertices, normals, tangents;
};

const ShapeScene& GetShapeScene()
{
    const ShapeScene& scene = bench::RowValue(
        [] {
            ShapeScene made;
            made.mesh = ProduceMesh(kShapeVertexCount);
            made.vertices.assign(kShapeVertexCount, Vector3f(0, 0, 0));
            made.normals = made.vertices;
            made.tangents = made.vertices;
            // Vertices 0, 10, 20 and so on move, 10,000 in all; vertex 50,000 gets the delta (0.5,
            // 0.5, -0.25). Tangent deltas stay zero throughout, so no vertex counts as moved by
            // its tangent alone.
            for (uint32_t i = 0; i < kShapeVertexCount; i += 10)
            {
                made.vertices[i] = Vector3f(0.5f, float(i) * 1e-5f, -0.25f);
                made.normals[i] = Vector3f(0.0f, 0.125f, 0.0f);
            }
            return made;
        },
        [](ShapeScene& made) { DestroyObjectImmediate(made.mesh); });
    return scene;
}

void AddBlendShapeFrameMorix(benchmark::State& state)
{
    const ShapeScene& scene = GetShapeScene();
    for (auto _ : state)
    {
        // Clearing is part of the timed work. Without it, each pass would add a frame of the same
        // name and weight to a mesh that already has one.
        scene.mesh->ClearBlendShapes();
        const BlendShapeEditResult result =
            scene.mesh->AddBlendShapeFrame("Shape", 1.0f, scene.vertices.data(), kShapeVertexCount, scene.normals.data(), kShapeVertexCount,
                                           scene.tangents.data(), kShapeVertexCount);
        benchmark::DoNotOptimize(result);
    }
}

void AddBlendShapeFramePeer(benchmark::State& state)
{
    const ShapeScene& scene = GetShapeScene();
    dynamic_array<BlendShapeVertex> entries(kMemTempAlloc);
    // The limit is squared once so that the test can compare squared lengths and needs no square
    // root. A delta exactly at the limit does not count as longer.
    const float limit = kBlendShapeDeltaEpsilon * kBlendShapeDeltaEpsilon;
    auto longer = [limit](const Vector3f& d) { return d.x * d.x + d.y * d.y + d.z * d.z > limit; };
    for (auto _ : state)
    {
        entries.clear();
        // Room for every vertex is reserved, though only a tenth are expected to stay, so
        // emplace_back never has to grow the array.
        entries.reserve(kShapeVertexCount);
        for (uint32_t i = 0; i < kShapeVertexCount; ++i)
        {
            const bool normal = longer(scene.normals[i]);
            const bool tangent = longer(scene.tangents[i]);
            // One long delta of the three is enough to keep the vertex, and then all three are
            // stored, zero ones included.
            if (!longer(scene.vertices[i]) && !normal && !tangent)
                continue;
            BlendShapeVertex& entry = entries.emplace_back();
            entry.vertex = scene.vertices[i];
            entry.normal = scene.normals[i];
            entry.tangent = scene.tangents[i];
            // The list is sparse, so each entry must carry its vertex number: the fourth entry
            // here belongs to vertex 30.
            entry.index = i;
        }
        benchmark::DoNotOptimize(entries.data());
    }
}
} // namespace

BENCHMARK(ReadPositionsMorix)->Name("MeshScriptReadPositions/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadPositionsPeer)->Name("MeshScriptReadPositions/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(AddBlendShapeFrameMorix)->Name("AddBlendShapeFrame/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(AddBlendShapeFramePeer)->Name("AddBlendShapeFrame/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
