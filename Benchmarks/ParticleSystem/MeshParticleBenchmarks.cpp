// Mesh particles, each engine path beside a plain peer doing the same work.
//
// - MeshParticleCopies: GenerateMeshParticleGeometry writing 10,000 copies of a 24-vertex mesh
//   with normals and colours (position, normal, colour: 28-byte vertices, and the indices), against
//   a scalar loop that builds each particle's matrix from its position and size and writes the
//   same vertices and indices through a 4x4 transform per vertex.
// - MeshParticleRandomFour: GenerateRandomMeshParticleGeometry picking among four meshes of that
//   size by seed, against GenerateMeshParticleGeometry with one of them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Modules/ParticleSystem/Geometry/MeshParticleGeometry.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderScratch.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Builds a scene of ten thousand mesh particles and times the writing of its vertex and index
// buffers. MeshScene fills four meshes, the particle columns, the tint colours and the output
// buffers outside the timed loops; its Run packs them into an input and picks the single-mesh or
// the random generator from the mesh count. The copies peer skips Run and reads the fixture's
// meshes, columns and colours directly, writing into the fixture's two output buffers. The
// random-four peer is Run with one mesh, so that pair shows what picking a mesh per particle
// costs.
constexpr size_t kCopies = 10000;
constexpr uint32_t kMeshVertices = 24;
constexpr uint32_t kMeshIndices = 36;
// Bytes per output vertex: 12 for the position, 12 for the normal, 4 for the colour. It has to
// agree with the stream list set in MeshScene and with the offsets 0, 12 and 24 the peer writes
// at.
constexpr uint32_t kStride = 28;

// The list entries keep a raw pointer into indices, so that vector must not grow once the entries
// are set. A copied scene would still point into the original and release the same meshes a second
// time.
struct MeshScene
{
    MeshSharedData* meshes[4] = {};
    std::vector<uint16_t> indices;
    ParticleStore store{kMemParticles};
    ParticleRenderScratch scratch;
    ParticleRenderSnapshot render;
    ParticleParameterSnapshot parameters;
    MeshParticleList list;
    std::vector<uint8_t> vertices;
    // Declared as 16-bit but filled with 32-bit indices, so an index takes two elements.
    std::vector<uint16_t> output;

