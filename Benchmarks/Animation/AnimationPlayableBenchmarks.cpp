// The animation playables' weighted mix and the module's name hash against their plainest peers.
//
// - Mix: a mixer playable's pose pass over eight inputs of weights 0.1 to 0.17, each writing
//   256 positions, rotations and scales and 256 floats (every mask entry set) into the scratch
//   result it is given, against Eigen ArrayXf weighted sums of the same data with the same end
//   (the defaults' share added, the quaternions normalised). The engine's pass also gathers its
//   inputs, takes and frees its scratch, has each input write its result and tests masks.
// - Single: a mixer whose only input has weight 1.0, against calling that input's pass on the
//   same result directly.
// - Hash: StringToHash of a 16-character ASCII managed string, against ComputeCrc32 of its bytes.
// - Clip: a clip playable's pose pass over a clip of 100 streamed curves keyed every 0.1 s,
//   600 evaluations over 10 s played forward, against AnimationCurve::Evaluate of the same 100
//   curves at the same times (each curve with its own cache).
// - Layers: a layer mixer's pose pass over 4 layers (override, override at 0.5, additive at 0.5,
//   override at 0.3) of 64 positions, rotations, scales and floats, each input writing its
//   values, against a plain loop of the same blends over the same arrays.
// - Keys: StreamedKeyList::Build of 100,000 entries against std::sort of the entries and one
//   memcpy of their bytes (both fill their list outside the timing).

#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cstring>
#include <random>
#include <vector>

#include <algorithm>
#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/StreamedKeyList.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/Evaluation/ClipValues.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Playables/AnimationMixerPlayable.h"
#include "Modules/Animation/Values/StringToHash.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"
#include "Benchmarks/Animation/BenchmarkValueMixPeer.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Values of each kind in the mix and single rows; the layer rows use the smaller kLayerValues.
constexpr int kValues = 256;
constexpr int kInputs = 8;

// Writes its own values and full mask into the result it is given.
class ValuesPlayable : public AnimationPlayable
{
public:
    // Keeps references, not copies, so the value set and mask must outlive the playable. That is
    // why the teardown functions below destroy the graph before they delete the data.
    ValuesPlayable(const ValueArray& values, const ValueArrayMask& mask) : m_Values(values), m_Mask(mask) {}
    // Ignores the constants and the evaluation input and overwrites the output, whose values and
    // mask must already be allocated. It makes no use of inputs of its own, so it is always a leaf
    // of the graph here.
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ValueArrayCopy(m_Values, *output.values);
        ValueArrayMaskCopy(m_Mask, *output.mask);
    }

private:
    const ValueArray& m_Values;
    const ValueArrayMask& m_Mask;
};

// One graph holds both mixers and all their inputs. The raw pointers own nothing: the playables go
// with the graph, and deleting this struct does not remove them.
struct MixData : benchmarks::MixValueSets<kInputs>
{
    AnimationEvaluationConstant evaluation;
    AnimationEvaluationOutput output;
    PlayableGraph* graph = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
    AnimationMixerPlayable* single = nullptr;
    ValuesPlayable* singleInput = nullptr;
};

// A row's graph goes with the row: the director's passes walk every graph there is.
void DestroyGraph(PlayableGraph* graph)
{
    if (graph == nullptr)
        return;
    // The destruction is queued and the queue is then processed at once, so the graph is gone
    // before the caller deletes the arrays its playables refer to.
    DirectorManager::QueueDestroy(graph->GetHandle());
    GetDirectorManager()->ProcessPendingCommands();
}

