// The system: its set-up, outputs, update, object creation and the loader and stream threads.
#include "PlatformLayers/SoundEngine/SoundEngineInternal.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace
{
struct ResultRow
{
    int32_t value;
    const char* text;
};
constexpr ResultRow kResultRows[] = {
#define FMOD_RESULT_ROW(value, name, text) {value, text},
#include "PlatformLayers/SoundEngine/SoundEngineResults.inc"
#undef FMOD_RESULT_ROW
};
static_assert(sizeof(kResultRows) / sizeof(kResultRows[0]) == kSoundEngineResultCount, "one row per result");
} // namespace

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    const int32_t value = static_cast<int32_t>(result);
    if (value < 0 || value >= kSoundEngineResultCount)
        return "Unknown error.";
    return kResultRows[value].text;
}

namespace morix::sound
{
namespace
{
constexpr uint32_t kStreamRingFrames = 32768;
constexpr uint32_t kStreamChunkFrames = 4096;

// The pull output has no thread: blocks are mixed when a test asks for them.
class PullOutput final : public SoundOutput
{
public:
    bool Start(SystemImpl*) override { return true; }
    void Stop() override {}
};

// Mixes blocks on a timer, at the pace a device would take them, so the clock moves on.
class NullOutput final : public SoundOutput
{
public:
    bool Start(SystemImpl* system) override
    {
        m_System = system;
        m_Block = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * system->bufferLength * system->outputChannels));
        m_Thread.SetName("Sound Mixer");
        m_Thread.Start(&NullOutput::Run, this);
        return true;
    }
    void Stop() override
    {
        m_Quit.Signal();
        m_Thread.Join(true);
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), m_Block);
        m_Block = nullptr;
    }

private:
    static void* Run(void* user)
    {
        NullOutput* self = static_cast<NullOutput*>(user);
        const double blockSeconds = static_cast<double>(self->m_System->bufferLength) / self->m_System->sampleRate;
        while (!self->m_Quit.WaitForSignalWithin(blockSeconds))
            MixBlockLocked(self->m_System, self->m_Block);
        return nullptr;
    }

    SystemImpl* m_System = nullptr;
    float* m_Block = nullptr;
    Thread m_Thread;
    Semaphore m_Quit;
};

void* LoaderMain(void* user)
{
    SystemImpl* system = static_cast<SystemImpl*>(user);
    for (;;)
    {
        system->loaderSignal.WaitForSignal();
        for (;;)
        {
            SoundImpl* sound = nullptr;
            {
                MutexLock lock(system->loaderLock);
                if (!system->loaderQueue.empty())
                {
                    sound = system->loaderQueue.front();
                    system->loaderQueue.erase(system->loaderQueue.begin());
                }
            }
            if (sound == nullptr)
                break;
            const FMOD_RESULT result = OpenSoundData(sound);
            MutexLock lock(system->loaderLock);
            sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR, std::memory_order_release);
            sound->loaderDone = true;
        }
        if (system->loaderQuit.load())
            return nullptr;
    }
}

void* StreamMain(void* user)
{
    SystemImpl* system = static_cast<SystemImpl*>(user);
    while (!system->streamQuit.load())
    {
        system->streamSignal.WaitForSignalWithin(0.01);
        MutexLock lock(system->objectLock);
        for (SoundImpl* sound : system->sounds)
            // A stream gets a channel only once it is open, so its decoder is there to use.
            if ((sound->mode & FMOD_CREATESTREAM) && sound->streamChannel.load() != nullptr && sound->decoder != nullptr)
                FillStream(sound);
    }
    return nullptr;
}

FMOD_RESULT CheckInitialized(SystemImpl* system) { return system->initialized ? FMOD_OK : FMOD_ERR_UNINITIALIZED; }

ChannelGroupImpl* NewGroup(SystemImpl* system, const char* name)
{
    ChannelGroupImpl* group = MORIX_NEW(ChannelGroupImpl, SoundLabel(SoundMemory::kNormal));
    group->system = system;
    if (name != nullptr)
        std::strncpy(group->name, name, sizeof(group->name) - 1);
    group->mix = CreateUnit(system, DSPKind::kGroupMix);
    group->head = CreateUnit(system, DSPKind::kGroupHead);
    group->mix->group = group;
    group->head->group = group;
    group->head->type = FMOD_DSP_TYPE_MIXER;
    Connect(group->mix, group->head);
    return group;
}

