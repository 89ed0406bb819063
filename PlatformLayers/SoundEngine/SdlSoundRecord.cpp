// Recording through SDL's capture devices: each record driver that records has an SDL capture
// device opened mono at the sound's rate in the sound's sample format (24-bit samples are taken
// as 32-bit and packed). SDL's capture thread hands blocks to Capture, which writes them into the
// sound's data under the mix lock and moves the position on, wrapping when looping and ending at
// the sound's end otherwise. The record state and SDL's audio for it are made on first use and go
// with the system's close.
#include "PlatformLayers/SoundEngine/SoundEngineInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix::sound
{
// Records from capture devices into the memory of sounds, with at most one recording for each
// driver id. recordStart checks the sound, replaces the driver's earlier recording and opens a
// device whose callback, Capture, fills the sound from SDL's thread. The queries and the callback
// share the position and the ended flag under the system's mix lock. Opening and closing happen
// outside that lock, because closing waits for the callback. A recording has to be closed before
// its sound's data is freed, which is what StopRecordingsInto is for.
struct SoundRecording
{
    SystemImpl* system = nullptr;
    // 0 means no device, which is also what SDL returns when opening fails.
    SDL_AudioDeviceID device = 0;
    // Borrowed, not owned: CloseRecording leaves the sound alone.
    SoundImpl* sound = nullptr;
    bool loop = false;
    // Frames; written by the capture thread under mixLock.
    uint64_t position = 0;
    // Set by Capture once a recording without looping has filled its sound. The device stays open
    // until the recording is closed, but later blocks are dropped.
    bool ended = false;
};

// One system's recordings. The list is indexed by driver id, owns its entries and grows when
// recordStart needs a higher id; a null entry is a driver that isn't recording.
struct SoundRecordings
{
    // True once SDL's audio was started here, so ReleaseRecordings ends it exactly once. After a
    // failure it stays false and the next RecordState tries again.
    bool sdlAudio = false;
    dynamic_array<SoundRecording*> byDriver{SoundLabel(SoundMemory::kNormal)};
};

namespace
{
SoundRecordings* RecordState(SystemImpl* system)
{
    if (system->recordings == nullptr)
        system->recordings = MORIX_NEW(SoundRecordings, SoundLabel(SoundMemory::kNormal));
    SoundRecordings* state = system->recordings;
    if (!state->sdlAudio)
        state->sdlAudio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return state;
}

int32_t RecordDriverCount(SystemImpl* system)
{
    if (!RecordState(system)->sdlAudio)
        return 0;
    // SDL answers -1 when it cannot list the devices, which counts as none here. The argument 1
    // asks for capture devices.
    const int count = SDL_GetNumAudioDevices(1);
    return count > 0 ? count : 0;
}

// SDL's names follow its latest device count, so callers first check the id against
// RecordDriverCount, which refreshes it.
const char* RecordDriverName(int32_t id)
{
    const char* name = SDL_GetAudioDeviceName(id, 1);
    return name != nullptr ? name : "";
}

// Xors in each byte and then multiplies, in the manner of FNV-1a, wrapping at 64 bits. The cast to
// unsigned keeps name bytes above 127 from being sign-extended into the upper bits.
uint64_t RecordNameHash(const char* text, uint64_t seed)
{
    uint64_t hash = seed;
    for (; *text != '\0'; ++text)
    {
        hash ^= static_cast<uint8_t>(*text);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Capture devices get identities of their own: the same name as an output device differs.
void RecordDriverGuid(const char* name, FMOD_GUID* guid)
{
    // The identity comes from the name alone, so it survives a change of driver id, and devices
    // with equal names share it. Changing a seed or the hash changes the identity of every driver.
    const uint64_t high = RecordNameHash(name, 0x6c62272e07bb0142ull);
    const uint64_t low = RecordNameHash(name, 0x07bb01426c62272eull);
    guid->Data1 = static_cast<uint32_t>(high);
    guid->Data2 = static_cast<uint16_t>(high >> 32);
    guid->Data3 = static_cast<uint16_t>(high >> 48);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = static_cast<uint8_t>(low >> (8 * i));
}

// 0 marks a format that cannot be recorded; recordStart answers it with FMOD_ERR_FORMAT.
SDL_AudioFormat SdlFormatOf(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8: return AUDIO_S8;
        case FMOD_SOUND_FORMAT_PCM16: return AUDIO_S16SYS;
        case FMOD_SOUND_FORMAT_PCM24:
        case FMOD_SOUND_FORMAT_PCM32: return AUDIO_S32SYS;
        case FMOD_SOUND_FORMAT_PCMFLOAT: return AUDIO_F32SYS;
        default: return 0;
    }
}

void Capture(void* user, Uint8* stream, int length)
{
    SoundRecording* recording = static_cast<SoundRecording*>(user);
    SystemImpl* system = recording->system;
    MutexLock lock(system->mixLock);
    SoundImpl* sound = recording->sound;
    // The test for zero frames also protects the modulo below.
    if (recording->ended || sound == nullptr || sound->data == nullptr || sound->frames == 0)
        return;
    const bool packed24 = sound->format == FMOD_SOUND_FORMAT_PCM24;
    // Sizes differ only for 24-bit sound: 4 bytes arrive for each sample and 3 are stored. As the
    // device is mono, a sample is a frame.
    const size_t inBytes = packed24 ? 4 : static_cast<size_t>(BytesPerSample(sound->format));
    const size_t outBytes = static_cast<size_t>(BytesPerSample(sound->format));
    uint64_t frames = static_cast<uint64_t>(length) / inBytes;
    const Uint8* in = stream;
    while (frames > 0 && !recording->ended)
    {
        // The position counts on without wrapping and only the write offset wraps. With 1000
        // frames, position 900 and a block of 256, a looping recording writes 100 frames at 900
        // and 156 at 0, leaving the position at 1156. Without looping it writes the first 100,
        // ends, and drops the rest.
        const uint64_t at = recording->position % sound->frames;
        const uint64_t count = std::min(frames, sound->frames - at);
        uint8_t* out = sound->data + at * outBytes;
        if (packed24)
            for (uint64_t i = 0; i < count; ++i)
                std::memcpy(out + i * 3, in + i * 4 + 1, 3); // the top three bytes, little-endian
        else
            std::memcpy(out, in, count * outBytes);
        in += count * inBytes;
        frames -= count;
        recording->position += count;
        if (!recording->loop && recording->position >= sound->frames)
            recording->ended = true;
    }
}

// Takes the list's own slot by reference, so that the slot is null once the recording is gone.
void CloseRecording(SoundRecording*& recording)
{
    if (recording == nullptr)
        return;
    // Closing waits for SDL's capture thread, which may wait for the mix lock: never held here.
    if (recording->device != 0)
        SDL_CloseAudioDevice(recording->device);
    // Only after the device is closed, since the callback's user pointer is this recording.
    MORIX_DELETE(recording, SoundLabel(SoundMemory::kNormal));
    recording = nullptr;
}

// Null for an idle or out-of-range driver. Unlike RecordState it creates nothing, so queries do
// not start SDL's audio.
SoundRecording* RecordingOf(SystemImpl* system, int32_t id)
{
    SoundRecordings* state = system->recordings;
    return state != nullptr && id >= 0 && static_cast<size_t>(id) < state->byDriver.size() ? state->byDriver[id] : nullptr;
}
} // namespace

// Call it without the mix lock and before the sound's data goes. When it returns, no callback
// writes into that sound any more.
void StopRecordingsInto(SystemImpl* system, SoundImpl* sound)
{
    SoundRecordings* state = system->recordings;
    if (state == nullptr)
        return;
    for (SoundRecording*& recording : state->byDriver)
        if (recording != nullptr && recording->sound == sound)
            CloseRecording(recording);
}

void ReleaseRecordings(SystemImpl* system)
{
    SoundRecordings* state = system->recordings;
    if (state == nullptr)
        return;
    // The devices go before SDL's audio is ended, and the state goes last. Clearing the pointer
    // lets a second call return at once and a later use start afresh.
    for (SoundRecording*& recording : state->byDriver)
        CloseRecording(recording);
    if (state->sdlAudio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    MORIX_DELETE(state, SoundLabel(SoundMemory::kNormal));
    system->recordings = nullptr;
}
} // namespace morix::sound

using namespace morix;
using namespace morix::sound;

FMOD_RESULT FMOD::System::getRecordNumDrivers(int32_t* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = RecordDriverCount(Impl(this));
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid)
{
    if (id < 0 || id >= RecordDriverCount(Impl(this)) || (name != nullptr && namelen < 1))
        return FMOD_ERR_INVALID_PARAM;
    const char* device = RecordDriverName(id);
    if (name != nullptr)
    {
        // The length counts bytes including the terminator: a size of 5 turns "Microphone" into
        // "Micr", and a size of 1 gives an empty name.
        const size_t length = std::min(std::strlen(device), static_cast<size_t>(namelen) - 1);
        std::memcpy(name, device, length);
        name[length] = '\0';
    }
    if (guid != nullptr)
        RecordDriverGuid(device, guid);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverInfoW(int32_t id, int16_t* name, int32_t namelen, FMOD_GUID* guid)
{
    if (id < 0 || id >= RecordDriverCount(Impl(this)) || (name != nullptr && namelen < 1))
        return FMOD_ERR_INVALID_PARAM;
    const char* device = RecordDriverName(id);
    if (name != nullptr)
    {
        // The extra byte converts the terminator too, which gives the loop below its zero unit to
        // stop at.
        char* wide = SDL_iconv_string("UTF-16LE", "UTF-8", device, std::strlen(device) + 1);
        if (wide == nullptr)
            return FMOD_ERR_INTERNAL;
        size_t units = 0;
        while (units + 1 < static_cast<size_t>(namelen) && (wide[2 * units] != 0 || wide[2 * units + 1] != 0))
        {
            // Joins two little-endian bytes. Without the unsigned casts, a low byte of 0xE9 could
            // extend to 0xFFE9 instead of 0x00E9.
            name[units] = static_cast<int16_t>(static_cast<uint8_t>(wide[2 * units]) | (static_cast<uint8_t>(wide[2 * units + 1]) << 8));
            ++units;
        }
        name[units] = 0;
        SDL_free(wide);
    }
    if (guid != nullptr)
        RecordDriverGuid(device, guid);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* minfrequency, int32_t* maxfrequency)
{
    if (id < 0 || id >= RecordDriverCount(Impl(this)))
        return FMOD_ERR_INVALID_PARAM;
    // The same answer for each valid driver, as SDL converts from whatever the device delivers.
    if (caps != nullptr)
        *caps = FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM32 |
                FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
    if (minfrequency != nullptr)
        *minfrequency = 8000;
    if (maxfrequency != nullptr)
        *maxfrequency = 192000;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::recordStart(int32_t id, Sound* sound, bool loop)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr || id < 0 || id >= RecordDriverCount(self))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* target = Impl(sound);
    const SDL_AudioFormat format = SdlFormatOf(target->format);
    // Capture needs samples held in memory, one channel and at least one frame, and
    // getRecordPosition divides by the frame count.
    if (target->data == nullptr || target->channels != 1 || target->frames == 0 || format == 0)
        return FMOD_ERR_FORMAT;
    SoundRecordings* state = RecordState(self);
    if (state->byDriver.size() <= static_cast<size_t>(id))
        state->byDriver.resize_initialized(static_cast<size_t>(id) + 1, nullptr);
    // The driver's earlier recording ends before the new device is opened, so if opening fails the
    // driver is left with none.
    CloseRecording(state->byDriver[id]);

    SoundRecording* recording = MORIX_NEW(SoundRecording, SoundLabel(SoundMemory::kNormal));
    recording->system = self;
    recording->sound = target;
    recording->loop = loop;
    SDL_AudioSpec wanted = {};
    wanted.freq = target->frequency;
    wanted.format = format;
    wanted.channels = 1;
    wanted.samples = 1024;
    wanted.callback = &Capture;
    wanted.userdata = recording;
    SDL_AudioSpec obtained = {};
    // SDL converts whatever the device gives to the wanted format.
    recording->device = SDL_OpenAudioDevice(SDL_GetAudioDeviceName(id, 1), 1, &wanted, &obtained, 0);
    if (recording->device == 0)
    {
        MORIX_DELETE(recording, SoundLabel(SoundMemory::kNormal));
        return FMOD_ERR_RECORD;
    }
    state->byDriver[id] = recording;
    // SDL opens devices paused. Starting comes last, when the recording is complete and in its
    // slot.
    SDL_PauseAudioDevice(recording->device, 0);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::recordStop(int32_t id)
{
    SystemImpl* self = Impl(this);
    if (id < 0)
        return FMOD_ERR_INVALID_PARAM;
    // Stopping a driver that isn't recording succeeds and does nothing.
    if (SoundRecording* recording = RecordingOf(self, id); recording != nullptr)
        CloseRecording(self->recordings->byDriver[id]);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordPosition(int32_t id, uint32_t* position)
{
    SystemImpl* self = Impl(this);
    if (position == nullptr || id < 0)
        return FMOD_ERR_INVALID_PARAM;
    *position = 0;
    if (SoundRecording* recording = RecordingOf(self, id); recording != nullptr)
    {
        MutexLock lock(self->mixLock);
        const uint64_t frames = recording->sound->frames;
        // A recording that reached the end of its sound stays there.
        *position = static_cast<uint32_t>(recording->loop ? recording->position % frames : std::min(recording->position, frames));
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::isRecording(int32_t id, bool* recording)
{
    SystemImpl* self = Impl(this);
    if (recording == nullptr || id < 0)
        return FMOD_ERR_INVALID_PARAM;
    const SoundRecording* record = RecordingOf(self, id);
    if (record == nullptr)
    {
        *recording = false;
        return FMOD_OK;
    }
    MutexLock lock(self->mixLock);
    *recording = !record->ended;
    return FMOD_OK;
}
