// Skinning on the processor: the four-bone kernel with position, normal and tangent over 20k
// vertices beside a per-vertex Eigen loop doing the same blend and transforms, and blend
// shapes (10 active channels of 5 % sparse frames) beside a copy plus dense delta adds.

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/GraphicsAssets/Mesh/BlendShapeData.h"
#include "Runtime/GraphicsAssets/Skinning/BlendShapeApplication.h"
#include "Runtime/GraphicsAssets/Skinning/SkinningKernels.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kSkinBenchVertices = 20000;
constexpr int32_t kSkinBenchBones = 60;
// Bytes in one vertex of ten floats: position at 0, normal at 12 and a four-float tangent at 24.
// The arrays sized with * 10 and the offsets in the records depend on this layout.
constexpr int32_t kSkinBenchStride = 40;

// Owns the vertex arrays and a record that points into them. The vectors must not be resized, nor
// the struct copied, while the record is in use.
struct SkinBenchData
{
    std::vector<float> source = std::vector<float>(size_t(kSkinBenchVertices) * 10);
    std::vector<float> output = std::vector<float>(size_t(kSkinBenchVertices) * 10);
    std::vector<BoneWeights4> influences = std::vector<BoneWeights4>(kSkinBenchVertices);
    SkinningRecord* record = SkinningRecord::Create(kSkinBenchBones, 0);

    SkinBenchData()
    {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& f : source)
            f = unit(random);
        for (int32_t v = 0; v < kSkinBenchVertices; ++v)
        {
            // Neighbouring vertices share bones, as in a real mesh.
            for (int k = 0; k < 4; ++k)
            {
                // Four equal weights add up to 1, so the blend neither scales the vertex nor lets
                // any bone drop out.
                influences[v].weight[k] = 0.25f;
                // Each run of 300 vertices uses four consecutive bones: vertices 0 to 299 use 0 to
                // 3. The remainder wraps the index at the end of the list, so vertex 17100 uses
                // 57, 58, 59 and 0.
                influences[v].boneIndex[k] = (v / 300 + k) % kSkinBenchBones;
            }
        }
        // The quaternion's parts are picked to keep its length close to 1, and the scale is 1, so
        // the matrices are close to a rotation with a translation.
        for (int32_t b = 0; b < kSkinBenchBones; ++b)
            record->boneMatrices[b].SetTRS(Vector3f(unit(random), unit(random), unit(random)),
                                           Quaternionf(0.1f * unit(random), 0.2f, 0.3f, 0.927f), Vector3f(1, 1, 1));
        record->bonesPerVertex = 4;
        record->boneCount = kSkinBenchBones;
        // The record borrows these arrays; they remain the property of the vectors above.
        record->boneInfluences = influences.data();
        record->sourceVertices = source.data();
        record->outputVertices = output.data();
        // Source and output share one layout, so the offsets below hold for both.
        record->sourceStride = record->outputStride = kSkinBenchStride;
        record->normalOffset = 12;
        record->tangentOffset = 24;
        record->hasNormals = record->hasTangents = 1;
        record->vertexCount = kSkinBenchVertices;
    }
    // Gives back the record made by SkinningRecord::Create. The borrowed arrays are freed by their
    // vectors afterwards, since members are destroyed after this body.
    ~SkinBenchData() { SkinningRecord::Release(record); }
};

void SkinFourBonesMorix(benchmark::State& state)
{
    SkinBenchData data;
    for (auto _ : state)
    {
        SkinVertices(*data.record);
        benchmark::ClobberMemory();
    }
    // Counts vertices as items, so the report shows vertices per second and not only the time of a
    // whole pass.
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertices);
}

