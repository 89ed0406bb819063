// Shader runtime forms: ShaderRuntime::ChooseSubShaders of a 16-sub-shader form (each with a
// forward base, a forward add and a shadow-caster pass and a queue tag) against a plain loop that
// reads the same LOD and category-mask fields for the six path slots; and
// ShaderVariantCollection::AddVariant building 10,000 variants of one shader against std::set
// insertion of the same keys, once in the keys' order and once shuffled.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderVariantCollection.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kSubShaderCount = 16;
constexpr int kVariantCount = 10000;

// The light mode tag is set before ComputeLightModeAndFlags, which has to see it to work out the
// pass's mode. Changing the tag later would call for computing again.
ShaderPass* MakeBenchPass(const char* lightMode)
{
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    pass->GetTags()[kShaderTagLightMode] = ShaderTagToID(lightMode);
    pass->ComputeLightModeAndFlags();
    return pass;
}

ShaderRuntime* MakeBenchRuntime()
{
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    for (int index = 0; index < kSubShaderCount; ++index)
    {
        SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
        // The LOD falls by 100 a step, from 1600 at index 0 to 100 at index 15. Under the limit of
        // 900 used by the benchmarks, indices 0 to 6 are too high and index 7 (1600 - 700) is the
        // first that fits.
        subShader->SetLOD(1600 - index * 100);
        // Indices 3, 7, 11 and 15 get a "Vertex" pass in place of "ForwardBase", so the
        // sub-shaders do not all serve the same paths and the search cannot always stop at the
        // first that fits.
        subShader->AddPass(MakeBenchPass(index % 4 == 3 ? "Vertex" : "ForwardBase"));
        subShader->AddPass(MakeBenchPass("ForwardAdd"));
        subShader->AddPass(MakeBenchPass("ShadowCaster"));
        subShader->SetTag(kShaderTagQueue, ShaderTagToID("Geometry+1"));
        // The sub-shader is complete before it is added. Callers later delete the runtime alone
        // and keep no pointer to its sub-shaders.
        runtime->AddSubShader(subShader);
    }
    return runtime;
}

void BM_ChooseSubShadersMorix(benchmark::State& state)
{
    ShaderRuntime* runtime = MakeBenchRuntime();
    // The global limit is lifted so that the runtime's own limit of 900 decides the choice. It is
    // global state, so it stays in force after this benchmark ends.
    StoreGlobalMaximumShaderLOD(kUnlimitedShaderLOD);
    runtime->SetMaximumLOD(nullptr, 900);
    for (auto _ : state)
    {
        runtime->ChooseSubShaders(nullptr);
        benchmark::DoNotOptimize(runtime->GetActiveSubShaderIndex());
    }
    MORIX_DELETE(runtime, kMemShader);
}

// Holds the three values the choice depends on, copied side by side so that the plain loop reads
// one compact array.
struct PlainSubShader
{
    int32_t lod;
    uint32_t mask;
    int32_t passCount;
};

