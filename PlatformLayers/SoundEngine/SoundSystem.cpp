// The system: its set-up, outputs, update, object creation and the loader and stream threads.
#include "PlatformLayers/SoundEngine/SoundSystemObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "PlatformLayers/SoundEngine/Drivers/SoundRecord.h"
#include "PlatformLayers/SoundEngine/Mixer/SoundMixer.h"
#include "PlatformLayers/SoundEngine/Reverb/SoundReverb3D.h"

namespace morix::sound
{
namespace
{
// One signal may stand for several queued sounds, so the inner loop empties the queue before the
// thread waits again. Quit is looked at only once the queue is empty, so the join in ShutDown
// waits until every pending open has run.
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
                // The lock covers only the taking of the sound. OpenSoundData runs without it, so
                // createSound can queue more sounds while this one is being opened.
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
            // The result and loaderDone change together under loaderLock. The release store pairs
            // with the acquire load in playSound: a thread that sees READY also sees everything
            // the open wrote into the sound.
            MutexLock lock(system->loaderLock);
            sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR, std::memory_order_release);
            sound->loaderDone = true;
        }
        if (system->loaderQuit.load())
            return nullptr;
    }
}

// Keeps the rings of playing streams filled until streamQuit is set. The wait has a time limit, so
// the rings are visited again even when nobody signals; StopStreamThread signals to cut the last
// wait short.
void* StreamMain(void* user)
{
    SystemImpl* system = static_cast<SystemImpl*>(user);
    while (!system->streamQuit.load())
    {
        system->streamSignal.WaitForSignalWithin(0.01);
        // Held for the whole pass. It keeps createSound from growing the list during the walk, and
        // since playSound fills a ring under the same lock, the two never fill one stream at once.
        MutexLock lock(system->objectLock);
        for (SoundImpl* sound : system->sounds)
            // A stream gets a channel only once it is open, so its decoder is there to use.
            if ((sound->mode & FMOD_CREATESTREAM) && sound->streamChannel.load() != nullptr && sound->decoder != nullptr)
                FillStream(sound);
    }
    return nullptr;
}

FMOD_RESULT CheckInitialized(SystemImpl* system) { return system->initialized ? FMOD_OK : FMOD_ERR_UNINITIALIZED; }

// Only makes the object; StartOutput starts it. Plug-in handles count from one so that 0 can mean
// none: handle 1 is plugins[0].
SoundOutput* MakeOutput(SystemImpl* system)
{
    switch (system->outputType)
    {
        case FMOD_OUTPUTTYPE_PULL: return CreatePullOutput();
        case FMOD_OUTPUTTYPE_NOSOUND: return CreateNullOutput();
        case FMOD_OUTPUTTYPE_PLUGIN: return CreatePluginOutput(system->plugins[system->plugin - 1]);
        // The types that name SDL's drivers are answers only (setOutput takes none of them).
        default: return CreateSdlOutput();
    }
}

// Starts the output with the system's format and mixer; a plug-in may choose the rate.
bool StartOutput(SystemImpl* system, SoundOutput* output)
{
    OutputFormat format = OutputFormatOf(system);
    // Start receives the format by address and may change it. On failure the system's rate stays
    // as it was, and the output is still the caller's to destroy.
    if (!output->Start(&format, MixerOf(system)))
        return false;
    // The output's thread may already be mixing, which reads the rate under the mix lock.
    MutexLock lock(system->mixLock);
    system->sampleRate = format.sampleRate;
    return true;
}

// Does nothing when no thread runs. The quit flag is set before the signal so that the woken
// thread sees it. Both flags are cleared only after the join, which lets StartStreamThread start a
// new thread later in the same session.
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

