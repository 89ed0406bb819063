#pragma once
// The state of a system that every floor above reads and changes: its format, its locks, the
// lists of its objects, its output and the threads of the system. The objects themselves (units,
// groups, channels, sounds, reverbs) are declared with the floors that make them; the system's
// handle (FMOD::System) is made on the top floor, which holds this state beside it.
//
// Fields the mixer reads are changed only under mixLock; the mixer holds it for one whole block.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "PlatformLayers/SoundEngine/Base/SoundMemory.h"
#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"
#include "PlatformLayers/SoundEngine/Decoding/SoundDecoder.h"
#include "PlatformLayers/SoundEngine/Drivers/SoundOutput.h"

namespace morix::sound
{
struct ChannelGroupImpl;
struct ChannelImpl;
struct DSPImpl;
struct ReverbImpl;
struct SoundImpl;
struct SoundRecordings;

// The spectrum transforms' plans, one for each size asked, made on first use.
inline constexpr int32_t kSpectrumPlanSizes = 8; // 128 to 16384 frames

struct SystemImpl
{
    // The handle callers hold: what callbacks and getSystemObject answer.
    FMOD::System* handle = nullptr;
    // Held by the mixer for each block and by every change it could see.
    Mutex mixLock;
    // Guards the lists of objects, which createSound may change from the loading thread.
    Mutex objectLock;
    // Plans of kiss_fftr (each keeps scratch of its own, so one transform at a time) and the
    // windowed frames and bins of the transform.
    Mutex spectrumLock;
    void* spectrumPlans[kSpectrumPlanSizes] = {};
    // The window last asked for at each size, as a table, and its sum.
    float* spectrumWindows[kSpectrumPlanSizes] = {};
    FMOD_DSP_FFT_WINDOW spectrumWindowTypes[kSpectrumPlanSizes] = {};
    double spectrumWindowSums[kSpectrumPlanSizes] = {};
    float* spectrumFrames = nullptr;
    void* spectrumBins = nullptr;
    bool initialized = false;
    FMOD_OUTPUTTYPE outputType = FMOD_OUTPUTTYPE_AUTODETECT;
    int32_t sampleRate = 48000;
    int32_t outputChannels = 2;
    int32_t requestedChannels = 0; // of setSoftwareFormat; 0: the speaker mode's
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    FMOD_OUTPUTTYPE activeOutput = FMOD_OUTPUTTYPE_AUTODETECT; // what getOutput names while running
    int32_t driver = 0;
    uint32_t streamBufferSize = 16384;
    FMOD_TIMEUNIT streamBufferUnit = FMOD_TIMEUNIT_RAWBYTES;
    FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
    SoundFileCallbacks files; // set before init, read by the loading and stream threads
    // Outputs of the caller's by handle - 1, and the one chosen (0: none).
    dynamic_array<OutputPlugin> plugins{SoundLabel(SoundMemory::kNormal)};
    uint32_t plugin = 0;
    bool sdlAudio = false; // SDL's audio started for the driver queries
    int32_t deviceCount = -1;
    int32_t maxInputChannels = 6;
    uint32_t bufferLength = 1024;
    int32_t numBuffers = 4;
    int32_t realVoices = 64;
    int32_t maxChannels = 0;
    std::atomic<uint64_t> clock{0};
    uint64_t block = 0;
    uint64_t playCounter = 0;
    ChannelImpl* channelSlots = nullptr;
    // Channels in use that have not ended, changed under mixLock with their flags: with none,
    // no group has anything playing below it, which isPlayingBelow answers without the lock.
    std::atomic<int32_t> liveChannels{0};
    dynamic_array<ChannelImpl*> endedChannels{SoundLabel(SoundMemory::kNormal)};
    dynamic_array<SoundImpl*> sounds{SoundLabel(SoundMemory::kNormal)};
    dynamic_array<ChannelGroupImpl*> groups{SoundLabel(SoundMemory::kNormal)};
    dynamic_array<DSPImpl*> units{SoundLabel(SoundMemory::kNormal)};
    ChannelGroupImpl* master = nullptr;
    SoundOutput* output = nullptr;
    float* scratch = nullptr;
    void* userData = nullptr;
    // Set by every change that can move a channel's rank; isVirtual ranks again only then.
    bool voicesDirty = true;
    // Channels in the order AssignVoices ranks them (room for every slot, made at init).
    dynamic_array<ChannelImpl*> voiceOrder{SoundLabel(SoundMemory::kNormal)};
    FMOD_3D_ROLLOFFCALLBACK rolloff = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    FMOD_VECTOR listenerPosition = {};
    FMOD_VECTOR listenerVelocity = {};
    FMOD_VECTOR listenerForward = {0.0f, 0.0f, 1.0f};
    FMOD_VECTOR listenerUp = {0.0f, 1.0f, 0.0f};
    // The top unit, the SFX reverb beside the master head and what feeds it; the 3D reverbs.
    DSPImpl* soundcard = nullptr;
    DSPImpl* sfxReverb = nullptr;
    DSPImpl* reverbSend = nullptr;
    dynamic_array<ReverbImpl*> reverbs{SoundLabel(SoundMemory::kNormal)};

    // The loader thread of non-blocking opens.
    Thread loaderThread;
    Semaphore loaderSignal;
    Mutex loaderLock;
    dynamic_array<SoundImpl*> loaderQueue{SoundLabel(SoundMemory::kNormal)};
    std::atomic<bool> loaderQuit{false};
    bool loaderStarted = false;

    // The stream thread, which keeps the rings of playing streams filled (not in pull mode).
    Thread streamThread;
    Semaphore streamSignal;
    std::atomic<bool> streamQuit{false};
    std::atomic<bool> streamStarted{false};
    // The recordings, one per record driver that records (null: none yet).
    SoundRecordings* recordings = nullptr;
};

template<class T>
bool EraseValue(dynamic_array<T*>& array, T* value)
{
    for (size_t i = 0; i < array.size(); ++i)
        if (array[i] == value)
        {
            array.erase(array.begin() + i);
            return true;
        }
    return false;
}

// Outputs whose blocks are mixed when their owner asks (pull and plug-in): streams fill then.
inline bool MixesOnDemand(const SystemImpl* system)
{
    return system->outputType == FMOD_OUTPUTTYPE_PULL || system->outputType == FMOD_OUTPUTTYPE_PLUGIN;
}

// The format the system's output starts with.
inline OutputFormat OutputFormatOf(const SystemImpl* system)
{
    OutputFormat format;
    format.sampleRate = system->sampleRate;
    format.channels = system->outputChannels;
    format.bufferLength = system->bufferLength;
    format.numBuffers = system->numBuffers;
    format.driver = system->driver;
    return format;
}
} // namespace morix::sound