SoundOutput* MakeOutput(SystemImpl* system)
{
    switch (system->outputType)
    {
        case FMOD_OUTPUTTYPE_PULL: return MORIX_NEW(PullOutput, SoundLabel(SoundMemory::kNormal));
        case FMOD_OUTPUTTYPE_NOSOUND: return CreateNullOutput();
        case FMOD_OUTPUTTYPE_PLUGIN: return CreatePluginOutput(system->plugins[system->plugin - 1]);
        // The types that name SDL's drivers are answers only (setOutput takes none of them).
        default: return CreateSdlOutput();
    }
}

void StopStreamThread(SystemImpl* system)
{
    if (!system->streamStarted.load())
        return;
    system->streamQuit.store(true);
    system->streamSignal.Signal();
    system->streamThread.Join(true);
    system->streamStarted.store(false);
    system->streamQuit.store(false);
}

void ShutDown(SystemImpl* system)
{
    ReleaseRecordings(system);
    if (system->output != nullptr)
    {
        system->output->Stop();
        MORIX_DELETE(system->output, SoundLabel(SoundMemory::kNormal));
        system->output = nullptr;
    }
    StopStreamThread(system);
    if (system->loaderStarted)
    {
        system->loaderQuit.store(true);
        system->loaderSignal.Signal();
        system->loaderThread.Join(true);
        system->loaderStarted = false;
    }
    for (int32_t i = 0; i < system->maxChannels; ++i)
        if (system->channelSlots[i].inUse)
            StopChannel(&system->channelSlots[i]);
    system->endedChannels.clear();
    while (!system->sounds.empty())
        system->sounds.back()->release();
    DestroySystemReverb(system);
    while (!system->groups.empty())
        DestroyGroup(system->groups.back());
    DestroyGroup(system->master);
    system->master = nullptr;
    while (!system->units.empty())
        DestroyUnit(system->units.back());
    for (int32_t i = 0; i < system->maxChannels; ++i)
    {
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->channelSlots[i].buffer);
        system->channelSlots[i].~ChannelImpl();
    }
    MORIX_FREE(SoundLabel(SoundMemory::kNormal), system->channelSlots);
    system->channelSlots = nullptr;
    system->maxChannels = 0;
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->scratch);
    system->scratch = nullptr;
    system->initialized = false;
}
} // namespace

void StartStreamThread(SystemImpl* system)
{
    // Streams may be made on the loading thread: the start is guarded, its flag atomic.
    MutexLock lock(system->loaderLock);
    if (system->streamStarted.load() || MixesOnDemand(system))
        return;
    system->streamStarted.store(true);
    system->streamThread.SetName("Sound Streams");
    system->streamThread.Start(StreamMain, system);
}

void FillStream(SoundImpl* sound)
{
    StreamRing& ring = sound->ring;
    SystemImpl* system = sound->system;
    const int32_t channels = sound->channels;
    if (ring.restart.load(std::memory_order_acquire))
    {
        MutexLock lock(system->mixLock);
        // A stream that cannot go to the frame asked for has nothing more to give.
        const bool placed = SeekFrame(sound->decoder, ring.restartFrame);
        ring.startFrame = ring.restartFrame;
        ring.decoderFrame = ring.restartFrame;
        ring.written.store(0, std::memory_order_relaxed);
        ring.consumed.store(0, std::memory_order_relaxed);
        ring.atEnd.store(!placed, std::memory_order_relaxed);
        ring.restart.store(false, std::memory_order_release);
    }
    while (!ring.atEnd.load(std::memory_order_relaxed))
    {
        const uint64_t written = ring.written.load(std::memory_order_relaxed);
        const uint64_t consumed = ring.consumed.load(std::memory_order_acquire);
        const uint64_t free = ring.capacity - (written - consumed);
        if (free == 0)
            break;
        uint64_t count = ring.capacity - written % ring.capacity;
        count = count < free ? count : free;
        count = count < kStreamChunkFrames ? count : kStreamChunkFrames;
        // A looping stream goes back to its loop start at the loop end (or the file's end).
        const bool loop = ring.loop.load(std::memory_order_relaxed);
        const uint64_t loopEnd = static_cast<uint64_t>(sound->loopEnd) + 1;
        if (loop && ring.decoderFrame < loopEnd && ring.decoderFrame + count > loopEnd)
            count = loopEnd - ring.decoderFrame;
        const uint64_t got = ReadFloatFrames(sound->decoder, ring.frames + (written % ring.capacity) * channels, count);
        ring.decoderFrame += got;
        ring.written.store(written + got, std::memory_order_release);
        if (got == count && !(loop && ring.decoderFrame >= loopEnd))
            continue;
        if (loop && (got > 0 || ring.decoderFrame != sound->loopStart))
        {
            SeekFrame(sound->decoder, sound->loopStart);
            ring.decoderFrame = sound->loopStart;
            continue;
        }
        ring.atEnd.store(true, std::memory_order_release);
    }
}

