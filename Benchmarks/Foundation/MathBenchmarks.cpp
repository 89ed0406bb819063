// 4x4 matrix product, full inverse and point transforms, each beside GLM's equivalent.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rotations.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Times three kinds of 4x4 matrix work on identical input for both libraries. MakeMatrices and
// MakePoints build the data from fixed seeds and index patterns, ToGlm and PointMatrix carry it
// over to the peer, and each benchmark then overwrites one preallocated output array per
// iteration. Input building, conversion and allocation stay ahead of the timed loop, so only the
// arithmetic and its loads and stores are measured. Paired benchmarks must keep the same seeds and
// counts, or their rates stop being comparable.
constexpr size_t kMatrixCount = 1024;
constexpr size_t kPointCount = 1 << 20;

// The same well-conditioned matrices for both sides.
std::vector<morix::Matrix4x4f> MakeMatrices(uint32_t seed)
{
    std::vector<morix::Matrix4x4f> matrices(kMatrixCount);
    uint32_t state = seed;
    // Captures state by reference, so one sequence runs on through all the matrices and no
    // reseeding makes them alike. The multiply and add wrap modulo 2^32, as unsigned arithmetic
    // does.
    auto next = [&state]() {
        // With seed 1 the first state is 1015568748.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and map to [-1, 1): 1015568748 >> 8 is 3967065,
        // which divided by 2^24 is about 0.236 and ends as about -0.527.
        return static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
    };
    for (morix::Matrix4x4f& m : matrices)
    {
        for (float& e : m.m_Data)
            e = next();
        // Lifts each diagonal element to between 3 and 5, while the other three of its row add up
        // to at most 3 in magnitude. That dominance keeps the inverse benchmarks from dividing by
        // tiny determinants.
        for (int d = 0; d < 4; ++d)
            m.Get(d, d) += 4.0f;
    }
    return matrices;
}

std::vector<glm::mat4> ToGlm(const std::vector<morix::Matrix4x4f>& matrices)
{
    std::vector<glm::mat4> out;
    out.reserve(matrices.size());
    // make_mat4 takes the 16 floats in storage order, with no transpose on the way.
    for (const morix::Matrix4x4f& m : matrices)
        out.push_back(glm::make_mat4(m.m_Data));
    return out;
}

void MatrixProductMorix(benchmark::State& state)
{
    const std::vector<morix::Matrix4x4f> a = MakeMatrices(1), b = MakeMatrices(2);
    std::vector<morix::Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
            out[i] = a[i] * b[i];
        // The pointer escapes here and ClobberMemory makes the compiler assume that the array is
        // read, so it can't drop the products as unused.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One item is one matrix, 1024 an iteration, which makes the reported rate matrices per
    // second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMatrixCount);
}

void MatrixProductPeer(benchmark::State& state)
{
    const std::vector<glm::mat4> a = ToGlm(MakeMatrices(1)), b = ToGlm(MakeMatrices(2));
    std::vector<glm::mat4> out(kMatrixCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
            out[i] = a[i] * b[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMatrixCount);
}

void MatrixInverseMorix(benchmark::State& state)
{
    const std::vector<morix::Matrix4x4f> a = MakeMatrices(3);
    std::vector<morix::Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
            a[i].InvertFull(out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMatrixCount);
}

void MatrixInversePeer(benchmark::State& state)
{
    // Seed 3 has to match MatrixInverseMorix, since the cost is compared on the same values.
    const std::vector<glm::mat4> a = ToGlm(MakeMatrices(3));
    std::vector<glm::mat4> out(kMatrixCount);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kMatrixCount; ++i)
            out[i] = glm::inverse(a[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMatrixCount);
}

std::vector<morix::Vector3f> MakePoints()
{
    std::vector<morix::Vector3f> points(kPointCount);
    // The periods 1000, 777 and 313 share no factor, so no point repeats within the 2^20. Index
    // 1000 gives (0, 223 * -0.02, 61 * 0.03) = (0, -4.46, 1.83).
    for (size_t i = 0; i < kPointCount; ++i)
        points[i] = morix::Vector3f(float(i % 1000) * 0.01f, float(i % 777) * -0.02f, float(i % 313) * 0.03f);
    return points;
}

morix::Matrix4x4f PointMatrix()
{
    morix::Matrix4x4f m;
    // Translation, rotation and uneven scale together leave no trivial matrix that would flatter
    // either side.
    m.SetTRS(morix::Vector3f(1, 2, 3), morix::EulerToQuaternion(morix::Vector3f(0.3f, 0.5f, 0.7f)), morix::Vector3f(2, 3, 4));
    return m;
}

void TransformPointsMorix(benchmark::State& state)
{
    const std::vector<morix::Vector3f> in = MakePoints();
    std::vector<morix::Vector3f> out(kPointCount);
    const morix::Matrix4x4f m = PointMatrix();
    for (auto _ : state)
    {
        morix::TransformPoints3x4(m, in.data(), out.data(), static_cast<int>(kPointCount));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointCount);
}

void TransformPointsPeer(benchmark::State& state)
{
    const std::vector<morix::Vector3f> source = MakePoints();
    std::vector<glm::vec3> in(kPointCount), out(kPointCount);
    for (size_t i = 0; i < kPointCount; ++i)
        in[i] = glm::vec3(source[i].x, source[i].y, source[i].z);
    const glm::mat4 m = glm::make_mat4(PointMatrix().m_Data);
    for (auto _ : state)
    {
        // The matrix is affine, so w stays 1 and cutting the result to a vec3 loses nothing.
        for (size_t i = 0; i < kPointCount; ++i)
            out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPointCount);
}
} // namespace

BENCHMARK(MatrixProductMorix)->Name("BM_MatrixProduct4x4/Morix");
BENCHMARK(MatrixProductPeer)->Name("BM_MatrixProduct4x4/Peer");
BENCHMARK(MatrixInverseMorix)->Name("BM_MatrixInverseFull/Morix");
BENCHMARK(MatrixInversePeer)->Name("BM_MatrixInverseFull/Peer");
BENCHMARK(TransformPointsMorix)->Name("BM_TransformPoints1M/Morix");
BENCHMARK(TransformPointsPeer)->Name("BM_TransformPoints1M/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