void SkinFourBonesPeer(benchmark::State& state)
{
    SkinBenchData data;
    std::vector<Eigen::Matrix4f> bones(kSkinBenchBones);
    // Eigen matrices are column-major by default, so the sixteen floats are taken over as they
    // lie, column after column. The conversion is done before the loop and is not timed.
    for (int32_t b = 0; b < kSkinBenchBones; ++b)
        bones[b] = Eigen::Map<const Eigen::Matrix4f>(data.record->boneMatrices[b].m_Data);
    for (auto _ : state)
    {
        const float* s = data.source.data();
        float* o = data.output.data();
        // Both pointers move on ten floats a vertex, which is the 40-byte stride.
        for (int32_t v = 0; v < kSkinBenchVertices; ++v, s += 10, o += 10)
        {
            const BoneWeights4& w = data.influences[v];
            // The four bone matrices are blended first and the result is then applied to position,
            // normal and tangent. Naming the type Matrix4f makes Eigen evaluate the sum once; with
            // auto the expression would be worked out again at each use.
            const Eigen::Matrix4f m = bones[w.boneIndex[0]] * w.weight[0] + bones[w.boneIndex[1]] * w.weight[1] +
                                      bones[w.boneIndex[2]] * w.weight[2] + bones[w.boneIndex[3]] * w.weight[3];
            // The fourth component of 1 lets the matrix's translation act on the position; it is
            // dropped again from the result.
            Eigen::Map<Eigen::Vector3f>{o} = (m * Eigen::Vector4f(s[0], s[1], s[2], 1.0f)).head<3>();
            // Normal and tangent are directions, so they go through the upper 3 by 3 part and take
            // no translation. They are not normalised afterwards.
            Eigen::Map<Eigen::Vector3f>{o + 3} = m.topLeftCorner<3, 3>() * Eigen::Map<const Eigen::Vector3f>(s + 3);
            Eigen::Map<Eigen::Vector3f>{o + 6} = m.topLeftCorner<3, 3>() * Eigen::Map<const Eigen::Vector3f>(s + 6);
            // The tangent's fourth component is not part of the direction and is copied unchanged.
            o[9] = s[9];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertices);
}

constexpr int kBlendBenchChannels = 10;

// Holds the same deltas twice: sparse, as a list of the affected vertices for ApplyBlendShapes,
// and dense, with ten floats for every vertex, for the plain loop. A change to one has to be made
// to the other. The record points at sibling members, so the struct must not be copied.
struct BlendBenchData
{
    std::vector<float> source = std::vector<float>(size_t(kSkinBenchVertices) * 10, 0.5f);
    std::vector<float> output = std::vector<float>(size_t(kSkinBenchVertices) * 10);
    std::vector<std::vector<float>> dense;
    // Half of the full weight of 100 given to each frame, so a position delta of 0.1 adds 0.05.
    std::vector<float> weights = std::vector<float>(kBlendBenchChannels, 50.0f);
    BlendShapeData shapes;
    SkinningRecord record;

    BlendBenchData()
    {
        std::mt19937 random(2);
        for (int c = 0; c < kBlendBenchChannels; ++c)
        {
            MeshBlendShapeChannel channel;
            // Each channel has a single frame, and channel c uses frame c because one frame is
            // appended for each channel.
            channel.frameIndex = c;
            channel.frameCount = 1;
            shapes.channels.emplace_back(std::move(channel));
            MeshBlendShape frame;
            // All frames share one vertex list. The start is noted before this frame's vertices
            // are appended, and the count is later taken as the growth since then.
            frame.firstVertex = uint32_t(shapes.vertices.size());
            frame.hasNormals = frame.hasTangents = true;
            dense.emplace_back(size_t(kSkinBenchVertices) * 10, 0.0f);
            for (int32_t v = 0; v < kSkinBenchVertices; ++v)
            {
                // Keeps about one vertex in twenty, so roughly 1000 of the 20000 in each channel.
                // The generator's fixed seed makes the choice repeatable.
                if (random() % 20 != 0)
                    continue;
                BlendShapeVertex e;
                e.vertex = Vector3f(0.1f, 0.2f, 0.3f);
                e.normal = Vector3f(0.01f, 0.0f, 0.0f);
                e.tangent = Vector3f(0.0f, 0.01f, 0.0f);
                // The sparse entry carries its vertex number, since its place in the list says
                // nothing about which vertex it changes.
                e.index = uint32_t(v);
                shapes.vertices.push_back(e);
                float* d = dense.back().data() + size_t(v) * 10;
                // Writes the same deltas in the ten-float layout: 0 to 2 are the position, 3 is
                // the normal's x and 7 the tangent's y. The other floats stay zero, among them the
                // tangent's fourth component at 9.
                d[0] = 0.1f, d[1] = 0.2f, d[2] = 0.3f, d[3] = 0.01f, d[7] = 0.01f;
            }
            frame.vertexCount = uint32_t(shapes.vertices.size()) - frame.firstVertex;
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
        }
        // This record is a plain member and gets no bones or output pointer; the destination goes
        // to ApplyBlendShapes as an argument.
        record.sourceVertices = source.data();
        record.sourceStride = kSkinBenchStride;
        record.vertexCount = kSkinBenchVertices;
        record.normalOffset = 12;
        record.tangentOffset = 24;
        record.hasNormals = record.hasTangents = 1;
        record.blendShapeWeights = weights.data();
        record.blendShapeCount = kBlendBenchChannels;
        record.blendShapeData = &shapes;
    }
};

void BlendShapesMorix(benchmark::State& state)
{
    BlendBenchData data;
    for (auto _ : state)
    {
        ApplyBlendShapes(data.record, data.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertices);
}

void BlendShapesPeer(benchmark::State& state)
{
    BlendBenchData data;
    for (auto _ : state)
    {
        // The deltas are added onto the output, so each iteration starts from a new copy of the
        // source. Without the copy they would pile up from one iteration to the next.
        std::memcpy(data.output.data(), data.source.data(), data.source.size() * sizeof(float));
        for (int c = 0; c < kBlendBenchChannels; ++c)
        {
            // A weight of 50 out of 100 becomes a factor of 0.5.
            const float w = data.weights[c] / 100.0f;
            const float* d = data.dense[c].data();
            float* o = data.output.data();
            // Runs over all 200000 floats for each channel, zero deltas included, which makes
            // 2,000,000 additions an iteration. The sparse list has about 1000 vertices a channel
            // to visit instead.
            for (size_t i = 0; i < data.output.size(); ++i)
                o[i] += d[i] * w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertices);
}
} // namespace

BENCHMARK(SkinFourBonesMorix)->Name("SkinFourBonesPositionNormalTangent/Morix");
BENCHMARK(SkinFourBonesPeer)->Name("SkinFourBonesPositionNormalTangent/Peer");
BENCHMARK(BlendShapesMorix)->Name("BlendShapesTenSparseChannels/Morix");
BENCHMARK(BlendShapesPeer)->Name("BlendShapesTenSparseChannels/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
