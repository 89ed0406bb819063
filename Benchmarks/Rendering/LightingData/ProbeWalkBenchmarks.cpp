// The tetrahedron walk over a probe grid of 1,050 cells (a 5 x 5 x 7 grid of cubes, each split
// into six tetrahedra around its diagonal): 10,000 coherent points along a curve through the grid,
// each hinted with the previous point's cell, against the brute-force peer that tests every cell
// for the point. Both find the weights of the same cells; the counter is the ratio of the peer's
// time to the walk's. Beside them, a light probe proxy volume of 32 x 32 x 32 points filled
// from the same grid on 8 job workers against 1.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "Foundation/Math/Vector4.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Builds a probe grid with cells, inverse matrices and face neighbours, then uses it for three
// benchmarks. GetGrid makes the grid once, and each row fetches it before starting its clock. The
// walk row leaves its time per query in a file-level variable that the brute-force row divides
// into its own, so the walk has to run first for the ratio to appear. The proxy volume row does
// the same with its one-worker time. That row also installs lightmap settings of its own and puts
// the previous ones back at the end.
constexpr int kCubes[3] = {5, 5, 7};
constexpr int kQueryCount = 10000;

// Probes sit on cube corners, one more per axis than there are cubes, with x running fastest.
// Corner (1, 2, 3) is (3 * 6 + 2) * 6 + 1 = 121. GetGrid must push the positions in this same
// order.
int ProbeIndex(int x, int y, int z) { return (z * (kCubes[1] + 1) + y) * (kCubes[0] + 1) + x; }

struct ProbeGrid
{
    morix::LightProbeData data;
    std::vector<morix::Vector3f> queries;
};

// The matrix turns an offset from corner 3 into the weights of corners 0 to 2. Its source has the
// edges from corner 3 to those corners as columns, so multiplying that by the three weights gives
// the offset, and the inverse goes the other way. The cell must have volume, or the determinant is
// zero.
void SetInverseMatrix(morix::Tetrahedron& cell, const std::vector<morix::Vector3f>& positions)
{
    const morix::Vector3f d = positions[static_cast<size_t>(cell.indices[3])];
    double m[3][3];
    for (int column = 0; column < 3; ++column)
    {
        const morix::Vector3f e = positions[static_cast<size_t>(cell.indices[column])] - d;
        m[0][column] = e.x, m[1][column] = e.y, m[2][column] = e.z;
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // The inverse is the transposed cofactor matrix over the determinant.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            const double cofactor = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
            cell.matrix[3 * c + r] = static_cast<float>(cofactor / det);
        }
}

