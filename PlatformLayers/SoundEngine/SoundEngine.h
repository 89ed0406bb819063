#pragma once
// The player's sound engine: a system that decodes sounds (WAV, AIFF, FLAC, Ogg Vorbis and MPEG),
// plays them on channels inside a tree of channel groups whose units (DSPs) process the mix,
// and hands float blocks to an output: the sound device (SDL), the null output that mixes on a
// timer when no device opens, or the pull output of tests, from which blocks are taken by hand.
//
// Threads. Objects are made, changed and released on the main thread (System::createSound may
// also be called on the loading thread while the main thread uses the system). The mixer thread
// mixes one block at a time under the system's mix lock, which every change takes, so changes
// land at a block boundary and nothing is freed while a block that may touch it runs. A unit's
// read callback runs on the mixer thread (in pull mode on the thread that pulls). A channel's
// end callback runs on the main thread, inside System::update, or inside Channel::stop.
//
// The mix of one block. Each playing, real channel reads its sound at frequency / output rate
// frames per output frame, by linear interpolation between neighbouring frames (the frame
// after the last one is the loop start when looping, else silence), scales by its volume and
// pans into the output channels:
//   mono sound into two or more outputs: left = v * sqrt((1 - pan) / 2), right = v * sqrt((1 + pan) / 2)
//   two or more sound channels: sound channel c goes to output c (beyond the outputs: dropped),
//     with left (c = 0) scaled by v * min(1, 1 - pan) and right (c = 1) by v * min(1, 1 + pan)
//   one output channel: the mean of the sound's channels times v
// A muted or paused channel mixes nothing (a paused one does not advance). A group's own mix is
// the sum of its channels and of its child groups' heads, times its volume (0 when muted; the
// audibility factor is kept, not applied: the gain it reports is the units' own); it runs
// through the units added to the group, oldest first, to the group's head. A group's pitch multiplies the frequency of every channel below it.
// A unit sums its input connections, each scaled by its mix level; an inactive unit gives
// silence without reading its inputs; a bypassed one passes the sum on. The built-in effects
// below process each output channel alike; every other built-in type (the mixer among them)
// passes its input on unchanged, so that data naming an effect this engine lacks still plays.
//
// The built-in effects (fs: the output rate; n counts frames since the unit was made; x the
// input, y the output of one channel; parameter indices in brackets, values clamped to their
// ranges, defaults after the range):
//   lowpass 3 and highpass 5: [0] cutoff fc 10..22000 Hz (5000; at most 0.49 fs in use),
//     [1] resonance Q 0.1..10 (1). A biquad in transposed direct form II:
//       w = 2 pi fc / fs, a = sin(w) / (2 Q), c = cos(w)
//       lowpass  b = ((1 - c) / 2, 1 - c, (1 - c) / 2), highpass b = ((1 + c) / 2, -(1 + c), (1 + c) / 2),
//       a = (1 + a, -2 c, 1 - a), all divided by a0.
//   echo 6: [0] delay 10..5000 ms (500), [1] decay 0..1 (0.5), [2] maximum channels 0..16 (0:
//     all; channels past it pass unchanged), [3] dry 0..1 (1), [4] wet 0..1 (1). With D = round(delay
//     fs / 1000) frames: e[n] = x[n - D] + decay e[n - D], y = dry x + wet e. A delay change
//     clears the line.
//   distortion 8: [0] level 0..1 (0.5): k = 2 L / (1 - L) with L at most 0.999,
//     y = (1 + k) x / (1 + k |x|).
//   chorus 12: [0] dry 0..1 (0.5), [1..3] wet of taps 0..2 0..1 (0.5), [4] delay 0.1..100 ms
//     (40), [5] rate 0..20 Hz (0.8), [6] depth 0..1 (0.03), [7] feedback -1..1 (0). Tap i reads
//     the line v at d_i = max(1, D (1 + depth sin(2 pi rate n / fs + i pi / 2))) frames back,
//     D = delay fs / 1000, by linear interpolation between the frames floor(d_i) and
//     floor(d_i) + 1 back; v[n] = x[n] + feedback tap0[n]; y = dry x + sum wet_i tap_i.
//   SFX reverb 17 (a design of this engine's own; levels in millibels, g(mB) = 10^(mB / 2000),
//     and exactly 0 at -10000 or below): [0] dry -10000..0 (0), [1] room -10000..0 (-10000),
//     [2] room HF -10000..0 (0), [3] decay time 0.1..20 s (1), [4] decay HF ratio 0.1..2 (0.5),
//     [5] reflections -10000..1000 (-10000), [6] reflections delay 0..0.3 s (0.02), [7] reverb
//     -10000..2000 (0), [8] reverb delay 0..0.1 s (0.04), [9] diffusion 0..100 % (100),
//     [10] density 0..100 % (100), [11] HF reference 20..20000 Hz (5000), [12] room LF
//     -10000..0 (0), [13] LF reference 20..1000 Hz (250). The wet path takes the mean m of the
//     channels through a one-pole low-pass whose gain at the HF reference is g(room HF), times
//     g(room). Reflections: four taps of it at R = reflections delay x (1, 1.31, 1.73, 2.19),
//     summed times g(reflections) / 2. Late: it, delayed R + reverb delay, feeds four parallel
//     combs of d_i = (29.7, 37.1, 41.1, 43.7) ms x (0.6 + 0.4 density / 100), feedback
//     g_i = 10^(-3 d_i / T) (decay time T) through an in-loop one-pole low-pass whose gain at
//     the HF reference is min(1, 10^(-3 d_i / (T ratio)) / g_i), then two allpasses of 5.0 and
//     1.7 ms with coefficient 0.7 diffusion / 100; the sum over the combs times g(reverb) / 4.
//     y = g(dry) x + reflections + late in every channel. Room LF and LF reference are kept and
//     answered, not applied.
// Cones, Doppler and reverb properties are kept and answered, not applied (the engine's Doppler
// scale is 0, and it attenuates by distance itself, through the rolloff callback).
//
// 3D. A channel whose sound was made with FMOD_3D (or set to it by Channel::setMode) is placed
// around listener 0 at each System::update: with d = its position - the listener's, the
// listener's right r = normalize(up x forward) (+X for +Y up and +Z forward), the distance gain
// g = the rolloff callback's answer for |d| (1 without one), and the 3D pan
// p3 = dot(d / |d|, r) x (1 - min(spread, 180) / 180) (0 at the listener), the channel mixes
// with pan (1 - L) pan + L p3 and volume v (1 + (g - 1) L), L its 3D pan level.
//
// 3D reverbs. Each active reverb (System::createReverb) is a sphere at its position whose weight
// at listener 0 is 1 within its minimum distance, 0 beyond its maximum and linear between. At
// each System::update the properties of the reverbs of weight above 0 are averaged by weight
// (millibels as they are) into the shared SFX reverb unit "SFX Reverb" (wet only), whose room
// level then falls by 2000 log10(W) mB for a total weight W below 1; with no weight the unit is
// inactive. The unit hangs beside the master group's head, under the system's top unit (the
// head's output 0), until someone moves it; every channel feeds it its own block times
// g(its reverb properties' Room).
//
// Voices. At most the real-voice count of channels are mixed. Beyond it the least audible go
// virtual: audibility is volume x distance gain x the volume and audibility factor of each
// group above (0 when it or a group above is muted); ties go to the lower priority value, then
// to the older channel. A virtual channel advances unheard and takes a voice back when one frees.