// Undoes init, from the threads inward. The recordings and the output end first so that no output
// mixes while the graph comes apart, then the stream and loader threads, which use the sounds.
// Only then do channels, sounds, groups and units go. init also comes here when its output fails,
// with output still null.
void ShutDown(SystemImpl* system)
{
    ReleaseRecordings(&system->recordings);
    if (system->output != nullptr)
    {
        system->output->Stop();
        DestroyOutput(system->output);
        system->output = nullptr;
    }
    StopStreamThread(system);
    if (system->loaderStarted)
    {
        // LoaderMain reads this flag after it has drained its queue, so the flag must be set
        // before the signal that wakes it. It stays set after the join; init clears it for the
        // next run.
        system->loaderQuit.store(true);
        system->loaderSignal.Signal();
        system->loaderThread.Join(true);
        system->loaderStarted = false;
    }
    // Channels point to their sounds, so they are stopped before any sound is released.
    // StopChannel also runs the end callbacks, as it does from update.
    for (int32_t i = 0; i < system->maxChannels; ++i)
        if (system->channelSlots[i].inUse)
            StopChannel(&system->channelSlots[i]);
    // The list may still name slots stopped just above. Left in place, those pointers would
    // outlive the slot array and be followed by update after another init.
    system->endedChannels.clear();
    // The loop ends only because a release takes the sound off this list; a change to release must
    // keep that.
    while (!system->sounds.empty())
        system->sounds.back()->release();
    DestroySystemReverb(system);
    while (!system->groups.empty())
        DestroyGroup(system->groups.back());
    // The master group is held outside the groups list, so it needs its own call, after the groups
    // attached below it are gone. The units destroyed next are those that went with neither the
    // reverb nor a group, such as a caller's unreleased DSPs.
    DestroyGroup(system->master);
    system->master = nullptr;
    while (!system->units.empty())
        DestroyUnit(system->units.back());
    // The slots were built by placement new in one raw allocation, so each destructor is called by
    // hand before the array is freed. The blocks go first, while the pointers to them can still be
    // read.
    for (int32_t i = 0; i < system->maxChannels; ++i)
    {
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->channelSlots[i].buffer);
        MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->channelSlots[i].sourceBlock);
        system->channelSlots[i].~ChannelImpl();
    }
    MORIX_FREE(SoundLabel(SoundMemory::kNormal), system->channelSlots);
    system->channelSlots = nullptr;
    // getChannelsPlaying does not ask whether the system is initialized. With a count of zero it
    // answers 0 after close instead of walking the freed array.
    system->maxChannels = 0;
    system->liveChannels.store(0, std::memory_order_relaxed);
    MORIX_FREE(SoundLabel(SoundMemory::kDSPBuffer), system->scratch);
    system->scratch = nullptr;
    system->initialized = false;
}

// Does nothing when the thread runs already or the output mixes on demand. A stream made under a
// pull output therefore gets no thread here; switchOutput calls this again if such a stream is
// playing when a device output takes over.
void StartStreamThread(SystemImpl* system)
{
    // Streams may be made on the loading thread: the start is guarded, its flag atomic.
    MutexLock lock(system->loaderLock);
    if (system->streamStarted.load() || MixesOnDemand(system))
        return;
    // Set before the thread starts and under the lock, so a second caller finds it set and does
    // not start another thread.
    system->streamStarted.store(true);
    system->streamThread.SetName("Sound Streams");
    system->streamThread.Start(StreamMain, system);
}
} // namespace
} // namespace morix::sound

using namespace morix;
using namespace morix::sound;

// Makes the object with its default settings only. Channels, the master group and the output come
// with init, which leaves room for the set calls that are refused afterwards.
FMOD_RESULT FMOD::System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemObject* made = MORIX_NEW(SystemObject, SoundLabel(SoundMemory::kNormal));
    made->handle = made;
    NoteSystemMade();
    // The graph's releases reach the channels through the channels' record while a system lives.
    SetSoundGraphChannelHooks(&kChannelGraphHooks);
    *system = made;
    return FMOD_OK;
}

// Only stores the choice, from which init later makes the output. On a running system switchOutput
// does the change, because the old output has to be stopped first.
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
    // While running, an autodetected output is answered with the type of the driver in use.
    // activeOutput keeps its value after close, so initialized is tested too, and a closed system
    // answers with the chosen type.
    SystemImpl* self = Impl(this);
    *output = self->initialized && self->activeOutput != FMOD_OUTPUTTYPE_AUTODETECT ? self->activeOutput : self->outputType;
    return FMOD_OK;
}