// The first lambda builds the data and the second tears it down. The mix and single rows both use
// it, so an engine row and its peer work on the same value sets.
MixData& GetMixData()
{
    MixData* data = bench::RowValue([] {
        MixData* d = new MixData();
        // Comes before everything else because the playables, the evaluation constants and the
        // output below are built from the inputs, mask, constant and allocator it prepares.
        d->MakeSets(kValues, 0.0f);
        d->graph = GetDirectorManager()->CreateGraph();
        d->mixer = AddAnimationPlayable<AnimationMixerPlayable>(*d->graph);
        for (int k = 0; k < kInputs; ++k)
        {
            ValuesPlayable* input = AddAnimationPlayable<ValuesPlayable>(*d->graph, *d->inputs[k], *d->mask);
            ConnectAnimationInput(input, d->mixer, -1, -1);
            // Weight k is meant for the input connected in this same turn, so the connection has
            // to be made first and in the order of k.
            d->mixer->SetInputWeight(k, d->w[k]);
        }
        // No weight is set for this mixer's input, so the single row depends on connecting alone
        // to leave it at 1.0. A different weight would make the row measure another path.
        d->single = AddAnimationPlayable<AnimationMixerPlayable>(*d->graph);
        // A playable of its own over the same data as the mixer's input 0, so the peer row can
        // call it directly without touching the eight-input mixer.
        d->singleInput = AddAnimationPlayable<ValuesPlayable>(*d->graph, *d->inputs[0], *d->mask);
        ConnectAnimationInput(d->singleInput, d->single, -1, -1);
        d->evaluation.valueConstant = d->constant;
        d->evaluation.defaultValues = d->defaults;
        // Needs the evaluation's constant and defaults, so it follows their assignment.
        AnimationEvaluationOutputAlloc(d->evaluation, d->allocator, d->output);
        return d;
    }, [](MixData* d) {
        // The graph goes first, while the arrays its ValuesPlayable objects refer to still exist.
        DestroyGraph(d->graph);
        delete d;
    });
    return *data;
}

// Calls the mixer's pass directly instead of running the director, so graph traversal and
// scheduling stay out of the timing. The evaluation, input and output are prepared before the loop
// and reused.
void BM_AnimationPlayableMixMorix(benchmark::State& state)
{
    MixData& d = GetMixData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        d.mixer->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::DoNotOptimize(d.output.values->m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationPlayableMixPeer(benchmark::State& state)
{
    MixData& d = GetMixData();
    // RunMixPeer is given the benchmark state and runs the timing loop itself. It gets the same
    // weights as the mixer above, so the two rows stay comparable if the weights change.
    benchmarks::RunMixPeer(state, kValues, d.peerInputs, d.w, d.peerDefaults);
}

void BM_AnimationPlayableSingleMorix(benchmark::State& state)
{
    MixData& d = GetMixData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        d.single->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::ClobberMemory();
    }
}
// Runs the same input data into the same output as the row above but without a mixer on top, so
// the difference between the two rows is what the mixer adds for one input.
void BM_AnimationPlayableSinglePeer(benchmark::State& state)
{
    MixData& d = GetMixData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        d.singleInput->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::ClobberMemory();
    }
}

constexpr char kName[] = "Base Layer.Run_1";
// The size includes the terminating null. The hash peer passes a literal 16 as its length, so a
// name of another length has to change both places.
static_assert(sizeof(kName) == 17, "a 16-character name");

// Returns null after marking the row as skipped when the scripting runtime or its class table is
// not available. Callers must then return without entering the timing loop. The string is created
// here, outside the timing.
MonoString* HashedName(benchmark::State& state)
{
    if (!bench::StartBenchmarkRuntime() || GetCorlibClassTable() == nullptr)
    {
        state.SkipWithError("no scripting runtime");
        return nullptr;
    }
    return NewManagedString(kName);
}