    MeshScene()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Filled before the mesh loop, since the entries take indices.data(). The modulo keeps an
        // index within 0 to 23, inside the mesh.
        for (uint32_t k = 0; k < kMeshIndices; ++k)
            indices.push_back(static_cast<uint16_t>(random() % kMeshVertices));
        for (int m = 0; m < 4; ++m)
        {
            meshes[m] = CreateMeshSharedData(kMemDefault);
            VertexData& data = meshes[m]->vertexData;
            data.Resize(kMeshVertices, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor, 0,
                        DefaultStreamLayout, DefaultChannelFormats);
            for (uint32_t v = 0; v < kMeshVertices; ++v)
            {
                // A braced list is evaluated left to right, so the six draws land in a fixed
                // order: three for the position, then three for the normal.
                const float values[6] = {unit(random), unit(random), unit(random), unit(random), unit(random), unit(random)};
                std::memcpy(data.GetChannelDataPtr(kShaderChannelVertex) + v * data.GetChannelStride(kShaderChannelVertex), values, 12);
                std::memcpy(data.GetChannelDataPtr(kShaderChannelNormal) + v * data.GetChannelStride(kShaderChannelNormal), values + 3, 12);
                const uint32_t color = static_cast<uint32_t>(random());
                std::memcpy(data.GetChannelDataPtr(kShaderChannelColor) + v * data.GetChannelStride(kShaderChannelColor), &color, 4);
            }
            MeshParticleEntry& entry = list.entries[m];
            entry.sharedData = meshes[m];
            entry.vertexCount = kMeshVertices;
            entry.indices = indices.data();
            entry.indexCount = kMeshIndices;
            // The source indices are two bytes wide while the output format below is 32-bit, so
            // they are widened on the way.
            entry.indexSize = 2;
        }
        // 10,000 copies of 24 vertices make 240,000 vertices, more than the 65,536 a 16-bit index
        // can address.
        list.indexFormat = ParticleIndexFormat::k32Bit;
        store.Reserve(kCopies);
        store.Resize(kCopies);
        store.EnableRotationAxis();
        for (size_t i = 0; i < kCopies; ++i)
        {
            store.Floats(kParticlePositionX)[i] = unit(random) * 10.0f;
            store.Floats(kParticlePositionY)[i] = unit(random) * 10.0f;
            store.Floats(kParticlePositionZ)[i] = unit(random) * 10.0f;
            // Sizes fall between 0.5 and 1.5, so no particle collapses to a point.
            store.Floats(kParticleStartSizeX)[i] = 1.0f + unit(random) * 0.5f;
            store.Floats(kParticleRotationZ)[i] = unit(random);
            store.Floats(kParticleAgePercent)[i] = 10.0f;
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(random());
            for (ParticleArrayId id : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ, kParticleModuleVelocityX,
                                       kParticleModuleVelocityY, kParticleModuleVelocityZ})
                store.Floats(id)[i] = 0.0f;
        }
        scratch.Allocate(kCopies, false, false);
        // Runs to the scratch's own capacity, not to kCopies, so any slots beyond the last
        // particle hold a defined colour too.
        for (size_t i = 0; i < scratch.capacity; ++i)
            scratch.colors[i] = ColorRGBA32(200, 150, 100, 255);
        render.cameraToWorld.SetIdentity();
        render.particleToWorld.SetIdentity();
        render.localAlignment.SetIdentity();
        parameters.renderMode = kParticleSystemRenderMesh;
        parameters.renderAlignment = kParticleAlignWorld;
        // The streams are listed in the order their bytes are laid out, closed by the end marker.
        // A stream added here also changes vertexStride, the vertex buffer's size and the peer's
        // writes.
        parameters.activeVertexStreams[0] = kParticleStreamPosition;
        parameters.activeVertexStreams[1] = kParticleStreamNormal;
        parameters.activeVertexStreams[2] = kParticleStreamColor;
        parameters.activeVertexStreams[3] = kParticleStreamListEnd;
        parameters.vertexStride = kStride;
        vertices.resize(size_t(kCopies) * kMeshVertices * kStride);
        // 360,000 indices of four bytes need 720,000 16-bit elements, hence the factor 2.
        output.resize(size_t(kCopies) * kMeshIndices * 2);
    }
    ~MeshScene()
    {
        scratch.Release();
        for (MeshSharedData* mesh : meshes)
            ReleaseMeshSharedData(mesh);
    }
    // The count says how many list entries are in play and also selects the generator. It may be 1
    // to 4, as the constructor fills four entries.
    MeshParticleGeometryResult Run(uint32_t meshCount)
    {
        list.count = meshCount;
        MeshParticleGeometryInput input;
        input.meshes = &list;
        input.render = &render;
        input.parameters = &parameters;
        input.store = &store;
        input.scratch = &scratch;
        input.vertices = vertices.data();
        input.indices = output.data();
        // Capacities count vertices and indices, not bytes: 240,000 and 360,000, which is exact
        // for 10,000 particles and leaves no slack.
        input.vertexCapacity = static_cast<uint32_t>(kCopies * kMeshVertices);
        input.indexCapacity = static_cast<uint32_t>(kCopies * kMeshIndices);
        return meshCount == 1 ? GenerateMeshParticleGeometry(input) : GenerateRandomMeshParticleGeometry(input);
    }
};

void MeshParticleCopiesMorix(benchmark::State& state)
{
    MeshScene& scene = bench::RowFixture<MeshScene>();
    for (auto _ : state)
    {
        // DoNotOptimize keeps the result alive and ClobberMemory makes the buffer writes count as
        // observed, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(scene.Run(1));
        benchmark::ClobberMemory();
    }
    // Items are particles, so the reported rates of the two rows can be compared directly.
    state.SetItemsProcessed(state.iterations() * int64_t(kCopies));
}