// Allowed only before init, because the blocks allocated from then on are sized by the channel
// count. The sample format is checked but not stored: getSoftwareFormat answers float whichever of
// the two was asked for.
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
    // Must be stored before OutputChannelsOf runs, which works from it. A count of 0 is accepted
    // and leaves the number of channels to the speaker mode.
    self->requestedChannels = numoutputchannels;
    self->outputChannels = OutputChannelsOf(self);
    self->maxInputChannels = maxinputchannels;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSoftwareFormat(int32_t* samplerate, FMOD_SOUND_FORMAT* format, int32_t* numoutputchannels,
                                            int32_t* maxinputchannels)
{
    SystemImpl* self = Impl(this);
    // After init this can differ from the rate that was asked for, because StartOutput stores the
    // rate the output chose.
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

// Refused once running, as the scratch block and the channels' blocks are allocated from this
// length. With the defaults of 1024 frames at 48000 Hz, one block lasts about 21.3 ms and four of
// them about 85.3 ms.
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

// Sets the number of real voices, which is separate from the maxchannels of init: that one fixes
// how many channels can be in use at all. Zero is accepted.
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

// Builds everything the mixer reads before the output starts, since the output's thread may ask
// for a block from within Start. The settings made before init fix the sizes here.
FMOD_RESULT FMOD::System::init(int32_t maxchannels, FMOD_INITFLAGS, void*)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    self->maxChannels = maxchannels;
    self->channelSlots =
        static_cast<ChannelImpl*>(MORIX_MALLOC(SoundLabel(SoundMemory::kNormal), sizeof(ChannelImpl) * static_cast<size_t>(maxchannels)));
    // The allocation is raw memory, so each slot is constructed in place. Its block stays null
    // until StartChannel first uses the slot, so unused slots cost no sample memory.
    for (int32_t i = 0; i < maxchannels; ++i)
        new (&self->channelSlots[i]) ChannelImpl();
    // Room for one block of interleaved floats: 1024 frames of 2 channels are 2048 floats, or 8192
    // bytes.
    self->scratch =
        static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * self->bufferLength * self->outputChannels));
    self->clock.store(0);
    self->block = 0;
    // A system closed before may start again: its threads start afresh.
    self->loaderQuit.store(false);
    self->streamQuit.store(false);
    self->master = CreateGroup(self, "master");
    {
        MutexLock lock(self->mixLock);
        CreateSystemReverb(self);
    }
    // Room for every slot is made now, so the ranking, which runs under mixLock, need not grow the
    // array while the mixer waits.
    self->voiceOrder.reserve(static_cast<size_t>(maxchannels));
    self->initialized = true;

    SoundOutput* output = MakeOutput(self);
    if (!StartOutput(self, output))
    {
        DestroyOutput(output);
        // A caller who named SDL or a plug-in gets an error and a system that is closed again, so
        // init can be retried with other settings. The other choices fall through to the null
        // output.
        if (self->outputType == FMOD_OUTPUTTYPE_SDL || self->outputType == FMOD_OUTPUTTYPE_PLUGIN)
        {
            ShutDown(self);
            return FMOD_ERR_OUTPUT_INIT;
        }
        // No device: the null output stands in, so the clock moves on and nothing is heard.
        self->outputType = FMOD_OUTPUTTYPE_NOSOUND;
        output = CreateNullOutput();
        StartOutput(self, output);
    }
    self->output = output;
    // The null, pull and plug-in outputs are reported as themselves. For the rest SDL has picked a
    // driver by now, so its type is asked for only after the start.
    self->activeOutput = self->outputType == FMOD_OUTPUTTYPE_NOSOUND || MixesOnDemand(self) ? self->outputType : SdlOutputType();
    return FMOD_OK;
}

// Gives the stored type, not the driver's: a system left on autodetect answers autodetect here,
// where getOutput names the driver. After the fallback in init both answer nosound.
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

FMOD_RESULT FMOD::System::getOutputName(char* name, int32_t namelen)
{
    SystemImpl* self = Impl(this);
    if (name == nullptr || namelen < 1)
        return FMOD_ERR_INVALID_PARAM;
    // Written before the initialized test, so a caller that ignores the error still holds a
    // terminated, empty string.
    name[0] = '\0';
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    const char* text = SdlDriverName();
    if (self->outputType == FMOD_OUTPUTTYPE_NOSOUND)
        text = "nosound";
    else if (self->outputType == FMOD_OUTPUTTYPE_PULL)
        text = "pull";
    else if (self->outputType == FMOD_OUTPUTTYPE_PLUGIN)
        text = self->plugins[self->plugin - 1].name;
    // Cuts the name to leave room for the terminator. With namelen 4, "nosound" copies min(7, 3) =
    // 3 characters and gives "nos"; with namelen 1 the result is empty.
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(namelen) - 1);
    std::memcpy(name, text, length);
    name[length] = '\0';
    return FMOD_OK;
}

