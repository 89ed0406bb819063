// The realtime GI's light keys: the change hash and key of 1,000 realtime point lights, as the
// frame step makes them every frame (each value chained through SpookyHash128, the running hash
// as the seeds), against one SpookyHash128 over the same bytes laid out in one buffer, the
// least any hash of those values costs.

#include <benchmark/benchmark.h>

#include <vector>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/Rendering/Lighting/Light.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kLights = 1000;
// Per light: the type, the quantised matrix, range, spot angle, colour, intensity, bounce,
// shadow type and colour temperature, the two settings bytes, 16 zero bytes, the bake type and
// mixed mode, and the two 16-byte hashes chained in.
constexpr size_t kBytesPerLight = 4 + 64 + 40 + 2 + 16 + 8 + 32;

struct LightScene
{
    LightScene()
    {
        XorshiftRandom random(20270101u);
        for (int i = 0; i < kLights; ++i)
        {
            GameObject* gameObject = CreateGameObject("GI light", "Transform", "Light", nullptr);
            objects.push_back(gameObject);
            gameObject->QueryTransform()->SetPosition(
                Vector3f(RangedRandom(random, -50.0f, 50.0f), RangedRandom(random, 0.0f, 10.0f), RangedRandom(random, -50.0f, 50.0f)));
            lights.push_back(gameObject->QueryComponent<Light>());
        }
    }
    ~LightScene()
    {
        for (GameObject* gameObject : objects)
            DestroyObjectImmediate(gameObject);
    }
    std::vector<GameObject*> objects;
    std::vector<Light*> lights;
};

void BM_RealtimeGILightKeysMorix(benchmark::State& state)
{
    LightScene scene;
    for (auto _ : state)
        for (Light* light : scene.lights)
            benchmark::DoNotOptimize(ComputeRealtimeLightKey(*light));
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}

void BM_RealtimeGILightKeysPeer(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kBytesPerLight * kLights);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 2654435761u >> 24);
    for (auto _ : state)
    {
        Hash128 hash;
        SpookyHash128(bytes.data(), bytes.size(), hash);
        benchmark::DoNotOptimize(hash);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLights);
}
} // namespace

BENCHMARK(BM_RealtimeGILightKeysMorix)->Name("BM_RealtimeGILightKeys1000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealtimeGILightKeysPeer)->Name("BM_RealtimeGILightKeys1000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
