// Clip root motion and the human curve channel lookup against the work beside them.
//
// - RootMotion: EvaluateClipMotion of a looping humanoid clip on the root path (height from
//   the feet, loop blending, whole loops carried, mirrored) from values already sampled,
//   against the two EvaluateClip calls of its 100 streamed curves that come before it in a
//   playable's evaluation (the previous and the current time, playing forward).
// - ChannelLookup: FindHumanCurveChannelByID over every channel's id and as many misses,
//   against std::lower_bound over the same sorted (channel, id) pairs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipRootMotion.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kMotionCurves = 100;
// 101 keys at a step of 0.1 s run from 0 to 10 s, matching the stop time of 10 given to the muscle
// constant.
constexpr int kMotionKeyFrames = 101;
constexpr float kMotionKeyStep = 0.1f;
constexpr int kMotionSteps = 600;

struct RootMotionData
{
    BlockBlobAllocator allocator{kMemAnimation};
    Clip* clip = nullptr;
    ClipMemory* memory = nullptr;
    // The two sampled outputs are shared: the root motion case reads them, and the peer writes its
    // samples into them.
    ClipOutput* previous = nullptr;
    ClipOutput* current = nullptr;
    ClipMuscleConstant* constant = nullptr;
    std::vector<ClipMuscleInput> inputs;
    std::vector<float> clipTimes;
};

// Builds a clip word by word, the constant that maps it to a humanoid, and the per-step inputs,
// once for both benchmarks. The object is never deleted.
RootMotionData& GetRootMotionData()
{
    static RootMotionData* data = [] {
        RootMotionData* d = new RootMotionData();
        std::mt19937 random(21);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<uint32_t> words;
        // The stream mixes floats and integers in 32-bit words. Copying the bytes keeps the
        // float's bit pattern, where a cast would convert the value.
        auto word = [&](float v) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            words.push_back(bits);
        };
        for (int frame = 0; frame < kMotionKeyFrames; ++frame)
        {
            // A frame is its time, its curve count, then five words per curve: the index and four
            // random floats. With 100 curves that makes 2 + 5 * 100 = 502 words.
            word(frame * kMotionKeyStep);
            words.push_back(kMotionCurves);
            for (int c = 0; c < kMotionCurves; ++c)
            {
                words.push_back(uint32_t(c));
                for (int k = 0; k < 4; ++k)
                    word(unit(random));
            }
        }
        // A closing frame at 1000 s, later than any time sampled here. It holds one curve, and the
        // five zero words are its index and four values.
        word(1000.0f);
        words.push_back(1);
        for (int i = 0; i < 5; ++i)
            words.push_back(0);
        d->clip = CreateClip(d->allocator);
        // The words move into the clip's allocator because the vector ends with this lambda.
        auto* stored = static_cast<uint32_t*>(d->allocator.Allocate(4 * words.size(), 4));
        std::memcpy(stored, words.data(), 4 * words.size());
        d->clip->m_StreamedClip.data.Assign(stored, uint32_t(words.size()));
        d->clip->m_StreamedClip.curveCount = kMotionCurves;
        // Memory and outputs are made from the clip, so its stream and curve count are set before.
        d->memory = CreateClipMemory(*d->clip, d->allocator);
        d->previous = CreateClipOutput(*d->clip, d->allocator);
        d->current = CreateClipOutput(*d->clip, d->allocator);

        // A humanoid clip of 10 s: the root and both feet on the clip's first curves, the
        // muscles after them.
        ClipMuscleConstant* k = d->allocator.Construct<ClipMuscleConstant>(16);
        HumanPoseReset(k->m_DeltaPose);
        k->m_StartX = k->m_StopX = k->m_LeftFootStartX = k->m_RightFootStartX = XformIdentity();
        k->m_StopTime = 10.0f;
        // Channels from kHumanCurveRootFirst on take curves 0, 1, 2 and so on while curves last,
        // so kHumanCurveRootFirst + 3 reads curve 3. Channels before that, or past the last curve,
        // get -1.
        for (int32_t c = 0; c < kHumanCurveChannelCount; ++c)
            k->m_IndexArray[c] = c >= kHumanCurveRootFirst && c - kHumanCurveRootFirst < kMotionCurves ? c - kHumanCurveRootFirst : -1;
        auto* deltas = static_cast<ValueDelta*>(d->allocator.Allocate(sizeof(ValueDelta) * kMotionCurves, 4));
        // One start and stop pair per curve, drawn independently, so the two ends differ and loop
        // blending has a gap to close.
        for (int c = 0; c < kMotionCurves; ++c)
            deltas[c] = ValueDelta{unit(random), unit(random)};
        k->m_ValueArrayDelta.Assign(deltas, kMotionCurves);
        k->m_LoopTime = k->m_LoopBlend = k->m_HeightFromFeet = k->m_KeepOriginalOrientation = k->m_KeepOriginalPositionXZ = true;
        k->m_OrientationOffsetY = 30.0f;
        d->constant = k;

        for (int i = 0; i < kMotionSteps; ++i)
        {
            ClipMuscleInput input;
            // Steps of 3 / 600 = 0.005, each starting where the one before ended. Step 10 goes
            // from 0.05 to 0.055. Odd steps are mirrored, so both paths take an equal share of the
            // time.
            input.m_PreviousTime = 3.0f * float(i) / kMotionSteps;
            input.m_Time = 3.0f * float(i + 1) / kMotionSteps;
            input.m_Mirrored = (i & 1) != 0;
            input.m_AccumulateCycles = true;
            d->inputs.push_back(input);
            // Steps of 1/60 s over the 10 s clip, matching the 1/60 s that the peer adds for its
            // second sample.
            d->clipTimes.push_back(10.0f * float(i) / kMotionSteps);
        }
        // Two samples 0.1 s apart serve all 600 inputs, which keeps curve sampling out of the root
        // motion timing.
        EvaluateClip(*d->clip, 3.3f, *d->memory, *d->previous);
        EvaluateClip(*d->clip, 3.4f, *d->memory, *d->current);
        return d;
    }();
    return *data;
}

