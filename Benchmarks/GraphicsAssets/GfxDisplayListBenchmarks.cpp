// A material's pass applied again through the recording client of threading mode 2 (render
// thread, null back end): as the call of the display list its first application kept (the
// pass cache's hit: one command and the patched values), beside the same pass applied without
// the cache, its states and shader binding with every value recorded again. Timed: 1,000
// applications on the main thread (the render thread replays meanwhile); the wait for the rest
// of its replay between batches is not timed. The pass's
// two programs read two built-in matrices, four vectors, a colour and three floats.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Benchmarks/Support/BenchmarkShaders.h"
#include "Benchmarks/Support/BenchmarkThreadedClient.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kApplicationsPerBatch = 1000;
constexpr int kVectors = 4;
constexpr int kFloats = 3;

std::string Numbered(const char* prefix, int index) { return prefix + std::to_string(index); }

// The vertex stage reads the object and view-projection matrices and four vectors; the fragment
// stage a colour and three floats.
void DeclareParameters(GpuProgramParameters& layout, int stage)
{
    if (stage == 1)
    {
        layout.AddMatrixParam("morix_ObjectToWorld", 0, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        layout.AddMatrixParam("morix_MatrixVP", 64, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
        for (int i = 0; i < kVectors; ++i)
            layout.AddVectorParam(Numbered("_ListVector", i).c_str(), 128 + 16 * i, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    }
    else
    {
        layout.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
        for (int i = 0; i < kFloats; ++i)
            layout.AddVectorParam(Numbered("_ListFloat", i).c_str(), 16 + 4 * i, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    }
    layout.Finalize();
}

Shader* MakeListShader()
{
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    defaults->SetVector(FastPropertyName("_Color").GetId(), Vector4f(1, 0.5f, 0.25f, 1), kShaderPropertyFlagColor);
    for (int i = 0; i < kVectors; ++i)
        defaults->SetVector(FastPropertyName(Numbered("_ListVector", i).c_str()).GetId(), Vector4f(1, 2, 3, float(i)), kShaderPropertyFlagsNone);
    for (int i = 0; i < kFloats; ++i)
        defaults->SetFloat(FastPropertyName(Numbered("_ListFloat", i).c_str()).GetId(), kShaderPropertyFlagsNone, float(i));
    return benchmarks::MakeOnePassShader("Bench/DisplayList", {ShaderKeywordSet()}, defaults, &DeclareParameters);
}

// A mode-2 client with its render thread in front of the null device, current and main.
struct ListScene
{
    ListScene() : threaded(device), client(threaded.client.get())
    {
        SetMainGfxDevice(client);
        SetCurrentGfxDevice(client);
        shader = MakeListShader();
        material = Material::CreateWithShader(shader, kHideFlagNone);
        context.stateFlag = 1;
    }
    ~ListScene()
    {
        client->FinishRendering();
        Object::Delete(material);
        Object::Delete(shader);
        client->FinishRendering();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    // The display lists the material's pass keeps.
    int KeptLists() const
    {
        int kept = 0;
        if (const SharedMaterialData* shared = material->GetSharedData())
            for (const PassCacheRecord& record : shared->GetPassCacheRecords())
                for (const PassCacheSlot& slot : record.slots)
                    kept += slot.commands != nullptr ? 1 : 0;
        return kept;
    }

    NullGfxDevice device;
    benchmarks::ThreadedClient threaded;
    GfxDeviceClient* client;
    Shader* shader = nullptr;
    Material* material = nullptr;
    ShaderPassContext context{kMemShader};
};

void RunPassApplications(benchmark::State& state, bool useList)
{
    ListScene scene;
    // The first application makes the programs and records the list the later ones call.
    for (int i = 0; i < 2; ++i)
        scene.material->SetPassOfSubShader(0, scene.context, 0, true);
    scene.client->FinishRendering();
    if (useList && scene.KeptLists() != 1)
    {
        state.SkipWithError("the pass kept no display list");
        return;
    }
    Matrix4x4f world = Matrix4x4f::Identity();
    for (auto _ : state)
    {
        for (int i = 0; i < kApplicationsPerBatch; ++i)
        {
            // A renderer's own matrix: a value the call patches from the built-ins.
            world[12] = float(i);
            scene.client->SetWorldMatrix(world);
            benchmark::DoNotOptimize(scene.material->SetPassOfSubShader(0, scene.context, 0, useList));
        }
        state.PauseTiming();
        scene.client->FinishRendering();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kApplicationsPerBatch);
}

void DisplayListCallMorix(benchmark::State& state) { RunPassApplications(state, true); }
void DisplayListCallPeer(benchmark::State& state) { RunPassApplications(state, false); }

BENCHMARK(DisplayListCallMorix)->Name("GfxPassAsDisplayListCall/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(DisplayListCallPeer)->Name("GfxPassAsDisplayListCall/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
