// Sprite-shape generation.
//
// - SpriteShapeSampleFill: sampling and fill of a closed 64-point curved shape at detail 16
//   (samples, heights, the offset outline and its libtess2 triangulation into the fill builder),
//   against libtess2 tessellating the same outline directly.
// - SpriteShapeEdges: bevels and edge assignment (BuildShapeGenerator) for 10,000 linear points
//   of a closed shape, against a plain loop computing the same edge headings.
// - SpriteShapeGenerate: a closed 64-point shape at detail 16 with bordered edges, corners and
//   a fill generated into a mesh, against a second, plainly written generator of the same
//   geometry (SpriteShapePeerGenerator.cpp) writing its result into a mesh with the mesh's own
//   calls. Before timing, the peer row skips with an error unless both generators give the same
//   indices and vertices within 1e-4. The circle turns too gently for any corner quad (its
//   counters say so); SpriteShapeGenerateCorners does the same on a 64-point comb whose every
//   point turns by a right angle and takes a corner.
// The rows make their meshes for themselves and destroy them when they end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Tess2.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Modules/SpriteShape/ShapeStrips.h"
#include "Modules/SpriteShape/SpriteShapeMesh.h"
#include "Benchmarks/SpriteShape/SpriteShapePeerGenerator.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

SpriteInfo Sprite(float w, float h, float border, int32_t id)
{
    SpriteInfo info;
    info.textureRect[2] = w;
    info.textureRect[3] = h;
    info.textureSize[0] = info.textureSize[2] = w * 2.0f;
    info.textureSize[1] = info.textureSize[3] = h;
    for (float& b : info.border)
        b = border;
    info.pixelsPerUnit = 32.0f;
    info.pivotY = 0.5f;
    info.textureId = id;
    info.uvScale[0] = 0.5f;
    info.uvScale[1] = 1.0f;
    return info;
}

// A closed wavy circle of `count` points; curved points get tangents along the circle.
struct ShapeInput
{
    SpriteShapeWorkingSet work;
    dynamic_array<SpriteInfo> sprites{kMemTempAlloc};
    dynamic_array<SpriteInfo> corners{kMemTempAlloc};
    // The same ranges for the peer generator, before their conversion.
    std::vector<sprite_shape_peer::PeerRange> peerRanges;

    // comb: in place of the circle, a closed comb of `count` linear points whose teeth turn by
    // right angles at every point, so that each point takes a corner sprite.
    ShapeInput(int count, bool curved, bool withCorners, bool comb = false)
    {
        GenerationSettings& s = work.settings;
        s.closed = true;
        s.openEnded = false;
        s.splineDetail = 16;
        s.cornerAngleThreshold = 10.0f;
        s.useSpriteBorders = true;
        s.hasFillTexture = true;
        s.fillTextureId = 1;
        s.fillTextureSize[0] = s.fillTextureSize[1] = s.fillTextureSize[2] = s.fillTextureSize[3] = 64.0f;
        s.fillTransform[0] = s.fillTransform[5] = s.fillTransform[10] = 1.0f;
        const float radius = static_cast<float>(count) * 0.5f;
        for (int i = 0; i < count && !comb; ++i)
        {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
            const float r = radius * (1.0f + 0.1f * std::sin(angle * 5.0f));
            ShapePoint p;
            p.position = ShapeVec{r * std::cos(angle), r * std::sin(angle), 0.0f, 0.0f};
            p.corner = 1;
            if (curved && i % 4 != 0)
            {
                p.mode = 1;
                const ShapeVec tangent{-std::sin(angle) * 0.3f * radius * 6.2831853f / static_cast<float>(count),
                                       std::cos(angle) * 0.3f * radius * 6.2831853f / static_cast<float>(count), 0.0f, 0.0f};
                p.rightTangent = tangent;
                p.leftTangent = -tangent;
            }
            work.points.push_back(p);
        }
        if (comb)
        {
            // Along the bottom from (0, 0) to (width, 0), then back along the top in teeth 2
            // units wide and high: (width, 3), (width - 2, 3), (width - 2, 5), (width - 4, 5), ...
            const int teeth = std::max(1, (count - 4) / 4);
            const float width = 4.0f * static_cast<float>(teeth);
            auto add = [this](float x, float y) {
                ShapePoint p;
                p.position = ShapeVec{x, y, 0.0f, 0.0f};
                p.corner = 1;
                work.points.push_back(p);
            };
            add(0.0f, 0.0f);
            add(width, 0.0f);
            for (int k = 0; k < teeth; ++k)
            {
                const float right = width - 4.0f * static_cast<float>(k);
                add(right, 3.0f);
                add(right - 2.0f, 3.0f);
                add(right - 2.0f, 5.0f);
                add(right - 4.0f, 5.0f);
            }
            add(0.0f, 3.0f);
        }
        // Four quadrant ranges, one sprite each.
        const float starts[4] = {-45.0f, 45.0f, 135.0f, -135.0f};
        InstanceID ids[4] = {1, 2, 3, 4};
        for (int k = 0; k < 4; ++k)
        {
            AngleRange range;
            range.start = starts[k] - 90.0f;
            range.end = starts[k];
            range.sprites.push_back(k);
            AngleRangeRecord record;
            ConvertAngleRange(range, ids, record, work.flatSprites);
            work.ranges.push_back(record);
            peerRanges.push_back(sprite_shape_peer::PeerRange{range.start, range.end, {k}});
            sprites.push_back(Sprite(64.0f, 32.0f, 8.0f, k + 1));
        }
        if (withCorners)
        {
            for (int k = 0; k < 8; ++k)
            {
                SpriteInfo corner = Sprite(32.0f, 32.0f, 0.0f, 10 + k);
                corner.cornerType = k;
                corners.push_back(corner);
            }
        }
    }
};