void BM_ClipRootMotionMorix(benchmark::State& state)
{
    RootMotionData& d = GetRootMotionData();
    // Reused for every input; passing its address to DoNotOptimize makes the compiler treat the
    // result as used.
    MotionOutput output;
    for (auto _ : state)
    {
        for (const ClipMuscleInput& input : d.inputs)
        {
            EvaluateClipMotion(*d.constant, input, d.previous->m_Values, d.current->m_Values, output, true);
            benchmark::DoNotOptimize(&output);
        }
    }
}
void BM_ClipRootMotionPeer(benchmark::State& state)
{
    RootMotionData& d = GetRootMotionData();
    for (auto _ : state)
    {
        for (int i = 0; i < kMotionSteps; ++i)
        {
            EvaluateClip(*d.clip, d.clipTimes[i], *d.memory, *d.previous);
            // The current time of step i is the previous time of step i + 1, so over a pass the
            // clip plays forward in frames of 1/60 s.
            EvaluateClip(*d.clip, d.clipTimes[i] + 1.0f / 60.0f, *d.memory, *d.current);
            benchmark::DoNotOptimize(d.current->m_Values);
        }
    }
}

struct LookupData
{
    // Two ids for each channel, one real and one random. A random id that happens to match a
    // channel is harmless, since both benchmarks would find it.
    std::vector<uint32_t> ids;
    std::vector<HumanCurveChannelID> pairs;
};

LookupData& GetLookupData()
{
    static LookupData* data = [] {
        LookupData* d = new LookupData();
        // The table must be initialised before its pairs can be read and copied.
        InitHumanCurveChannels();
        const HumanCurveChannelID* pairs = GetHumanCurveChannelIDs();
        d->pairs.assign(pairs, pairs + kHumanCurveChannelCount);
        std::mt19937 random(5);
        for (const HumanCurveChannelID& pair : d->pairs)
        {
            d->ids.push_back(pair.id);
            d->ids.push_back(uint32_t(random()));
        }
        // Shuffling mixes hits and misses, so neither the branch predictor nor the cache profits
        // from ids arriving in table order.
        std::shuffle(d->ids.begin(), d->ids.end(), random);
        CleanupHumanCurveChannelNames();
        return d;
    }();
    return *data;
}

void BM_HumanCurveChannelLookupMorix(benchmark::State& state)
{
    LookupData& d = GetLookupData();
    for (auto _ : state)
    {
        int32_t sum = 0;
        // Adding up the results keeps every lookup needed.
        for (uint32_t id : d.ids)
            sum += FindHumanCurveChannelByID(id);
        benchmark::DoNotOptimize(sum);
    }
}
void BM_HumanCurveChannelLookupPeer(benchmark::State& state)
{
    LookupData& d = GetLookupData();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (uint32_t id : d.ids)
        {
            // Needs the pairs ascending by id and finds the first one not below the wanted id.
            const auto at = std::lower_bound(d.pairs.begin(), d.pairs.end(), id,
                                             [](const HumanCurveChannelID& pair, uint32_t value) { return pair.id < value; });
            // That pair may be a larger id or the end of the table, so it is checked before use.
            // Among ids 10, 20 and 30, looking for 20 gives its channel, while 25 lands on 30 and
            // gives -1.
            sum += at != d.pairs.end() && at->id == id ? at->channel : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_ClipRootMotionMorix)->Name("BM_ClipRootMotion/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipRootMotionPeer)->Name("BM_ClipRootMotion/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumanCurveChannelLookupMorix)->Name("BM_HumanCurveChannelLookup/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumanCurveChannelLookupPeer)->Name("BM_HumanCurveChannelLookup/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
