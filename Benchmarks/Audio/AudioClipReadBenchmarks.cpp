// A script-generated clip's PCM read of 4096 floats with an empty reader through the sound
// engine's read callback, against a raw invoke of the same managed method with the same array.

#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Support/BenchmarkRuntime.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kFloats = 4096;

AudioClip* GetReaderClip(benchmark::State& state)
{
    static AudioClip* clip = []() -> AudioClip* {
        MonoClass* klass = bench::FindBenchmarkClass("EmptyClipReader");
        MonoMethod* attach = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Attach", 1) : nullptr;
        if (attach == nullptr || !GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL))
            return nullptr;
        GetAudioManager().GetScriptSampleArrays().Allocate();
        AudioClip* made = static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        ManagedMethodCall call;
        call.InitStatic(attach);
        call.Arguments().AddObject(GetOrCreateManagedObject(made));
        call.InvokeNoResult();
        if (!made->InitUserSound("reader", static_cast<int32_t>(kFloats), 1, 48000, true))
            return nullptr;
        return made;
    }();
    if (clip == nullptr || clip->GetLegacyData() == nullptr || clip->GetLegacyData()->readerMethod == nullptr)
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
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(clip->m_Sound.GetInstance()->m_Sound);
    std::vector<float> out(kFloats);
    for (auto _ : state)
    {
        AudioClip::ScriptPCMReadCallback(sound, out.data(), kFloats * 4);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ScriptPCMReadPeer(benchmark::State& state)
{
    AudioClip* clip = GetReaderClip(state);
    if (clip == nullptr)
        return;
    MonoArray* array = GetAudioManager().GetScriptSampleArrays().GetClipArray(kFloats);
    MonoObject* target = GetOrCreateManagedObject(clip);
    MonoMethod* method = clip->GetLegacyData()->readerMethod;
    for (auto _ : state)
    {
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