Mesh* NewMesh()
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->Reset();
    return mesh;
}

void SpriteShapeSampleFillMorix(benchmark::State& state)
{
    ShapeInput& input = *bench::RowValue([] { return new ShapeInput(64, true, false); }, [](ShapeInput* made) { delete made; });
    std::unique_ptr<ShapeGenerator> generator =
        BuildShapeGenerator(input.work.points, input.work.settings, input.work.ranges, input.sprites, input.corners);
    for (auto _ : state)
    {
        generator->builders[0].vertices.clear();
        generator->builders[0].indices.clear();
        ComputeSampleHeights(*generator);
        SampleSplineAndFill(*generator);
        benchmark::DoNotOptimize(generator->builders[0].indices.size());
    }
}

void SpriteShapeSampleFillPeer(benchmark::State& state)
{
    ShapeInput& input = *bench::RowValue([] { return new ShapeInput(64, true, false); }, [](ShapeInput* made) { delete made; });
    std::unique_ptr<ShapeGenerator> generator =
        BuildShapeGenerator(input.work.points, input.work.settings, input.work.ranges, input.sprites, input.corners);
    ComputeSampleHeights(*generator);
    SampleSplineAndFill(*generator);
    std::vector<float> outline;
    for (const ShapeVec& p : generator->fillOutline)
    {
        outline.push_back(p.x);
        outline.push_back(p.y);
    }
    for (auto _ : state)
    {
        TESStesselator* tess = tessNewTess(nullptr);
        tessAddContour(tess, 2, outline.data(), static_cast<int>(sizeof(float) * 2), static_cast<int>(outline.size() / 2));
        tessTesselate(tess, kTessWindingNonZero, kTessPolygons, 3, 2, nullptr);
        benchmark::DoNotOptimize(tessGetElementCount(tess));
        tessDeleteTess(tess);
    }
}

void SpriteShapeEdgesMorix(benchmark::State& state)
{
    ShapeInput& input = *bench::RowValue([] { return new ShapeInput(10000, false, false); }, [](ShapeInput* made) { delete made; });
    for (auto _ : state)
    {
        std::unique_ptr<ShapeGenerator> generator =
            BuildShapeGenerator(input.work.points, input.work.settings, input.work.ranges, input.sprites, input.corners);
        benchmark::DoNotOptimize(generator->segments.size());
    }
}

void SpriteShapeEdgesPeer(benchmark::State& state)
{
    ShapeInput& input = *bench::RowValue([] { return new ShapeInput(10000, false, false); }, [](ShapeInput* made) { delete made; });
    const dynamic_array<ShapePoint>& points = input.work.points;
    std::vector<float> headings(points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < points.size(); ++i)
        {
            const ShapeVec& a = points[i].position;
            const ShapeVec& b = points[(i + 1) % points.size()].position;
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float inverse = 1.0f / std::sqrt(dx * dx + dy * dy);
            const float heading = std::acos(dy * inverse) * 57.29578f;
            headings[i] = dx < 0.0f ? -heading : heading;
        }
        benchmark::DoNotOptimize(headings.data());
        benchmark::ClobberMemory();
    }
}

ShapeInput* MakeCircleInput() { return new ShapeInput(64, true, true); }
ShapeInput* MakeCombInput() { return new ShapeInput(64, false, true, true); }

template<ShapeInput* (*Make)()>
void SpriteShapeGenerateMorix(benchmark::State& state)
{
    ShapeInput& input = *bench::RowValue([] { return Make(); }, [](ShapeInput* made) { delete made; });
    Mesh* mesh = bench::RowValue([] { return NewMesh(); }, [](Mesh* made) { DestroyObjectImmediate(made); });
    dynamic_array<int32_t> result(kMemDynamicArray);
    for (auto _ : state)
    {
        result.clear();
        std::unique_ptr<ShapeGenerator> generator = RunShapeGenerator(input.work, input.sprites, input.corners);
        WriteShapeBuilders(*mesh, *generator, result);
        benchmark::DoNotOptimize(result.size());
    }
}

