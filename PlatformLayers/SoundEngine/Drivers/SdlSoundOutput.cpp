// The sound device through SDL's audio: float blocks at the system's rate and channels. SDL's
// callback takes bytes in amounts of its own; whole blocks are mixed into a holding block and
// handed out from it. SDL's dummy driver, which plays nothing, opens no SDL device: the null
// output's thread mixes the blocks at the pace a device would take them, and stops at once
// (closing SDL's device waits for its thread to finish a buffer's sleep and then two more
// buffers). The only source that includes SDL.
#include "PlatformLayers/SoundEngine/Drivers/SoundOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "PlatformLayers/SoundEngine/Base/SoundMemory.h"

namespace morix::sound
{
namespace
{
class SdlOutput final : public SoundOutput
{
public:
    // An output freed while it runs stops first: its thread would mix into a freed block.
    ~SdlOutput() override { Stop(); }

    bool Start(OutputFormat* format, const OutputMixer& mixer) override
    {
        m_Mixer = mixer;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        m_BlockSamples = static_cast<size_t>(format->bufferLength) * format->channels;
        if (std::strcmp(SdlDriverName(), "dummy") == 0)
        {
            m_Paced = CreateNullOutput();
            if (m_Paced != nullptr && m_Paced->Start(format, mixer))
                return true;
            DestroyOutput(m_Paced);
            m_Paced = nullptr;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_AudioSpec wanted = {};
        wanted.freq = format->sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(format->channels);
        wanted.samples = static_cast<Uint16>(SdlDeviceFrames(SdlDriverName(), format->sampleRate, format->bufferLength));
        wanted.callback = &SdlOutput::Fill;
        wanted.userdata = this;
        SDL_AudioSpec obtained = {};
        // SDL converts to whatever the device takes; the mix keeps the system's format.
        const char* name =
            format->driver > 0 && format->driver < SDL_GetNumAudioDevices(0) ? SDL_GetAudioDeviceName(format->driver, 0) : nullptr;
        // The disk driver's warning that it is in use is said once in the engine's own log.
        bool disk = false;
        {
            const QuietDiskDriverOpen quiet;
            disk = quiet.Disk();
            m_Device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
        }
        if (m_Device == 0)
        {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        if (disk)
        {
            const char* file = SDL_getenv("SDL_DISKAUDIOFILE");
            LogPrintf("Sound: SDL's disk driver writes the sound to %s\n", file != nullptr && file[0] != '\0' ? file : "sdlaudio.raw");
        }
        m_Block = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * m_BlockSamples));
        m_Offset = m_BlockSamples;
        SDL_PauseAudioDevice(m_Device, 0);
        return true;
    }

    void Stop() override
    {
        if (m_Paced != nullptr)
        {
            DestroyOutput(m_Paced);
            m_Paced = nullptr;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (m_Device != 0)
        {
            // Paused first: the callback mixes no more blocks while the close waits for SDL's thread.
            SDL_PauseAudioDevice(m_Device, 1);
            SDL_CloseAudioDevice(m_Device);
            m_Device = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), m_Block);
        m_Block = nullptr;
    }

private:
    static void Fill(void* user, Uint8* stream, int length)
    {
        SdlOutput* self = static_cast<SdlOutput*>(user);
        size_t wanted = static_cast<size_t>(length) / sizeof(float);
        float* out = reinterpret_cast<float*>(stream);
        while (wanted > 0)
        {
            if (self->m_Offset == self->m_BlockSamples)
            {
                self->m_Mixer.Mix(self->m_Mixer.user, self->m_Block);
                self->m_Offset = 0;
            }
            size_t count = self->m_BlockSamples - self->m_Offset;
            count = count < wanted ? count : wanted;
            std::memcpy(out, self->m_Block + self->m_Offset, count * sizeof(float));
            out += count;
            wanted -= count;
            self->m_Offset += count;
        }
    }

    OutputMixer m_Mixer;
    SDL_AudioDeviceID m_Device = 0;
    float* m_Block = nullptr;
    size_t m_BlockSamples = 0;
    size_t m_Offset = 0;
    // SDL's dummy driver: the null output in place of a device.
    SoundOutput* m_Paced = nullptr;
};
} // namespace

SoundOutput* CreateSdlOutput() { return MORIX_NEW(SdlOutput, SoundLabel(SoundMemory::kNormal)); }

bool SdlAudioOpen(bool* opened)
{
    if (!*opened)
        *opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return *opened;
}

void SdlAudioClose(bool* opened)
{
    if (*opened)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    *opened = false;
}

int32_t SdlDeviceCount()
{
    const int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}

const char* SdlDeviceName(int32_t index) { return SDL_GetAudioDeviceName(index, 0); }

bool SdlDeviceFormat(int32_t index, int32_t* rate, int32_t* channels)
{
    SDL_AudioSpec format = {};
    if (SDL_GetAudioDeviceSpec(index, 0, &format) != 0)
        return false;
    *rate = format.freq;
    *channels = format.channels;
    return true;
}

QuietDiskDriverOpen::QuietDiskDriverOpen()
{
    if (std::strcmp(SdlDriverName(), "disk") != 0)
        return;
    m_Priority = SDL_LogGetPriority(SDL_LOG_CATEGORY_AUDIO);
    // Above every priority: SDL drops the category's messages, its critical ones too.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
}

QuietDiskDriverOpen::~QuietDiskDriverOpen()
{
    if (m_Priority >= 0)
        SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, static_cast<SDL_LogPriority>(m_Priority));
}

uint32_t SdlDeviceFrames(const char* driver, int32_t rate, uint32_t blockFrames)
{
    if (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0)
        return blockFrames;
    int32_t a = rate, b = 1000;
    while (b != 0)
    {
        const int32_t rest = a % b;
        a = b;
        b = rest;
    }
    // The frames of the shortest whole number of milliseconds at the rate, and how long that is.
    const int64_t unitFrames = rate / a;
    const int64_t unitMilliseconds = 1000 / a;
    const int64_t units = unitMilliseconds >= 2 ? 1 : (2 + unitMilliseconds - 1) / unitMilliseconds;
    return static_cast<uint32_t>(std::min<int64_t>({unitFrames * units, blockFrames, 32768}));
}

const char* SdlDriverName()
{
    const char* current = SDL_GetCurrentAudioDriver();
    return current != nullptr ? current : "";
}

FMOD_OUTPUTTYPE SdlOutputType()
{
    struct Name
    {
        const char* driver;
        FMOD_OUTPUTTYPE type;
    };
    static constexpr Name kNames[] = {
        {"dsp", FMOD_OUTPUTTYPE_OSS},         {"alsa", FMOD_OUTPUTTYPE_ALSA},
        {"esd", FMOD_OUTPUTTYPE_ESD},         {"pulseaudio", FMOD_OUTPUTTYPE_PULSEAUDIO},
        {"dummy", FMOD_OUTPUTTYPE_SDL_DUMMY}, {"disk", FMOD_OUTPUTTYPE_SDL_DISK},
    };
    const char* current = SDL_GetCurrentAudioDriver();
    if (current == nullptr)
        return FMOD_OUTPUTTYPE_SDL_OTHER;
    for (const Name& name : kNames)
        if (std::strcmp(current, name.driver) == 0)
            return name.type;
    return FMOD_OUTPUTTYPE_SDL_OTHER;
}
} // namespace morix::sound