void BM_ChooseSubShadersPeer(benchmark::State& state)
{
    ShaderRuntime* runtime = MakeBenchRuntime();
    runtime->ChooseSubShaders(nullptr);
    std::vector<PlainSubShader> plain;
    for (const SubShader* subShader : runtime->GetSubShaders())
        plain.push_back({subShader->GetLOD(), subShader->GetCategoryMask(), subShader->GetPassCount()});
    const PlainSubShader* data = plain.data();
    // Hiding the pointer, and the limit below, stops the compiler from working out the answer
    // ahead of time from values it can see.
    benchmark::DoNotOptimize(data);
    int32_t maximumLOD = 900;
    benchmark::DoNotOptimize(maximumLOD);
    int32_t slots[6];
    for (auto _ : state)
    {
        // Records the first sub-shader that is usable at all, whichever path finds it. It is set
        // during path 0 and kept afterwards; with these LODs it becomes 7.
        int32_t active = -1;
        for (int path = 0; path < 6; ++path)
        {
            slots[path] = -1;
            for (int index = 0; index < kSubShaderCount; ++index)
            {
                // A sub-shader without passes, or with an LOD above the limit, cannot be chosen
                // for any path. An LOD equal to the limit is accepted.
                if (data[index].passCount == 0 || data[index].lod > maximumLOD)
                    continue;
                if (active == -1)
                    active = index;
                // Bit number path of the mask says whether the sub-shader serves that path. The
                // first match ends the search, so earlier sub-shaders take precedence; a path
                // nobody serves keeps -1.
                if ((data[index].mask >> path) & 1u)
                {
                    slots[path] = index;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(active);
        benchmark::DoNotOptimize(slots);
    }
    MORIX_DELETE(runtime, kMemShader);
}

// Distinct variants in their sorted order: pass types 0..14, keyword bits spread over the words.
std::vector<ShaderVariant> BenchVariants(bool shuffled)
{
    std::vector<ShaderVariant> variants;
    for (int index = 0; index < kVariantCount; ++index)
    {
        ShaderVariant variant;
        variant.passType = index % 15;
        // Pass type and n together identify the index, so no two variants are equal. The largest n
        // is 9999 / 15 = 666, which fits in the ten bits read below. Index 100 gives pass type 10
        // and n = 6, whose bits 1 and 2 enable keywords 28 and 53.
        const int n = index / 15;
        for (int bit = 0; bit < 10; ++bit)
            if ((n >> bit) & 1)
                variant.keywords.Enable(bit * 25 + 3);
        variants.push_back(variant);
    }
    // Generation order is not the comparator's order, so the sort is what makes the in-order runs
    // insert ascending keys.
    std::sort(variants.begin(), variants.end(), &ShaderVariantLess);
    // The generator has a fixed seed, so both sides of the comparison insert in the same shuffled
    // order.
    if (shuffled)
        std::shuffle(variants.begin(), variants.end(), std::mt19937(7));
    return variants;
}

void AddVariantsMorix(benchmark::State& state, bool shuffled)
{
    const std::vector<ShaderVariant> variants = BenchVariants(shuffled);
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(ProduceObject(
        ShaderVariantCollection::GetStaticTypeRecord(), ShaderVariantCollection::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    for (auto _ : state)
    {
        // Clearing inside the timed part makes every iteration build the collection from empty.
        // Without it, later iterations would only meet variants that are already there.
        collection->Clear();
        for (const ShaderVariant& variant : variants)
            benchmark::DoNotOptimize(collection->AddVariant(shader, variant.passType, variant.keywords));
    }
    // The collection goes first, while the shader its variants were added for still exists.
    Object::Delete(collection);
    Object::Delete(shader);
}

void AddVariantsPeer(benchmark::State& state, bool shuffled)
{
    const std::vector<ShaderVariant> variants = BenchVariants(shuffled);
    for (auto _ : state)
    {
        // The comparator type is a function pointer, so the function itself has to be passed in; a
        // default-constructed one would be null. The set is also destroyed inside the loop, so
        // freeing its nodes is part of the measured time.
        std::set<ShaderVariant, decltype(&ShaderVariantLess)> set(&ShaderVariantLess);
        for (const ShaderVariant& variant : variants)
            benchmark::DoNotOptimize(set.insert(variant).second);
    }
}

// BENCHMARK registers functions that take the state alone, so these four wrappers fix the order
// flag.
void BM_AddVariantInOrderMorix(benchmark::State& state) { AddVariantsMorix(state, false); }
void BM_AddVariantInOrderPeer(benchmark::State& state) { AddVariantsPeer(state, false); }
void BM_AddVariantShuffledMorix(benchmark::State& state) { AddVariantsMorix(state, true); }
void BM_AddVariantShuffledPeer(benchmark::State& state) { AddVariantsPeer(state, true); }

BENCHMARK(BM_ChooseSubShadersMorix)->Name("ChooseSubShaders16/Morix");
BENCHMARK(BM_ChooseSubShadersPeer)->Name("ChooseSubShaders16/Peer");
BENCHMARK(BM_AddVariantInOrderMorix)->Name("VariantCollectionAdd10000InOrder/Morix");
BENCHMARK(BM_AddVariantInOrderPeer)->Name("VariantCollectionAdd10000InOrder/Peer");
BENCHMARK(BM_AddVariantShuffledMorix)->Name("VariantCollectionAdd10000Shuffled/Morix");
BENCHMARK(BM_AddVariantShuffledPeer)->Name("VariantCollectionAdd10000Shuffled/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