void BM_AnimationNameHashMorix(benchmark::State& state)
{
    MonoString* name = HashedName(state);
    if (name == nullptr)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(StringToHash(name));
}
void BM_AnimationNameHashPeer(benchmark::State& state)
{
    // The peer has no use for the managed string, but it asks for one so that it is skipped under
    // the same conditions as the engine's row and does not report a time with nothing to compare
    // against.
    if (HashedName(state) == nullptr)
        return;
    for (auto _ : state)
    {
        // Passing the pointer through DoNotOptimize hides that it points to a constant, so the
        // compiler cannot work out the checksum ahead of time and leave the loop empty.
        const char* bytes = kName;
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(ComputeCrc32(bytes, 16));
    }
}
constexpr int kCurves = 100;
// Keys sit 0.1 s apart from 0, so 101 of them end exactly at 10 s: key 100 lies at 100 * 0.1.
constexpr int kKeys = 101;
// 600 steps over 10 s are 1/60 s apart, which gives about six evaluations between neighbouring
// keys.
constexpr int kEvaluations = 600;

// Holds what the bound playable reaches through pointers: the evaluation points to entry, entry to
// curveIndex, and curveIndex to the storage of floatCurves. The struct must therefore stay where
// it is, and floatCurves must not be resized after setup.
struct ClipData
{
    BlockBlobAllocator allocator{kMemAnimation};
    std::vector<AnimationCurveTpl<float>> curves;
    // One cache a curve, kept across iterations. With a single shared cache, each curve would find
    // the segment of the curve before it.
    std::vector<AnimationCurveTpl<float>::Cache> caches;
    std::vector<int16_t> floatCurves;
    ValueArrayCurveIndex curveIndex;
    AnimationClipBindingEntry entry;
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    AnimationEvaluationConstant evaluation;
    AnimationEvaluationOutput output;
    AnimationClipPlayable* playable = nullptr;
};

// Builds the same random curves in two forms. The peer evaluates d->curves directly, while the
// engine's row gets them as a streamed clip: curves into a key list, the list into sample data,
// the samples into a muscle clip, and that into an AnimationClip which is bound to a playable.
ClipData& GetClipData()
{
    ClipData* data = bench::RowValue([] {
        ClipData* d = new ClipData();
        std::mt19937 random(21);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        d->curves.resize(kCurves);
        d->caches.resize(kCurves);
        for (AnimationCurveTpl<float>& curve : d->curves)
        {
            for (int k = 0; k < kKeys; ++k)
            {
                Keyframe key(0.1f * float(k), unit(random));
                key.inSlope = unit(random);
                key.outSlope = unit(random);
                curve.AddKey(key);
            }
            curve.SetPreInfinity(kCurveWrapClamp);
            curve.SetPostInfinity(kCurveWrapClamp);
        }
        AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        Object::AssignNewInstanceID(clip);
        clip->SetLegacy(false);
        // The samples and the muscle constant come from the clip's own allocator rather than from
        // d->allocator, so their memory belongs to the clip that uses them.
        BlockBlobAllocator& blocks = clip->GetBlockAllocator();
        Clip* samples = CreateClip(blocks);
        // Reserves one entry more a curve than it has keys: 100 * 102 = 10,200 entries.
        StreamedKeyList* list = StreamedKeyList::Create(kCurves, size_t(kCurves) * (kKeys + 1));
        for (int c = 0; c < kCurves; ++c)
            list->AddFloatCurve(c, d->curves[size_t(c)]);
        // Build writes the finished data into the clip's blocks, so the list is only a work area
        // and can be destroyed right after, before the clip is used.
        list->Build(samples->m_StreamedClip, blocks);
        StreamedKeyList::Destroy(list);
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(samples, blocks);
        for (int32_t& index : muscle->m_IndexArray)
            index = -1;
        // The range matches the first and last key, so the evaluated times all fall inside the
        // clip.
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 10.0f;
        clip->SetMuscleClip(muscle, 4096);
        clip->InvalidateRange();
        // Only float values are declared, so the value arrays made from this constant have 100
        // floats and nothing of the other kinds to process.
        std::vector<uint32_t> types(kCurves, kFloatType);
        d->constant = ValueArrayConstantAllocFromTypes(types.data(), kCurves, d->allocator);
        d->defaults = ValueArrayAlloc(*d->constant, d->allocator);
        d->floatCurves.resize(kCurves);
        // Maps clip curve c to float value c. The index is stored in 16 signed bits, which bounds
        // kCurves at 32,768.
        for (int c = 0; c < kCurves; ++c)
            d->floatCurves[size_t(c)] = int16_t(c);
        // Taken only after the resize above, since a later resize could move the storage and leave
        // this pointer dangling.
        d->curveIndex.m_FloatCurves = d->floatCurves.data();
        d->entry.clip = clip;
        d->entry.muscleClip = muscle;
        d->entry.curves = &d->curveIndex;
        d->evaluation.valueConstant = d->constant;
        d->evaluation.defaultValues = d->defaults;
        // A single entry passed as an array, so the count below must stay 1.
        d->evaluation.clipBindings = &d->entry;
        d->evaluation.clipBindingCount = 1;
        AnimationEvaluationOutputAlloc(d->evaluation, d->allocator, d->output);
        PlayableGraph* graph = GetDirectorManager()->CreateGraph();
        d->playable = AddAnimationPlayable<AnimationClipPlayable>(*graph);
        // The clip is set before binding, and it is the same clip the binding entry names. The row
        // checks afterwards that the bind took effect.
        d->playable->SetClip(clip);
        d->playable->Bind(d->evaluation);
        return d;
    }, [](ClipData* d) {
        // The order matters: the graph with the playable that uses the clip goes first, then the
        // clip, then the struct, which is still needed to reach both. The graph is not stored, so
        // it is found through the playable, and the const_cast is there because the entry holds
        // the clip as a const pointer.
        DestroyGraph(d->playable->GetGraph());
        DestroyObjectImmediate(const_cast<AnimationClip*>(d->entry.clip));
        delete d;
    });
    return *data;
}