// Empty when the peer's builders match the engine's: the same index lists, and vertices within
// 1e-4 (both round in single precision, in orders that may differ by a bit).
std::string CompareWithEngine(const ShapeGenerator& engine, const std::vector<sprite_shape_peer::PeerBuilder>& peer)
{
    if (engine.builders.size() != peer.size())
        return "builder counts differ: " + std::to_string(engine.builders.size()) + " and " + std::to_string(peer.size());
    for (size_t b = 0; b < peer.size(); ++b)
    {
        const SubMeshBuilder& e = engine.builders[b];
        const sprite_shape_peer::PeerBuilder& p = peer[b];
        const std::string where = "builder " + std::to_string(b) + ": ";
        if (e.vertices.size() != p.vertices.size() || e.indices.size() != p.indices.size())
            return where + "sizes differ";
        for (size_t i = 0; i < p.indices.size(); ++i)
            if (e.indices[i] != p.indices[i])
                return where + "index " + std::to_string(i) + " differs";
        for (size_t v = 0; v < p.vertices.size(); ++v)
        {
            const ShapeVertex& ev = e.vertices[v];
            const sprite_shape_peer::PeerVertex& pv = p.vertices[v];
            const float differences[5] = {ev.x - pv.x, ev.y - pv.y, ev.z - pv.z, ev.u - pv.u, ev.v - pv.v};
            for (float d : differences)
                if (!(std::fabs(d) <= 1e-4f))
                    return where + "vertex " + std::to_string(v) + " differs";
        }
    }
    return {};
}

template<ShapeInput* (*Make)()>
void SpriteShapeGeneratePeer(benchmark::State& state)
{
    ShapeInput& input = *bench::RowValue([] { return Make(); }, [](ShapeInput* made) { delete made; });
    Mesh* mesh = bench::RowValue([] { return NewMesh(); }, [](Mesh* made) { DestroyObjectImmediate(made); });
    const std::unique_ptr<ShapeGenerator> engine = RunShapeGenerator(input.work, input.sprites, input.corners);
    const std::string difference = CompareWithEngine(
        *engine, sprite_shape_peer::GenerateShape(input.work.settings, input.work.points, input.peerRanges, input.sprites, input.corners));
    if (!difference.empty())
    {
        state.SkipWithError(("the peer generator's geometry is not the engine's: " + difference).c_str());
        return;
    }
    // What the shape exercises, so that a reader sees the work both rows do.
    size_t fillVertices = engine->builders[0].vertices.size(), edgeVertices = 0, cornerVertices = 0;
    for (size_t b = 1; b < engine->builders.size(); ++b)
        (static_cast<int32_t>(b) < engine->cornerBuilderBase ? edgeVertices : cornerVertices) += engine->builders[b].vertices.size();
    state.counters["fill_vertices"] = static_cast<double>(fillVertices);
    state.counters["edge_vertices"] = static_cast<double>(edgeVertices);
    state.counters["corner_vertices"] = static_cast<double>(cornerVertices);
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<std::vector<uint16_t>> indices;
    for (auto _ : state)
    {
        const std::vector<sprite_shape_peer::PeerBuilder> builders =
            sprite_shape_peer::GenerateShape(input.work.settings, input.work.points, input.peerRanges, input.sprites, input.corners);
        positions.clear();
        uvs.clear();
        indices.clear();
        for (const sprite_shape_peer::PeerBuilder& builder : builders)
        {
            if (builder.indices.empty())
                continue;
            const uint16_t base = static_cast<uint16_t>(positions.size());
            indices.emplace_back();
            for (const sprite_shape_peer::PeerVertex& v : builder.vertices)
            {
                positions.emplace_back(v.x, v.y, v.z);
                uvs.emplace_back(v.u, v.v);
            }
            for (uint16_t index : builder.indices)
                indices.back().push_back(static_cast<uint16_t>(index + base));
        }
        mesh->SetSubMeshCount(0, false);
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetUVVector2(0, uvs.data(), static_cast<uint32_t>(uvs.size()));
        mesh->SetSubMeshCount(static_cast<uint32_t>(indices.size()), false);
        for (size_t s = 0; s < indices.size(); ++s)
            mesh->SetIndices(indices[s].data(), static_cast<uint32_t>(indices[s].size()), static_cast<uint32_t>(s), kMeshTopologyTriangles,
                             false, 0);
        benchmark::DoNotOptimize(mesh->GetTotalIndexCount());
    }
}

BENCHMARK(SpriteShapeSampleFillMorix)->Name("SpriteShapeSampleFill/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeSampleFillPeer)->Name("SpriteShapeSampleFill/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeEdgesMorix)->Name("SpriteShapeEdges/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeEdgesPeer)->Name("SpriteShapeEdges/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeGenerateMorix<MakeCircleInput>)->Name("SpriteShapeGenerate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeGeneratePeer<MakeCircleInput>)->Name("SpriteShapeGenerate/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeGenerateMorix<MakeCombInput>)->Name("SpriteShapeGenerateCorners/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteShapeGeneratePeer<MakeCombInput>)->Name("SpriteShapeGenerateCorners/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