ProbeGrid& GetGrid()
{
    // Runs on the first call only. The grid is a heap object held by reference, so no destructor
    // runs for it at process exit.
    static ProbeGrid& grid = *[] {
        auto* made = new ProbeGrid;
        std::vector<morix::Vector3f> positions;
        for (int z = 0; z <= kCubes[2]; ++z)
            for (int y = 0; y <= kCubes[1]; ++y)
                for (int x = 0; x <= kCubes[0]; ++x)
                    positions.emplace_back(float(x), float(y), float(z));
        made->data.m_Positions.assign(positions.data(), positions.data() + positions.size());
        std::vector<morix::Tetrahedron> cells;
        // Each order of the three axes is one path along cube edges from the lowest corner to the
        // highest, and its four stops are a tetrahedron. The order 0, 1, 2 in the first cube
        // visits (0,0,0), (1,0,0), (1,1,0) and (1,1,1). Every cube is split the same way, so the
        // triangles on a face shared by two cubes match.
        const std::array<int, 3> axes[6] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        for (int z = 0; z < kCubes[2]; ++z)
            for (int y = 0; y < kCubes[1]; ++y)
                for (int x = 0; x < kCubes[0]; ++x)
                    for (const auto& order : axes)
                    {
                        int at[3] = {x, y, z};
                        morix::Tetrahedron cell;
                        cell.indices[0] = ProbeIndex(at[0], at[1], at[2]);
                        for (int step = 0; step < 3; ++step)
                        {
                            ++at[order[step]];
                            cell.indices[step + 1] = ProbeIndex(at[0], at[1], at[2]);
                        }
                        SetInverseMatrix(cell, positions);
                        cells.push_back(cell);
                    }
        // Neighbours across shared faces; hull faces point back at their own cell.
        std::map<std::array<int32_t, 3>, std::vector<std::pair<int32_t, int>>> faces;
        for (int32_t c = 0; c < int32_t(cells.size()); ++c)
            for (int k = 0; k < 4; ++k)
            {
                // Face k is the one opposite corner k. Sorting its three probe indices gives both
                // cells that share it the same key, whatever order they list the corners in.
                std::array<int32_t, 3> face;
                for (int j = 0, n = 0; j < 4; ++j)
                    if (j != k)
                        face[static_cast<size_t>(n++)] = cells[static_cast<size_t>(c)].indices[j];
                std::sort(face.begin(), face.end());
                faces[face].emplace_back(c, k);
            }
        for (const auto& [face, sides] : faces)
            for (const auto& [cell, slot] : sides)
            {
                // An inner face has two sides and takes the other cell. A hull face has one, so
                // the cell's own index stays.
                int32_t other = cell;
                for (const auto& side : sides)
                    if (side.first != cell)
                        other = side.first;
                cells[static_cast<size_t>(cell)].neighbors[slot] = other;
            }
        made->data.m_Tetrahedralization.m_Tetrahedra.assign(cells.data(), cells.data() + cells.size());
        for (int i = 0; i < kQueryCount; ++i)
        {
            const float s = float(i) / float(kQueryCount);
            // The curve stays inside the grid: x and y keep between 0.3 and 4.7, and z rises from
            // 0.3 to just under 6.7. Neighbouring points are at most about 0.005 apart, so most
            // queries end in the cell of the one before.
            made->queries.emplace_back(2.5f + 2.2f * std::sin(18.0f * s), 2.5f + 2.2f * std::cos(11.0f * s), 0.3f + 6.4f * s);
        }
        return made;
    }();
    return grid;
}

// Fills w with the point's weights for the four corners and tells whether none is negative. In the
// cell (0,0,0), (1,0,0), (1,1,0), (1,1,1), the point (0.5, 0.25, 0.1) gets 0.5, 0.25, 0.15 and
// 0.1. Points on a face count as inside, so neighbouring cells can both claim them.
bool Inside(const morix::Tetrahedron& cell, const morix::Vector3f* positions, const morix::Vector3f& p, float w[4])
{
    const morix::Vector3f d = p - positions[cell.indices[3]];
    for (int r = 0; r < 3; ++r)
        w[r] = cell.Element(r, 0) * d.x + cell.Element(r, 1) * d.y + cell.Element(r, 2) * d.z;
    w[3] = 1.0f - w[0] - w[1] - w[2];
    return w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f;
}

// Zero means the walk has not been measured. The library may call the row several times while it
// settles on an iteration count, and the last call's value stays.
double s_WalkNanoseconds = 0.0;

void BM_ProbeWalk_HintedCoherent(benchmark::State& state)
{
    ProbeGrid& grid = GetGrid();
    const morix::LightProbeSetView view = morix::MakeLightProbeSetView(grid.data);
    int64_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Both the hint and the result of each query. It restarts at cell 0 every pass, so only
        // the first point has to walk from an unrelated cell.
        int32_t cell = 0;
        for (const morix::Vector3f& p : grid.queries)
        {
            float w[4];
            float ray = 0.0f;
            morix::FindTetrahedronWeights(view, p, cell, w, ray);
            found += cell;
        }
        benchmark::DoNotOptimize(found);
    }
    const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    s_WalkNanoseconds = elapsed / double(state.iterations() * kQueryCount);
    state.counters["ns_per_query"] = s_WalkNanoseconds;
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
BENCHMARK(BM_ProbeWalk_HintedCoherent);

