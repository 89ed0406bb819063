// Mesh tools beside plain loops: recalculated normals of a million triangles against the same
// sums over bare arrays; welding a million vertices (a tenth of them duplicates) within a
// tolerance against the exact welder of collision data; combining a thousand meshes of a
// thousand vertices against a memcpy of their vertex and index bytes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/VertexWelding.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshCombiner.h"
#include "Runtime/GraphicsFormats/Vertex/MeshVertexWelding.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times three mesh operations, each beside a hand-written or simpler peer that reports the same
// number of items per pass, so the rates of a pair compare directly. Inputs are built before the
// timed loop from fixed formulas or a fixed seed, which gives both rows of a pair the same data.
// Meshes made here belong to the caller, which ends them with Object::Delete after the loop or,
// for the thousand sources of the combine rows, in the destructor of the struct that holds them.
Mesh* ProduceMesh()
{
    return static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// A grid of (side + 1)^2 vertices, two triangles per cell, bumped so that normals vary.
struct GridMesh
{
    // Stored row by row, so the vertex at column x of line y has index y * (side + 1) + x. The
    // index list relies on this order.
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;

    explicit GridMesh(uint32_t side)
    {
        for (uint32_t y = 0; y <= side; ++y)
            for (uint32_t x = 0; x <= side; ++x)
                positions.emplace_back(float(x), float(y), std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.13f));
        // A line has one more vertex than it has cells; stepping by side instead would slant every
        // triangle.
        const uint32_t row = side + 1;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                // With side 2 a line has 3 vertices, and the cell at x = 1, y = 0 starts at a = 1:
                // its triangles are 1, 2, 5 and 1, 5, 4. Both turn the same way, so their normals
                // add up at shared corners instead of cancelling.
                const uint32_t a = y * row + x;
                indices.insert(indices.end(), {a, a + 1, a + row + 1, a, a + row + 1, a + row});
            }
    }
};

// 708 x 708 cells: 1,002,528 triangles.
constexpr uint32_t kNormalsGridSide = 708;

void RecalculateNormalsMorix(benchmark::State& state)
{
    const GridMesh grid(kNormalsGridSide);
    Mesh* mesh = ProduceMesh();
    // The grid has 709 x 709 = 502,681 vertices, far beyond the 65,536 that 16-bit indices can
    // reach, so the format is set before the indices.
    mesh->SetIndexFormat(kMeshIndexFormat32);
    mesh->SetVertices(grid.positions.data(), uint32_t(grid.positions.size()));
    mesh->SetIndices(grid.indices.data(), uint32_t(grid.indices.size()), 0, kMeshTopologyTriangles, false, 0);
    for (auto _ : state)
    {
        // Normals depend on the positions and indices alone, so every pass repeats the same work.
        // No normals were set before the loop, so the first pass starts from a mesh without them.
        mesh->RecalculateNormals();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(grid.indices.size() / 3));
    Object::Delete(mesh);
}

// The same arithmetic over bare arrays: the index list copied out as the mesh gathers it, the
// face normals summed per corner, then normalised.
void RecalculateNormalsPeer(benchmark::State& state)
{
    const GridMesh grid(kNormalsGridSide);
    std::vector<Vector3f> normals(grid.positions.size());
    std::vector<uint32_t> triangles;
    for (auto _ : state)
    {
        triangles.assign(grid.indices.begin(), grid.indices.end());
        // The loop below adds to what is there, so sums left from the last pass must be cleared
        // first.
        std::fill(normals.begin(), normals.end(), Vector3f(0, 0, 0));
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            const Vector3f p0 = grid.positions[i0];
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // large triangles weigh more in the sum. The corners (0,0,0), (1,0,0), (1,1,0) give
            // (0,0,1).
            const Vector3f n = Cross(grid.positions[i1] - p0, grid.positions[i2] - p0);
            normals[i0] += n;
            normals[i1] += n;
            normals[i2] += n;
        }
        for (Vector3f& n : normals)
        {
            const float s = SqrMagnitude(n);
            // A sum of zero, from an unused vertex or from faces that cancel out, stays zero
            // instead of being divided by zero.
            if (s != 0.0f)
                n *= 1.0f / std::sqrt(s);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(grid.indices.size() / 3));
}

constexpr uint32_t kWeldVertices = 1000000;

// Positions in a box, every tenth a copy of an earlier one.
std::vector<Vector3f> WeldPositions()
{
    // The fixed seed gives both welding rows the same list.
    std::mt19937 random(176u);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<Vector3f> positions;
    positions.reserve(kWeldVertices);
    for (uint32_t v = 0; v < kWeldVertices; ++v)
    {
        // Vertices 9, 19, 29 and so on are copies, 100,000 in all. The list already holds v
        // elements at that point, so the modulo never divides by zero. The vertex picked may
        // itself be a copy.
        if (v % 10 == 9)
            positions.push_back(positions[random() % positions.size()]);
        else
            positions.emplace_back(value(random), value(random), value(random));
    }
    return positions;
}

void WeldVerticesMorix(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WeldPositions();
    VertexData vertices;
    vertices.Resize(kWeldVertices, kShaderChannelMaskVertex, 0, DefaultStreamLayout, DefaultChannelFormats);
    // One straight copy works only while position is the sole channel, which leaves the positions
    // packed at the size of a Vector3f.
    std::memcpy(vertices.GetChannelDataPtr(kShaderChannelVertex), positions.data(), positions.size() * sizeof(Vector3f));
    WeldResult result(kMemTempAlloc);
    for (auto _ : state)
    {
        // Nothing refills the vertices between passes, so equal work per pass depends on the
        // welder leaving its input as it is and answering through result.
        WeldVertexData(vertices, nullptr, result, 1e-6f);
        benchmark::DoNotOptimize(result.kept.data());
    }
    state.SetItemsProcessed(state.iterations() * kWeldVertices);
}