#include <cstdint>

struct FMOD_CHANNEL;
struct FMOD_DSP;
struct FMOD_SOUND;

enum FMOD_RESULT : int32_t
{
#define FMOD_RESULT_ROW(value, name, text) name = value,
#include "PlatformLayers/SoundEngine/SoundEngineResults.inc"
#undef FMOD_RESULT_ROW
};
inline constexpr int32_t kSoundEngineResultCount = 96;

// The text of a result; "Unknown error." for a value outside the table.
const char* FMOD_ErrorString(FMOD_RESULT result);

using FMOD_MODE = uint32_t;
inline constexpr FMOD_MODE FMOD_DEFAULT = 0x0;
inline constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
inline constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
inline constexpr FMOD_MODE FMOD_2D = 0x8;
inline constexpr FMOD_MODE FMOD_3D = 0x10;
// Accepted and kept on the sound; this engine mixes every sound in software.
inline constexpr FMOD_MODE FMOD_HARDWARE = 0x20;
inline constexpr FMOD_MODE FMOD_SOFTWARE = 0x40;
inline constexpr FMOD_MODE FMOD_CREATESTREAM = 0x80;
inline constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x100;
// Accepted and kept on the sound; such a sound is decoded whole, as a sample.
inline constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x200;
inline constexpr FMOD_MODE FMOD_OPENUSER = 0x400;
// Accepted and kept on the sound; the decoders find raw and MPEG data by themselves or refuse it.
inline constexpr FMOD_MODE FMOD_OPENRAW = 0x1000;
// Accepted and kept on the sound (lengths are always exact here).
inline constexpr FMOD_MODE FMOD_ACCURATETIME = 0x4000;
inline constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x8000;
inline constexpr FMOD_MODE FMOD_NONBLOCKING = 0x10000;
inline constexpr FMOD_MODE FMOD_IGNORETAGS = 0x2000000;

