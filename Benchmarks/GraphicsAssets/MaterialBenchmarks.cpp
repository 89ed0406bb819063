// Materials shared with render nodes and applying passes. Copy on write: 10,000 materials,
// each with a node holding its record, take three float sets (the first one copies the
// record) and hand the node a new reference, against the same work on plain records whose
// store is one block of the same size copied with memcpy. The pass cache: applying a pass
// whose four keyword sets all hit the cache of a recording device over the null back end,
// against five keyword sets in turn, each of which misses and records again.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Benchmarks/Support/BenchmarkShaders.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kMaterialCount = 10000;

ShaderKeywordSet BenchKeywords(int seed)
{
    ShaderKeywordSet set;
    set.Enable(40 + seed);
    set.Enable(100 + 3 * seed);
    return set;
}

// A shader of one pass with vertex and fragment variants, declaring three floats, a colour and
// a texture.
Shader* MakeBenchShader()
{
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    defaults->SetFloat(FastPropertyName("_BenchA").GetId(), kShaderPropertyFlagsNone, 0.0f);
    defaults->SetFloat(FastPropertyName("_BenchB").GetId(), kShaderPropertyFlagsNone, 0.0f);
    defaults->SetFloat(FastPropertyName("_BenchC").GetId(), kShaderPropertyFlagsNone, 0.0f);
    defaults->SetVector(FastPropertyName("_BenchColor").GetId(), Vector4f(1, 1, 1, 1), kShaderPropertyFlagColor);
    defaults->SetTextureDefault(TexturePropertyIds(FastPropertyName("_BenchTex").GetId()));
    std::vector<ShaderKeywordSet> variants;
    for (int i = 0; i < 5; ++i)
        variants.push_back(BenchKeywords(i));
    return benchmarks::MakeOnePassShader("Bench/Material", variants, defaults);
}

void BM_MaterialCopyOnWriteMorix(benchmark::State& state)
{
    Shader* shader = MakeBenchShader();
    std::vector<Material*> materials;
    std::vector<SharedMaterialData*> nodes;
    for (int i = 0; i < kMaterialCount; ++i)
    {
        materials.push_back(Material::CreateWithShader(shader, kHideFlagNone));
        nodes.push_back(materials.back()->AcquireSharedData());
    }
    const FastPropertyName a("_BenchA");
    const FastPropertyName b("_BenchB");
    const FastPropertyName c("_BenchC");
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        for (int i = 0; i < kMaterialCount; ++i)
        {
            Material& material = *materials[size_t(i)];
            material.SetFloat(a, value);
            material.SetFloat(b, value);
            material.SetFloat(c, value);
            SharedMaterialData* fresh = material.AcquireSharedData();
            nodes[size_t(i)]->Release();
            nodes[size_t(i)] = fresh;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMaterialCount);
    state.counters["store bytes"] = double(materials[0]->GetSharedData()->properties.GetFlattenedSize());
    for (int i = 0; i < kMaterialCount; ++i)
    {
        nodes[size_t(i)]->Release();
        Object::Delete(materials[size_t(i)]);
    }
    Object::Delete(shader);
}

// The peer's record: a count and one block holding what the store holds.
struct PlainRecord
{
    std::atomic<int32_t> refCount{1};
    size_t size = 0;
    uint8_t* bytes = nullptr;
};

PlainRecord* CopyPlainRecord(const PlainRecord& source)
{
    PlainRecord* copy = new PlainRecord;
    copy->size = source.size;
    copy->bytes = static_cast<uint8_t*>(std::malloc(source.size));
    std::memcpy(copy->bytes, source.bytes, source.size);
    return copy;
}

void ReleasePlainRecord(PlainRecord* record)
{
    if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        std::free(record->bytes);
        delete record;
    }
}

