// Setting a million positions on a mesh of three channels (position, normal, texture
// coordinate: the positions lie at a 32-byte stride) against memcpy of the same 12 MB into a
// buffer, the physical limit of the copy. The mesh keeps its vertex count, as an edited mesh
// does frame after frame, so the set is the strided copy and the notice.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr uint32_t kVertexCount = 1000000;

std::vector<morix::Vector3f> MakePositions()
{
    std::vector<morix::Vector3f> positions(kVertexCount);
    for (uint32_t i = 0; i < kVertexCount; ++i)
        positions[i] = morix::Vector3f(float(i % 1000), float(i / 1000), 0.5f);
    return positions;
}

void SetVerticesMorix(benchmark::State& state)
{
    using namespace morix;
    const std::vector<Vector3f> positions = MakePositions();
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->SetVertices(positions.data(), kVertexCount);
    const std::vector<Vector3f> normals(kVertexCount, Vector3f(0, 1, 0));
    mesh->SetNormals(normals.data(), kVertexCount);
    const std::vector<float> uv(size_t(kVertexCount) * 2, 0.25f);
    mesh->SetUV(0, uv.data(), 2, kVertexCount);
    for (auto _ : state)
    {
        mesh->SetVertices(positions.data(), kVertexCount);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexCount * int64_t(sizeof(Vector3f)));
    Object::Delete(mesh);
}

void SetVerticesPeer(benchmark::State& state)
{
    const std::vector<morix::Vector3f> positions = MakePositions();
    std::vector<morix::Vector3f> target(kVertexCount);
    for (auto _ : state)
    {
        std::memcpy(target.data(), positions.data(), positions.size() * sizeof(morix::Vector3f));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexCount * int64_t(sizeof(morix::Vector3f)));
}
} // namespace

BENCHMARK(SetVerticesMorix)->Name("MeshSetVertices/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(SetVerticesPeer)->Name("MeshSetVertices/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