// Decodes a sample, or opens a stream, from the sound's path and range. Any thread.
FMOD_RESULT OpenSoundData(SoundImpl* sound)
{
    const SoundFileCallbacks* files = sound->files.open != nullptr ? &sound->files : &sound->system->files;
    if (sound->mode & FMOD_CREATESTREAM)
    {
        DecodedFormat format;
        const FMOD_RESULT result =
            OpenFileDecoder(sound->path, sound->fileOffset, sound->fileLength, &sound->decoder, &format, files, sound->system->sampleRate);
        if (result != FMOD_OK)
            return result;
        sound->type = format.type;
        sound->format = format.format;
        sound->channels = format.channels;
        sound->frequency = format.frequency;
        sound->frames = format.frames;
        sound->musicChannels = format.musicChannels;
        sound->ring.capacity = kStreamRingFrames;
        sound->ring.frames =
            static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kStreamDecode), sizeof(float) * kStreamRingFrames * static_cast<size_t>(format.channels)));
    }
    else
    {
        DecodedSample sample;
        const FMOD_RESULT result = DecodeWholeFile(sound->path, sound->fileOffset, sound->fileLength, &sample, files, sound->system->sampleRate);
        if (result != FMOD_OK)
            return result;
        sound->type = sample.format.type;
        sound->format = sample.format.format;
        sound->channels = sample.format.channels;
        sound->frequency = sample.format.frequency;
        sound->frames = sample.frames;
        sound->musicChannels = sample.format.musicChannels;
        sound->data = static_cast<uint8_t*>(sample.data);
    }
    sound->loopStart = 0;
    sound->loopEnd = sound->frames > 0 ? static_cast<uint32_t>(sound->frames - 1) : 0;
    return FMOD_OK;
}

void ReleaseSoundData(SoundImpl* sound)
{
    CloseDecoder(sound->decoder);
    sound->decoder = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kStreamDecode), sound->ring.frames);
    sound->ring.frames = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kSample), sound->data);
    sound->data = nullptr;
    MORIX_FREE(SoundLabel(SoundMemory::kNormal), sound->path);
    sound->path = nullptr;
}
} // namespace morix::sound

using namespace morix;
using namespace morix::sound;