void WeldVerticesPeer(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WeldPositions();
    dynamic_array<Vector3f> welded(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> remap(kMemTempAlloc);
    for (auto _ : state)
    {
        // The exact welder compacts its list in place: each pass starts from the full list.
        welded.assign(positions.data(), positions.data() + positions.size());
        // The refill above is timed too, so the peer's figure includes a copy of 12 MB per pass.
        WeldVertexPositions(welded, indices, remap);
        benchmark::DoNotOptimize(remap.data());
    }
    state.SetItemsProcessed(state.iterations() * kWeldVertices);
}

// With 1,000 vertices in each mesh, one pass handles 1,000,000 vertices; that is the item count
// both combine rows report.
constexpr uint32_t kCombinedMeshes = 1000;

// A thousand-vertex mesh with normals and texture coordinates, 1,998 triangles (a 40 x 25 grid).
struct CombineSources
{
    // The meshes are owned through this list. The instances hold the same pointers without owning
    // them, so they must not be used after the destructor has run.
    std::vector<Mesh*> meshes;
    std::vector<CombineInstance> instances;

    CombineSources()
    {
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uvs;
        for (uint32_t y = 0; y < 25; ++y)
            for (uint32_t x = 0; x < 40; ++x)
            {
                positions.emplace_back(float(x), float(y), 0.0f);
                normals.emplace_back(0.0f, 0.0f, 1.0f);
                uvs.emplace_back(float(x) / 39.0f, float(y) / 24.0f);
            }
        std::vector<uint16_t> indices;
        // 40 x 25 vertices enclose 39 x 24 cells, which makes 1,872 triangles and 5,616 indices
        // per mesh.
        for (uint16_t y = 0; y < 24; ++y)
            for (uint16_t x = 0; x < 39; ++x)
            {
                // The last cell has a = 23 * 40 + 38 = 958 and reaches a + 41 = 999, the last
                // vertex, so 16 bits are plenty. The casts are needed because the sums are int,
                // which a braced list will not narrow.
                const uint16_t a = uint16_t(y * 40 + x);
                indices.insert(indices.end(), {a, uint16_t(a + 1), uint16_t(a + 41), a, uint16_t(a + 41), uint16_t(a + 40)});
            }
        for (uint32_t m = 0; m < kCombinedMeshes; ++m)
        {
            Mesh* mesh = ProduceMesh();
            mesh->SetVertices(positions.data(), uint32_t(positions.size()));
            mesh->SetNormals(normals.data(), uint32_t(normals.size()));
            mesh->SetUVVector2(0, uvs.data(), uint32_t(uvs.size()));
            mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, false, 0);
            meshes.push_back(mesh);
            CombineInstance instance;
            instance.mesh = mesh;
            // Copies stand 32 to a line, with steps of 50 and 30 that exceed the grid's extent of
            // 39 by 24, so none overlap. Mesh 33 goes to (50, 30, 0).
            instance.transform.SetTranslate(Vector3f(float(m % 32) * 50.0f, float(m / 32) * 30.0f, 0.0f));
            instances.push_back(instance);
        }
    }
    ~CombineSources()
    {
        for (Mesh* mesh : meshes)
            Object::Delete(mesh);
    }
};

void CombineMeshesMorix(benchmark::State& state)
{
    CombineSources sources;
    Mesh* target = ProduceMesh();
    // A million combined vertices need 32-bit indices, although each source gets by with 16.
    target->SetIndexFormat(kMeshIndexFormat32);
    for (auto _ : state)
    {
        CombineMeshes(*target, sources.instances.data(), sources.instances.size(), true, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCombinedMeshes) * 1000);
    Object::Delete(target);
}

void CombineMeshesPeer(benchmark::State& state)
{
    CombineSources sources;
    size_t vertexBytes = 0, indexBytes = 0;
    for (const Mesh* mesh : sources.meshes)
    {
        // Both totals are summed first so that the copy loop can advance its two pointers without
        // any bounds test.
        vertexBytes += mesh->GetVertexData().GetDataSize();
        indexBytes += mesh->GetSharedData().indexBuffer.size();
    }
    std::vector<uint8_t> vertices(vertexBytes), indices(indexBytes);
    for (auto _ : state)
    {
        uint8_t* v = vertices.data();
        uint8_t* i = indices.data();
        for (const Mesh* mesh : sources.meshes)
        {
            const VertexData& data = mesh->GetVertexData();
            // The bytes go over unchanged: index 0 of the second mesh stays 0, where a combined
            // mesh would need 1000, and no position is transformed.
            std::memcpy(v, data.GetDataPtr(), data.GetDataSize());
            v += data.GetDataSize();
            const dynamic_array<uint8_t>& bytes = mesh->GetSharedData().indexBuffer;
            std::memcpy(i, bytes.data(), bytes.size());
            i += bytes.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCombinedMeshes) * 1000);
}
} // namespace

BENCHMARK(RecalculateNormalsMorix)->Name("RecalculateNormals/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(RecalculateNormalsPeer)->Name("RecalculateNormals/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(WeldVerticesMorix)->Name("WeldVertices/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(WeldVerticesPeer)->Name("WeldVertices/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(CombineMeshesMorix)->Name("CombineMeshes/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(CombineMeshesPeer)->Name("CombineMeshes/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
