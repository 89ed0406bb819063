// Batch vertex transform: pieces of 300 vertices with position, normal and tangent written
// into a packed batch, beside the same transform written as an Eigen loop.

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GraphicsFormats/Vertex/BatchVertexTransform.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Both benchmarks transform one source piece 64 times and write the results one after another, so
// the output grows through memory while the input stays the same. BatchBenchData gives each side
// the same vertices and matrix. The engine is handed byte offsets and a stride, while the Eigen
// loop steps through the same layout in floats.
constexpr uint32_t kBatchPieceVertices = 300;
constexpr uint32_t kBatchPieces = 64;
// 12 + 12 + 16 bytes, or the 10 floats by which the Eigen loop advances.
constexpr uint32_t kBatchSourceStride = 40; // position, normal, tangent

struct BatchBenchData
{
    std::vector<float> source;
    std::vector<float> out;
    Matrix4x4f matrix;

    BatchBenchData() : source(kBatchPieceVertices * kBatchSourceStride / 4), out(kBatchPieces * kBatchPieceVertices * 10)
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 97) * 0.01f - 0.3f;
        // With unit scale the upper 3x3 is a rotation, so normals can go through it without an
        // inverse transpose.
        matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.1f, 0.2f, 0.3f, 0.927f), Vector3f(1, 1, 1));
    }
};

void BatchTransformMorix(benchmark::State& state)
{
    BatchBenchData data;
    for (auto _ : state)
    {
        void* out = data.out.data();
        // The returned pointer is where the next piece starts. Offsets 12 and 24 are the normal
        // and tangent, matching s + 3 and s + 6 in the peer.
        for (uint32_t p = 0; p < kBatchPieces; ++p)
            out = TransformVerticesForBatch(out, data.matrix, kBatchPieceVertices, data.source.data(), 12, 24, kBatchSourceStride, nullptr,
                                            0, 0, kBatchVertexFlagsNone, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatchPieces * kBatchPieceVertices);
}

void BatchTransformPeer(benchmark::State& state)
{
    BatchBenchData data;
    // Reads the matrix in place as column-major, so data has to outlive the map.
    const Eigen::Map<const Eigen::Matrix4f> m(data.matrix.m_Data);
    const Eigen::Matrix3f m3 = m.topLeftCorner<3, 3>();
    const Eigen::Vector3f t = m.col(3).head<3>();
    for (auto _ : state)
    {
        float* out = data.out.data();
        for (uint32_t p = 0; p < kBatchPieces; ++p)
        {
            const float* s = data.source.data();
            for (uint32_t v = 0; v < kBatchPieceVertices; ++v, s += 10, out += 10)
            {
                Eigen::Map<Eigen::Vector3f>{out} = m3 * Eigen::Map<const Eigen::Vector3f>(s) + t;
                Eigen::Map<Eigen::Vector3f>{out + 3} = m3 * Eigen::Map<const Eigen::Vector3f>(s + 3);
                Eigen::Map<Eigen::Vector3f>{out + 6} = m3 * Eigen::Map<const Eigen::Vector3f>(s + 6);
                // The tangent's fourth component is copied, since rotation and translation do not
                // apply to it.
                out[9] = s[9];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatchPieces * kBatchPieceVertices);
}
} // namespace

BENCHMARK(BatchTransformMorix)->Name("BatchVertexTransform/Morix");
BENCHMARK(BatchTransformPeer)->Name("BatchVertexTransform/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
