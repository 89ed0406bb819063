// Drawing with a pass: the variant cache's hit against a bare dense_hash_map find of the same
// key (the same XXH32 hash); the score over 64 variants against a loop that tests each of the
// 256 bits on its own; and ShaderPass::Apply with a cached state entry on the null device
// against the same device calls made directly.

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <cstdint>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Makes a repeatable set of four keyword bits below 250. Seed 5 gives 185, 246, 307 % 250 = 57 and
// 368 % 250 = 118. The steps of 61 never meet within four bits, and because 37 shares no factor
// with 250, seeds 0 to 249 give different sets.
ShaderKeywordSet BenchKeywords(uint32_t seed)
{
    ShaderKeywordSet set;
    for (int bit = 0; bit < 4; ++bit)
        set.Enable(int((seed * 37u + uint32_t(bit) * 61u) % 250u));
    return set;
}

// Builds a set whose variant i has the keywords of seed i, so a request made from a seed below the
// variant count has an exact match. The caller holds a reference and has to call Release.
SubProgramSet* MakeBenchSet(int stage, int variants)
{
    SubProgramSet* set = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, size_t(variants), stage);
    for (int i = 0; i < variants; ++i)
        set->AddSubProgram(MORIX_NEW(RuntimeSubProgram, kMemShader, "Bench", GpuProgramType(2), reinterpret_cast<const uint8_t*>("x"), 1,
                                     nullptr, BenchKeywords(uint32_t(i))));
    return set;
}

// The null device as the calling thread's and main device for one benchmark.
struct BenchDevice
{
    BenchDevice() { SetMainGfxDevice(&device); }
    ~BenchDevice() { SetMainGfxDevice(nullptr); }
    NullGfxDevice device;
};

void BM_ChooseCachedMorix(benchmark::State& state)
{
    BenchDevice scoped;
    SubProgramSet* set = MakeBenchSet(1, 16);
    const ShaderKeywordSet wanted = BenchKeywords(5);
    int32_t status = 0;
    // The first choice is made outside the loop so that the variant cache already knows this key.
    // Without it the first timed iteration would include the scoring of the 16 variants.
    set->ChooseSubProgram(wanted, nullptr, status);
    for (auto _ : state)
        benchmark::DoNotOptimize(set->ChooseSubProgram(wanted, nullptr, status));
    set->Release();
}

struct BenchKeywordHasher
{
    // Gathers the four 64-bit words into one 32-byte array, because XXH32 needs contiguous input.
    // The 32-bit result is widened to size_t.
    size_t operator()(const ShaderKeywordSet& keywords) const
    {
        uint64_t words[4] = {keywords.GetWord(0), keywords.GetWord(1), keywords.GetWord(2), keywords.GetWord(3)};
        return XXH32(words, sizeof(words), 0x8f37154bu);
    }
};

void BM_ChooseCachedPeer(benchmark::State& state)
{
    google::dense_hash_map<ShaderKeywordSet, void*, BenchKeywordHasher> map;
    // dense_hash_map reserves one key to mark free buckets, and that key may never be inserted. A
    // set with all 256 bits on is free for this, since BenchKeywords switches on four bits.
    ShaderKeywordSet empty;
    for (int word = 0; word < 4; ++word)
        empty.SetWord(word, ~uint64_t(0));
    // The empty key must be set before the first insertion or find.
    map.set_empty_key(empty);
    // Only the address matters; it gives the entry a value that is not null.
    static int target = 0;
    const ShaderKeywordSet wanted = BenchKeywords(5);
    map[wanted] = &target;
    for (auto _ : state)
    {
        auto found = map.find(wanted);
        // The key was inserted above, so the find succeeds. The value is read as well, so that a
        // hit costs the load a real caller would need.
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
    }
}

std::vector<ShaderKeywordSet> ScoringCandidates()
{
    std::vector<ShaderKeywordSet> candidates;
    for (int i = 0; i < 64; ++i)
        candidates.push_back(BenchKeywords(uint32_t(i)));
    return candidates;
}

