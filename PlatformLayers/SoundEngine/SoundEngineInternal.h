#pragma once
// The state behind the handles of SoundEngine.h, shared by the sources of the sound engine.
// Fields the mixer reads are changed only under SystemImpl::mixLock; the mixer holds it for
// one whole block.

#include <atomic>
#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "PlatformLayers/SoundEngine/SoundDecoder.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "PlatformLayers/SoundEngine/SoundMemory.h"

namespace morix::sound
{
struct SystemImpl;
struct ChannelGroupImpl;
struct ChannelImpl;
struct DSPImpl;
class SoundOutput;
struct SoundRecordings;
struct EffectState;

struct DSPConnectionImpl : FMOD::DSPConnection
{
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
};

enum class DSPKind : uint8_t
{
    kCustom,
    kBuiltin,
    // The sum of a group's channels and child groups, at the bottom of its chain.
    kGroupMix,
    // The top of a group's chain, which its parent reads.
    kGroupHead,
    // What the output reads: the master group's head and, beside it, the SFX reverb.
    kSoundcard,
    // The sum of every channel's reverb send of this block (filled by the mix, like a group's).
    kReverbSend,
    // The shared SFX reverb the 3D reverbs drive.
    kSystemReverb,
};

constexpr int32_t kBuiltinParameterCount = 16;

struct DSPImpl : FMOD::DSP
{
    SystemImpl* system = nullptr;
    DSPKind kind = DSPKind::kCustom;
    FMOD_DSP_TYPE type = FMOD_DSP_TYPE_UNKNOWN;
    FMOD_DSP_DESCRIPTION description = {};
    FMOD_DSP_STATE state = {};
    std::atomic<void*> userData{nullptr};
    bool bypass = false;
    bool active = true;
    bool visiting = false;
    ChannelGroupImpl* group = nullptr; // the group a mix or head unit belongs to
    ChannelImpl* channel = nullptr;    // the channel whose chain holds the unit
    dynamic_array<DSPConnectionImpl*> inputs{SoundLabel(SoundMemory::kNormal)};
    dynamic_array<DSPConnectionImpl*> outputs{SoundLabel(SoundMemory::kNormal)};
    float* buffer = nullptr; // one block of output channels
    uint64_t processedBlock = ~uint64_t(0);
    float parameters[kBuiltinParameterCount] = {};
    EffectState* effect = nullptr; // the processing state of a built-in effect
};

struct ChannelGroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    ChannelGroupImpl* parent = nullptr;
    dynamic_array<ChannelGroupImpl*> children{SoundLabel(SoundMemory::kNormal)};
    dynamic_array<ChannelImpl*> channels{SoundLabel(SoundMemory::kNormal)};
    DSPImpl* head = nullptr;
    DSPImpl* mix = nullptr;
    // Changed under mixLock like the rest; atomic so that setVolume can see without the lock
    // that the value is in place already.
    std::atomic<float> volume{1.0f};
    float audibility = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    void* userData = nullptr;
    // The head's last kCaptureFrames frames, kept once getWaveData or getSpectrum asked.
    float* capture = nullptr;
    uint32_t captureWrite = 0;
};
inline constexpr uint32_t kCaptureFrames = 16384;
// Appends the block each capturing group's head gave (silence when it was not mixed). mixLock held.
void CaptureGroups(SystemImpl* system);
void ReleaseCapture(ChannelGroupImpl* group);
// The spectrum transforms' plans, one for each size asked, made on first use.
inline constexpr int32_t kSpectrumPlanSizes = 8; // 128 to 16384 frames
void ReleaseSpectrumPlans(SystemImpl* system);

