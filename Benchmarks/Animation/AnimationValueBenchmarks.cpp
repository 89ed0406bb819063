// The animation value sets and clip sampling against their plainest peers.
//
// - Mix: eight ValueArrayBlendAdd calls and one ValueArrayBlendEnd over 256 positions,
//   rotations, scales and floats (every mask entry set), against Eigen ArrayXf weighted sums of
//   the same data with the same end (the defaults' share added, the quaternions normalised);
//   the engine's loops also test the masks and align the quaternions' signs.
// - Clip: one pass of 600 evaluations over 10 s of a clip of 100 streamed curves keyed every
//   0.1 s, forward (each key read once) and backward (each evaluation re-reads the stream up
//   to its time), against a plain reader of the same key stream doing the same: it keeps each
//   curve's segment, reads the frames up to the time (from the stream's start when the time went
//   back) and makes the four multiply-adds per curve, without the engine's checks of the stream.
// - Gather: ValueArrayGather of 1000 entries of every kind through an index map, against a
//   plain loop gathering the same entries' bytes through the same map (each entry's offset
//   and size in a byte buffer per side, the copy by size); once with the kinds shuffled and the
//   destination in another order, once with the kinds grouped and the map in order.

#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"
#include "Benchmarks/Animation/BenchmarkValueMixPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kValues = 256;
constexpr int kInputs = 8;

struct MixData : benchmarks::MixValueSets<kInputs>
{
    ValueArray* accumulator = nullptr;
    ValueArrayMask* written = nullptr;
    ValueArrayWeight* weights = nullptr;
};

MixData& GetMixData()
{
    static MixData* data = [] {
        MixData* d = new MixData();
        d->MakeSets(kValues, 1.0f);
        d->accumulator = ValueArrayAlloc(*d->constant, d->allocator);
        d->written = ValueArrayMaskAlloc(*d->constant, d->allocator);
        d->weights = ValueArrayWeightAlloc(*d->constant, d->allocator);
        return d;
    }();
    return *data;
}

