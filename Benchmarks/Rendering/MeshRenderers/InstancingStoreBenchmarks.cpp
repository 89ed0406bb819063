// The instancing store of a script's instanced draw: 256 matrices and a block of four properties
// made into a new store (room reserved first, the block copied, the matrices added) and handed
// to the renderer, which frees the previous one, against one copy of the 256 matrices into a
// buffer made before the timing (the least any such draw does with its matrices).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kMatrices = 256;

const std::vector<Matrix4x4f>& Matrices()
{
    static const std::vector<Matrix4x4f> matrices = [] {
        std::vector<Matrix4x4f> made(kMatrices);
        for (int32_t i = 0; i < kMatrices; ++i)
            made[size_t(i)].SetTranslate(Vector3f(float(i % 16), float(i / 16), 0.0f));
        return made;
    }();
    return matrices;
}

void InstancingStoreMorix(benchmark::State& state)
{
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
    block->SetFloat(ShaderPropertyNameToID("_Glossiness"), kShaderPropertyFlagsNone, 0.5f);
    block->SetFloat(ShaderPropertyNameToID("_Metallic"), kShaderPropertyFlagsNone, 0.25f);
    block->SetVector(ShaderPropertyNameToID("_Color"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f), kShaderPropertyFlagsNone);
    block->SetVector(ShaderPropertyNameToID("_MainTex_ST"), Vector4f(1.0f, 1.0f, 0.0f, 0.0f), kShaderPropertyFlagsNone);
    InstancedMeshIntermediateRenderer* renderer = InstancedMeshIntermediateRenderer::Allocate();
    const Matrix4x4f* matrices = Matrices().data();
    for (auto _ : state)
    {
        CreateInstancingPropertyStore(*renderer, matrices, kMatrices, block);
        benchmark::DoNotOptimize(renderer->GetInstanceData());
    }
    delete renderer;
    block->Release();
    state.SetBytesProcessed(state.iterations() * int64_t(kMatrices) * int64_t(sizeof(Matrix4x4f)));
}

void InstancingStorePeer(benchmark::State& state)
{
    std::vector<Matrix4x4f> destination(kMatrices);
    const Matrix4x4f* matrices = Matrices().data();
    for (auto _ : state)
    {
        std::memcpy(destination.data(), matrices, sizeof(Matrix4x4f) * kMatrices);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kMatrices) * int64_t(sizeof(Matrix4x4f)));
}

BENCHMARK(InstancingStoreMorix)->Name("BM_InstancingStore256/Morix");
BENCHMARK(InstancingStorePeer)->Name("BM_InstancingStore256/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