FMOD_RESULT FMOD::System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = MORIX_NEW(SystemImpl, SoundLabel(SoundMemory::kNormal));
    NoteSystemMade();
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setOutput(FMOD_OUTPUTTYPE output)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_PULL)
        return FMOD_ERR_INVALID_PARAM;
    self->outputType = output;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    *output = self->initialized && self->activeOutput != FMOD_OUTPUTTYPE_AUTODETECT ? self->activeOutput : self->outputType;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSoftwareFormat(int32_t samplerate, FMOD_SOUND_FORMAT format, int32_t numoutputchannels,
                                            int32_t maxinputchannels)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || numoutputchannels < 0 || numoutputchannels > 8 || maxinputchannels < 0 ||
        maxinputchannels > kMaxDecodedChannels || (format != FMOD_SOUND_FORMAT_PCMFLOAT && format != FMOD_SOUND_FORMAT_PCM16))
        return FMOD_ERR_INVALID_PARAM;
    self->sampleRate = samplerate;
    self->requestedChannels = numoutputchannels;
    self->outputChannels = OutputChannelsOf(self);
    self->maxInputChannels = maxinputchannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSoftwareFormat(int32_t* samplerate, FMOD_SOUND_FORMAT* format, int32_t* numoutputchannels,
                                            int32_t* maxinputchannels)
{
    SystemImpl* self = Impl(this);
    if (samplerate != nullptr)
        *samplerate = self->sampleRate;
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (numoutputchannels != nullptr)
        *numoutputchannels = self->outputChannels;
    if (maxinputchannels != nullptr)
        *maxinputchannels = self->maxInputChannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setDSPBufferSize(uint32_t bufferlength, int32_t numbuffers)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < 64 || bufferlength > 8192 || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    self->bufferLength = bufferlength;
    self->numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers)
{
    if (bufferlength != nullptr)
        *bufferlength = Impl(this)->bufferLength;
    if (numbuffers != nullptr)
        *numbuffers = Impl(this)->numBuffers;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSoftwareChannels(int32_t numsoftwarechannels)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    self->realVoices = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::init(int32_t maxchannels, FMOD_INITFLAGS, void*)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    self->maxChannels = maxchannels;
    self->channelSlots = static_cast<ChannelImpl*>(MORIX_MALLOC(SoundLabel(SoundMemory::kNormal), sizeof(ChannelImpl) * static_cast<size_t>(maxchannels)));
    for (int32_t i = 0; i < maxchannels; ++i)
        new (&self->channelSlots[i]) ChannelImpl();
    self->scratch = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * self->bufferLength * self->outputChannels));
    self->clock.store(0);
    self->block = 0;
    // A system closed before may start again: its threads start afresh.
    self->loaderQuit.store(false);
    self->streamQuit.store(false);
    self->master = NewGroup(self, "master");
    {
        MutexLock lock(self->mixLock);
        CreateSystemReverb(self);
    }
    self->voiceOrder.reserve(static_cast<size_t>(maxchannels));
    self->initialized = true;

    SoundOutput* output = MakeOutput(self);
    if (!output->Start(self))
    {
        MORIX_DELETE(output, SoundLabel(SoundMemory::kNormal));
        if (self->outputType == FMOD_OUTPUTTYPE_SDL || self->outputType == FMOD_OUTPUTTYPE_PLUGIN)
        {
            ShutDown(self);
            return FMOD_ERR_OUTPUT_INIT;
        }
        // No device: the null output stands in, so the clock moves on and nothing is heard.
        self->outputType = FMOD_OUTPUTTYPE_NOSOUND;
        output = CreateNullOutput();
        output->Start(self);
    }
    self->output = output;
    self->activeOutput = self->outputType == FMOD_OUTPUTTYPE_NOSOUND || MixesOnDemand(self) ? self->outputType : SdlOutputType();
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getCurrentOutput(FMOD_OUTPUTTYPE* output, uint32_t* pluginhandle)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (output != nullptr)
        *output = self->outputType;
    if (pluginhandle != nullptr)
        *pluginhandle = self->outputType == FMOD_OUTPUTTYPE_PLUGIN ? self->plugin : 0;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::switchOutput(FMOD_OUTPUTTYPE output, uint32_t pluginhandle)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (pluginhandle != 0 ? pluginhandle > self->plugins.size()
                          : output != FMOD_OUTPUTTYPE_PULL && output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_AUTODETECT &&
                                output != FMOD_OUTPUTTYPE_SDL)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_OUTPUTTYPE previousType = self->outputType;
    const uint32_t previousPlugin = self->plugin;
    const int32_t rate = self->sampleRate;
    // The running output ends before the other starts: no block is mixed by both.
    if (self->output != nullptr)
    {
        self->output->Stop();
        MORIX_DELETE(self->output, SoundLabel(SoundMemory::kNormal));
        self->output = nullptr;
    }
    self->outputType = pluginhandle != 0 ? FMOD_OUTPUTTYPE_PLUGIN : output;
    self->plugin = pluginhandle != 0 ? pluginhandle : self->plugin;
    // A stream is filled by one thread: the mixer itself for the outputs that mix on demand.
    if (MixesOnDemand(self))
        StopStreamThread(self);
    SoundOutput* started = MakeOutput(self);
    FMOD_RESULT result = FMOD_OK;
    if (!started->Start(self) || self->sampleRate != rate)
    {
        started->Stop();
        MORIX_DELETE(started, SoundLabel(SoundMemory::kNormal));
        self->sampleRate = rate;
        self->outputType = previousType;
        self->plugin = previousPlugin;
        started = MakeOutput(self);
        if (!started->Start(self))
        {
            MORIX_DELETE(started, SoundLabel(SoundMemory::kNormal));
            self->outputType = FMOD_OUTPUTTYPE_NOSOUND;
            started = CreateNullOutput();
            started->Start(self);
        }
        result = FMOD_ERR_OUTPUT_INIT;
    }
    self->output = started;
    self->activeOutput = self->outputType == FMOD_OUTPUTTYPE_NOSOUND || MixesOnDemand(self) ? self->outputType : SdlOutputType();
    if (!MixesOnDemand(self))
    {
        MutexLock lock(self->objectLock);
        for (SoundImpl* sound : self->sounds)
            if (sound->streamChannel.load() != nullptr)
            {
                StartStreamThread(self);
                break;
            }
    }
    return result;
}

