// The animation clip asset against the work beside it.
//
// - ClipCreation: constructing, awaking and destroying 10,000 clips against constructing and
//   destroying as many plain named objects (both through the class factory, neither
//   registered, so that the object registry stays out of the figure).
// - ClipRange: GetRange recomputed over 200 float curves of 64 keys against a plain loop over
//   the first and last key times of the same key arrays.
// - ClipRead: the binary read of a stored clip of one million float-curve keys against
//   BlockCacheReader::Read of the same bytes into one buffer.
// - MuscleClipRead: the binary read of a stored clip whose muscle clip holds 100,000 streamed
//   words (its block released each time, as a fresh load has none) against memcpy of its bytes.
// - CurveRangeCopy: CopyCurveRange of a clip of 100 float curves of 64 keys (into a clip emptied
//   each time) against ClipCurveRange of the same curves into 100 new curves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <cstring>

#include "Foundation/Math/AnimationCurveUtility.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times work on animation clips in pairs of rows, where the Morix row runs the engine's path and
// the Peer row does simpler work on the same or comparable data. Source clips and serialized bytes
// are built on first use, held in function-level statics and shared by both rows of a pair, so
// building them stays out of the timed loops. The read rows take their bytes from WriteClip, which
// runs a clip through its own VirtualTransfer, and ReadClip sends those bytes back through the
// same method. Rows that write into a clip own it and destroy it after their loop.
constexpr int kCreatedObjects = 10000;
// GetRangeClip gives curve c and key k the time 0.01c + 0.1k, so the 200 curves of 64 keys cover 0
// to 1.99 + 6.3 = 8.29.
constexpr int kRangeCurves = 200;
constexpr int kRangeKeys = 64;

