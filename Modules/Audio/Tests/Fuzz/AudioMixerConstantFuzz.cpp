// A mixer constant read from hostile bytes: the binary read into the mixer's blob allocator, then,
// when the read kept it, the runtime's creation on the pull output and a few updates through a
// snapshot transition, a weighted blend and an override. Nothing may read or write outside what
// was allocated or walk without end; a refused constant is freed as a whole.

#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstantTransfer.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"

namespace
{
using namespace morix;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartEngine(*argc, *argv, true, &InitializeMonoLayer);
    if (!GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HeapBlobAllocator allocator(kMemAudio);
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    transfer.SetUserData(&allocator);
    AudioMixerConstant* constant = ReadAudioMixerConstant(transfer, allocator, "fuzz");
    transfer.GetCacheReader().EndReading();
    if (constant == nullptr)
        std::abort();
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    if (AudioMixerMemory* runtime = AudioMixerRuntime::Create(*constant, system, allocator, 1, true))
    {
        const uint32_t snapshots = constant->snapshots.size();
        AudioMixerRuntime::TransitionToSnapshot(*runtime, static_cast<int32_t>(snapshots - 1), 0.05f);
        AudioMixerRuntime::Update(*constant, *runtime, system, 0.02f, 1e-8f);
        const int32_t indices[2] = {0, static_cast<int32_t>(snapshots - 1)};
        const float weights[2] = {0.25f, 0.75f};
        AudioMixerRuntime::TransitionToSnapshots(*constant, *runtime, indices, weights, 2, 0.1f);
        if (constant->numExposedParameters != 0)
            AudioMixerRuntime::SetOverride(*runtime, 0, -3.0f);
        for (uint32_t g = 0; g < constant->groups.size() && g < 64; ++g)
            AudioMixerRuntime::SetGroupSilenced(*constant, *runtime, g, (g & 1) != 0);
        AudioMixerRuntime::ApplyBypassStates(*constant, *runtime);
        for (int i = 0; i < 3; ++i)
            AudioMixerRuntime::Update(*constant, *runtime, system, 0.04f, 1e-8f);
        AudioMixerRuntime::Destroy(runtime, *constant, system, allocator);
    }
    AudioMixerRuntime::FreeConstant(constant, allocator);
    return 0;
}