enum FMOD_SOUND_FORMAT : int32_t
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

enum FMOD_SOUND_TYPE : int32_t
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_AIFF = 1,
    FMOD_SOUND_TYPE_FLAC = 5,
    FMOD_SOUND_TYPE_FSB = 8,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_OPENSTATE : int32_t
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_TIMEUNIT : uint32_t
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
    FMOD_TIMEUNIT_RAWBYTES = 0x8,
};

// Windows of ChannelGroup::getSpectrum over N = 2 x numvalues frames, n = 0 .. N - 1,
// with c_k = cos(2 pi k n / (N - 1)):
//   rect 1; triangle 1 - |2 n / (N - 1) - 1|; hamming 0.54 - 0.46 c_1; hanning 0.5 - 0.5 c_1;
//   blackman 0.42 - 0.5 c_1 + 0.08 c_2; blackman-harris 0.35875 - 0.48829 c_1 + 0.14128 c_2 - 0.01168 c_3.
enum FMOD_DSP_FFT_WINDOW : int32_t
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
    FMOD_DSP_FFT_WINDOW_MAX = 6,
};

enum FMOD_CHANNELINDEX : int32_t
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_DELAYTYPE : int32_t
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int32_t
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
};

enum FMOD_DSP_TYPE : int32_t
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17,
    FMOD_DSP_TYPE_MAX = 1000,
};

// Parameter indices of the built-in effects (their meanings at the top of this file).
enum FMOD_DSP_LOWPASS : int32_t
{
    FMOD_DSP_LOWPASS_CUTOFF = 0,
    FMOD_DSP_LOWPASS_RESONANCE = 1,
};
enum FMOD_DSP_HIGHPASS : int32_t
{
    FMOD_DSP_HIGHPASS_CUTOFF = 0,
    FMOD_DSP_HIGHPASS_RESONANCE = 1,
};
enum FMOD_DSP_ECHO : int32_t
{
    FMOD_DSP_ECHO_DELAY = 0,
    FMOD_DSP_ECHO_DECAYRATIO = 1,
    FMOD_DSP_ECHO_MAXCHANNELS = 2,
    FMOD_DSP_ECHO_DRYMIX = 3,
    FMOD_DSP_ECHO_WETMIX = 4,
};
enum FMOD_DSP_DISTORTION : int32_t
{
    FMOD_DSP_DISTORTION_LEVEL = 0,
};
enum FMOD_DSP_CHORUS : int32_t
{
    FMOD_DSP_CHORUS_DRYMIX = 0,
    FMOD_DSP_CHORUS_WETMIX1 = 1,
    FMOD_DSP_CHORUS_WETMIX2 = 2,
    FMOD_DSP_CHORUS_WETMIX3 = 3,
    FMOD_DSP_CHORUS_DELAY = 4,
    FMOD_DSP_CHORUS_RATE = 5,
    FMOD_DSP_CHORUS_DEPTH = 6,
    FMOD_DSP_CHORUS_FEEDBACK = 7,
};
enum FMOD_DSP_SFXREVERB : int32_t
{
    FMOD_DSP_SFXREVERB_DRYLEVEL = 0,
    FMOD_DSP_SFXREVERB_ROOM = 1,
    FMOD_DSP_SFXREVERB_ROOMHF = 2,
    FMOD_DSP_SFXREVERB_DECAYTIME = 3,
    FMOD_DSP_SFXREVERB_DECAYHFRATIO = 4,
    FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL = 5,
    FMOD_DSP_SFXREVERB_REFLECTIONSDELAY = 6,
    FMOD_DSP_SFXREVERB_REVERBLEVEL = 7,
    FMOD_DSP_SFXREVERB_REVERBDELAY = 8,
    FMOD_DSP_SFXREVERB_DIFFUSION = 9,
    FMOD_DSP_SFXREVERB_DENSITY = 10,
    FMOD_DSP_SFXREVERB_HFREFERENCE = 11,
    FMOD_DSP_SFXREVERB_ROOMLF = 12,
    FMOD_DSP_SFXREVERB_LFREFERENCE = 13,
};