// A named object with no data of its own, which gives the creation rows a baseline for the cost of
// the factory, the base classes and the destruction. It overrides GetTypeRecord to return its own
// static record, shared by its instances.
class BenchNamedObject final : public NamedObject
{
public:
    explicit BenchNamedObject(MemoryLabel label) : NamedObject(label) {}
    static inline TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// All 10,000 objects are made before the first is destroyed, so they are alive together in each
// pass. Making, the optional awake and destroying all fall inside the timed loop, while the
// pointer array is allocated once before it.
template<class T>
void CreateAndDestroy(benchmark::State& state, bool awake)
{
    std::vector<Object*> objects(kCreatedObjects);
    for (auto _ : state)
    {
        // The loop variable is a reference to the pointer, because the new object has to be stored
        // in the array for the second loop to destroy it.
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

// The clip is made on the first call and kept, and both range rows read this same object. They
// call this before their loops, so the building is not timed.
AnimationClip& GetRangeClip()
{
    static AnimationClip* clip = [] {
        AnimationClip* made = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        for (int c = 0; c < kRangeCurves; ++c)
        {
            FloatCurve& curve = AppendClipCurve(made->GetFloatCurves());
            // The keys are sized first and then filled by index. Times rise with k, which puts the
            // earliest key at the front and the latest at the back, and the peer row relies on
            // that order.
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
        // Invalidating inside the loop makes each GetRange work the range out again. Without it,
        // passes after the first could be timing the return of a kept result.
        clip.InvalidateRange();
        benchmark::DoNotOptimize(clip.GetRange());
    }
}

void BM_ClipRangePeer(benchmark::State& state)
{
    AnimationClip& clip = GetRangeClip();
    for (auto _ : state)
    {
        // The bounds start at opposite infinities so that the first curve replaces both. front()
        // and back() need at least one key per curve, and GetRangeClip gives each curve 64.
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
constexpr int kReadCurves = 1000;
constexpr int kReadKeys = 1000;
constexpr uint32_t kStreamedWords = 100000;

// A clip's bytes kept for the program's life (the rows' statics) take a lasting label: the
// per-thread temporary heap does not know its blocks again when the statics go at exit.
dynamic_array<uint8_t> WriteClip(AnimationClip& clip, MemoryLabel label = kMemTempAlloc)
{
    // The label decides which heap holds the returned bytes. The default is the temporary one, so
    // a caller that keeps the result in a static has to pass another label, as both callers here
    // do with kMemAnimation.
    dynamic_array<uint8_t> bytes(label);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone);
    transfer.GetCacheWriter().InitWrite(cache);
    clip.VirtualTransfer(transfer);
    // Writing is completed before the array is returned, since the cache writer fills this array
    // and the transfer works through that cache.
    transfer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Reads the stored bytes into an existing clip through the same VirtualTransfer that WriteClip
// used, with the same transfer option. The cache and the transfer are made anew for each call, so
// their setup is part of the time of the rows that call this.
void ReadClip(AnimationClip& clip, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone);
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    clip.VirtualTransfer(transfer);
    transfer.GetCacheReader().EndReading();
}

// Builds 1000 curves of 1000 keys, a million in all, and keeps just the serialized bytes. The clip
// is destroyed once it has been written, so it takes no memory while the rows run.
const dynamic_array<uint8_t>& ManyKeysClipBytes()
{
    static const dynamic_array<uint8_t> bytes = [] {
        AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        for (int c = 0; c < kReadCurves; ++c)
        {
            FloatCurve& curve = AppendClipCurve(clip->GetFloatCurves());
            curve.attribute = "m_Value";
            curve.curve.ResizeKeys(kReadKeys);
            // Key times run from 0 to 9.99 in steps of 0.01, and each curve holds its own index as
            // a constant value: all keys of curve 7 have the value 7.
            for (int k = 0; k < kReadKeys; ++k)
                curve.curve.GetKey(k) = Keyframe(0.01f * float(k), float(c));
        }
        dynamic_array<uint8_t> written = WriteClip(*clip, kMemAnimation);
        Object::DestroyAndFree(clip);
        return written;
    }();
    return bytes;
}

void BM_ClipReadMorix(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = ManyKeysClipBytes();
    // One clip receives all the reads, so its construction and destruction are outside the timing.
    // Each pass reads over what the pass before it left in the clip.
    AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
    for (auto _ : state)
    {
        ReadClip(*clip, bytes);
        benchmark::DoNotOptimize(clip->GetFloatCurves().data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    Object::DestroyAndFree(clip);
}

void BM_ClipReadPeer(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = ManyKeysClipBytes();
    std::vector<uint8_t> buffer(bytes.size());
    for (auto _ : state)
    {
        MemoryStreamCacheReader cache(bytes);
        BlockCacheReader reader;
        reader.InitRead(cache, 0, bytes.size());
        reader.Read(buffer.data(), buffer.size());
        reader.EndReading();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

// Stores a clip whose muscle clip has one streamed curve. The curve data and the muscle constant
// are allocated from the clip's own block allocator, so the clip has to be written before it is
// destroyed.
const dynamic_array<uint8_t>& StreamedMuscleClipBytes()
{
    static const dynamic_array<uint8_t> bytes = [] {
        AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        BlockBlobAllocator& allocator = clip->GetBlockAllocator();
        Clip* curves = CreateClip(allocator);
        // Frames of one key on the one streamed curve: a time, a count, then five words.
        uint32_t* words = static_cast<uint32_t*>(allocator.Allocate(kStreamedWords * sizeof(uint32_t), 4));
        for (uint32_t i = 0; i < kStreamedWords; i += 7)
        {
            const float time = float(i);
            std::memcpy(&words[i], &time, 4);
            words[i + 1] = 1;
            words[i + 2] = 0;
            std::memset(&words[i + 3], 0, 16);
        }
        // Rounds the word count down to whole frames of seven words: 100000 / 7 is 14285 in
        // integer division, and 14285 * 7 gives 99995 words.
        const uint32_t used = kStreamedWords / 7 * 7;
        curves->m_StreamedClip.data.Assign(words, used);
        curves->m_StreamedClip.curveCount = 1;
        // The size passed along is the streamed words in bytes plus 8192: 99995 * 4 + 8192 =
        // 408172.
        clip->SetMuscleClip(CreateClipMuscleConstant(curves, allocator), used * 4 + 8192);
        clip->GetBindingConstant().genericBindings.push_back(GenericBinding{.path = 1, .attribute = 2, .typeID = 23});
        dynamic_array<uint8_t> written = WriteClip(*clip, kMemAnimation);
        Object::DestroyAndFree(clip);
        return written;
    }();
    return bytes;
}

void BM_MuscleClipReadMorix(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StreamedMuscleClipBytes();
    AnimationClip* clip = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
    for (auto _ : state)
    {
        clip->ReleaseMuscleClip();
        ReadClip(*clip, bytes);
        benchmark::DoNotOptimize(clip->GetMuscleClip());
    }
    // A read that leaves no valid muscle clip would still yield a time, and a misleadingly short
    // one. The check after the loop looks at the result of the last read and turns the row into an
    // error instead.
    if (!clip->HasValidMuscleClip())
        state.SkipWithError("the muscle clip was refused");
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    Object::DestroyAndFree(clip);
}

void BM_MuscleClipReadPeer(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = StreamedMuscleClipBytes();
    std::vector<uint8_t> buffer(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(buffer.data());
        // Clobbering memory makes the compiler treat the copied bytes as observed, so the memcpy
        // cannot be dropped although nothing reads the buffer.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

constexpr int kCopiedCurves = 100;

// The 100 curves share one path and one attribute and differ in their key values. The clip is kept
// for both copy rows, which read from it and leave it unchanged.
AnimationClip& GetCopySourceClip()
{
    static AnimationClip* clip = [] {
        AnimationClip* made = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
        for (int c = 0; c < kCopiedCurves; ++c)
        {
            FloatCurve& curve = AppendClipCurve(made->GetFloatCurves());
            curve.path = "Body/Arm";
            curve.attribute = "m_LocalPosition.x";
            // Values follow (7k + c) mod 11, so neighbouring keys differ: curve 0 starts 0, 7, 3,
            // 10. Times run from 0 to 6.3.
            for (int k = 0; k < kRangeKeys; ++k)
                curve.curve.AddKey(Keyframe(0.1f * float(k), float((k * 7 + c) % 11)));
        }
        return made;
    }();
    return *clip;
}

void BM_CurveRangeCopyMorix(benchmark::State& state)
{
    AnimationClip& source = GetCopySourceClip();
    AnimationClip* destination = static_cast<AnimationClip*>(ProduceObjectOfClass<AnimationClip>(kMemBaseObject, CreationMode::kRegister));
    for (auto _ : state)
    {
        // The destination is emptied inside the loop so that each pass starts without curves, and
        // the clearing is part of the measured time.
        destination->GetFloatCurves().clear();
        // Both limits fall between keys: 1.05 lies between the keys at 1.0 and 1.1, and 4.95
        // between those at 4.9 and 5.0. Keys 11 to 49, 39 per curve, lie inside the range. The
        // peer row has to use the same limits to stay comparable.
        source.CopyCurveRange(*destination, true, 1.05f, 4.95f);
        benchmark::DoNotOptimize(destination->GetFloatCurves().data());
    }
    state.SetItemsProcessed(state.iterations() * kCopiedCurves);
    Object::DestroyAndFree(destination);
}

void BM_CurveRangeCopyPeer(benchmark::State& state)
{
    AnimationClip& source = GetCopySourceClip();
    for (auto _ : state)
    {
        // The vector belongs to the pass, so allocating it and destroying the 100 copies are
        // timed. The reserve keeps it from growing, and so from moving finished curves, while it
        // is being filled.
        std::vector<AnimationCurve> copies;
        copies.reserve(kCopiedCurves);
        for (const FloatCurve& curve : source.GetFloatCurves())
            ClipCurveRange(curve.curve, copies.emplace_back(kMemAnimation), 1.05f, 4.95f);
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetItemsProcessed(state.iterations() * kCopiedCurves);
}
} // namespace

// The two names of a pair match up to the slash, and the part after it tells the engine's row from
// its peer.
BENCHMARK(BM_CurveRangeCopyMorix)->Name("BM_CurveRangeCopy/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveRangeCopyPeer)->Name("BM_CurveRangeCopy/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipReadMorix)->Name("BM_ClipRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipReadPeer)->Name("BM_ClipRead/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuscleClipReadMorix)->Name("BM_MuscleClipRead/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuscleClipReadPeer)->Name("BM_MuscleClipRead/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipCreationMorix)->Name("BM_ClipCreation/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipCreationPeer)->Name("BM_ClipCreation/Peer")->Unit(benchmark::kMicrosecond);
// The range rows report in nanoseconds, where the other rows of this group report in microseconds.
BENCHMARK(BM_ClipRangeMorix)->Name("BM_ClipRange/Morix")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClipRangePeer)->Name("BM_ClipRange/Peer")->Unit(benchmark::kNanosecond);
} // namespace MORIX_BENCHMARK_LOCAL