void BM_AnimationValueMixMorix(benchmark::State& state)
{
    MixData& d = GetMixData();
    for (auto _ : state)
    {
        ValueArrayMaskClear(*d.written);
        for (int k = 0; k < kInputs; ++k)
            ValueArrayBlendAdd(*d.inputs[k], *d.mask, *d.accumulator, *d.written, *d.weights, d.w[k]);
        ValueArrayBlendEnd(d.defaults, *d.written, *d.weights, *d.accumulator);
        benchmark::DoNotOptimize(d.accumulator->m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationValueMixPeer(benchmark::State& state)
{
    MixData& d = GetMixData();
    benchmarks::RunMixPeer(state, kValues, d.peerInputs, d.w, d.peerDefaults);
}

constexpr int kCurves = 100;
constexpr int kFrames = 101;
constexpr float kKeyStep = 0.1f;
constexpr int kEvaluations = 600;

struct ClipData
{
    BlockBlobAllocator allocator{kMemAnimation};
    Clip* clip = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;
    std::vector<float> times;
};

ClipData& GetClipData()
{
    static ClipData* data = [] {
        ClipData* d = new ClipData();
        std::mt19937 random(9);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<uint32_t> words;
        auto word = [&](float v) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            words.push_back(bits);
        };
        for (int frame = 0; frame < kFrames; ++frame)
        {
            word(frame * kKeyStep);
            words.push_back(kCurves);
            for (int c = 0; c < kCurves; ++c)
            {
                words.push_back(uint32_t(c));
                const float k[4] = {unit(random), unit(random), unit(random), unit(random)};
                for (float v : k)
                    word(v);
            }
        }
        // The end frame, after every evaluation.
        word(1000.0f);
        words.push_back(1);
        for (int i = 0; i < 5; ++i)
            words.push_back(0);
        d->clip = CreateClip(d->allocator);
        uint32_t* stored = static_cast<uint32_t*>(d->allocator.Allocate(4 * words.size(), 4));
        std::memcpy(stored, words.data(), 4 * words.size());
        d->clip->m_StreamedClip.data.Assign(stored, uint32_t(words.size()));
        d->clip->m_StreamedClip.curveCount = kCurves;
        d->memory = CreateClipMemory(*d->clip, d->allocator);
        d->output = CreateClipOutput(*d->clip, d->allocator);
        for (int i = 0; i < kEvaluations; ++i)
            d->times.push_back(i * (10.0f / kEvaluations));
        return d;
    }();
    return *data;
}

void EvaluatePass(ClipData& d, bool backward)
{
    for (int i = 0; i < kEvaluations; ++i)
    {
        const float t = d.times[backward ? kEvaluations - 1 - i : i];
        EvaluateClip(*d.clip, t, *d.memory, *d.output);
        benchmark::DoNotOptimize(d.output->m_Values);
    }
}

void BM_AnimationClipForwardMorix(benchmark::State& state)
{
    ClipData& d = GetClipData();
    for (auto _ : state)
        EvaluatePass(d, false);
}
void BM_AnimationClipBackwardMorix(benchmark::State& state)
{
    ClipData& d = GetClipData();
    for (auto _ : state)
        EvaluatePass(d, true);
}
// The key stream read as the clip lays it out (a frame: its time, its key count, then per key
// the curve and c0..c3), each curve's segment kept as the engine's segment cache keeps it.
struct StreamReader
{
    explicit StreamReader(const Clip& clip)
        : words(clip.m_StreamedClip.data.data())
        , wordCount(clip.m_StreamedClip.data.size())
        , start(kCurves)
        , c0(kCurves)
        , c1(kCurves)
        , c2(kCurves)
        , c3(kCurves)
    {
    }
    void Seek(float time)
    {
        if (time < cachedTime)
            at = 0;
        while (at + 2 <= wordCount)
        {
            float frameTime;
            std::memcpy(&frameTime, words + at, 4);
            if (!(frameTime <= time))
                break;
            int32_t keys;
            std::memcpy(&keys, words + at + 1, 4);
            const uint32_t* key = words + at + 2;
            for (int32_t k = 0; k < keys; ++k, key += 5)
            {
                int32_t curve;
                std::memcpy(&curve, key, 4);
                start[size_t(curve)] = frameTime;
                std::memcpy(&c0[size_t(curve)], key + 1, 4);
                std::memcpy(&c1[size_t(curve)], key + 2, 4);
                std::memcpy(&c2[size_t(curve)], key + 3, 4);
                std::memcpy(&c3[size_t(curve)], key + 4, 4);
            }
            at += 2 + 5 * size_t(keys);
        }
        cachedTime = time;
    }
    void Evaluate(float time, float* out) const
    {
        for (int c = 0; c < kCurves; ++c)
        {
            const float d = time - start[size_t(c)];
            out[c] = ((c0[size_t(c)] * d + c1[size_t(c)]) * d + c2[size_t(c)]) * d + c3[size_t(c)];
        }
    }

    const uint32_t* words;
    size_t wordCount;
    size_t at = 0;
    float cachedTime = -1e30f;
    std::vector<float> start, c0, c1, c2, c3;
};

void ClipPeer(benchmark::State& state, bool backward)
{
    ClipData& d = GetClipData();
    std::vector<float> out(kCurves);
    // The reader gives the clip's own values.
    {
        const float probe = d.times[kEvaluations / 3];
        StreamReader check(*d.clip);
        check.Seek(probe);
        check.Evaluate(probe, out.data());
        EvaluateClip(*d.clip, probe, *d.memory, *d.output);
        for (int c = 0; c < kCurves; ++c)
            if (std::fabs(out[size_t(c)] - d.output->m_Values[c]) > 1e-6f)
            {
                state.SkipWithError("the stream reader's values differ from the clip's");
                return;
            }
    }
    StreamReader reader(*d.clip);
    for (auto _ : state)
    {
        for (int i = 0; i < kEvaluations; ++i)
        {
            const float t = d.times[backward ? kEvaluations - 1 - i : i];
            reader.Seek(t);
            reader.Evaluate(t, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
}
void BM_AnimationClipForwardPeer(benchmark::State& state) { ClipPeer(state, false); }
void BM_AnimationClipBackwardPeer(benchmark::State& state) { ClipPeer(state, true); }

constexpr int kGathered = 1000;

struct GatherData
{
    BlockBlobAllocator allocator{kMemAnimation};
    ValueArrayConstant* source = nullptr;
    ValueArrayConstant* destination = nullptr;
    ValueArray* sourceValues = nullptr;
    ValueArray* destinationValues = nullptr;
    std::vector<int32_t> map;
    // The peer's side: the entries' bytes packed in order on each side, each entry's offset in
    // its buffer and its size.
    std::vector<uint8_t> from, to;
    std::vector<uint32_t> fromOffsets, toOffsets;
    std::vector<uint8_t> toSizes;
};

uint8_t EntryBytes(uint32_t type)
{
    return type == kFloatType || type == kIntType ? 4 : type == kBoolType || type == kTriggerType ? 1 : 16;
}

// Offsets of entries packed one after another, each of its kind's size, 16-byte ones aligned.
std::vector<uint32_t> PackedOffsets(const std::vector<uint32_t>& types, size_t& bytes)
{
    std::vector<uint32_t> offsets(types.size());
    bytes = 0;
    for (size_t i = 0; i < types.size(); ++i)
    {
        const size_t size = EntryBytes(types[i]);
        bytes = (bytes + size - 1) / size * size;
        offsets[i] = static_cast<uint32_t>(bytes);
        bytes += size;
    }
    return offsets;
}

// Shuffled: entries of random kinds, in another random order in the destination. Grouped: the
// kinds one after another as constants built from a binding list are, the map in order.
GatherData* MakeGatherData(bool grouped)
{
    GatherData* d = new GatherData();
    std::mt19937 random(11);
    const uint32_t kinds[] = {kFloatType, kIntType, kBoolType, kPositionType, kQuaternionType, kScaleType, kTriggerType};
    std::vector<uint32_t> types(kGathered);
    for (uint32_t& type : types)
        type = kinds[random() % 7];
    if (grouped)
        std::sort(types.begin(), types.end());
    d->source = ValueArrayConstantAllocFromTypes(types.data(), kGathered, d->allocator);
    // The destination holds the same entries in another order.
    std::vector<int32_t> order(kGathered);
    for (int i = 0; i < kGathered; ++i)
        order[i] = i;
    if (!grouped)
        std::shuffle(order.begin(), order.end(), random);
    std::vector<uint32_t> shuffled(kGathered);
    for (int i = 0; i < kGathered; ++i)
        shuffled[i] = types[order[i]];
    d->destination = ValueArrayConstantAllocFromTypes(shuffled.data(), kGathered, d->allocator);
    d->map = order;
    d->sourceValues = ValueArrayAlloc(*d->source, d->allocator);
    d->destinationValues = ValueArrayAlloc(*d->destination, d->allocator);
    size_t fromBytes = 0, toBytes = 0;
    d->fromOffsets = PackedOffsets(types, fromBytes);
    d->toOffsets = PackedOffsets(shuffled, toBytes);
    for (uint32_t type : shuffled)
        d->toSizes.push_back(EntryBytes(type));
    d->from.resize(fromBytes + 16);
    d->to.resize(toBytes + 16);
    return d;
}

GatherData& GetGatherData(bool grouped)
{
    static GatherData* shuffled = MakeGatherData(false);
    static GatherData* inOrder = MakeGatherData(true);
    return grouped ? *inOrder : *shuffled;
}

void BM_AnimationValueGatherMorix(benchmark::State& state)
{
    GatherData& d = GetGatherData(state.range(0) != 0);
    for (auto _ : state)
    {
        ValueArrayGather(*d.source, *d.sourceValues, *d.destination, *d.destinationValues, d.map.data());
        benchmark::DoNotOptimize(d.destinationValues->m_FloatValues.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationValueGatherPeer(benchmark::State& state)
{
    GatherData& d = GetGatherData(state.range(0) != 0);
    // 16-byte aligned bases, so that the packed offsets keep the wide entries aligned.
    const auto align = [](uint8_t* p) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15)); };
    const uint8_t* from = align(d.from.data());
    uint8_t* to = align(d.to.data());
    for (auto _ : state)
    {
        for (int i = 0; i < kGathered; ++i)
        {
            const uint8_t* source = from + d.fromOffsets[d.map[i]];
            uint8_t* destination = to + d.toOffsets[i];
            const uint8_t size = d.toSizes[i];
            if (size == 16)
                std::memcpy(destination, source, 16);
            else if (size == 4)
                std::memcpy(destination, source, 4);
            else
                *destination = *source;
        }
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_AnimationValueMixMorix)->Name("BM_AnimationValueMix/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationValueMixPeer)->Name("BM_AnimationValueMix/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationClipForwardMorix)->Name("BM_AnimationClipForward/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationClipForwardPeer)->Name("BM_AnimationClipForward/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationClipBackwardMorix)->Name("BM_AnimationClipBackward/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationClipBackwardPeer)->Name("BM_AnimationClipBackward/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationValueGatherMorix)->Name("BM_AnimationValueGather/Morix")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationValueGatherPeer)->Name("BM_AnimationValueGather/Peer")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationValueGatherMorix)->Name("BM_AnimationValueGatherGrouped/Morix")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationValueGatherPeer)->Name("BM_AnimationValueGatherGrouped/Peer")->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
