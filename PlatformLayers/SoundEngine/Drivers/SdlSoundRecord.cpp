// Recording through SDL's capture devices (SoundRecord.h). SDL's capture thread hands blocks to
// Capture, which writes them into the target's bytes under the target's lock.
#include "PlatformLayers/SoundEngine/Drivers/SoundRecord.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "PlatformLayers/SoundEngine/Base/SoundMemory.h"
#include "PlatformLayers/SoundEngine/Drivers/SoundOutput.h"

namespace morix::sound
{
// One running capture, shared between the thread that starts and stops it and SDL's capture
// thread, which receives it as the callback's user pointer. StartRecording fills it before the
// device opens, and CloseRecording frees it only after the device is closed, so Capture can't run
// on a freed recording.
struct SoundRecording
{
    // Capture writes through the target's data and lock pointers, so both must stay valid until
    // the recording is closed.
    RecordTarget target;
    SDL_AudioDeviceID device = 0;
    bool loop = false;
    // Frames; written by the capture thread under the target's lock.
    uint64_t position = 0;
    // Set by Capture when a recording that doesn't loop fills its target. The device stays open
    // and later blocks are dropped until the recording is closed.
    bool ended = false;
};

struct SoundRecordings
{
    // True while this state holds one initialisation of SDL's audio, which ReleaseRecordings gives
    // back once.
    bool sdlAudio = false;
    // Indexed by capture device id; null where that device isn't recording.
    dynamic_array<SoundRecording*> byDriver{SoundLabel(SoundMemory::kNormal)};
};

namespace
{
SoundRecordings* RecordState(SoundRecordings** state)
{
    if (*state == nullptr)
        *state = MORIX_NEW(SoundRecordings, SoundLabel(SoundMemory::kNormal));
    SoundRecordings* made = *state;
    // A failed initialisation is tried again at the next call, while a successful one isn't
    // repeated, so one quit balances it.
    if (!made->sdlAudio)
        made->sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return made;
}

uint64_t RecordNameHash(const char* text, uint64_t seed)
{
    uint64_t hash = seed;
    for (; *text != '\0'; ++text)
    {
        // The xor comes before the multiply, so the order of the characters matters; the product
        // wraps at 64 bits.
        hash ^= static_cast<uint8_t>(*text);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

SDL_AudioFormat SdlFormatOf(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return AUDIO_S8;
        case FMOD_SOUND_FORMAT_PCM16: return AUDIO_S16SYS;
        // 24-bit samples are captured as 32-bit ones, and Capture drops their lowest byte.
        case FMOD_SOUND_FORMAT_PCM24:
        case FMOD_SOUND_FORMAT_PCM32: return AUDIO_S32SYS;
        case FMOD_SOUND_FORMAT_PCMFLOAT: return AUDIO_F32SYS;
        // RecordFormatSupported reads 0 as a format that can't be recorded.
        default: return 0;
    }
}

void Capture(void* user, Uint8* stream, int length)
{
    SoundRecording* recording = static_cast<SoundRecording*>(user);
    const RecordTarget& target = recording->target;
    MutexLock lock(*target.lock);
    if (recording->ended || target.data == nullptr || target.frames == 0)
        return;
    const bool packed24 = target.format == FMOD_SOUND_FORMAT_PCM24;
    const size_t inBytes = packed24 ? 4 : static_cast<size_t>(BytesPerSample(target.format));
    const size_t outBytes = static_cast<size_t>(BytesPerSample(target.format));
    // The device is opened with one channel, so a frame is a single sample.
    uint64_t frames = static_cast<uint64_t>(length) / inBytes;
    const Uint8* in = stream;
    while (frames > 0 && !recording->ended)
    {
        // The position keeps counting past the end when looping, and the remainder gives the place
        // to write. With a 1000-frame target at position 950, a block of 100 frames writes 50 at
        // 950; a loop then writes the other 50 from 0 and reaches position 1050, while a single
        // pass ends at 1000 and drops them.
        const uint64_t at = recording->position % target.frames;
        const uint64_t count = std::min(frames, target.frames - at);
        uint8_t* out = target.data + at * outBytes;
        // The sample 0x12345678 arrives as the bytes 78 56 34 12; skipping the first leaves 56 34
        // 12, which is 0x123456 in 24 bits.
        if (packed24)
            for (uint64_t i = 0; i < count; ++i)
                std::memcpy(out + i * 3, in + i * 4 + 1, 3); // the top three bytes, little-endian
        else
            std::memcpy(out, in, count * outBytes);
        in += count * inBytes;
        frames -= count;
        recording->position += count;
        if (!recording->loop && recording->position >= target.frames)
            recording->ended = true;
    }
}

void CloseRecording(SoundRecording*& recording)
{
    if (recording == nullptr)
        return;
    // Closing waits for SDL's capture thread, which may wait for the target's lock: never held here.
    if (recording->device != 0)
        SDL_CloseAudioDevice(recording->device);
    MORIX_DELETE(recording, SoundLabel(SoundMemory::kNormal));
    recording = nullptr;
}

SoundRecording* RecordingOf(SoundRecordings* state, int32_t id)
{
    return state != nullptr && id >= 0 && static_cast<size_t>(id) < state->byDriver.size() ? state->byDriver[id] : nullptr;
}
} // namespace

int32_t RecordDriverCount(SoundRecordings** state)
{
    if (!RecordState(state)->sdlAudio)
        return 0;
    const int count = SDL_GetNumAudioDevices(1);
    return count > 0 ? count : 0;
}

const char* RecordDriverName(int32_t id)
{
    const char* name = SDL_GetAudioDeviceName(id, 1);
    return name != nullptr ? name : "";
}

bool RecordDriverNameUtf16(int32_t id, int16_t* name, int32_t namelen)
{
    const char* device = RecordDriverName(id);
    // The length includes the terminating zero, so the converted text ends in a zero unit that
    // stops the loop below.
    char* wide = SDL_iconv_string("UTF-16LE", "UTF-8", device, std::strlen(device) + 1);
    if (wide == nullptr)
        return false;
    size_t units = 0;
    // One unit is kept back for the terminator: a namelen of 4 takes at most three units of the
    // name. namelen must be at least 1.
    while (units + 1 < static_cast<size_t>(namelen) && (wide[2 * units] != 0 || wide[2 * units + 1] != 0))
    {
        name[units] = static_cast<int16_t>(static_cast<uint8_t>(wide[2 * units]) | (static_cast<uint8_t>(wide[2 * units + 1]) << 8));
        ++units;
    }
    name[units] = 0;
    SDL_free(wide);
    return true;
}

// Capture devices get identities of their own: the same name as an output device differs.
void RecordDriverGuid(const char* name, FMOD_GUID* guid)
{
    // Two seeds give two 64-bit halves from the same name. The result depends on the name alone,
    // so devices with equal names get equal identities.
    const uint64_t high = RecordNameHash(name, 0x6c62272e07bb0142ull);
    const uint64_t low = RecordNameHash(name, 0x07bb01426c62272eull);
    guid->Data1 = static_cast<uint32_t>(high);
    guid->Data2 = static_cast<uint16_t>(high >> 32);
    guid->Data3 = static_cast<uint16_t>(high >> 48);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = static_cast<uint8_t>(low >> (8 * i));
}

bool RecordFormatSupported(FMOD_SOUND_FORMAT format) { return SdlFormatOf(format) != 0; }

FMOD_RESULT StartRecording(SoundRecordings** state, int32_t id, const RecordTarget& target, bool loop)
{
    SoundRecordings* recordings = RecordState(state);
    if (recordings->byDriver.size() <= static_cast<size_t>(id))
        recordings->byDriver.resize_initialized(static_cast<size_t>(id) + 1, nullptr);
    // A device holds one recording at a time. The old one is closed before the new one opens, so
    // the caller must not hold the old target's lock; if the open then fails, the slot stays null.
    CloseRecording(recordings->byDriver[id]);

    SoundRecording* recording = MORIX_NEW(SoundRecording, SoundLabel(SoundMemory::kNormal));
    recording->target = target;
    recording->loop = loop;
    SDL_AudioSpec wanted = {};
    wanted.freq = target.frequency;
    wanted.format = SdlFormatOf(target.format);
    wanted.channels = 1;
    wanted.samples = 1024;
    wanted.callback = &Capture;
    wanted.userdata = recording;
    SDL_AudioSpec obtained = {};
    // SDL converts whatever the device gives to the wanted format.
    {
        // Lives only for the open; its destructor restores the log priority.
        const QuietDiskDriverOpen quiet;
        recording->device = SDL_OpenAudioDevice(SDL_GetAudioDeviceName(id, 1), 1, &wanted, &obtained, 0);
    }
    if (recording->device == 0)
    {
        MORIX_DELETE(recording, SoundLabel(SoundMemory::kNormal));
        return FMOD_ERR_RECORD;
    }
    recordings->byDriver[id] = recording;
    // SDL opens devices paused, so Capture gets its first block only after this call, when the
    // recording is already in its slot.
    SDL_PauseAudioDevice(recording->device, 0);
    return FMOD_OK;
}

void StopRecording(SoundRecordings* state, int32_t id)
{
    // The lookup also checks the range, so an id that never recorded is ignored.
    if (RecordingOf(state, id) != nullptr)
        CloseRecording(state->byDriver[id]);
}

void StopRecordingsInto(SoundRecordings* state, const void* owner)
{
    if (state == nullptr)
        return;
    // Taken by reference so that CloseRecording clears the slot itself. Once this returns, no
    // capture writes into the owner's bytes.
    for (SoundRecording*& recording : state->byDriver)
        if (recording != nullptr && recording->target.owner == owner)
            CloseRecording(recording);
}

bool RecordingProgress(SoundRecordings* state, int32_t id, uint32_t* position, bool* recording)
{
    SoundRecording* record = RecordingOf(state, id);
    if (record == nullptr)
        return false;
    // Capture changes the position and the ended flag under this lock, so both are read as one
    // consistent pair.
    MutexLock lock(*record->target.lock);
    const uint64_t frames = record->target.frames;
    // A recording that reached the end of its target stays there.
    if (position != nullptr)
        *position = static_cast<uint32_t>(record->loop ? record->position % frames : std::min(record->position, frames));
    if (recording != nullptr)
        *recording = !record->ended;
    // An ended recording still answers true, with its recording flag false, until it is closed.
    return true;
}

void ReleaseRecordings(SoundRecordings** state)
{
    SoundRecordings* recordings = *state;
    if (recordings == nullptr)
        return;
    // The devices close before the audio subsystem they belong to is quit.
    for (SoundRecording*& recording : recordings->byDriver)
        CloseRecording(recording);
    if (recordings->sdlAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    MORIX_DELETE(recordings, SoundLabel(SoundMemory::kNormal));
    *state = nullptr;
}
} // namespace morix::sound
