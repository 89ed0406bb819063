#pragma once
// The state behind the handles of sounds and channels and what the floors above do with it:
// the channels' slots and their groups, the ranking of voices, the 3D placement around the
// listener, and the streams' rings with the decoding that fills them.
//
// Threads: main thread unless said; changes take the system's mix lock (the functions below say
// where their caller holds it). A stream's ring is filled by the stream thread (or, in pull mode,
// by the mixer before each block) and read by the mixer.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "PlatformLayers/SoundEngine/Channels/SoundChannelHandles.h"
#include "PlatformLayers/SoundEngine/Graph/SoundGraph.h"

namespace morix::sound
{
// A stream's ring: frames of the engine's own streams, and the frames read at once.
inline constexpr uint32_t kStreamRingFrames = 32768;
inline constexpr uint32_t kStreamChunkFrames = 4096;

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
    // A unit played at another rate than the output's is read through its last block: frame 0
    // holds the block before's last frame, the block's frames follow (a slot keeps it).
    float* sourceBlock = nullptr;
    uint32_t sourceFrames = 0;
    double sourcePosition = 0.0;
};

inline SoundImpl* Impl(FMOD::Sound* sound) { return static_cast<SoundImpl*>(sound); }
inline ChannelImpl* Impl(FMOD::Channel* channel) { return static_cast<ChannelImpl*>(channel); }

// What the channels do when the graph releases a unit or a group they hold.
extern const SoundGraphChannelHooks kChannelGraphHooks;

// Channels (mixLock held unless said).
void MoveChannelToGroup(ChannelImpl* channel, ChannelGroupImpl* group);
void FreeChannelSlot(ChannelImpl* channel);
// Stops the channel and runs its end callback, outside mixLock (main thread).
FMOD_RESULT StopChannel(ChannelImpl* channel);

// Voices (SoundVoices.cpp; mixLock held).
void AssignVoices(SystemImpl* system);
// The same, only when something changed since the last ranking.
void AssignVoicesIfChanged(SystemImpl* system);
// The pan and gain a channel mixes with, after its 3D placement.
void EffectivePanAndVolume(const ChannelImpl* channel, float* pan, float* volume);

// Places the 3D channels around listener 0 (main thread, outside mixLock: the rolloff callback
// may call back in).
void Update3D(SystemImpl* system);

// Sounds and streams (SoundSounds.cpp). Decodes a sample, or opens a stream, from the sound's
// path and range (any thread); frees what that made.
FMOD_RESULT OpenSoundData(SoundImpl* sound);
void ReleaseSoundData(SoundImpl* sound);
// Fills the stream's ring as far as its decoder gives (the stream thread, or the mixer in pull
// mode).
void FillStream(SoundImpl* sound);
} // namespace morix::sound