// The outputs a system may mix into, chosen before System::init (the first four). Once a system
// runs on SDL's device, System::getOutput names the SDL driver in use: the four that have
// numbers of their own, or one of the last three.
enum FMOD_OUTPUTTYPE : int32_t
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 1,
    FMOD_OUTPUTTYPE_SDL = 2,
    FMOD_OUTPUTTYPE_PULL = 3,
    FMOD_OUTPUTTYPE_PLUGIN = 4,      // an output of the caller's (System::setOutputByPlugin)
    FMOD_OUTPUTTYPE_OSS = 10,        // SDL's "dsp"
    FMOD_OUTPUTTYPE_ALSA = 11,       // "alsa"
    FMOD_OUTPUTTYPE_ESD = 12,        // "esd"
    FMOD_OUTPUTTYPE_PULSEAUDIO = 13, // "pulseaudio"
    FMOD_OUTPUTTYPE_SDL_DUMMY = 64,  // "dummy"
    FMOD_OUTPUTTYPE_SDL_DISK = 65,   // "disk"
    FMOD_OUTPUTTYPE_SDL_OTHER = 66,  // any other (pipewire among them)
};

// Speaker modes and the output channels each opens the device with (raw: the software
// format's count, stereo when it gives none; matrix-encoded stereo: two).
enum FMOD_SPEAKERMODE : int32_t
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_STEREO_MATRIX = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};

// What a driver can output: the sample formats it takes.
using FMOD_CAPS = uint32_t;
inline constexpr FMOD_CAPS FMOD_CAPS_NONE = 0x0;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x08;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x20;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x40;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80;

using FMOD_INITFLAGS = uint32_t;
inline constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0;

// An output of the caller's that plays nothing of itself: from its init on, it takes mixed
// blocks when it wants them, through readfrommixer, on the thread that calls that.
struct FMOD_OUTPUT_STATE
{
    void* plugindata;
    // Mixes the next length frames (whole blocks of the DSP buffer length, else
    // FMOD_ERR_INVALID_PARAM) into buffer as floats of the output's channels.
    FMOD_RESULT (*readfrommixer)(FMOD_OUTPUT_STATE* state, void* buffer, uint32_t length);
};

struct FMOD_OUTPUT_DESCRIPTION
{
    const char* name; // kept by the system (at most 63 bytes)
    uint32_t version;
    int32_t polling; // 0: the output pulls by readfrommixer (the only kind offered)
    FMOD_RESULT (*getnumdrivers)(FMOD_OUTPUT_STATE* state, int32_t* numdrivers);
    FMOD_RESULT (*getdrivername)(FMOD_OUTPUT_STATE* state, int32_t id, char* name, int32_t namelen);
    // Called by System::init with the software format; it may answer another rate (8000 to
    // 192000 Hz) and must answer float samples.
    FMOD_RESULT (*init)(FMOD_OUTPUT_STATE* state, int32_t selecteddriver, FMOD_INITFLAGS flags, int32_t* outputrate, int32_t outputchannels,
                        FMOD_SOUND_FORMAT* outputformat, int32_t dspbufferlength, int32_t dspnumbuffers, void* extradriverdata);
    FMOD_RESULT (*close)(FMOD_OUTPUT_STATE* state);
};

// A driver's identity, made from its device name: the same name gives the same bytes in every run.
struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(FMOD_GUID) == 16, "a driver identity is 16 bytes");

// The engine's version, as System::getVersion answers it.
inline constexpr uint32_t FMOD_VERSION = 0x00044400;

using FMOD_DEBUGLEVEL = uint32_t;