void BM_MaterialCopyOnWritePeer(benchmark::State& state)
{
    // The same store size as the engine's, measured from a material of the same shader.
    Shader* shader = MakeBenchShader();
    Material* sample = Material::CreateWithShader(shader, kHideFlagNone);
    const ShaderPropertyStore& store = sample->GetSharedData()->properties;
    const size_t storeBytes = store.GetEntryCount() * (sizeof(int32_t) + sizeof(uint32_t)) + store.GetValueByteCount();
    Object::Delete(sample);
    Object::Delete(shader);

    std::vector<PlainRecord*> owned;
    std::vector<PlainRecord*> nodes;
    for (int i = 0; i < kMaterialCount; ++i)
    {
        PlainRecord* record = new PlainRecord;
        record->size = storeBytes;
        record->bytes = static_cast<uint8_t*>(std::calloc(1, storeBytes));
        record->refCount.fetch_add(1);
        owned.push_back(record);
        nodes.push_back(record);
    }
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        for (int i = 0; i < kMaterialCount; ++i)
        {
            PlainRecord*& record = owned[size_t(i)];
            for (int k = 0; k < 3; ++k)
            {
                if (record->refCount.load(std::memory_order_acquire) != 1)
                {
                    PlainRecord* copy = CopyPlainRecord(*record);
                    ReleasePlainRecord(record);
                    record = copy;
                }
                std::memcpy(record->bytes + record->size - 4 * size_t(k + 1), &value, 4);
            }
            record->refCount.fetch_add(1, std::memory_order_relaxed);
            ReleasePlainRecord(nodes[size_t(i)]);
            nodes[size_t(i)] = record;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMaterialCount);
    state.counters["store bytes"] = double(storeBytes);
    for (int i = 0; i < kMaterialCount; ++i)
    {
        ReleasePlainRecord(nodes[size_t(i)]);
        ReleasePlainRecord(owned[size_t(i)]);
    }
}

// A recording device over the null back end: every recording is kept; a replay sends nothing.
class BenchDisplayList final : public GfxDisplayList
{
public:
    BenchDisplayList() : GfxDisplayList(kMemGfxDevice) {}
    void Replay(const ShaderPropertyStore* properties) override { benchmark::DoNotOptimize(properties); }
};

class BenchRecordingDevice final : public NullGfxDevice
{
public:
    bool BeginRecording() override { return true; }
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertyStore*) override
    {
        *outList = MORIX_NEW(BenchDisplayList, kMemGfxDevice);
        return true;
    }
};

void RunApplyPass(benchmark::State& state, int keywordSets)
{
    BenchRecordingDevice device;
    SetMainGfxDevice(&device);
    SetCurrentGfxDevice(&device);
    const GfxThreadingMode mode = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    Shader* shader = MakeBenchShader();
    Material* material = Material::CreateWithShader(shader, kHideFlagNone);
    ShaderPassContext context(kMemShader);
    context.stateFlag = 1;
    int turn = 0;
    for (auto _ : state)
    {
        context.keywords = BenchKeywords(turn);
        turn = turn + 1 == keywordSets ? 0 : turn + 1;
        benchmark::DoNotOptimize(material->SetPassOfSubShader(0, context, 0, true));
    }
    Object::Delete(material);
    Object::Delete(shader);
    SetGfxThreadingMode(mode);
    SetCurrentGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
}

// Four keyword sets fit the pass's four slots: every application after the first four hits.
void BM_MaterialApplyPassMorix(benchmark::State& state) { RunApplyPass(state, 4); }
// Five in turn always find their slot replaced: every application misses and records.
void BM_MaterialApplyPassPeer(benchmark::State& state) { RunApplyPass(state, 5); }

BENCHMARK(BM_MaterialCopyOnWriteMorix)->Name("MaterialCopyOnWrite/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialCopyOnWritePeer)->Name("MaterialCopyOnWrite/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialApplyPassMorix)->Name("MaterialApplyPassHitAgainstMiss/Morix");
BENCHMARK(BM_MaterialApplyPassPeer)->Name("MaterialApplyPassHitAgainstMiss/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
