// An audio clip whose resource holds hostile bytes: the clip loads its sound from the whole
// input (offset 0, its size) on the pull output and reads every sample the sound says it has
// through GetData. Nothing may read outside the range, and the blocking load ends settled: the
// sound loaded or failed, or no sound at all where none could be created (an empty input, bytes
// no decoder takes), never still loading.

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

// libsndfile 1.2.0 leaks the Vorbis header state of an Ogg stream whose headers it refuses
// midway (the allocation is libvorbis's, the lost pointer libsndfile's); it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace
{
using namespace morix;

int InputFile()
{
    static const int fd = ::memfd_create("morix_clip_fuzz", MFD_CLOEXEC);
    return fd;
}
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
    const int fd = InputFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    Object* object = ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    AudioClip* clip = static_cast<AudioClip*>(object);
    clip->m_Resource.m_Source = String(("/proc/self/fd/" + std::to_string(fd)).c_str());
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = size;
    clip->m_Channels = 2;
    clip->m_Length = 1.0f;
    clip->LoadSoundNow();
    const int32_t state = clip->GetSoundLoadState();
    if (state == SoundHandleShared::kLoadingBank || state == SoundHandleShared::kLoadingSound || (size == 0 && state != SoundHandleShared::kNone))
        std::abort();
    if (state == SoundHandleShared::kLoaded)
    {
        const uint32_t frames = clip->m_Sound->GetLengthPCM();
        const int channels = clip->m_Sound->GetNumChannels();
        if (channels < 1)
            std::abort();
        // At most a few seconds are read: the frames a header claims are not the bytes there.
        const uint32_t readFrames = frames < 48000u * 4 ? frames : 48000u * 4;
        std::vector<float> samples(static_cast<size_t>(readFrames) * channels + 1);
        clip->GetData(samples.data(), readFrames, 0);
    }
    Object::Delete(object);
    GetAudioManager().GetSoundManager()->Update();
    return 0;
}