struct FMOD_SYSTEM;
enum FMOD_SYSTEM_CALLBACKTYPE : int32_t
{
    // The list of output devices changed (System::update, main thread).
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};
using FMOD_SYSTEM_CALLBACK = FMOD_RESULT (*)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);


using FMOD_MEMORY_TYPE = uint32_t;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xffffffff;

// The caller's memory (FMOD::Memory_Initialize): blocks come back aligned to 16 bytes; they
// may be called on any of the engine's threads.
using FMOD_MEMORY_ALLOCCALLBACK = void* (*)(uint32_t size, FMOD_MEMORY_TYPE type, const char* sourcestr);
using FMOD_MEMORY_REALLOCCALLBACK = void* (*)(void* ptr, uint32_t size, FMOD_MEMORY_TYPE type, const char* sourcestr);
using FMOD_MEMORY_FREECALLBACK = void (*)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

struct FMOD_REVERB_CHANNELPROPERTIES
{
    int32_t Direct;
    int32_t Room;
    uint32_t Flags;
    FMOD_DSP* ConnectionPoint;
};

// A reverb's properties: 20 fields of 4 bytes (Room, RoomHF, RoomLF, Reflections and Reverb in
// millibels). The 3D reverbs use Room, RoomHF, RoomLF, DecayTime, DecayHFRatio, Reflections,
// ReflectionsDelay, Reverb, ReverbDelay, HFReference, LFReference, Diffusion and Density; the
// others are kept and answered.
struct FMOD_REVERB_PROPERTIES
{
    int32_t Instance;
    int32_t Environment;
    float EnvDiffusion;
    int32_t Room;
    int32_t RoomHF;
    int32_t RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int32_t Reflections;
    float ReflectionsDelay;
    int32_t Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    uint32_t Flags;
};
static_assert(sizeof(FMOD_REVERB_PROPERTIES) == 80, "twenty 4-byte fields");

struct FMOD_MEMORY_USAGE_DETAILS;

// Files of the caller's (System::setFileSystem). open answers the file's size and a handle, or
// an error (the sound then fails with it); read answers FMOD_ERR_FILE_EOF with fewer bytes
// than asked at the end; seek is from the start. They run on the thread that opens or
// streams the sound.
using FMOD_FILE_OPENCALLBACK = FMOD_RESULT (*)(const char* name, int32_t unicode, uint32_t* filesize, void** handle, void** userdata);
using FMOD_FILE_CLOSECALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);
using FMOD_FILE_READCALLBACK = FMOD_RESULT (*)(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void* userdata);
using FMOD_FILE_SEEKCALLBACK = FMOD_RESULT (*)(void* handle, uint32_t pos, void* userdata);
struct FMOD_ASYNCREADINFO;
using FMOD_FILE_ASYNCREADCALLBACK = FMOD_RESULT (*)(FMOD_ASYNCREADINFO* info, void* userdata);
using FMOD_FILE_ASYNCCANCELCALLBACK = FMOD_RESULT (*)(void* handle, void* userdata);

// The engine's attenuation of a channel at a distance from the listener (System::update, main thread).
using FMOD_3D_ROLLOFFCALLBACK = float (*)(FMOD_CHANNEL* channel, float distance);

using FMOD_CHANNEL_CALLBACK = FMOD_RESULT (*)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
                                              void* commanddata2);

