// The shape module's mesh sources.
//
// - MeshElementsBuild: the element table of a 100,000-triangle mesh (areas, largest first, the
//   coarse lookup), against a plain loop computing the same areas into an array and std::sort.
// - MeshTrianglePlacement: 100,000 particles placed on that mesh's triangles by area, against a
//   scalar loop drawing one particle at a time, finding its triangle by a binary search over a
//   cumulative-weight array and writing the same barycentric point and normal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Math/Random.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Emission/ShapeModule.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two stages of emitting particles from a mesh surface: building a table of triangles
// weighted by area, then picking triangles from it and placing particles on them.
// MeshSourceFixture makes a random triangle mesh, hands it to a particle system's shape module and
// keeps its own copies of the positions, normals and indices for the peers to read. The build peer
// derives its table from those copies alone, while the placement peer draws from the module's
// element table, so both placement rows share the same weights.
constexpr int kTriangles = 100000;
constexpr int kParticles = 100000;

// Owns the mesh and the system through raw pointers. The vectors stay alive after the upload
// because the peers read vertices and corners from them.
struct MeshSourceFixture
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint32_t> indices;

    MeshSourceFixture()
    {
        std::mt19937 random(341);
        std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
        // Half as many vertices as triangles, plus two: 50,002 for 100,000 triangles, the ratio of
        // a closed surface.
        const int vertices = kTriangles / 2 + 2;
        for (int v = 0; v < vertices; ++v)
        {
            // One draw a statement, so every compiler makes the same mesh.
            const float x = coordinate(random);
            const float y = coordinate(random);
            const float z = coordinate(random);
            positions.push_back(Vector3f(x, y, z));
            // With the same normal at each vertex, any blend whose weights add to 1 gives that
            // normal back, so its length is never near zero.
            normals.push_back(Vector3f(0.0f, 0.0f, 1.0f));
        }
        std::uniform_int_distribution<uint32_t> vertex(0, static_cast<uint32_t>(vertices - 1));
        // Corners are drawn independently, so a triangle may name one vertex twice. Its area is
        // then 0 and it adds nothing to the total weight.
        for (int i = 0; i < kTriangles * 3; ++i)
            indices.push_back(vertex(random));
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, true, 0);
        ShapeModule& shape = system->GetModules().shape;
        shape.type = kShapeMeshAsset;
        shape.placementMode = kMeshPlacementTriangle;
        shape.m_Mesh = mesh;
        // Attached once the type, placement mode and mesh are set, so the module meets its
        // complete source here.
        shape.AttachToSystem(*system);
        ParticleStore& store = system->GetParticles();
        store.Reserve(kParticles);
        store.Resize(kParticles);
    }
    ~MeshSourceFixture()
    {
        // The system goes first, as its shape module still refers to the mesh.
        Object::Delete(system);
        Object::Delete(mesh);
    }
    // A copy would delete the same two objects again in its destructor.
    MeshSourceFixture(const MeshSourceFixture&) = delete;
    MeshSourceFixture& operator=(const MeshSourceFixture&) = delete;
};

