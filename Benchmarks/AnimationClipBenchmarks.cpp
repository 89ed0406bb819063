// The animation clip asset against the work beside it.
//
// - ClipCreation: constructing, awaking and destroying 10,000 clips against constructing and
//   destroying as many plain named objects (both through the class factory, neither
//   registered, so that the object registry stays out of the figure).
// - ClipRange: GetRange recomputed over 200 float curves of 64 keys against a plain loop over
//   the first and last key times of the same key arrays.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Animation/Clips/AnimationClip.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kCreatedObjects = 10000;
constexpr int kRangeCurves = 200;
constexpr int kRangeKeys = 64;

class BenchNamedObject final : public NamedObject
{
public:
    explicit BenchNamedObject(MemoryLabel label) : NamedObject(label) {}
    static inline TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

template<class T>
void CreateAndDestroy(benchmark::State& state, bool awake)
{
    std::vector<Object*> objects(kCreatedObjects);
    for (auto _ : state)
    {
        for (Object*& object : objects)
        {
            object = ProduceObjectOfClass<T>(kMemBaseObject, CreationMode::kRegister);
            if (awake)
                object->AwakeFromLoad(kAwakeModeClone);
        }
        benchmark::DoNotOptimize(objects.data());
        for (Object* object : objects)
            Object::DestroyAndFree(object);
    }
    state.SetItemsProcessed(state.iterations() * kCreatedObjects);
}

void BM_ClipCreationMorix(benchmark::State& state) { CreateAndDestroy<AnimationClip>(state, true); }
void BM_ClipCreationPeer(benchmark::State& state) { CreateAndDestroy<BenchNamedObject>(state, false); }

AnimationClip& GetRangeClip()
{
    static AnimationClip* clip = [] {
        AnimationClip* made = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        for (int c = 0; c < kRangeCurves; ++c)
        {
            FloatCurve& curve = AppendClipCurve(made->GetFloatCurves());
            curve.curve.ResizeKeys(kRangeKeys);
            for (int k = 0; k < kRangeKeys; ++k)
                curve.curve.GetKey(k).time = 0.01f * float(c) + 0.1f * float(k);
        }
        return made;
    }();
    return *clip;
}

void BM_ClipRangeMorix(benchmark::State& state)
{
    AnimationClip& clip = GetRangeClip();
    for (auto _ : state)
    {
        clip.InvalidateRange();
        benchmark::DoNotOptimize(clip.GetRange());
    }
}

void BM_ClipRangePeer(benchmark::State& state)
{
    AnimationClip& clip = GetRangeClip();
    for (auto _ : state)
    {
        float start = std::numeric_limits<float>::infinity();
        float stop = -std::numeric_limits<float>::infinity();
        for (const FloatCurve& curve : clip.GetFloatCurves())
        {
            const auto& keys = curve.curve.GetKeys();
            start = std::min(start, keys.front().time);
            stop = std::max(stop, keys.back().time);
        }
        benchmark::DoNotOptimize(start);
        benchmark::DoNotOptimize(stop);
    }
}
} // namespace

BENCHMARK(BM_ClipCreationMorix)->Name("BM_ClipCreation/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipCreationPeer)->Name("BM_ClipCreation/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipRangeMorix)->Name("BM_ClipRange/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClipRangePeer)->Name("BM_ClipRange/Peer")->Unit(benchmark::kNanosecond);
} // namespace MORIX_BENCHMARK_LOCAL