// Replaces the output of a running system while its channels, sounds and graph stay as they are.
// If the new output does not start at the present rate, the previous one is started again; if that
// fails too, the null output takes over. The system therefore goes on running even when an error
// is returned.
FMOD_RESULT FMOD::System::switchOutput(FMOD_OUTPUTTYPE output, uint32_t pluginhandle)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    // A handle other than 0 decides alone and the type passed with it is ignored: with two
    // plug-ins, 1 and 2 pass and 3 is refused. With handle 0 only the four listed types pass, so a
    // plug-in cannot be chosen by type alone.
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
        DestroyOutput(self->output);
        self->output = nullptr;
    }
    self->outputType = pluginhandle != 0 ? FMOD_OUTPUTTYPE_PLUGIN : output;
    self->plugin = pluginhandle != 0 ? pluginhandle : self->plugin;
    // A stream is filled by one thread: the mixer itself for the outputs that mix on demand.
    if (MixesOnDemand(self))
        StopStreamThread(self);
    SoundOutput* started = MakeOutput(self);
    FMOD_RESULT result = FMOD_OK;
    // A running system keeps its rate, so an output that came up at another one counts as failed.
    // That output is already running, which is why it is stopped before it is destroyed.
    if (!StartOutput(self, started) || self->sampleRate != rate)
    {
        started->Stop();
        DestroyOutput(started);
        // StartOutput may have stored the refused output's rate. It is put back before the
        // previous output starts, because the format offered to that output is built from the
        // system's settings.
        self->sampleRate = rate;
        self->outputType = previousType;
        self->plugin = previousPlugin;
        started = MakeOutput(self);
        if (!StartOutput(self, started))
        {
            DestroyOutput(started);
            self->outputType = FMOD_OUTPUTTYPE_NOSOUND;
            started = CreateNullOutput();
            StartOutput(self, started);
        }
        // Reports that the switch failed, even though the previous or the null output is now
        // running.
        result = FMOD_ERR_OUTPUT_INIT;
    }
    self->output = started;
    self->activeOutput = self->outputType == FMOD_OUTPUTTYPE_NOSOUND || MixesOnDemand(self) ? self->outputType : SdlOutputType();
    // The stream thread may have been stopped above, including for a switch that then failed, or
    // may not have been started under an output that mixes on demand. One stream with a channel is
    // reason enough to start it.
    if (!MixesOnDemand(self))
    {
        MutexLock lock(self->objectLock);
        for (SoundImpl* sound : self->sounds)
            if (sound->streamChannel.load() != nullptr)
            {
                // Takes loaderLock while objectLock is held. Code that needs both must take them
                // in this order, or two threads could each wait for the other.
                StartStreamThread(self);
                break;
            }
    }
    return result;
}