// The record a sound is made with. Callers zero it and set cbsize to its size (216).
struct FMOD_CREATESOUNDEXINFO
{
    int32_t cbsize;
    uint32_t length; // bytes of the file range to read (0: to the end of the file)
    uint32_t fileoffset;
    int32_t numchannels; // sounds made by the caller (FMOD_OPENUSER)
    int32_t defaultfrequency;
    FMOD_SOUND_FORMAT format;
    uint32_t decodebuffersize;
    int32_t initialsubsound;
    int32_t numsubsounds;
    int32_t* inclusionlist;
    int32_t inclusionlistnum;
    FMOD_RESULT (*pcmreadcallback)(FMOD_SOUND* sound, void* data, uint32_t datalen);
    FMOD_RESULT (*pcmsetposcallback)(FMOD_SOUND* sound, int32_t subsound, uint32_t position, FMOD_TIMEUNIT postype);
    FMOD_RESULT (*nonblockcallback)(FMOD_SOUND* sound, FMOD_RESULT result);
    const char* dlsname;
    const char* encryptionkey;
    int32_t maxpolyphony;
    void* userdata;
    FMOD_SOUND_TYPE suggestedsoundtype;
    // A sound read from a file of the caller's: with all four set, the name is handed to useropen
    // as it is (a text naming the caller's source) and the file is read through these instead of
    // the system's file callbacks.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    uint8_t reserved[64];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "callers fill the creation record by its size");

struct FMOD_DSP_STATE
{
    FMOD_DSP* instance; // the unit, as FMOD::DSP* through reinterpret_cast
    void* plugindata;
    uint16_t speakermask;
};

struct FMOD_DSP_PARAMETERDESC;

// A unit of the caller's: every callback may be null. The read callback processes one block of
// interleaved floats (length frames of inchannels in, outchannels out) on the mixer thread.
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    uint32_t version;
    int32_t channels;
    FMOD_RESULT (*create)(FMOD_DSP_STATE* state);
    FMOD_RESULT (*release)(FMOD_DSP_STATE* state);
    FMOD_RESULT (*reset)(FMOD_DSP_STATE* state);
    FMOD_RESULT (*read)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, uint32_t length, int32_t inchannels, int32_t outchannels);
    FMOD_RESULT (*setposition)(FMOD_DSP_STATE* state, uint32_t position);
    int32_t numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_RESULT (*setparameter)(FMOD_DSP_STATE* state, int32_t index, float value);
    FMOD_RESULT (*getparameter)(FMOD_DSP_STATE* state, int32_t index, float* value, char* valuestr);
    void* config;
    int32_t configwidth;
    int32_t configheight;
    void* userdata;
};
static_assert(sizeof(FMOD_DSP_DESCRIPTION) == 136, "the plug-in host fills the description by its layout");

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

// Makes a system; System::release frees it. Main thread.
FMOD_RESULT System_Create(System** system);
// Before any system exists (else FMOD_ERR_INITIALIZED): the engine's own blocks (objects,
// decoders, stream frames, sample data, mix buffers) come from the callbacks with their memory
// type (0, 1, 2, 4, 8) from then on; the memory type flags choose which kinds (FMOD_MEMORY_ALL:
// all; objects always go with the others). All three callbacks null gives the engine heap back.
// A pool of the caller's is not offered (FMOD_ERR_UNSUPPORTED). The decoding and device
// libraries keep their own heaps.
FMOD_RESULT Memory_Initialize(void* poolmem, int32_t poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags);
// This engine has no debug output: both answer FMOD_ERR_UNSUPPORTED and change nothing.
FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level);
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);