void BM_ProbeWalk_BruteForcePeer(benchmark::State& state)
{
    ProbeGrid& grid = GetGrid();
    const auto& cells = grid.data.m_Tetrahedralization.m_Tetrahedra;
    const morix::Vector3f* positions = grid.data.m_Positions.data();
    int64_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (const morix::Vector3f& p : grid.queries)
        {
            // Every cell is tested; the last that holds the point is kept.
            int32_t hit = -1;
            // There is no early exit, so each query costs the full 1,050 tests wherever its point
            // lies.
            for (size_t c = 0; c < cells.size(); ++c)
            {
                float w[4];
                if (Inside(cells[c], positions, p, w))
                    hit = int32_t(c);
            }
            found += hit;
        }
        benchmark::DoNotOptimize(found);
    }
    const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double peer = elapsed / double(state.iterations() * kQueryCount);
    state.counters["ns_per_query"] = peer;
    if (s_WalkNanoseconds > 0.0)
        state.counters["peer_over_walk"] = peer / s_WalkNanoseconds;
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
// The iteration count is set here instead of being chosen by the library, as one pass already
// makes 10.5 million cell tests.
BENCHMARK(BM_ProbeWalk_BruteForcePeer)->Iterations(morix::bench::Runs(3));

double s_OneWorkerMilliseconds = 0.0;

// A 32^3 volume over the grid, refilled once an iteration on the given number of workers.
void BM_ProxyVolumeUpdate32(benchmark::State& state)
{
    using namespace morix;
    const int32_t workers = static_cast<int32_t>(state.range(0));
    test::ScopedJobWorkers scoped(workers);
    ProbeGrid& grid = GetGrid();
    auto* settings = static_cast<LightmapSettings*>(
        ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    auto* probes = static_cast<LightProbes*>(
        ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    probes->SetData(grid.data);
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize(static_cast<size_t>(grid.data.GetProbeCount()));
    for (size_t p = 0; p < baked.size(); ++p)
        for (int k = 0; k < SphericalHarmonicsL2::kCoefficientCount; ++k)
            baked[p].sh[k] = float((p * 7 + size_t(k)) % 13) * 0.1f;
    probes->SetBakedCoefficients(baked.data(), baked.size());
    settings->SetLightProbes(probes);
    // The volume is never handed the probes directly; they are reached through the settings in the
    // manager slot. The old occupant is kept for the teardown.
    Object* previous = GetLightmapSettings();
    SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);

    GameObject* holder = CreateGameObject("Volume", "Transform", "LightProbeProxyVolume", nullptr);
    holder->QueryTransform()->SetPosition(Vector3f(2.5f, 2.5f, 3.5f));
    LightProbeProxyVolume& volume = *holder->QueryComponent<LightProbeProxyVolume>();
    volume.SetBoundingBoxMode(kProxyBoxCustom);
    volume.SetResolutionMode(kProxyResolutionCustom);
    volume.SetCustomResolution(32, 32, 32);
    // Around the grid's centre, this size spans 0.25 to 4.75 in x and y and 0.25 to 6.75 in z,
    // inside the outermost probes.
    volume.SetBoundingBoxSize(Vector3f(4.5f, 4.5f, 6.5f));
    volume.UpdateBounds();
    volume.UpdateResolution();
    const bool made = volume.EnsureTextures(false);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Without textures the loop still runs its iterations, but empty, and the row is reported
        // as skipped afterwards.
        if (made)
            volume.UpdateCoefficients(true);
    }
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    // The single-worker run is registered first and sets the reference. Later runs divide it by
    // their own time, so 8 ms against 2 ms reports 4.
    if (workers == 1)
        s_OneWorkerMilliseconds = milliseconds;
    else if (s_OneWorkerMilliseconds > 0.0)
        state.counters["one_worker_over_this"] = s_OneWorkerMilliseconds / milliseconds;
    state.counters["ms_per_update"] = milliseconds;
    if (!made)
        state.SkipWithError("the volume's textures could not be made");

    // The volume goes first, while its probes and settings still exist. The slot gets its previous
    // occupant back before the settings are deleted, so it never points at a deleted object.
    DestroyObjectImmediate(holder);
    SetGameManagerByIndex(kManagerSlotLightmapSettings, previous);
    Object::Delete(probes);
    Object::Delete(settings);
}
// Wall time is used because the main thread's CPU time would leave out what the job workers do.
BENCHMARK(BM_ProxyVolumeUpdate32)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