void MeshElementsBuildMorix(benchmark::State& state)
{
    MeshSourceFixture& fixture = bench::RowFixture<MeshSourceFixture>();
    ShapeModule& shape = fixture.system->GetModules().shape;
    for (auto _ : state)
    {
        // The table is rebuilt from the mesh in each pass; the element data is then marked as used
        // so the work is kept.
        shape.BuildMeshElements();
        benchmark::DoNotOptimize(shape.elements.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// Carries the corners along with the weight, so the peer's sort moves whole records and not bare
// floats.
struct PeerElement
{
    float weight;
    uint32_t corners[3];
};

void MeshElementsBuildPeer(benchmark::State& state)
{
    MeshSourceFixture& fixture = bench::RowFixture<MeshSourceFixture>();
    std::vector<PeerElement> elements(kTriangles);
    for (auto _ : state)
    {
        // Refilling the array each pass also restores triangle order. Without it, the sort would
        // get already sorted input from the second pass on.
        for (int t = 0; t < kTriangles; ++t)
        {
            const uint32_t* corner = &fixture.indices[size_t(t) * 3];
            const Vector3f& a = fixture.positions[corner[0]];
            const Vector3f e1 = fixture.positions[corner[1]] - a;
            const Vector3f e2 = fixture.positions[corner[2]] - a;
            // Half the length of the cross product is the area: edges (2, 0, 0) and (0, 3, 0) give
            // (0, 0, 6), so 3.
            elements[size_t(t)] = PeerElement{Magnitude(Cross(e1, e2)) * 0.5f, {corner[0], corner[1], corner[2]}};
        }
        std::sort(elements.begin(), elements.end(), [](const PeerElement& x, const PeerElement& y) { return x.weight > y.weight; });
        benchmark::DoNotOptimize(elements.data());
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void MeshTrianglePlacementMorix(benchmark::State& state)
{
    MeshSourceFixture& fixture = bench::RowFixture<MeshSourceFixture>();
    ShapeModule& shape = fixture.system->GetModules().shape;
    ParticleStore& store = fixture.system->GetParticles();
    for (auto _ : state)
    {
        // Placement is bracketed by the begin and end calls, and both sit inside the timed loop,
        // so their cost counts too.
        shape.BeginMeshEmission(Matrix4x4f::Identity());
        shape.PlaceParticles(fixture.system->GetState(), store, 0.0f, 0.0f, Matrix3x3f::Identity(), 0, false, kParticles);
        shape.EndMeshEmission();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void MeshTrianglePlacementPeer(benchmark::State& state)
{
    MeshSourceFixture& fixture = bench::RowFixture<MeshSourceFixture>();
    ParticleStore& store = fixture.system->GetParticles();
    // The same table as the module's, as a cumulative array.
    const ShapeModule& shape = fixture.system->GetModules().shape;
    // Built before the timed loop, so the peer's time covers drawing and placing but not this sum.
    // It needs at least one element in the module's table, because the clamp below uses size() -
    // 1.
    std::vector<float> cumulative;
    float sum = 0.0f;
    for (const MeshElement& element : shape.elements)
        cumulative.push_back(sum += element.weight);
    XorshiftRandom random(1);
    // Keeps 23 random bits and scales them so that the largest, 8,388,607, comes out at about 1.
    // The range therefore includes its upper end.
    auto unit = [&random] { return static_cast<float>(random.Get() & 0x7FFFFFu) * 1.19209304e-7f; };
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
        {
            const float target = unit() * sum;
            // Takes the first element whose running total reaches the target. Weights 3, 2 and 1
            // give totals 3, 5 and 6; a draw of 0.75 makes the target 4.5 and selects the second.
            // The clamp covers a target that rounds to just above the total, where lower_bound
            // returns the end.
            const size_t e = std::min<size_t>(static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), target) - cumulative.begin()),
                                              cumulative.size() - 1);
            const MeshElement& element = shape.elements[e];
            float u1 = unit();
            float u2 = unit();
            // Two free draws cover a parallelogram; folding its far half back keeps the point in
            // the triangle and the spread even. Draws 0.7 and 0.6 become 0.3 and 0.4, leaving 0.3
            // for the third corner, where unfolded they would leave -0.3.
            if (u1 + u2 > 1.0f)
            {
                u1 = 1.0f - u1;
                u2 = 1.0f - u2;
            }
            const float w2 = 1.0f - u1 - u2;
            const Vector3f p = fixture.positions[element.vertex0] * u1 + fixture.positions[element.vertex1] * u2 + fixture.positions[element.vertex2] * w2;
            const Vector3f n = fixture.normals[element.vertex0] * u1 + fixture.normals[element.vertex1] * u2 + fixture.normals[element.vertex2] * w2;
            const float length = Magnitude(n);
            // The position is added to what the column holds, while the velocity is overwritten
            // with the unit normal.
            store.Floats(kParticlePositionX)[i] += p.x;
            store.Floats(kParticlePositionY)[i] += p.y;
            store.Floats(kParticlePositionZ)[i] += p.z;
            store.Floats(kParticleVelocityX)[i] = n.x / length;
            store.Floats(kParticleVelocityY)[i] = n.y / length;
            store.Floats(kParticleVelocityZ)[i] = n.z / length;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

// Microseconds on both sides of a pair let the two times be read against each other without
// conversion.
BENCHMARK(MeshElementsBuildMorix)->Name("MeshElementsBuild/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshElementsBuildPeer)->Name("MeshElementsBuild/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshTrianglePlacementMorix)->Name("MeshTrianglePlacement/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshTrianglePlacementPeer)->Name("MeshTrianglePlacement/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