// Closing a system that is not running succeeds and does nothing. The format, buffer and plug-in
// settings survive, so init can start the system again with them.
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
    // Stops the output and the threads first. SDL's audio and the spectrum plans are not part of
    // close, so they are released here, before the object goes.
    close();
    SdlAudioClose(&self->sdlAudio);
    ReleaseSpectrumPlans(self);
    SystemObject* object = static_cast<SystemObject*>(this);
    MORIX_DELETE(object, SoundLabel(SoundMemory::kNormal));
    NoteSystemReleased();
    // The hooks serve all systems, so they go only with the last one, and only if they are still
    // this table; hooks set by someone else stay.
    if (SystemsAlive() == 0 && GetSoundGraphChannelHooks() == &kChannelGraphHooks)
        SetSoundGraphChannelHooks(nullptr);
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
        // One channel is taken per turn and the lock is dropped again, because an end callback may
        // stop or start channels and so change the list. Holding an iterator across the callback
        // would break on that.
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
    // Placed after the stops, so channels that have ended are out of the way before the 3D
    // channels are placed around the listener.
    Update3D(self);
    UpdateReverbs(self);
    CheckDevices(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDSPClock(uint32_t* hi, uint32_t* lo)
{
    // Read once, so both halves belong to the same moment. A clock of 4294967301 gives hi 1 and lo
    // 5; two separate reads could mix halves from either side of a carry.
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
    // The master group exists only between init and close, so its pointer doubles as the
    // initialized test. The caller's pointer is set to null in the error case.
    return self->master != nullptr ? FMOD_OK : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT FMOD::System::getChannelsPlaying(int32_t* channels)
{
    SystemImpl* self = Impl(this);
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    MutexLock lock(self->mixLock);
    int32_t count = 0;
    // A channel that has played out keeps its slot until update stops it, so inUse alone would
    // count it too long. Paused and virtual channels are counted.
    for (int32_t i = 0; i < self->maxChannels; ++i)
        if (self->channelSlots[i].inUse && !self->channelSlots[i].ended)
            ++count;
    *channels = count;
    return FMOD_OK;
}

// Makes a sound in one of three ways: from the caller's own layout, from a file opened at once, or
// from a file left to the loader thread. The object enters the sounds list only after its own
// set-up is done, and the output pointer stays null on every error.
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
        // A null exinfo leaves channels at 0, so the first test fails and exinfo->length is not
        // read. The order of these tests matters.
        if (channels < 1 || channels > kMaxDecodedChannels || frequency < 1 || sampleBytes == 0 || exinfo->length == 0)
        {
            MORIX_DELETE(created, SoundLabel(SoundMemory::kNormal));
            return FMOD_ERR_INVALID_PARAM;
        }
        created->type = FMOD_SOUND_TYPE_USER;
        created->format = format;
        created->channels = channels;
        created->frequency = frequency;
        // Turns bytes into whole frames; a rest shorter than a frame is dropped. 176400 bytes of
        // 16-bit stereo give 176400 / (2 * 2) = 44100 frames.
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
            // A decode buffer of 2048 frames asks for a ring of 4096, held between one fill chunk
            // and the usual ring size. Below one chunk the filler would have no room for a full
            // step.
            if (exinfo->decodebuffersize > 0)
                ringFrames = std::clamp(exinfo->decodebuffersize * 2u, kStreamChunkFrames, kStreamRingFrames);
            created->ring.capacity = ringFrames;
            created->ring.frames = static_cast<float*>(
                MORIX_MALLOC(SoundLabel(SoundMemory::kStreamDecode), sizeof(float) * ringFrames * static_cast<size_t>(channels)));
        }
        else
        {
            // Without a decoder the sound is plain samples. Clearing the stream flag keeps
            // playSound from using its empty ring and keeps createSound from starting the stream
            // thread for it.
            created->mode &= ~(FMOD_CREATESTREAM | FMOD_NONBLOCKING);
            // The memory is zeroed, so a sound without a reader starts as silence. The extra byte
            // keeps the size above zero when the length holds less than one frame.
            created->data =
                static_cast<uint8_t*>(MORIX_CALLOC(SoundLabel(SoundMemory::kSample), created->frames * sampleBytes * channels + 1, 1, 16));
            if (exinfo->pcmreadcallback != nullptr)
                exinfo->pcmreadcallback(userSound, created->data, static_cast<uint32_t>(created->frames * sampleBytes * channels));
        }
        // The loop end is inclusive, so 44100 frames end at 44099. An empty sound gets 0, as 0 - 1
        // would wrap to a huge frame number.
        created->loopEnd = created->frames > 0 ? static_cast<uint32_t>(created->frames - 1) : 0;
        created->openState.store(FMOD_OPENSTATE_READY);
    }
    else
    {
        // The name is copied because the caller's string may be gone by the time the loader thread
        // or a stream opens the file.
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
            // Both are set before the sound is queued. Set afterwards, they could overwrite the
            // result of a loader that had finished already.
            created->loaderDone = false;
            created->openState.store(FMOD_OPENSTATE_LOADING);
        }
        else
        {
            const FMOD_RESULT result = OpenSoundData(created);
            if (result != FMOD_OK)
            {
                // The sound is in no list yet, so no other thread can hold it and it can be
                // deleted directly.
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
        // The loader thread starts with the first non-blocking open. The test and the start share
        // loaderLock, so two threads creating sounds at once start only one loader.
        if (!self->loaderStarted)
        {
            self->loaderStarted = true;
            self->loaderThread.SetName("Sound Loader");
            self->loaderThread.Start(LoaderMain, self);
        }
        self->loaderQueue.push_back(created);
        self->loaderSignal.Signal();
    }
    // Tests the sound's own mode, not the argument, because a caller's sound without a decoder has
    // lost its stream flag by now.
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
    ChannelGroupImpl* group = CreateGroup(self, name);
    AttachGroup(self->master, group);
    // This list is what ShutDown destroys, so a group left unreleased by the caller still ends
    // with the system.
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
        // The description is copied, so the caller's structure need not outlive the call. What its
        // pointers refer to is not copied.
        unit->description = *description;
        unit->userData.store(description->userdata);
    }
    if (description->create != nullptr)
    {
        // Called without mixLock so that the callback may use the system. The unit is not
        // connected to anything yet, so the mix does not reach it half made.
        const FMOD_RESULT result = description->create(&unit->state);
        if (result != FMOD_OK)
        {
            MutexLock lock(self->mixLock);
            // A unit whose create failed has nothing to release, so the callback is cleared before
            // DestroyUnit sees the description.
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
    // Must be set before CreateEffect, which picks the effect and its defaults by this type.
    unit->type = type;
    CreateEffect(unit);
    *dsp = unit;
    return FMOD_OK;
}

namespace
{
// Serves playSound and playDSP, which pass either a sound or a source unit and null for the other.
// The first free slot is taken; when all are in use the play fails and no running channel is cut
// off. mixLock is held throughout, so the mixer meets the channel only when it is complete.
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
    float* sourceBlock = slot->sourceBlock;
    // Rebuilding the slot resets every field to its default and frees what its arrays held. The
    // two blocks are carried over by hand, since the constructor would lose the only pointers to
    // them.
    slot->~ChannelImpl();
    new (slot) ChannelImpl();
    slot->buffer = buffer;
    slot->sourceBlock = sourceBlock;
    slot->system = self;
    slot->inUse = true;
    self->liveChannels.fetch_add(1, std::memory_order_relaxed);
    slot->sound = sound;
    slot->sourceDSP = source;
    slot->paused = paused;
    // Counts up from 1 and gives each play its own number, so channels can be ordered by when they
    // started.
    slot->playOrder = ++self->playCounter;
    // A unit's channel plays its blocks as they come, at the output rate, until its frequency
    // is set to another.
    if (source != nullptr)
        slot->frequency = static_cast<float>(self->sampleRate);
    if (sound != nullptr)
    {
        slot->frequency = static_cast<float>(sound->frequency);
        slot->looping = (sound->mode & FMOD_LOOP_NORMAL) != 0;
        slot->is3D = (sound->mode & FMOD_3D) != 0;
    }
    if (slot->buffer == nullptr)
        slot->buffer = static_cast<float*>(
            MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * self->bufferLength * self->outputChannels));
    if (source != nullptr)
    {
        // One frame more than a block: 1024 frames of 2 channels need 1025 * 2 = 2050 floats. The
        // first frame holds the one that came before the block.
        const size_t samples = (static_cast<size_t>(self->bufferLength) + 1) * self->outputChannels;
        if (slot->sourceBlock == nullptr)
            slot->sourceBlock = static_cast<float*>(MORIX_MALLOC(SoundLabel(SoundMemory::kDSPBuffer), sizeof(float) * samples));
        // The unit starts from silence: the frame before its first block is zero.
        std::fill(slot->sourceBlock, slot->sourceBlock + self->outputChannels, 0.0f);
    }
    // Every channel begins in the master group. This comes after the reset, which cleared the
    // slot's group and would undo an earlier move.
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
    // Loading and failed sounds are told apart: the first answer means try again later, the second
    // stays for good.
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
            // Keeps the stream thread off the ring while a new run is set up. The restart flag is
            // stored last, after the frame and loop setting it refers to. The ring is filled here,
            // so the first mixed block need not wait for the stream thread.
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
        // Stored only once the channel exists. Until then StreamMain passes the sound by, and a
        // play that found no free slot leaves it without a channel.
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
    // A null destination is accepted when no blocks are asked for.
    if (self->outputType != FMOD_OUTPUTTYPE_PULL || (destination == nullptr && blocks > 0))
        return FMOD_ERR_INVALID_PARAM;
    const size_t samples = static_cast<size_t>(self->bufferLength) * self->outputChannels;
    // Blocks lie end to end: with 1024 frames of 2 channels, three blocks start at floats 0, 2048
    // and 4096, and the destination must hold 6144. mixLock is taken anew for each block, so other
    // threads can make changes between two of them.
    for (uint32_t b = 0; b < blocks; ++b)
        MixBlockLocked(self, destination + b * samples);
    return FMOD_OK;
}