void MeshParticleCopiesPeer(benchmark::State& state)
{
    MeshScene& scene = bench::RowFixture<MeshScene>();
    const VertexData& data = scene.meshes[0]->vertexData;
    const uint8_t* positions = data.GetChannelDataPtr(kShaderChannelVertex);
    const uint8_t* normals = data.GetChannelDataPtr(kShaderChannelNormal);
    const uint8_t* colors = data.GetChannelDataPtr(kShaderChannelColor);
    // One stride serves positions, normals and colours, which relies on the three channels being
    // interleaved in a single stream.
    const uint32_t stride = data.GetChannelStride(kShaderChannelVertex);
    const float* px = scene.store.Floats(kParticlePositionX);
    const float* py = scene.store.Floats(kParticlePositionY);
    const float* pz = scene.store.Floats(kParticlePositionZ);
    const float* sizes = scene.store.Floats(kParticleStartSizeX);
    for (auto _ : state)
    {
        uint8_t* out = scene.vertices.data();
        uint32_t* indexOut = reinterpret_cast<uint32_t*>(scene.output.data());
        for (size_t i = 0; i < kCopies; ++i)
        {
            Matrix4x4f m;
            m.SetIdentity();
            // The X size scales the three axes alike. For size 0.5 and position (4, 0, 0), the
            // mesh point (2, 0, 0) lands at (5, 0, 0).
            m(0, 0) = m(1, 1) = m(2, 2) = sizes[i];
            m.SetPosition(Vector3f(px[i], py[i], pz[i]));
            const ColorRGBA32 tint = scene.scratch.colors[i];
            for (uint32_t v = 0; v < kMeshVertices; ++v)
            {
                Vector3f p;
                Vector3f n;
                std::memcpy(&p, positions + v * stride, 12);
                std::memcpy(&n, normals + v * stride, 12);
                const Vector3f world = m.MultiplyPoint3(p);
                // Transformed as a direction: the translation is left out, or the particle's
                // position would leak into the normal.
                const Vector3f turned = m.MultiplyVector3(n);
                std::memcpy(out, &world, 12);
                std::memcpy(out + 12, &turned, 12);
                const uint8_t* c = colors + v * stride;
                // Adding 1 before the shift lets a full channel pass the tint unchanged: 255 with
                // tint 200 gives 256 * 200 >> 8 = 200, and 127 gives 100. The largest result is
                // 255, so the cast loses nothing.
                out[24] = static_cast<uint8_t>(((c[0] + 1u) * tint.r) >> 8);
                out[25] = static_cast<uint8_t>(((c[1] + 1u) * tint.g) >> 8);
                out[26] = static_cast<uint8_t>(((c[2] + 1u) * tint.b) >> 8);
                out[27] = static_cast<uint8_t>(((c[3] + 1u) * tint.a) >> 8);
                out += kStride;
            }
            // Moves the mesh's indices to this particle's block of vertices. Particle 2 starts at
            // vertex 48, so its mesh index 5 becomes 53.
            const uint32_t base = static_cast<uint32_t>(i * kMeshVertices);
            for (uint32_t k = 0; k < kMeshIndices; ++k)
                indexOut[k] = scene.indices[k] + base;
            indexOut += kMeshIndices;
        }
        benchmark::DoNotOptimize(scene.vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCopies));
}

void MeshParticleRandomFourMorix(benchmark::State& state)
{
    MeshScene& scene = bench::RowFixture<MeshScene>();
    for (auto _ : state)
    {
        // The particle seeds were drawn at random in the fixture, so they come in no order that
        // would favour runs of one mesh.
        benchmark::DoNotOptimize(scene.Run(4));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCopies));
}

void MeshParticleRandomFourPeer(benchmark::State& state)
{
    MeshScene& scene = bench::RowFixture<MeshScene>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.Run(1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kCopies));
}
} // namespace

// The part of the name before the slash pairs a row with its peer, so a benchmark filter on that
// part runs both.
BENCHMARK(MeshParticleCopiesMorix)->Name("MeshParticleCopies/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshParticleCopiesPeer)->Name("MeshParticleCopies/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshParticleRandomFourMorix)->Name("MeshParticleRandomFour/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MeshParticleRandomFourPeer)->Name("MeshParticleRandomFour/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