// The objects below are handles: their state lives in the engine. Every call answers a result;
// out pointers may be null unless a call says otherwise.
class System
{
public:
    // Before init. The pull output mixes only when a test calls pullOutput.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getVersion(uint32_t* version);
    // The drivers are SDL's output devices in SDL's order (none for the null and pull outputs,
    // nor when SDL finds no device). Driver 0 opens SDL's default device, even when it lists none.
    FMOD_RESULT getNumDrivers(int32_t* numdrivers);
    FMOD_RESULT getDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid);
    // The device's own format: its speaker mode by its channel count, its rate, the formats.
    FMOD_RESULT getDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode);
    // Before init.
    FMOD_RESULT setDriver(int32_t driver);
    FMOD_RESULT getDriver(int32_t* driver);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    // Kept: streams decode in blocks of their own.
    FMOD_RESULT setStreamBufferSize(uint32_t filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getStreamBufferSize(uint32_t* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype);
    // Keeps an output of the caller's (before or after init) and answers its handle (from 1).
    FMOD_RESULT registerOutput(const FMOD_OUTPUT_DESCRIPTION* description, uint32_t* handle);
    // Before init: the registered output becomes the system's (its drivers are the system's).
    FMOD_RESULT setOutputByPlugin(uint32_t handle);
    FMOD_RESULT getOutputByPlugin(uint32_t* handle);
    // After init: the output that runs (its type, and its plug-in handle when it is a plug-in,
    // else 0), and a switch to another while the system runs: the running output stops first
    // (a device's callback has ended when the switch begins) and the other starts with the
    // system's format (plug-in handle 0 names the type; the pull, null, plug-in and device
    // outputs are offered). A plug-in output mixes only inside its readfrommixer calls. When
    // the new output cannot start the one before starts again and FMOD_ERR_OUTPUT_INIT answers.
    FMOD_RESULT getCurrentOutput(FMOD_OUTPUTTYPE* output, uint32_t* pluginhandle);
    FMOD_RESULT switchOutput(FMOD_OUTPUTTYPE output, uint32_t pluginhandle);
    // Type 0 when SDL's count of output devices changes, seen in update.
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    // Before init. With all four of open, close, read and seek, sounds made from names read
    // through them (the asynchronous pair is not offered: it must be null); with none, from
    // the file system. Block alignment -1 (or 0 and above: reads are not aligned).
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                              FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                              FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int32_t blockalign);
    // 0 output channels: the speaker mode's count. Rates from 8000 to 192000 Hz.
    FMOD_RESULT setSoftwareFormat(int32_t samplerate, FMOD_SOUND_FORMAT format, int32_t numoutputchannels, int32_t maxinputchannels);
    FMOD_RESULT getSoftwareFormat(int32_t* samplerate, FMOD_SOUND_FORMAT* format, int32_t* numoutputchannels, int32_t* maxinputchannels);
    FMOD_RESULT setDSPBufferSize(uint32_t bufferlength, int32_t numbuffers);
    FMOD_RESULT getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers);
    // Channels mixed at once; channels playing beyond them are virtual (they advance unheard).
    FMOD_RESULT setSoftwareChannels(int32_t numsoftwarechannels);
    FMOD_RESULT init(int32_t maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT release();
    // Main thread, once a frame: runs the end callbacks of channels that ended.
    FMOD_RESULT update();
    // Sample frames mixed since init, as high and low words of the 64-bit clock.
    FMOD_RESULT getDSPClock(uint32_t* hi, uint32_t* lo);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    // The scales are kept: the engine gives distances in its own units and attenuates itself.
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    // Listener 0 only; forward and up must not be zero vectors.
    FMOD_RESULT set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                        const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int32_t listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT getChannelsPlaying(int32_t* channels);

    // A file name (with exinfo->fileoffset and exinfo->length, a range inside it), or a sound
    // of the caller's with FMOD_OPENUSER. Main thread or the loading thread.
    FMOD_RESULT createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    // A 3D reverb, active, at the origin with distances 0 and 0 and the off properties (room
    // -10000): it weighs nothing until placed.
    FMOD_RESULT createReverb(Reverb** reverb);
    // A new group hangs under the master group.
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    // The unit's blocks as a channel's sound, at the output rate. A unit of the caller's whose
    // description names fewer channels than the output (a mono generator) is read at its own
    // count (its inputs are not read) and panned as a sound of that many channels.
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
    // Record drivers are SDL's capture devices in SDL's order (a driver that has only a default
    // capture device lists that one). Names in UTF-8 or UTF-16 (namelen in characters), and the
    // identity made from the name as for output drivers.
    FMOD_RESULT getRecordNumDrivers(int32_t* numdrivers);
    FMOD_RESULT getRecordDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid);
    FMOD_RESULT getRecordDriverInfoW(int32_t id, int16_t* name, int32_t namelen, FMOD_GUID* guid);
    // SDL converts to every format: all five format bits; rates from 8000 to 192000 Hz.
    FMOD_RESULT getRecordDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* minfrequency, int32_t* maxfrequency);
    // Records the device into a loaded sample sound of the caller's (one channel, at the sound's
    // rate and format), from its start: looping wraps to the start, else the recording ends
    // with the sound. A device that records already starts again into the new sound. SDL's
    // capture thread writes under the mix lock, so lock sees whole blocks.
    FMOD_RESULT recordStart(int32_t id, Sound* sound, bool loop);
    FMOD_RESULT recordStop(int32_t id);
    // The frame the next captured sample goes to (the sound's length once a recording that
    // does not loop has filled it).
    FMOD_RESULT getRecordPosition(int32_t id, uint32_t* position);
    FMOD_RESULT isRecording(int32_t id, bool* recording);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    // The pull output (tests): mixes the given number of blocks into destination, which holds
    // blocks x buffer length x output channels floats. The calling thread is the mixer thread;
    // changes from other threads land between blocks, as with a device.
    FMOD_RESULT pullOutput(float* destination, uint32_t blocks);