void BM_Scoring64Morix(benchmark::State& state)
{
    const std::vector<ShaderKeywordSet> candidates = ScoringCandidates();
    // Seed 33 is also candidate 33, so an exact match with four shared bits exists and the search
    // has a clear winner.
    const ShaderKeywordSet wanted = BenchKeywords(33);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindBestMatchingKeywordSet(wanted, candidates.data(), candidates.size(), nullptr, 0));
}

void BM_Scoring64Peer(benchmark::State& state)
{
    const std::vector<ShaderKeywordSet> candidates = ScoringCandidates();
    const ShaderKeywordSet wanted = BenchKeywords(33);
    for (auto _ : state)
    {
        int best = -1;
        // Starting from the lowest int lets the first candidate win even with a negative score,
        // such as -64 when none of its four bits is wanted.
        int bestScore = INT32_MIN;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            // A bit the candidate shares with the request adds 1, and a candidate bit that was not
            // requested costs 16. Three shared bits and one extra give 3 - 16 = -13. A requested
            // bit the candidate lacks changes nothing.
            int score = 0;
            for (int bit = 0; bit < 256; ++bit)
            {
                const bool inCandidate = candidates[i].IsEnabled(bit);
                if (inCandidate && wanted.IsEnabled(bit))
                    score += 1;
                else if (inCandidate)
                    score -= 16;
            }
            // The strict comparison keeps the earliest candidate when scores tie.
            if (score > bestScore)
            {
                bestScore = score;
                best = int(i);
            }
        }
        benchmark::DoNotOptimize(best);
    }
}

void BM_ApplyMorix(benchmark::State& state)
{
    BenchDevice scoped;
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SubProgramSet* set = MakeBenchSet(stage, 8);
        pass->GetState().SetStageProgramSet(stage, set, nullptr);
        // Drops the reference taken by MakeBenchSet. The pass goes on using the set through its
        // state, so from here the set's life is tied to the pass.
        set->Release();
    }
    ShaderPassContext context(kMemShader);
    // Seed 3 lies below the eight variants of each stage, so both stages have an exact match.
    context.keywords = BenchKeywords(3);
    context.stateFlag = 1;
    // The states are prepared under key 0, the same key that Apply passes in the loop, so creating
    // device states stays out of the measured time.
    pass->GetState().PrepareStatesForKey(0, nullptr, &context.properties);
    for (auto _ : state)
        benchmark::DoNotOptimize(pass->Apply(0, nullptr, context, nullptr, 0, nullptr, nullptr, nullptr));
    pass->Release();
}

void BM_ApplyPeer(benchmark::State& state)
{
    BenchDevice scoped;
    // Through an opaque pointer, as the pass reaches the device, so the calls stay virtual.
    GfxDevice* opaque = &scoped.device;
    benchmark::DoNotOptimize(opaque);
    GfxDevice& device = *opaque;
    // The four state objects are created once, ahead of the loop, so the loop measures setting
    // them and not building them.
    const DeviceBlendState* blend = device.CreateBlendState(GfxBlendState());
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState());
    const DeviceRasterState* raster = device.CreateRasterState(GfxRasterState());
    const DeviceStencilState* stencil = device.CreateStencilState(GfxStencilState());
    // Default bindings stand for the shaders, so this side makes the device call without choosing
    // any variant.
    GpuProgramBindings bindings;
    for (auto _ : state)
    {
        device.IncrementSetPassCount();
        device.SetShadersMainThread(bindings, nullptr);
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
        device.SetStencilState(stencil, 0);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_ChooseCachedMorix)->Name("SubProgramChooseCached/Morix");
BENCHMARK(BM_ChooseCachedPeer)->Name("SubProgramChooseCached/Peer");
BENCHMARK(BM_Scoring64Morix)->Name("KeywordSetScoring64/Morix");
BENCHMARK(BM_Scoring64Peer)->Name("KeywordSetScoring64/Peer");
BENCHMARK(BM_ApplyMorix)->Name("ShaderPassApplyCached/Morix");
BENCHMARK(BM_ApplyPeer)->Name("ShaderPassApplyCached/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