// A stream's decoded frames between the stream thread (or, in pull mode, the mixer before each
// block) and the mixer: a ring of float frames; the mixer reads at its position.
struct StreamRing
{
    float* frames = nullptr;
    uint32_t capacity = 0; // frames
    // Frames since the run began: written by the filler, moved past by the mixer. Frame k of a
    // run sits at ring frame k % capacity and is sound frame startFrame + k until the run loops.
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> consumed{0};
    std::atomic<bool> atEnd{false};
    // A new run from restartFrame is wanted; the mixer plays silence until the filler starts it.
    std::atomic<bool> restart{false};
    std::atomic<bool> loop{false};
    uint64_t startFrame = 0;
    uint64_t restartFrame = 0;
    uint64_t decoderFrame = 0;
};

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    FMOD_MODE mode = 0;
    std::atomic<int32_t> openState{FMOD_OPENSTATE_LOADING};
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    int32_t frequency = 0;
    uint64_t frames = 0;
    // The pattern channels of a tracker module; 0 for other sounds.
    int32_t musicChannels = 0;
    uint8_t* data = nullptr; // samples (not streams)
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // inclusive
    void* userData = nullptr;
    bool locked = false;
    // Where the sound comes from, for non-blocking opens and streams.
    char* path = nullptr;
    uint64_t fileOffset = 0;
    uint64_t fileLength = 0;
    // The sound's own file callbacks (all four set), in place of the system's.
    SoundFileCallbacks files;
    // Streams: the decoder, used by one thread at a time (the stream thread or the puller).
    SoundDecoder* decoder = nullptr;
    StreamRing ring;
    // The channel playing the stream; the stream thread reads it to know which rings to fill.
    std::atomic<ChannelImpl*> streamChannel{nullptr};
    bool loaderDone = true;
};

struct ChannelImpl : FMOD::Channel
{
    SystemImpl* system = nullptr;
    bool inUse = false;
    bool ended = false;
    bool stopping = false; // its end callback runs: a stop from inside it does nothing more
    SoundImpl* sound = nullptr;
    DSPImpl* sourceDSP = nullptr;
    ChannelGroupImpl* group = nullptr;
    void* userData = nullptr;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    float frequency = 0.0f;
    float volume = 1.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    bool looping = false;
    bool isVirtual = false;
    int32_t priority = 128;
    double position = 0.0;
    uint64_t playOrder = 0;
    uint32_t delayHi[FMOD_DELAYTYPE_MAX] = {};
    uint32_t delayLo[FMOD_DELAYTYPE_MAX] = {};
    bool delaySet[FMOD_DELAYTYPE_MAX] = {};
    FMOD_VECTOR position3D = {};
    FMOD_VECTOR velocity3D = {};
    FMOD_VECTOR coneOrientation = {0.0f, 0.0f, 1.0f};
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    bool is3D = false;
    // Set by System::update from listener 0 (3D channels only).
    float distanceGain = 1.0f;
    float pan3D = 0.0f;
    float audibility = 0.0f; // AssignVoices' ranking
    FMOD_REVERB_CHANNELPROPERTIES reverb = {};
    dynamic_array<DSPImpl*> units{SoundLabel(SoundMemory::kNormal)};
    float* buffer = nullptr; // the channel's own block, when it has units
};

struct ReverbImpl : FMOD::Reverb
{
    SystemImpl* system = nullptr;
    FMOD_VECTOR position = {};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES properties = {};
    bool active = true;
};

struct OutputPlugin
{
    FMOD_OUTPUT_DESCRIPTION description;
    char name[64];
};

struct SystemImpl : FMOD::System
{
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
    // The recordings of SdlSoundRecord.cpp, one per record driver that records (null: none).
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

inline SystemImpl* Impl(FMOD::System* system) { return static_cast<SystemImpl*>(system); }
inline SoundImpl* Impl(FMOD::Sound* sound) { return static_cast<SoundImpl*>(sound); }
inline ChannelImpl* Impl(FMOD::Channel* channel) { return static_cast<ChannelImpl*>(channel); }
inline ChannelGroupImpl* Impl(FMOD::ChannelGroup* group) { return static_cast<ChannelGroupImpl*>(group); }
inline DSPImpl* Impl(FMOD::DSP* dsp) { return static_cast<DSPImpl*>(dsp); }
inline DSPConnectionImpl* Impl(FMOD::DSPConnection* connection) { return static_cast<DSPConnectionImpl*>(connection); }

// An output takes blocks from the mixer: a device, the null timer, or nothing (pull).
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // False when the output cannot start (no device).
    virtual bool Start(SystemImpl* system) = 0;
    virtual void Stop() = 0;
};
SoundOutput* CreateSdlOutput();
SoundOutput* CreatePluginOutput(const OutputPlugin& plugin);
// Outputs whose blocks are mixed when their owner asks (pull and plug-in): streams fill then.
inline bool MixesOnDemand(const SystemImpl* system)
{
    return system->outputType == FMOD_OUTPUTTYPE_PULL || system->outputType == FMOD_OUTPUTTYPE_PLUGIN;
}

