// Native plug-in hooks on hot paths, with no plug-in loaded: a camera's target rectangle while
// it renders into its own target texture (which asks the rendering extensions first) against
// its pixel rectangle, the same answer without the question; and the program choice's keyword
// test over 10^6 keyword sets against a plain loop ANDing the four words of each.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GfxDevice/Plugins/ShaderCompilerExtensionPlugins.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::Camera;

// Hands both rectangle rows a camera in the same state. The two lambdas form a pair: the first
// builds the camera and its texture, the second destroys exactly those objects, so anything added
// to one needs its match in the other.
Camera& TargetCamera()
{
    return *morix::bench::RowValue(
        [] {
            morix::GameObject* gameObject = morix::CreateGameObject("Plug-in Bench Camera", "Transform", "Camera", nullptr);
            Camera* made = gameObject->QueryComponent<Camera>();
            made->SetEnabled(false);
            auto* texture = static_cast<morix::RenderTexture*>(morix::ProduceObject(morix::RenderTexture::GetStaticTypeRecord(),
                                                                                    morix::RenderTexture::GetStaticTypeRecord(), 0,
                                                                                    morix::kMemBaseObject, morix::CreationMode::kRegister));
            // The size is set before the camera gets the texture, so the timed rectangle queries
            // have a 256 by 128 target to work from.
            texture->SetWidth(256);
            texture->SetHeight(128);
            made->SetTargetTexture(texture);
            made->SetCurrentTargetTexture(texture);
            return made;
        },
        [](Camera* made) {
            // The texture pointer is read first, because destroying the game object takes the
            // camera with it. The texture goes last, so the camera does not outlive its own
            // target.
            morix::RenderTexture* texture = made->GetTargetTexture();
            morix::DestroyObjectImmediate(made->GetGameObjectPtr());
            morix::DestroyObjectImmediate(texture);
        });
}

void TargetRectMorix(benchmark::State& state)
{
    Camera& camera = TargetCamera();
    for (auto _ : state)
    {
        morix::Rectf rect = camera.GetTargetRect();
        benchmark::DoNotOptimize(rect);
    }
}

void TargetRectPeer(benchmark::State& state)
{
    Camera& camera = TargetCamera();
    for (auto _ : state)
    {
        morix::Rectf rect = camera.GetPixelRect(true);
        benchmark::DoNotOptimize(rect);
    }
}

constexpr size_t kSets = 1000000;

// The static is built on the first call and shared by both keyword rows, so they test identical
// data. Each row calls this before its timed loop, which keeps the building out of the
// measurement.
const std::vector<morix::ShaderKeywordBits>& KeywordSets()
{
    static const std::vector<morix::ShaderKeywordBits> sets = [] {
        // The fixed seed gives the same sets on every run. ANDing two draws leaves each bit set
        // with a chance of one in four, about 16 bits in a 64-bit word, and the order in which the
        // two draws are evaluated does not change the result.
        std::mt19937_64 random(182);
        std::vector<morix::ShaderKeywordBits> made(kSets);
        for (morix::ShaderKeywordBits& set : made)
            for (int word = 0; word < morix::ShaderKeywordBits::kWordCount; ++word)
                set.SetWord(word, random() & random());
        return made;
    }();
    return sets;
}

void KeywordsIntersectMorix(benchmark::State& state)
{
    const std::vector<morix::ShaderKeywordBits>& sets = KeywordSets();
    for (auto _ : state)
    {
        // The count restarts in each iteration and is consumed below, so the calls cannot be
        // dropped as unused work.
        size_t shared = 0;
        for (const morix::ShaderKeywordBits& set : sets)
            shared += morix::PluginKeywordsIntersect(set) ? 1 : 0;
        benchmark::DoNotOptimize(shared);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * int64_t(kSets));
}

void KeywordsIntersectPeer(benchmark::State& state)
{
    const std::vector<morix::ShaderKeywordBits>& sets = KeywordSets();
    uint64_t reserved[morix::ShaderKeywordBits::kWordCount] = {};
    for (auto _ : state)
    {
        // The words are all zero, and the compiler could see that and fold the whole loop to
        // nothing. Passing the array through here makes it assume that the contents may have
        // changed, so the ANDs are really done.
        benchmark::DoNotOptimize(reserved);
        size_t shared = 0;
        for (const morix::ShaderKeywordBits& set : sets)
        {
            // Gathers the overlap of all words without an early exit. With zero reserved words it
            // stays 0 for each set, so shared ends at 0.
            uint64_t meet = 0;
            for (int word = 0; word < morix::ShaderKeywordBits::kWordCount; ++word)
                meet |= set.GetWord(word) & reserved[word];
            shared += meet != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(shared);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * int64_t(kSets));
}
} // namespace

BENCHMARK(TargetRectMorix)->Name("BM_CameraTargetRect/Morix");
BENCHMARK(TargetRectPeer)->Name("BM_CameraTargetRect/Peer");
BENCHMARK(KeywordsIntersectMorix)->Name("BM_PluginKeywordsIntersect/Morix");
BENCHMARK(KeywordsIntersectPeer)->Name("BM_PluginKeywordsIntersect/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