protected:
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, uint32_t* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT getNumSubSounds(int32_t* numsubsounds);
    FMOD_RESULT getSubSound(int32_t index, Sound** subsound);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // Inclusive end, in PCM frames or milliseconds.
    FMOD_RESULT setLoopPoints(uint32_t loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(uint32_t* loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t* loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int32_t* channels, int32_t* bits);
    FMOD_RESULT getLength(uint32_t* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int32_t* priority);
    FMOD_RESULT getMusicNumChannels(int32_t* numchannels);
    FMOD_RESULT getMemoryInfo(uint32_t memorybits, uint32_t event_memorybits, uint32_t* memoryused, FMOD_MEMORY_USAGE_DETAILS* details);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    // Byte ranges of a loaded sample's stored data; the second region is the part of the range
    // that wraps past the end to the start. Streams cannot be locked. Until unlock (on the same
    // thread) the mixer waits, so the bytes may be read and written while the sound plays.
    FMOD_RESULT lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);

protected:
    Sound() = default;
    ~Sound() = default;
};

// A channel handle stays valid until its end callback has returned; calls then answer
// FMOD_ERR_INVALID_HANDLE, until a later playSound takes the same channel again.
class Channel
{
public:
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setPriority(int32_t priority);
    FMOD_RESULT getPriority(int32_t* priority);
    // FMOD_LOOP_NORMAL or FMOD_LOOP_OFF, FMOD_2D or FMOD_3D.
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(uint32_t position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(uint32_t* position, FMOD_TIMEUNIT postype);
    // Types 1 to 3 start, end or pause the channel at the given DSP clock sample.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo);
    // Null is the master group.
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT get3DConeSettings(float* insideconeangle, float* outsideconeangle, float* outsidevolume);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    // The unit processes the channel's panned block before it reaches its group.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getCurrentSound(Sound** sound);
    // Ends the channel; its end callback runs before stop returns.
    FMOD_RESULT stop();

protected:
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup
{
public:
    FMOD_RESULT release();
    // Moves the group under this one, from wherever it was.
    FMOD_RESULT addGroup(ChannelGroup* group);
    // The new unit goes between the head and the units added before it.
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int32_t* numgroups);
    FMOD_RESULT getGroup(int32_t index, ChannelGroup** group);
    FMOD_RESULT getNumChannels(int32_t* numchannels);
    FMOD_RESULT getChannel(int32_t index, Channel** channel);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getName(char* name, int32_t namelen);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // What the group's head gave in the last blocks, oldest first: one output channel's frames
    // (numvalues 1 to 16384), or its magnitude spectrum over the last 2 x numvalues frames
    // (numvalues a power of two, 64 to 8192): bin k of numvalues spans k x rate / (2 numvalues)
    // Hz and is |X[k]| x 2 / sum of the window, so a sine of amplitude a peaks near a. A group
    // keeps its frames from the first of these calls on; before that it answers silence.
    FMOD_RESULT getWaveData(float* wavearray, int32_t numvalues, int32_t channeloffset);
    FMOD_RESULT getSpectrum(float* spectrumarray, int32_t numvalues, int32_t channeloffset, FMOD_DSP_FFT_WINDOW windowtype);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    // Input 0 is the unit before this one; output 0 the one after it.
    FMOD_RESULT getInput(int32_t index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int32_t index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT getNumInputs(int32_t* numinputs);
    FMOD_RESULT getNumOutputs(int32_t* numoutputs);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    // Takes the unit out of the units around it, joining its input to its outputs.
    FMOD_RESULT remove();
    // Drops the unit's input connections, its output connections, or both.
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    // The description's name (at most 32 bytes with its end), version and channels (0: the
    // output's), and its configuration size; a built-in unit answers its type's name.
    FMOD_RESULT getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configwidth, int32_t* configheight);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setParameter(int32_t index, float value);
    FMOD_RESULT getParameter(int32_t index, float* value, char* valuestr, int32_t valuestrlen);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    // Starts as the description's user data.
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

// A 3D reverb of the system (main thread); released with the system at close.
class Reverb
{
public:
    FMOD_RESULT release();
    // Minimum and maximum distance at least 0, the maximum at least the minimum.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);

protected:
    Reverb() = default;
    ~Reverb() = default;
};

class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};
} // namespace FMOD
