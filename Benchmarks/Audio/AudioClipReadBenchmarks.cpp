// A script-generated clip's PCM read of 4096 floats with an empty reader through the sound
// engine's read callback, against a raw invoke of the same managed method with the same array.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Benchmarks/Audio/BenchmarkSoundSystem.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One number serves as the clip's length, the native buffer's size and the managed array's length.
// The clip has one channel, so samples and frames are the same count.
constexpr uint32_t kFloats = 4096;

// The row's script-read clip, on a sound system of the row's own; destroyed when the row ends.
struct ReaderClip
{
    // An early return leaves clip null and ready false, which GetReaderClip reports as a skipped
    // row. The script method is looked up first, so no sound system is set up when the scripts are
    // missing.
    ReaderClip()
    {
        MonoClass* klass = bench::FindBenchmarkClass("EmptyClipReader");
        MonoMethod* attach = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Attach", 1) : nullptr;
        if (attach == nullptr || !bench::UseSoundSystemForRow(FMOD_OUTPUTTYPE_PULL, 256))
            return;
        GetAudioManager().GetScriptSampleArrays().Allocate();
        clip = static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ManagedMethodCall call;
        call.InitStatic(attach);
        // Attach receives the clip's managed wrapper before InitUserSound runs. GetReaderClip
        // afterwards requires that the clip has a reader method.
        call.Arguments().AddObject(GetOrCreateManagedObject(clip));
        call.InvokeNoResult();
        ready = clip->InitUserSound("reader", static_cast<int32_t>(kFloats), 1, 48000, true);
    }
    ~ReaderClip() { DestroyObjectImmediate(clip); }
    ReaderClip(const ReaderClip&) = delete;
    ReaderClip& operator=(const ReaderClip&) = delete;

    AudioClip* clip = nullptr;
    bool ready = false;
};

AudioClip* GetReaderClip(benchmark::State& state)
{
    ReaderClip& reader = bench::RowFixture<ReaderClip>();
    AudioClip* clip = reader.clip;
    // The order of the tests matters: ready can be true only after clip was produced, so a null
    // clip is never dereferenced here.
    if (!reader.ready || clip->GetLegacyData() == nullptr || clip->GetLegacyData()->readerMethod == nullptr)
    {
        state.SkipWithError("the scripting runtime, the sound system or the benchmark scripts are missing");
        return nullptr;
    }
    return clip;
}

void BM_ScriptPCMReadMorix(benchmark::State& state)
{
    AudioClip* clip = GetReaderClip(state);
    if (clip == nullptr)
        return;
    // The callback is called directly with the clip's own sound handle, so no mixing or stream
    // thread takes part in the measurement.
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(clip->m_Sound.GetInstance()->m_Sound);
    std::vector<float> out(kFloats);
    for (auto _ : state)
    {
        // The length is in bytes: 4096 floats * 4 = 16,384.
        AudioClip::ScriptPCMReadCallback(sound, out.data(), kFloats * 4);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ScriptPCMReadPeer(benchmark::State& state)
{
    AudioClip* clip = GetReaderClip(state);
    if (clip == nullptr)
        return;
    // Array, wrapper and method are fetched once before the loop, so the peer pays for none of
    // these lookups.
    MonoArray* array = GetAudioManager().GetScriptSampleArrays().GetClipArray(kFloats);
    MonoObject* target = GetOrCreateManagedObject(clip);
    MonoMethod* method = clip->GetLegacyData()->readerMethod;
    for (auto _ : state)
    {
        // The call is built anew in each iteration, so setting up its arguments is part of the
        // measured time. Nothing is copied to a native buffer.
        ManagedMethodCall call;
        call.InitInstance(target, method);
        call.Arguments().AddArray(array);
        benchmark::DoNotOptimize(call.InvokeForObject());
    }
}

BENCHMARK(BM_ScriptPCMReadMorix)->Name("ScriptPCMRead4096/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptPCMReadPeer)->Name("ScriptPCMRead4096/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