FMOD_RESULT FMOD::System::close()
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_OK;
    ShutDown(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::release()
{
    SystemImpl* self = Impl(this);
    close();
    SdlAudioClose(self);
    ReleaseSpectrumPlans(self);
    MORIX_DELETE(self, SoundLabel(SoundMemory::kNormal));
    NoteSystemReleased();
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::update()
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    // End callbacks run here, on the main thread, each outside the mix lock so that it may
    // call back into the system.
    for (;;)
    {
        ChannelImpl* channel = nullptr;
        {
            MutexLock lock(self->mixLock);
            if (self->endedChannels.empty())
                break;
            channel = self->endedChannels.front();
            self->endedChannels.erase(self->endedChannels.begin());
        }
        StopChannel(channel);
    }
    Update3D(self);
    UpdateReverbs(self);
    CheckDevices(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDSPClock(uint32_t* hi, uint32_t* lo)
{
    const uint64_t clock = Impl(this)->clock.load();
    if (hi != nullptr)
        *hi = static_cast<uint32_t>(clock >> 32);
    if (lo != nullptr)
        *lo = static_cast<uint32_t>(clock);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    SystemImpl* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = self->master;
    return self->master != nullptr ? FMOD_OK : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT FMOD::System::getChannelsPlaying(int32_t* channels)
{
    SystemImpl* self = Impl(this);
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(self->mixLock);
    int32_t count = 0;
    for (int32_t i = 0; i < self->maxChannels; ++i)
        if (self->channelSlots[i].inUse && !self->channelSlots[i].ended)
            ++count;
    *channels = count;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    SystemImpl* self = Impl(this);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (exinfo != nullptr && exinfo->cbsize != static_cast<int32_t>(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    if (!(mode & FMOD_OPENUSER) && (name == nullptr || name[0] == '\0'))
        return FMOD_ERR_INVALID_PARAM;
    // Sound banks are not read by this engine: asked for one, a file answers that it is none.
    if (exinfo != nullptr && exinfo->suggestedsoundtype == FMOD_SOUND_TYPE_FSB)
        return FMOD_ERR_FORMAT;

    SoundImpl* created = MORIX_NEW(SoundImpl, SoundLabel(SoundMemory::kNormal));
    created->system = self;
    created->mode = mode;
    if (exinfo != nullptr)
        created->userData = exinfo->userdata;
    if (mode & FMOD_OPENUSER)
    {
        // A sound of the caller's: silence of the given layout, filled by lock or by its reader.
        const int32_t channels = exinfo != nullptr ? exinfo->numchannels : 0;
        const int32_t frequency = exinfo != nullptr ? exinfo->defaultfrequency : 0;
        const FMOD_SOUND_FORMAT format = exinfo != nullptr ? exinfo->format : FMOD_SOUND_FORMAT_NONE;
        const int32_t sampleBytes = BytesPerSample(format);
        if (channels < 1 || channels > kMaxDecodedChannels || frequency < 1 || sampleBytes == 0 || exinfo->length == 0)
        {
            MORIX_DELETE(created, SoundLabel(SoundMemory::kNormal));
            return FMOD_ERR_INVALID_PARAM;
        }
        created->type = FMOD_SOUND_TYPE_USER;
        created->format = format;
        created->channels = channels;
        created->frequency = frequency;
        created->frames = exinfo->length / static_cast<uint32_t>(sampleBytes * channels);
        FMOD_SOUND* userSound = reinterpret_cast<FMOD_SOUND*>(static_cast<FMOD::Sound*>(created));
        // A stream with a reader is pulled from it as it plays; any other is read whole now.
        if (mode & FMOD_CREATESTREAM)
            created->decoder = OpenUserDecoder(userSound, *exinfo, created->frames);
        if (created->decoder != nullptr)
        {
            created->mode &= ~FMOD_NONBLOCKING;
            // A reader's stream decodes ahead two of its decode buffers, as the engine's streams
            // do: a reader fed while the sound plays (a movie's queue) cannot fill more.
            uint32_t ringFrames = kStreamRingFrames;
            if (exinfo->decodebuffersize > 0)
                ringFrames = std::clamp(exinfo->decodebuffersize * 2u, kStreamChunkFrames, kStreamRingFrames);
            created->ring.capacity = ringFrames;
            created->ring.frames =
                static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kStreamDecode), sizeof(float) * ringFrames * static_cast<size_t>(channels)));
        }
        else
        {
            created->mode &= ~(FMOD_CREATESTREAM | FMOD_NONBLOCKING);
            created->data =
                static_cast<uint8_t*>(MORIX_CALLOC(SoundLabel(SoundMemory::kSample), created->frames * sampleBytes * channels + 1, 1, 16));
            if (exinfo->pcmreadcallback != nullptr)
                exinfo->pcmreadcallback(userSound, created->data, static_cast<uint32_t>(created->frames * sampleBytes * channels));
        }
        created->loopEnd = created->frames > 0 ? static_cast<uint32_t>(created->frames - 1) : 0;
        created->openState.store(FMOD_OPENSTATE_READY);
    }
    else
    {
        const size_t length = std::strlen(name);
        created->path = static_cast<char*>(MORIX_MALLOC(SoundLabel(SoundMemory::kNormal), length + 1));
        std::memcpy(created->path, name, length + 1);
        created->fileOffset = exinfo != nullptr ? exinfo->fileoffset : 0;
        created->fileLength = exinfo != nullptr ? exinfo->length : 0;
        if (exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userclose != nullptr && exinfo->userread != nullptr &&
            exinfo->userseek != nullptr)
            created->files = SoundFileCallbacks{exinfo->useropen, exinfo->userclose, exinfo->userread, exinfo->userseek};
        if (mode & FMOD_NONBLOCKING)
        {
            created->loaderDone = false;
            created->openState.store(FMOD_OPENSTATE_LOADING);
        }
        else
        {
            const FMOD_RESULT result = OpenSoundData(created);
            if (result != FMOD_OK)
            {
                ReleaseSoundData(created);
                MORIX_DELETE(created, SoundLabel(SoundMemory::kNormal));
                return result;
            }
            created->openState.store(FMOD_OPENSTATE_READY);
        }
    }
    {
        MutexLock lock(self->objectLock);
        self->sounds.push_back(created);
    }
    if (mode & FMOD_NONBLOCKING && !(mode & FMOD_OPENUSER))
    {
        MutexLock lock(self->loaderLock);
        if (!self->loaderStarted)
        {
            self->loaderStarted = true;
            self->loaderThread.SetName("Sound Loader");
            self->loaderThread.Start(LoaderMain, self);
        }
        self->loaderQueue.push_back(created);
        self->loaderSignal.Signal();
    }
    if (created->mode & FMOD_CREATESTREAM)
        StartStreamThread(self);
    *sound = created;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name, mode | FMOD_CREATESTREAM, exinfo, sound);
}

FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    SystemImpl* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    if (const FMOD_RESULT result = CheckInitialized(self); result != FMOD_OK)
        return result;
    MutexLock lock(self->mixLock);
    ChannelGroupImpl* group = NewGroup(self, name);
    AttachGroup(self->master, group);
    self->groups.push_back(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    if (dsp == nullptr || description == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (const FMOD_RESULT result = CheckInitialized(self); result != FMOD_OK)
        return result;
    if (description->numparameters < 0)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* unit = nullptr;
    {
        MutexLock lock(self->mixLock);
        unit = CreateUnit(self, DSPKind::kCustom);
        unit->description = *description;
        unit->userData.store(description->userdata);
    }
    if (description->create != nullptr)
    {
        const FMOD_RESULT result = description->create(&unit->state);
        if (result != FMOD_OK)
        {
            MutexLock lock(self->mixLock);
            unit->description.release = nullptr;
            DestroyUnit(unit);
            return result;
        }
    }
    *dsp = unit;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (const FMOD_RESULT result = CheckInitialized(self); result != FMOD_OK)
        return result;
    if (type <= FMOD_DSP_TYPE_UNKNOWN || type >= FMOD_DSP_TYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(self->mixLock);
    DSPImpl* unit = CreateUnit(self, DSPKind::kBuiltin);
    unit->type = type;
    CreateEffect(unit);
    *dsp = unit;
    return FMOD_OK;
}

namespace
{
FMOD_RESULT StartChannel(SystemImpl* self, SoundImpl* sound, DSPImpl* source, bool paused, FMOD::Channel** channel)
{
    MutexLock lock(self->mixLock);
    ChannelImpl* slot = nullptr;
    for (int32_t i = 0; i < self->maxChannels; ++i)
        if (!self->channelSlots[i].inUse)
        {
            slot = &self->channelSlots[i];
            break;
        }
    if (slot == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    // A slot keeps its block between uses; everything else starts afresh.
    float* buffer = slot->buffer;
    slot->~ChannelImpl();
    new (slot) ChannelImpl();
    slot->buffer = buffer;
    slot->system = self;
    slot->inUse = true;
    slot->sound = sound;
    slot->sourceDSP = source;
    slot->paused = paused;
    slot->playOrder = ++self->playCounter;
    // A unit's channel plays its blocks as they come, at the output rate.
    if (source != nullptr)
        slot->frequency = static_cast<float>(self->sampleRate);
    if (sound != nullptr)
    {
        slot->frequency = static_cast<float>(sound->frequency);
        slot->looping = (sound->mode & FMOD_LOOP_NORMAL) != 0;
        slot->is3D = (sound->mode & FMOD_3D) != 0;
    }
    if (slot->buffer == nullptr)
        slot->buffer = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * self->bufferLength * self->outputChannels));
    MoveChannelToGroup(slot, self->master);
    *channel = slot;
    return FMOD_OK;
}
} // namespace

FMOD_RESULT FMOD::System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    if (channel == nullptr || sound == nullptr || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    if (const FMOD_RESULT result = CheckInitialized(self); result != FMOD_OK)
        return result;
    SoundImpl* played = Impl(sound);
    const int32_t state = played->openState.load(std::memory_order_acquire);
    if (state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (state == FMOD_OPENSTATE_ERROR)
        return FMOD_ERR_FORMAT;
    if (played->mode & FMOD_CREATESTREAM)
    {
        // A stream plays on one channel at a time: a new play takes it over from the start.
        if (ChannelImpl* previous = played->streamChannel.load())
            StopChannel(previous);
        {
            MutexLock lock(self->objectLock);
            played->ring.restartFrame = 0;
            played->ring.loop.store((played->mode & FMOD_LOOP_NORMAL) != 0);
            played->ring.restart.store(true);
            FillStream(played);
        }
    }
    const FMOD_RESULT result = StartChannel(self, played, nullptr, paused, channel);
    if (result == FMOD_OK && (played->mode & FMOD_CREATESTREAM))
    {
        played->streamChannel.store(Impl(*channel));
    }
    return result;
}

FMOD_RESULT FMOD::System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    if (channel == nullptr || dsp == nullptr || channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    if (const FMOD_RESULT result = CheckInitialized(self); result != FMOD_OK)
        return result;
    return StartChannel(self, nullptr, Impl(dsp), paused, channel);
}

FMOD_RESULT FMOD::System::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::pullOutput(float* destination, uint32_t blocks)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (self->outputType != FMOD_OUTPUTTYPE_PULL || (destination == nullptr && blocks > 0))
        return FMOD_ERR_INVALID_PARAM;
    const size_t samples = static_cast<size_t>(self->bufferLength) * self->outputChannels;
    for (uint32_t b = 0; b < blocks; ++b)
        MixBlockLocked(self, destination + b * samples);
    return FMOD_OK;
}

namespace morix::sound
{
SoundOutput* CreateNullOutput() { return MORIX_NEW(NullOutput, SoundLabel(SoundMemory::kNormal)); }
} // namespace morix::sound