// SDL's audio devices (SdlSoundOutput.cpp). SdlAudioOpen starts SDL's audio once per system for
// the queries (false when SDL has no audio driver); SdlAudioClose ends that.
bool SdlAudioOpen(SystemImpl* system);
void SdlAudioClose(SystemImpl* system);
int32_t SdlDeviceCount();
const char* SdlDeviceName(int32_t index);
// The device's own rate and channel count; false when SDL cannot tell.
bool SdlDeviceFormat(int32_t index, int32_t* rate, int32_t* channels);
// The output type that names SDL's current driver.
FMOD_OUTPUTTYPE SdlOutputType();
// The output channels of the software format and speaker mode.
int32_t OutputChannelsOf(const SystemImpl* system);
// Runs the system callback when SDL's count of output devices changed (System::update).
void CheckDevices(SystemImpl* system);
SoundOutput* CreateNullOutput();
// Recordings (SdlSoundRecord.cpp): every recording into the sound ends (its release), or every
// recording and the record state (close).
void StopRecordingsInto(SystemImpl* system, SoundImpl* sound);
void ReleaseRecordings(SystemImpl* system);

// Mixes one block into destination (buffer length x output channels floats). mixLock held.
void MixBlock(SystemImpl* system, float* destination);
// Takes mixLock and mixes one block: what outputs call.
void MixBlockLocked(SystemImpl* system, float* destination);

// Built-in effects (SoundEffects.cpp). CreateEffect sets a unit of a built-in type up with its
// defaults; types without an effect keep a null state and pass sound through.
void CreateEffect(DSPImpl* unit);
void DestroyEffect(DSPImpl* unit);
// Clamps and stores a parameter; FMOD_ERR_INVALID_PARAM past the type's parameters. mixLock held.
FMOD_RESULT SetEffectParameter(DSPImpl* unit, int32_t index, float value);
FMOD_RESULT GetEffectParameter(const DSPImpl* unit, int32_t index, float* value, char* valuestr, int32_t valuestrlen);
const char* EffectName(FMOD_DSP_TYPE type);
// Processes one block of interleaved frames; false (output untouched) for a pass-through unit.
bool ProcessEffect(DSPImpl* unit, const float* in, float* out, uint32_t frames, int32_t channels);

// Graph helpers (mixLock held).
DSPImpl* CreateUnit(SystemImpl* system, DSPKind kind);
DSPConnectionImpl* Connect(DSPImpl* input, DSPImpl* output);
void Disconnect(DSPConnectionImpl* connection);
void RemoveUnit(DSPImpl* unit);
void DestroyUnit(DSPImpl* unit);
void DetachGroup(ChannelGroupImpl* group);
void AttachGroup(ChannelGroupImpl* parent, ChannelGroupImpl* group);
void DestroyGroup(ChannelGroupImpl* group);
void MoveChannelToGroup(ChannelImpl* channel, ChannelGroupImpl* group);

// Channels (mixLock held unless said).
bool ChannelIsLive(const ChannelImpl* channel);
void FreeChannelSlot(ChannelImpl* channel);
// Stops the channel and runs its end callback, outside mixLock (main thread).
FMOD_RESULT StopChannel(ChannelImpl* channel);
void AssignVoices(SystemImpl* system);
// The same, only when something changed since the last ranking.
void AssignVoicesIfChanged(SystemImpl* system);
// The pan and gain a channel mixes with, after its 3D placement.
void EffectivePanAndVolume(const ChannelImpl* channel, float* pan, float* volume);
// Places the 3D channels around listener 0 (main thread, outside mixLock: the rolloff callback
// may call back in).
void Update3D(SystemImpl* system);
// The SFX reverb and its send under the top unit (init, mixLock held), and their end (close).
void CreateSystemReverb(SystemImpl* system);
void DestroySystemReverb(SystemImpl* system);
// The 3D reverbs blended by listener 0's place into the SFX reverb (System::update).
void UpdateReverbs(SystemImpl* system);

// Streams.
void FillStream(SoundImpl* sound);
void StartStreamThread(SystemImpl* system);
void ReleaseSoundData(SoundImpl* sound);
FMOD_RESULT OpenSoundData(SoundImpl* sound);
} // namespace morix::sound