void BM_AnimationClipPlayableForwardMorix(benchmark::State& state)
{
    ClipData& d = GetClipData();
    // Reports an error instead of a time when the playable has no clip, since an unbound pass
    // would not sample the curves and its time would mean nothing beside the peer's.
    if (!d.playable->IsBound() || d.playable->GetClipID() == 0)
    {
        state.SkipWithError("the clip playable is not bound to its clip");
        return;
    }
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        // One benchmark iteration covers all 600 evaluations, here and in the peer, so a reported
        // time is for the whole 10 s sweep and not for one pose.
        for (int i = 0; i < kEvaluations; ++i)
        {
            // Runs from 0 to 10 * 599 / 600, about 9.983 s, and does not reach the end of the
            // clip. The next iteration starts at 0 again, so each sweep after the first begins
            // with one jump backwards.
            d.playable->SetTime(10.0 * double(i) / double(kEvaluations));
            d.playable->ProcessAnimation(d.evaluation, input, d.output);
        }
        benchmark::DoNotOptimize(d.output.values->m_FloatValues.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationClipPlayableForwardPeer(benchmark::State& state)
{
    ClipData& d = GetClipData();
    std::vector<float> values(kCurves);
    for (auto _ : state)
    {
        for (int i = 0; i < kEvaluations; ++i)
        {
            const float time = 10.0f * float(i) / float(kEvaluations);
            // All curves are evaluated at one time before moving on, like a pose pass, so each
            // cache sees time advance in the same small steps as the clip playable.
            for (int c = 0; c < kCurves; ++c)
                values[size_t(c)] = d.curves[size_t(c)].EvaluateClamp(time, &d.caches[size_t(c)]);
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}

constexpr int kLayerValues = 64;
constexpr int kLayers = 4;

// The w and additive arrays are both indexed by layer and read by setup and by the peer, so
// changing an entry changes both rows alike. They must keep kLayers entries.
struct LayerData
{
    BlockBlobAllocator allocator{kMemAnimation};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArrayMask* full = nullptr;
    std::vector<ValueArray*> layers;
    AnimationEvaluationConstant evaluation;
    AnimationEvaluationOutput output;
    AnimationLayerMixerPlayable* mixer = nullptr;
    float w[kLayers] = {1.0f, 0.5f, 0.5f, 0.3f};
    bool additive[kLayers] = {false, false, true, false};
};

LayerData& GetLayerData()
{
    LayerData* data = bench::RowValue([] {
        LayerData* d = new LayerData();
        std::vector<uint32_t> types;
        // Adds 64 entries of each kind in turn, 256 in all, so every value array built from this
        // constant has kLayerValues of each kind.
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType, kFloatType})
            types.insert(types.end(), kLayerValues, type);
        d->constant = ValueArrayConstantAllocFromTypes(types.data(), uint32_t(types.size()), d->allocator);
        std::mt19937 random(8);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Captures the generator by reference, so each call continues the sequence and the
        // defaults and the layers get different values. Rotations are normalised because both rows
        // blend them as unit quaternions.
        auto fill = [&](ValueArray& v) {
            for (int i = 0; i < kLayerValues; ++i)
            {
                v.m_PositionValues[i] = float3(unit(random), unit(random), unit(random), 0.0f);
                v.m_QuaternionValues[i] = QuatNormalize(float4(unit(random), unit(random), unit(random), unit(random)));
                v.m_ScaleValues[i] = float3(unit(random), unit(random), unit(random), 0.0f);
                v.m_FloatValues[i] = unit(random);
            }
        };
        d->defaults = ValueArrayAlloc(*d->constant, d->allocator);
        fill(*d->defaults);
        d->full = ValueArrayMaskAlloc(*d->constant, d->allocator);
        ValueArrayMaskFill(*d->full, true);
        d->evaluation.valueConstant = d->constant;
        d->evaluation.defaultValues = d->defaults;
        AnimationEvaluationOutputAlloc(d->evaluation, d->allocator, d->output);
        PlayableGraph* graph = GetDirectorManager()->CreateGraph();
        d->mixer = AddAnimationPlayable<AnimationLayerMixerPlayable>(*graph);
        for (int k = 0; k < kLayers; ++k)
        {
            d->layers.push_back(ValueArrayAlloc(*d->constant, d->allocator));
            // The playable below refers to the value array itself, which lives in the allocator.
            // The vector holds only pointers, so its growth on later turns does not invalidate
            // that reference.
            fill(*d->layers.back());
            ValuesPlayable* input = AddAnimationPlayable<ValuesPlayable>(*graph, *d->layers.back(), *d->full);
            ConnectAnimationInput(input, d->mixer, -1, -1);
            // Weight and additive flag are both addressed by k, so they are set once input k has
            // been connected.
            d->mixer->SetInputWeight(k, d->w[k]);
            d->mixer->SetLayerAdditive(k, d->additive[k]);
        }
        // Binds only after all the layers are connected and configured, so the mixer is bound with
        // its final set of inputs.
        d->mixer->Bind(d->evaluation);
        return d;
    }, [](LayerData* d) {
        // Same order as in the other teardowns: the inputs refer to the layers and the full mask
        // in d, so the graph must go before d is deleted.
        DestroyGraph(d->mixer->GetGraph());
        delete d;
    });
    return *data;
}

void BM_AnimationLayerMixerMorix(benchmark::State& state)
{
    LayerData& d = GetLayerData();
    const AnimationEvaluationInput input;
    for (auto _ : state)
    {
        d.mixer->ProcessAnimation(d.evaluation, input, d.output);
        benchmark::DoNotOptimize(d.output.values->m_QuaternionValues.data());
        benchmark::ClobberMemory();
    }
}
void BM_AnimationLayerMixerPeer(benchmark::State& state)
{
    LayerData& d = GetLayerData();
    std::vector<float4> p(kLayerValues), q(kLayerValues), s(kLayerValues);
    std::vector<float> f(kLayerValues);
    for (auto _ : state)
    {
        // Blends one index through all four layers before the next. Layers must run in ascending
        // order, since each works on the result so far. For a float with default 0.2 and layer
        // values 0.8, 0.4, 0.6 and 0.1: the first override at 1 gives 0.8, the second at 0.5 gives
        // 0.6, the additive at 0.5 gives 0.9, and the last at 0.3 gives 0.9 - 0.8 * 0.3 = 0.66.
        for (int i = 0; i < kLayerValues; ++i)
        {
            float4 pp(d.defaults->m_PositionValues[i].x, d.defaults->m_PositionValues[i].y, d.defaults->m_PositionValues[i].z, 0.0f);
            float4 qq = d.defaults->m_QuaternionValues[i];
            float4 ss(d.defaults->m_ScaleValues[i].x, d.defaults->m_ScaleValues[i].y, d.defaults->m_ScaleValues[i].z, 0.0f);
            float ff = d.defaults->m_FloatValues[i];
            for (int k = 0; k < kLayers; ++k)
            {
                const ValueArray& l = *d.layers[size_t(k)];
                const float w = d.w[k];
                const float3& lp = l.m_PositionValues[i];
                const float4& lq = l.m_QuaternionValues[i];
                const float3& ls = l.m_ScaleValues[i];
                if (d.additive[k])
                {
                    pp = float4(pp.x + w * lp.x, pp.y + w * lp.y, pp.z + w * lp.z, 0.0f);
                    ss = float4(ss.x + w * ls.x, ss.y + w * ls.y, ss.z + w * ls.z, 0.0f);
                    // Rotations do not add component by component: the layer's rotation is scaled
                    // by the weight and then multiplied on the right. Swapping the operands would
                    // give another rotation in general.
                    qq = QuatMul(qq, QuatScaleAngle(lq, w));
                    ff += w * l.m_FloatValues[i];
                }
                else
                {
                    // Moves from the result so far towards the layer by w, so a weight of 1
                    // replaces it and 0 would leave it as it is.
                    pp = float4(pp.x + (lp.x - pp.x) * w, pp.y + (lp.y - pp.y) * w, pp.z + (lp.z - pp.z) * w, 0.0f);
                    ss = float4(ss.x + (ls.x - ss.x) * w, ss.y + (ls.y - ss.y) * w, ss.z + (ls.z - ss.z) * w, 0.0f);
                    // The comparison applies to the whole dot product. Flipping the layer's
                    // rotation when it is negative makes the blend take the shorter way round, and
                    // the result is normalised because a linear blend of unit quaternions is
                    // generally shorter than 1.
                    const float sign = qq.x * lq.x + qq.y * lq.y + qq.z * lq.z + qq.w * lq.w < 0.0f ? -1.0f : 1.0f;
                    qq = QuatNormalize(float4(qq.x + (sign * lq.x - qq.x) * w, qq.y + (sign * lq.y - qq.y) * w,
                                              qq.z + (sign * lq.z - qq.z) * w, qq.w + (sign * lq.w - qq.w) * w));
                    ff += (l.m_FloatValues[i] - ff) * w;
                }
            }
            p[size_t(i)] = pp;
            q[size_t(i)] = qq;
            s[size_t(i)] = ss;
            f[size_t(i)] = ff;
        }
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}

constexpr int kKeyEntries = 100000;

// A fixed seed gives both build rows the same entries. Frames 0 to 999 and curves 0 to 199 allow
// 200,000 pairs, so among 100,000 draws some share both time and curve. The upper curve bound has
// to match the 200 passed to StreamedKeyList::Create.
std::vector<StreamedKeyEntry> KeyEntries()
{
    std::mt19937 random(4);
    std::uniform_int_distribution<int> frame(0, 999);
    std::uniform_int_distribution<int32_t> curve(0, 199);
    std::vector<StreamedKeyEntry> entries(kKeyEntries);
    for (StreamedKeyEntry& entry : entries)
        entry = StreamedKeyEntry{0.01f * float(frame(random)), curve(random), 1.0f, 2.0f, 3.0f, 4.0f};
    return entries;
}

void BM_AnimationStreamedKeyBuildMorix(benchmark::State& state)
{
    const std::vector<StreamedKeyEntry> entries = KeyEntries();
    BlockBlobAllocator allocator{kMemTempAlloc};
    for (auto _ : state)
    {
        // Creating and filling the list is left out of the timing. Each iteration starts from a
        // new list in the unsorted order of entries, so no build profits from an earlier one.
        state.PauseTiming();
        StreamedKeyList* list = StreamedKeyList::Create(200, entries.size());
        for (const StreamedKeyEntry& entry : entries)
            list->AddSegment(entry);
        StreamedClip clip;
        state.ResumeTiming();
        list->Build(clip, allocator);
        benchmark::DoNotOptimize(clip.data.data());
        // Cleanup is untimed too. The allocator outlives the loop, so releasing its blocks here
        // keeps memory from growing with the iteration count, and it has to wait until the clip's
        // data has been used.
        state.PauseTiming();
        StreamedKeyList::Destroy(list);
        allocator.ReleaseAll();
        state.ResumeTiming();
    }
}
void BM_AnimationStreamedKeyBuildPeer(benchmark::State& state)
{
    const std::vector<StreamedKeyEntry> entries = KeyEntries();
    // Allocated once before the loop, so the timed copy writes to existing memory.
    std::vector<uint8_t> bytes(entries.size() * sizeof(StreamedKeyEntry));
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new unsorted copy for each iteration, because sorting works in place and a reused
        // vector would already be in order the second time.
        std::vector<StreamedKeyEntry> sorted = entries;
        state.ResumeTiming();
        std::sort(sorted.begin(), sorted.end(), [](const StreamedKeyEntry& a, const StreamedKeyEntry& b) {
            // Orders by time, then by curve: (0.02, 5) comes before (0.02, 9), and both before
            // (0.03, 0). Comparing times for equality works because the same frame number gives
            // the same float. Entries equal in both may end up in either order.
            return a.time < b.time || (a.time == b.time && a.curveIndex < b.curveIndex);
        });
        std::memcpy(bytes.data(), sorted.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Registered outside the namespaces, so the functions are named with their qualifier; Name gives
// the rows short names without it.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableMixMorix)->Name("BM_AnimationPlayableMix/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableMixPeer)->Name("BM_AnimationPlayableMix/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableSingleMorix)->Name("BM_AnimationPlayableSingle/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationPlayableSinglePeer)->Name("BM_AnimationPlayableSingle/Peer")->Unit(benchmark::kMicrosecond);
// The hash rows keep the library's default unit of nanoseconds, as one iteration hashes just 16
// characters.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationNameHashMorix)->Name("BM_AnimationNameHash/Morix");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationNameHashPeer)->Name("BM_AnimationNameHash/Peer");
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationClipPlayableForwardMorix)
    ->Name("BM_AnimationClipPlayableForward/Morix")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationClipPlayableForwardPeer)
    ->Name("BM_AnimationClipPlayableForward/Peer")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationLayerMixerMorix)->Name("BM_AnimationLayerMixer/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationLayerMixerPeer)->Name("BM_AnimationLayerMixer/Peer")->Unit(benchmark::kMicrosecond);
// Milliseconds here, because one iteration sorts 100,000 entries.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationStreamedKeyBuildMorix)
    ->Name("BM_AnimationStreamedKeyBuild/Morix")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_AnimationStreamedKeyBuildPeer)
    ->Name("BM_AnimationStreamedKeyBuild/Peer")
    ->Unit(benchmark::kMillisecond);
